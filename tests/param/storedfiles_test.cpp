// Damaged and crafted parameter files: every reader refuses them whole, without a crash, a
// hang or a large allocation, and a file cut short is refused or read whole.
#include "param/exchangefiles.h"
#include "param/paramfileformat.h"
#include "param/projectfiles.h"
#include "param/recordmetatypes.h"
#include "param/sequencetemplate.h"
#include "param/settingsfiles.h"
#include "param/storedvalue.h"
#include "paramfilefixture.h"

#include <QRegularExpression>

namespace {

using namespace paramfiletest;

// The value every record holds while a file is written; its stream form is replaced by the
// hostile bytes afterwards.
const QString kMarker = QStringLiteral("@@marker@@");

QByteArray streamForm(const QVariant &value)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    setParamStreamForm(out);
    out << value;
    return bytes;
}

struct Hostile {
    const char *name;
    QByteArray bytes;
};

QVector<Hostile> hostileValues()
{
    QByteArray nested;
    for (int k = 0; k < 40; ++k)
        nested += QByteArray::fromHex("000000090000000001");
    nested += QByteArray::fromHex("000000020000000001");
    return {
        {"polygon of 0x7fffffff points", QByteArray::fromHex("00000047007fffffff")},
        {"float polygon of 0xffffffff points",
         QByteArray::fromHex("0000005600") + QByteArray(64, char(0xff))},
        {"user type that is no record", QByteArray::fromHex("0000040000") +
                                            QByteArray::fromHex("00000009") + "QPolygon" + '\0'},
        {"unknown user type", QByteArray::fromHex("000004000000000006") + "Nope1" + '\0'},
        {"user type name too long", QByteArray::fromHex("0000040000ffffff00")},
        {"text list of 0xfffffff0 texts", QByteArray::fromHex("0000000b00fffffff0")},
        {"value list of 0x7fffffff values", QByteArray::fromHex("00000009007fffffff")},
        {"text of odd length", QByteArray::fromHex("0000000a000000000300410042")},
        {"text longer than the file", QByteArray::fromHex("0000000a007ffffffe")},
        {"lists nested 40 deep", nested},
        {"hash of values", QByteArray::fromHex("0000001c00ffffffff")},
    };
}

using TableCopy = std::vector<SystemParamStruct>;

// Copies share their texts and lists with the table, so taking and comparing them is cheap.
TableCopy tableCopy()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return TableCopy(systemParam, systemParam + kParamCount);
}

void restoreTable(const TableCopy &copy)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    std::copy(copy.begin(), copy.end(), systemParam);
}

bool tableEquals(const TableCopy &copy)
{
    const TableCopy now = tableCopy();
    for (int number = 0; number < kParamCount; ++number) {
        if (!sameRecord(now[number], copy[number]))
            return false;
    }
    return true;
}

// A refused file must not allocate what its counts name (gigabytes); the address sanitizer's
// quarantine keeps freed memory, so its bound is wider.
#if defined(__SANITIZE_ADDRESS__)
constexpr long kPeakGrowthLimitKb = 1024 * 1024;
#else
constexpr long kPeakGrowthLimitKb = 200 * 1024;
#endif

long peakResidentKb()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// One kind of stored file: the name it is written under (below the application folder), its
// writer and its reader. Settings kinds write all four settings files; the others are removed
// before reading so that only the file under test is read.
struct FileKind {
    const char *name;
    QString fileName;
    std::function<bool(const QString &)> write;
    std::function<bool(const QString &)> read;
};

QVector<FileKind> fileKinds()
{
    const auto saveSettings = [](const QString &) { return saveSettingsFiles(); };
    const auto loadSettings = [](const QString &) { return loadSettingsFiles(QString()); };
    return {
        {"settings env", "setting-env", saveSettings, loadSettings},
        {"settings motion", "setting-motion", saveSettings, loadSettings},
        {"settings help", "setting-help", saveSettings, loadSettings},
        {"settings project", "setting-prj", saveSettings, loadSettings},
        {"backup", "setting-bak0", [](const QString &) { return saveParamBak(false); },
         [](const QString &) { return restoreParamBak(); }},
        {"*.env", "x.env", saveAsEnvParamTo, readEnvParamFrom},
        {"*.motion", "x.motion", saveAsMotionParamTo, readMotionParamFrom},
        {"*.hlp", "x.hlp", saveAsHelpParamTo, readHelpParamFrom},
        {"*.item", "x.item", [](const QString &p) { return saveParamItemAs(p, 1500); },
         [](const QString &p) { return readParamItemFrom(p, 1500); }},
        {"multi *.item", "m.item",
         [](const QString &p) { return writeMultParamItemFile(p, {"7", "1500", "9001"}); },
         readMultParamItemFile},
        {"*.mprj", "x.mprj", [](const QString &p) { return saveBreakTo(false, p); },
         [](const QString &p) { return readBreakFrom(false, p); }},
        {"*.aprj", "x.aprj", writeBreakAndroidFile, readBreakAndroidFile},
        {"break point", "x.brk", saveAsBreakPointTo,
         [](const QString &p) { return readBreakPointFrom(p) == BreakPointRead; }},
    };
}

const QStringList kSettingsNames = {"setting-env", "setting-motion", "setting-help", "setting-prj"};

class StoredFileTest : public ParamFileTest {
protected:
    // Table contents that every reader accepts; `marked` puts the marker into every value and
    // first item.
    void fillReadableTable(int fill, bool marked)
    {
        fillTable(fill);
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int number = 0; number < kParamCount; ++number) {
            if (marked) {
                systemParam[number].value = kMarker;
                systemParam[number].item[0] = kMarker;
            }
        }
    }

    // Writes the kind's file from the current table and keeps only that file.
    QByteArray writeOnly(const FileKind &kind)
    {
        const QString target = path(kind.fileName);
        EXPECT_TRUE(kind.write(target)) << kind.name;
        const QByteArray bytes = fileBytes(target);
        for (const QString &name : QDir(folder.path()).entryList(QDir::Files))
            QFile::remove(path(name));
        return bytes;
    }

    bool readBytes(const FileKind &kind, const QByteArray &bytes)
    {
        writeBytes(path(kind.fileName), bytes);
        return kind.read(path(kind.fileName));
    }
};

TEST(StoredValue, AcceptsWhatTheTableStores)
{
    registerParamRecordMetaTypes();
    SEQUENCETEMPLATE sequence = SEQUENCETEMPLATE::zeroed();
    sequence.programPath = QStringLiteral("/udisk/零件.nc");
    const QVariant values[] = {
        QVariant(), QVariant(true), QVariant(-7), QVariant(2.5), QVariant(QString()),
        QVariant(QStringLiteral("文本")), QVariant(QByteArray("\x01\x02", 2)),
        QVariant(QStringList{"a", "b"}), QVariant(QVariantList{1, QStringLiteral("x"), 3.5}),
        QVariant(QTime(1, 2, 3)), QVariant::fromValue(sequence),
    };
    for (const QVariant &value : values) {
        const QByteArray bytes = streamForm(value) + "tail";
        QDataStream in(bytes);
        setParamStreamForm(in);
        QVariant read;
        EXPECT_TRUE(readStoredValue(in, &read)) << value.typeName();
        EXPECT_EQ(read.userType(), value.userType()) << value.typeName();
        EXPECT_EQ(streamForm(read), streamForm(value)) << value.typeName();
        EXPECT_EQ(read.isNull(), value.isNull()) << value.typeName();
        EXPECT_EQ(in.device()->bytesAvailable(), 4) << value.typeName();
    }
}

TEST(StoredValue, RefusesHostileValues)
{
    for (const Hostile &hostile : hostileValues()) {
        QDataStream in(hostile.bytes);
        setParamStreamForm(in);
        QVariant read = 5;
        EXPECT_FALSE(readStoredValue(in, &read)) << hostile.name;
        EXPECT_NE(in.status(), QDataStream::Ok) << hostile.name;
        EXPECT_FALSE(read.isValid()) << hostile.name;
    }
}

// The two files found to crash or exhaust the program, saved as the environment settings.
TEST_F(StoredFileTest, CrashFilesAsSettingsAreRefused)
{
    const QByteArray files[] = {
        QByteArray::fromHex("00000047007fffffff"),
        QByteArray::fromHex("0000005600") + QByteArray(64, char(0xff)),
    };
    fillReadableTable(1, false);
    const TableCopy before = tableCopy();
    for (const QByteArray &bytes : files) {
        writeBytes(path("setting-env"), bytes);
        EXPECT_FALSE(loadSettingsFiles(QString()));
        EXPECT_TRUE(tableEquals(before));
    }
}

TEST_F(StoredFileTest, HostileValueInARecordRefusesEveryKind)
{
    const long peakBefore = peakResidentKb();
    const QByteArray marker = streamForm(kMarker);
    for (const FileKind &kind : fileKinds()) {
        fillReadableTable(1, true);
        const QByteArray written = writeOnly(kind);
        const int at = written.indexOf(marker);
        ASSERT_GE(at, 0) << kind.name;
        fillReadableTable(2, false);
        const TableCopy before = tableCopy();
        for (const Hostile &hostile : hostileValues()) {
            QByteArray crafted = written;
            crafted.replace(at, marker.size(), hostile.bytes);
            EXPECT_FALSE(readBytes(kind, crafted)) << kind.name << ": " << hostile.name;
            EXPECT_TRUE(tableEquals(before)) << kind.name << ": " << hostile.name;
        }
    }
    EXPECT_LT(peakResidentKb() - peakBefore, kPeakGrowthLimitKb) << "kB more at the peak";
}

// One test per file kind, so that ctest runs them side by side.
class FileCutShortTest : public StoredFileTest, public ::testing::WithParamInterface<int> {};

TEST_P(FileCutShortTest, IsRefusedOrReadWhole)
{
    const FileKind kind = fileKinds().at(GetParam());
    fillReadableTable(1, false);
    const TableCopy source = tableCopy();
    const QByteArray written = writeOnly(kind);
    ASSERT_FALSE(written.isEmpty()) << kind.name;
    fillReadableTable(2, false);
    const TableCopy unread = tableCopy();
    ASSERT_TRUE(readBytes(kind, written)) << kind.name;
    const TableCopy whole = tableCopy();
    for (int k = 0; k < 64; ++k) {
        restoreTable(unread);
        const int length = int(qint64(written.size()) * k / 64);
        const bool read = readBytes(kind, written.left(length));
        EXPECT_TRUE(tableEquals(read ? whole : unread))
            << kind.name << " cut at " << k << "/64 (" << length << " bytes), read " << read;
    }
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FileCutShortTest, ::testing::Range(0, int(fileKinds().size())),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return QString::fromUtf8(fileKinds().at(info.param).name)
                                 .replace(QRegularExpression("[^A-Za-z]+"), "_")
                                 .toStdString();
                         });

// Seeds for the fuzz targets: every file kind as the program writes it.
TEST_F(StoredFileTest, WritesFuzzSeedsOnRequest)
{
    const QString seeds = qEnvironmentVariable("VORNV_FUZZ_SEED_DIR");
    if (seeds.isEmpty())
        GTEST_SKIP() << "set VORNV_FUZZ_SEED_DIR to write the fuzz seeds";
    // A fresh table with a few filled records keeps the seeds small.
    for (int number : {7, 330, 1500, 9001})
        setRecord(number, sampleRecord(number, 3));
    for (const FileKind &kind : fileKinds()) {
        const QByteArray bytes = writeOnly(kind);
        const QString name = QString::fromUtf8(kind.name)
                                 .replace(QRegularExpression("[^a-z]+"), "-")
                                 .remove(QRegularExpression("^-"));
        QFile out(QDir(seeds).filePath(name));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
    }
}

} // namespace
