// The segment queue of MotionPlanning: a doubly linked list with a consumer and a display
// cursor, guarded by queueMutex.
#include "interp/motion/motionplanning.h"

#include <algorithm>
#include <climits>
#include <new>

#if defined(__has_include)
#if __has_include(<sanitizer/asan_interface.h>)
#include <sanitizer/asan_interface.h>
#endif
#endif
#ifndef ASAN_POISON_MEMORY_REGION
#define ASAN_POISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#define ASAN_UNPOISON_MEMORY_REGION(addr, size) ((void)(addr), (void)(size))
#endif

namespace {

// Ids run on across runs; after 2^31 segments they wrap instead of overflowing.
qint32 takeId(qint32 &nextId)
{
    const qint32 id = nextId;
    // The sum is unsigned because signed overflow is undefined: id 2147483647 is followed by
    // -2147483648.
    nextId = static_cast<qint32>(static_cast<quint32>(nextId) + 1u);
    return id;
}

} // namespace

// Pops the most recently freed block, or returns null when none waits. The caller holds queueMutex
// and gets raw memory, not an object.
MotionPlanning::SpareSegment *MotionPlanning::takeSpareLocked()
{
    SpareSegment *spare = spareSegments;
    if (spare) {
        // Must come before the read of spare->next, because the link lies inside the poisoned
        // block.
        ASAN_UNPOISON_MEMORY_REGION(spare, sizeof(PARSELIST));
        spareSegments = spare->next;
        spare->~SpareSegment();
    }
    return spare;
}

// The allocator is not called with queueMutex held.
void *MotionPlanning::allocateUnlessSpare(SpareSegment *spare)
{
    // The nothrow form yields null when memory runs out, which newSegmentAt passes on as a null
    // segment.
    return spare ? static_cast<void *>(spare) : ::operator new(sizeof(PARSELIST), std::nothrow);
}

void *MotionPlanning::takeSegmentMemory()
{
    SpareSegment *spare = nullptr;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        spare = takeSpareLocked();
    }
    return allocateUnlessSpare(spare);
}

// The link is written into the freed segment's own memory, so giving a block back needs no
// allocation.
void MotionPlanning::giveBackSegmentMemoryLocked(void *memory)
{
    spareSegments = new (memory) SpareSegment{spareSegments};
    // A sanitizer build still reports a use of a freed segment while its memory waits here.
    ASAN_POISON_MEMORY_REGION(memory, sizeof(PARSELIST));
}

// Leaves links, cursors and count alone: the caller has unlinked the segment or is dropping the
// whole queue.
void MotionPlanning::destroySegmentLocked(PARSELIST *segment)
{
    segment->~PARSELIST();
    giveBackSegmentMemoryLocked(segment);
}

void MotionPlanning::freeSpareSegmentsLocked()
{
    while (SpareSegment *spare = takeSpareLocked())
        ::operator delete(spare);
}

// Must not be called with queueMutex held, since taking the memory locks it. The result is not yet
// linked and has no queue id.
PARSELIST *MotionPlanning::newSegment(const PARSEBLOCK *block)
{
    return newSegmentAt(takeSegmentMemory(), block);
}

// A zero-filled segment for a null block; a constructor that throws gives the memory back.
PARSELIST *MotionPlanning::newSegmentAt(void *memory, const PARSEBLOCK *block)
{
    if (!memory)
        return nullptr;
    try {
        return block ? new (memory) PARSELIST(*block) : new (memory) PARSELIST();
    } catch (...) {
        std::lock_guard<std::mutex> lock(queueMutex);
        giveBackSegmentMemoryLocked(memory);
        throw;
    }
}

// The segment is already reachable through the queue when it is returned. Null means no memory,
// with the queue unchanged.
PARSELIST *MotionPlanning::appendSegment()
{
    PARSELIST *segment = newSegment(nullptr);
    if (segment)
        linkAtTail(segment);
    return segment;
}

// The block is copied before linking, so no reader of the queue meets a half-copied one.
PARSELIST *MotionPlanning::appendSegmentWithBlock(const PARSEBLOCK &block)
{
    PARSELIST *segment = newSegment(&block);
    if (segment)
        linkAtTail(segment);
    return segment;
}

void MotionPlanning::linkAtTail(PARSELIST *segment)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    linkAtTailLocked(segment);
}

void MotionPlanning::linkAtTailLocked(PARSELIST *segment)
{
    // Taken under the same lock as the linking, so ids follow the order of appending.
    segment->id = takeId(nextSegmentId);
    PARSELIST *tail = queueTail.load();
    if (!tail) {
        queueHead = segment;
        consumerCursor = segment;
        displayCursor = segment;
    } else {
        tail->next = segment;
        segment->prev = tail;
    }
    queueTail = segment;
    ++queueCount;
}

PARSELIST *MotionPlanning::insertSegment(PARSELIST *position)
{
    if (!position)
        return nullptr;
    PARSELIST *segment = newSegment(nullptr);
    if (!segment)
        return nullptr;
    std::lock_guard<std::mutex> lock(queueMutex);
    // The new segment takes over the id of position, which gets a fresh one: inserting before the
    // tail of 4, 5 with 6 as the next id gives 4, 5, 6.
    segment->id = position->id;
    position->id = takeId(nextSegmentId);
    segment->prev = position->prev;
    segment->next = position;
    // The old neighbour has to be relinked before position->prev is overwritten.
    if (position->prev)
        position->prev->next = segment;
    else
        queueHead = segment;
    position->prev = segment;
    ++queueCount;
    return segment;
}

// Caller holds queueMutex. A cursor still on the segment moves on with it rather than being
// left on freed memory.
void MotionPlanning::unlinkAndFree(PARSELIST *segment)
{
    if (segment->prev)
        segment->prev->next = segment->next;
    else
        queueHead = segment->next;
    if (segment->next)
        segment->next->prev = segment->prev;
    else
        queueTail = segment->prev;
    if (consumerCursor == segment)
        consumerCursor = segment->next;
    if (displayCursor == segment)
        displayCursor = segment->next;
    --queueCount;
    if (!queueHead.load()) {
        queueTail = nullptr;
        consumerCursor = nullptr;
        displayCursor = nullptr;
        queueCount = 0;
    }
    // Comes last, because the links and cursor updates above still read the segment.
    destroySegmentLocked(segment);
}

void MotionPlanning::removeSegment(PARSELIST *segment)
{
    if (!segment)
        return;
    std::lock_guard<std::mutex> lock(queueMutex);
    unlinkAndFree(segment);
}

void MotionPlanning::removeSegmentsBefore(PARSELIST *segment)
{
    if (!segment)
        return;
    std::lock_guard<std::mutex> lock(queueMutex);
    // Each call sets segment->prev one further back, so with A, B, C before it they go in the
    // order C, B, A, and a cursor on one of them ends up on segment.
    while (segment->prev)
        unlinkAndFree(segment->prev);
}

void MotionPlanning::clearSegments()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    PARSELIST *segment = queueHead.load();
    while (segment) {
        // Read first, as the link is gone once the segment is destroyed.
        PARSELIST *next = segment->next;
        destroySegmentLocked(segment);
        segment = next;
    }
    queueHead = nullptr;
    queueTail = nullptr;
    consumerCursor = nullptr;
    displayCursor = nullptr;
    queueCount = 0;
    // Runs after the loop, which has just put every destroyed segment on the spare list.
    freeSpareSegmentsLocked();
}

int MotionPlanning::queueCapacity() const
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return queueCapacityLocked();
}

int MotionPlanning::queueCapacityLocked() const
{
    // The upper bound keeps depth + 2 from overflowing. A depth of 100 with a capacity setting of
    // 50 gives 102, and a negative depth counts as 0, so the result is at least 2.
    const int depth = std::clamp(paramHandleIntLocked(motionSetting(SettingLookAheadDepth)), 0, INT_MAX - 2);
    return std::max(paramHandleIntLocked(motionSetting(SettingQueueCapacity)), depth + 2);
}

// Compares a momentary count without queueMutex, so the answer can be outdated on return.
bool MotionPlanning::isQueueFull() const
{
    return queueCount.load() >= queueCapacity();
}

// The lock covers only reading the cursor; the pointer is valid until that segment is removed.
PARSELIST *MotionPlanning::currentSegment()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return consumerCursor;
}

// Steps first and returns the segment reached, or null past the tail. The segment left behind
// stays queued until it is removed.
PARSELIST *MotionPlanning::nextSegment()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    if (consumerCursor)
        consumerCursor = consumerCursor->next;
    return consumerCursor;
}

PARSELIST *MotionPlanning::currentDisplaySegment()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return displayCursor;
}

// Advances independently of the consumer cursor.
PARSELIST *MotionPlanning::nextDisplaySegment()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    if (displayCursor)
        displayCursor = displayCursor->next;
    return displayCursor;
}
