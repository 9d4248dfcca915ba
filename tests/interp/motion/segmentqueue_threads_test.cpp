/*
 * Runs one MotionPlanning queue under three threads at once and checks that nothing is lost,
 * reordered or read too early. The producer appends while the queue has room and sets ready on a
 * segment once its successor is linked; the consumer reads it, sets sent and steps on; the refresh
 * frees it once the consumer cursor has left it. These flags hand a segment from thread to thread,
 * so their order matters. A shared deadline ends the loops, turning a stalled queue into a failed
 * test instead of a hang.
 */
#include "param/systemparam.h"
#include "interp/motion/motionplanning.h"
#include "support/paramtable.h"

#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSegments = 1000;
constexpr int kCapacity = 6;
const auto kDeadline = std::chrono::seconds(30);

void setMotionItem(int item, const QVariant &value)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    QVector<QVariant> &items = systemParam[kPlannerMotionParam].item;
    if (items.size() <= item)
        items.resize(item + 1);
    items[item] = value;
}

// The three roles of the queue as the program runs them: a producer that holds the tail back
// until its final release, a consumer that takes released segments in order, and a status
// refresh that shows and frees the segments the consumer has passed.
class SegmentQueueThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        queue.bindPlannerSettings(kMachineRunFlagsParam);
        setMotionItem(SettingQueueCapacity, kCapacity);
        setMotionItem(SettingLookAheadDepth, 0);
    }
    void TearDown() override
    {
        queue.clearSegments();
        vornvtest::resetParamTable();
    }

    bool timedOut() const { return Clock::now() > start + kDeadline; }

    void produce()
    {
        PARSELIST *previous = nullptr;
        for (int i = 0; i < kSegments && !timedOut(); ++i) {
            // Only this thread appends, so between the check and the append the queue can only
            // shrink and the capacity holds.
            while (queue.isQueueFull() && !timedOut())
                std::this_thread::yield();
            maxCount = std::max(maxCount.load(), queue.segmentCount());
            PARSELIST *segment = queue.appendSegment();
            if (!segment)
                return;
            segment->segmentType = SegmentStraight;
            segment->feed = segment->id;  // planning data, written outside the lock
            // The release waits for a successor, because a cursor that steps past the tail becomes
            // null and would miss later segments. Until then previous cannot be consumed or freed,
            // so the pointer stays valid.
            if (previous)
                previous->ready = true;
            previous = segment;
        }
        if (previous)
            previous->ready = true;  // the final release
    }

    void consume()
    {
        while (consumed < kSegments && !timedOut()) {
            PARSELIST *segment = queue.currentSegment();
            if (!segment || !segment->ready) {
                std::this_thread::yield();
                continue;
            }
            consumedIds.push_back(segment->id);
            feedsMatch = feedsMatch && segment->feed == segment->id;
            // sent comes before the step: once the cursor has left the segment, the refresh may
            // free it, so it must not be touched after nextSegment.
            segment->sent = true;
            ++consumed;
            queue.nextSegment();
        }
    }

    void refresh()
    {
        while (removed < kSegments && !timedOut()) {
            PARSELIST *segment = queue.currentDisplaySegment();
            // Sent alone is not enough: the consumer marks a segment before it moves on.
            if (!segment || !segment->sent || segment == queue.currentSegment()) {
                std::this_thread::yield();
                continue;
            }
            segment->displayed = true;
            // The display cursor has to leave the segment before it is freed.
            queue.nextDisplaySegment();
            queue.removeSegment(segment);
            ++removed;
        }
    }

    MotionPlanning queue;
    Clock::time_point start = Clock::now();
    std::atomic<int> maxCount{0};
    std::atomic<int> consumed{0};
    std::atomic<int> removed{0};
    std::vector<int> consumedIds;
    bool feedsMatch = true;
};

TEST_F(SegmentQueueThreads, ConsumerTakesEverySegmentInOrderWhileTheProducerAppends)
{
    std::thread producer([this] { produce(); });
    std::thread consumer([this] { consume(); });
    std::thread status([this] { refresh(); });
    producer.join();
    consumer.join();
    status.join();

    ASSERT_FALSE(timedOut()) << "consumed " << consumed << ", removed " << removed;
    ASSERT_EQ(int(consumedIds.size()), kSegments);
    for (int i = 0; i < kSegments; ++i)
        ASSERT_EQ(consumedIds[i], i) << "at " << i;
    EXPECT_TRUE(feedsMatch) << "planning data seen before its release";
    EXPECT_LE(maxCount.load(), kCapacity);
    EXPECT_EQ(queue.segmentCount(), 0);
    EXPECT_EQ(queue.firstSegment(), nullptr);
    EXPECT_EQ(queue.currentSegment(), nullptr);

    // The last release let both cursors run past the tail to null; ids 0 to 999 are used, so this
    // one gets 1000.
    PARSELIST *next = queue.appendSegment();
    EXPECT_EQ(next->id, kSegments);
    EXPECT_EQ(queue.currentSegment(), next) << "an emptied queue starts its cursors again";
}

} // namespace
