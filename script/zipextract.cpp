// The archive's central directory is read here rather than through Qt's zip reader: that
// reader decodes names only through the process-wide locale codec and finds an entry's data
// by that decoded name, so two GBK names that decode alike would swap their contents.
#include "script/zipextract.h"

#include "platform/applicationfolder.h"
#include "script/constants.h"
#include "script/texts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextCodec>
#include <QVector>
#include <zlib.h>

namespace {

// Reads a whole zip archive into memory and unpacks it below one destination folder.
// extractZipArchive has readDirectory turn the central directory into Entry records, then gives
// each to extractEntry, which finds the target path with placeOf, gets the checked bytes from
// entryData and passes them to the writer for the entry's kind. The functions share no state
// beyond the archive bytes and the records handed along. An unreadable directory stops the run,
// while a failed entry only turns the final result false.
constexpr quint32 kEndOfDirectorySignature = 0x06054b50;
constexpr quint32 kDirectoryEntrySignature = 0x02014b50;
constexpr quint32 kLocalHeaderSignature = 0x04034b50;
constexpr int kEndOfDirectorySize = 22;
constexpr int kMaxCommentSize = 0xffff;
constexpr int kDirectoryEntrySize = 46;
constexpr int kLocalHeaderSize = 30;
constexpr quint16 kEncryptedFlag = 0x0001;
constexpr quint16 kUtf8NamesFlag = 0x0800;
constexpr quint16 kMethodStored = 0;
constexpr quint16 kMethodDeflated = 8;
constexpr int kUnixHost = 3;
constexpr quint32 kUnixTypeMask = 0170000;
constexpr quint32 kUnixSymbolicLink = 0120000;
constexpr quint32 kUnixFolder = 0040000;
constexpr quint32 kDosFolderAttribute = 0x10;

// Little-endian: bytes 34 12 (hex) give 0x1234. There is no bounds check here, so a caller must
// first make sure that both bytes lie inside the array.
quint16 read16(const QByteArray &bytes, int at)
{
    // Without the uchar casts a byte of 0x80 or more could be sign-extended and spill ones into
    // the high half.
    return quint16(uchar(bytes[at]) | uchar(bytes[at + 1]) << 8);
}

quint32 read32(const QByteArray &bytes, int at)
{
    return quint32(read16(bytes, at)) | quint32(read16(bytes, at + 2)) << 16;
}

enum class EntryKind { File, Folder, Link };

// One central directory record. The sizes and the CRC come from here, not from the local header,
// which may hold zeros when the archive was written as a stream.
struct Entry {
    QString name;
    EntryKind kind = EntryKind::File;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 packedSize = 0;
    quint32 size = 0;
    quint32 headerOffset = 0;
};

QString decodedName(const QByteArray &raw, quint16 flags)
{
    if (flags & kUtf8NamesFlag)
        return QString::fromUtf8(raw);
    // Falls back to Latin-1 when Qt has no such codec, so an entry still gets some name.
    QTextCodec *codec = QTextCodec::codecForName(script::kZipNameCodec);
    return codec ? codec->toUnicode(raw) : QString::fromLatin1(raw);
}

EntryKind entryKind(quint16 madeBy, quint32 attributes, const QString &name)
{
    // Unix hosts keep the file mode in the upper 16 bits: attributes 0xA1FF0000 give 0120777,
    // whose type bits are 0120000, a link.
    const quint32 unixMode = attributes >> 16;
    if ((madeBy >> 8) == kUnixHost && (unixMode & kUnixTypeMask) == kUnixSymbolicLink)
        return EntryKind::Link;
    if (name.endsWith(QLatin1Char('/')) || (attributes & kDosFolderAttribute)
        || ((madeBy >> 8) == kUnixHost && (unixMode & kUnixTypeMask) == kUnixFolder))
        return EntryKind::Folder;
    return EntryKind::File;
}

bool readDirectory(const QByteArray &archive, QVector<Entry> &entries)
{
    // An archive comment of up to 65535 bytes may follow the end record, so the search runs
    // backwards over that range. With 100000 bytes it goes from 99978 down to 34443; with fewer
    // than 22 bytes the loop never starts and the read fails.
    const int lowest = qMax(0, archive.size() - kEndOfDirectorySize - kMaxCommentSize);
    int end = -1;
    for (int at = archive.size() - kEndOfDirectorySize; at >= lowest; --at) {
        if (read32(archive, at) == kEndOfDirectorySignature) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return false;
    const int count = read16(archive, end + 10);
    // Kept in 64 bits because the stored offset is unsigned 32-bit and could turn negative as an
    // int before the bounds check.
    qint64 at = read32(archive, end + 16);
    for (int i = 0; i < count; ++i) {
        if (at + kDirectoryEntrySize > archive.size() || read32(archive, int(at)) != kDirectoryEntrySignature)
            return false;
        const int base = int(at);
        const int nameSize = read16(archive, base + 28);
        const int extraSize = read16(archive, base + 30);
        const int commentSize = read16(archive, base + 32);
        if (base + kDirectoryEntrySize + nameSize > archive.size())
            return false;
        Entry entry;
        entry.flags = read16(archive, base + 8);
        entry.method = read16(archive, base + 10);
        entry.crc = read32(archive, base + 16);
        entry.packedSize = read32(archive, base + 20);
        entry.size = read32(archive, base + 24);
        entry.headerOffset = read32(archive, base + 42);
        entry.name = decodedName(archive.mid(base + kDirectoryEntrySize, nameSize), entry.flags);
        entry.kind = entryKind(read16(archive, base + 4), read32(archive, base + 38), entry.name);
        entries.append(entry);
        // Name, extra field and comment follow the fixed part: a record at 500 with lengths 10, 4
        // and 0 puts the next one at 560.
        at += kDirectoryEntrySize + nameSize + extraSize + commentSize;
    }
    return true;
}

bool inflateRaw(const QByteArray &packed, quint32 size, QByteArray &data)
{
    data.resize(int(size));
    z_stream stream{};
    // Negative window bits select raw deflate; zip entries carry no zlib header, and a positive
    // value would make inflate reject them.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return false;
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(packed.constData()));
    stream.avail_in = uInt(packed.size());
    stream.next_out = reinterpret_cast<Bytef *>(data.data());
    stream.avail_out = uInt(size);
    const int status = inflate(&stream, Z_FINISH);
    // Both conditions count: the stream must reach its own end and must yield the number of bytes
    // the directory promised.
    const bool complete = status == Z_STREAM_END && stream.total_out == size;
    inflateEnd(&stream);
    return complete;
}

bool entryData(const QByteArray &archive, const Entry &entry, QByteArray &data)
{
    const qint64 header = entry.headerOffset;
    if (entry.flags & kEncryptedFlag || header + kLocalHeaderSize > archive.size()
        || read32(archive, int(header)) != kLocalHeaderSignature)
        return false;
    // The local header has its own name and extra lengths, which may differ from the directory's,
    // so they are read again. A header at 100 with lengths 5 and 0 puts the data at 135.
    const qint64 start = header + kLocalHeaderSize + read16(archive, int(header) + 26) + read16(archive, int(header) + 28);
    if (start + entry.packedSize > archive.size())
        return false;
    const QByteArray packed = archive.mid(int(start), int(entry.packedSize));
    if (entry.method == kMethodStored)
        data = packed;
    else if (entry.method != kMethodDeflated || !inflateRaw(packed, entry.size, data))
        return false;
    const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()));
    // Stored entries reach their size check only here; inflateRaw has already made one for
    // deflated data.
    return quint32(data.size()) == entry.size && quint32(crc) == entry.crc;
}

// The entry's place below the destination, resolved through the links on the way; empty
// when the name is absolute or the place lies outside the destination.
QString placeOf(const QString &destinationKey, const QString &destination, const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\'))
        || QDir::isAbsolutePath(name) || (name.size() > 1 && name.at(1) == QLatin1Char(':')))
        return QString();
    const QString place = applicationFilePath(destinationKey + QLatin1Char('/') + name);
    // The added slash matters: for a destination ending in "out", a sibling "out2" would pass a
    // plain prefix test.
    if (place != destination && !place.startsWith(destination + QLatin1Char('/')))
        return QString();
    return place;
}

bool writeFolder(const QString &place) { return QDir().mkpath(place); }

bool writeFile(const QString &place, const QByteArray &data)
{
    // An archive need not list its folders, so the parent is made here as well.
    if (!QDir().mkpath(QFileInfo(place).absolutePath()))
        return false;
    QFile file(place);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

// A link is made only when what it points at lies inside the destination too.
bool writeLink(const QString &destination, const QString &place, const QByteArray &target)
{
    const QString targetText = QFile::decodeName(target);
    if (QDir::isAbsolutePath(targetText))
        return false;
    // The target is relative to the link's own folder: from "a/link" below the destination, "../b"
    // resolves to "b" and is accepted, while "../../x" is refused. A target equal to the
    // destination itself is refused too.
    const QString resolved = QDir::cleanPath(QFileInfo(place).absolutePath() + QLatin1Char('/') + targetText);
    if (!resolved.startsWith(destination + QLatin1Char('/')))
        return false;
    QDir().mkpath(QFileInfo(place).absolutePath());
    // The link keeps the relative text, not the resolved path. QFile::link does not overwrite, so
    // a place already taken counts as a failure.
    return QFile::link(targetText, place);
}

bool extractEntry(const QByteArray &archive, const Entry &entry, const QString &destinationKey,
                  const QString &destination)
{
    const QString place = placeOf(destinationKey, destination, entry.name);
    // Only a folder entry may name the destination itself; a file or link there would have to
    // replace it.
    if (place.isEmpty() || (place == destination && entry.kind != EntryKind::Folder))
        return false;
    if (entry.kind == EntryKind::Folder)
        return writeFolder(place);
    QByteArray data;
    if (!entryData(archive, entry, data))
        return false;
    // For a link, the entry's data is the path it points at, so it goes through the same size and
    // CRC checks as file contents.
    if (entry.kind == EntryKind::Link)
        return writeLink(destination, place, data);
    return writeFile(place, data);
}

} // namespace

bool extractZipArchive(const QString &archivePath, const QString &destinationKey)
{
    const QString destination = applicationFilePath(destinationKey);
    if (destination.isEmpty())
        return false;
    QDir().mkpath(destination);
    QFile file(archivePath);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray archive = file.readAll();
    QVector<Entry> entries;
    if (!readDirectory(archive, entries))
        return false;
    // Folders first, then links, then files, so a file finds its folder made.
    bool complete = true;
    // Each entry's place is worked out when its turn comes, so files are resolved against the
    // links made in the pass before. Computing all places up front would miss those links.
    for (EntryKind kind : {EntryKind::Folder, EntryKind::Link, EntryKind::File}) {
        for (const Entry &entry : qAsConst(entries)) {
            if (entry.kind == kind && !extractEntry(archive, entry, destinationKey, destination))
                complete = false;
        }
    }
    return complete;
}
