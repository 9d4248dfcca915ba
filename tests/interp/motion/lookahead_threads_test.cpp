// A producer that finds the queue full waits, and only the run flags or room end the wait.
#include "lineplannerfixture.h"
#include "support/joinpaths.h"
#include "support/testsupport.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace lineplannertest {
namespace {

class FullQueue : public LinePlannerTest {
protected:
    void SetUp() override
    {
        LinePlannerTest::SetUp();
        // Capacity 0 is raised to the smallest workable queue: depth 0 + 2 segments.
        setMotion(SettingLookAheadDepth, 0);
        setMotion(SettingQueueCapacity, 0);
        ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
        ASSERT_EQ(lineBy(0, 10, 0, 6000), LinePlanDone);
        ASSERT_TRUE(planner.isQueueFull());
    }

    // Starts a producer queueing one more move; its result lands in `result`.
    void startProducer(bool dwell = false)
    {
        producer = std::thread([this, dwell] {
            const double start[6] = {};
            const double delta[6] = {5, 0, 0, 0, 0, 0};
            result = dwell ? planner.submitSegment(SegmentDwell, start, delta, PARSEBLOCK())
                           : planner.planLine(SubtypeFeed, start, delta, 6000, PARSEBLOCK());
            finished = true;
        });
    }
    bool finishes() { return vornvtest::waitFor([this] { return finished.load(); }, std::chrono::seconds(5)); }
    void TearDown() override
    {
        if (producer.joinable())
            producer.join();
        LinePlannerTest::TearDown();
    }

    std::thread producer;
    std::atomic<bool> finished{false};
    std::atomic<int> result{-100};
};

TEST_F(FullQueue, PauseEndsTheWait)
{
    startProducer();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(finished.load());
    setRunFlag(PlannerFlagPaused, true);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(result.load(), LinePlanPaused);
    EXPECT_EQ(planner.segmentCount(), 2);
}

TEST_F(FullQueue, TerminateEndsTheWaitOfEitherProducer)
{
    startProducer(true);
    setRunFlag(PlannerFlagTerminated, true);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(result.load(), LinePlanTerminated);
    EXPECT_EQ(planner.segmentCount(), 2);
}

TEST_F(FullQueue, RoomLetsTheProducerGoOn)
{
    startProducer();
    // The status refresh removes the released head once the consumer has passed it.
    PARSELIST *head = planner.firstSegment();
    ASSERT_TRUE(head->ready);
    planner.nextSegment();
    planner.nextDisplaySegment();
    planner.removeSegment(head);
    ASSERT_TRUE(finishes());
    EXPECT_EQ(result.load(), LinePlanDone);
    EXPECT_EQ(planner.segmentCount(), 2);
}

// The consumer on its own thread, at its own pace: it follows the consumer cursor, takes each
// segment once it is released and frees it (with the display cursor) as the status refresh
// would, while the producer plans on. The velocity at every join must not depend on when the
// consumer got there.
TEST(JoinLimitsThreaded, ConsumerOnItsOwnThreadSeesTheLimitsKept)
{
    MotionPlanning planner;
    plannertest::checkEveryJoinCase(planner, [&](const plannertest::NamedPath &path) {
        std::vector<PARSELIST> taken;
        std::atomic<bool> producing{true};
        std::thread consumer([&] {
            for (;;) {
                PARSELIST *s = planner.currentSegment();
                if (!s || !s->ready) {
                    if (!producing.load() && !planner.currentSegment())
                        return;
                    std::this_thread::yield();
                    continue;
                }
                PARSELIST copy = *s;
                copy.next = copy.prev = nullptr;
                taken.push_back(copy);
                planner.nextSegment();
                planner.nextDisplaySegment();
                planner.removeSegment(s);
            }
        });
        plannertest::planPath(planner, path, [] {});
        producing = false;
        consumer.join();
        return taken;
    });
}

}  // namespace
}  // namespace lineplannertest
