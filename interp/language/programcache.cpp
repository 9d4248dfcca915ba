// The program cache and the line-count file of the machining file, and the interpreter
// operations that keep, append to and read the cache.
#include "interp/language/programcache.h"

#include "interp/language/gexecute.h"
#include "interp/language/languageconstants.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <mutex>

namespace programcache {

// The folder part is dropped, so two programs of the same name in different folders share one
// cache file. The time and size in its header then decide whose records it holds.
QString cachePath(const QString &programPath)
{
    return QStringLiteral("cache/.") + QFileInfo(programPath).fileName() + QStringLiteral(".env");
}

QString lineCountPath(const QString &programPath)
{
    return QStringLiteral(".") + QFileInfo(programPath).fileName() + QStringLiteral(".msg");
}

int recordsToRead(int line, int count)
{
    const int thousands = line / kLinesPerRecord;
    return thousands < count ? thousands + 1 : count - 1;
}

} // namespace programcache

using namespace programcache;

namespace {

struct CacheHeader {
    qint32 count = 0;
    QDateTime modified;
    qint64 size = 0;
};

// The count must stay the first field: writeEnvCache overwrites the start of the file with a bare
// qint32 and leaves the time and size behind it untouched.
void writeHeader(QDataStream &out, const CacheHeader &header)
{
    out << header.count << header.modified << header.size;
}

bool readHeader(QDataStream &in, CacheHeader &header)
{
    in >> header.count >> header.modified >> header.size;
    // A file that ends inside the header sets the stream status, so a truncated cache is reported
    // here and not taken for an empty one.
    return in.status() == QDataStream::Ok;
}

// The count stays 0, so the result serves both for comparison and as the header of a fresh cache.
CacheHeader programVersion(const QString &path)
{
    const QFileInfo info(path);
    CacheHeader header;
    header.modified = info.lastModified();
    header.size = info.size();
    return header;
}

// The count is left out because it grows with the records while the program stays the same.
bool sameVersion(const CacheHeader &a, const CacheHeader &b) { return a.modified == b.modified && a.size == b.size; }

PARSELIST currentBreakRecord() { return ParamHandle(kCurrentSegmentParam, 0).value().value<PARSELIST>(); }

} // namespace

// Keeps a cache whose header matches the program and takes over its record count, so that later
// appends go on from there. Otherwise the file is restarted with an empty header.
void GExecute::checkProgramCache()
{
    const QString program = machiningFileRecord.toString();
    const CacheHeader current = programVersion(program);
    QFile file(cachePath(program));
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            return;  // left alone
        QDataStream in(&file);
        in.setVersion(kStreamVersion);
        CacheHeader stored;
        const bool read = readHeader(in, stored);
        // Closed here because the same QFile is opened again below for writing, and opening an
        // open file fails.
        file.close();
        cacheRecordCount = read ? stored.count : 0;
        if (read && sameVersion(stored, current))
            return;
    }
    // Reset before the open, so the count is 0 even if the file cannot be created.
    cacheRecordCount = 0;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;  // no "cache" folder: no cache
    QDataStream out(&file);
    out.setVersion(kStreamVersion);
    writeHeader(out, current);
}

// The count is rewritten at the start of the file, so the file is not opened for appending.
void GExecute::writeEnvCache()
{
    QFile file(cachePath(machiningFileRecord.toString()));
    // The position goes to the end, behind the last record; opening for append would force the
    // later count there too.
    if (!file.open(QIODevice::ReadWrite) || !file.seek(file.size()))
        return;
    QDataStream out(&file);
    out.setVersion(kStreamVersion);
    PARSEBLOCK block;
    {
        // The lock covers just the copy of the block, not the file output that follows.
        std::lock_guard<std::mutex> lock(breakpointMutex);
        block = currentBreakRecord().block;
    }
    out << block;
    if (out.status() != QDataStream::Ok || !file.seek(0))
        return;
    // The count is raised after the block was written, so a failed write leaves the header
    // claiming the earlier records alone.
    const qint32 count = cacheRecordCount.load() + 1;
    out << count;
    if (out.status() == QDataStream::Ok)
        cacheRecordCount = count;
}

// Looks for a usable snapshot before the line and then sets the run flags either way: resume from
// the snapshot, or start at the line by full replay.
void GExecute::readEnvCache(int line)
{
    bool usable = line > kLinesPerRecord && !runFlagOn(kMacroParseItem)
                  && motionSetting(SettingBlendDistance).toDouble() == 0.0;
    if (usable) {
        const QString program = machiningFileRecord.toString();
        QFile file(cachePath(program));
        usable = file.open(QIODevice::ReadOnly);
        if (usable) {
            QDataStream in(&file);
            in.setVersion(kStreamVersion);
            CacheHeader stored;
            usable = readHeader(in, stored) && stored.count != 0 && sameVersion(stored, programVersion(program));
            if (usable) {
                const int m = recordsToRead(line, stored.count);
                // Starts from the current record, so its fields outside the block survive the
                // load.
                PARSELIST record = currentBreakRecord();
                // Records have no index and must be read in order; each overwrites the one before,
                // and the last one read remains.
                for (int k = 0; k < m; ++k)
                    in >> record.block;
                // A cache shorter than its count claims is not used: the full replay follows.
                usable = in.status() == QDataStream::Ok;
                if (usable) {
                    std::lock_guard<std::mutex> lock(breakpointMutex);
                    ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(record));
                }
            }
        }
    }
    // The run request comes last, after the flags that describe the run are set.
    setRunFlag(kResumeItem, usable);
    if (!usable)
        setRunFlag(kStartAtLineItem, true);
    setRunFlag(kPauseItem, false);
    setRunFlag(kMdiItem, false);
    setRunFlag(kRunRequestItem, true);
}

// Returns the stored count if size and time still match, else counts and stores anew. A program
// that is missing or cannot be opened gives -1, an empty one 0.
int GExecute::countProgramLines()
{
    const QString program = machiningFileRecord.toString();
    const QFileInfo info(program);
    if (!info.exists())
        return -1;
    // Just the low 32 bits are kept, as the file has four bytes for the size.
    const quint32 size = quint32(quint64(info.size()) & 0xFFFFFFFFu);
    const qint64 modified = info.lastModified().toSecsSinceEpoch();
    QFile counted(lineCountPath(program));
    if (counted.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = counted.read(kLineCountFileBytes);
        if (bytes.size() == kLineCountFileBytes && qFromLittleEndian<quint32>(bytes.constData()) == size
            && qFromLittleEndian<qint64>(bytes.constData() + 4) == modified)
            return qFromLittleEndian<qint32>(bytes.constData() + 12);
        counted.close();
    }
    QFile file(program);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return -1;
    qint32 lines = 0;
    char piece[kLineCountPieceChars + 1];
    // The newline is part of what is read, so an empty line gives 1 and does not end the loop. A
    // line of 400 characters and its newline is read as 159 + 159 + 83 and counts 3.
    while (file.readLine(piece, sizeof piece) > 0)
        ++lines;
    QByteArray bytes(kLineCountFileBytes, '\0');
    qToLittleEndian<quint32>(size, bytes.data());
    qToLittleEndian<qint64>(modified, bytes.data() + 4);
    qToLittleEndian<qint32>(lines, bytes.data() + 12);
    // A failed write costs nothing but a new count on the next call.
    if (counted.open(QIODevice::WriteOnly | QIODevice::Truncate))
        counted.write(bytes);
    return lines;
}
