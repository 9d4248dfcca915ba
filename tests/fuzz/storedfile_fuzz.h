#pragma once
// Common ground of the stored-file fuzz targets: the bytes become a file in a temporary
// application folder and one reader reads it. A reader may refuse the file or read it; it
// must never crash, hang or allocate without bound (libFuzzer's memory limit catches that).
#include "param/systemparam.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <functional>

namespace storedfilefuzz {

inline void quietMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

struct FuzzFolder {
    FuzzFolder()
    {
        qInstallMessageHandler(quietMessages);
        qputenv("VORNV_APP_DIR", folder.path().toUtf8());
    }
    QString filePath(const char *name) const { return folder.filePath(QString::fromLatin1(name)); }
    QTemporaryDir folder;
};

inline int readAsFile(const uint8_t *data, size_t size, const char *name,
                      const std::function<void(const QString &)> &read)
{
    static FuzzFolder state;
    const QString path = state.filePath(name);
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    read(path);
    return 0;
}

} // namespace storedfilefuzz
