/*
 * Checks the segment queue of MotionPlanning from a single thread: appending, inserting, removing
 * and clearing segments, the consumer and display cursors that walk them, and the capacity and run
 * flags read from the parameter table. QueueProbe opens the protected head, tail, cursors and id
 * counter, so tests can compare the list itself with what the public calls report. Settings reach
 * the queue through systemParam under paramMutex, and only after bindPlannerSettings has been
 * called. Tests that free segments normally move both cursors past them first, which is the order
 * callers keep.
 */
#include "param/systemparam.h"
#include "interp/motion/motionplanning.h"
#include "support/paramtable.h"

#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <vector>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Grows the list when the item lies past its end, so item 5 in an empty list makes six entries,
// with the ones in between left as invalid QVariants. The lock covers both the growth and the
// write, since resizing can move the storage.
void setMotionItem(int item, const QVariant &value)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    QVector<QVariant> &items = systemParam[kMotionParam].item;
    if (items.size() <= item)
        items.resize(item + 1);
    items[item] = value;
}

// The queue members are protected: tests look at them through a subclass.
class QueueProbe : public MotionPlanning {
public:
    PARSELIST *head() const { return queueHead.load(); }
    PARSELIST *tail() const { return queueTail.load(); }
    PARSELIST *consumer() const { return consumerCursor; }
    PARSELIST *display() const { return displayCursor; }
    int nextId() const { return nextSegmentId; }
    void setNextId(qint32 id) { nextSegmentId = id; }

    std::vector<int> idsForward() const
    {
        std::vector<int> ids;
        for (PARSELIST *p = head(); p; p = p->next)
            ids.push_back(p->id);
        return ids;
    }

    // Links agree in both directions and the count matches.
    bool linksConsistent() const
    {
        // The next links lead the walk and prev is checked against the node just left, so even a
        // loop in the next links ends the walk: the node reached a second time has a different
        // prev. For an empty queue previous stays null and n stays 0, which must match a null tail
        // and a zero count.
        int n = 0;
        PARSELIST *previous = nullptr;
        for (PARSELIST *p = head(); p; p = p->next, ++n) {
            if (p->prev != previous)
                return false;
            previous = p;
        }
        return previous == tail() && n == segmentCount();
    }
};

class SegmentQueueTest : public ::testing::Test {
protected:
    void SetUp() override { vornvtest::resetParamTable(); }
    void TearDown() override
    {
        queue.clearSegments();
        vornvtest::resetParamTable();
    }

    QueueProbe queue;
};

TEST_F(SegmentQueueTest, FirstAppendSetsHeadTailBothCursorsAndIdZero)
{
    PARSELIST *first = queue.appendSegment();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->id, 0);
    EXPECT_EQ(queue.head(), first);
    EXPECT_EQ(queue.tail(), first);
    EXPECT_EQ(queue.currentSegment(), first);
    EXPECT_EQ(queue.currentDisplaySegment(), first);
    EXPECT_EQ(queue.segmentCount(), 1);

    PARSELIST *second = queue.appendSegment();
    EXPECT_EQ(second->id, 1);
    EXPECT_EQ(queue.tail(), second);
    EXPECT_EQ(queue.currentSegment(), first) << "cursors stay where they are";
    EXPECT_EQ(queue.currentDisplaySegment(), first);
    EXPECT_TRUE(queue.linksConsistent());
}

TEST_F(SegmentQueueTest, AppendedSegmentIsZeroFilledWithInvalidWords)
{
    PARSELIST *segment = queue.appendSegment();
    PARSELIST expected;
    expected.id = segment->id;
    EXPECT_EQ(*segment, expected);
    EXPECT_FALSE(segment->block.words[WordX].isValid());
    EXPECT_FALSE(segment->block.wordsBefore[WordE].isValid());
    EXPECT_FALSE(segment->ready);
}

// A freed segment's memory serves the next one, which starts zero-filled all the same, with
// none of the old values (a text word included) left over; inserted ones too.
TEST_F(SegmentQueueTest, SegmentInReusedMemoryStartsZeroFilled)
{
    // The anchor stays queued throughout a round, so the insert round has something to insert
    // before. The clear at the end gives the second round an empty queue again.
    for (bool insert : {false, true}) {
        PARSELIST *anchor = queue.appendSegment();
        PARSELIST *old = queue.appendSegment();
        old->feed = 600.0;
        old->axisDelta[2] = -1.5;
        old->block.line = 12;
        old->block.words[WordX] = 4.0;
        old->block.words[WordP] = QVariant(QStringLiteral("O100"));
        old->ready = true;
        old->sent = true;
        queue.removeSegment(old);

        PARSELIST *fresh = insert ? queue.insertSegment(anchor) : queue.appendSegment();
        ASSERT_NE(fresh, nullptr);
        // old is already freed here: only its address is compared, and nothing may be read through
        // it.
        EXPECT_EQ(static_cast<void *>(fresh), static_cast<void *>(old)) << "memory reused, insert " << insert;
        PARSELIST expected;
        expected.id = fresh->id;
        expected.next = fresh->next;
        expected.prev = fresh->prev;
        EXPECT_EQ(*fresh, expected) << "insert " << insert;
        EXPECT_FALSE(fresh->block.words[WordP].isValid());
        EXPECT_FALSE(fresh->ready);
        EXPECT_FALSE(fresh->sent);
        EXPECT_TRUE(queue.linksConsistent());
        queue.clearSegments();
    }
}

// While a freed segment's memory waits for reuse, a sanitizer build still catches a read of it.
TEST_F(SegmentQueueTest, WaitingSegmentMemoryIsPoisonedUnderTheAddressSanitizer)
{
#if defined(__SANITIZE_ADDRESS__)
    PARSELIST *old = queue.appendSegment();
    queue.removeSegment(old);
    // Taking a member's address reads no memory, so these checks do not trip the sanitizer
    // themselves.
    EXPECT_TRUE(__asan_address_is_poisoned(&old->feed));
    EXPECT_TRUE(__asan_address_is_poisoned(&old->block));
    PARSELIST *fresh = queue.appendSegment();
    ASSERT_EQ(static_cast<void *>(fresh), static_cast<void *>(old));
    EXPECT_FALSE(__asan_address_is_poisoned(&fresh->feed));
    queue.clearSegments();
#else
    GTEST_SKIP() << "needs the address sanitizer";
#endif
}

TEST_F(SegmentQueueTest, IdsContinueAfterClear)
{
    // Uses up ids 0, 1 and 2; the clear frees the segments but leaves the counter at 3.
    for (int i = 0; i < 3; ++i)
        queue.appendSegment();
    queue.clearSegments();
    EXPECT_EQ(queue.segmentCount(), 0);
    EXPECT_EQ(queue.head(), nullptr);
    EXPECT_EQ(queue.tail(), nullptr);
    EXPECT_EQ(queue.currentSegment(), nullptr);
    EXPECT_EQ(queue.currentDisplaySegment(), nullptr);

    PARSELIST *again = queue.appendSegment();
    EXPECT_EQ(again->id, 3);
    EXPECT_EQ(queue.currentSegment(), again);
    EXPECT_EQ(queue.currentDisplaySegment(), again);
}

TEST_F(SegmentQueueTest, IdsWrapInsteadOfOverflowing)
{
    // The id after 2147483647 is -2147483648. Signed overflow is undefined in C++, so a plain
    // increment could not be relied on for this step, and code must not assume that later ids are
    // larger.
    queue.setNextId(std::numeric_limits<qint32>::max());
    EXPECT_EQ(queue.appendSegment()->id, std::numeric_limits<qint32>::max());
    EXPECT_EQ(queue.appendSegment()->id, std::numeric_limits<qint32>::min());
}

TEST_F(SegmentQueueTest, InsertSwapsIdsWithPositionAndLinksBeforeIt)
{
    PARSELIST *a = queue.appendSegment();  // id 0
    PARSELIST *b = queue.appendSegment();  // id 1

    // The new segment draws id 2 and swaps it with b, so it gets 1 and b gets 2. An id thus stays
    // with the position at which the insertion was made.
    PARSELIST *beforeB = queue.insertSegment(b);
    ASSERT_NE(beforeB, nullptr);
    EXPECT_EQ(beforeB->id, 1);
    EXPECT_EQ(b->id, 2);
    EXPECT_EQ(a->next, beforeB);
    EXPECT_EQ(beforeB->next, b);
    EXPECT_EQ(queue.tail(), b);

    // The same swap at the head: the new segment draws 3, takes 0 from a and leaves a with 3. The
    // forward order becomes 0, 3, 1, 2, so ids need not rise along the queue after an insertion.
    PARSELIST *newHead = queue.insertSegment(a);
    EXPECT_EQ(queue.head(), newHead);
    EXPECT_EQ(newHead->id, 0);
    EXPECT_EQ(a->id, 3);
    EXPECT_EQ(queue.segmentCount(), 4);
    EXPECT_EQ(queue.nextId(), 4);
    EXPECT_EQ(queue.idsForward(), (std::vector<int>{0, 3, 1, 2}));
    EXPECT_EQ(queue.currentSegment(), a) << "insertion moves no cursor";
    EXPECT_TRUE(queue.linksConsistent());

    EXPECT_EQ(queue.insertSegment(nullptr), nullptr);
    EXPECT_EQ(queue.segmentCount(), 4);
}

TEST_F(SegmentQueueTest, RemoveKeepsEndsAndCount)
{
    PARSELIST *s[4];
    for (PARSELIST *&p : s)
        p = queue.appendSegment();
    // Both cursors pass the first two, as consumer and status refresh do.
    queue.nextSegment();
    queue.nextSegment();
    queue.nextDisplaySegment();
    queue.nextDisplaySegment();

    queue.removeSegment(s[0]);
    EXPECT_EQ(queue.head(), s[1]);
    queue.removeSegment(s[3]);
    EXPECT_EQ(queue.tail(), s[2]);
    EXPECT_EQ(queue.segmentCount(), 2);
    EXPECT_EQ(queue.currentSegment(), s[2]);
    EXPECT_TRUE(queue.linksConsistent());

    queue.removeSegment(nullptr);
    EXPECT_EQ(queue.segmentCount(), 2);
}

TEST_F(SegmentQueueTest, RemovingTheOnlySegmentLeavesAnEmptyQueueWithNullCursors)
{
    PARSELIST *only = queue.appendSegment();
    // Both cursors stand on this segment, and with no successor they fall back to null rather than
    // point at freed memory. The next append gets id 1, since emptying the queue does not reset
    // the counter.
    queue.removeSegment(only);
    EXPECT_EQ(queue.segmentCount(), 0);
    EXPECT_EQ(queue.head(), nullptr);
    EXPECT_EQ(queue.tail(), nullptr);
    EXPECT_EQ(queue.currentSegment(), nullptr);
    EXPECT_EQ(queue.currentDisplaySegment(), nullptr);
    EXPECT_EQ(queue.appendSegment()->id, 1);
}

// A remove that breaks the callers' rule must not leave a cursor on freed memory (ASan).
TEST_F(SegmentQueueTest, RemovedSegmentUnderACursorMovesTheCursorOn)
{
    PARSELIST *first = queue.appendSegment();
    PARSELIST *second = queue.appendSegment();
    queue.removeSegment(first);
    EXPECT_EQ(queue.currentSegment(), second);
    EXPECT_EQ(queue.currentDisplaySegment(), second);
}

TEST_F(SegmentQueueTest, RemoveSegmentsBeforeFreesOnlyThePredecessors)
{
    PARSELIST *s[5];
    for (PARSELIST *&p : s)
        p = queue.appendSegment();
    for (int i = 0; i < 3; ++i) {
        queue.nextSegment();
        queue.nextDisplaySegment();
    }
    // Frees s[0] to s[2], which both cursors have passed, and keeps s[3] itself as the new head.
    queue.removeSegmentsBefore(s[3]);
    EXPECT_EQ(queue.head(), s[3]);
    EXPECT_EQ(s[3]->prev, nullptr);
    EXPECT_EQ(queue.segmentCount(), 2);
    EXPECT_EQ(queue.idsForward(), (std::vector<int>{3, 4}));
    EXPECT_TRUE(queue.linksConsistent());

    // Nothing precedes the head, so a second call frees nothing; neither does a null argument.
    queue.removeSegmentsBefore(s[3]);
    queue.removeSegmentsBefore(nullptr);
    EXPECT_EQ(queue.segmentCount(), 2);
}

TEST_F(SegmentQueueTest, CursorPastTheEndStaysNullUntilTheQueueIsEmptiedAndRefilled)
{
    PARSELIST *first = queue.appendSegment();
    // Stepping past the tail makes the cursor null, which loses its place: a later append does not
    // bring it back while the queue holds a segment. This is why a producer must hold the tail
    // back until it has a successor.
    EXPECT_EQ(queue.nextSegment(), nullptr);
    EXPECT_EQ(queue.nextDisplaySegment(), nullptr);

    queue.appendSegment();
    EXPECT_EQ(queue.currentSegment(), nullptr) << "a segment appended later is not seen";
    EXPECT_EQ(queue.nextSegment(), nullptr) << "a null cursor stays null";
    EXPECT_EQ(queue.currentDisplaySegment(), nullptr);

    queue.removeSegment(first);
    EXPECT_EQ(queue.currentSegment(), nullptr) << "the queue is not yet empty";

    queue.clearSegments();
    PARSELIST *fresh = queue.appendSegment();
    EXPECT_EQ(queue.currentSegment(), fresh);
    EXPECT_EQ(queue.currentDisplaySegment(), fresh);
}

TEST_F(SegmentQueueTest, CursorsWalkIndependently)
{
    PARSELIST *s[3];
    for (PARSELIST *&p : s)
        p = queue.appendSegment();
    EXPECT_EQ(queue.nextSegment(), s[1]);
    EXPECT_EQ(queue.nextSegment(), s[2]);
    EXPECT_EQ(queue.currentDisplaySegment(), s[0]);
    EXPECT_EQ(queue.nextDisplaySegment(), s[1]);
    EXPECT_EQ(queue.currentSegment(), s[2]);
}

struct CapacityCase {
    const char *name;
    QVariant capacity;
    QVariant depth;
    int expectedCapacity;
};

// The capacity in force never stalls the look-ahead: at least a full window plus the tail.
TEST_F(SegmentQueueTest, CapacityInForce)
{
    // The capacity in force is the larger of the setting and the depth plus 2, with a negative,
    // unset or text value counting as 0. Capacity 2 with depth 6 gives 8, while 10 with depth 3
    // stays 10 because 5 is smaller. In the last row the sum would exceed the int range, and the
    // result stops at 2147483647.
    const CapacityCase cases[] = {
        {"plain setting", 10, 3, 10},
        {"zero capacity", 0, 3, 5},
        {"negative capacity", -4, 3, 5},
        {"below the window", 2, 6, 8},
        {"unset capacity and depth", QVariant(), QVariant(), 2},
        {"negative depth", 0, -7, 2},
        {"text capacity", QStringLiteral("abc"), 0, 2},
        {"huge depth", 1, 2147483647, 2147483647},
    };
    queue.bindPlannerSettings(kRunFlagsParam);
    for (const CapacityCase &c : cases) {
        setMotionItem(SettingQueueCapacity, c.capacity);
        setMotionItem(SettingLookAheadDepth, c.depth);
        EXPECT_EQ(queue.queueCapacity(), c.expectedCapacity) << c.name;
    }
}

TEST_F(SegmentQueueTest, FullAtCapacityAndFreeAgainAfterRemoval)
{
    queue.bindPlannerSettings(kRunFlagsParam);
    setMotionItem(SettingQueueCapacity, 3);
    setMotionItem(SettingLookAheadDepth, 0);
    PARSELIST *first = queue.appendSegment();
    queue.appendSegment();
    EXPECT_FALSE(queue.isQueueFull());
    queue.appendSegment();
    EXPECT_TRUE(queue.isQueueFull());
    queue.nextSegment();
    queue.nextDisplaySegment();
    queue.removeSegment(first);
    EXPECT_FALSE(queue.isQueueFull());

    // The setting is changed with two segments queued, and the next isQueueFull call already goes
    // by it.
    setMotionItem(SettingQueueCapacity, 0);
    EXPECT_TRUE(queue.isQueueFull()) << "capacity 0 reads as two segments";
    queue.clearSegments();
    EXPECT_FALSE(queue.isQueueFull()) << "an empty queue always takes a segment";
}

// The refresh's end of a synchronisation leaves run flag 8 set while a segment is queued: a
// producer that appended one just before the refresh looked goes on waiting for it.
TEST_F(SegmentQueueTest, SynchronisationEndsOnlyWithTheQueueEmpty)
{
    {
        // Makes room for run flags 0 to 22. The block releases paramMutex before the queue is
        // used, because std::mutex is not recursive and a second lock from this thread could hang.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kRunFlagsParam].item.resize(23);
    }
    queue.bindPlannerSettings(kRunFlagsParam);
    PARSELIST *segment = queue.appendSegment();
    queue.setRunFlag(PlannerFlagSync, true);
    queue.endSynchronisationIfDrained();
    EXPECT_TRUE(queue.runFlagOn(PlannerFlagSync));
    queue.nextSegment();
    queue.nextDisplaySegment();
    queue.removeSegment(segment);
    queue.endSynchronisationIfDrained();
    EXPECT_FALSE(queue.runFlagOn(PlannerFlagSync));
}

TEST_F(SegmentQueueTest, UnboundSettingsAndFlagsReadZero)
{
    // The value 100 is in the table, but without a binding both settings read 0, which gives the
    // minimum capacity of 2.
    setMotionItem(SettingQueueCapacity, 100);
    EXPECT_EQ(queue.motionSetting(SettingQueueCapacity).toInt(), 0);
    EXPECT_EQ(queue.queueCapacity(), 2);
    EXPECT_FALSE(queue.runFlagOn(PlannerFlagTerminated));

    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kRunFlagsParam].item.resize(23);
    }
    queue.bindPlannerSettings(kRunFlagsParam);
    EXPECT_EQ(queue.queueCapacity(), 100);
    queue.setRunFlag(PlannerFlagPaused, true);
    EXPECT_TRUE(queue.runFlagOn(PlannerFlagPaused));
    EXPECT_FALSE(queue.runFlagOn(PlannerFlagTerminated));
}

} // namespace
