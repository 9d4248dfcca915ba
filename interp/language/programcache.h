#pragma once
// The program cache of the machining file: "cache/." + name + ".env", a snapshot of the
// parsed block at every thousand program lines, so that a start at a line replays only the
// blocks after the nearest snapshot. It belongs to one version of the program (modification
// time and size) and is restarted when either changes. Beside it the line-count file
// "." + name + ".msg" (16 bytes, little-endian: size, modification time in seconds, count).
#include <QDataStream>
#include <QString>

namespace programcache {

constexpr int kLinesPerRecord = 1000;
// Both sides name the stream version, so a newer library cannot read a cache differently.
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_5_15;
constexpr int kLineCountFileBytes = 16;
constexpr int kLineCountPieceChars = 159;  // a longer line counts once per piece

// Relative to the working directory; only the file name of `programPath` is used.
QString cachePath(const QString &programPath);
QString lineCountPath(const QString &programPath);

// Records to read for a start at `line` with `count` records (0 or less: none).
int recordsToRead(int line, int count);

} // namespace programcache
