// The subprogram library: indexed once at start-up so that calls find its programs in every run.
#include "interp/language/gexecute.h"

#include <QDir>

namespace {
const char kLibraryPrefix[] = "slib";
}

void GExecute::loadLibraryPrograms(const QString &root)
{
    libraryPrefixRecord.store(QString(root + QLatin1Char('/') + QLatin1String(kLibraryPrefix)));
    const QDir folder(root);
    if (!folder.exists())
        return;
    const QStringList names =
        folder.entryList(QDir::Files | QDir::NoSymLinks, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        if (!name.startsWith(QLatin1String(kLibraryPrefix)))
            continue;
        const QString path = root + QLatin1Char('/') + name;
        resetReadPosition(path);
        currentProgram = 0;
        executeMode = 0;
        parseFile(path, 0);
    }
}
