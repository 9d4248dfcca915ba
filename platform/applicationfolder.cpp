/*
 * Compares canonical paths only, with the root resolved afresh on each call, so symbolic links and
 * a changed environment variable are taken into account.
 */
#include "platform/applicationfolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

QString applicationFolder()
{
    const QString overridden = qEnvironmentVariable("VORNV_APP_DIR");
    if (!overridden.isEmpty())
        return QDir::cleanPath(QDir(overridden).absolutePath());
    return QCoreApplication::applicationDirPath();
}

QString applicationFilePath(const QString &key)
{
    const QString root = QFileInfo(applicationFolder()).canonicalFilePath();
    if (root.isEmpty())
        return QString();
    QString existing = QDir::cleanPath(root + QLatin1Char('/') + key);
    QString missingRest;
    // Climbs to the nearest existing ancestor. For "/app/env/new/x.js" with only "/app/env"
    // present, missingRest grows from "/x.js" to "/new/x.js".
    while (!QFileInfo::exists(existing)) {
        const int slash = existing.lastIndexOf(QLatin1Char('/'));
        if (slash <= 0)
            return QString();
        missingRest.prepend(existing.mid(slash));
        existing.truncate(slash);
    }
    const QString canonical = QFileInfo(existing).canonicalFilePath() + missingRest;
    // The closing slash keeps siblings out: with root "/app", "/app2/x" does not start with
    // "/app/".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (canonical == root || canonical.startsWith(prefix))
        return canonical;
    return QString();
}
