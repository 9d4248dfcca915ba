/*
 * Checks how one parameter attribute is written: the incoming value is converted to the
 * attribute's type, may be sent to the machine link, is stored in the shared systemParam table,
 * and may reach a widget. The cases build a record or group in that table, write through
 * setParamAttribute and often again through writeParamAttribute, then inspect a copy of the record
 * and the bytes the link received. The table is guarded by paramMutex, so direct access here takes
 * the lock and releases it before the write under test. The later cases cover records whose items
 * are whole structures, where the item number selects a field inside a structure.
 */
#include "machine/recordinglink.h"

#include "param/paramgroups.h"
#include "param/paramtype.h"
#include "param/paramwrite.h"
#include "script/qtexecute.h"
#include "param/recordmetatypes.h"
#include "param/sequencetemplate.h"
#include "param/parselist.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QWidget>
#include <gtest/gtest.h>
#include <thread>

using namespace machinetest;

namespace {

// The default item of -1 means that no item is selected. For ParamAttrItem this asks for a new
// item at the end of the group.
ParamItemStruct reference(int number, int attribute, int item = -1)
{
    ParamItemStruct ref;
    ref.number = number;
    ref.attribute = attribute;
    ref.itemIndex = item;
    return ref;
}

// Writes twice: once through setParamAttribute, which must return 0 even where the write is
// refused, and once through writeParamAttribute, whose status is returned. The value is passed by
// reference, so the second call gets it as the first one left it. A write that appends therefore
// adds two items.
ParamWriteStatus writeParam(const ParamItemStruct &ref, QVariant &value)
{
    EXPECT_EQ(setParamAttribute(ref, value, 0, 0), 0);
    return writeParamAttribute(ref, value, 0, 0);
}

// Returns a copy made while the lock is held, so callers can examine it without the mutex and it
// does not follow later writes.
SystemParamStruct recordOf(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number];
}

// A machining file set of `records` entries with its file-name group.
void setUpSequenceList(int records)
{
    registerParamRecordMetaTypes();
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &list = systemParam[334];
    list = SystemParamStruct();
    list.type = ParamTypeRecordList;
    list.item = QVector<QVariant>(records, QVariant::fromValue(SEQUENCETEMPLATE()));
    // These lists have one entry per field of a record, whereas item has one entry per record, so
    // the two sizes are independent.
    for (auto *strings : {&list.itemtitle, &list.itemdesc, &list.itemunit})
        strings->resize(kSequenceTemplateFieldCount);
    list.itemmin.resize(kSequenceTemplateFieldCount);
    list.itemmax.resize(kSequenceTemplateFieldCount);
    list.itemtype = QVector<qint32>(kSequenceTemplateFieldCount, ParamTypeReal);
    list.itemtype[1] = ParamTypeFilePath;
    list.itemversion.resize(kSequenceTemplateFieldCount);
    systemParam[362] = SystemParamStruct();
    // Runs with paramMutex held. A std::mutex is not recursive, so resizeParamGroup must not lock
    // it again.
    resizeParamGroup(362, records);
}

// GoogleTest builds a new object for each test, so the link fixture is constructed before SetUp
// fills the table and is destroyed after the test body.
class ParamWriteTest : public ::testing::Test {
protected:
    void SetUp() override { setUpMachineTable(); }
    LinkThreadFixture fixture;
};

} // namespace

TEST_F(ParamWriteTest, ValueIsConvertedBeforeDispatchAndStore)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[9989] = SystemParamStruct();
        systemParam[9989].type = ParamTypeInt;
        systemParam[9989].channel = 0x10;
        systemParam[9989].version = 4;
    }
    QVariant value = QStringLiteral("2");
    // Called directly and not through writeParam, so there is a single write and exactly one
    // request is expected on the link.
    setParamAttribute(reference(9989, ParamAttrValue), value, 0, 0);
    // The type is checked on its own because comparing two QVariants may convert between types and
    // hide a value that is still text.
    EXPECT_EQ(value.userType(), int(QMetaType::Int));
    EXPECT_EQ(recordOf(9989).value, QVariant(2));
    ASSERT_EQ(fixture.link.received().size(), 1u);  // the dispatcher saw the integer 2: a FRAM read
    EXPECT_EQ(fixture.link.received()[0].toHex(), QByteArray("4010000400"));
}

TEST_F(ParamWriteTest, RecordAttributes)
{
    struct Row {
        const char *name;
        int attribute;
        QVariant value;
        std::function<bool(const SystemParamStruct &)> check;
    };
    const Row rows[] = {
        {"type 20 becomes 15", ParamAttrType, 20, [](const SystemParamStruct &r) { return r.type == 15; }},
        {"type -1 becomes 15", ParamAttrType, -1, [](const SystemParamStruct &r) { return r.type == 15; }},
        {"type 9 kept", ParamAttrType, 9, [](const SystemParamStruct &r) { return r.type == 9; }},
        {"title as text", ParamAttrTitle, 12, [](const SystemParamStruct &r) { return r.title == "12"; }},
        {"channel as int", ParamAttrChannel, QStringLiteral("7"), [](const SystemParamStruct &r) { return r.channel == 7; }},
        {"max as double", ParamAttrMax, QStringLiteral("2.5"), [](const SystemParamStruct &r) { return r.max == 2.5; }},
        {"groupnum resizes", ParamAttrGroupNum, 3, [](const SystemParamStruct &r) { return r.itemdesc.size() == 3; }},
    };
    // The group is set up again for each row, so a type or size left by one row cannot satisfy the
    // check of the next. Types outside the accepted range, here 20 and -1, are stored as 15.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setUpGroup(600, 1);
        // The row is const and the write converts its argument in place, so a copy is passed.
        QVariant value = row.value;
        EXPECT_EQ(writeParam(reference(600, row.attribute), value), ParamWriteStatus::Stored);
        EXPECT_TRUE(row.check(recordOf(600)));
    }
}

TEST_F(ParamWriteTest, ItemAttributes)
{
    setUpGroup(601, 4);
    QVariant value = -1;
    EXPECT_EQ(writeParam(reference(601, ParamAttrItemType, 2), value), ParamWriteStatus::Stored);
    EXPECT_EQ(recordOf(601).itemtype[2], 15);
    value = QStringLiteral("3.5");
    writeParam(reference(601, ParamAttrItemMin, 1), value);
    EXPECT_EQ(recordOf(601).itemmin[1], 3.5);
    value = 1;
    // The group has items 0 to 3, so a selected item 9 is refused and the group is not extended to
    // reach it.
    EXPECT_EQ(writeParam(reference(601, ParamAttrItem, 9), value), ParamWriteStatus::Refused);
    EXPECT_EQ(writeParam(reference(601, 21), value), ParamWriteStatus::Refused);
    value = 1;
    ParamItemStruct none = reference(601, ParamAttrValue);
    none.kind = ParamRefNone;
    EXPECT_EQ(writeParam(none, value), ParamWriteStatus::Refused);
}

TEST_F(ParamWriteTest, ItemWithoutSelectorAppendsAndDispatchesTheNewIndex)
{
    setUpGroup(1028, 4, false);
    QVariant value = true;
    EXPECT_EQ(writeParam(reference(1028, ParamAttrItem), value), ParamWriteStatus::Stored);
    EXPECT_EQ(recordOf(1028).itemdesc.size(), 6);  // two writes, two new items
    // The first append to four items gets index 4, which is the 04 in the first message; the final
    // 01 is the value true. The second write may add a message, so only a minimum count is
    // required.
    ASSERT_GE(fixture.link.received().size(), 1u);
    EXPECT_EQ(fixture.link.received()[0].toHex(), QByteArray("440401"));
}

TEST_F(ParamWriteTest, OutputGroupIsNeverGrownAndNothingIsDispatched)
{
    setUpGroup(1023, 4, false);
    QVariant value = true;
    // The same request without an item makes group 1028 grow, but here it has to be refused before
    // anything is stored or sent.
    EXPECT_EQ(writeParam(reference(1023, ParamAttrItem), value), ParamWriteStatus::Refused);
    EXPECT_EQ(recordOf(1023).itemdesc.size(), 4);
    EXPECT_TRUE(fixture.link.received().empty());
}

TEST_F(ParamWriteTest, SequencePathWriteUpdatesFileNameAndLayout)
{
    setUpSequenceList(3);
    setUpGroup(336, 25, 0.0);
    // Item 12 of group 336 comes back as minCoordinate[0] and item 17 as maxCoordinate[2]. The
    // other items are 0.0, so the values 1.0 and 9.0 can only come from these two places.
    setItem(336, 12, 1.0);
    setItem(336, 17, 9.0);
    setUpGroup(331, 40, 0);
    QVariant value = QStringLiteral("/work/parts/gear.nc");
    // The item number runs through the fields of all records: with 20 fields per record, 41 = 2 *
    // 20 + 1 is field 1, the file path, of record 2.
    EXPECT_EQ(writeParam(reference(334, ParamAttrItem, 41), value), ParamWriteStatus::Stored);
    const SEQUENCETEMPLATE entry = sequenceTemplateOf(recordOf(334).item[2]);
    EXPECT_EQ(entry.programPath, QStringLiteral("/work/parts/gear.nc"));
    EXPECT_EQ(recordOf(362).item[2].toString(), QStringLiteral("gear.nc"));
    EXPECT_EQ(entry.minCoordinate[0], 1.0);  // refreshed from the layout statistics
    EXPECT_EQ(entry.maxCoordinate[2], 9.0);

    value = 5.0;
    // 65 = 3 * 20 + 5 would be a field of record 3, but the list ends at record 2. The write is
    // refused and the list keeps its three records.
    EXPECT_EQ(writeParam(reference(334, ParamAttrItem, 65), value), ParamWriteStatus::Refused);
    EXPECT_EQ(recordOf(334).item.size(), 3);
}

TEST_F(ParamWriteTest, SegmentFieldsAboveTheBlockAreNotWritten)
{
    registerParamRecordMetaTypes();
    PARSELIST segment;
    segment.block.line = 3;
    segment.segmentType = 1;
    setUpGroup(332, 185);  // 185 field titles, one item: the segment
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[332].item = {QVariant::fromValue(segment)};
    }
    QVariant value = 150;
    // Item 150 has a title among the 185 but lies above the fields of the block, so the segment
    // has to stay as it was. Item 50 below is the line of the block and does change from 3 to 12.
    EXPECT_EQ(writeParam(reference(332, ParamAttrItem, 150), value), ParamWriteStatus::Refused);
    EXPECT_EQ(recordOf(332).item[0].value<PARSELIST>().segmentType, 1);
    value = 12;
    EXPECT_EQ(writeParam(reference(332, ParamAttrItem, 50), value), ParamWriteStatus::Stored);
    EXPECT_EQ(recordOf(332).item[0].value<PARSELIST>().block.line, 12);
}

TEST_F(ParamWriteTest, WidgetRegistryUpdatesTheFormAfterUnlock)
{
    QWidget form;
    QWidget *button = new QWidget(&form);
    button->setObjectName(QStringLiteral("startButton"));
    interpreter1.form = &form;
    setUpGroup(9805, 4, QString());
    // The value of item 2 holds the object name, which links this item to the button. Writing the
    // title or description of the same item then changes that widget.
    setItem(9805, 2, QStringLiteral("startButton"));

    QVariant value = QStringLiteral("#1020[3]");
    writeParam(reference(9805, ParamAttrItemTitle, 2), value);
    EXPECT_EQ(button->accessibleDescription(), QStringLiteral("#1020[3]"));

    // From another thread the widget work is posted to the GUI thread.
    std::thread writer([] {
        QVariant sheet = QStringLiteral("color: red");
        setParamAttribute(reference(9805, ParamAttrItemDesc, 2), sheet, 0, 0);
    });
    // After the join the write has returned, but the posted widget work may still be pending, so
    // the style sheet is waited for and not compared at once.
    writer.join();
    EXPECT_TRUE(vornvtest::waitFor([button] { return button->styleSheet() == "color: red"; }));
    // The form is a local object; without this reset the global pointer would dangle once the test
    // returns.
    interpreter1.form = nullptr;
}
