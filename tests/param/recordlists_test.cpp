/*
 * Checks how parameter records are read by flat index, where the fields of consecutive records
 * share one running number, and how they are streamed. Records are wrapped in QVariant and passed
 * to the field functions, or written to bytes and read back through two helpers that set the same
 * stream version. Expected values stand in row tables. The last test checks the names under which
 * the record types are registered with Qt.
 */
#include "param/constants.h"
#include "param/machinemodelpart.h"
#include "param/paramitemstruct.h"
#include "param/paramtype.h"
#include "param/parselistfield.h"
#include "param/recordmetatypes.h"
#include "param/sequencetemplate.h"
#include "param/parselist.h"

#include <QDataStream>
#include <gtest/gtest.h>

namespace {

template <typename T>
QByteArray streamed(const T &record)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kParamStreamVersion);
    out << record;
    return bytes;
}

// The version must be the one used in writing, because it governs how Qt types are encoded. A
// caller with short input needs the status, since the returned record alone does not show that the
// bytes ran out.
template <typename T>
T readBack(const QByteArray &bytes, QDataStream::Status *status = nullptr)
{
    QDataStream in(bytes);
    in.setVersion(kParamStreamVersion);
    T record;
    in >> record;
    if (status)
        *status = in.status();
    return record;
}

// QVariant comparison converts between types, so an int 1 equals a bool true. Comparing the type
// as well catches that, and keeps an invalid QVariant apart from a zero.
void expectField(const QVariant &actual, const QVariant &expected, const char *name)
{
    EXPECT_EQ(actual.userType(), expected.userType()) << name;
    EXPECT_EQ(actual, expected) << name;
}

} // namespace

TEST(SequenceTemplateRecord, DefaultStreamsTo137BytesAndBack)
{
    const SEQUENCETEMPLATE record;
    const QByteArray bytes = streamed(record);
    EXPECT_EQ(bytes.size(), 137);
    // A bool takes 1 byte, the length of the empty path 4 and the field at index 2 another 4, so
    // the end line starts at byte 9.
    EXPECT_EQ(bytes.mid(9, 4).toHex(), QByteArray("ffffffff")) << "end line -1 after the empty path";
    EXPECT_EQ(readBack<SEQUENCETEMPLATE>(bytes), record);
}

TEST(SequenceTemplateRecord, FieldsByFlatIndex)
{
    SEQUENCETEMPLATE first, second;
    first.maxCoordinate[2] = 7.5;
    second.programPath = QStringLiteral("/udisk/b.nc");
    second.toolPathType = 2;
    const QVector<QVariant> items{QVariant::fromValue(first), QVariant::fromValue(second)};
    struct Row {
        const char *name;
        int index;
        QVariant expected;
    };
    // One record spans 20 indexes: with two records, index 40 is past the end, 21 is 20 + 1, the
    // path of record 1, and 33 is 20 + 13.
    const Row rows[] = {
        {"record 1 path", 21, QStringLiteral("/udisk/b.nc")},
        {"past the records", 40, QVariant()},
        {"record 0 third max", 19, 7.5},
        {"selected bool", 0, false},
        {"end line", 3, -1},
        {"tool path type int", 33, 2},
        {"negative", -1, QVariant()},
    };
    for (const Row &row : rows)
        expectField(sequenceTemplateField(items, row.index), row.expected, row.name);
    const QVector<QVariant> notRecords{QStringLiteral("text")};
    // A default record has end line -1, so the expected 0 shows that a value of another type is
    // read as zeros and not as defaults.
    expectField(sequenceTemplateField(notRecords, 3), 0, "unconvertible reads all-zero record");
}

TEST(MachineModelPartRecord, DefaultsAndFieldsByFlatIndex)
{
    const MACHINEMODELPART part;
    EXPECT_TRUE(part.visible);
    EXPECT_EQ(part.transform[0].value, 1.0);
    EXPECT_EQ(part.transform[2].value, 1.0);
    EXPECT_EQ(part.transform[3].value, 0.0);
    EXPECT_EQ(part.colourRed + part.colourGreen + part.colourBlue, 3 * 255);
    EXPECT_EQ(part.brightness, 100);
    EXPECT_TRUE(part.name.isEmpty() && part.modelFile.isEmpty() && part.transform[4].expression.isEmpty());

    MACHINEMODELPART custom;
    custom.name = QStringLiteral("table");
    custom.transform[8].expression = QStringLiteral("#5");
    custom.axisLinks[5].option = 3;
    custom.axisLinks[0].enabled = true;
    custom.transparent = true;
    const QVector<QVariant> one{QVariant::fromValue(part)};
    const QVector<QVariant> two{QVariant::fromValue(part), QVariant::fromValue(custom)};
    struct Row {
        const char *name;
        const QVector<QVariant> &items;
        int index;
        QVariant expected;
    };
    // A part takes 59 indexes. Nine transforms of three fields start at 3, so the last expression
    // is at 3 + 8 * 3 + 2 = 29. Six links of four fields start at 34, so the last option is at 34
    // + 5 * 4 + 2 = 56.
    const Row rows[] = {
        {"transparent", one, 58, false},
        {"past the record", one, 59, QVariant()},
        {"first scale value", one, 4, 1.0},
        {"first mode", one, 3, 0},
        {"visible", one, 1, true},
        {"brightness", one, 33, 100},
        {"record 1 name", two, 59, QStringLiteral("table")},
        {"last transform expression", two, 59 + 29, QStringLiteral("#5")},
        {"first link enabled", two, 59 + 34, true},
        {"last link option", two, 59 + 56, 3},
        {"record 1 transparent", two, 59 + 58, true},
    };
    for (const Row &row : rows)
        expectField(machineModelPartField(row.items, row.index), row.expected, row.name);
    const QVector<QVariant> notRecords{42};
    expectField(machineModelPartField(notRecords, 33), 0, "unconvertible reads all-zero record");
}

TEST(MachineModelPartRecord, StreamsInFieldOrderAndBack)
{
    MACHINEMODELPART part;
    part.name = QStringLiteral("主轴");
    part.axisLinks[2].expression = QStringLiteral("#1");
    part.brightness = 60;
    const QByteArray bytes = streamed(part);
    // name 4+4, visible 1, file 4, 9 x (4 + 8 + 4), 4 x 4, 6 x (1 + 4 + 4 + 4) + "#1" 4, 1
    EXPECT_EQ(bytes.size(), 8 + 1 + 4 + 9 * 16 + 16 + 6 * 13 + 4 + 1);
    EXPECT_EQ(readBack<MACHINEMODELPART>(bytes), part);
    QDataStream::Status status;
    // The name, flag and empty file name fill 13 bytes and the first mode 4 more, so a cut at 20
    // falls inside the first 8-byte value.
    readBack<MACHINEMODELPART>(bytes.left(20), &status);
    EXPECT_EQ(status, QDataStream::ReadPastEnd);
}

TEST(ParseListField, ReadsBlockAndSegmentFields)
{
    PARSELIST segment;
    segment.block.gCodesBefore[12] = 54;
    segment.block.wordsBefore[0] = 1.25;
    segment.block.subFile = true;
    segment.block.words[21] = QStringLiteral("e");
    segment.block.axisOffset[5] = -3.0;
    segment.segmentType = SegmentStraight;
    segment.cornerAngle = 90.0;
    segment.axisDirection[5] = 1;
    segment.k[1] = 17;
    segment.displayed = true;
    segment.id = 99;
    const QVariant held = QVariant::fromValue(segment);
    struct Row {
        const char *name;
        int index;
        QVariant expected;
    };
    // Arrays take one index per element: words starts at 99, so words[21] is at 120. The two link
    // indexes give an invalid QVariant but keep their places in the numbering. The segment type
    // comes back as int, and an axis direction stored as 1 comes back as bool.
    const Row rows[] = {
        {"work offset group", 12, 54},
        {"X word as stored", 24, 1.25},
        {"Y word invalid as stored", 25, QVariant()},
        {"library flag bool", 85, true},
        {"pause E word", 120, QStringLiteral("e")},
        {"last axis offset", 129, -3.0},
        {"link", 130, QVariant()},
        {"other link", 131, QVariant()},
        {"segment type", 132, 1},
        {"corner angle", 155, 90.0},
        {"C direction bool", 174, true},
        {"k[1]", 180, 17},
        {"displayed", 183, true},
        {"id", 184, 99},
        {"past the end", 185, QVariant()},
        {"negative", -1, QVariant()},
    };
    for (const Row &row : rows)
        expectField(parseListField(held, row.index), row.expected, row.name);
    expectField(parseListField(QVariant(5), 184), 0, "no segment reads all-zero record");
}

TEST(RecordMetaTypes, StreamNamesAreAliasesOfTheRecordTypes)
{
    // A QVariant in a stream names its custom type, so reading one needs the name registered.
    // QMetaType::type returns 0 for an unknown name.
    registerParamRecordMetaTypes();
    EXPECT_EQ(QMetaType::type("Variant_SEQUENCETEMPLATE"), qMetaTypeId<SEQUENCETEMPLATE>());
    EXPECT_EQ(QMetaType::type("Variant_MACHINEMODELPART"), qMetaTypeId<MACHINEMODELPART>());
    EXPECT_EQ(QMetaType::type("Variant_PARSELIST"), qMetaTypeId<PARSELIST>());
    EXPECT_EQ(QMetaType::type("ParamEditStrcut"), qMetaTypeId<ParamEditStrcut>());
    EXPECT_EQ(QMetaType::type("ParamItemStruct"), qMetaTypeId<ParamItemStruct>());
}
