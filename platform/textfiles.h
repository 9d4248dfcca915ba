#pragma once
// Small text-file operations shared by the script and machine built-ins.
#include <QString>
#include <QtGlobal>

// Writes `text` as UTF-8 to `path`, created or truncated (or appended to with `append`),
// flushed and closed. 1 when the whole text reached the file, 0 when it could not be opened
// or written.
int writeTextFile(const QString &path, const QString &text, bool append);

// The number of lines of a text file; -1 when it cannot be opened or is not smaller than
// `limitBytes`.
int countTextLines(const QString &path, qint64 limitBytes);
