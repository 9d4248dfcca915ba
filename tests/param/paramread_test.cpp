/*
 * Checks how parameter references are resolved and how their attributes, ranges and edit types are
 * read. SetUp fills a small set of numbered parameters, each arranged for certain cases; several
 * tests then build references with ref and send a table of rows through one call. Tests that touch
 * systemParam themselves hold paramMutex and let it go before calling getParamAttribute,
 * getParamRange or getParamEditType, while resolveItemIndex is called with it held.
 */
#include "param/constants.h"
#include "param/machinemodelpart.h"
#include "param/paramread.h"
#include "param/paramsharemem.h"
#include "param/sequencetemplate.h"
#include "param/systemparam.h"
#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/testsupport.h"
#include "support/tablebuilders.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSharedMemory>
#include <QThread>
#include <cstring>
#include <gtest/gtest.h>

using vornvtest::setItem;

namespace {

// The defaults give a direct item mode without a selector, since index -1 selects nothing.
ParamItemStruct ref(int kind, int number, int attribute, int itemMode = 0, int itemIndex = -1)
{
    ParamItemStruct r;
    r.kind = kind;
    r.number = number;
    r.attribute = attribute;
    r.itemMode = itemMode;
    r.itemIndex = itemIndex;
    return r;
}

// A plain group with one entry per item in each of the eight lists.
void setGroup(int number, const QVector<QVariant> &items, const QVector<qint32> &types)
{
    // Callers hold paramMutex. Texts, limits and versions get one entry per item, but the type
    // list is taken as given and may be longer.
    SystemParamStruct &r = systemParam[number];
    r.item = items;
    r.itemtype = types;
    r.itemtitle = r.itemdesc = r.itemunit = QVector<QString>(items.size());
    r.itemmin = r.itemmax = QVector<double>(items.size());
    r.itemversion = QVector<qint32>(items.size());
}

class ParamRead : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[105].value = 42;
        systemParam[105].type = ParamTypeInt;
        systemParam[50].value = 10000;               // an indirect source out of the table
        systemParam[51].value = 105;                 // an indirect source naming #105
        // #20: four items; its own value 1 names item 1 for reads without selector.
        setGroup(20, {1.5, 2, QStringLiteral("x"), 5}, {2, 3, 1, 4});
        systemParam[20].value = 1;
        // Three option texts split at <<: index 2 reads c, while the stored 5 lies beyond them and
        // has no display text.
        systemParam[20].itemunit[3] = QStringLiteral("a<<b<<c");
        systemParam[20].itemmin[0] = -2.7;
        systemParam[20].itemmax[0] = 3.5;
        systemParam[20].itemtitle[2] = QStringLiteral("标题");
        systemParam[21].value = 2;                   // item source for indirect selectors
        systemParam[22].value = 7;                   // own value beyond #22's items
        setGroup(22, {1, 2}, {3, 3});
        setGroup(30, QVector<QVariant>(13, 0), QVector<qint32>(13, 1));
        systemParam[30].item[12] = QStringLiteral("twelve");
        systemParam[40].type = ParamTypeInt;
        systemParam[40].min = -2.7;
        systemParam[40].max = 1e300;                 // far outside the int range
        systemParam[41].type = ParamTypeReal;
        systemParam[41].min = -2.7;
        setSequenceList(60, 3);
        setMachinePartList(61, 2);
        systemParam[62].type = kRecordListParamType;  // a record list without records
        systemParam[62].itemdesc = QVector<QString>(3);
        PARSELIST segment;
        segment.id = 99;
        setGroup(63, {QVariant::fromValue(segment)}, QVector<qint32>(kParseListFieldCount, 0));
        // One record with per-field lists, like a record list but without that type set; index 184
        // reads the record's id, 99.
        systemParam[63].itemdesc = QVector<QString>(kParseListFieldCount);
        // One value against three types and descriptions: index 2 is in range and reads the single
        // value.
        setGroup(64, {QStringLiteral("one")}, {1, 1, 1});
        systemParam[64].itemdesc = QVector<QString>(3);
        setGroup(kRealTimeStatusParam, QVector<QVariant>(7, 0), QVector<qint32>(7, 3));
        systemParam[kRealTimeStatusParam].type = ParamTypeText;
    }
    void TearDown() override { vornvtest::resetParamTable(); }

    static void setSequenceList(int number, int records)
    {
        SystemParamStruct &r = systemParam[number];
        r.type = kRecordListParamType;
        for (int i = 0; i < records; ++i) {
            SEQUENCETEMPLATE entry;
            entry.programPath = QStringLiteral("p%1.nc").arg(i);
            // Fields count on through the records, 20 to each: index 59 is field 19 of record 2
            // and reads 10 + 2 = 12.
            entry.maxCoordinate[2] = 10.0 + i;
            r.item.append(QVariant::fromValue(entry));
        }
        // Real for the fields not named below. Field types are shared by all records: index 41 is
        // field 1 of record 2 and gives type 7.
        QVector<qint32> types(kSequenceTemplateFieldCount, ParamTypeReal);
        types[0] = ParamTypeBool;
        types[1] = ParamTypeFilePath;
        types[2] = types[3] = ParamTypeInt;
        types[13] = ParamTypeOption;
        r.itemtype = types;
        r.itemdesc = r.itemtitle = r.itemunit = QVector<QString>(kSequenceTemplateFieldCount);
        r.itemmin = QVector<double>(kSequenceTemplateFieldCount, -1000.0);
        r.itemmax = QVector<double>(kSequenceTemplateFieldCount, 1000.0);
        r.itemversion = QVector<qint32>(kSequenceTemplateFieldCount);
    }

    static void setMachinePartList(int number, int records)
    {
        SystemParamStruct &r = systemParam[number];
        r.type = kRecordListParamType;
        for (int i = 0; i < records; ++i) {
            MACHINEMODELPART part;
            // Only record 1 is transparent, so index 59 + 58 reads true only if the first 59
            // fields are counted as record 0.
            part.transparent = i == 1;
            r.item.append(QVariant::fromValue(part));
        }
        r.itemtype = QVector<qint32>(kMachineModelPartFieldCount, 0);
        r.itemdesc = QVector<QString>(kMachineModelPartFieldCount);
    }

};

} // namespace

TEST_F(ParamRead, ResolvesReferencesAndReadsAttributes)
{
    struct Row {
        const char *name;
        // The kind decides the number: 0 takes it as it stands, 1 takes it from the value of the
        // named parameter (#51 holds 105), 2 adds numberBase (5 + 100 = 105), 3 adds numberBase to
        // the value found (#21 holds 2, and 2 + 103 = 105), and 4 answers with itemBase itself. An
        // unknown kind such as 9 reads like 0.
        ParamItemStruct reference;
        // Also the item index that item mode 4 selects.
        int itemBase;
        // Also the base for item selectors. Mode 2 adds it to the index: 2 + 10 = 12. Mode 3 adds
        // it to the number of the source parameter, unlike kind 3: 1 + 20 names #21, whose value 2
        // is the index.
        int numberBase;
        // 0 asks for display text and 2 for the raw value, as "7" and 7 in the first two rows.
        int mode;
        QVariant expected;
    };
    // No answer is an invalid variant, which differs from an empty text: #62, without records,
    // gives invalid for an item but QString() for a description.
    const QVariant invalid;
    // Without a selector an item read uses the parameter's own value as index: #20 holds 1 and
    // reads item 1, #22 holds 7 and has no such item. Integer limits are cut toward zero, -2.7 to
    // -2, and clamped, 1e300 to 2147483647. For three records of 20 fields itemnum gives 60
    // without a selector and 20 with one, while groupnum gives 3.
    const Row rows[] = {
        {"current item display", ref(4, 0, 0), 7, 0, 0, QStringLiteral("7")},
        {"current item raw", ref(4, 0, 0), 7, 0, 2, 7},
        {"relative", ref(2, 5, 0), 0, 100, 0, QStringLiteral("42")},
        {"relative past the table", ref(2, 5, 0), 0, 9998, 0, invalid},
        {"indirect", ref(1, 51, 0), 0, 0, 2, 42},
        {"indirect source 10000", ref(1, 50, 0), 0, 0, 0, invalid},
        {"indirect number 10000", ref(1, 10000, 0), 0, 0, 0, invalid},
        {"relative indirect", ref(3, 21, 0), 0, 103, 2, 42},
        {"direct out of table", ref(0, 10000, 1), 0, 0, 0, invalid},
        {"negative number", ref(0, -1, 1), 0, 0, 0, invalid},
        {"unknown kind as direct", ref(9, 105, 0), 0, 0, 2, 42},
        {"relative item selector", ref(0, 30, 13, 2, 2), 3, 10, 0, QStringLiteral("twelve")},
        {"current item selector", ref(0, 20, 13, 4, 0), 1, 0, 2, 2},
        {"indirect item selector", ref(0, 20, 13, 1, 21), 0, 0, 2, QStringLiteral("x")},
        {"relative indirect item selector", ref(0, 20, 13, 3, 1), 0, 20, 2, QStringLiteral("x")},
        {"no selector uses own value", ref(0, 20, 13), 0, 0, 0, QStringLiteral("2")},
        {"own value beyond the items", ref(0, 22, 13), 0, 0, 0, invalid},
        {"item index beyond", ref(0, 20, 13, 0, 4), 0, 0, 0, invalid},
        {"real item display", ref(0, 20, 13, 0, 0), 0, 0, 0, QStringLiteral("1.500")},
        {"min of integer truncates", ref(0, 40, 6), 0, 0, 0, QStringLiteral("-2")},
        {"huge max clamps", ref(0, 40, 7), 0, 0, 2, 2147483647},
        {"min of real", ref(0, 41, 6), 0, 0, 0, QStringLiteral("-2.700")},
        {"itemmin of real item", ref(0, 20, 17, 0, 0), 0, 0, 0, QStringLiteral("-2.700")},
        {"itemmax of real item raw", ref(0, 20, 18, 0, 0), 0, 0, 2, 3.5},
        {"itemmin of int item", ref(0, 20, 17, 0, 1), 0, 0, 2, 0},
        {"itemtitle", ref(0, 20, 14, 0, 2), 0, 0, 0, QStringLiteral("标题")},
        {"itemtype", ref(0, 20, 19, 0, 3), 0, 0, 2, 4},
        {"type as text", ref(0, 105, 5), 0, 0, 0, QStringLiteral("3")},
        {"groupnum plain", ref(0, 20, 11), 0, 0, 2, 4},
        {"itemnum plain ignores index", ref(0, 20, 12, 0, 99), 0, 0, 2, 4},
        {"option display", ref(0, 20, 13, 0, 3), 0, 0, 0, invalid},
        {"option raw", ref(0, 20, 13, 0, 3), 0, 0, 2, 5},
        {"groupnum records", ref(0, 60, 11), 0, 0, 2, 3},
        {"itemnum records without selector", ref(0, 60, 12), 0, 0, 2, 60},
        {"itemnum records with selector", ref(0, 60, 12, 0, 0), 0, 0, 2, 20},
        {"record field path", ref(0, 60, 13, 0, 21), 0, 0, 0, QStringLiteral("p1.nc")},
        {"record field real", ref(0, 60, 13, 0, 59), 0, 0, 2, 12.0},
        {"record index past records", ref(0, 60, 13, 0, 60), 0, 0, 0, invalid},
        {"record field type by field", ref(0, 60, 19, 0, 41), 0, 0, 2, 7},
        {"machine parts itemnum", ref(0, 61, 12), 0, 0, 2, 118},
        {"machine parts groupnum", ref(0, 61, 11), 0, 0, 2, 2},
        {"machine part transparent", ref(0, 61, 13, 0, 59 + 58), 0, 0, 0, true},
        {"machine part scale", ref(0, 61, 13, 0, 4), 0, 0, 0, QStringLiteral("1.000")},
        {"empty record list groupnum", ref(0, 62, 11), 0, 0, 2, invalid},
        {"empty record list itemnum", ref(0, 62, 12), 0, 0, 2, invalid},
        {"empty record list item", ref(0, 62, 13, 0, 1), 0, 0, 2, invalid},
        {"empty record list itemdesc", ref(0, 62, 15, 0, 1), 0, 0, 2, QString()},
        {"segment field", ref(0, 63, 13, 0, 184), 0, 0, 2, 99},
        {"segment link", ref(0, 63, 13, 0, 130), 0, 0, 0, QString()},
        {"single element for every item", ref(0, 64, 13, 0, 2), 0, 0, 2, QStringLiteral("one")},
        {"attribute out of range", ref(0, 105, 21), 0, 0, 0, invalid},
        {"attribute none", ref(0, 105, -1), 0, 0, 0, invalid},
        {"itemdesc raw", ref(0, 20, 15, 0, 0), 0, 0, 2, QString()},
    };
    for (const Row &row : rows) {
        const QVariant actual = getParamAttribute(row.reference, row.itemBase, row.numberBase, ParamFormatMode(row.mode));
        // QVariant's == converts between numeric types, so int 2 equals double 2.0; the type is
        // compared separately.
        EXPECT_EQ(actual.userType(), row.expected.userType()) << row.name;
        EXPECT_EQ(actual, row.expected) << row.name;
    }
}

TEST_F(ParamRead, OptionItemEditFormHoldsTheIndex)
{
    // Stored index 5 has no option text, so display gives an invalid variant, but the edit form
    // still carries type and index.
    const QVariant actual = getParamAttribute(ref(0, 20, 13, 0, 3), 0, 0, ParamFormatEdit);
    ASSERT_EQ(actual.userType(), paramEditStrcutTypeId());
    EXPECT_EQ(actual.value<ParamEditStrcut>().type, ParamTypeOption);
    EXPECT_EQ(actual.value<ParamEditStrcut>().value, QVariant(5));
    setItem(20, 3, 2);
    EXPECT_EQ(getParamAttribute(ref(0, 20, 13, 0, 3), 0, 0, ParamFormatDisplay), QVariant(QStringLiteral("c")));
}

TEST_F(ParamRead, IntegerAttributeInEditFormIsATextRecord)
{
    const QVariant actual = getParamAttribute(ref(0, 105, 4), 0, 0, ParamFormatEdit);
    ASSERT_EQ(actual.userType(), paramEditStrcutTypeId());
    // The attribute is an integer, yet the edit form hands it over as text.
    EXPECT_EQ(actual.value<ParamEditStrcut>().type, ParamTypeText);
    EXPECT_EQ(actual.value<ParamEditStrcut>().value, QVariant(QStringLiteral("0")));
}

TEST_F(ParamRead, GCodeItemReadsAsText)
{
    struct Row {
        int stored;
        const char *text;
    };
    // The low 16 bits hold the code, the bits above a sub-number: 43 + (4 << 16) = 262187 reads
    // G43.4. Sub-numbers 0 and 1 add no suffix, so 49 + (1 << 16) reads G49.
    const Row rows[] = {{43 + (4 << 16), "G43.4"}, {49 + (1 << 16), "G49"}, {54, "G54"}, {68 + (2 << 16), "G68.2"}};
    for (const Row &row : rows) {
        setItem(kRealTimeStatusParam, kRealTimeGCodeItem, row.stored);
        // All three modes give the same bare text, with no edit record around it.
        for (int mode = 0; mode < 3; ++mode)
            EXPECT_EQ(getParamAttribute(ref(0, kRealTimeStatusParam, 13, 0, 6), 0, 0, ParamFormatMode(mode)),
                      QVariant(QString::fromLatin1(row.text)))
                << row.text << " mode " << mode;
    }
}

TEST_F(ParamRead, RealTimeStatusValueIsTheTimeOfTheRead)
{
    const QVariant first = getParamAttribute(ref(0, kRealTimeStatusParam, 0), 0, 0, ParamFormatDisplay);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"))
                    .match(first.toString()).hasMatch())
        << first.toString().toStdString();
    QVariant second;
    // The text changes once a second, so a wait of up to 3 s covers at least one change.
    EXPECT_TRUE(vornvtest::waitFor([&] {
        second = getParamAttribute(ref(0, kRealTimeStatusParam, 0), 0, 0, ParamFormatDisplay);
        return second != first;
    }, std::chrono::milliseconds(3000)));
    std::lock_guard<std::mutex> lock(paramMutex);
    // The read also stores its result in the table, so the last text returned is the one found
    // there.
    EXPECT_EQ(systemParam[kRealTimeStatusParam].value, second);
}

TEST_F(ParamRead, ShareMemItemsMirrorTheSegment)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // One item more than the segment has doubles, so the last index keeps its stored 0.25 even
        // when attached.
        setGroup(kShareMemParam, QVector<QVariant>(kShareMemDoubleCount + 1, 0.25),
                 QVector<qint32>(kShareMemDoubleCount + 1, ParamTypeReal));
    }
    const ParamItemStruct item3 = ref(0, kShareMemParam, 13, 0, 3);
    EXPECT_EQ(getParamAttribute(item3, 0, 0, ParamFormatRaw), QVariant(0.25)) << "not attached: as stored";

    QSharedMemory segment(vornvtest::uniqueShareMemKey());
    ASSERT_TRUE(segment.create(kShareMemSizeBytes)) << segment.errorString().toStdString();
    const double values[4] = {0.0, 1.0, 2.0, 3.5};
    segment.lock();
    std::memcpy(segment.data(), values, sizeof values);
    segment.unlock();
    setParamShareMemory(&segment);

    // The fourth double, 3.5, replaces the stored 0.25 and is written back into the table, as the
    // next check shows.
    EXPECT_EQ(getParamAttribute(item3, 0, 0, ParamFormatRaw), QVariant(3.5));
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[kShareMemParam].item[3], QVariant(3.5));
    }
    const ParamItemStruct item500 = ref(0, kShareMemParam, 13, 0, kShareMemDoubleCount);
    EXPECT_EQ(getParamAttribute(item500, 0, 0, ParamFormatRaw), QVariant(0.25)) << "past the segment";
    // segment is local, so the pointer has to be withdrawn before it goes out of scope.
    setParamShareMemory(nullptr);
}

TEST_F(ParamRead, RangesByType)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[70].type = ParamTypeReal;
        systemParam[70].min = systemParam[70].max = 4.0;
        systemParam[71].type = ParamTypeInt;
        systemParam[71].min = -1.9;
        systemParam[71].max = 8.9;
        // Same as #71 apart from classify, so the refusal is down to that alone.
        systemParam[72] = systemParam[71];
        systemParam[72].classify = 1001;
        systemParam[73].value = true;              // type 0: bool decides
        systemParam[74].value = QStringLiteral("t");
        systemParam[75].type = ParamTypeOption;
        // An option ranges over its texts: three descriptions give 0 to 2. Item options count the
        // texts in itemunit instead.
        systemParam[75].itemdesc = QVector<QString>(3);
        systemParam[76].type = ParamTypeInt;
        systemParam[76].min = 0.5;                 // truncates to 0 and 0
        systemParam[76].max = 0.9;
    }
    struct Row {
        const char *name;
        ParamItemStruct reference;
        bool ok;
        QVariant min, max;
    };
    // The bool field of the record list gives 0 to 1 although its stored limits are -1000 and
    // 1000.
    const Row rows[] = {
        {"real equal limits", ref(0, 70, 0), false, {}, {}},
        {"integer truncated", ref(0, 71, 0), true, -1, 8},
        {"classify above 1000", ref(0, 72, 0), false, {}, {}},
        {"auto bool", ref(0, 73, 0), true, 0, 1},
        {"auto text", ref(0, 74, 0), false, {}, {}},
        {"option by item count", ref(0, 75, 0), true, 0, 2},
        {"truncated limits equal", ref(0, 76, 0), false, {}, {}},
        {"real item", ref(0, 20, 13, 0, 0), true, -2.7, 3.5},
        {"option item", ref(0, 20, 13, 0, 3), true, 0, 2},
        {"integer item equal limits", ref(0, 20, 13, 0, 1), false, {}, {}},
        {"record field real", ref(0, 60, 13, 0, 24), true, -1000.0, 1000.0},
        {"record field bool", ref(0, 60, 13, 0, 20), true, 0, 1},
        {"other attribute", ref(0, 71, 6), false, {}, {}},
        {"unresolved", ref(0, 10000, 0), false, {}, {}},
    };
    for (const Row &row : rows) {
        // Marker texts show whether a refused call has written: min must still hold its text.
        QVariant min = QStringLiteral("untouched"), max = QStringLiteral("untouched");
        EXPECT_EQ(getParamRange(row.reference, 0, 0, min, max), row.ok) << row.name;
        if (row.ok) {
            EXPECT_EQ(min.userType(), row.min.userType()) << row.name;
            EXPECT_EQ(min, row.min) << row.name;
            EXPECT_EQ(max, row.max) << row.name;
        } else {
            EXPECT_EQ(min, QVariant(QStringLiteral("untouched"))) << row.name;
        }
    }
}

TEST_F(ParamRead, EditTypes)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // With no type set the stored value decides: double gives 2, text 1, bool 6 and int 3.
        systemParam[80].value = 2.5;
        systemParam[81].value = QStringLiteral("s");
        setGroup(82, {true, 3}, {0, 0});
    }
    struct Row {
        const char *name;
        ParamItemStruct reference;
        bool ok;
        int type;
    };
    // Titles and versions have a fixed edit type, so they answer even for number 10000 or an
    // unresolvable source; value and item reads need the parameter itself.
    const Row rows[] = {
        {"title without resolving", ref(0, 10000, 1), true, 1},
        {"itemversion without resolving", ref(1, 50, 20), true, 3},
        {"min has none", ref(0, 105, 6), false, -5},
        {"none attribute", ref(0, 105, -1), false, -5},
        {"value by type", ref(0, 105, 0), true, 3},
        {"auto double value", ref(0, 80, 0), true, 2},
        {"auto text value", ref(0, 81, 0), true, 1},
        {"unresolved value", ref(0, 10000, 0), false, -5},
        {"auto bool item", ref(0, 82, 13, 0, 0), true, 6},
        {"auto int item", ref(0, 82, 13, 0, 1), true, 3},
        {"typed item", ref(0, 20, 13, 0, 3), true, 4},
        {"record field type", ref(0, 60, 13, 0, 21), true, 7},
        {"record past records", ref(0, 60, 13, 0, 60), false, -5},
        {"attribute past 20", ref(0, 20, 33, 0, 1), true, 3},
    };
    for (const Row &row : rows) {
        // -5 is no type in use here; finding it afterwards shows that a refused call left the
        // argument alone.
        int type = -5;
        EXPECT_EQ(getParamEditType(row.reference, 0, 0, type), row.ok) << row.name;
        EXPECT_EQ(type, row.type) << row.name;
    }
}

TEST_F(ParamRead, WriteReferenceWithoutSelectorGrowsTheGroupExceptOutputs)
{
    // Held across all calls, as resolveItemIndex reads and grows the table.
    std::lock_guard<std::mutex> lock(paramMutex);
    // The third argument asks for a write: with no selector it appends, so four items give index 4
    // and a length of 5.
    EXPECT_EQ(resolveItemIndex(ref(0, 20, 13), 20, true, 0, 0), 4);
    EXPECT_EQ(systemParam[20].itemdesc.size(), 5);
    EXPECT_EQ(systemParam[20].item.size(), 5);
    setGroup(kOutputStatesParam, {0, 1}, {3, 3});
    // The outputs group does not grow for such a write: the index is -1 and both entries stay as
    // they are in number.
    EXPECT_EQ(resolveItemIndex(ref(0, kOutputStatesParam, 13), kOutputStatesParam, true, 0, 0), -1);
    EXPECT_EQ(systemParam[kOutputStatesParam].itemdesc.size(), 2);
    EXPECT_EQ(resolveItemIndex(ref(0, 20, 13), 20, false, 0, 0), 1) << "reads take the own value";
}
