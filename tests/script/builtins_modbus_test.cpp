// The Modbus built-ins: their signals, and their requests against the libmodbus test server
// through the link's Modbus service on its own thread.
#include "builtinsfixture.h"

#include "link/modbusservice.h"
#include "link/tcptool.h"
#include "param/paramgroups.h"
#include "param/runmode.h"
#include "support/modbusserverprocess.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <memory>

using namespace std::chrono_literals;
using builtinstest::BuiltinsTest;
using vornvtest::waitFor;

namespace {

// The link object alone, not started: its signals are what the built-ins produce.
class ModbusSignals : public BuiltinsTest {
protected:
    void SetUp() override
    {
        BuiltinsTest::SetUp();
        // The built-ins reach the link through this global pointer.
        tcpTool = &link;
    }
    void TearDown() override
    {
        // Cleared while `link` still exists, so the global never points to a destroyed object.
        tcpTool = nullptr;
        BuiltinsTest::TearDown();
    }
    // Lives on the test's own thread and initLink() is not run, so it has no service. Its signals
    // arrive in a spy before call() returns.
    TCPTool link;
};

} // namespace

TEST_F(ModbusSignals, ConfigurationListsFillMissingPartsWithDefaults)
{
    // One argument list for the built-in and the signal arguments it must produce.
    struct Row {
        const char *list;
        QList<QVariant> expected;
    };
    // Parts missing at the end take their defaults, but an empty part between others counts as 0:
    // "COM3<<<<19200" splits into COM3, nothing and 19200, so the second argument is 0 and not 1.
    const Row rtu[] = {
        {"COM3", {QStringLiteral("COM3"), 1, 9600, 8, 0, 1}},
        {"COM3<<<<19200", {QStringLiteral("COM3"), 0, 19200, 8, 0, 1}},
        {"", {QString(), 1, 9600, 8, 0, 1}},
    };
    QSignalSpy rtuSpy(&link, &TCPTool::sigSetDefaultRtu);
    for (const Row &row : rtu) {
        EXPECT_EQ(call(QStringLiteral("setDefaultRtu"), {}, {}, QString::fromLatin1(row.list)), QVariant(0));
        ASSERT_FALSE(rtuSpy.isEmpty());
        // takeFirst() also empties the spy, so the next row is compared with its own signal.
        EXPECT_EQ(rtuSpy.takeFirst(), row.expected) << row.list;
    }
    QSignalSpy tcpSpy(&link, &TCPTool::sigAddTcpEndpoint);
    // Two parts are given; the other eight arguments of the signal are defaults.
    call(QStringLiteral("addTcpEndpoint"), {}, {}, QStringLiteral("10.0.0.2<<503"));
    ASSERT_EQ(tcpSpy.size(), 1);
    EXPECT_EQ(tcpSpy.first(),
              (QList<QVariant>{QStringLiteral("10.0.0.2"), 503, 1, 1035, 1036, 1038, 1029, 1030, 1037, 1039}));
    QSignalSpy defaultTcp(&link, &TCPTool::sigSetDefaultTcp);
    call(QStringLiteral("setDefaultTcp"));
    ASSERT_EQ(defaultTcp.size(), 1);
    EXPECT_EQ(defaultTcp.first(), (QList<QVariant>{QString(), 502, 1}));  // an empty list is one empty part
    call(QStringLiteral("setDefaultTcp"), {}, {}, QStringLiteral("10.0.0.3"));
    // The spy now holds both calls, hence last().
    EXPECT_EQ(defaultTcp.last(), (QList<QVariant>{QStringLiteral("10.0.0.3"), 502, 1}));
    QSignalSpy rtuEndpoint(&link, &TCPTool::sigAddRtuEndpoint);
    // Seven parts are given, the third of them empty and so 0. The remaining six arguments, from
    // 1036 on, are defaults.
    call(QStringLiteral("addRtuEndpoint"), {}, {}, QStringLiteral("COM2<<2<<<<7<<2<<2<<1100"));
    ASSERT_EQ(rtuEndpoint.size(), 1);
    EXPECT_EQ(rtuEndpoint.first(), (QList<QVariant>{QStringLiteral("COM2"), 2, 0, 7, 2, 2, 1100, 1036, 1038, 1029,
                                                    1030, 1037, 1039}));
}

// Without a service (a container, or before the link starts) nothing waits.
TEST_F(ModbusSignals, RegisterBuiltinsWithoutServiceReturnZeroAtOnce)
{
    QSignalSpy reads(&link, &TCPTool::modubs_readreg_sig);
    QElapsedTimer clock;
    clock.start();
    for (const char *name : {"readModbusHoldReg", "readModbusCoil", "readModbusInputStatus", "readModbusInputReg",
                             "writeModbusHoldReg", "writeModbusCoil", "readmodbus_uint16", "readmodbus_int32"})
        EXPECT_EQ(call(QString::fromLatin1(name), QStringLiteral("1"), QStringLiteral("0"), 1), QVariant(0)) << name;
    // The bound covers all eight calls together, so not even one of them may wait for an answer.
    EXPECT_LT(clock.elapsed(), 200);
    EXPECT_TRUE(reads.isEmpty());
}

namespace {

// The link on its own thread as start-up runs it, with endpoint 0 a TCP client of the test
// server.
class ModbusRequests : public BuiltinsTest {
protected:
    void SetUp() override
    {
        BuiltinsTest::SetUp();
        {
            // The groups get their size before the link thread starts, so initLink() finds them
            // ready.
            std::lock_guard<std::mutex> lock(paramMutex);
            resizeParamGroup(324, 16);
            resizeParamGroup(9049, 84);
        }
        // Created without a parent, since an object with one cannot be moved to another thread.
        link = new TCPTool;
        link->moveToThread(&thread);
        // Connected before start(), or the signal could be missed. As `link` already belongs to
        // the thread, initLink() runs there.
        QObject::connect(&thread, &QThread::started, link, &TCPTool::initLink);
        thread.start();
        tcpTool = link;
        // The service exists only once initLink() has run, so the tests must not start earlier.
        // The pointer is read on the link thread, which sets it.
        ASSERT_TRUE(waitFor([this] { return onLink([this] { return link->modbusService != nullptr; }); }));
    }
    void TearDown() override
    {
        // Cleared first, so that no built-in can reach the link while it is being deleted.
        tcpTool = nullptr;
        TCPTool *ending = link;
        // The link and its service end on their own thread, which owns their sockets.
        QMetaObject::invokeMethod(ending, [ending] { delete ending; }, Qt::BlockingQueuedConnection);
        // Only after the deletion: the blocking call above needs the thread's event loop, and once
        // that has ended it would wait forever.
        thread.quit();
        thread.wait();
        BuiltinsTest::TearDown();
    }
    // Runs `body` on the link thread and waits for its result, so it may capture the caller's
    // locals by reference. Calling it from the link thread itself would deadlock.
    template <typename Body>
    bool onLink(Body body)
    {
        bool result = false;
        QMetaObject::invokeMethod(link, [&] { result = body(); }, Qt::BlockingQueuedConnection);
        return result;
    }
    // Starts the server, points endpoint 0 at its port and waits for the connection. Without the
    // wait a request could meet an unconnected client and fail at once. Tests call it before their
    // first request.
    void startServer(const QStringList &arguments)
    {
        ASSERT_TRUE(server.start(arguments));
        // The port is asked for after start(), when the server is running.
        call(QStringLiteral("setDefaultTcp"), {}, {}, QStringLiteral("127.0.0.1<<%1<<1").arg(server.port()));
        ASSERT_TRUE(waitFor([this] {
            return onLink([this] {
                const ModbusEndpointStruct &endpoint = link->modbusService->endpoints[0];
                return endpoint.isTcp && endpoint.client && endpoint.client->state() == QModbusDevice::ConnectedState;
            });
        })) << "no connection to the test server";
    }
    // Slave and address are passed as text, as a script gives them, which also allows hexadecimal
    // or invalid input. The count may be a number or text.
    QVariant read(const char *name, const char *slave, const char *address, const QVariant &count)
    {
        return call(QString::fromLatin1(name), QString::fromLatin1(slave), QString::fromLatin1(address), count);
    }

    QThread thread;
    TCPTool *link = nullptr;
    vornvtest::ModbusServerProcess server;
};

} // namespace

// Endpoint 0 without a connection (nothing listens on its port): no reply object, so the
// caller is told at once.
TEST_F(ModbusRequests, RequestOnAnUnconnectedEndpointFailsAtOnce)
{
    call(QStringLiteral("setDefaultTcp"), {}, {}, QStringLiteral("127.0.0.1<<1"));
    // Waits until the endpoint has been set up as TCP and its client is not, or no longer, trying
    // to connect.
    ASSERT_TRUE(waitFor([this] {
        return onLink([this] {
            const ModbusEndpointStruct &endpoint = link->modbusService->endpoints[0];
            return endpoint.isTcp && endpoint.client && endpoint.client->state() == QModbusDevice::UnconnectedState;
        });
    }));
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(read("readModbusHoldReg", "1", "0", 1), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("writeModbusHoldReg"), QStringLiteral("1"), QStringLiteral("0"), 5), QVariant(0));
    EXPECT_LT(clock.elapsed(), 300);
}

TEST_F(ModbusRequests, WritesReachTheSlaveCutToSixteenBits)
{
    startServer({QStringLiteral("--holding"), QStringLiteral("16:0,0"), QStringLiteral("--coils"),
                 QStringLiteral("0:0,0,0")});
    // Numbers may be hexadecimal with either prefix: slave 0x0A is 10, address 0X10 is 16 and 0x1F
    // is 31. Two values make one request that writes several registers, function 16.
    EXPECT_EQ(call(QStringLiteral("writeModbusHoldReg"), QStringLiteral("0x0A"), QStringLiteral("0X10"),
                   QStringLiteral("1<<0x1F")),
              QVariant(0));
    // 65537 is 0x10001; its low sixteen bits are 1. This goes to register 17, over the 31 written
    // before.
    EXPECT_EQ(call(QStringLiteral("writeModbusHoldReg"), QStringLiteral("10"), QStringLiteral("17"),
                   QStringLiteral("65537")),
              QVariant(0));
    // Any value other than 0 switches a coil on, so 7 arrives as 1.
    EXPECT_EQ(call(QStringLiteral("writeModbusCoil"), QStringLiteral("1"), QStringLiteral("0"),
                   QStringLiteral("1<<0<<7")),
              QVariant(0));
    // A write answers 0 on success just as it does without a connection, so the server's own
    // record is what proves that the requests arrived.
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].slave, 10);
    EXPECT_EQ(requests[0].function, 16);
    EXPECT_EQ(requests[0].address, 16);
    EXPECT_EQ(requests[0].values, (QList<int>{1, 31}));
    EXPECT_EQ(requests[1].function, 6);  // one register
    EXPECT_EQ(requests[1].values, QList<int>{1});
    EXPECT_EQ(requests[2].function, 15);
    EXPECT_EQ(requests[2].values, (QList<int>{1, 0, 1}));
    // Reading back shows the cut value in register 17 and the coil that was given 7.
    EXPECT_EQ(read("readModbusHoldReg", "10", "17", 1), QVariant(1));
    EXPECT_EQ(read("readModbusCoil", "1", "2", 1), QVariant(1));
}

TEST_F(ModbusRequests, ReadsReturnTheFirstValueAndKeepTheRestForTheAccessors)
{
    // Values are laid out from the address before the colon: holding registers 0 to 3 are 65535,
    // 2, 1 and 32768, and input register 3 is 9.
    startServer({QStringLiteral("--holding"), QStringLiteral("0:65535,2,1,32768"), QStringLiteral("--input"),
                 QStringLiteral("3:9"), QStringLiteral("--discrete"), QStringLiteral("0:0,1")});
    // The read returns the first register and keeps both, so index 1 then gives 2 without another
    // request.
    EXPECT_EQ(read("readModbusHoldReg", "1", "0", QStringLiteral("0x2")), QVariant(65535));
    EXPECT_EQ(call(QStringLiteral("readmodbus_uint16"), {}, {}, 1), QVariant(2));
    // The same sixteen bits, 65535, are -1 when signed. Asking for a value does not use it up, as
    // the next line shows.
    EXPECT_EQ(call(QStringLiteral("readmodbus_int16"), {}, {}, 0), QVariant(-1));
    EXPECT_EQ(call(QStringLiteral("readmodbus_uint16"), {}, {}, 0), QVariant(65535));
    EXPECT_EQ(call(QStringLiteral("readmodbus_uint16"), {}, {}, 2), QVariant(0));  // beyond the values

    // Registers 2 and 3 hold 1 and 32768, and the first is the low word: 32768 * 65536 + 1 =
    // 2147483649. Signed, that is 2147483649 - 4294967296 = -2147483647.
    EXPECT_EQ(read("readModbusHoldReg", "1", "2", 2), QVariant(1));
    EXPECT_EQ(call(QStringLiteral("readmodbus_int32"), {}, {}, 0), QVariant(-2147483647));
    EXPECT_EQ(call(QStringLiteral("readmodbus_uint32"), {}, {}, 0), QVariant(2147483649u));
    // Two registers hold a single 32-bit number, so index 1 has no full pair; a negative index
    // gives 0 as well.
    EXPECT_EQ(call(QStringLiteral("readmodbus_int32"), {}, {}, 1), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("readmodbus_int32"), {}, {}, -1), QVariant(0));

    EXPECT_EQ(read("readModbusInputReg", "1", "3", 1), QVariant(9));
    // Single bits are kept like registers: the first, 0, is returned and the second, 1, is read by
    // index below.
    EXPECT_EQ(read("readModbusInputStatus", "1", "0", 2), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("readmodbus_uint16"), {}, {}, 1), QVariant(1));
    // An error answer gives 0, not the earlier value, and leaves the values read before.
    EXPECT_EQ(read("readModbusHoldReg", "1", "100", 1), QVariant(0));
    EXPECT_EQ(call(QStringLiteral("readmodbus_uint16"), {}, {}, 1), QVariant(1));
    // Text that is no number ends in 0 too. Register 0 holds 65535, so this 0 is not a value read
    // from it.
    EXPECT_EQ(read("readModbusHoldReg", "1", "abc", QStringLiteral("zz")), QVariant(0));
}

// The answers come 150 ms late: each script read is sent while a poll request of endpoint 0
// is in flight, and still gets its own registers, not the poll's.
TEST_F(ModbusRequests, PollInFlightDoesNotAnswerTheScript)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(1029, 16);
        resizeParamGroup(1035, 30);
        // The reference is taken after the resize, which may move the items, and is used only
        // under the lock.
        QVector<QVariant> &io = systemParam[1035].item;
        io[0] = 1;
        io[1] = 1;
        io[2] = 1;
        io[3] = 16;  // 16 inputs, one input register at address 0
        io[4] = 1;
    }
    // The poll's register holds 77 and the script's holds 5, so a mixed-up answer would show as a
    // wrong number.
    startServer({QStringLiteral("--delay"), QStringLiteral("150"), QStringLiteral("--input"), QStringLiteral("0:77"),
                 QStringLiteral("--holding"), QStringLiteral("0:5")});
    // Counts function 4, the reading of input registers, which only the poll uses here; the
    // script's reads of holding registers are function 3.
    auto pollReads = [this] {
        int count = 0;
        for (const auto &request : server.requests())
            count += request.function == 4;
        return count;
    };
    for (int i = 0; i < 3; ++i) {
        // Counted anew in each round, so the read starts just after a fresh poll has reached the
        // server, while its answer is still held back.
        const int before = pollReads();
        ASSERT_TRUE(waitFor([&] { return pollReads() > before; }));
        EXPECT_EQ(read("readModbusHoldReg", "1", "0", 1), QVariant(5)) << "read " << i;
    }
    // The poll's own answer must still be taken: 77 = 64 + 8 + 4 + 1 has bit 0 set, so item 0
    // becomes 1.
    EXPECT_TRUE(waitFor([] { return ParamHandle(1029, 0).toInt() == 1; }));  // 77: bits 0, 2, 3, 6
}

// A silent slave fails the read within the client's time-out and a margin; the GUI thread's
// timers go on afterwards.
TEST_F(ModbusRequests, SilentSlaveFailsTheReadWithinItsBound)
{
    startServer({QStringLiteral("--silent")});
    int ticks = 0;
    // Belongs to the test's thread and so fires only while that thread handles events.
    QTimer formTimer;
    QObject::connect(&formTimer, &QTimer::timeout, [&ticks] { ++ticks; });
    formTimer.start(40);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(read("readModbusHoldReg", "1", "0", 1), QVariant(0));
    EXPECT_LT(clock.elapsed(), 2500);
    // Ticks during the read are left out: three more must come after it has returned.
    const int before = ticks;
    EXPECT_TRUE(waitFor([&] { return ticks >= before + 3; }));
    {
        // A returned 0 could also be a register's value, so the recorded result has to be false as
        // well. The mutex guards it against the link thread.
        std::lock_guard<std::mutex> lock(link->modbusService->replyMutex);
        EXPECT_FALSE(link->modbusService->lastResult);
    }
}

// A rebuild of the clients ends a wait at once.
TEST_F(ModbusRequests, ReconnectEndsAWaitingRead)
{
    startServer({QStringLiteral("--silent")});
    // The link thread rebuilds while this thread waits.
    QMetaObject::invokeMethod(link, [this] {
        // The timer is started on the link thread, whose event loop fires it. The blocking call
        // returns once it is set, so the rebuild comes about 200 ms later, in the middle of the
        // read below.
        QTimer::singleShot(200, link->modbusService, [this] { link->modbusService->connectModbus(); });
    }, Qt::BlockingQueuedConnection);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(read("readModbusHoldReg", "1", "0", 1), QVariant(0));
    // 200 ms until the rebuild plus a margin, far below the 2500 ms allowed when a silent slave
    // runs into the time-out.
    EXPECT_LT(clock.elapsed(), 900);
}

// The link's nine Modbus signals reach the service on the link thread.
TEST_F(ModbusRequests, LinkSignalsReachTheService)
{
    // The list belongs to the link thread and is therefore counted there. The returned true only
    // satisfies onLink().
    auto endpointCount = [this] {
        int count = 0;
        onLink([&] { count = link->modbusService->endpoints.size(); return true; });
        return count;
    };
    // Counts client objects, whether connected or not, so it can fall to 0 while the endpoints
    // themselves remain.
    auto clientCount = [this] {
        int count = 0;
        onLink([&] {
            for (const ModbusEndpointStruct &endpoint : link->modbusService->endpoints)
                count += endpoint.client != nullptr;
            return true;
        });
        return count;
    };
    // Both are added behind endpoint 0, which makes three. The signals are queued to the other
    // thread, so every effect in this test has to be waited for.
    call(QStringLiteral("addTcpEndpoint"), {}, {}, QStringLiteral("127.0.0.1<<1502"));
    call(QStringLiteral("addRtuEndpoint"), {}, {}, QStringLiteral("ttyNone"));
    EXPECT_TRUE(waitFor([&] { return endpointCount() == 3; }));
    // Replaces the settings of endpoint 0 and adds none.
    call(QStringLiteral("setDefaultRtu"), {}, {}, QStringLiteral("ttyOther"));
    EXPECT_TRUE(waitFor([&] {
        return onLink([this] { return link->modbusService->endpoints[0].serialPort == QLatin1String("ttyOther"); });
    }));
    emit link->disconnnect_sig();
    EXPECT_TRUE(waitFor([&] { return clientCount() == 0; }));
    // Connecting builds a client again for each of the three endpoints, although no device answers
    // at these ports.
    emit link->connnect_sig();
    EXPECT_TRUE(waitFor([&] { return clientCount() == 3; }));
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // Set to 1 beforehand, so that the 0 awaited below shows that the signal was handled. The
        // block ends the lock before the wait, which takes the same mutex.
        systemParam[9044].version = 1;
    }
    emit link->modbus_sig();
    EXPECT_TRUE(waitFor([] {
        std::lock_guard<std::mutex> lock(paramMutex);
        return systemParam[9044].version == 0;
    }));
}
