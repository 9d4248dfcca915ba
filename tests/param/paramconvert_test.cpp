/*
 * Checks how a stored value is turned into display text, an edit record or a raw value, and how a
 * value is found in a sorted list. The table-driven conversion tests state the expected result
 * through plain() or edit() and compare it in expectForm(). The unit selection lives in the global
 * parameter table, so the fixture resets that table before and after a test, and
 * setUnitSelection() changes it under paramMutex.
 */
#include "param/constants.h"
#include "param/paramconvert.h"
#include "param/systemparam.h"
#include "support/paramtable.h"

#include <QRect>
#include <gtest/gtest.h>

namespace {

// The expected form: a plain value, or an edit record {type, value}.
struct Expect {
    QVariant plain;
    // Decides which fields count: plain alone when false, editType and editValue when true.
    bool isEdit = false;
    int editType = 0;
    QVariant editValue;
};
Expect plain(const QVariant &v) { return {v, false, 0, QVariant()}; }
Expect edit(int type, const QVariant &v) { return {QVariant(), true, type, v}; }

void expectForm(const QVariant &actual, const Expect &e, const char *name)
{
    SCOPED_TRACE(name);
    if (!e.isEdit) {
        // Types are compared as well because QVariant equality may convert: a number in the wrong
        // numeric type could still equal the expected one.
        EXPECT_EQ(actual.userType(), e.plain.userType());
        EXPECT_EQ(actual, e.plain);
        return;
    }
    // Fatal, because value() would otherwise return a default record for a wrong type and report
    // misleading differences.
    ASSERT_EQ(actual.userType(), paramEditStrcutTypeId());
    const ParamEditStrcut record = actual.value<ParamEditStrcut>();
    EXPECT_EQ(record.type, e.editType);
    EXPECT_EQ(record.value.userType(), e.editValue.userType());
    EXPECT_EQ(record.value, e.editValue);
}

class ParamConvert : public ::testing::Test {
protected:
    void SetUp() override { vornvtest::resetParamTable(); }
    void TearDown() override { vornvtest::resetParamTable(); }
    void setUnitSelection(bool inch)
    {
        // Takes the mutex itself, so the caller must not hold it; a std::mutex cannot be locked
        // twice by one thread.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kMotionParam].item.resize(kUnitSelectionItem + 1);
        systemParam[kMotionParam].item[kUnitSelectionItem] = inch;
    }
};

} // namespace

TEST_F(ParamConvert, ConvertsByTypeAndForm)
{
    struct Row {
        const char *name;
        QVariant value;
        int type;
        int mode;
        Expect expected;
    };
    // Modes 0, 1 and 2 ask for the display, edit and raw form; type 0 goes by the type of the
    // value. Durations split seconds into days, hours, minutes and seconds: 3725 = 1 * 3600 + 2 *
    // 60 + 5 gives 00:01:02:05, and the day part may grow past two digits. With the unknown mode 7
    // an integer gives an invalid QVariant, while text and bool pass through.
    const Row rows[] = {
        {"auto bool stays bool", true, 0, 0, plain(true)},
        {"auto double display", 2.5, 0, 0, plain(QStringLiteral("2.500"))},
        {"auto double raw", 2.5, 0, 2, plain(2.5)},
        {"auto int edit", 7, 0, 1, edit(3, 7)},
        {"text int edit", 7, 1, 1, edit(1, QStringLiteral("7"))},
        {"record list edit", 3, 9, 1, edit(4, 3)},
        {"text as integer raw", QStringLiteral("abc"), 3, 2, plain(0)},
        {"invalid auto display", QVariant(), 0, 0, plain(QString())},
        {"invalid auto raw", QVariant(), 0, 2, plain(QString())},
        {"invalid auto edit", QVariant(), 0, 1, edit(1, QString())},
        {"rect display", QRect(10, 20, 30, 40), 0, 0, plain(QStringLiteral("rect(x:10,y:20,width:30,height:40)"))},
        {"rect edit", QRect(10, 20, 30, 40), 0, 1, plain(QRect(10, 20, 30, 40))},
        {"rect raw", QRect(10, 20, 30, 40), 0, 2, plain(QRect(10, 20, 30, 40))},
        {"byte array unchanged", QByteArray("ab"), 0, 0, plain(QByteArray("ab"))},
        {"duration display", 3725, 15, 0, plain(QStringLiteral("00:01:02:05"))},
        {"duration edit raw value", 3725, 15, 1, plain(3725)},
        {"duration raw", 3725, 15, 2, plain(3725)},
        {"duration day", 90061, 15, 0, plain(QStringLiteral("01:01:01:01"))},
        {"duration past 99 days", 100 * 86400, 15, 0, plain(QStringLiteral("100:00:00:00"))},
        {"unknown type as text", 5, 20, 1, edit(15, QStringLiteral("5"))},
        {"unknown type display", 5, 20, 0, plain(QStringLiteral("5"))},
        {"real display", 1.5, 2, 0, plain(QStringLiteral("1.500"))},
        {"real edit", 1.5, 2, 1, edit(2, 1.5)},
        {"integer display", 42, 3, 0, plain(QStringLiteral("42"))},
        {"option edit", 2, 4, 1, edit(4, 2)},
        {"check edit", 1, 11, 1, edit(11, 1)},
        {"progress edit", 50, 13, 1, edit(13, 50)},
        {"bool edit", 1, 6, 1, edit(6, true)},
        {"file path edit", QStringLiteral("/a.nc"), 7, 1, edit(7, QStringLiteral("/a.nc"))},
        {"integer unknown mode", 5, 3, 7, plain(QVariant())},
        {"text unknown mode", QStringLiteral("t"), 1, 7, plain(QStringLiteral("t"))},
        {"bool unknown mode", true, 6, 7, plain(true)},
        {"auto long long as text", qlonglong(9), 0, 0, plain(QStringLiteral("9"))},
    };
    for (const Row &row : rows)
        expectForm(convertParamValue(row.value, ParamType(row.type), ParamFormatMode(row.mode)), row.expected, row.name);
}

TEST_F(ParamConvert, RealDecimalsFollowUnitSelectionAtEachCall)
{
    std::unique_lock<std::mutex> lock(paramMutex);  // callers hold the lock
    EXPECT_EQ(convertParamValue(2.5, ParamTypeAuto, ParamFormatDisplay), QVariant(QStringLiteral("2.500")));
    // setUnitSelection() locks the same mutex, so the lock is given up around the call. The 4
    // decimals afterwards show that the selection is read anew and not kept from the first call.
    lock.unlock();
    setUnitSelection(true);
    lock.lock();
    EXPECT_EQ(convertParamValue(2.5, ParamTypeAuto, ParamFormatDisplay), QVariant(QStringLiteral("2.5000")));
    EXPECT_EQ(formatParamReal(1.5, ParamFormatEdit, ParamTypeText).value<ParamEditStrcut>().value,
              QVariant(QStringLiteral("1.5000")));
}

TEST_F(ParamConvert, FormattersPickTheEditRecordType)
{
    struct Row {
        const char *name;
        QVariant actual;
        Expect expected;
    };
    // An integer keeps the requested types 5 and 10 but gets 3 for the real type 2, and text gets
    // 1 for type 4, so the record type fits the value it holds.
    const Row rows[] = {
        {"int free text", formatParamInt(5, ParamFormatEdit, ParamType(5)), edit(5, QStringLiteral("5"))},
        {"int real kind", formatParamInt(5, ParamFormatEdit, ParamType(2)), edit(3, 5)},
        {"int button", formatParamInt(5, ParamFormatEdit, ParamType(10)), edit(10, 5)},
        {"text option kind", formatParamText(QStringLiteral("a"), ParamFormatEdit, ParamType(4)), edit(1, QStringLiteral("a"))},
        {"text duration kind", formatParamText(QStringLiteral("a"), ParamFormatEdit, ParamType(15)), edit(15, QStringLiteral("a"))},
        {"real unknown mode", formatParamReal(1.0, ParamFormatMode(3), ParamTypeReal), plain(QVariant())},
        {"bool display", formatParamBool(false, ParamFormatDisplay), plain(false)},
    };
    for (const Row &row : rows)
        expectForm(row.actual, row.expected, row.name);
}

TEST(FindSortedInt, FindsFirstOrLastOfARun)
{
    // The search relies on ascending order. For the run of threes at indexes 1 to 3 the flag picks
    // index 1 or 3; for a single match it makes no difference, and an absent value gives -1.
    QVector<int> runs{1, 3, 3, 3, 7};
    QVector<int> empty;
    QVector<int> single{4};
    struct Row {
        const char *name;
        QVector<int> *vector;
        int value;
        bool first;
        int expected;
    };
    const Row rows[] = {
        {"first of run", &runs, 3, true, 1},
        {"last of run", &runs, 3, false, 3},
        {"absent between", &runs, 4, true, -1},
        {"absent below", &runs, 0, false, -1},
        {"absent above", &runs, 8, true, -1},
        {"last element", &runs, 7, true, 4},
        {"first element", &runs, 1, false, 0},
        {"empty", &empty, 3, true, -1},
        {"single", &single, 4, false, 0},
    };
    for (const Row &row : rows)
        EXPECT_EQ(findSortedInt(row.value, *row.vector, row.first), row.expected) << row.name;
}
