#include "platform/applicationfolder.h"

#include <QCoreApplication>
#include <QDir>

QString applicationFolder()
{
    const QString overridden = qEnvironmentVariable("VORNV_APP_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir(overridden).absolutePath());
    return QCoreApplication::applicationDirPath();
}
