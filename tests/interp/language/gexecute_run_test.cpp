// The run of one program on the calling thread: its start state, the start hook chosen by the
// special program's name, the clean-up after each way a run ends, and the storage roots of
// the machining file.
#include "interp/language/support/programrunfixture.h"

#include "interp/language/languagetexts.h"
#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QDir>
#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace programrun;

namespace {

// Runs tiny programs from a temporary folder through runProgram and compares the hooks reached,
// which HookRecorder logs as strings in call order. The fixture resets and configures the
// parameter table; a test then sets run flags and motion items, runs, and checks the log and the
// state left behind. A fresh start logs the position sync before its start hook, while a run from
// a start line logs no sync, which decides where the tests look in the list. The last two tests
// call startFile and remapStoragePath directly.
constexpr int kMachiningFile = kFileRecords + 3;
constexpr int kMdiFile = kFileRecords + 4;

// Records the hooks a run reaches, in order.
class HookRecorder : public RunInterpreter {
public:
    std::vector<std::string> calls;
    void onRunStart() override { calls.push_back("run"); }
    void onSimulationStart() override { calls.push_back("simulation"); }
    void onHomeProgram() override { calls.push_back("home"); }
    void onGotoZProgram() override { calls.push_back("gotoz"); }
    void onProbeProgram() override { calls.push_back("probe"); }
    void onAutoMeasureProgram() override { calls.push_back("measure"); }
    void onOtherProgram() override { calls.push_back("other"); }
    void saveBreakpoint(int index) override { calls.push_back("break" + std::to_string(index)); }
    // The speed is cut to an integer so the log entry has one exact spelling, such as
    // "spindle3@1200", or "spindle5@0" for a stop.
    double setSpindle(int code, double speed) override
    {
        calls.push_back("spindle" + std::to_string(code) + "@" + std::to_string(int(speed)));
        return 0.0;
    }
    void syncMachinePosition(bool) override { calls.push_back("sync"); }
};

bool flag(int item) { return ParamHandle(kRunFlagsParam, item).toBool(); }
void setFlag(int item, bool on) { ParamHandle(kRunFlagsParam, item).store(on); }

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before configureParameters, since a reset afterwards would wipe what that has
        // set up.
        vornvtest::resetParamTable();
        configureParameters();
        program = folder.writeFile(QStringLiteral("p.nc"), "#1 = 1\n");
    }
    void TearDown() override { vornvtest::resetParamTable(); }
    vornvtest::TempAppFolder folder;
    QString program;
    HookRecorder run;
};

// The four plain names match whole, so "safez.nc.bak" falls to the other hook, and they lead to
// the run or simulation hook depending on the flag. "home" matches as a prefix and by case:
// "homeXY.nc" is taken, "Home.nc" is not. A name that is not special goes to the other hook even
// in simulation.
TEST_F(ProgramRun, MdiNameChoosesTheStartHook)
{
    const struct {
        const char *name;
        bool simulating;
        const char *hook;
    } rows[] = {
        {"safez.nc", false, "run"},        {"array.nc", true, "simulation"}, {"pause.nc", false, "run"},
        {"rtnbreak.nc", true, "simulation"}, {"home", false, "home"},        {"homeXY.nc", false, "home"},
        {"Home.nc", false, "other"},       {"gotoz2.nc", false, "gotoz"},     {"probe.nc", false, "probe"},
        {"AutoMeasure1.nc", false, "measure"}, {"safez.nc.bak", false, "other"}, {"x.nc", true, "other"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        run.calls.clear();
        setFlag(kMdiItem, true);
        setFlag(kSimulationItem, row.simulating);
        // Only this stored name varies the choice; the program executed is the same p.nc in each
        // row.
        ParamHandle(kMdiFile).store(QString::fromLatin1(row.name));
        run.runProgram(program);
        ASSERT_FALSE(run.calls.empty());
        EXPECT_EQ(run.calls.at(1), row.hook) << "after the position sync of a fresh start";
    }
}

// Work system n from 1 to 6 maps to group code 53 + n, so 3 gives 56, and 0 gives 92. For tool
// length the RTCP item wins and gives 43.4; without it 49 stays 49, and a leftover 43.4 becomes
// plain 43.
TEST_F(ProgramRun, FreshStartTakesItsGroupsFromTheStatus)
{
    const struct {
        int workSystem;
        int lengthCode;
        bool rtcp;
        int workGroup;
        int lengthGroup;
    } rows[] = {
        {0, 49, false, 92, 49},
        {3, 43, false, 56, 43},
        {1, 49, true, 54, kGCode43_4},
        {6, kGCode43_4, false, 59, 43},
    };
    ParamHandle(kMachiningFile).store(program);
    for (const auto &row : rows) {
        SCOPED_TRACE(row.workSystem);
        setItem(kMotionStatusParam, 4, row.workSystem);
        setItem(kMotionStatusParam, 6, row.lengthCode);
        setMotion(39, row.rtcp);
        // An empty program executes no block, so the groups read below are still those of the
        // start state.
        run.runProgram(folder.writeFile(QStringLiteral("empty.nc"), ""));
        EXPECT_EQ(run.gCodePrevious[GroupWorkOffset], row.workGroup);
        EXPECT_EQ(run.gCodePrevious[GroupToolLength], row.lengthGroup);
        EXPECT_EQ(run.gCodePrevious[GroupMotion], 1);
        EXPECT_EQ(run.repeatLimit, 10000);
    }
}

TEST_F(ProgramRun, DefaultSpindleOnlyForAFreshRealMachiningRun)
{
    setMotion(gcode::kSpindleSpeedSourceItem, true);
    setMotion(gcode::kDefaultSpindleSpeedItem, 1200);
    run.runProgram(program);
    // The spindle is started after the start hook, clockwise and at the configured 1200.
    EXPECT_EQ(run.calls, (std::vector<std::string>{"sync", "run", "spindle3@1200"}));
    // The default start is remembered like a programmed M03.
    EXPECT_EQ(run.mCodePrevious[MGroupSpindle], 3);
    EXPECT_EQ(run.pendingActions & 1, 1);

    run.calls.clear();
    // The spindle settings stay as they were, so the missing spindle call is due to simulation
    // alone.
    setFlag(kSimulationItem, true);
    run.runProgram(program);
    EXPECT_EQ(run.calls, (std::vector<std::string>{"sync", "simulation"}));
}

// A run leaves the start-line state cleared whatever its end; a paused machining run leaves a
// break snapshot, a terminated one (paused or not) stops the spindle and leaves none.
TEST_F(ProgramRun, EndOfRunCleansUpByHowItEnded)
{
    const struct {
        const char *name;
        bool paused, terminated, simulating;
        std::vector<std::string> after;  // hooks after the start hook
        int passes;
    } rows[] = {
        {"finished", false, false, false, {}, 1},
        {"paused", true, false, false, {"break0"}, 0},
        {"paused in simulation", true, false, true, {"break0", "spindle5@0"}, 0},
        {"terminated while paused", true, true, false, {"spindle5@0"}, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Set beforehand so that finding them false afterwards shows the clean-up cleared them.
        for (int item : {2, 9, 14})
            setFlag(item, true);
        setFlag(kPauseItem, row.paused);
        setFlag(6, row.terminated);
        setFlag(kSimulationItem, row.simulating);
        // Nonzero here and in runStartLine, so the zeros checked below come from the end of the
        // run. It also makes this a start from a line, not a fresh one.
        setMotion(gcode::kStartLineItem, 4);
        run.runStartLine = 3;
        run.calls.clear();
        // One run object serves all rows, so passes are counted as a difference; only the finished
        // row gets one.
        const int passesBefore = run.restartCount;
        run.runProgram(program);
        // No sync is logged for a start from a line, so the start hook is the first entry and
        // skipping one is enough.
        const std::vector<std::string> after(run.calls.begin() + 1, run.calls.end());
        EXPECT_EQ(after, row.after);
        EXPECT_EQ(run.restartCount - passesBefore, row.passes);
        for (int item : {2, 9, 14})
            EXPECT_FALSE(flag(item)) << item;
        EXPECT_EQ(ParamHandle(330, gcode::kStartLineItem).toInt(), 0);
        EXPECT_EQ(run.runStartLine, 0);
        EXPECT_EQ(run.segmentCount(), 0);
    }
}

// Label 77 can be found afterwards, but variable 1 was not assigned, so the blocks were read and
// not run.
TEST_F(ProgramRun, StartFileIndexesWithoutExecuting)
{
    const QString file = folder.writeFile(QStringLiteral("idx.nc"), "O77\n#1 = 9\nM99\n");
    run.startFile(file, true);
    EXPECT_NE(run.findBlock(77), nullptr);
    EXPECT_TRUE(run.variables.empty());
    EXPECT_EQ(run.executeMode, 0);
}

TEST_F(ProgramRun, RemovedStorageRefusesTheMachiningFileUntilItIsBack)
{
    // Cleared first, so the flag seen later was raised by the lost storage.
    run.scanner->setErrorFlag(false);
    ParamHandle(kMachiningFile).store(QStringLiteral("/udisk/old/job.nc"));
    // The second argument tells whether the path went away (false) or came back (true). Losing a
    // path other than the machining file's must change nothing.
    run.remapStoragePath(QStringLiteral("/udisk/other.nc"), false);
    EXPECT_FALSE(run.machiningFileUnavailable.load()) << "another file went away";
    setFlag(kRunRequestItem, true);
    run.remapStoragePath(QStringLiteral("/udisk/old/job.nc"), false);
    EXPECT_TRUE(run.machiningFileUnavailable.load());
    EXPECT_EQ(run.lastErrorCode.load(), gcode::ErrorStoragePath);
    EXPECT_TRUE(run.scanner->errorFlag);

    // A root coming back is looked at only while the file is unavailable and under that root.
    run.remapStoragePath(QStringLiteral("/share"), true);
    EXPECT_TRUE(run.machiningFileUnavailable.load()) << "another root";
    // This root is accepted for the lookup, but the file is not found, so both the refusal and the
    // scanner's error flag must stay.
    run.remapStoragePath(QStringLiteral("/udisk9"), true);
    EXPECT_TRUE(run.machiningFileUnavailable.load()) << "the file is not there";
    EXPECT_TRUE(run.scanner->errorFlag);
}

} // namespace
