/*
 * Writes parameter records to exchange files and text columns, and checks both the bytes and what
 * reading them back changes. The file tests share a pattern: fill the table with one set of
 * samples, save, fill it with a second set, read and compare, so a record that shows the first set
 * came from the file. Failed reads must leave the table as it was. The text tests use one small
 * parameter whose second item is untitled, which separates the file export from the clipboard
 * export.
 */
#include "param/exchangefiles.h"
#include "param/paramfileformat.h"
#include "param/paramtextexport.h"
#include "param/settingsfiles.h"
#include "paramfilefixture.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

using namespace paramfiletest;

class ExchangeFilesTest : public ParamFileTest {};

// 300 to 330 are 31 numbers; without 319 and 324 the 29 lists of the motion file remain, in the
// order in which they are written.
QVector<int> motionGroups()
{
    QVector<int> numbers = paramNumberRange(300, 330);
    numbers.removeAll(319);
    numbers.removeAll(324);
    return numbers;
}

TEST_F(ExchangeFilesTest, MotionFileCarriesOnlyItemValues)
{
    fillTable(1);
    setRecord(300, sampleRecord(300, 1, 40));
    ASSERT_TRUE(saveAsMotionParamTo(path("/a.motion")));

    // Layout: 29 value lists, #1001's value, six axis lists.
    QByteArray expected;
    {
        QDataStream out(&expected, QIODevice::WriteOnly);
        for (int number : motionGroups())
            out << record(number).item;
        // #1001 contributes its single value where the other records contribute their item lists,
        // so the reader has to follow the same order.
        out << record(1001).value;
        for (int number = 1010; number <= 1015; ++number)
            out << record(number).item;
    }
    EXPECT_EQ(fileBytes(path("/a.motion")), expected);

    fillTable(2);
    // The table now has 54 items where the file has 40. Reading replaces the item list and its
    // length but leaves titles and descriptions at 54, so the lists of one record may differ in
    // length.
    setRecord(300, sampleRecord(300, 2, 54));
    ASSERT_TRUE(readMotionParamFrom(path("/a.motion")));
    const SystemParamStruct group = record(300);
    EXPECT_EQ(group.item, sampleRecord(300, 1, 40).item);
    EXPECT_EQ(group.itemtitle.size(), 54);
    EXPECT_EQ(group.itemdesc.size(), 54);
    EXPECT_EQ(group.title, sampleRecord(300, 2).title);
    EXPECT_EQ(record(1001).value, sampleRecord(1001, 1).value);
    EXPECT_EQ(record(1001).item, sampleRecord(1001, 2).item);
    EXPECT_EQ(record(1015).item, sampleRecord(1015, 1).item);
    EXPECT_EQ(record(330).item, sampleRecord(330, 1).item);
    // These are the two gaps in 300..330 and the direct neighbours of the ranges that are read.
    EXPECT_TRUE(recordsFromFill({319, 324, 331, 1009, 1016}, 2));
}

TEST_F(ExchangeFilesTest, EnvFileMovesTheViewToo)
{
    fillTable(1);
    setMachineViewState(sampleView(4));
    ASSERT_TRUE(saveAsEnvParamTo(path("/a.env")));
    fillTable(2);
    // The view changes along with the table, so a match with view 4 below shows that the file
    // carried it.
    setMachineViewState(sampleView(5));
    ASSERT_TRUE(readEnvParamFrom(path("/a.env")));
    EXPECT_TRUE(recordsFromFill(environmentSetNumbers(), 1));
    EXPECT_TRUE(recordsFromFill(motionSetNumbers() + projectSetNumbers(), 2));
    EXPECT_TRUE(sameView(machineViewState(), sampleView(4)));
}

TEST_F(ExchangeFilesTest, HelpFileRoundTrip)
{
    fillTable(1);
    ASSERT_TRUE(saveAsHelpParamTo(path("/a.hlp")));
    EXPECT_EQ(fileBytes(path("/a.hlp")), streamedRecords(helpSetNumbers()));
    fillTable(2);
    ASSERT_TRUE(readHelpParamFrom(path("/a.hlp")));
    EXPECT_TRUE(recordsFromFill(helpSetNumbers(), 1));
    EXPECT_TRUE(recordsFromFill({8999, 9050}, 2));
}

TEST_F(ExchangeFilesTest, SingleItemFileLoadsIntoAnyNumber)
{
    fillTable(1);
    ASSERT_TRUE(saveParamItemAs(path("/a.item"), 400));
    EXPECT_EQ(fileBytes(path("/a.item")), streamedRecords({400}));
    fillTable(2);
    // The target comes from the call and not from the file: the record saved from 400 lands in
    // 406, and 400 keeps its second fill.
    ASSERT_TRUE(readParamItemFrom(path("/a.item"), 406));
    EXPECT_TRUE(sameRecord(record(406), sampleRecord(400, 1)));
    EXPECT_TRUE(recordsFromFill({400}, 2));

    // The table runs from 0 to 9999, so these are the first numbers outside it. The refused save
    // must not create a file either.
    for (int number : {10000, -1}) {
        EXPECT_FALSE(saveParamItemAs(path("/out.item"), number));
        EXPECT_FALSE(readParamItemFrom(path("/a.item"), number));
    }
    EXPECT_FALSE(QFile::exists(path("/out.item")));
}

TEST_F(ExchangeFilesTest, MultiItemFileListsItsNumbersFirst)
{
    fillTable(1);
    ASSERT_TRUE(writeMultParamItemFile(path("/m.item"), {"300", "301", "9000"}));
    const QByteArray bytes = fileBytes(path("/m.item"));
    // QDataStream writes big-endian 32-bit integers by default, so the count 3 and three numbers
    // take 4 * 4 = 16 bytes and the records start at byte 16.
    EXPECT_EQ(bytes.left(16).toHex(), QByteArray("000000030000012c0000012d00002328"));
    EXPECT_EQ(bytes.mid(16), streamedRecords({300, 301, 9000}));

    fillTable(2);
    ASSERT_TRUE(readMultParamItemFile(path("/m.item")));
    EXPECT_TRUE(recordsFromFill({300, 301, 9000}, 1));
    EXPECT_TRUE(recordsFromFill({302, 8999}, 2));

    // A text that is not a number names #0; a number outside the table is left out.
    ASSERT_TRUE(writeMultParamItemFile(path("/n.item"), {"abc", "10000", "-5", "7"}));
    EXPECT_EQ(fileBytes(path("/n.item")).left(12).toHex(), QByteArray("000000020000000000000007"));
}

// Counts and numbers come from the file: they must not address outside the table or allocate
// what the file cannot hold.
TEST_F(ExchangeFilesTest, MultiItemFileCountsAndNumbersAreBounded)
{
    fillTable(1);
    const QByteArray one = streamedRecords({5});
    // Count, numbers and records are given apart so that a row can make them disagree. The same
    // sample record is repeated for each entry, so a loaded number shows fill 1 of #5.
    auto file = [&](qint32 count, QVector<qint32> numbers, int records) {
        QByteArray bytes;
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << count;
        for (qint32 number : numbers)
            out << number;
        for (int k = 0; k < records; ++k)
            out.writeRawData(one.constData(), one.size());
        return bytes;
    };
    struct Row {
        const char *name;
        QByteArray content;
        bool accepted;
        // A count of zero or less is accepted and loads nothing. A number outside the table is
        // passed over and the next one still loads. In the last row #10 has a complete record, yet
        // the missing second one keeps it from being loaded too.
        QVector<int> takenInto;
    } rows[] = {
        {"count 0", file(0, {}, 0), true, {}},
        {"negative count", file(-3, {1, 2, 3}, 3), true, {}},
        {"count beyond the table", file(0x7fffffff, {1, 2}, 2), false, {}},
        {"count beyond the bytes", file(9000, {1, 2}, 2), false, {}},
        {"number outside the table", file(2, {20000, 8}, 2), true, {8}},
        {"negative number", file(2, {-1, 9}, 2), true, {9}},
        {"records cut short", file(2, {10, 11}, 1), false, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fillTable(2);
        writeBytes(path("/x.item"), row.content);
        EXPECT_EQ(readMultParamItemFile(path("/x.item")), row.accepted);
        for (int number : {1, 2, 3, 8, 9, 10, 11}) {
            const bool taken = row.takenInto.contains(number);
            EXPECT_TRUE(sameRecord(record(number), taken ? sampleRecord(5, 1) : sampleRecord(number, 2)))
                << number;
        }
    }
}

TEST_F(ExchangeFilesTest, DamagedExchangeFilesChangeNothing)
{
    struct Row {
        const char *name;
        std::function<bool(const QString &)> write;
        std::function<bool(const QString &)> read;
        QVector<int> untouched;  // records that must keep fill 2
    } rows[] = {
        {"motion", saveAsMotionParamTo, readMotionParamFrom, {300, 1001, 1015}},
        {"env", saveAsEnvParamTo, readEnvParamFrom, {0, 5000, 9999}},
        {"help", saveAsHelpParamTo, readHelpParamFrom, {9000, 9049}},
        {"item", [](const QString &p) { return saveParamItemAs(p, 400); },
         [](const QString &p) { return readParamItemFrom(p, 400); }, {400}},
    };
    unsigned seed = 0;
    const QByteArray noise = randomBytes(3000, &seed);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fillTable(1);
        const QString file = path("/exchange");
        ASSERT_TRUE(row.write(file));
        const QByteArray bytes = fileBytes(file);
        // Cut by one byte, a file can be read nearly to its end before it fails, so nothing may
        // reach the table until the whole file has been read.
        for (const QByteArray &damaged : {bytes.left(bytes.size() - 1), noise}) {
            fillTable(2);
            writeBytes(file, damaged);
            EXPECT_FALSE(row.read(file)) << "seed " << seed;
            EXPECT_TRUE(recordsFromFill(row.untouched, 2)) << "seed " << seed;
        }
        EXPECT_FALSE(row.read(path("/missing")));
    }
}

TEST_F(ExchangeFilesTest, WritesThatCannotCompleteReportFailure)
{
    fillTable(1);
    ASSERT_TRUE(saveAsEnvParamTo(path("/a.env")));
    const QByteArray old = fileBytes(path("/a.env"));
    // The save breaks off at 4096 bytes, and the earlier file must still be there byte for byte.
    EXPECT_FALSE(underFileSizeLimit(4096, [&] { return saveAsEnvParamTo(path("/a.env")); }));
    EXPECT_EQ(fileBytes(path("/a.env")), old);
    const QString missing = path("/no/such/folder/x");
    EXPECT_FALSE(saveAsMotionParamTo(missing));
    EXPECT_FALSE(saveAsHelpParamTo(missing));
    EXPECT_FALSE(saveParamItemAs(missing, 1));
    EXPECT_FALSE(writeMultParamItemFile(missing, {"1"}));
    EXPECT_FALSE(systemParamToFile(1, 1, missing));
}

// A parameter of two items: the first titled X with value 1, the second untitled with value 0.
class ParamTextTest : public ParamFileTest {
protected:
    void SetUp() override
    {
        ParamFileTest::SetUp();
        SystemParamStruct r;
        // The empty texts of the second item decide whether an export keeps or drops a line; the
        // minimum and maximum show the decimals.
        r.item = {QVariant(1), QVariant(0)};
        r.itemtitle = {QStringLiteral("X"), QString()};
        r.itemdesc = {QStringLiteral("长度"), QString()};
        r.itemunit = {QStringLiteral("mm"), QString()};
        r.itemmin = {-0.1, 2.5};
        r.itemmax = {12.5, 100};
        r.itemtype = {3, 3};
        r.itemversion = {7, 8};
        setRecord(kNumber, r);
        setUnitInch(false);
    }

    static void setUnitInch(bool inch)
    {
        SystemParamStruct motion = record(330);
        // Item 8 selects inches and so the decimals of real values, 3 for false and 4 for true.
        // The resize makes the slot exist before it is written.
        motion.item.resize(9);
        motion.itemdesc.resize(9);
        motion.item[8] = inch;
        setRecord(330, motion);
    }

    static constexpr int kNumber = 500;
};

TEST_F(ParamTextTest, ExportFileColumns)
{
    // The file drops a line whose text is empty, so titles give one line for two items. Column -1
    // joins index, title and value, which keeps the untitled item. Columns 8 and -2 give success
    // with an empty file.
    struct Row {
        int column;
        bool inch;
        const char *expected;
    } rows[] = {
        {-1, false, "0\tX\t1\r\n1\t\t0\r\n"},
        {0, false, "1\r\n0\r\n"},
        {1, false, "X\r\n"},
        {2, false, "长度\r\n"},
        {3, false, "mm\r\n"},
        {4, false, "-0.100\r\n2.500\r\n"},
        {4, true, "-0.1000\r\n2.5000\r\n"},
        {5, false, "12.500\r\n100.000\r\n"},
        {6, false, "3\r\n3\r\n"},
        {7, false, "7\r\n8\r\n"},
        {8, false, ""},
        {-2, false, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.column);
        setUnitInch(row.inch);
        ASSERT_TRUE(systemParamToFile(kNumber, row.column, path("/col.txt")));
        EXPECT_EQ(fileBytes(path("/col.txt")), QByteArray(row.expected));
    }
}

TEST_F(ParamTextTest, ClipboardKeepsEmptyLinesAndSelectsOneItem)
{
    ASSERT_NE(QGuiApplication::clipboard(), nullptr);
    // The clipboard keeps a line for each selected item, even an empty one. Item -1 selects both,
    // item 5 selects none and leaves an empty text, and column 99 gives one blank line per item.
    struct Row {
        int item;
        int column;
        const char *expected;
    } rows[] = {
        {-1, 1, "X\r\n\r\n"},
        {1, 1, "\r\n"},
        {0, -1, "0\tX\t1\r\n"},
        {-1, 0, "1\r\n0\r\n"},
        {-1, 99, "\r\n\r\n"},
        {5, 1, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.expected);
        ASSERT_TRUE(systemParamToClipboard(kNumber, row.item, row.column));
        EXPECT_EQ(QGuiApplication::clipboard()->text(QClipboard::Clipboard), QString::fromUtf8(row.expected));
    }
    EXPECT_FALSE(systemParamToClipboard(10000, -1, 1));
    EXPECT_FALSE(systemParamToFile(-1, 1, path("/col.txt")));
}

TEST_F(ParamTextTest, ListsShorterThanTheItemsReadAsEmpty)
{
    SystemParamStruct r = record(kNumber);
    // The third item has a value but no entry in the other lists. It must read as an empty text: a
    // blank line on the clipboard, no line in the file.
    r.item.append(QVariant(2));
    setRecord(kNumber, r);
    ASSERT_TRUE(systemParamToClipboard(kNumber, 2, 4));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString("\r\n"));
    ASSERT_TRUE(systemParamToFile(kNumber, 1, path("/col.txt")));
    EXPECT_EQ(fileBytes(path("/col.txt")), QByteArray("X\r\n"));
}

} // namespace
