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
