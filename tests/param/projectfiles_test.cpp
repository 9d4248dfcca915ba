/*
 * Checks how the parameter table is saved to and loaded from project, breakpoint and aprj files.
 * Most cases fill the table with pattern 1, save it, refill it with pattern 2 and load the file,
 * so the pattern found in a record tells whether it came from the file or was left alone. A
 * project takes one of three paths: taken whole when header and version text match, merged item by
 * item when either differs, and converted from the old group layout when there is no header. A
 * file that cannot be read completely must leave the table as it was, and a failed save must leave
 * the earlier file intact.
 */
#include "param/paramfileformat.h"
#include "param/projectfiles.h"
#include "param/texts.h"
#include "paramfilefixture.h"

namespace {

using namespace paramfiletest;

// The range includes both ends and gives the order in which a project file stores its records.
QVector<int> allNumbers() { return paramNumberRange(0, kParamNumberMax); }

// A record of `count` items whose values are first + k as integers.
SystemParamStruct groupRecord(int number, int fill, int count, int first)
{
    // Titles, limits and versions keep the sample values of the fill; only items and descriptions
    // are replaced. A description such as f1-12 names the fill and the item it came from.
    SystemParamStruct r = sampleRecord(number, fill, count);
    for (int k = 0; k < count; ++k) {
        r.item[k] = QVariant(first + k);
        r.itemdesc[k] = QStringLiteral("f%1-%2").arg(fill).arg(k);
    }
    return r;
}

void setRunFlags(bool on)
{
    SystemParamStruct flags = record(319);
    // The two lists are resized to 17 because the sample record may be shorter than the highest
    // flag that is set.
    flags.item.resize(17);
    flags.itemdesc.resize(17);
    for (int item : {1, 3, 6, 8})
        flags.item[item] = on;
    setRecord(319, flags);
}

// Record #0 carries the version text of this program, as at every start.
void markCurrentVersion()
{
    SystemParamStruct zero = record(0);
    // This text, together with the version in the file header, decides whether a project is taken
    // whole or only merged.
    zero.description = QString::fromLatin1(apptexts::kVersionText);
    setRecord(0, zero);
}

// An item beyond the end gives an invalid QVariant and so reads as false, not as an error.
bool runFlag(int item) { return record(319).item.value(item).toBool(); }

class ProjectFilesTest : public ParamFileTest {
protected:
    QString projectPath() const { return path("/job.mprj"); }
};

TEST_F(ProjectFilesTest, CurrentProjectIsTakenWholeExceptRecordZero)
{
    fillTable(1);
    markCurrentVersion();
    ASSERT_TRUE(saveBreakTo(false, projectPath()));
    // The header is eight bytes: the mark 00005a5a and then the format version 20251231. The
    // records follow from byte 8.
    EXPECT_EQ(fileBytes(projectPath()).left(8).toHex(), QByteArray("00005a5a20251231"));
    EXPECT_EQ(fileBytes(projectPath()).mid(8), streamedRecords(allNumbers()));

    fillTable(2);
    // The flags are switched on just before loading, so finding them false afterwards proves that
    // the load cleared them.
    setRunFlags(true);
    const SystemParamStruct ownZero = record(0);
    ASSERT_TRUE(readBreakFrom(false, projectPath()));
    EXPECT_TRUE(sameRecord(record(0), ownZero));
    // Record 319 is left out of the two ranges because its run flags are changed after loading and
    // it no longer equals the file's copy.
    EXPECT_TRUE(recordsFromFill(paramNumberRange(1, 318), 1));
    EXPECT_TRUE(recordsFromFill(paramNumberRange(320, kParamNumberMax), 1));
    // Every readable project ends a pending run: start, aborted and sync flags false.
    EXPECT_FALSE(runFlag(3));
    EXPECT_FALSE(runFlag(6));
    EXPECT_FALSE(runFlag(8));
}

// Table A: only listed item data is taken, up to the smaller item count.
TEST_F(ProjectFilesTest, OtherVersionIsMigratedItemByItem)
{
    // Each variant changes only one of the two marks, so a single difference has to be enough to
    // select the merge.
    struct Variant {
        const char *name;
        const char *versionText;
        char versionLastByte;
    } variants[] = {
        {"another version text", "B-2025-12-31-00X", '\x31'},
        {"another format version", apptexts::kVersionText, '\x30'},
    };
    for (const Variant &variant : variants) {
        SCOPED_TRACE(variant.name);
        fillTable(1);
        SystemParamStruct zero = record(0);
        zero.description = QString::fromLatin1(variant.versionText);
        setRecord(0, zero);
        setRecord(330, groupRecord(330, 1, 3, 100));
        setRecord(1020, groupRecord(1020, 1, 35, 500));
        ASSERT_TRUE(saveBreakTo(false, projectPath()));
        QByteArray bytes = fileBytes(projectPath());
        // Byte 7 is the last byte of the header, so 0x30 turns the version into 20251230 and
        // leaves the mark valid.
        bytes[7] = variant.versionLastByte;
        writeBytes(projectPath(), bytes);

        fillTable(2);
        setRecord(330, groupRecord(330, 2, 5, 200));
        setRecord(1020, groupRecord(1020, 2, 35, 600));
        ASSERT_TRUE(readBreakFrom(false, projectPath()));

        // These records stay entirely as they were in the table, record 0 with its version text
        // included.
        EXPECT_TRUE(recordsFromFill({0, 1, 332, 334, 419, 9000, 9999}, 2));
        const SystemParamStruct motion = record(330);
        // The file has three items and the table five: 100 to 102 come from the file, and 203 and
        // 204 remain. The item count, title and descriptions stay those of the table.
        EXPECT_EQ(motion.item, QVector<QVariant>({100, 101, 102, 203, 204}));
        EXPECT_EQ(motion.title, sampleRecord(330, 2).title);
        EXPECT_EQ(motion.itemdesc, groupRecord(330, 2, 5, 200).itemdesc);

        const SystemParamStruct card = record(1020);
        // Only items from 30 on are taken in this group: item 29 keeps 600 + 29, while item 30
        // becomes 500 + 30.
        EXPECT_EQ(card.item.at(29), QVariant(629));
        EXPECT_EQ(card.item.at(30), QVariant(530));
        EXPECT_EQ(card.item.at(34), QVariant(534));

        const SystemParamStruct spindle = record(338);  // values and descriptions
        EXPECT_EQ(spindle.itemdesc, sampleRecord(338, 1).itemdesc);
        EXPECT_EQ(spindle.itemmin, sampleRecord(338, 2).itemmin);
        const SystemParamStruct axisSetup = record(902);  // values, limits and versions
        EXPECT_EQ(axisSetup.itemmax, sampleRecord(902, 1).itemmax);
        EXPECT_EQ(axisSetup.itemversion, sampleRecord(902, 1).itemversion);
        EXPECT_EQ(axisSetup.itemtitle, sampleRecord(902, 2).itemtitle);
        const SystemParamStruct limits = record(912);  // maximums only
        EXPECT_EQ(limits.itemmax, sampleRecord(912, 1).itemmax);
        EXPECT_EQ(limits.item, sampleRecord(912, 2).item);
        // Group 1031 takes the versions from the file but keeps its own descriptions.
        EXPECT_EQ(record(1031).itemdesc, sampleRecord(1031, 2).itemdesc);
        EXPECT_EQ(record(1031).itemversion, sampleRecord(1031, 1).itemversion);
    }
}

// Builds a file in the layout written before the header existed: the 10,000 records alone.
class LegacyProjectTest : public ProjectFilesTest {
protected:
    // Encodes the origin of a value: 235 is item 35 of axis 2, so a wrong axis or item can be read
    // straight from a failed check.
    static int axisItem(int axis, int k) { return axis * 100 + k; }

    // Fills the table, streams it and returns the bytes, leaving the table overwritten; a test
    // therefore prepares its current table afterwards. Pass -1 when no axis is to have a value in
    // item 37.
    QByteArray legacyFile(int axisWithTool)
    {
        fillTable(1);
        setRecord(319, groupRecord(319, 1, 17, 0));
        // The values start at 1, so item k holds k + 1. The later groups start at 20, 30, 40 and
        // 50, so each converted value reveals its source group.
        setRecord(338, groupRecord(338, 1, 21, 1));
        SystemParamStruct r338 = record(338);
        r338.item[13] = 0;  // a zero value gives the flag 0
        setRecord(338, r338);
        setRecord(339, groupRecord(339, 1, 4, 20));
        setRecord(340, groupRecord(340, 1, 5, 30));
        setRecord(341, groupRecord(341, 1, 6, 40));
        setRecord(342, groupRecord(342, 1, 3, 50));
        for (int a = 0; a < 6; ++a) {
            SystemParamStruct axis = groupRecord(1010 + a, 1, 48, axisItem(a, 0));
            axis.item[37] = a == axisWithTool ? 5 : 0;
            setRecord(1010 + a, axis);
        }
        const QByteArray bytes = streamedRecords(allNumbers());
        // With no header, the first four bytes must not look like the mark, or the file would not
        // stand for the old layout.
        EXPECT_NE(bytes.left(4).toHex(), QByteArray("00005a5a"));
        return bytes;
    }

    // Prepares targets long enough for the whole conversion, with values that cannot be mistaken
    // for those of the file. Groups 902, 903 and 325 reach just up to the highest position
    // checked: 25, 10 and 29.
    void currentTable()
    {
        fillTable(2);
        setRunFlags(true);
        for (int number : {338, 339, 340, 341, 342})
            setRecord(number, groupRecord(number, 2, record(number).item.size() + 21, 900));
        setRecord(325, groupRecord(325, 2, 30, -100));
        setRecord(902, groupRecord(902, 2, 26, 700));
        setRecord(903, groupRecord(903, 2, 11, 800));
        for (int a = 0; a < 6; ++a)
            setRecord(1010 + a, groupRecord(1010 + a, 2, 48, -1000));
    }

    bool load(const QByteArray &bytes)
    {
        writeBytes(projectPath(), bytes);
        return readBreakFrom(false, projectPath());
    }
};

TEST_F(LegacyProjectTest, OldGroupsAreConvertedIntoTheNewLayout)
{
    const QByteArray bytes = legacyFile(-1);
    currentTable();
    ASSERT_TRUE(load(bytes));

    const SystemParamStruct flags = record(319);
    // The file holds 16 at this item, so 100 is set by the conversion and not copied.
    EXPECT_EQ(flags.item.at(16), QVariant(100));
    EXPECT_FALSE(flags.item.at(3).toBool());

    // C2 to C5 into #903.
    const SystemParamStruct spindle = record(338);
    for (int k : {11, 13, 16, 17, 18, 19})
        EXPECT_EQ(spindle.itemdesc.at(k), "0") << k;
    EXPECT_EQ(spindle.itemdesc.at(12), "f1-12");
    const SystemParamStruct out = record(903);
    // Positions 0 to 5 come from items 11, 13, 16, 17, 18 and 19 of group 338, as 11 + 1 = 12
    // shows. Position 6 is item 2 of 339, position 7 item 2 of 340, and positions 8 to 10 are
    // items 0, 2 and 4 of 341.
    const int source[11] = {12, 0, 17, 18, 19, 20, 22, 32, 40, 42, 44};  // values (13 was set to 0)
    // The maximums come from neighbouring items: 13 is item 12 of group 338, 15 is item 14, and
    // the four values 21 all come from item 20. The others are the item right after the source,
    // such as 23 after 22 in group 339.
    const int limit[11] = {13, 15, 21, 21, 21, 21, 23, 33, 41, 43, 45};
    for (int k = 0; k < 11; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(out.item.at(k).toInt(), source[k]);
        // The minimum serves as a flag here: 1 when the converted value is above zero, otherwise
        // 0, as at position 1.
        EXPECT_EQ(out.itemmin.at(k), source[k] > 0 ? 1.0 : 0.0);
        EXPECT_EQ(out.itemmax.at(k), double(limit[k]));
        EXPECT_EQ(out.itemversion.at(k), 0);
    }
    // The file has 30 + 4 = 34 here, so the 1 is a fixed value of the conversion.
    EXPECT_EQ(record(340).item.at(4), QVariant(1));

    // C1 and C6 into #902 and #325.
    const SystemParamStruct axes = record(902);
    // Group 342 supplies all three parts from its items 0, 2 and 1: value 50, minimum 52 and
    // maximum 51.
    EXPECT_EQ(axes.item.at(25), QVariant(50));
    EXPECT_EQ(axes.itemmin.at(25), 52.0);
    EXPECT_EQ(axes.itemmax.at(25), 51.0);
    EXPECT_EQ(axes.item.at(24), QVariant(0));  // no axis carries a tool axis
    EXPECT_EQ(axes.itemmax.at(24), 0.0);
    // Group 902 is laid out in blocks of six, one place per axis, so axis 2 is found at 2, 8, 14
    // and 20. Its value at position 2 is item 33 of the axis group, which is 233.
    const int a = 2;
    EXPECT_EQ(axes.item.at(a), QVariant(axisItem(a, 33)));
    EXPECT_EQ(axes.itemmin.at(a), double(axisItem(a, 38)));
    EXPECT_EQ(axes.itemmax.at(a), double(axisItem(a, 43)));
    EXPECT_EQ(axes.item.at(6 + a), QVariant(axisItem(a, 36)));
    // This minimum is a flag too; axis 2 has 236 as its value here, so the flag is 1.
    EXPECT_EQ(axes.itemmin.at(6 + a), 1.0);
    EXPECT_EQ(axes.itemmax.at(6 + a), double(axisItem(a, 46)));
    EXPECT_EQ(axes.item.at(12 + a), QVariant(axisItem(a, 35)));
    EXPECT_EQ(axes.itemmin.at(18 + a), double(axisItem(a, 39)));
    const SystemParamStruct scale = record(325);
    // Only the block at 6 takes a value from the axis group, item 0; the blocks at 12, 18 and 24
    // are set to 1.0.
    EXPECT_EQ(scale.item.at(6 + a), QVariant(axisItem(a, 0)));
    for (int pos : {12 + a, 18 + a, 24 + a})
        EXPECT_EQ(scale.item.at(pos), QVariant(1.0)) << pos;

    // The axis groups give one item fewer than they share.
    EXPECT_EQ(record(1010 + a).item.at(46), QVariant(axisItem(a, 46)));
    // Both sides have 48 items, yet the copy stops after item 46, so item 47 keeps the table's
    // -953.
    EXPECT_EQ(record(1010 + a).item.at(47), QVariant(-1000 + 47));
    EXPECT_TRUE(recordsFromFill({0, 1, 332, 333, 337, 343, 9999}, 2));
}

TEST_F(LegacyProjectTest, AnAxisWithAToolAxisFillsPosition24)
{
    const QByteArray bytes = legacyFile(3);
    currentTable();
    ASSERT_TRUE(load(bytes));
    const SystemParamStruct axes = record(902);
    // The 5 in item 37 of axis 3 moves to the single place 24 shared by all axes, and the minimum
    // flag becomes 1.
    EXPECT_EQ(axes.item.at(24), QVariant(5));
    EXPECT_EQ(axes.itemmin.at(24), 1.0);
    // Item 47 is beyond the copied positions, so the table's own value is taken.
    EXPECT_EQ(axes.itemmax.at(24), double(-1000 + 47));
}

TEST_F(LegacyProjectTest, ShortGroupsAreNeverWrittenPastTheirEnd)
{
    const QByteArray bytes = legacyFile(0);
    fillTable(2);
    // The conversion writes up to position 25 in 902, 10 in 903 and 29 in 325; each group here is
    // shorter. Axis 0 has a value in item 37, so position 24 is also due in a group of only three
    // items.
    setRecord(902, groupRecord(902, 2, 3, 0));
    setRecord(903, groupRecord(903, 2, 2, 0));
    setRecord(325, groupRecord(325, 2, 4, 0));
    setRecord(1011, groupRecord(1011, 2, 10, 0));
    ASSERT_TRUE(load(bytes));
    EXPECT_EQ(record(902).item.size(), 3);
    EXPECT_EQ(record(903).itemmax.size(), 2);
    EXPECT_EQ(record(325).item.size(), 4);
    EXPECT_EQ(record(1011).item.size(), 10);
    // Group 1011 belongs to axis 1 and shares ten items with the file. One fewer is copied, so
    // item 8 becomes 108 and item 9 keeps its own 9.
    EXPECT_EQ(record(1011).item.at(8), QVariant(axisItem(1, 8)));
    EXPECT_EQ(record(1011).item.at(9), QVariant(9));
}

TEST_F(ProjectFilesTest, UnreadableProjectChangesNothing)
{
    fillTable(1);
    ASSERT_TRUE(saveBreakTo(false, projectPath()));
    const QByteArray bytes = fileBytes(projectPath());
    // Passed to randomBytes by address and printed with a failure, so that the random content can
    // be identified.
    unsigned seed = 0;
    struct Row {
        const char *name;
        QByteArray content;
    } rows[] = {
        {"cut in the middle", bytes.left(bytes.size() / 2)},
        {"cut by one byte", bytes.left(bytes.size() - 1)},
        {"header only", bytes.left(8)},
        {"random bytes", randomBytes(100000, &seed)},
        {"empty", QByteArray()},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fillTable(2);
        setRunFlags(true);
        writeBytes(projectPath(), row.content);
        // Even a single missing byte at the very end is refused, so records may enter the table
        // only after the whole file has been read.
        EXPECT_FALSE(readBreakFrom(false, projectPath())) << "seed " << seed;
        EXPECT_TRUE(recordsFromFill({0, 1, 330, 902, 1010, 9999}, 2)) << "seed " << seed;
        // A failed load must not end a pending run; the flags are cleared only when the project is
        // readable.
        EXPECT_TRUE(runFlag(3));
    }
    QFile::remove(projectPath());
    EXPECT_FALSE(readBreakFrom(false, projectPath()));
    EXPECT_TRUE(runFlag(6));
}

TEST_F(ProjectFilesTest, ChildAppendsSlaveWhereAllowed)
{
    runMode = kChildMode;
    fillTable(1);
    markCurrentVersion();
    ASSERT_TRUE(saveBreakTo(true, path("/parambackup.mprj")));
    ASSERT_TRUE(saveBreakTo(false, path("/plain.mprj")));
    ASSERT_TRUE(saveAsBreakPointTo(path("/exceptionBkp")));
    // In child mode the suffix is added to the project saved with true and to the breakpoint file,
    // but not to the project saved with false.
    EXPECT_EQ(files(), QStringList({"exceptionBkp-slave", "parambackup.mprj-slave", "plain.mprj"}));
    fillTable(2);
    EXPECT_TRUE(readBreakFrom(true, path("/parambackup.mprj")));
    EXPECT_TRUE(recordsFromFill({5, 9999}, 1));
    // With true the reader looks for plain.mprj-slave, which was never written; it does not fall
    // back to the name without the suffix.
    EXPECT_FALSE(readBreakFrom(true, path("/plain.mprj")));
    EXPECT_EQ(readBreakPointFrom(path("/exceptionBkp")), BreakPointRead);
}

TEST_F(ProjectFilesTest, BreakPointFileRoundTripsItsThirteenRecords)
{
    fillTable(1);
    setRunFlags(true);
    const SystemParamStruct savedFlags = record(319);
    ASSERT_TRUE(saveAsBreakPointTo(path("/exceptionBkp")));
    const QByteArray bytes = fileBytes(path("/exceptionBkp"));
    EXPECT_EQ(bytes.left(8).toHex(), QByteArray("00005a5a20251231"));
    // The order in the file is not ascending: 319 comes after 404. Sorting the list would change
    // the layout that the reader expects.
    const QVector<int> layout{400, 401, 403, 404, 319, 324, 332, 333, 334, 335, 336, 9047, 9048};
    EXPECT_EQ(bytes.mid(8), streamedRecords(layout));

    fillTable(2);
    EXPECT_EQ(readBreakPointFrom(path("/exceptionBkp")), BreakPointRead);
    EXPECT_TRUE(recordsFromFill({400, 401, 403, 404, 324, 332, 333, 334, 335, 336, 9047, 9048}, 1));
    // Numbers next to the stored ones show that a load touches nothing beyond its thirteen
    // records.
    EXPECT_TRUE(recordsFromFill({402, 405, 9049}, 2));
    // Record 319 does come from the file, as its title shows, but its flags 1, 3, 6 and 8 are then
    // switched off although they were saved as true.
    EXPECT_EQ(record(319).title, savedFlags.title);
    for (int item : {1, 3, 6, 8})
        EXPECT_FALSE(runFlag(item)) << item;
}

TEST_F(ProjectFilesTest, BreakPointFileWithoutHeaderOrRecordsIsRefused)
{
    fillTable(1);
    ASSERT_TRUE(saveAsBreakPointTo(path("/bp")));
    const QByteArray bytes = fileBytes(path("/bp"));
    // Unlike a project, a breakpoint file with another version is not merged but refused, and so
    // is one without a valid mark.
    struct Row {
        const char *name;
        QByteArray content;
        int expected;
    } rows[] = {
        {"magic still 0", QByteArray(4, '\0') + bytes.mid(4), BreakPointRefused},
        {"other version", bytes.left(7) + "\x30" + bytes.mid(8), BreakPointRefused},
        {"records cut short", bytes.left(bytes.size() - 10), BreakPointRefused},
        {"empty", QByteArray(), BreakPointRefused},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fillTable(2);
        writeBytes(path("/bp"), row.content);
        EXPECT_EQ(readBreakPointFrom(path("/bp")), row.expected);
        EXPECT_TRUE(recordsFromFill({319, 400, 9048}, 2));
    }
    // A file that cannot be opened has its own result, so a caller can tell a missing breakpoint
    // from a damaged one.
    EXPECT_EQ(readBreakPointFrom(path("/missing")), BreakPointNotOpened);
}

TEST_F(ProjectFilesTest, AprjTakesBackOnlyTheMachineGroupsWhole)
{
    fillTable(1);
    ASSERT_TRUE(writeBreakAndroidFile(path("/m.aprj")));
    QVector<int> inFile;
    for (int number = 0; number < kParamCount; ++number) {
        if (number != 332 && number != 334 && (number < 9000 || number > 9049))
            inFile.append(number);
    }
    // From 10,000 records, 332, 334 and the fifty from 9000 to 9049 are left out: 10,000 - 2 - 50
    // = 9948.
    EXPECT_EQ(inFile.size(), 9948);
    // There is no header in this format; the records start at the first byte.
    EXPECT_EQ(fileBytes(path("/m.aprj")), streamedRecords(inFile));

    fillTable(2);
    ASSERT_TRUE(readBreakAndroidFile(path("/m.aprj")));
    // The ranges include both ends. Record 319 lies in the first one and is taken whole, so this
    // load does not clear the run flags.
    QVector<int> taken = paramNumberRange(300, 330) + paramNumberRange(338, 342)
                         + paramNumberRange(1000, 1006) + paramNumberRange(1010, 1015);
    taken += {419, 9994};
    EXPECT_TRUE(recordsFromFill(taken, 1));
    // Most of these records are in the file and are still ignored on loading, for example 1, 331
    // and 343.
    EXPECT_TRUE(recordsFromFill(paramNumberRange(1, 299) + paramNumberRange(331, 337)
                                    + paramNumberRange(343, 418) + QVector<int>{9000, 9049},
                                2));
}

TEST_F(ProjectFilesTest, CutShortAprjChangesNothing)
{
    fillTable(1);
    ASSERT_TRUE(writeBreakAndroidFile(path("/m.aprj")));
    const QByteArray bytes = fileBytes(path("/m.aprj"));
    // The cut falls in the last record, 9999, after the last one listed as taken back, 9994. The
    // load must fail all the same and apply none of the earlier records.
    writeBytes(path("/m.aprj"), bytes.left(bytes.size() - 3));
    fillTable(2);
    EXPECT_FALSE(readBreakAndroidFile(path("/m.aprj")));
    EXPECT_TRUE(recordsFromFill({300, 419, 1010, 9994}, 2));
    EXPECT_FALSE(readBreakAndroidFile(path("/missing.aprj")));
}

TEST_F(ProjectFilesTest, WritesThatCannotCompleteReportFailureAndKeepTheOldFile)
{
    fillTable(1);
    ASSERT_TRUE(saveBreakTo(false, projectPath()));
    ASSERT_TRUE(saveAsBreakPointTo(path("/bp")));
    ASSERT_TRUE(writeBreakAndroidFile(path("/m.aprj")));
    const QByteArray project = fileBytes(projectPath());
    const QByteArray breakPoint = fileBytes(path("/bp"));
    const QByteArray aprj = fileBytes(path("/m.aprj"));
    // The table now differs from what the files hold, so even a partly replaced file would show in
    // the byte comparisons below.
    fillTable(2);
    // The limit of 1024 bytes makes the write fail part way. The old file survives only if the new
    // content is completed elsewhere before it takes the old one's place.
    EXPECT_FALSE(underFileSizeLimit(1024, [&] { return saveBreakTo(false, projectPath()); }));
    EXPECT_FALSE(underFileSizeLimit(1024, [&] { return saveAsBreakPointTo(path("/bp")); }));
    EXPECT_FALSE(underFileSizeLimit(1024, [&] { return writeBreakAndroidFile(path("/m.aprj")); }));
    EXPECT_EQ(fileBytes(projectPath()), project);
    EXPECT_EQ(fileBytes(path("/bp")), breakPoint);
    EXPECT_EQ(fileBytes(path("/m.aprj")), aprj);
    EXPECT_FALSE(saveBreakTo(false, path("/no/such/folder/x.mprj")));
}

} // namespace
