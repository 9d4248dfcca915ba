// The machine interpreter's operator forms and GUI-thread built-ins from a program thread:
// the form request and its answers, its refusals and its end on termination; "SysFunc"
// "parser" runs on the GUI thread; the Modbus rows against the test server through the link's
// service on its own thread.
#include "machine/vorn1system.h"
#include "recordinglink.h"

#include "interp/language/support/programrunfixture.h"
#include "link/modbusservice.h"
#include "link/tcptool.h"
#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "support/modbusserverprocess.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"
#include "platform/threadcall.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using vornvtest::setItem;
using vornvtest::waitFor;

// Runs built-ins of machineSystem on a program thread made by std::async while the test thread
// plays the GUI thread and serves its events. Forms travel through formRequest and formResult,
// scripts come back to the test thread, and Modbus requests go to a link living on a third thread.
// The outcome is read from the returned value and from the pause and termination flags in the
// parameter table. That table and machineSystem are shared by all tests, so each one sets them up
// before its calls and resets the table afterwards.
bool runFlag(int item) { return ParamHandle(kRunFlagsParam, item).toBool(); }

// A program-thread call, awaited while this thread serves its event loop.
template <typename Result>
bool finishes(std::future<Result> &result, std::chrono::milliseconds deadline = 5s)
{
    // Polls with a zero wait, so that waitFor can serve events between two looks. Blocking in
    // get() here would leave a program thread waiting forever for work it has posted to this
    // thread. The future is not consumed; the caller still has to fetch the result.
    return waitFor([&result] { return result.wait_for(0ms) == std::future_status::ready; }, deadline);
}

// Plays both sides of an operator form: showDialog blocks on a program thread, and closeForm
// answers it from the test thread.
class MachineForms : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        machineSystem.defineMachineGroups();
        for (int item : {kPauseItem, kRunTerminatedItem})
            setItem(kRunFlagsParam, item, false);
        // machineSystem outlives each test, so a request or a skipped run left by an earlier one
        // has to be cleared here.
        machineSystem.formRequest = false;
        machineSystem.realRun = true;
        qputenv("VORNV_APP_DIR", QFile::encodeName(appFolder.path()));
    }
    void TearDown() override
    {
        machineSystem.formRequest = false;
        machineSystem.realRun = true;
        qunsetenv("VORNV_APP_DIR");
        vornvtest::resetParamTable();
    }
    std::future<int> showDialog(const QString &path)
    {
        // The async policy forces a real thread. A deferred call would never report ready to
        // finishes and would run only inside get(), on the test thread. The path is captured by
        // value because the thread can outlive the argument.
        return std::async(std::launch::async, [path] { return machineSystem.showDialog(path); });
    }
    // The main window's part: the dialog closes with `accepted`.
    static void closeForm(bool accepted)
    {
        // The result goes in before the request is cleared, since clearing the request is what
        // lets the program thread go on and read it.
        machineSystem.formResult.store(accepted);
        machineSystem.formRequest.store(false);
    }
    vornvtest::TempAppFolder appFolder;
};

TEST_F(MachineForms, ClosedFormAnswersTheProgram)
{
    const QString form = appFolder.writeFile(QStringLiteral("env/a.ui"), "<ui/>");
    for (bool accepted : {true, false}) {
        // A form closed without acceptance sets the pause flag, so each pass starts with it
        // cleared.
        setItem(kRunFlagsParam, kPauseItem, false);
        std::future<int> result = showDialog(QStringLiteral("/env/a.ui"));
        ASSERT_TRUE(waitFor([] { return machineSystem.formRequest.load(); }));
        // The path is compared in canonical form, because the temporary folder may itself be
        // reached through a symbolic link.
        EXPECT_EQ(machineSystem.formPath, QFileInfo(form).canonicalFilePath());
        EXPECT_EQ(result.wait_for(50ms), std::future_status::timeout) << "waits for the form";
        closeForm(accepted);
        ASSERT_TRUE(finishes(result));
        EXPECT_EQ(result.get(), accepted ? 0 : -2) << accepted;
        EXPECT_EQ(runFlag(kPauseItem), !accepted);
    }
}

// Passed over while seeking a start line: nothing shown. Outside the application folder:
// refused without a request.
TEST_F(MachineForms, SkippedOrOutsideFormsRaiseNoRequest)
{
    // This test writes no env/a.ui, so the 0 below comes from skipping the form and not from one
    // that was shown.
    machineSystem.realRun = false;
    std::future<int> skipped = showDialog(QStringLiteral("/env/a.ui"));
    ASSERT_TRUE(finishes(skipped));
    EXPECT_EQ(skipped.get(), 0);
    EXPECT_FALSE(runFlag(kPauseItem));
    machineSystem.realRun = true;

    // The path is taken from the application folder, and its ".." climbs out of it. The program
    // gets the same -2 and pause as for a form closed without acceptance.
    std::future<int> outside = showDialog(QStringLiteral("/../x.ui"));
    ASSERT_TRUE(finishes(outside));
    EXPECT_EQ(outside.get(), -2);
    EXPECT_TRUE(runFlag(kPauseItem));
    EXPECT_FALSE(machineSystem.formRequest.load());
}

TEST_F(MachineForms, TerminationEndsTheWaitAndWithdrawsTheRequest)
{
    appFolder.writeFile(QStringLiteral("env/a.ui"), "<ui/>");
    std::future<int> result = showDialog(QStringLiteral("/env/a.ui"));
    ASSERT_TRUE(waitFor([] { return machineSystem.formRequest.load(); }));
    // Nobody calls closeForm here; the flag alone has to end the wait. The program gets 41, and
    // the request must be gone as well, or the main window would still open a form no program is
    // waiting for.
    setItem(kRunFlagsParam, kRunTerminatedItem, true);
    ASSERT_TRUE(finishes(result, 2s));
    EXPECT_EQ(result.get(), 41);
    EXPECT_FALSE(machineSystem.formRequest.load());
}

// Scripts report the interpreter and thread that ran them through a row no body uses.
class MachineParser : public MachineForms {
protected:
    void SetUp() override
    {
        MachineForms::SetUp();
        // The body runs on whichever thread executes the script, so it records that thread and
        // takes ranMutex around the shared list.
        hostFunctionTable().setBody(QStringLiteral("vibrate"), [this](const HostCall &call, QVariant &) {
            std::lock_guard<std::mutex> lock(ranMutex);
            ran.append({call.interpreter->interpreterNumber(), QThread::currentThread()});
        });
        appFolder.writeFile(QStringLiteral("env/probe"), "widgetFunc[\"vibrate\",\"\",\"\",0]\n");
    }
    void TearDown() override
    {
        // The installed body captures this fixture, so it is replaced by an empty one before the
        // fixture goes away.
        hostFunctionTable().setBody(QStringLiteral("vibrate"), HostBody());
        MachineForms::TearDown();
    }
    // Runs one script through "SysFunc" "parser" from a program thread and returns the interpreter
    // number and thread of each "vibrate" call it made. An empty list means that no script ran.
    QList<QPair<int, QThread *>> parse(const QString &interpreterText, const QString &key)
    {
        {
            // The lock ends with this block. The script runs on this same thread while finishes
            // serves events, and its body takes ranMutex, so holding it any longer would block the
            // test on itself.
            std::lock_guard<std::mutex> lock(ranMutex);
            ran.clear();
        }
        std::future<QVariant> result = std::async(std::launch::async, [&] {
            return machineSystem.widgetFunc(QStringLiteral("SysFunc"), interpreterText, QStringLiteral("parser"), key);
        });
        EXPECT_TRUE(finishes(result));
        EXPECT_EQ(result.get(), QVariant(0));
        std::lock_guard<std::mutex> lock(ranMutex);
        return ran;
    }
    std::mutex ranMutex;
    QList<QPair<int, QThread *>> ran;
};

TEST_F(MachineParser, ScriptsRunOnTheNamedInterpreterOnTheGuiThread)
{
    QThread *gui = QThread::currentThread();
    const struct {
        const char *target;
        int ranOn;
    } rows[] = {{"0", 1}, {"", 1}, {"1", 1}, {"2", 2}, {"5", 3}};
    // Targets 0 and empty end up on interpreter 1, and 5 ends up on 3.
    for (const auto &row : rows) {
        const auto ran = parse(QString::fromLatin1(row.target), QStringLiteral("/env/probe"));
        // The size check ends the test before first() is called on an empty list.
        ASSERT_EQ(ran.size(), 1) << row.target;
        EXPECT_EQ(ran.first().first, row.ranOn) << row.target;
        EXPECT_EQ(ran.first().second, gui) << row.target;
    }
}

TEST_F(MachineParser, ScriptsOutsideTheApplicationFolderRunNothing)
{
    vornvtest::TempAppFolder outside;
    outside.writeFile(QStringLiteral("probe"), "widgetFunc[\"vibrate\",\"\",\"\",0]\n");
    // Both temporary folders need the same parent for this path to reach the outside one. The
    // script there exists and would report itself, so an empty result shows a refusal and not a
    // missing file.
    const QString escape = QStringLiteral("/../") + QFileInfo(outside.path()).fileName() + QStringLiteral("/probe");
    EXPECT_TRUE(parse(QStringLiteral("1"), escape).isEmpty());
    // The path through the link has no ".." and looks as if it stays inside; only resolving the
    // link shows that it leaves the application folder.
    ASSERT_TRUE(QFile::link(outside.path(), appFolder.filePath(QStringLiteral("linked"))));
    EXPECT_TRUE(parse(QStringLiteral("1"), QStringLiteral("/linked/probe")).isEmpty());
}

// The link and its Modbus service on their own thread, endpoint 0 a client of the test server.
class MachineModbus : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        machineSystem.defineMachineGroups();
        setItem(kRunFlagsParam, kRunTerminatedItem, false);
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            resizeParamGroup(324, 16);
            resizeParamGroup(9049, 84);
        }
        // The link is made, served and deleted on a thread of its own whose start and end the
        // thread sanitizer can follow.
        linkThread = std::make_unique<machinetest::EventLoopThread<TCPTool>>([] {
            auto *made = new TCPTool;
            made->initLink();
            return made;
        });
        link = linkThread->object;
        tcpTool = link;
        // The service may not exist yet when initLink returns, so its pointer is polled, and read
        // on the link's thread, where it is set.
        ASSERT_TRUE(waitFor([this] { return onLink([this] { return link->modbusService != nullptr; }); }));
    }
    void TearDown() override
    {
        // The global pointer is cleared first, because resetting linkThread deletes the link on
        // its own thread and would leave tcpTool dangling.
        tcpTool = nullptr;
        linkThread.reset();
        link = nullptr;
        vornvtest::resetParamTable();
    }
    template <typename Body>
    bool onLink(Body body)
    {
        // Runs the body on the link's thread and brings its answer back. Capturing locals by
        // reference holds because the call returns only after the body has run.
        bool result = false;
        runOnThreadAndWait(link, [&] { result = body(); });
        return result;
    }
    // Starts the server, points endpoint 0 at its port and waits for the connection. A failed
    // ASSERT in here leaves only this helper, not the test that called it.
    void startServer(const QStringList &arguments)
    {
        ASSERT_TRUE(server.start(arguments));
        const int port = server.port();
        onLink([this, port] {
            link->modbusService->setDefaultTcp(QStringLiteral("127.0.0.1"), port, 1);
            link->modbusService->connectModbus();
            return true;
        });
        // Connecting finishes later, through the event loop of the link's thread, so the state is
        // polled. The client pointer is checked first, as it may still be null.
        ASSERT_TRUE(waitFor([this] {
            return onLink([this] {
                const ModbusEndpointStruct &endpoint = link->modbusService->endpoints[0];
                return endpoint.client && endpoint.client->state() == QModbusDevice::ConnectedState;
            });
        })) << "no connection to the test server";
    }
    // A built-in on a program thread, this thread serving its events meanwhile.
    QVariant call(const char *name, const char *slave, const char *address, const QVariant &param)
    {
        // The program thread waits for the Modbus answer while this thread serves events. Name,
        // slave and address are copied as pointers, so the text behind them must last until get()
        // returns.
        std::future<QVariant> result = std::async(std::launch::async, [=] {
            return machineSystem.widgetFunc(QString::fromLatin1(name), QString::fromLatin1(slave),
                                            QString::fromLatin1(address), param);
        });
        EXPECT_TRUE(finishes(result));
        return result.get();
    }
    std::unique_ptr<machinetest::EventLoopThread<TCPTool>> linkThread;
    TCPTool *link = nullptr;
    vornvtest::ModbusServerProcess server;
};

TEST_F(MachineModbus, WritesAndReadsReachTheSlave)
{
    // Holding registers 100 to 102 start at 0; input registers 0 to 2 hold 65535, 65535 and 7.
    startServer({QStringLiteral("--holding"), QStringLiteral("100:0,0,0"), QStringLiteral("--input"),
                 QStringLiteral("0:65535,65535,7")});
    // "<<" separates values here and is no shift: "1<<0x20" writes 1 to register 100 and 32 to
    // 101. Slave and values may be given in hexadecimal.
    EXPECT_EQ(call("writeModbusHoldReg", "0x10", "100", QStringLiteral("1<<0x20")), QVariant(0));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].slave, 16);
    EXPECT_EQ(requests[0].address, 100);
    EXPECT_EQ(requests[0].values, (QList<int>{1, 32}));

    // A read returns its first value and keeps the whole answer. The readmodbus rows after it pick
    // from that answer by index and need no slave or address; the next read replaces it.
    EXPECT_EQ(call("readModbusHoldReg", "1", "100", QStringLiteral("0x3")), QVariant(1));
    EXPECT_EQ(call("readmodbus_uint16", "", "", 1), QVariant(32));
    EXPECT_EQ(call("readmodbus_uint16", "", "", 2), QVariant(0));
    EXPECT_EQ(call("readModbusInputReg", "1", "0", 3), QVariant(65535));
    // The 32-bit forms join the registers at index and index + 1: two times 0xFFFF is -1 signed
    // and 4294967295 unsigned.
    EXPECT_EQ(call("readmodbus_int32", "", "", 0), QVariant(-1));
    EXPECT_EQ(call("readmodbus_uint32", "", "", 0), QVariant(4294967295u));
    EXPECT_EQ(call("readmodbus_int16", "", "", 2), QVariant(7));
    EXPECT_FALSE(runFlag(kRunTerminatedItem));

    // Past the end (the 32-bit forms need index + 1): the run ends.
    EXPECT_EQ(call("readmodbus_int32", "", "", 2), QVariant(0));
    EXPECT_TRUE(runFlag(kRunTerminatedItem));
    // The flag stays set once raised, so it is cleared before each failing call; otherwise the
    // next check would pass on the old one.
    setItem(kRunFlagsParam, kRunTerminatedItem, false);
    EXPECT_EQ(call("readmodbus_uint16", "", "", -1), QVariant(0));
    EXPECT_TRUE(runFlag(kRunTerminatedItem));
    setItem(kRunFlagsParam, kRunTerminatedItem, false);
    // An exception answer is a failed request.
    EXPECT_EQ(call("readModbusHoldReg", "1", "500", 1), QVariant(0));
    EXPECT_TRUE(runFlag(kRunTerminatedItem));
}

// A silent slave: the request fails within the client time-out and its margin; a termination
// meanwhile ends the wait at once.
TEST_F(MachineModbus, SilentSlaveEndsTheRunWithinTheBound)
{
    startServer({QStringLiteral("--silent")});
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(call("readModbusHoldReg", "1", "0", 1), QVariant(0));
    EXPECT_LT(clock.elapsed(), 2500);
    EXPECT_TRUE(runFlag(kRunTerminatedItem));

    setItem(kRunFlagsParam, kRunTerminatedItem, false);
    // Counting the earlier requests makes the wait below end only when the write itself has
    // reached the server, so the termination hits a request that is under way.
    const int sent = server.requests().size();
    std::future<QVariant> write = std::async(std::launch::async, [] {
        return machineSystem.widgetFunc(QStringLiteral("writeModbusCoil"), QStringLiteral("1"), QStringLiteral("0"),
                                        QStringLiteral("1"));
    });
    ASSERT_TRUE(waitFor([&] { return server.requests().size() > sent; }));
    // Time counts from the termination, and the limit of 500 ms lies well under the 2500 ms
    // allowed for the time-out above.
    clock.restart();
    setItem(kRunFlagsParam, kRunTerminatedItem, true);
    ASSERT_TRUE(finishes(write));
    EXPECT_LT(clock.elapsed(), 500);
    EXPECT_EQ(write.get(), QVariant(0));
}

// A part program on the run-program thread in simulation: a built-in gives its value, and a
// failed Modbus request ends the run with error 41 at the next statement.
TEST(MachineBuiltinRun, FailedModbusRequestEndsTheRunWithError41)
{
    constexpr int kToStringResult = 561;  // exempt from the planner wait, as the other two
    constexpr int kAfterEnd = 562;
    vornvtest::TempAppFolder folder;
    vornvtest::resetParamTable();
    machineSystem.defineMachineGroups();
    programrun::configureParameters();
    machineSystem.clearLastErrorCode();
    qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
    const QString previous = QDir::currentPath();
    QDir::setCurrent(folder.path());
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int number = 8000; number < 9000; ++number)
            systemParam[number].value = int(-1);
        systemParam[kLibraryPathParam].value = QString(folder.path() + QStringLiteral("/env/"));
    }
    folder.writeFile(QStringLiteral("env/modbus.nc"), "#561 = widgetFunc[\"toString\",\"\",\"\",5]\n"
                                                      "widgetFunc[\"readmodbus_uint16\",\"\",\"\",5]\n"
                                                      "#560 = 1\n"
                                                      "#562 = 1\n"
                                                      "M30\n"
                                                      "O10030\n"
                                                      "M99\n");
    setItem(kRunFlagsParam, kSimulationItem, true);
    setItem(kRunFlagsParam, kMdiItem, true);
    ParamHandle(kMdiFileParam).store(QStringLiteral("modbus.nc"));
    machineSystem.startWorkerThreads();
    // The request comes last, when the file, the flags and the worker threads are in place.
    setItem(kRunFlagsParam, kRunRequestItem, true);
    int tick = 0;
    // Both conditions are needed: the request flag may already be down while the pass it started
    // is still running.
    const bool idle = waitFor(
        [&tick] {
            machineSystem.refreshStatus(tick++ % 100);
            return !runFlag(kRunRequestItem) && !machineSystem.passRunning.load();
        },
        10s);
    // The worker threads use the program index and the segments, so they are stopped before either
    // is cleared. The parameter table is reset only at the end, as the checks below read their
    // results from it.
    machineSystem.stopWorkerThreads();
    machineSystem.clearProgramIndex();
    machineSystem.clearSegments();
    QDir::setCurrent(previous);
    qunsetenv("VORNV_APP_DIR");
    EXPECT_TRUE(idle);
    // The value 5 shows that the statement before the failing one was carried out.
    EXPECT_EQ(ParamHandle(kToStringResult).toString(), QStringLiteral("5"));
    // Reported at the statement after the request, the program's third line.
    EXPECT_TRUE(ParamHandle(kLastErrorParam).toString().endsWith(QStringLiteral("modbus.nc:3]:E41")))
        << ParamHandle(kLastErrorParam).toString().toStdString();
    EXPECT_TRUE(runFlag(kRunTerminatedItem));
    EXPECT_FALSE(ParamHandle(kAfterEnd).value().isValid()) << "the run ended there";
    vornvtest::resetParamTable();
}

} // namespace
