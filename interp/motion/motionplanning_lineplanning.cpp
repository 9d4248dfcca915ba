// The producers of the segment queue: straight moves with their backlash steps and per-axis
// limits, and the segments of the other types.
#include "interp/motion/motionplanning.h"
#include "interp/motion/velocityplanning.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

// From item values of 1 up, jerk follows the acceleration and the period: 1000 mm/s² with a period
// of 0.002 s and n = 4 gives 3 · 1000 / (0.002 · 5) = 300000 mm/s³. Below 1 the fixed jerk of the
// subtype holds.
double jerkByTable(const LinePlanningSettings &s, int subtype, double accelerationMmPerS2)
{
    const int n = s.lookAhead.sCurveCoefficient;
    if (n >= 1)
        return 3.0 * accelerationMmPerS2 / (s.lookAhead.periodS * (n + 1));
    return subtype == SubtypeRapid ? s.rapidJerk : s.feedJerk;
}

bool allFinite(const double *values, int count)
{
    for (int k = 0; k < count; ++k) {
        if (!std::isfinite(values[k]))
            return false;
    }
    return true;
}

// Euclidean norm of the deltas over the axes selected.
double axisNorm(const double deltas[6], const LinePlanningSettings &s, bool allAxes)
{
    double sum = 0.0;
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        if (allAxes || s.isPlanned(k))
            sum += deltas[k] * deltas[k];
    }
    return std::sqrt(sum);
}

// A straight segment leaves in the direction it entered, so both directions are equal. A segment
// without length gets zeros, which the limit functions below skip, instead of a division by zero.
void setUnitDirections(PARSELIST *segment, const LinePlanningSettings &s, bool allAxes)
{
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        const bool used = allAxes || s.isPlanned(k);
        const double direction = used && segment->length > 0.0 ? segment->axisDelta[k] / segment->length : 0.0;
        segment->startDirection[k] = segment->endDirection[k] = direction;
    }
}

// Protection speed in the direction of motion and axis acceleration. An axis that does not
// move cannot limit (its direction component is 0 and would divide by zero).
void applyFeedAndAccelerationLimits(PARSELIST *segment, double &feed, const LinePlanningSettings &s, bool allAxes)
{
    // The caller has already set the directions and segment->acceleration. Each axis is tested
    // against values the axes before it may have lowered, so the tightest axis decides.
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        const double dir = segment->startDirection[k];
        if ((!allAxes && !s.isPlanned(k)) || dir == 0.0)
            continue;
        const double speed = dir > 0.0 ? s.positiveSpeed[k] : s.negativeSpeed[k];
        // feed · dir is the axis's share of the path speed. With dir 0.6, feed 6000 and an axis
        // limit of 1800, the share of 3600 is too fast and the path feed becomes 1800 / 0.6 =
        // 3000.
        if (std::fabs(speed) > kNoAxisLimit && speed < std::fabs(feed * dir))
            feed = std::fabs(speed / dir);
        const double acceleration = s.axisAcceleration[k];
        if (std::fabs(acceleration) > kNoAxisLimit && acceleration < std::fabs(segment->acceleration * dir))
            segment->acceleration = std::fabs(acceleration / dir);
    }
}

// Runs after the acceleration limits, because jerkByTable may derive the jerk from the
// acceleration they leave. The axis limits then lower it the same way.
void applyJerk(PARSELIST *segment, int subtype, const LinePlanningSettings &s, bool allAxes)
{
    segment->jerk = jerkByTable(s, subtype, segment->acceleration);
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        const double dir = segment->startDirection[k];
        if ((!allAxes && !s.isPlanned(k)) || dir == 0.0)
            continue;
        const double jerk = s.axisJerk[k];
        if (std::fabs(jerk) > kNoAxisLimit && jerk < std::fabs(segment->jerk * dir))
            segment->jerk = std::fabs(jerk / dir);
    }
}

// Rigid tapping couples the spindle axis to the Z travel: it turns V per |F·dir[Z]| of feed.
void coupleTappingSpindle(PARSELIST *segment, double &feed, const LinePlanningSettings &s)
{
    const int spindle = s.spindleAxis;
    const double zDirection = segment->startDirection[kAxisZ];
    const double zFeed = std::fabs(feed * zDirection);
    // Without Z speed the ratio below has no meaning; the negated test also turns away a NaN.
    if (!(zFeed > 0.0))
        return;
    const double zDelta = s.tappingReverse ? -segment->axisDelta[kAxisZ] : segment->axisDelta[kAxisZ];
    // At spindle speed 500, Z feed 1000 and a Z travel of -10 the spindle axis travels 500 · -10 /
    // 1000 = -5, or +5 when tapping in reverse.
    const double spindleDelta = s.tappingSpindleSpeed * zDelta / zFeed;
    segment->axisDelta[spindle] = spindleDelta;
    segment->length = std::sqrt(segment->length * segment->length + spindleDelta * spindleDelta);
    // The longer length changes every direction component, so the limits found for the move
    // without the spindle no longer apply. Acceleration starts again from the feed value, and all
    // axes are included because the spindle axis need not be a planned one.
    segment->acceleration = s.feedAcceleration;
    setUnitDirections(segment, s, true);
    applyFeedAndAccelerationLimits(segment, feed, s, true);
    applyJerk(segment, SubtypeFeed, s, true);
    setUnitDirections(segment, s, true);
    double pathShare = 0.0;
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        if (k != spindle)
            pathShare += std::fabs(segment->startDirection[k]);
    }
    // The spindle's travel lengthens the path and would slow the others at the same feed. For Z
    // -10 with spindle -5 the length is 11.18 and Z's share 0.894, so a feed of 1000 becomes about
    // 1118 and Z still runs at 1000.
    if (pathShare > 0.0)
        feed /= pathShare;
}

// The step that takes up the backlash of every compensated axis that reverses; its feed limit
// also holds for the move behind it.
void fillBacklashStep(PARSELIST *step, const double startPosition[6],
                      const quint8 previous[6], const quint8 current[6], double &feed, const LinePlanningSettings &s)
{
    step->segmentType = SegmentStraight;
    step->subtype = SubtypeFeed;
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        step->startPosition[k] = startPosition[k];
        // The step moves in the new direction: an axis that turns from positive to negative with a
        // backlash of 0.02 gets -0.02.
        if (s.isPlanned(k) && s.backlashOn[k] && current[k] != previous[k])
            step->axisDelta[k] = current[k] ? s.backlashAmount[k] : -s.backlashAmount[k];
        // The step already carries the new directions, so a later call that finds it at the queue
        // tail does not take up the same backlash again.
        step->axisDirection[k] = current[k];
    }
    step->length = axisNorm(step->axisDelta, s, false);
    step->acceleration = s.feedAcceleration;
    setUnitDirections(step, s, false);
    applyFeedAndAccelerationLimits(step, feed, s, false);
    applyJerk(step, SubtypeFeed, s, false);
    step->feed = feed;
}

// The planned axes take their start and travel, every axis its direction; then the length.
void fillPlannedAxes(PARSELIST *segment, const double startPosition[6], const double deltas[6],
                     const quint8 current[6], const LinePlanningSettings &s)
{
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        if (s.isPlanned(k)) {
            segment->startPosition[k] = startPosition[k];
            segment->axisDelta[k] = deltas[k];
        }
        // Unplanned axes get their direction too, since the next producer call reads all of them
        // from the tail.
        segment->axisDirection[k] = current[k];
    }
    segment->length = axisNorm(segment->axisDelta, s, false);
}

// The order matters: directions need the length, the limits need the directions, and the jerk
// needs the limited acceleration. Tapping comes last because it rebuilds all of these from the
// finished move.
void fillMove(PARSELIST *move, int subtype, const double startPosition[6],
              const double deltas[6], const quint8 current[6], double feed, const LinePlanningSettings &s)
{
    move->segmentType = SegmentStraight;
    move->subtype = subtype;
    fillPlannedAxes(move, startPosition, deltas, current, s);
    move->acceleration = subtype == SubtypeRapid ? s.rapidAcceleration : s.feedAcceleration;
    setUnitDirections(move, s, false);
    applyFeedAndAccelerationLimits(move, feed, s, false);
    applyJerk(move, subtype, s, false);
    if (subtype == SubtypeFeed && s.rigidTapping && s.spindleAxis >= 0 && move->startDirection[kAxisZ] != 0.0)
        coupleTappingSpindle(move, feed, s);
    move->feed = feed;
}

}  // namespace

// Polls until the consumer has made room. The stop flags are looked at only while the queue is
// full, so callers test for a stop themselves before they come here. Termination wins over a
// pause, and a pause does not end the wait in MDI.
int MotionPlanning::waitForQueueRoom()
{
    while (isQueueFull()) {
        if (runFlagOn(PlannerFlagTerminated))
            return LinePlanTerminated;
        if (runPausedOutsideMdi())
            return LinePlanPaused;
        std::this_thread::sleep_for(std::chrono::milliseconds(kQueueRoomPollMs));
    }
    return LinePlanDone;
}

// The direction bytes of the queue tail, read under the lock: the status refresh may remove a
// drained tail. With the queue empty they come from #320, read only once the queue is seen
// empty: the refresh writes each segment's directions there before it removes the segment,
// so #320 then holds those of the last segment removed (read earlier, it could still hold
// older ones). Nothing else fills an empty queue while the producer is here.
void *MotionPlanning::previousAxisDirections(quint8 directions[6], bool takeMemory)
{
    SpareSegment *spare = nullptr;
    bool fromTail = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (const PARSELIST *tail = queueTail.load()) {
            std::copy(tail->axisDirection, tail->axisDirection + kPlannerAxisCount, directions);
            fromTail = true;
        }
        // The spare is taken under the same hold of the lock as the directions;
        // allocateUnlessSpare runs after the lock is released.
        if (takeMemory)
            spare = takeSpareLocked();
    }
    if (!fromTail)
        readStartingDirections(*this, directions);
    return takeMemory ? allocateUnlessSpare(spare) : nullptr;
}

// The caller holds paramMutex. MDI overrides a pause but not a termination.
int MotionPlanning::runStopRequestLocked() const
{
    if (paramHandleBoolLocked(runFlag(PlannerFlagTerminated)))
        return LinePlanTerminated;
    if (paramHandleBoolLocked(runFlag(PlannerFlagPaused)) && !paramHandleBoolLocked(runFlag(PlannerFlagMdi)))
        return LinePlanPaused;
    return LinePlanDone;
}

// The settings, the stop request and the queue capacity are read under one hold of the lock.
int MotionPlanning::planLine(int subtype, const double startPosition[6], const double deltas[6],
                             double feedMmPerMin, const PARSEBLOCK &block)
{
    LinePlanningRun run;
    const LinePlanningSettings s = readLinePlanningSettings(*this, deltas, &run);
    double moveSum = 0.0;
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        if (s.isPlanned(k))
            moveSum += std::fabs(deltas[k]);
    }
    // A move this small queues nothing and counts as done, even with a stop pending. A NaN sum is
    // not less than the threshold and goes on to the finite test below.
    if (moveSum < kLeastMoveSum)
        return LinePlanDone;
    if (run.stopRequest != LinePlanDone)
        return run.stopRequest;
    const double acceleration = subtype == SubtypeRapid ? s.rapidAcceleration : s.feedAcceleration;
    // The feed limits are checked for a rapid as well, because a backlash step in front of it runs
    // with the feed acceleration and jerk.
    const VelocityPlanner limitsCheck(s.lookAhead.periodS, s.lookAhead.lowestVelocity);
    if (!allFinite(startPosition, kPlannerAxisCount) || !allFinite(deltas, kPlannerAxisCount)
        || !std::isfinite(feedMmPerMin) || !limitsCheck.limitsValid(acceleration, jerkByTable(s, subtype, acceleration))
        || !limitsCheck.limitsValid(s.feedAcceleration, jerkByTable(s, SubtypeFeed, s.feedAcceleration)))
        return LinePlanInputInvalid;
    if (queueCount.load() >= run.queueCapacity) {
        const int room = waitForQueueRoom();
        if (room != LinePlanDone)
            return room;
    }

    quint8 previous[kPlannerAxisCount];
    void *memory = previousAxisDirections(previous, true);
    quint8 current[kPlannerAxisCount];
    bool backlashNeeded = false;
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        // An axis that is unplanned or stands still keeps its last direction, so a reversal is
        // noticed at its next real travel.
        current[k] = previous[k];
        if (!s.isPlanned(k))
            continue;
        if (deltas[k] != 0.0)
            current[k] = deltas[k] > 0.0 ? 1 : 0;
        if (s.backlashOn[k] && current[k] != previous[k] && s.backlashAmount[k] > 0.0)
            backlashNeeded = true;
    }

    // Each segment is filled before it is linked.
    double feed = feedMmPerMin;
    if (backlashNeeded) {
        PARSELIST *step = newSegmentAt(memory, &block);
        if (!step)
            return LinePlanNoMemory;
        fillBacklashStep(step, startPosition, previous, current, feed, s);
        // linkAndRelease links before it plans, so on a failure here the step stays in the queue
        // without its move.
        const int released = linkAndRelease(step, s.lookAhead);
        if (released != LinePlanDone)
            return released;
        // The first memory now holds the step; the move needs its own.
        memory = takeSegmentMemory();
    }

    PARSELIST *move = newSegmentAt(memory, &block);
    if (!move)
        return LinePlanNoMemory;
    fillMove(move, subtype, startPosition, deltas, current, feed, s);
    return linkAndRelease(move, s.lookAhead);
}

// Segments other than planned lines. A probe gets its own travel, feed and limits; the other types
// only record position and travel.
int MotionPlanning::submitSegment(int segmentType, const double startPosition[6], const double deltas[6],
                                  const PARSEBLOCK &block)
{
    if (runPausedOutsideMdi())
        return LinePlanPaused;
    const LinePlanningSettings s = readLinePlanningSettings(*this);
    if (!allFinite(startPosition, kPlannerAxisCount) || !allFinite(deltas, kPlannerAxisCount))
        return LinePlanInputInvalid;
    const int room = waitForQueueRoom();
    if (room != LinePlanDone)
        return room;
    quint8 previous[kPlannerAxisCount];
    previousAxisDirections(previous, false);
    quint8 current[kPlannerAxisCount];
    double probeDeltas[kPlannerAxisCount] = {};
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        current[k] = previous[k];
        if (!s.isPlanned(k))
            continue;
        if (deltas[k] != 0.0)
            current[k] = deltas[k] > 0.0 ? 1 : 0;
        probeDeltas[k] = deltas[k];
        // A probe has no separate backlash step, so the backlash goes into its travel: +5 after a
        // negative move with 0.02 becomes 5.02.
        if (s.backlashOn[k] && current[k] != previous[k])
            probeDeltas[k] += current[k] ? s.backlashAmount[k] : -s.backlashAmount[k];
    }
    const bool probing = segmentType == SegmentProbe;
    // Tested before anything is appended, so a refused probe leaves the queue as it was.
    if (probing && !(axisNorm(probeDeltas, s, false) > 0.0))
        return LinePlanProbeWithoutLength;
    PARSELIST *segment = appendSegmentWithBlock(block);
    if (!segment)
        return LinePlanNoMemory;
    segment->segmentType = segmentType;
    segment->block.feedRate = 0.0;
    if (probing) {
        fillPlannedAxes(segment, startPosition, probeDeltas, current, s);
        segment->acceleration = s.feedAcceleration;
        double feed = block.words[WordF].toDouble();
        // The block keeps the F word as programmed, while segment->feed below gets the value after
        // the axis limits.
        segment->block.feedRate = feed;
        segment->entryVelocity = s.lookAhead.startVelocity;
        setUnitDirections(segment, s, false);
        applyFeedAndAccelerationLimits(segment, feed, s, false);
        segment->feed = feed;
    } else {
        for (int k = 0; k < kPlannerAxisCount; ++k) {
            segment->startPosition[k] = startPosition[k];
            segment->axisDelta[k] = deltas[k];
            // These types pass on the directions from before them, so the next line still compares
            // with those and takes up any backlash itself.
            segment->axisDirection[k] = previous[k];
        }
    }
    return lookAhead(false);
}

// Adds the termination test at entry; submitSegment alone tests only for a pause there and sees a
// termination only while it waits for room.
int MotionPlanning::submitChecked(int segmentType, const double startPosition[6], const double deltas[6],
                                  const PARSEBLOCK &block)
{
    if (runFlagOn(PlannerFlagTerminated))
        return LinePlanTerminated;
    return submitSegment(segmentType, startPosition, deltas, block);
}
