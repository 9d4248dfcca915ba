// The loss of the connection seen from the threads that wait for the controller. The link's
// loss handling runs on a plain thread here, so every hand-over goes through std primitives
// that ThreadSanitizer follows.
#include "link/support/linkfixture.h"
#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "param/systemparam.h"
#include "script/qtexecute.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"

#include <QtEndian>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

using namespace std::chrono_literals;

// Requests, status waiters and flash readers all return when the link goes offline, while
// other threads keep polling the online flag and the run flags without the link's help.
TEST(TCPToolThreads, LossReleasesEveryWaiterWhilePollersRead)
{
    linktest::setUpLinkParams(QStringLiteral("127.0.0.1"), 1);
    vornvtest::setItem(324, 12, true);
    vornvtest::setItem(319, 3, true);
    TCPTool link;
    std::atomic<bool> stopPolling{false};
    std::vector<std::thread> pollers;
    for (int i = 0; i < 2; ++i) {
        pollers.emplace_back([&stopPolling] {
            while (!stopPolling)
                (void)(machineSystem.isOnline() && machineSystem.isSimulating());
        });
    }
    {
        linktest::OfflineWaiter reply(machineSystem.replyMutex, machineSystem.replyWait);
        linktest::OfflineWaiter status(machineSystem.statusMutex, machineSystem.statusArrived);
        linktest::OfflineWaiter flash(interpreter1.flashMutex, interpreter1.flashReady);
        std::thread lossOnLinkThread([&link] { link.Disconnected(); });
        lossOnLinkThread.join();
        EXPECT_TRUE(vornvtest::waitFor([&] { return reply.released && status.released && flash.released; }, 5s));
    }
    stopPolling = true;
    for (std::thread &poller : pollers)
        poller.join();
    EXPECT_FALSE(linktest::online());
    EXPECT_TRUE(linktest::item(319, 11).toBool());
    EXPECT_TRUE(linktest::item(319, 7).toBool());
    EXPECT_EQ(machineSystem.lastErrorCode.load(), 82);
}

namespace {

QByteArray statusReport(quint32 time, qint32 xPulses, quint16 bits)
{
    QByteArray data(42, '\0');
    qToLittleEndian(time, data.data());
    qToLittleEndian(xPulses, data.data() + 8);
    qToLittleEndian(bits, data.data() + 34);
    return data;
}

void dispatch(TCPTool &link, quint8 command, const QByteArray &data)
{
    link.dispatchFrame(0, command, reinterpret_cast<const quint8 *>(data.constData()), quint16(data.size()));
}

} // namespace

// Reports and replies handled on the link's thread while the machine's threads poll the
// state it writes and wait for its wake-ups: a positioning requester, a status waiter and a
// flash reader each see their answer.
TEST(TCPToolThreads, RepliesAndReportsReachPollersAndWaiters)
{
    linktest::setUpControllerParams(QStringLiteral("127.0.0.1"), 1);
    vornvtest::setItem(325, 0, 1000.0);
    vornvtest::setItem(319, 11, false);
    {
        std::lock_guard<std::mutex> lock(interpreter1.flashMutex);
        interpreter1.flashBuffer.clear();
    }
    TCPTool link;
    quint64 noted = 0;
    {
        std::lock_guard<std::mutex> lock(machineSystem.replyMutex);
        noted = machineSystem.syncReplyCount;
    }
    std::atomic<bool> stopPolling{false};
    std::atomic<bool> answered{false};
    std::atomic<bool> flashRead{false};
    std::vector<std::thread> threads;
    threads.emplace_back([&stopPolling] {
        while (!stopPolling)
            (void)(machineSystem.cardStatusBits.load() + machineSystem.readyStatusFlag.load()
                   + linktest::item(300, 0).toDouble());
    });
    threads.emplace_back([&] {
        std::unique_lock<std::mutex> lock(machineSystem.replyMutex);
        machineSystem.replyWait.wait(lock, [&] { return machineSystem.syncReplyCount != noted; });
        answered = true;
    });
    threads.emplace_back([&] {
        std::unique_lock<std::mutex> lock(interpreter1.flashMutex);
        interpreter1.flashReady.wait(lock, [] { return interpreter1.flashBuffer.size() >= 2; });
        flashRead = true;
    });
    std::thread linkThread([&link] {
        for (quint32 k = 1; k <= 50; ++k)
            dispatch(link, 7, statusReport(k * 5000, qint32(k * 250), quint16(k & 1)));
        dispatch(link, 34, QByteArray());
        dispatch(link, 72, QByteArray::fromHex("00000000" "0200" "abcd"));
        dispatch(link, 9, QByteArray::fromHex("4000"));
    });
    linkThread.join();
    EXPECT_TRUE(vornvtest::waitFor([&] { return answered.load() && flashRead.load(); }, 5s));
    stopPolling = true;
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_DOUBLE_EQ(linktest::item(300, 0).toDouble(), 12.5);
    EXPECT_EQ(machineSystem.cardStatusBits.load(), 0x40);
    EXPECT_EQ(linktest::item(324, 1).toInt(), 30) << "0.25 mm per 0.5 s";
}
