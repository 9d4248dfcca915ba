#pragma once
// Extracts a zip archive into a folder below the application folder.
#include <QString>

// Entry names not marked as UTF-8 are decoded as GBK, without touching the process's locale
// codec. An entry whose path would leave the destination (an absolute name, "..", a symbolic
// link in the way or one pointing out) is not extracted; the others are. True when the
// archive read and every entry was extracted; the destination is created when missing.
bool extractZipArchive(const QString &archivePath, const QString &destinationKey);
