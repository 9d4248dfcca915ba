// Typed reads through ParamHandle: the in-place conversions must give exactly what QVariant's
// own toDouble, toInt and toBool give, for every kind of value an item can hold.
#include "param/systemparam.h"

#include <gtest/gtest.h>

#include <QString>
#include <QVariant>
#include <mutex>

namespace {

constexpr int kRecord = 77;

struct ValueRow {
    const char *name;
    QVariant value;
};

// The lock is released on return, so the handle reads that follow run while the test does not hold
// paramMutex.
void setItems(const QVector<QVariant> &items)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[kRecord].item = items;
}

// The record is shared with the other tests of the program: leave it empty.
class SystemParamReads : public ::testing::Test {
protected:
    // Only the item list needs clearing, since these tests change nothing else in the record.
    void TearDown() override { setItems({}); }
};

TEST_F(SystemParamReads, TypedReadsEqualQVariantConversions)
{
    // The halves of both signs tell rounding from truncation and show which way each half goes.
    // 1e12 and 2^40 do not fit an int, so toInt must match QVariant there too, whatever it gives.
    const ValueRow rows[] = {
        {"double", QVariant(12.75)},
        {"negative half", QVariant(-2.5)},
        {"positive half", QVariant(2.5)},
        {"large double", QVariant(1e12)},
        {"int", QVariant(-7)},
        {"bool true", QVariant(true)},
        {"bool false", QVariant(false)},
        {"uint", QVariant(3u)},
        {"long long", QVariant(qlonglong(1) << 40)},
        {"number text", QVariant(QStringLiteral("2.5"))},
        {"plain text", QVariant(QStringLiteral("abc"))},
        {"true text", QVariant(QStringLiteral("true"))},
        {"invalid", QVariant()},
    };
    for (const ValueRow &row : rows) {
        // The invalid filler at index 0 puts the value at index 1, so a read that ignored the
        // index would miss it. The list ends there, which leaves two of the three doubles
        // requested below past its end.
        setItems({QVariant(), row.value});
        const ParamHandle handle(kRecord, 1);
        EXPECT_EQ(handle.toDouble(), row.value.toDouble()) << row.name;
        EXPECT_EQ(handle.toInt(), row.value.toInt()) << row.name;
        EXPECT_EQ(handle.toBool(), row.value.toBool()) << row.name;
        // Starting from -1.0 proves that the zeros expected past the group were written by the
        // call and not left over.
        double out[3] = {-1.0, -1.0, -1.0};
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            paramItemDoublesLocked(kRecord, 1, 3, out);
        }
        EXPECT_EQ(out[0], row.value.toDouble()) << row.name;
        EXPECT_EQ(out[1], 0.0) << row.name << ": past the group";
        EXPECT_EQ(out[2], 0.0) << row.name << ": past the group";
    }
}

TEST_F(SystemParamReads, UnresolvedHandlesReadZero)
{
    setItems({QVariant(5.0)});
    // In turn: a default handle, item 1 of a list that has only item 0, a negative item, and a
    // record number one past the last.
    const ParamHandle unresolved[] = {ParamHandle(), ParamHandle(kRecord, 1), ParamHandle(kRecord, -2),
                                      ParamHandle(kParamCount, 0)};
    for (const ParamHandle &handle : unresolved) {
        EXPECT_EQ(handle.toDouble(), 0.0) << handle.number << "/" << handle.item;
        EXPECT_EQ(handle.toInt(), 0) << handle.number << "/" << handle.item;
        EXPECT_FALSE(handle.toBool()) << handle.number << "/" << handle.item;
    }
    double out[2] = {-1.0, -1.0};
    std::lock_guard<std::mutex> lock(paramMutex);
    // Record number -1 must still overwrite both doubles with 0.0.
    paramItemDoublesLocked(-1, 0, 2, out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
}

}  // namespace
