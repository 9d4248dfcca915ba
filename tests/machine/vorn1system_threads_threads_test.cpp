// The worker threads of the machine interpreter: start and stop, the watchdog's reaction to
// requests, the chain of special programs after each way a machining run ends, and a program
// with locals, a macro call and a loop run through the real run-program thread.
//
// Runs with motion go through the machine's own segment consumer; the test thread stands in
// for the main window's status refresh.
#include "machine/vorn1system.h"

#include "interp/language/support/programrunfixture.h"
#include "param/paramhooks.h"
#include "param/paramnumbers.h"
#include "recordinglink.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr int kOrderCounter = 570;  // exempt from the planner wait: no motion needed
constexpr int kEndRan = 561;
constexpr int kSafeZRan = 562;
constexpr int kPauseRan = 563;
constexpr int kMainRan = 560;

bool flag(int item) { return ParamHandle(kRunFlagsParam, item).toBool(); }
void setFlag(int item, bool on) { ParamHandle(kRunFlagsParam, item).store(on); }

// Polls without the event loop: nothing here needs one.
bool waitUntil(const std::function<bool()> &condition, std::chrono::milliseconds deadline = 10000ms)
{
    const auto until = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(200us);
    }
    return true;
}

// Each special program records its place in the order of the programs that ran.
QByteArray recorder(int parameter)
{
    return QStringLiteral("#%1 = #%1 + 1\n#%2 = #%1\n").arg(kOrderCounter).arg(parameter).toUtf8();
}

class WorkerThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        machineSystem.defineMachineGroups();
        programrun::configureParameters();
        machineSystem.clearLastErrorCode();
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        // A paused machining run leaves its break file in the working directory.
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int number = 8000; number < 9000; ++number)
            systemParam[number].value = int(-1);
        systemParam[kLibraryPathParam].value = QString(folder.path() + QStringLiteral("/env/"));
    }
    void TearDown() override
    {
        machineSystem.stopWorkerThreads();
        machineSystem.clearProgramIndex();
        machineSystem.clearSegments();
        qunsetenv("VORNV_APP_DIR");
        QDir::setCurrent(previous);
        vornvtest::resetParamTable();
    }
    // Waits until a start request has been taken and the chain has come to rest.
    bool runsToIdle()
    {
        // The test thread stands in for the main window's tick: the status refresh frees the
        // segments the consumer has passed.
        int tick = 0;
        return waitUntil([&tick] {
            machineSystem.refreshStatus(tick++ % 100);
            return !flag(kRunRequestItem) && !machineSystem.passRunning.load();
        });
    }
    int ranAt(int parameter) const { return ParamHandle(parameter).toInt(); }
    vornvtest::TempAppFolder folder;
    QString previous;
};

TEST_F(WorkerThreads, StartAndStopAHundredTimes)
{
    setFlag(kSimulationItem, true);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < 100; ++i) {
        machineSystem.startWorkerThreads();
        ASSERT_TRUE(machineSystem.workerThreadsRunning());
        machineSystem.stopWorkerThreads();
        ASSERT_FALSE(machineSystem.workerThreadsRunning());
    }
    // Each stop waits at most one period of the slowest loop (the watchdog's 20 ms).
    EXPECT_LT(timer.elapsed(), 100 * 200);
}

TEST_F(WorkerThreads, StopEndsAProgramUnderWay)
{
    folder.writeFile(QStringLiteral("env/loop.nc"), "WHILE [1 EQ 1] DO 1\n#570 = #570 + 1\nEND 1\n");
    setFlag(kSimulationItem, true);
    ParamHandle(kOrderCounter).store(0);
    ParamHandle(kMdiFileParam).store(QStringLiteral("loop.nc"));
    setFlag(kMdiItem, true);
    machineSystem.startWorkerThreads();
    setFlag(kRunRequestItem, true);
    ASSERT_TRUE(waitUntil([this] { return ranAt(kOrderCounter) > 10; }))
        << ranAt(kOrderCounter) << " " << ParamHandle(kLastErrorParam).toString().toStdString();
    machineSystem.stopWorkerThreads();
    EXPECT_FALSE(machineSystem.passRunning.load());
    EXPECT_TRUE(flag(6)) << "the program under way ends terminated";
}

TEST_F(WorkerThreads, WatchdogTurnsRequestsIntoStatesWithinAPeriod)
{
    setFlag(kSimulationItem, true);
    machineSystem.startWorkerThreads();
    QElapsedTimer timer;
    timer.start();
    setFlag(kPauseRequestItem, true);
    ASSERT_TRUE(waitUntil([] { return flag(kPauseItem); }));
    const qint64 pauseMs = timer.elapsed();
    EXPECT_FALSE(flag(kPauseRequestItem));
    EXPECT_TRUE(waitUntil([] { return flag(0); }, 1000ms)) << "the handled request is shown";

    timer.restart();
    setFlag(kResetRequestItem, true);
    ASSERT_TRUE(waitUntil([] { return flag(6); }));
    const qint64 resetMs = timer.elapsed();
    EXPECT_FALSE(flag(kResetRequestItem));
    // One 20 ms period, with room for a loaded machine.
    EXPECT_LT(pauseMs, 120);
    EXPECT_LT(resetMs, 120);
    std::printf("pause request -> state %lld ms, reset request -> state %lld ms\n", (long long)pauseMs,
                (long long)resetMs);
}

// How a machining run ends decides what runs next. Only a run that came to its end outside
// simulation counts as a completed pass.
TEST_F(WorkerThreads, ChainOfSpecialProgramsFollowsTheEnd)
{
    folder.writeFile(QStringLiteral("env/end.nc"), recorder(kEndRan));
    folder.writeFile(QStringLiteral("env/safez.nc"), recorder(kSafeZRan));
    folder.writeFile(QStringLiteral("env/pause.nc"), recorder(kPauseRan));
    const struct {
        const char *name;
        const char *program;
        int end, safeZ, pause;  // order in which they ran, 0 not at all
        bool pausedAfter;
        bool counted;
    } rows[] = {
        {"finished", "#560 = 1\n", 1, 2, 0, false, true},
        {"paused", "#319 item[7] = 1\n#560 = 1\n", 0, 0, 1, true, false},
        {"terminated", "#319 item[6] = 1\n#560 = 1\n", 0, 0, 0, false, false},
        {"error-stopped", "G2 X10 Y0 R5 I1 F100\n#560 = 1\n", 0, 0, 0, false, false},
    };
    for (bool simulating : {true, false}) {
        // A run outside simulation has a controller at rest: online, no events, packets recorded.
        std::unique_ptr<machinetest::LinkThreadFixture> controller;
        if (!simulating) {
            controller = std::make_unique<machinetest::LinkThreadFixture>();
            ParamHandle(kMotionStatusParam, kControllerOnlineItem).store(true);
            machineSystem.cardStatusBits = 0;
            machineSystem.cardEventWord = 0;
        }
        for (const auto &row : rows) {
            SCOPED_TRACE(std::string(row.name) + (simulating ? " simulated" : ""));
            for (int number : {kOrderCounter, kEndRan, kSafeZRan, kPauseRan, kMainRan})
                ParamHandle(number).store(0);
            for (int item = 0; item < 23; ++item)
                setFlag(item, false);
            setFlag(kSimulationItem, simulating);
            const QString main = folder.writeFile(QStringLiteral("main.nc"), row.program);
            ParamHandle(kMachiningFileParam).store(main);
            const int passesBefore = machineSystem.restartCount;
            machineSystem.startWorkerThreads();
            setFlag(kRunRequestItem, true);
            ASSERT_TRUE(runsToIdle());
            machineSystem.stopWorkerThreads();
            EXPECT_EQ(ranAt(kEndRan), row.end);
            EXPECT_EQ(ranAt(kSafeZRan), row.safeZ);
            EXPECT_EQ(ranAt(kPauseRan), row.pause);
            EXPECT_EQ(flag(kPauseItem), row.pausedAfter);
            EXPECT_FALSE(flag(kRunRequestItem));
            EXPECT_EQ(machineSystem.restartCount - passesBefore, row.counted && !simulating ? 1 : 0);
        }
    }
}

TEST_F(WorkerThreads, StartRequestDuringTerminationIsDropped)
{
    folder.writeFile(QStringLiteral("env/end.nc"), recorder(kEndRan));
    setFlag(kSimulationItem, true);
    setFlag(6, true);
    ParamHandle(kMachiningFileParam).store(folder.writeFile(QStringLiteral("main.nc"), "#560 = 1\n"));
    machineSystem.startWorkerThreads();
    setFlag(kRunRequestItem, true);
    ASSERT_TRUE(waitUntil([] { return !flag(kRunRequestItem); }));
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(ranAt(kMainRan), 0);
    EXPECT_EQ(ranAt(kEndRan), 0);
}

TEST_F(WorkerThreads, MdiNameOutsideTheApplicationFolderIsRefused)
{
    QTemporaryDir outside;
    QFile file(outside.path() + QStringLiteral("/x.nc"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#560 = 1\n");
    file.close();
    setFlag(kSimulationItem, true);
    setFlag(kMdiItem, true);
    // A bare name that climbs out of the MDI folder.
    ParamHandle(kMdiFileParam).store(QStringLiteral("../../") + QDir(folder.path()).relativeFilePath(file.fileName()));
    machineSystem.startWorkerThreads();
    setFlag(kRunRequestItem, true);
    ASSERT_TRUE(runsToIdle());
    EXPECT_EQ(ranAt(kMainRan), 0);
}

// The dispatcher sees every global write; the wait of #100 for the planner, which simulation
// skips, is shown by the variables' own tests.
std::atomic<int> queueAt100{-1};
std::atomic<int> queueAt550{-1};
void recordDispatch(int number, int, QVariant &)
{
    if (number == 100)
        queueAt100 = machineSystem.segmentCount();
    if (number == 550)
        queueAt550 = machineSystem.segmentCount();
}

TEST_F(WorkerThreads, ProgramWithLocalsMacroCallAndLoopRunsOnTheProgramThread)
{
    folder.writeFile(QStringLiteral("env/vars.nc"), "#1 = 5\n"
                                                    "G65 P100 A7 B8\n"
                                                    "#3 = 0\n"
                                                    "WHILE [#3 LT 3] DO 1\n"
                                                    "#3 = #3 + 1\n"
                                                    "END 1\n"
                                                    "G1 X10 F1000\n"
                                                    "#550 = #3\n"
                                                    "#100 = 1\n"
                                                    "M30\n"
                                                    "O100\n"
                                                    "#101 = #1 + #2\n"
                                                    "M99\n"
                                                    "O10030\n"
                                                    "M99\n");
    const ParamHooks saved = paramHooks();
    ParamHooks hooks = saved;
    hooks.dispatchChange = &recordDispatch;
    installParamHooks(hooks);
    queueAt100 = queueAt550 = -1;
    // The machine's own consumer takes the moves; in simulation no controller is needed.
    setFlag(kSimulationItem, true);
    setFlag(kMdiItem, true);
    ParamHandle(kMdiFileParam).store(QStringLiteral("vars.nc"));
    machineSystem.startWorkerThreads();
    setFlag(kRunRequestItem, true);
    const bool idle = runsToIdle();
    machineSystem.stopWorkerThreads();
    installParamHooks(saved);
    ASSERT_TRUE(idle);

    EXPECT_EQ(machineSystem.lastErrorCode.load(), 0) << ParamHandle(kLastErrorParam).toString().toStdString();
    const int mainFrame = 8000;  // the main program was indexed first
    EXPECT_EQ(ParamHandle(mainFrame).toInt(), programrun::kMainProgram);
    EXPECT_EQ(ParamHandle(mainFrame, 5 + 1).value(), QVariant(5.0));
    EXPECT_EQ(ParamHandle(mainFrame, 5 + 3).toInt(), 3);
    int calleeFrame = -1;
    for (int r = 8000; r < 8010; ++r)
        if (ParamHandle(r).toInt() == 100)
            calleeFrame = r;
    ASSERT_GE(calleeFrame, 0);
    EXPECT_EQ(ParamHandle(calleeFrame, 5 + 1).toDouble(), 7.0);
    EXPECT_EQ(ParamHandle(calleeFrame, 5 + 2).toDouble(), 8.0);
    EXPECT_EQ(ParamHandle(101).toDouble(), 15.0);
    EXPECT_EQ(ParamHandle(100).toDouble(), 1.0);
    EXPECT_EQ(ParamHandle(550).toInt(), 3);
    EXPECT_GE(queueAt100.load(), 0) << "#100 went through the dispatcher";
    EXPECT_GE(queueAt550.load(), 0) << "#550 went through the dispatcher";
}

// The special programs of the sample application folder run the chains without an error.
TEST_F(WorkerThreads, SampleSpecialProgramsRunTheChainsCleanly)
{
    const QString sample = QStringLiteral(VORNV_TEST_DATA "/../../../sample/env/");
    for (const char *name : {"end.nc", "safez.nc", "pause.nc", "rtnbreak.nc"}) {
        QFile source(sample + QLatin1String(name));
        ASSERT_TRUE(source.open(QIODevice::ReadOnly)) << name;
        folder.writeFile(QStringLiteral("env/") + QLatin1String(name), source.readAll());
    }
    setFlag(kSimulationItem, true);
    machineSystem.startWorkerThreads();
    const struct {
        const char *name;
        const char *program;
        bool pausedAfter;
    } rows[] = {
        {"finished: end.nc, safez.nc", "G1 X10 F1000\nG1 X0\n", false},
        {"paused: pause.nc", "G1 X10 F1000\n#319 item[7] = 1\nG1 X0\n", true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        machineSystem.clearLastErrorCode();
        setFlag(kPauseItem, false);
        setFlag(kMdiItem, false);
        ParamHandle(kMachiningFileParam).store(folder.writeFile(QStringLiteral("main.nc"), row.program));
        setFlag(kRunRequestItem, true);
        ASSERT_TRUE(runsToIdle());
        EXPECT_EQ(machineSystem.lastErrorCode.load(), 0) << ParamHandle(kLastErrorParam).toString().toStdString();
        EXPECT_EQ(flag(kPauseItem), row.pausedAfter);
        EXPECT_TRUE(flag(kMdiItem)) << "a special program ran last";
    }
    // The return to the break point, then the machining program again.
    machineSystem.clearLastErrorCode();
    ParamHandle(kMdiFileParam).store(QStringLiteral("rtnbreak.nc"));
    setFlag(kPauseItem, false);
    setFlag(kMdiItem, true);
    setFlag(kResumeItem, true);
    setFlag(kRunRequestItem, true);
    ASSERT_TRUE(runsToIdle());
    EXPECT_EQ(machineSystem.lastErrorCode.load(), 0) << ParamHandle(kLastErrorParam).toString().toStdString();
    machineSystem.stopWorkerThreads();
}

} // namespace
