/*
 * Checks the operations that resize, insert into, remove from, paste within and copy parameter
 * groups of the global table. A test builds a group, calls one operation or a short chain and
 * compares list lengths and item numbers. In a plain group all eight lists hold one entry per
 * item; in a record list, item holds whole records and the other seven lists one entry per record
 * field. Resizing the machining file set also resizes a second group of file names. The table is
 * used here without paramMutex, so these tests must stay on one thread.
 */
#include "param/machinemodelpart.h"
#include "param/paramgroups.h"
#include "param/sequencetemplate.h"
#include "param/systemparam.h"
#include "support/paramtable.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

constexpr int kPlain = 2000;
constexpr int kOther = 2001;

// A live reference into the table, so one taken before an operation shows the outcome after it.
SystemParamStruct &param(int number) { return systemParam[number]; }

// A plain group whose item i carries i in every list.
void makePlainGroup(int number, int count)
{
    SystemParamStruct &p = param(number);
    // Starting from a fresh record lets a test call this again after a change. Item 3 then reads
    // 103, title3, min -3, max 3 and version 3, so an item that moved still tells where it began.
    p = SystemParamStruct();
    for (int i = 0; i < count; ++i) {
        p.item.append(100 + i);
        p.itemtitle.append(QStringLiteral("title%1").arg(i));
        p.itemdesc.append(QStringLiteral("desc%1").arg(i));
        p.itemunit.append(QStringLiteral("unit%1").arg(i));
        p.itemmin.append(-i);
        p.itemmax.append(i);
        p.itemtype.append(2);
        p.itemversion.append(i);
    }
}

void expectEightLists(int number, int count)
{
    const SystemParamStruct &p = param(number);
    EXPECT_EQ(p.item.size(), count);
    EXPECT_EQ(p.itemtitle.size(), count);
    EXPECT_EQ(p.itemdesc.size(), count);
    EXPECT_EQ(p.itemunit.size(), count);
    EXPECT_EQ(p.itemmin.size(), count);
    EXPECT_EQ(p.itemmax.size(), count);
    EXPECT_EQ(p.itemtype.size(), count);
    EXPECT_EQ(p.itemversion.size(), count);
}

void expectPerFieldLists(int number, int fields)
{
    // item is left out, as its length counts records, not fields.
    const SystemParamStruct &p = param(number);
    EXPECT_EQ(p.itemtitle.size(), fields);
    EXPECT_EQ(p.itemdesc.size(), fields);
    EXPECT_EQ(p.itemunit.size(), fields);
    EXPECT_EQ(p.itemmin.size(), fields);
    EXPECT_EQ(p.itemmax.size(), fields);
    EXPECT_EQ(p.itemtype.size(), fields);
    EXPECT_EQ(p.itemversion.size(), fields);
}

// Item i of a plain group is the one makePlainGroup wrote as `original`.
void expectItemIs(int number, int i, int original)
{
    const SystemParamStruct &p = param(number);
    EXPECT_EQ(p.item.at(i).toInt(), 100 + original) << "item " << i;
    EXPECT_EQ(p.itemtitle.at(i), QStringLiteral("title%1").arg(original));
    EXPECT_EQ(p.itemversion.at(i), original);
}

void expectNewItem(int number, int i, bool nullTexts)
{
    const SystemParamStruct &p = param(number);
    EXPECT_FALSE(p.item.at(i).isValid()) << "item " << i;
    EXPECT_TRUE(p.itemtitle.at(i).isEmpty());
    // isEmpty is true of null and non-null texts alike, so isNull tells the origins apart: growth
    // by resize leaves null texts, append and insertion between items leave empty ones.
    EXPECT_EQ(p.itemtitle.at(i).isNull(), nullTexts);
    EXPECT_EQ(p.itemdesc.at(i).isNull(), nullTexts);
    EXPECT_EQ(p.itemunit.at(i).isNull(), nullTexts);
    EXPECT_EQ(p.itemmin.at(i), 0.0);
    EXPECT_EQ(p.itemmax.at(i), 0.0);
    EXPECT_EQ(p.itemtype.at(i), 0);
    EXPECT_EQ(p.itemversion.at(i), 0);
}

SEQUENCETEMPLATE sequenceRecord(int number, int index)
{
    // value() returns a copy, and a default record if the item holds another type.
    return param(number).item.at(index).value<SEQUENCETEMPLATE>();
}

// A machining file set as its definition leaves it: `count` records, 20 per-field entries.
void makeSequenceList(int count)
{
    SystemParamStruct &p = param(kMachiningSetParam);
    p = SystemParamStruct();
    p.type = kRecordListParamType;
    SEQUENCETEMPLATE first;
    first.programPath = QStringLiteral("/udisk/a.nc");
    // The operations leave a record list alone when it has no record to tell its kind by, so one
    // must be there before initParamGroup.
    p.item.append(QVariant::fromValue(first));
    initParamGroup(kMachiningSetParam, count);
    for (int i = 0; i < count; ++i) {
        SEQUENCETEMPLATE r = sequenceRecord(kMachiningSetParam, i);
        r.startLine = i;
        // The variant holds the record by value, so the changed copy has to be stored back.
        p.item[i] = QVariant::fromValue(r);
    }
    // initParamGroup cuts the file names to one; resizing to the same count again brings them up
    // to `count`, which a test that writes item[1] of the names relies on.
    resizeParamGroup(kMachiningSetParam, count);  // #362 follows the records after the set-up
}

void makeModelList(int count)
{
    SystemParamStruct &p = param(kCustomModelParam);
    p = SystemParamStruct();
    p.type = kRecordListParamType;
    p.item.append(QVariant::fromValue(MACHINEMODELPART()));
    initParamGroup(kCustomModelParam, count);
}

bool allFileNameTypesAre7()
{
    // True for an empty list too, so callers check the length first.
    for (qint32 t : param(kMachiningFileNamesParam).itemtype) {
        if (t != kFileNameItemType)
            return false;
    }
    return true;
}

class ParamGroupsTest : public ::testing::Test {
protected:
    void SetUp() override { vornvtest::resetParamTable(); }
    void TearDown() override { vornvtest::resetParamTable(); }
};

TEST_F(ParamGroupsTest, ResizePlainGroupKeepsItemsAndAddsNewOnes)
{
    makePlainGroup(kPlain, 4);
    resizeParamGroup(kPlain, 6);
    expectEightLists(kPlain, 6);
    for (int i = 0; i < 4; ++i)
        expectItemIs(kPlain, i, i);
    expectNewItem(kPlain, 4, true);
    expectNewItem(kPlain, 5, true);

    resizeParamGroup(kPlain, 2);
    expectEightLists(kPlain, 2);
    expectItemIs(kPlain, 1, 1);
}

TEST_F(ParamGroupsTest, ResizePlainGroupToZeroOrBelowEmptiesIt)
{
    // A plain group may become empty, while a record list resized to 0 or -1 keeps one record.
    for (int count : {0, -3}) {
        makePlainGroup(kPlain, 4);
        resizeParamGroup(kPlain, count);
        expectEightLists(kPlain, 0);
    }
}

TEST_F(ParamGroupsTest, InitReservesWithoutChangingContent)
{
    makePlainGroup(kPlain, 3);
    initParamGroup(kPlain, 5);
    expectEightLists(kPlain, 5);
    expectItemIs(kPlain, 2, 2);
    // Five entries but room for at least 15; the container may allocate more than was reserved.
    EXPECT_GE(param(kPlain).itemdesc.capacity(), 15);
}

TEST_F(ParamGroupsTest, FirstSetUpOfAFileSetSizesFieldListsAndCutsFileNamesToOne)
{
    SystemParamStruct &p = param(kMachiningSetParam);
    p.type = kRecordListParamType;
    p.item.append(QVariant::fromValue(SEQUENCETEMPLATE()));
    // Four names of type 2 go in, so both the cut to one and the change of type show.
    makePlainGroup(kMachiningFileNamesParam, 4);

    initParamGroup(kMachiningSetParam, 3);
    EXPECT_EQ(p.item.size(), 3);
    expectPerFieldLists(kMachiningSetParam, kSequenceTemplateFieldCount);
    expectEightLists(kMachiningFileNamesParam, 1);
    EXPECT_TRUE(allFileNameTypesAre7());
    EXPECT_GE(p.item.capacity(), kSequenceTemplateReserve);
}

TEST_F(ParamGroupsTest, ResizeFileSetToZeroLeavesOneSelectedDefaultRecord)
{
    makeSequenceList(3);
    resizeParamGroup(kMachiningSetParam, 0);
    ASSERT_EQ(param(kMachiningSetParam).item.size(), 1);
    SEQUENCETEMPLATE expected;
    // The record that stands in for an emptied list is selected; those added by growth are not.
    expected.selected = true;
    EXPECT_EQ(sequenceRecord(kMachiningSetParam, 0), expected);
    expectEightLists(kMachiningFileNamesParam, 1);
    EXPECT_EQ(param(kMachiningFileNamesParam).itemtype.at(0), kFileNameItemType);
    EXPECT_FALSE(param(kMachiningFileNamesParam).item.at(0).isValid());
    expectPerFieldLists(kMachiningSetParam, kSequenceTemplateFieldCount);
}

TEST_F(ParamGroupsTest, GrowingAFileSetAddsDefaultRecordsAndFileNames)
{
    makeSequenceList(2);
    param(kMachiningFileNamesParam).item[1] = QStringLiteral("b.nc");
    resizeParamGroup(kMachiningSetParam, 5);

    ASSERT_EQ(param(kMachiningSetParam).item.size(), 5);
    EXPECT_EQ(sequenceRecord(kMachiningSetParam, 0).programPath, QStringLiteral("/udisk/a.nc"));
    EXPECT_EQ(sequenceRecord(kMachiningSetParam, 1).startLine, 1);
    for (int i = 2; i < 5; ++i) {
        EXPECT_FALSE(sequenceRecord(kMachiningSetParam, i).selected);
        EXPECT_EQ(sequenceRecord(kMachiningSetParam, i).endLine, -1);
    }
    expectEightLists(kMachiningFileNamesParam, 5);
    EXPECT_TRUE(allFileNameTypesAre7());
    EXPECT_EQ(param(kMachiningFileNamesParam).item.at(1).toString(), QStringLiteral("b.nc"));
    expectPerFieldLists(kMachiningSetParam, kSequenceTemplateFieldCount);

    // Down to 1 is a plain cut: record 0 is kept and not replaced by the selected default that a
    // resize to 0 leaves.
    resizeParamGroup(kMachiningSetParam, 1);
    EXPECT_EQ(param(kMachiningSetParam).item.size(), 1);
    EXPECT_FALSE(sequenceRecord(kMachiningSetParam, 0).selected) << "a kept record stays as it was";
    expectEightLists(kMachiningFileNamesParam, 1);
}

TEST_F(ParamGroupsTest, RecordEditsLeaveTheFileNameGroupAlone)
{
    makeSequenceList(3);
    // Three records become four by the append and six by the insertion at 1, which moves former
    // record 1 to index 3. Removing four from index 0 leaves two. The name group stays at three,
    // since these edits, unlike a resize, do not carry over to it.
    appendSystemParamItem(kMachiningSetParam);
    insertSystemParamItem(kMachiningSetParam, 1, 2);
    EXPECT_EQ(param(kMachiningSetParam).item.size(), 6);
    EXPECT_EQ(sequenceRecord(kMachiningSetParam, 3).startLine, 1) << "former record 1";
    EXPECT_FALSE(sequenceRecord(kMachiningSetParam, 1).selected);
    removeSystemParamItem(kMachiningSetParam, 0, 4);
    EXPECT_EQ(param(kMachiningSetParam).item.size(), 2);
    expectEightLists(kMachiningFileNamesParam, 3);
    expectPerFieldLists(kMachiningSetParam, kSequenceTemplateFieldCount);
}

TEST_F(ParamGroupsTest, ModelPartListsGrowWithoutTouchingFileNames)
{
    makePlainGroup(kMachiningFileNamesParam, 2);
    makeModelList(2);
    expectPerFieldLists(kCustomModelParam, kMachineModelPartFieldCount);
    appendSystemParamItem(kCustomModelParam);
    EXPECT_EQ(param(kCustomModelParam).item.size(), 3);
    EXPECT_EQ(param(kCustomModelParam).item.at(2).value<MACHINEMODELPART>(), MACHINEMODELPART());
    expectPerFieldLists(kCustomModelParam, kMachineModelPartFieldCount);
    // Index 9 lies past the three records; the two new ones go to the end and leave no gap, giving
    // five.
    insertSystemParamItem(kCustomModelParam, 9, 2);
    EXPECT_EQ(param(kCustomModelParam).item.size(), 5);
    resizeParamGroup(kCustomModelParam, -1);
    EXPECT_EQ(param(kCustomModelParam).item.size(), 1);
    expectEightLists(kMachiningFileNamesParam, 2);
    expectItemIs(kMachiningFileNamesParam, 1, 1);
}

TEST_F(ParamGroupsTest, RecordListOfNeitherKindIsLeftAlone)
{
    SystemParamStruct &p = param(kOther);
    p.type = kRecordListParamType;
    // With no record in the list, or a text in place of one as further down, the calls change
    // nothing.
    resizeParamGroup(kOther, 3);
    appendSystemParamItem(kOther);
    insertSystemParamItem(kOther, 0, 2);
    EXPECT_TRUE(p.item.isEmpty());
    EXPECT_TRUE(p.itemdesc.isEmpty());

    p.item.append(QStringLiteral("no record"));
    resizeParamGroup(kOther, 3);
    appendSystemParamItem(kOther);
    EXPECT_EQ(p.item.size(), 1);
}

struct RemoveCase {
    const char *name;
    int index;
    int count;
    int remaining;
};

TEST_F(ParamGroupsTest, RemoveFromARecordList)
{
    // Removal is all or nothing: index 2 with count 2 would reach past three records, so not even
    // the last one goes. Taking out every record is refused as well, so a record list keeps at
    // least one.
    const RemoveCase cases[] = {
        {"every record", 0, 3, 3},
        {"past the end", 2, 2, 3},
        {"count 0", 1, 0, 3},
        {"negative index", -1, 2, 3},
        {"negative count", 1, -1, 3},
        {"two of three", 0, 2, 1},
    };
    for (const RemoveCase &c : cases) {
        makeModelList(3);
        for (int i = 0; i < 3; ++i) {
            MACHINEMODELPART part;
            part.name = QString::number(i);
            param(kCustomModelParam).item[i] = QVariant::fromValue(part);
        }
        removeSystemParamItem(kCustomModelParam, c.index, c.count);
        EXPECT_EQ(param(kCustomModelParam).item.size(), c.remaining) << c.name;
    }
    // Reads what the last case left: records 0 and 1 are gone, so 2 leads. That case has to stay
    // last.
    EXPECT_EQ(param(kCustomModelParam).item.at(0).value<MACHINEMODELPART>().name, QStringLiteral("2"));
}

TEST_F(ParamGroupsTest, RemoveFromAPlainGroup)
{
    // The same bounds apply as for records (3 + 3 exceeds 5), but here removing all five is
    // allowed.
    const RemoveCase cases[] = {
        {"past the end", 3, 3, 5},
        {"count 0", 1, 0, 5},
        {"negative index", -1, 2, 5},
        {"negative count", 3, -2, 5},
        {"both negative", -4, -4, 5},
        {"the last two", 3, 2, 3},
        {"all of them", 0, 5, 0},
    };
    for (const RemoveCase &c : cases) {
        makePlainGroup(kPlain, 5);
        removeSystemParamItem(kPlain, c.index, c.count);
        SCOPED_TRACE(c.name);
        expectEightLists(kPlain, c.remaining);
    }
    makePlainGroup(kPlain, 5);
    removeSystemParamItem(kPlain, 1, 2);
    expectItemIs(kPlain, 1, 3);
}

TEST_F(ParamGroupsTest, InsertIntoAPlainGroup)
{
    makePlainGroup(kPlain, 5);
    // Past the end the index is not honoured: the two items follow the five, at 5 and 6, with null
    // texts as after a resize.
    insertSystemParamItem(kPlain, 7, 2);
    expectEightLists(kPlain, 7);
    expectNewItem(kPlain, 6, true);

    makePlainGroup(kPlain, 5);
    // New items go in before index 1, with empty, non-null texts, and former item 1 ends at 3.
    insertSystemParamItem(kPlain, 1, 2);
    expectEightLists(kPlain, 7);
    expectItemIs(kPlain, 0, 0);
    expectNewItem(kPlain, 1, false);
    expectNewItem(kPlain, 2, false);
    expectItemIs(kPlain, 3, 1);

    using Pair = std::pair<int, int>;
    for (const Pair &pair : {Pair{-1, 2}, Pair{2, -1}, Pair{-3, -3}, Pair{2, 0}}) {
        const auto [index, count] = pair;
        makePlainGroup(kPlain, 5);
        insertSystemParamItem(kPlain, index, count);
        expectEightLists(kPlain, 5);
    }
}

TEST_F(ParamGroupsTest, AppendToAPlainGroupAddsEmptyTexts)
{
    makePlainGroup(kPlain, 2);
    // 0 also comes back for a number outside the table, so it is the list lengths that show an
    // item was added.
    EXPECT_EQ(appendSystemParamItem(kPlain), 0);
    expectEightLists(kPlain, 3);
    expectNewItem(kPlain, 2, false);
}

TEST_F(ParamGroupsTest, PasteCopiesOneItemWhole)
{
    makePlainGroup(kPlain, 3);
    pasteSystemParamItem(kPlain, 0, 2);
    const SystemParamStruct &p = param(kPlain);
    EXPECT_EQ(p.item.at(2), p.item.at(0));
    EXPECT_EQ(p.itemtitle.at(2), p.itemtitle.at(0));
    EXPECT_EQ(p.itemdesc.at(2), p.itemdesc.at(0));
    EXPECT_EQ(p.itemunit.at(2), p.itemunit.at(0));
    EXPECT_EQ(p.itemmin.at(2), p.itemmin.at(0));
    EXPECT_EQ(p.itemmax.at(2), p.itemmax.at(0));
    EXPECT_EQ(p.itemtype.at(2), p.itemtype.at(0));
    EXPECT_EQ(p.itemversion.at(2), p.itemversion.at(0));

    makePlainGroup(kPlain, 3);
    using Pair = std::pair<int, int>;
    // 3 is the first index past the group. One bad index, on either side, is enough for the call
    // to do nothing.
    for (const Pair &pair : {Pair{0, 3}, Pair{3, 0}, Pair{-1, 1}, Pair{1, -1}})
        pasteSystemParamItem(kPlain, pair.first, pair.second);
    for (int i = 0; i < 3; ++i)
        expectItemIs(kPlain, i, i);

    makeModelList(2);
    MACHINEMODELPART part;
    part.name = QStringLiteral("spindle");
    param(kCustomModelParam).item[0] = QVariant::fromValue(part);
    pasteSystemParamItem(kCustomModelParam, 0, 1);
    EXPECT_EQ(param(kCustomModelParam).item.at(1).value<MACHINEMODELPART>().name, QStringLiteral("spindle"));
}

// A stored record may carry lists of different lengths; no operation may step outside one.
TEST_F(ParamGroupsTest, UnevenListsAreNeverAddressedOutsideTheirLength)
{
    makePlainGroup(kPlain, 5);
    // Titles now have two entries and versions none against five items. The insertion brings
    // titles level with the items at 6, removing the last two leaves 4, and after the append all
    // eight lists agree at 5.
    param(kPlain).itemtitle.resize(2);
    param(kPlain).itemversion.clear();
    insertSystemParamItem(kPlain, 1, 1);
    EXPECT_EQ(param(kPlain).item.size(), 6);
    EXPECT_EQ(param(kPlain).itemtitle.size(), 6);
    removeSystemParamItem(kPlain, 4, 2);
    EXPECT_EQ(param(kPlain).item.size(), 4);
    appendSystemParamItem(kPlain);
    expectEightLists(kPlain, 5);

    makePlainGroup(kPlain, 5);
    // With no entry 3 in the unit list the paste is refused: item 3 still reads 103 and title3.
    param(kPlain).itemunit.resize(1);
    pasteSystemParamItem(kPlain, 0, 3);
    expectItemIs(kPlain, 3, 3);
}

TEST_F(ParamGroupsTest, CopyParamRecordCopiesFieldsAndLeadingItems)
{
    makePlainGroup(kPlain, 3);
    param(kPlain).title = QStringLiteral("source");
    param(kPlain).value = 42;
    param(kPlain).max = 9.0;
    makePlainGroup(kOther, 5);
    for (int i = 0; i < 5; ++i)
        param(kOther).item[i] = 900 + i;

    copyParamRecord(kPlain, kOther);
    EXPECT_EQ(param(kOther).title, QStringLiteral("source"));
    EXPECT_EQ(param(kOther).value.toInt(), 42);
    EXPECT_EQ(param(kOther).max, 9.0);
    expectEightLists(kOther, 5);
    // Three source items replace the first three; the longer target is not cut, so 903 and 904
    // remain.
    for (int i = 0; i < 3; ++i)
        expectItemIs(kOther, i, i);
    EXPECT_EQ(param(kOther).item.at(3).toInt(), 903);
    EXPECT_EQ(param(kOther).item.at(4).toInt(), 904);
}

TEST_F(ParamGroupsTest, CopyParamRecordGrowsTheTargetOrCopiesFieldsOnly)
{
    makePlainGroup(kPlain, 4);
    param(kOther) = SystemParamStruct();
    copyParamRecord(kPlain, kOther);
    expectEightLists(kOther, 4);
    expectItemIs(kOther, 3, 3);

    // Without source items the fields are still copied and the target keeps its two items.
    param(kPlain) = SystemParamStruct();
    param(kPlain).title = QStringLiteral("no items");
    makePlainGroup(kOther, 2);
    copyParamRecord(kPlain, kOther);
    EXPECT_EQ(param(kOther).title, QStringLiteral("no items"));
    expectEightLists(kOther, 2);
}

TEST_F(ParamGroupsTest, NumbersOutsideTheTableAreIgnored)
{
    resizeParamGroup(-1, 3);
    resizeParamGroup(kParamCount, 3);
    initParamGroup(kParamCount, 3);
    EXPECT_EQ(appendSystemParamItem(-5), 0);
    EXPECT_EQ(insertSystemParamItem(kParamCount, 0, 1), 0);
    EXPECT_EQ(removeSystemParamItem(kParamCount, 0, 1), 0);
    pasteSystemParamItem(-1, 0, 1);
    copyParamRecord(-1, 5);
    copyParamRecord(5, kParamCount);
    // Beyond the return values, the test is that none of these calls crashes by reaching outside
    // the table.
    SUCCEED();
}

} // namespace
