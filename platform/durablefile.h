#pragma once
// Replaces a file so that a reader sees either the old content or the whole new content, and the
// new content is on the disk when the call returns: a temporary file in the same folder is written
// and synced, renamed over the target, and the folder is synced. The new file keeps the replaced
// file's permission bits; a file that did not exist gets 0666 less the process's umask.
#include <QByteArray>
#include <QString>

namespace platform {

// Returns true only when every step succeeded; on failure the old file is left as it was.
bool writeFileDurably(const QString &path, const QByteArray &content, QString *errorText = nullptr);

} // namespace platform
