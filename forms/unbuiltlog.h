#pragma once
// One warning per operation that a screen reaches before it is built.
#include <QByteArray>
#include <QSet>
#include <QtDebug>
#include <mutex>

inline void logUnbuiltFormOperation(const char *operation)
{
    static std::mutex mutex;
    static QSet<QByteArray> logged;
    std::lock_guard<std::mutex> lock(mutex);
    if (logged.contains(operation))
        return;
    logged.insert(operation);
    qWarning().noquote() << "form operation not built yet:" << operation;
}
