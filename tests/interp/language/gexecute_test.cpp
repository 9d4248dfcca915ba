// The run-control object: the file records of an interpreter, the state a fresh object starts
// with and the hook defaults that have behaviour of their own.
#include "interp/language/gexecute.h"
#include "param/parselist.h"
#include "support/paramtable.h"

#include <QString>
#include <gtest/gtest.h>

namespace {

// Checks the static parts of GExecute that need no running program: the parameter records set up
// for each interpreter, the values of a fresh object and the default hooks. The record tests read
// systemParam directly under paramMutex after setUpFileRecords has filled it. The hook tests bind
// an object to a scratch flag record and read the effects back through runFlagOn and ParamHandle.
class FileRecords : public ::testing::Test {
protected:
    void SetUp() override { vornvtest::resetParamTable(); }
    void TearDown() override { vornvtest::resetParamTable(); }
};

TEST_F(FileRecords, EachInterpreterTitlesAndTypesItsSixRecords)
{
    const char *const titles[] = {"解析文件", "当前解析中文件", "解析库文件形式", "加工文件", "MDI文件", "MDI路径"};
    const struct {
        // The first three blocks of six follow each other from 400, while that of interpreter 3
        // starts at 450, so no single formula covers all four.
        int interpreter;
        int first;
    } rows[] = {{0, 400}, {1, 406}, {2, 412}, {3, 450}};
    for (const auto &row : rows)
        GExecute::setUpFileRecords(row.interpreter);
    // Taken only after the set-up calls, because the loops below read the shared table directly
    // instead of through ParamHandle.
    std::lock_guard<std::mutex> lock(paramMutex);
    for (const auto &row : rows) {
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(row.first + i);
            const SystemParamStruct &record = systemParam[row.first + i];
            EXPECT_EQ(record.title, QString::number(row.interpreter) + QStringLiteral("号解释器") + QString::fromUtf8(titles[i]));
            // The last record of each block holds a path and has type 8; the five before it hold
            // files and have type 7.
            EXPECT_EQ(record.type, i == 5 ? 8 : 7);
            EXPECT_EQ(record.classify, 1);
            EXPECT_EQ(record.channel, row.interpreter);
            // The value must be an empty string and not an invalid QVariant, which toString()
            // alone would not tell apart.
            EXPECT_EQ(record.value.userType(), int(QMetaType::QString));
            EXPECT_TRUE(record.value.toString().isEmpty());
        }
    }
    // The gap between the blocks of interpreters 2 and 3 must stay untouched.
    for (int number = 418; number <= 449; ++number)
        EXPECT_TRUE(systemParam[number].title.isNull()) << number;
}

TEST_F(FileRecords, InterpretersBeyondTheFourOfTheProcessHaveNone)
{
    // One past the last valid number and one below the first: both calls must return without
    // writing a title.
    GExecute::setUpFileRecords(4);
    GExecute::setUpFileRecords(-1);
    std::lock_guard<std::mutex> lock(paramMutex);
    // Covers the valid blocks and some records beyond them, where an unchecked index could land.
    for (int number = 400; number <= 470; ++number)
        EXPECT_TRUE(systemParam[number].title.isNull()) << number;
}

// A run started before the consumer's first poll waits for an idle consumer: a fresh object
// must already read idle.
TEST(RunControl, ConsumerReadsIdleBeforeItsFirstPoll)
{
    GExecute run;
    EXPECT_EQ(run.consumerIdle.load(), 1);
    EXPECT_EQ(run.lastShownPosition, -1);
    EXPECT_FALSE(run.runTimer.isValid());
}

class RunControlHooks : public ::testing::Test {
protected:
    static constexpr int kRunFlags = 8710;  // scratch record for the run-flag block
    void SetUp() override
    {
        vornvtest::resetParamTable();
        std::lock_guard<std::mutex> lock(paramMutex);
        // The items must exist before the hooks store into them: 23 run flags here and six axis
        // directions in record 320.
        systemParam[kRunFlags].item = QVector<QVariant>(23, QVariant(false));
        systemParam[320].item = QVector<QVariant>(6, QVariant(0.0));
    }
    void TearDown() override { vornvtest::resetParamTable(); }
};

TEST_F(RunControlHooks, RequestsSetTheirRunFlagsAndDirectionsFollowTheSegment)
{
    GExecute run;
    run.bindRunFlags(kRunFlags);
    run.requestPause();
    EXPECT_TRUE(run.runFlagOn(2));
    EXPECT_FALSE(run.runFlagOn(1));
    run.requestReset();
    EXPECT_TRUE(run.runFlagOn(1));

    PARSELIST segment;
    // Any nonzero byte counts as true, which the 7 on the last axis checks.
    const quint8 directions[6] = {1, 0, 1, 0, 0, 7};
    std::copy(std::begin(directions), std::end(directions), std::begin(segment.axisDirection));
    run.setAxisDirections(&segment);
    // A null segment is ignored, so the directions stored by the call before it must still be
    // there.
    run.setAxisDirections(nullptr);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(ParamHandle(320, axis).value(), QVariant(directions[axis] != 0)) << axis;

    run.repeatLimit = 3;
    run.resetRepeatLimit();
    EXPECT_EQ(run.repeatLimit, 10000);
}

} // namespace
