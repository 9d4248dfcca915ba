/*
 * Checks the controller link from its public signatures down to the bytes on the wire. The first
 * tests need no controller: they look at the meta-object, at an unconnected link, at container
 * mode and at the thread on which Modbus clients are created. The later ones run the link on its
 * own thread against a simulator, steer the simulator with text commands and compare its log of
 * frames and events with what the link should have sent. Settings and machine state are global, so
 * a test sets the items it depends on before it starts the link.
 */
#include "link/modbusservice.h"
#include "link/support/linkfixture.h"
#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "script/qtexecute.h"
#include "support/simprocess.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QMetaMethod>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using linktest::online;
using vornvtest::waitFor;

// Scripts and other processes connect by these signatures, misspellings included.
TEST(TCPTool, SignalsAndSlotsKeepTheirNamesAndOrder)
{
    const char *expected[] = {
        "TryConnectSignal()", "UdpRebindSignal()", "m_netlink_signal()", "m_xgoto_signal()", "m_ygoto_signal()",
        "m_zgoto_signal()", "m_agoto_signal()", "m_bgoto_signal()", "m_cgoto_signal()", "m_extrst_signal()",
        "m_spindlectrl_signal()", "modbus_sig()",
        "modubs_wirtereg_sig(int,QModbusDataUnit::RegisterType,int,QList<quint16>)",
        "modubs_readreg_sig(int,QModbusDataUnit::RegisterType,int,int)", "connnect_sig()", "disconnnect_sig()",
        "loaddown_param_sig()", "sigSetDefaultRtu(QString,int,int,int,int,int)", "sigSetDefaultTcp(QString,int,int)",
        "sigAddRtuEndpoint(QString,int,int,int,int,int,int,int,int,int,int,int,int)",
        "sigAddTcpEndpoint(QString,int,int,int,int,int,int,int,int,int)",
        "Disconnected()", "ReadMessage()", "TryConnectSlot()", "tmrKeepAliveTimeout()", "SendData(QByteArray)",
        "sendFrame(QByteArray)", "processPengingDatagram()", "UdpRebind()", "setParam()", "onConnected()",
        "onSocketError(QAbstractSocket::SocketError)",
    };
    const QMetaObject &meta = TCPTool::staticMetaObject;
    EXPECT_STREQ(meta.className(), "TCPTool");
    // methodOffset skips the methods inherited from QObject. The count is asserted first because
    // the loop uses the list index as the method index.
    ASSERT_EQ(meta.methodCount() - meta.methodOffset(), int(std::size(expected)));
    for (int i = 0; i < int(std::size(expected)); ++i) {
        const QMetaMethod method = meta.method(meta.methodOffset() + i);
        EXPECT_EQ(method.methodSignature(), QByteArray(expected[i])) << "method " << i;
        // The first 21 entries are signals; entry 21, Disconnected(), is the first slot.
        EXPECT_EQ(method.methodType(), i < 21 ? QMetaMethod::Signal : QMetaMethod::Slot) << expected[i];
        EXPECT_EQ(method.access(), QMetaMethod::Public) << expected[i];
    }
}

TEST(TCPTool, PacketsAreDroppedSilentlyWhileOffline)
{
    linktest::setUpLinkParams(QStringLiteral("127.0.0.1"), 1);
    TCPTool link;
    linktest::MessageLog log;
    EXPECT_FALSE(link.sendFrame(QByteArray("\x11", 1)));
    // 1412 bytes is one more than a frame can carry, which is logged when the link is online. The
    // empty log shows that being offline is decided before the length is complained about.
    EXPECT_FALSE(link.sendFrame(QByteArray(1412, '\x10')));
    EXPECT_TRUE(log.messages().isEmpty()) << qPrintable(log.messages().join('\n'));
}

// A container has no controller: no timers, sockets or Modbus service, and discovery only
// leaves three device rows.
TEST(TCPTool, ContainerHasNoSocketsAndKeepsThreeDeviceRows)
{
    linktest::setUpLinkParams(QStringLiteral("127.0.0.1"), 1);
    runMode = kContainerMode;
    TCPTool link;
    link.initLink();
    link.BroadcastGetIpCommand(false);
    // Restored before the checks because runMode is global and later tests need the standalone
    // mode.
    runMode = kStandaloneMode;
    EXPECT_EQ(link.keepAliveTimer, nullptr);
    EXPECT_EQ(link.reconnectTimer, nullptr);
    EXPECT_EQ(link.modbusService, nullptr);
    EXPECT_TRUE(link.udpSockets.isEmpty());
    EXPECT_EQ(linktest::itemCount(1004), 3);
    EXPECT_EQ(linktest::itemCount(1005), 3);
}

TEST(TCPTool, Ipv4WordsAreWrittenLowestByteFirst)
{
    // The lowest byte, 0xC0, is 192 and comes first, then 0xA8 is 168, then 0 and 1.
    EXPECT_EQ(formatIpv4(0x0100A8C0u), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(formatIpv4(0xFFFFFFFFu), QStringLiteral("255.255.255.255"));
}

namespace {

// Notes the thread on which children are added to the watched object.
class ChildThreadRecorder : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Qt delivers ChildAdded directly, inside the call that adds the child, so the current
        // thread is the one that created or adopted it.
        if (event->type() == QEvent::ChildAdded)
            threads.append(QThread::currentThread());
        // False lets the event continue to the watched object.
        return false;
    }
    QList<QThread *> threads;  // read after the recording thread has finished its work
};

} // namespace

// The clients are rebuilt on the service's thread while the calling thread waits.
TEST(ModBusService, ConnectFromAnotherThreadRunsOnTheServiceThread)
{
    QThread linkThread;
    ModBusService service;
    ChildThreadRecorder recorder;
    // Qt runs an event filter only if it lives on the same thread as the watched object, so the
    // service and the recorder move together, before that thread starts.
    service.moveToThread(&linkThread);
    recorder.moveToThread(&linkThread);
    service.installEventFilter(&recorder);
    linkThread.start();
    EXPECT_EQ(service.connectModbus(), 1);
    QModbusClient *client = nullptr;
    QList<QThread *> threads;
    // An object can be moved only from the thread it lives on, so the way back has to run there
    // too. The call blocks, which keeps the captured locals valid and makes the copied results
    // readable afterwards.
    QMetaObject::invokeMethod(&service, [&] {
        client = service.endpoints[0].client;
        threads = recorder.threads;
        service.removeEventFilter(&recorder);
        service.moveToThread(qApp->thread());
        recorder.moveToThread(qApp->thread());
    }, Qt::BlockingQueuedConnection);
    // The thread may stop only now: the blocking call above needs its event loop, and both objects
    // must have left it before they are destroyed here.
    linkThread.quit();
    linkThread.wait();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->thread(), qApp->thread());  // moved back with the service
    // Without a recorded child the loop below would pass without checking anything.
    ASSERT_FALSE(threads.isEmpty());
    for (QThread *thread : threads)
        EXPECT_EQ(thread, &linkThread);
}

// The link on its own thread, as start-up runs it, against the simulated controller on
// 127.0.0.1. Its Qt event loop hands work between threads in ways ThreadSanitizer cannot
// follow without an instrumented Qt, so these run in the plain and address-sanitizer passes.
namespace {

// Gives each test a simulator of its own and settings that point the link at it. The link is not
// started here, so a test can prepare flags and logs first.
class LinkAgainstSim : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The simulator starts first because its port is needed for the link's settings.
        ASSERT_TRUE(sim.start());
        linktest::setUpLinkParams(QStringLiteral("127.0.0.1"), sim.tcpPort());
    }

    QList<vornvtest::SimProcess::LoggedFrame> framesWith(quint8 command) const
    {
        QList<vornvtest::SimProcess::LoggedFrame> found;
        for (const auto &frame : sim.frames()) {
            if (frame.command() == command)
                found.append(frame);
        }
        return found;
    }

    // Whether the simulator logged a frame carrying exactly this payload.
    bool simReceived(const QByteArray &payload) const
    {
        quint8 frame[qvtframe::kMaxFrameBytes];
        // Framing adds five bytes around a payload. The log holds whole frames, so the payload is
        // framed the same way before the comparison.
        const int length = QvtParser::motionDataToFrame(payload, frame);
        const QByteArray bytes(reinterpret_cast<const char *>(frame), length);
        for (const auto &logged : sim.frames()) {
            if (logged.bytes == bytes)
                return true;
        }
        return false;
    }

    // A link declared in a test body is destroyed before this member, so the simulator outlives
    // it.
    vornvtest::SimProcess sim;
};

} // namespace

TEST_F(LinkAgainstSim, ConnectGoesOnlineAndKeepsAliveOncePerSecond)
{
    linktest::LinkThread link;
    ASSERT_TRUE(waitFor(online, 5s));
    ASSERT_TRUE(waitFor([&] { return framesWith(0x02).size() >= 3; }, 6s));
    const auto keepAlives = framesWith(0x02);
    const double connectedAt = sim.eventTimes(QStringLiteral("connected")).value(0);
    // The nominal period is 1000 ms; 800 allows for timer and logging jitter but still rules out a
    // keep-alive sent right at the connection.
    EXPECT_GT(keepAlives.at(0).ms - connectedAt, 800.0);  // the first after one period
    for (int i = 1; i < keepAlives.size(); ++i) {
        const double gap = keepAlives.at(i).ms - keepAlives.at(i - 1).ms;
        EXPECT_GT(gap, 800.0);
        EXPECT_LT(gap, 1250.0);
    }
}

TEST_F(LinkAgainstSim, LossRaisesTheAlarmSetsTheFlagsReleasesWaitersAndReconnects)
{
    vornvtest::setItem(319, 3, true);   // a program was started
    // These items start with the opposite of what the loss must leave behind, and the error code
    // is cleared, so the checks below cannot pass on old state.
    vornvtest::setItem(319, 7, false);
    vornvtest::setItem(319, 11, false);
    vornvtest::setItem(1021, 0, 5);
    machineSystem.clearLastErrorCode();
    linktest::LinkThread link;
    ASSERT_TRUE(waitFor(online, 5s));
    {
        // The three waiters block on the same mutexes and conditions that requests, status waits
        // and flash reads use. They must be waiting before the connection is closed.
        linktest::OfflineWaiter reply(machineSystem.replyMutex, machineSystem.replyWait);
        linktest::OfflineWaiter status(machineSystem.statusMutex, machineSystem.statusArrived);
        linktest::OfflineWaiter flash(interpreter1.flashMutex, interpreter1.flashReady);
        ASSERT_TRUE(sim.control(QStringLiteral("close")));
        EXPECT_TRUE(waitFor([&] { return reply.released && status.released && flash.released; }, 5s));
    }
    EXPECT_EQ(machineSystem.lastErrorCode.load(), 82);
    EXPECT_TRUE(linktest::item(319, 11).toBool());
    EXPECT_TRUE(linktest::item(319, 7).toBool());
    {
        // The link thread is still running and may write the table. The block ends the lock before
        // the wait for the reconnect.
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[319].itemversion.value(7), 1);
    }
    EXPECT_EQ(linktest::item(1021, 0).toInt(), 0);

    // The second connected event distinguishes the new connection from the first one, which also
    // counted as online.
    ASSERT_TRUE(waitFor([&] { return sim.eventTimes(QStringLiteral("connected")).size() == 2 && online(); }, 5s));
    const double lostAt = sim.eventTimes(QStringLiteral("disconnected")).value(0);
    const double backAt = sim.eventTimes(QStringLiteral("connected")).value(1);
    EXPECT_LT(backAt - lostAt, 600.0);  // one 200 ms reconnect period, with room for a loaded machine
}

// Keep-alive ticks while the controller refuses are dropped, not queued for the next
// connection.
TEST_F(LinkAgainstSim, NothingIsSentWhileOfflineNorAfterwards)
{
    linktest::MessageLog log;
    linktest::LinkThread link;
    ASSERT_TRUE(waitFor(online, 5s));
    ASSERT_TRUE(sim.control(QStringLiteral("refuse")));
    ASSERT_TRUE(waitFor([] { return !online(); }, 5s));
    // Eight refused attempts, 200 ms apart, span more than one keep-alive period.
    const auto refused = [&log] {
        // Each failed attempt logs a line with this text, so the number of lines counts the
        // attempts.
        return log.messages().filter(QStringLiteral("ConnectionRefused")).size();
    };
    ASSERT_TRUE(waitFor([&] { return refused() >= 8; }, 6s));
    ASSERT_TRUE(sim.control(QStringLiteral("listen")));
    ASSERT_TRUE(waitFor([&] { return sim.eventTimes(QStringLiteral("connected")).size() == 2 && online(); }, 5s));
    const double backAt = sim.eventTimes(QStringLiteral("connected")).value(1);
    // Waits for a keep-alive of the new connection; until one exists the loop below would have
    // nothing to show.
    ASSERT_TRUE(waitFor([&] { return !framesWith(0x02).isEmpty() && framesWith(0x02).last().ms > backAt; }, 5s));
    for (const auto &frame : framesWith(0x02)) {
        // Frames before the reconnect belong to the first connection. A tick kept from the offline
        // time would arrive at once, inside the 800 ms window, whereas a fresh period ends after
        // about 1000 ms.
        EXPECT_FALSE(frame.ms > backAt && frame.ms < backAt + 800.0)
            << "keep-alive " << frame.ms - backAt << " ms after the reconnect";
    }
}

TEST_F(LinkAgainstSim, PacketFromTheLinkThreadIsSentWithoutWaitingForItself)
{
    linktest::LinkThread link;
    ASSERT_TRUE(waitFor(online, 5s));
    const QByteArray fromTest("\x11", 1);
    const QByteArray fromLink("\x1D\x01", 2);
    emit machineSystem.sig_con(fromTest);  // blocking hand-over from this thread
    std::atomic<bool> emitted{false};
    // Queued, not blocking: if the link thread did wait for itself, this thread could still time
    // out and report it.
    QMetaObject::invokeMethod(link.link, [&] {
        // A blocking queued hand-over to the thread that emits would deadlock, so this emit has to
        // take a direct path.
        emit machineSystem.sig_con(fromLink);
        emitted = true;
    }, Qt::QueuedConnection);
    ASSERT_TRUE(waitFor([&] { return emitted.load(); }, 5s)) << "the link thread waits for itself";
    EXPECT_TRUE(waitFor([&] { return simReceived(fromTest) && simReceived(fromLink); }, 5s));
}

TEST_F(LinkAgainstSim, LargestPayloadReachesTheControllerAndOneMoreIsRefused)
{
    linktest::LinkThread link;
    ASSERT_TRUE(waitFor(online, 5s));
    QByteArray largest(1411, '\0');
    // The step 13 is odd, so all 256 byte values appear before the pattern repeats, and lost or
    // swapped bytes change the frame.
    for (int i = 0; i < largest.size(); ++i)
        largest[i] = char(i * 13 + 1);
    linktest::MessageLog log;
    emit machineSystem.sig_con(largest);
    emit machineSystem.sig_con(QByteArray(1412, '\x10'));
    // This short packet marks the end. TCP keeps the order, so once it has arrived the two before
    // it have either arrived or were not sent.
    emit machineSystem.sig_con(QByteArray("\x11", 1));
    ASSERT_TRUE(waitFor([&] { return simReceived(QByteArray("\x11", 1)); }, 5s));
    EXPECT_TRUE(simReceived(largest));
    EXPECT_TRUE(log.contains(QStringLiteral("QvtParser::motionDataToFrame: payload too large 1411")));
    // 1412 payload bytes plus five of framing would be 1417; the largest valid frame has 1416.
    for (const auto &frame : sim.frames())
        EXPECT_NE(frame.bytes.size(), 1417);
}

TEST_F(LinkAgainstSim, ReceivedFramesReachTheDispatcherInOrder)
{
    linktest::MessageLog log;
    linktest::LinkThread link;
    ASSERT_TRUE(waitFor(online, 5s));
    ASSERT_TRUE(sim.control(QStringLiteral("stream off")));  // no report between the halves
    // Garbage, two frames in one write, then one frame split over two writes.
    ASSERT_TRUE(sim.control(QStringLiteral("send 00 13 AA 05 01 00 07 B7 55 AA 06 00 00 B0 55")));
    // The bar separates the two writes and cuts the frame between its length bytes. Command 10 hex
    // is 16, the length 01 00 is 1, the data byte is 01, and BC is the low byte of the sum of the
    // bytes before it.
    ASSERT_TRUE(sim.control(QStringLiteral("send AA 10 01 | 00 01 BC 55")));
    const auto dispatched = [&log] {
        QStringList lines;
        for (const QString &line : log.messages().filter(QStringLiteral("dispatchFrame: source 0"))) {
            // Answers to keep-alives, and reports sent before the stream stopped.
            if (!line.contains(QStringLiteral("command 2 (")) && !line.contains(QStringLiteral("command 7 (")))
                lines.append(line);
        }
        return lines;
    };
    ASSERT_TRUE(waitFor([&] { return dispatched().size() >= 3; }, 5s));
    const QStringList lines = dispatched();
    // The bytes 00 13 ahead of the first AA must be skipped without a dispatch of their own, so
    // command 5 comes first.
    EXPECT_TRUE(lines.at(0).contains(QStringLiteral("command 5 (1 bytes)"))) << qPrintable(lines.join('\n'));
    // A frame without data still counts: AA 06 00 00 B0 55 has length 0 and must not swallow what
    // follows.
    EXPECT_TRUE(lines.at(1).contains(QStringLiteral("command 6 (0 bytes)"))) << qPrintable(lines.join('\n'));
    EXPECT_TRUE(lines.at(2).contains(QStringLiteral("command 16 (1 bytes)"))) << qPrintable(lines.join('\n'));
}
