// The status thread: about every 50 ms a status text to the link while online, none while
// offline (yet #299 goes on changing), and a prompt end once the worker is asked to stop.
#include "machine/recordinglink.h"

#include "machine/vorn1system.h"
#include "param/paramnumbers.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace machinetest;
using namespace std::chrono_literals;

namespace {

// A link thread that serves the packet hand-over itself: no Qt event loop, so every hand-over
// between the threads goes through std primitives the thread checker can follow.
class DrainingLinkThread : public QThread {
public:
    std::atomic<bool> stop{false};
    RecordingLink link;

protected:
    void run() override
    {
        while (!stop) {
            machineSystem.linkHandover.waitForPending(std::chrono::milliseconds(1));
            machineSystem.linkHandover.drain();
        }
        machineSystem.linkHandover.drain();
    }
};

// Whether #299 holds `part`. The text is looked at and let go under the table's lock: its
// reference count lives in Qt's uninstrumented code, so a copy released outside the lock would
// look to the thread checker as if it raced the status thread's next replacement.
bool statusTextHolds(const QString &part)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[kMachineStatusTextParam].value.toString().contains(part);
}

TEST(StatusLoop, SendsAboutEveryFiftyMillisecondsOnlyWhileOnlineAndStopsPromptly)
{
    vornvtest::resetParamTable();
    setUpMachineTable();
    setUpGroup(kCoordinatesParam, 57, 0.0);
    DrainingLinkThread linkThread;
    RecordingLink *link = &linkThread.link;
    machineSystem.attachLinkThread(&linkThread, [link](const QByteArray &p) { link->SendData(p); }, nullptr);
    linkThread.start();
    machineSystem.workerStop = false;
    // Taken before the loop starts: its first pass is immediate and may come before this line.
    const auto start = std::chrono::steady_clock::now();
    std::thread status([] { machineSystem.statusLoop(); });

    ASSERT_TRUE(vornvtest::waitFor([&] { return link->received().size() >= 6; }, 10000ms));
    // Six passes need at least five periods.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);

    setItem(kMotionStatusParam, 12, false);
    ASSERT_TRUE(vornvtest::waitFor(
        [&] {
            setItem(kMotionStatusParam, kCurrentSpeedItem, 4321);
            return statusTextHolds(QStringLiteral("<<4321<<"));
        },
        5000ms));
    const size_t sentWhileOnline = link->received().size();
    ASSERT_TRUE(vornvtest::waitFor(
        [&] {
            setItem(kMotionStatusParam, kCurrentSpeedItem, 9876);
            return statusTextHolds(QStringLiteral("<<9876<<"));
        },
        5000ms));
    EXPECT_EQ(link->received().size(), sentWhileOnline);

    const auto stopAt = std::chrono::steady_clock::now();
    machineSystem.workerStop = true;
    status.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 1000ms);
    machineSystem.workerStop = false;
    linkThread.stop = true;
    linkThread.wait();
    machineSystem.linkHandover.detach();
    vornvtest::resetParamTable();
}

} // namespace
