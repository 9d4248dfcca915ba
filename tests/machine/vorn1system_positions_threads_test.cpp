// syncMachinePosition online: it waits for a status report that another thread delivers.
#include "kinematicsfixture.h"

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace kinematicstest;

namespace {

class SyncWaitTest : public KinematicsTest {
protected:
    void SetUp() override
    {
        KinematicsTest::SetUp();
        setItem(324, 12, true);  // online
        setItem(300, 30, 100.0);
    }
    // Runs the sync on this thread while `other` runs on a second one once the sync has
    // cleared the flag; returns the sync's duration in ms.
    template <typename Other>
    qint64 syncWhile(Other other)
    {
        machine->readyStatusFlag = 1;  // a stale report that the sync must not count
        std::atomic<bool> done{false};
        std::thread peer([&] {
            // Deadline-bound: the sync clears the flag as its first step.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (machine->readyStatusFlag.load() != 0 && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(120));
            if (!done)
                other();
        });
        QElapsedTimer timer;
        timer.start();
        machine->syncMachinePosition(false);
        const qint64 elapsed = timer.elapsed();
        done = true;
        peer.join();
        return elapsed;
    }
};

TEST_F(SyncWaitTest, ReturnsWhenAReportArrives)
{
    const qint64 elapsed = syncWhile([this] {
        setItem(300, 30, 123.0);  // the report's position, then its flag
        machine->notifyStatusReport();
    });
    EXPECT_GE(elapsed, 100);
    EXPECT_LT(elapsed, 1000);
    EXPECT_DOUBLE_EQ(machine->machinePosition[0], 123.0);
}

// A link that only sets the flag is seen at the next poll.
TEST_F(SyncWaitTest, PlainFlagIsSeenByThePoll)
{
    const qint64 elapsed = syncWhile([this] { machine->readyStatusFlag = 1; });
    EXPECT_GE(elapsed, 100);
    EXPECT_LT(elapsed, 1000);
}

TEST_F(SyncWaitTest, GoingOfflineEndsTheWait)
{
    const qint64 elapsed = syncWhile([] { setItem(324, 12, false); });
    EXPECT_GE(elapsed, 100);
    EXPECT_LT(elapsed, 1000);
}

// A controller that stays online but silent is given up on after the bound.
TEST_F(SyncWaitTest, SilentControllerIsGivenUpOn)
{
    QElapsedTimer timer;
    timer.start();
    machine->syncMachinePosition(false);
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_LT(timer.elapsed(), 5000);
    EXPECT_DOUBLE_EQ(machine->machinePosition[0], 100.0);
}

} // namespace
