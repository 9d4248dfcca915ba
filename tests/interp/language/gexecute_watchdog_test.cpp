// The run-state check of the watchdog and the soft-limit check of the simulated motion, on
// an interpreter object whose run flags are a scratch record.
#include "interp/language/gexecute.h"

#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"

#include <gtest/gtest.h>

namespace {

// Checks two routines directly, without a running program: checkRunState, which turns request
// flags into states, and checkSoftLimit, which turns a position into an error code. The fixture
// clears the flag record and fills the error texts before each test. Both routines keep state
// between calls, in the flags or in the last error code, so the order of the calls within a test
// matters.
constexpr int kFlags = 8630;

class FlagInterpreter : public GExecute {
public:
    FlagInterpreter() { bindRunFlags(kFlags); }
};

class RunStateCheck : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        for (int item = 0; item < 23; ++item)
            vornvtest::setItem(kFlags, item, false);
        // Gives each code below 50 a text, which includes the soft-limit codes 42 to 47.
        for (int code = 0; code < 50; ++code)
            vornvtest::setItem(kErrorTextParam, code, QStringLiteral("E%1").arg(code));
    }
    void TearDown() override { vornvtest::resetParamTable(); }
    bool flag(int item) const { return ParamHandle(kFlags, item).toBool(); }
    void set(int item, bool on) { ParamHandle(kFlags, item).store(on); }
    FlagInterpreter run;
};

// Items 1 and 2 are the reset and pause requests, 3 is started, 6 terminated and 7 paused. A call
// takes one request, reset before pause, and clears only that one. A reset drops the paused state
// only if the run has started, and the return value tells whether a request was taken.
TEST_F(RunStateCheck, RequestsBecomeStatesResetFirst)
{
    const struct {
        const char *name;
        bool reset, pause, started, pausedBefore;
        bool handled, resetAfter, pauseAfter, terminated, paused;
    } rows[] = {
        {"reset while running paused", true, false, true, true, true, false, false, true, false},
        {"reset while not started keeps the pause", true, false, false, true, true, false, false, true, true},
        {"pause while running", false, true, true, false, true, false, false, false, true},
        {"reset wins, pause waits", true, true, true, false, true, false, true, true, false},
        {"nothing pending", false, false, true, false, false, false, false, false, false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        set(1, row.reset);
        set(2, row.pause);
        set(3, row.started);
        set(6, false);
        set(7, row.pausedBefore);
        EXPECT_EQ(run.checkRunState(), row.handled);
        EXPECT_EQ(flag(1), row.resetAfter);
        EXPECT_EQ(flag(2), row.pauseAfter);
        EXPECT_EQ(flag(6), row.terminated);
        EXPECT_EQ(flag(7), row.paused);
    }
    // The pause that waited is taken in the next period.
    set(2, true);
    EXPECT_TRUE(run.checkRunState());
    EXPECT_TRUE(flag(7));
}

TEST_F(RunStateCheck, SoftLimitReportsFortyTwoPlusAxisOnce)
{
    for (int axis = 0; axis < 6; ++axis) {
        // Items 0 to 5 switch the limit per axis, 6 to 11 hold the lower bounds and 12 to 17 the
        // upper ones.
        vornvtest::setItem(kAxisSoftLimitParam, axis, axis != 1);  // Y off
        vornvtest::setItem(kAxisSoftLimitParam, 6 + axis, -10.0);
        vornvtest::setItem(kAxisSoftLimitParam, 12 + axis, 10.0);
    }
    PARSELIST segment;
    segment.block.line = 7;
    segment.block.position = 120;
    // A position exactly on a bound is still allowed, at 10.0 as well as at -10.0.
    run.checkSoftLimit(&segment, 0, 10.0);
    run.checkSoftLimit(&segment, 0, -10.0);
    run.checkSoftLimit(&segment, 1, 500.0);
    // An axis index past the last of the six and a null segment are both ignored.
    run.checkSoftLimit(&segment, 6, 500.0);
    run.checkSoftLimit(nullptr, 0, 500.0);
    EXPECT_EQ(run.lastErrorCode.load(), 0) << "limits are inside; Y is off";

    // Just past the upper bound on axis 2 gives 42 + 2 = 44, with line and position taken from the
    // segment's block.
    run.checkSoftLimit(&segment, 2, 10.001);
    EXPECT_EQ(run.lastErrorCode.load(), 44);
    EXPECT_EQ(run.lastErrorLine, 7);
    EXPECT_EQ(run.lastErrorPosition, 120);
    // Would be code 42, but the code already standing blocks a new report.
    run.checkSoftLimit(&segment, 0, -11.0);
    EXPECT_EQ(run.lastErrorCode.load(), 44) << "one violation, one report";

    // Once the code is cleared the next violation is reported again: axis 5 gives 42 + 5 = 47.
    run.clearLastErrorCode();
    run.checkSoftLimit(&segment, 5, -10.5);
    EXPECT_EQ(run.lastErrorCode.load(), 47);
}

} // namespace
