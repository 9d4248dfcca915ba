/*
 * Checks the binary form of a parameter record: its exact bytes, its round trip, and what a reader
 * is left with when the bytes are cut short or corrupt. Most tests stream a record into a byte
 * array, sometimes alter the bytes, and read them back through a helper that can start from a
 * record already filled. That prefilled start shows whether a failed read clears old contents or
 * leaves them behind. The last test covers the attribute index table instead, whose order is not
 * the stream order.
 */
#include "param/constants.h"
#include "param/paramitemstruct.h"
#include "param/sequencetemplate.h"
#include "param/systemparam.h"

#include <QBuffer>
#include <QDataStream>
#include <gtest/gtest.h>

namespace {

// Writer and reader must set the same stream version, because QDataStream encodes some types
// differently between versions.
QByteArray streamRecord(const SystemParamStruct &record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kParamStreamVersion);
    out << record;
    return bytes;
}

// The record is read over start, so a caller can pass old contents and see which of them survive.
// The status is reported only if a pointer is given.
SystemParamStruct readRecord(const QByteArray &bytes, QDataStream::Status *status = nullptr,
                             SystemParamStruct start = SystemParamStruct())
{
    QDataStream in(bytes);
    in.setVersion(kParamStreamVersion);
    in >> start;
    if (status)
        *status = in.status();
    return start;
}

// Comparing field by field makes a failure name the field. QString treats null and empty texts as
// equal, so that difference shows only in the streamed bytes.
void expectSameRecord(const SystemParamStruct &a, const SystemParamStruct &b)
{
    EXPECT_EQ(a.value, b.value);
    EXPECT_EQ(a.title, b.title);
    EXPECT_EQ(a.unit, b.unit);
    EXPECT_EQ(a.description, b.description);
    EXPECT_EQ(a.classify, b.classify);
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.permission, b.permission);
    EXPECT_EQ(a.type, b.type);
    EXPECT_EQ(a.min, b.min);
    EXPECT_EQ(a.max, b.max);
    EXPECT_EQ(a.version, b.version);
    EXPECT_EQ(a.item, b.item);
    EXPECT_EQ(a.itemtitle, b.itemtitle);
    EXPECT_EQ(a.itemdesc, b.itemdesc);
    EXPECT_EQ(a.itemunit, b.itemunit);
    EXPECT_EQ(a.itemmin, b.itemmin);
    EXPECT_EQ(a.itemmax, b.itemmax);
    EXPECT_EQ(a.itemtype, b.itemtype);
    EXPECT_EQ(a.itemversion, b.itemversion);
}

// Covers a null and an empty text, a negative real, and lists both with one entry and with none:
// itemunit, itemmax and itemversion stay empty.
SystemParamStruct smallRecord()
{
    SystemParamStruct r;
    r.value = 5;
    r.title = QStringLiteral("T");
    r.unit = QString();                      // null text
    r.description = QLatin1String("");       // empty, not null
    r.classify = 1;
    r.channel = 2;
    r.permission = 3;
    r.type = 3;
    r.min = -1.5;
    r.max = 2.0;
    r.version = 7;
    r.item = {QVariant(1)};
    r.itemtitle = {QStringLiteral("a")};
    r.itemdesc = {QStringLiteral("d")};
    r.itemmin = {0.5};
    r.itemtype = {3};
    return r;
}

} // namespace

// The byte layout every parameter file depends on, written out by hand.
TEST(SystemParamStream, SmallRecordStreamsToGoldenBytes)
{
    // Numbers are big-endian. A text starts with its length in bytes, not characters, so "T" has
    // length 2; a list starts with its element count. Changing any byte here means that existing
    // files no longer read the same.
    const QByteArray expected = QByteArray::fromHex(
        "00000002" "00" "00000005"      // value: QVariant int, not null, 5
        "00000002" "0054"               // title "T" (UTF-16BE)
        "ffffffff"                      // unit: null text
        "00000000"                      // description: empty text
        "00000001" "00000002" "00000003" "00000003"  // classify, channel, permission, type
        "bff8000000000000"              // min -1.5
        "4000000000000000"              // max 2.0
        "00000007"                      // version
        "00000001" "00000002" "00" "00000001"        // item: [int 1]
        "00000001" "00000002" "0061"    // itemtitle ["a"]
        "00000001" "00000002" "0064"    // itemdesc ["d"]
        "00000000"                      // itemunit []
        "00000001" "3fe0000000000000"   // itemmin [0.5]
        "00000000"                      // itemmax []
        "00000001" "00000003"           // itemtype [3]
        "00000000");                    // itemversion []
    const SystemParamStruct record = smallRecord();
    // Comparing as hex keeps a mismatch readable in the test output.
    EXPECT_EQ(streamRecord(record).toHex(), expected.toHex());

    QDataStream::Status status;
    // Reading the handwritten bytes, not the writer's output, catches an error that writer and
    // reader might share.
    expectSameRecord(readRecord(expected, &status), record);
    EXPECT_EQ(status, QDataStream::Ok);
}

TEST(SystemParamStream, EmptyListsStreamAsElevenFieldsAndEightZeroCounts)
{
    SystemParamStruct record;
    record.value = -1;
    const QByteArray bytes = streamRecord(record);
    // value 9, three null texts 12, four ints 16, two doubles 16, version 4, eight counts 32
    ASSERT_EQ(bytes.size(), 9 + 12 + 16 + 16 + 4 + 32);
    // The eight list counts close the record, four bytes each, so with empty lists the last 32
    // bytes are all zero.
    EXPECT_EQ(bytes.right(32), QByteArray(32, '\0'));
    const SystemParamStruct back = readRecord(bytes);
    // The type is checked as well, since a text "-1" would also convert to -1.
    EXPECT_EQ(back.value.type(), QVariant::Int);
    EXPECT_EQ(back.value.toInt(), -1);
}

TEST(SystemParamStream, InvalidValueReadsBackInvalidAndOddTypeIsKept)
{
    SystemParamStruct record;
    // Neither a type of 20 nor a negative classify may be clamped or refused by the stream
    // operators.
    record.type = 20;
    record.classify = -4;
    // Two descriptions beside an empty item list: reading must not level the lists to one length.
    record.itemdesc = {QStringLiteral("one"), QStringLiteral("two")};  // lists of unequal length
    const SystemParamStruct back = readRecord(streamRecord(record));
    EXPECT_FALSE(back.value.isValid());
    EXPECT_EQ(back.type, 20);
    EXPECT_EQ(back.classify, -4);
    EXPECT_EQ(back.itemdesc.size(), 2);
    EXPECT_TRUE(back.item.isEmpty());
}

TEST(SystemParamStream, RecordListOfSequenceTemplatesReadsBackAsRecords)
{
    SystemParamStruct record;
    record.type = kRecordListParamType;
    for (int i = 0; i < 3; ++i) {
        SEQUENCETEMPLATE entry;
        entry.programPath = QStringLiteral("/udisk/part%1.nc").arg(i);
        entry.startLine = i;
        // The multiples 0, 1.25 and 2.5 are exact in binary, so the comparison below needs no
        // tolerance, and differing entries reveal a changed order.
        entry.maxCoordinate[2] = 1.25 * i;
        record.item.append(QVariant::fromValue(entry));
    }
    const SystemParamStruct back = readRecord(streamRecord(record));
    ASSERT_EQ(back.item.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // Checked first because value() returns a default record when the variant holds another
        // type.
        ASSERT_EQ(back.item[i].userType(), qMetaTypeId<SEQUENCETEMPLATE>());
        EXPECT_EQ(back.item[i].value<SEQUENCETEMPLATE>(), record.item[i].value<SEQUENCETEMPLATE>());
    }
}

TEST(SystemParamStream, RecordValueStreamsUnderItsTypeName)
{
    SystemParamStruct record;
    record.value = QVariant::fromValue(SEQUENCETEMPLATE());
    // The length 0x11 is 17: the 16 letters of the name and its zero byte. Renaming the type would
    // therefore change the stored bytes.
    const QByteArray bytes = streamRecord(record);
    // user type 1024, not null, then the type name as a byte array with its terminator
    EXPECT_TRUE(bytes.startsWith(QByteArray::fromHex("00000400" "00" "00000011") + "SEQUENCETEMPLATE"));
}

// A file cut inside a list must not hand half a list to the consumers.
TEST(SystemParamStream, StreamCutInsideItemUnitEmptiesThatListAndTheLaterOnes)
{
    SystemParamStruct record = smallRecord();
    record.itemunit = {QStringLiteral("mm"), QStringLiteral("deg")};
    record.itemmax = {9.0};
    record.itemversion = {4};
    const QByteArray full = streamRecord(record);
    // The stream form of "deg": a length of 6 bytes, then three UTF-16 units.
    const QByteArray unitTail = QByteArray::fromHex("00000006") + QByteArray::fromHex("006400650067");
    // Skips the four length bytes and one byte of text, so the cut falls in the middle of the
    // letter "d".
    const int cut = full.indexOf(unitTail) + 5;  // inside the second unit text
    // If the pattern is not found, indexOf gives -1 and the cut would be 4, which this check
    // stops.
    ASSERT_GT(cut, 5);

    // The old units and versions, and the minimum and type from smallRecord, must not survive the
    // failed read.
    SystemParamStruct start = smallRecord();
    start.itemunit = {QStringLiteral("old")};
    start.itemversion = {1, 2};
    QDataStream::Status status;
    const SystemParamStruct back = readRecord(full.left(cut), &status, start);
    EXPECT_NE(status, QDataStream::Ok);
    EXPECT_EQ(back.itemdesc, record.itemdesc);
    EXPECT_EQ(back.item, record.item);
    // The first unit, "mm", was complete in the stream, yet it is dropped with the rest of its
    // list.
    EXPECT_TRUE(back.itemunit.isEmpty());
    EXPECT_TRUE(back.itemmin.isEmpty());
    EXPECT_TRUE(back.itemmax.isEmpty());
    EXPECT_TRUE(back.itemtype.isEmpty());
    EXPECT_TRUE(back.itemversion.isEmpty());
}

TEST(SystemParamStream, ReadPastTheEndEmptiesEveryField)
{
    QDataStream::Status status;
    // Starting from a filled record shows that even the plain numbers and texts go back to their
    // defaults.
    const SystemParamStruct back = readRecord(QByteArray(), &status, smallRecord());
    EXPECT_EQ(status, QDataStream::ReadPastEnd);
    expectSameRecord(back, SystemParamStruct());
}

// A corrupt count must fail the read, not allocate billions of elements.
TEST(SystemParamStream, HugeListCountFailsWithoutAllocating)
{
    QByteArray bytes = streamRecord(SystemParamStruct());
    // Counting 32 bytes back from the end finds the first of the eight list counts, that of item,
    // whatever size the fields before it have.
    const int itemCountAt = bytes.size() - 32;
    bytes.replace(itemCountAt, 4, QByteArray::fromHex("7fffffff"));
    QDataStream::Status status;
    // The bytes end right after the count, so it promises 2147483647 elements and not one follows.
    const SystemParamStruct back = readRecord(bytes.left(itemCountAt + 4), &status);
    EXPECT_NE(status, QDataStream::Ok);
    EXPECT_TRUE(back.item.isEmpty());
}

// In the stream channel comes before type, but as attributes type is 5 and channel is 10, so an
// attribute index must not be used as a stream position.
TEST(SystemParamStream, AttributeIndexesDifferFromFieldOrder)
{
    EXPECT_STREQ(kParamAttributeWords[ParamAttrType], "type");
    EXPECT_EQ(ParamAttrType, 5);
    EXPECT_STREQ(kParamAttributeWords[ParamAttrChannel], "channel");
    EXPECT_EQ(ParamAttrChannel, 10);
    EXPECT_EQ(paramAttributeIndex(QStringLiteral("itemversion")), 20);
    // An unknown word gives -1, which callers must check before using it as an index.
    EXPECT_EQ(paramAttributeIndex(QStringLiteral("nonsense")), -1);
}
