/*
 * Builds zip archives, passes them to the ZipReader and zipWriter functions and checks which files
 * appear below the application folder. storedArchive() writes entry names as raw bytes without
 * checking them, so the tests can set up encodings and paths of their choice.
 * ZipTest::writeArchive() saves the result in the working folder, and extract() hands it to
 * ZipReader with a destination key, /out unless a test gives another. File contents are compared
 * as well as the returned value, since a false result can still leave extracted files behind.
 */
#include "builtinsfixture.h"

#include <QFileInfo>
#include <QTextCodec>
#include <zlib.h>

namespace {

using builtinstest::BuiltinsTest;

// Zip fields are little-endian, so the low byte goes first: 0x0800 becomes 00 08.
void put16(QByteArray &out, quint16 value)
{
    out.append(char(value & 0xff));
    out.append(char(value >> 8));
}

void put32(QByteArray &out, quint32 value)
{
    put16(out, quint16(value & 0xffff));
    put16(out, quint16(value >> 16));
}

struct RawEntry {
    QByteArray name;  // as stored, in whatever encoding
    QByteArray data;
    // Bit 11, 0x0800, marks the name as UTF-8.
    quint16 flags = 0;
};

// A stored (uncompressed) archive with names exactly as given, as other archivers write them.
QByteArray storedArchive(const QVector<RawEntry> &entries)
{
    // Local entries and directory records grow side by side and are joined at the end, when the
    // offset and size of the directory are known.
    QByteArray archive;
    QByteArray directory;
    for (const RawEntry &entry : entries) {
        // Taken before the header is added, because the directory must point at the first byte of
        // the header. After an entry a.txt with 3 bytes of data, the next offset is 30 + 5 + 3 =
        // 38.
        const quint32 offset = quint32(archive.size());
        const quint32 crc = quint32(crc32(0, reinterpret_cast<const Bytef *>(entry.data.constData()),
                                          uInt(entry.data.size())));
        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, entry.flags);
        put16(archive, 0);  // stored
        put32(archive, 0);  // time and date
        put32(archive, crc);
        // Compressed and uncompressed size; they are equal because the data is stored as it is.
        put32(archive, quint32(entry.data.size()));
        put32(archive, quint32(entry.data.size()));
        put16(archive, quint16(entry.name.size()));
        put16(archive, 0);
        archive += entry.name + entry.data;

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, entry.flags);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, quint32(entry.data.size()));
        put32(directory, quint32(entry.data.size()));
        put16(directory, quint16(entry.name.size()));
        // Extra field length, comment length, disk number and internal attributes, followed by the
        // 32-bit external attributes.
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory += entry.name;
    }
    const quint32 directoryOffset = quint32(archive.size());
    archive += directory;
    put32(archive, 0x06054b50);
    // One 32-bit zero fills two 16-bit fields, the number of this disk and that of the disk where
    // the directory starts.
    put32(archive, 0);
    put16(archive, quint16(entries.size()));
    put16(archive, quint16(entries.size()));
    put32(archive, quint32(directory.size()));
    put32(archive, directoryOffset);
    put16(archive, 0);
    return archive;
}

QByteArray gbk(const QString &text) { return QTextCodec::codecForName("GBK")->fromUnicode(text); }

// The marker text makes a missing file differ from an empty one in a comparison.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

class ZipTest : public BuiltinsTest {
protected:
    QString writeArchive(const QVector<RawEntry> &entries)
    {
        return workingFolder.writeFile(QStringLiteral("in.zip"), storedArchive(entries));
    }
    QVariant extract(const QString &archive, const QString &destinationKey = QStringLiteral("/out"))
    {
        return sysFunc(QStringLiteral("ZipReader"), archive, destinationKey);
    }
};

TEST_F(ZipTest, WriterAndReaderRoundTripAtTheArchiveRoot)
{
    const QByteArray program = QByteArray("G0 X1 Y2\n").repeated(200);  // compressible: deflated
    appFolder.writeFile(QStringLiteral("/sub/程序.nc"), program);
    appFolder.writeFile(QStringLiteral("/b.txt"), "b");
    const QString archive = workFile(QStringLiteral("w.zip"));
    // "<<" separates the keys. The missing file is passed over without changing the result, and
    // /sub/ is dropped from the stored name.
    EXPECT_EQ(sysFunc(QStringLiteral("zipWriter"), archive, QStringLiteral("/sub/程序.nc<</b.txt<</missing.nc")),
              QVariant(0));
    EXPECT_EQ(extract(archive), QVariant(true));
    EXPECT_EQ(readAll(appFile(QStringLiteral("/out/程序.nc"))), program);
    EXPECT_EQ(readAll(appFile(QStringLiteral("/out/b.txt"))), QByteArray("b"));
    // Two entries: neither a sub folder nor an empty file for missing.nc was made.
    EXPECT_EQ(QDir(appFile(QStringLiteral("/out"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
}

TEST_F(ZipTest, WriterWithoutAPlaceToWriteReportsNothing)
{
    appFolder.writeFile(QStringLiteral("/b.txt"), "b");
    // The result is 0 as for a written archive, so the absent file is what shows the failure.
    EXPECT_EQ(sysFunc(QStringLiteral("zipWriter"), workFile(QStringLiteral("no/dir/w.zip")), QStringLiteral("/b.txt")),
              QVariant(0));
    EXPECT_FALSE(QFileInfo::exists(workFile(QStringLiteral("no/dir/w.zip"))));
}

TEST_F(ZipTest, NamesWithoutTheUtf8MarkAreGbk)
{
    // Two names that decode alike as UTF-8 keep their own contents.
    const QString archive = writeArchive({{gbk(QStringLiteral("铣削.nc")), "mill"},
                                          {gbk(QStringLiteral("钻孔.nc")), "drill"},
                                          {QStringLiteral("目录/说明.txt").toUtf8(), "utf8", 0x0800}});
    EXPECT_EQ(extract(archive), QVariant(true));
    EXPECT_EQ(readAll(appFile(QStringLiteral("/out/铣削.nc"))), QByteArray("mill"));
    EXPECT_EQ(readAll(appFile(QStringLiteral("/out/钻孔.nc"))), QByteArray("drill"));
    EXPECT_EQ(readAll(appFile(QStringLiteral("/out/目录/说明.txt"))), QByteArray("utf8"));
    // The locale codec is a process-wide setting; a reader that switched it to decode GBK names
    // and left it so would change conversions elsewhere.
    EXPECT_EQ(QTextCodec::codecForLocale()->name(), QTextCodec::codecForName("UTF-8")->name());
}

TEST_F(ZipTest, EntriesLeavingTheDestinationAreRefused)
{
    // The fourth name below climbs from /out to the parent of the application folder and down
    // again by this name, so it would reach the working folder if the two lie side by side.
    const QString outsideName = QFileInfo(workingFolder.path()).fileName();
    const QString archive = writeArchive({
        {"../x", "up"},
        {"a/../../y", "up"},
        {"/tmp/abs-" + outsideName.toUtf8(), "abs"},
        {"../../" + outsideName.toUtf8() + "/z", "far"},
        {"ok.txt", "ok"},
    });
    // One refused entry is enough for false, yet ok.txt, the last in the archive, is still
    // extracted: a refusal does not stop the rest.
    EXPECT_EQ(extract(archive), QVariant(false));
    EXPECT_EQ(readAll(appFile(QStringLiteral("/out/ok.txt"))), QByteArray("ok"));
    EXPECT_FALSE(QFileInfo::exists(appFile(QStringLiteral("/x"))));
    // a/../../y starts with an ordinary folder and still ends one level above /out, so looking at
    // the start of a name is not enough.
    EXPECT_FALSE(QFileInfo::exists(appFile(QStringLiteral("/y"))));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/abs-") + outsideName));
    EXPECT_FALSE(QFileInfo::exists(workFile(QStringLiteral("z"))));
}

TEST_F(ZipTest, LinkInTheDestinationLeadsNowhere)
{
    QDir().mkpath(appFile(QStringLiteral("/out")));
    // The name escape/w.txt has no upward step; it is the link on disk that leads out, so a check
    // of the name alone would let it pass.
    ASSERT_TRUE(QFile::link(workingFolder.path(), appFile(QStringLiteral("/out/escape"))));
    EXPECT_EQ(extract(writeArchive({{"escape/w.txt", "w"}})), QVariant(false));
    EXPECT_FALSE(QFileInfo::exists(workFile(QStringLiteral("w.txt"))));
}

TEST_F(ZipTest, BadArchivesGiveFalse)
{
    EXPECT_EQ(extract(workFile(QStringLiteral("none.zip"))), QVariant(false));
    EXPECT_TRUE(QFileInfo(appFile(QStringLiteral("/out"))).isDir());  // made before the archive is read
    const QString garbage = workingFolder.writeFile(QStringLiteral("bad.zip"), QByteArray(100, 'x'));
    EXPECT_EQ(extract(garbage), QVariant(false));
    QByteArray truncated = storedArchive({{"a.txt", "abc"}});
    // The local header takes 30 bytes and the name 5, so the data starts at 35 and this turns abc
    // into aXc.
    truncated[36] = 'X';  // a byte of the data: the checksum fails
    EXPECT_EQ(extract(workingFolder.writeFile(QStringLiteral("crc.zip"), truncated)), QVariant(false));
    // A file whose checksum fails must not stay behind in the destination.
    EXPECT_FALSE(QFileInfo::exists(appFile(QStringLiteral("/out/a.txt"))));
    // The archive itself is good here, so the false comes from the destination key, which leaves
    // the application folder.
    EXPECT_EQ(extract(writeArchive({{"a.txt", "abc"}}), QStringLiteral("/../elsewhere")), QVariant(false));
}

} // namespace
