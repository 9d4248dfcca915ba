// Discovery and UDP frames, each test in a network namespace of its own with a veth pair:
// v0 10.77.0.1 and v1 10.77.0.2, nothing leaves the namespace.
#include "param/systemparam.h"
#include "link/support/linkfixture.h"
#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "support/simprocess.h"
#include "support/testsupport.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using linktest::online;
using vornvtest::waitFor;

namespace {

const QString kLinkSide = QStringLiteral("10.77.0.1");
const QString kControllerSide = QStringLiteral("10.77.0.2");
constexpr quint16 kConfiguredPort = 47001;  // nothing listens there: the link stays offline

// Builds the veth pair; false with the reason when the namespace does not allow it.
bool makeVethPair(QString &error)
{
    const QList<QStringList> commands = {
        {"link", "set", "lo", "up"},
        {"link", "add", "v0", "type", "veth", "peer", "name", "v1"},
        {"addr", "add", kLinkSide + "/24", "dev", "v0"},
        {"addr", "add", kControllerSide + "/24", "dev", "v1"},
        {"link", "set", "v0", "up"},
        {"link", "set", "v1", "up"},
    };
    for (const QStringList &arguments : commands) {
        if (!vornvtest::runCommand(QStringLiteral("ip"), arguments, &error))
            return false;
    }
    return true;
}

QByteArray frameOf(const QByteArray &payload)
{
    quint8 frame[qvtframe::kMaxFrameBytes];
    const int length = QvtParser::motionDataToFrame(payload, frame);
    return QByteArray(reinterpret_cast<const char *>(frame), length);
}

struct Endpoint {
    QHostAddress address;
    quint16 port;
};

class Discovery : public ::testing::Test {
protected:
    // False in the calling process, which only reports the child's result.
    bool enterNamespace()
    {
        if (!vornvtest::runInOwnNetworkNamespace())
            return false;
        QString error;
        if (!makeVethPair(error)) {
            [&error] { GTEST_SKIP() << "cannot build a veth pair here: " << qPrintable(error); }();
            return false;
        }
        linktest::setUpLinkParams(QStringLiteral("127.0.0.1"), kConfiguredPort);
        return true;
    }

    QList<Endpoint> linkSockets(linktest::LinkThread &link)
    {
        QList<Endpoint> endpoints;
        link.run([&] {
            for (QUdpSocket *udp : qAsConst(link.link->udpSockets))
                endpoints.append({udp->localAddress(), udp->localPort()});
        });
        return endpoints;
    }

    // The addresses and in-use flags of #1004.
    QList<QPair<QString, int>> discovered()
    {
        QList<QPair<QString, int>> rows;
        std::lock_guard<std::mutex> lock(paramMutex);
        const SystemParamStruct &record = systemParam[1004];
        for (int i = 0; i < record.item.size(); ++i)
            rows.append({record.item.at(i).toString(), record.itemversion.value(i)});
        return rows;
    }
};

} // namespace

TEST_F(Discovery, FirstFreeControllerIsAdoptedAndConnectedOnceThenQueriedAgainOnce)
{
    if (!enterNamespace())
        return;
    vornvtest::SimProcess sim;
    ASSERT_TRUE(sim.start(kControllerSide, 4000));
    linktest::LinkThread link;
    ASSERT_EQ(linkSockets(link).size(), 2);
    link.link->BroadcastGetIpCommand(false);  // queued to the link thread

    ASSERT_TRUE(waitFor(online, 5s));
    EXPECT_EQ(linktest::item(1008, 9).toString(), kControllerSide);
    EXPECT_EQ(linktest::item(1008, 16).toInt(), sim.tcpPort());
    EXPECT_EQ(linktest::item(1008, 20).toInt(), 0);
    // The connection's own discovery empties the list; its replies only extend it.
    ASSERT_TRUE(waitFor([&] { return !discovered().isEmpty(); }, 5s));
    for (const auto &row : discovered())
        EXPECT_EQ(row, qMakePair(kControllerSide, 0));

    // The connection sends one discovery burst (a datagram per socket), and no more.
    const double connectedAt = sim.eventTimes(QStringLiteral("connected")).value(0);
    const auto keepAlivesAfterConnect = [&] {
        int count = 0;
        for (const auto &frame : sim.frames())
            count += frame.command() == 0x02 && frame.transport == QLatin1String("tcp") ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return keepAlivesAfterConnect() >= 2; }, 6s));
    QList<double> discoveries;
    for (const auto &frame : sim.frames()) {
        if (frame.command() == 0xFF && frame.transport == QLatin1String("udp") && frame.ms > connectedAt)
            discoveries.append(frame.ms);
    }
    ASSERT_FALSE(discoveries.isEmpty());
    EXPECT_LT(discoveries.last() - discoveries.first(), 300.0);
    EXPECT_EQ(sim.eventTimes(QStringLiteral("connected")).size(), 1);

    // The queue count goes to the controller's port 4000 on the socket of the last reply only.
    const auto queueQueries = [&] {
        int count = 0;
        for (const auto &frame : sim.frames())
            count += frame.command() == 0x27 && frame.transport == QLatin1String("udp") ? 1 : 0;
        return count;
    };
    link.link->GetMqCountCommand();  // queued to the link thread
    ASSERT_TRUE(waitFor([&] { return queueQueries() == 1; }, 5s));
    ASSERT_TRUE(sim.control(QStringLiteral("stats")));  // a second datagram would be logged by now
    EXPECT_EQ(queueQueries(), 1);
}

// Only the connected controller reaches the dispatcher by UDP.
TEST_F(Discovery, FramesFromOtherHostsAreIgnored)
{
    if (!enterNamespace())
        return;
    vornvtest::SimProcess sim;
    ASSERT_TRUE(sim.start(kControllerSide, 4000));
    linktest::LinkThread link;
    link.link->BroadcastGetIpCommand(false);
    ASSERT_TRUE(waitFor(online, 5s));
    machineSystem.clearLastErrorCode();

    // Each socket gets an alarm from a stranger, then a key press of its own from the
    // controller: every key seen means every socket delivered, and no alarm came through.
    QUdpSocket stranger;
    QUdpSocket controller;
    ASSERT_TRUE(stranger.bind(QHostAddress(kLinkSide), 0));
    ASSERT_TRUE(controller.bind(QHostAddress(kControllerSide), 0));
    const QList<Endpoint> sockets = linkSockets(link);
    ASSERT_LE(sockets.size(), 8);
    for (int k = 0; k < sockets.size(); ++k) {
        const Endpoint &to = sockets.at(k);
        stranger.writeDatagram(frameOf(QByteArray("\x0B\x21\x00", 3)), to.address, to.port);  // an alarm
        controller.writeDatagram(frameOf(QByteArray("\x44", 1) + char(k) + char(1)), to.address, to.port);
    }
    QString endpoints;
    for (const Endpoint &to : sockets)
        endpoints += QStringLiteral(" %1:%2").arg(to.address.toString()).arg(to.port);
    const auto pressed = [&sockets] {
        for (int k = 0; k < sockets.size(); ++k) {
            if (linktest::item(1028, k).toInt() != 1)
                return false;
        }
        return true;
    };
    EXPECT_TRUE(waitFor(pressed, 10s)) << "link sockets" << qPrintable(endpoints);
    EXPECT_NE(machineSystem.lastErrorCode.load(), 81);
    EXPECT_FALSE(linktest::item(319, 6).toBool());
}

TEST_F(Discovery, ControllerInUseIsListedButNotAdopted)
{
    if (!enterNamespace())
        return;
    vornvtest::SimProcess sim;
    ASSERT_TRUE(sim.start(kControllerSide, 4000, {QStringLiteral("--in-use")}));
    linktest::LinkThread link;
    link.link->BroadcastGetIpCommand(false);
    ASSERT_TRUE(waitFor([&] { return !discovered().isEmpty(); }, 5s));
    link.run([&] { link.link->processPengingDatagram(); });  // the replies still queued
    for (const auto &row : discovered())
        EXPECT_EQ(row, qMakePair(kControllerSide, 1));
    EXPECT_EQ(linktest::item(1008, 9).toString(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(linktest::item(1008, 16).toInt(), kConfiguredPort);
    EXPECT_FALSE(online());
}

// A reply shorter than its three bytes reads the missing ones as 0, not as what the
// previous frame left in the parser's buffer.
TEST_F(Discovery, ShortReplyReadsMissingBytesAsZero)
{
    if (!enterNamespace())
        return;
    linktest::LinkThread link;
    const QList<Endpoint> sockets = linkSockets(link);
    ASSERT_FALSE(sockets.isEmpty());
    QUdpSocket controller;
    ASSERT_TRUE(controller.bind(QHostAddress(kControllerSide), 0));
    // Port 0x1234, in use: listed only. Then one byte: port 5, free: adopted.
    controller.writeDatagram(QByteArray::fromHex("AAFF0300341201F355"), sockets.first().address, sockets.first().port);
    controller.writeDatagram(QByteArray::fromHex("AAFF010005AF55"), sockets.first().address, sockets.first().port);
    ASSERT_TRUE(waitFor([&] { return discovered().size() == 2; }, 5s));
    EXPECT_EQ(discovered().at(0), qMakePair(kControllerSide, 1));
    EXPECT_EQ(discovered().at(1), qMakePair(kControllerSide, 0));
    EXPECT_EQ(linktest::item(1008, 9).toString(), kControllerSide);
    EXPECT_EQ(linktest::item(1008, 16).toInt(), 5);
}
