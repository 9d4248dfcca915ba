// The block record of consecutive statements: every word is the statement's value whatever
// the record held before, down to the type and the sign of zero.
#include "interp/language/gcode_driver.h"

#include <QString>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

bool sameBits(const QVariant &a, const QVariant &b)
{
    if (a.type() != b.type() || a.isNull() != b.isNull())
        return false;
    if (a.type() != QVariant::Double)
        return a == b;
    const double x = a.toDouble();
    const double y = b.toDouble();
    return std::memcmp(&x, &y, sizeof x) == 0;
}

TEST(BlockSnapshot, RepeatedSnapshotsFollowEveryChangeOfValueTypeAndSign)
{
    struct Row {
        const char *name;
        QVariant value;
    };
    const Row rows[] = {
        {"double", QVariant(1.5)},
        {"same double", QVariant(1.5)},
        {"int with the same number", QVariant(1)},
        {"bool", QVariant(true)},
        {"positive zero", QVariant(0.0)},
        {"negative zero", QVariant(-0.0)},
        {"text", QVariant(QStringLiteral("a"))},
        {"same text", QVariant(QStringLiteral("a"))},
        {"invalid", QVariant()},
        {"NaN", QVariant(std::nan(""))},
        {"double again", QVariant(2.0)},
    };
    gcode_driver driver;
    driver.inMainFile = true;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        driver.wordModal[WordY] = row.value;   // taken when Y is not given
        driver.wordGiven[WordX] = 1;            // X is given in every statement
        driver.wordValue[WordX] = row.value;
        driver.snapshotBlockContext();
        EXPECT_TRUE(sameBits(driver.currentBlock.words[WordX], row.value));
        EXPECT_TRUE(sameBits(driver.currentBlock.words[WordY], row.value));
        EXPECT_TRUE(sameBits(driver.currentBlock.wordsBefore[WordY], row.value));
    }
}

} // namespace
