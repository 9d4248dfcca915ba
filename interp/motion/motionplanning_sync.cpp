// The synchronisation point of the planner: what is still held in the spline and shaping
// stages is planned, the whole queue is released, and the program thread waits until the
// consumer and the status refresh have carried every segment out.
#include "interp/motion/motionplanning.h"

#include <chrono>
#include <mutex>
#include <thread>
#include <utility>

int MotionPlanning::planLineMove(int subtype, const double startPosition[6], const double deltas[6],
                                 double feedMmPerMin, const PARSEBLOCK &block)
{
    // planLine only reads the block and copies it into the segment: no copy of its own needed.
    return planLine(subtype, startPosition, deltas, feedMmPerMin, block);
}

// Element by element: a vector shared with `other` would be copied whole again the next time
// either of them is cleared or written.
void MotionPlanning::appendSmallSegments(QVector<SmallSegmentStruct> &list, const QVector<SmallSegmentStruct> &other)
{
    list.reserve(list.size() + other.size());
    for (const SmallSegmentStruct &record : other)
        list.append(record);
}

void MotionPlanning::appendSmallSegments(QVector<SmallSegmentStruct> &list, QVector<SmallSegmentStruct> &&other)
{
    // The usual case, one block's records into an empty list: the buffers change places.
    if (list.isEmpty()) {
        list.swap(other);
        other.clear();
        return;
    }
    list.reserve(list.size() + other.size());
    for (SmallSegmentStruct &record : other)
        list.append(std::move(record));
    other.clear();
}

int MotionPlanning::planShapedSegments(const QVector<SmallSegmentStruct> &records, bool scaleInverseTime)
{
    for (const SmallSegmentStruct &r : records) {
        double feed = r.feed;
        if (scaleInverseTime && r.feedMode == FeedInverseTime)
            feed *= r.length;
        const int result = planLineMove(r.motionCode, r.startPosition, r.endPosition, feed, r.block);
        if (result != LinePlanDone)
            return result;
    }
    return LinePlanDone;
}

int MotionPlanning::flushSmallSegments(bool shape)
{
    if (!planningActive)
        return LinePlanDone;
    if (runFlagOn(PlannerFlagSpline) && !splineRestart) {
        const int finished = finishSplineCurve();
        if (finished != LinePlanDone)
            return finished;
    }
    QVector<SmallSegmentStruct> shaped;
    if (shape && shapeSmallSegments(nullptr, shaped)) {
        const int planned = planShapedSegments(shaped, true);
        if (planned != LinePlanDone)
            return planned;
    }
    if (segmentCount() == 0)
        return LinePlanDone;
    setRunFlag(PlannerFlagSync, true);
    // Segments the look-ahead cannot release would never drain: report instead of waiting.
    const int released = lookAhead(true);
    if (released != LinePlanDone) {
        setRunFlag(PlannerFlagSync, false);
        return released;
    }
    return waitForSynchronisation();
}

// The producer appends a segment under the queue lock before it sets run flag 8 for it, so a
// flag cleared under that lock with the queue empty is never one set for a segment still
// queued; seen empty first and cleared after, it could be (the flush then returned early).
void MotionPlanning::endSynchronisationIfDrained()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    if (!queueHead.load())
        setRunFlag(PlannerFlagSync, false);
}

// Run flag 8 is cleared by the status refresh once the last segment is removed and the
// machine is idle. The queue mutex is not held here, so the consumer and the refresh go on.
int MotionPlanning::waitForSynchronisation()
{
    for (;;) {
        if (!runFlagOn(PlannerFlagSync))
            return LinePlanDone;
        if (runFlagOn(PlannerFlagTerminated))
            return LinePlanTerminated;
        if (runFlagOn(PlannerFlagPaused))
            return LinePlanPaused;
        if (runFlagOn(PlannerFlagSimulation))
            std::this_thread::sleep_for(std::chrono::microseconds(kSimulationSyncPollUs));
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(kSyncPollMs));
    }
}
