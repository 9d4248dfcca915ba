// The block record of consecutive statements: every word is the statement's value whatever
// the record held before, down to the type and the sign of zero.
#include "interp/language/gcode_driver.h"
#include "support/indexrundriver.h"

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

// A statement read from another file takes its words but keeps the previous statement's modal
// row, text values on either side included.
TEST(BlockSnapshot, StatementFromAnotherFileKeepsTheModalRowOfTheLastMainFileStatement)
{
    gcode_driver driver;
    driver.inMainFile = true;
    driver.wordModal[WordY] = QVariant(QStringLiteral("before"));
    driver.wordModal[WordZ] = QVariant(2.5);
    driver.snapshotBlockContext();
    ASSERT_EQ(driver.currentBlock.wordsBefore[WordY], QVariant(QStringLiteral("before")));

    driver.inMainFile = false;
    driver.wordModal[WordY] = QVariant(7.0);
    driver.wordModal[WordZ] = QVariant(QStringLiteral("modal"));
    driver.wordGiven[WordX] = 1;
    driver.wordValue[WordX] = QVariant(QStringLiteral("given"));
    driver.snapshotBlockContext();
    const PARSEBLOCK &block = driver.currentBlock;
    EXPECT_TRUE(block.subFile);
    EXPECT_TRUE(sameBits(block.words[WordX], QVariant(QStringLiteral("given"))));
    EXPECT_TRUE(sameBits(block.words[WordY], QVariant(7.0)));
    EXPECT_TRUE(sameBits(block.words[WordZ], QVariant(QStringLiteral("modal"))));
    EXPECT_TRUE(sameBits(block.wordsBefore[WordY], QVariant(QStringLiteral("before"))));
    EXPECT_TRUE(sameBits(block.wordsBefore[WordZ], QVariant(2.5)));

    // Back in the main file both rows follow again.
    driver.inMainFile = true;
    driver.wordGiven[WordX] = 0;
    driver.snapshotBlockContext();
    EXPECT_TRUE(sameBits(block.words[WordX], QVariant()));
    EXPECT_TRUE(sameBits(block.wordsBefore[WordY], QVariant(7.0)));
    EXPECT_TRUE(sameBits(block.wordsBefore[WordZ], QVariant(QStringLiteral("modal"))));
}

// Keeps the block record of every executed block.
class SnapshotDriver : public langtest::IndexRunDriver {
public:
    std::vector<PARSEBLOCK> seen;
    int executeBlock(BlockStatementStruct &statement, qint32 line, qint64 filePosition) override
    {
        seen.push_back(currentBlock);
        return IndexRunDriver::executeBlock(statement, line, filePosition);
    }
};

class MainFileReturn : public ::testing::Test, public langtest::IndexRunFixture {
protected:
    SnapshotDriver driver;
};

// Lines 1 to 11 move, line 12 calls into a library file, whose blocks resume at line 13.
TEST_F(MainFileReturn, CallFromLine12OfTheMainFileResumesAtLine13)
{
    const QString library = write("slibA.nc", "O9500\nG1 Y1\nM98 P9501\nM99\nO9501\nG1 Y2\nM99\n");
    QByteArray main;
    for (int line = 1; line <= 11; ++line)
        main += "G1 X" + QByteArray::number(line) + "\n";
    const int callEnd = main.size() + int(strlen("M98 P9500\n"));
    main += "M98 P9500\nG1 X12\nM30\nO10030\nM99\n";
    const QString path = write("main.nc", main);
    bind(driver);
    ASSERT_EQ(indexFile(driver, library), 0);
    ASSERT_EQ(indexFile(driver, path), 0);
    ASSERT_EQ(executeFile(driver, path), 0);
    int libraryBlocks = 0;
    for (const PARSEBLOCK &block : driver.seen) {
        if (!block.subFile)
            continue;
        ++libraryBlocks;
        EXPECT_EQ(block.mainLine, 13);  // nested calls report the outermost one
        EXPECT_EQ(block.mainPosition, callEnd);
    }
    EXPECT_EQ(libraryBlocks, 2);
}

// The walk stops where the chain of callers ends, or goes round, before the main file: the
// fields keep what the previous statement left.
TEST_F(MainFileReturn, BrokenChainLeavesTheFieldsUnset)
{
    const QString path = write("main.nc", "M30\n");
    const QByteArray other = QFile::encodeName(write("other.nc", "M99\n"));
    bind(driver);
    driver.mainFileRecord.store(QVariant(path));
    driver.addProgramBlock(7001, 0, 0, QString::fromLocal8Bit(other));
    driver.addProgramBlock(7002, 0, 0, QString::fromLocal8Bit(other));
    // 7001 was called from 7002 and 7002 from 7001, both in the other file.
    driver.pushCallFrame(7001, 7002, 1, 1, 5, nullptr, nullptr, 3, QString::fromLocal8Bit(other));
    driver.pushCallFrame(7002, 7001, 1, 1, 9, nullptr, nullptr, 4, QString::fromLocal8Bit(other));
    const struct {
        const char *name;
        int program;
    } rows[] = {{"program without a block", 7999}, {"callers in a circle", 7001}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        driver.inMainFile = false;
        driver.currentProgram = row.program;
        driver.currentBlock.mainLine = 77;
        driver.currentBlock.mainPosition = 777;
        driver.snapshotBlockContext();
        EXPECT_TRUE(driver.currentBlock.subFile);
        EXPECT_EQ(driver.currentBlock.mainLine, 77);
        EXPECT_EQ(driver.currentBlock.mainPosition, 777);
    }
}

} // namespace
