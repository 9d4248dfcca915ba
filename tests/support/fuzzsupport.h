#pragma once
// Set-up shared by the fuzz targets of the language: quiet Qt messages, a temporary program
// file that each input is written to, the driver under test, and a table kept from growing.
#include "param/systemparam.h"

#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace vornvfuzz {

inline void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

template <typename Driver>
struct FuzzState {
    FuzzState()
    {
        qInstallMessageHandler(quietMessages);
        path = folder.filePath(QStringLiteral("fuzz.nc"));
    }
    // The input as the program file; false when the file cannot be written.
    bool writeInput(const uint8_t *data, size_t size) const
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        return file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
    }
    QTemporaryDir folder;
    QString path;
    Driver driver;
};

// Parameter-definition blocks append items; keep the table from growing across runs.
inline void trimGrownItems()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    for (SystemParamStruct &record : systemParam) {
        if (record.item.size() > 64)
            record.item.clear();
    }
}

} // namespace vornvfuzz
