// PC-side interpolation: a straight segment walked period by period along its planned
// jerk-limited velocity profile, one small relative move per interpolation period.
//
//   speed  ^        ______________
//          |       /              \        acceleration ramp: 2p + c steps of the ramp rule
//          |      /                \       deceleration from the braking distance on
//          |_____/                  \___   (a kind-2 segment brakes from its start)
//          +-------------------------------> periods of T seconds
//
// The increments of interpolationStep are added to, never overwritten: the sender takes whole
// pulses and leaves the fraction for the next period, so no error builds up over a program.
#include "interp/language/gexecute.h"

#include "interp/language/languageconstants.h"
#include "interp/language/speedprofile.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"

#include <QTime>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr double kMsPerSecond = 1000.0;
constexpr double kCarryCornerDegrees = 60.0;  // sharper corners end the period at the corner
constexpr double kStopCornerDegrees = 180.0;
constexpr int kMotionCodeLimit = 1;           // G0 and G1 advance the block position
constexpr int kIncrementalCode = 91;
constexpr int kReadyPollMs = 1;

// Reduced by whole turns on the integer quotient, then into [-180, 180].
double wrapRotary(double degrees)
{
    double wrapped = degrees - std::trunc(degrees / 360.0) * 360.0;
    if (wrapped > 180.0)
        wrapped -= 360.0;
    else if (wrapped < -180.0)
        wrapped += 360.0;
    return wrapped;
}

// trunc toward zero into 32 bits; out-of-range values stop at the ends.
qint32 truncate32(double value)
{
    if (!(value == value))
        return 0;
    return static_cast<qint32>(std::clamp(std::trunc(value), -2147483648.0, 2147483647.0));
}

// On the axis's pulse grid: nearest whole pulse (halves away from zero) over the ratio. A ratio
// of 0 or a count beyond 32 bits shows the value itself rather than a division by zero.
double onPulseGrid(double value, double pulsesPerUnit)
{
    const double pulses = std::round(value * pulsesPerUnit);
    if (pulsesPerUnit == 0.0 || !std::isfinite(pulses) || std::fabs(pulses) > 2147483647.0)
        return value;
    return static_cast<qint32>(pulses) / pulsesPerUnit;
}

void storeItems(int number, int first, const double *values, int count)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int i = 0; i < count; ++i)
        paramHandleStoreLocked(ParamHandle(number, first + i), QVariant(values[i]));
}

} // namespace

namespace interpolation {

namespace {
constexpr int kProfileDecelerationOnly = 2;
constexpr int kProfileRampToCruise = 8;
}  // namespace

void SpeedProfile::start(const PARSELIST &s, double periodS, bool carriedIn)
{
    *this = SpeedProfile();
    T = periodS;
    g = s.jerk * periodS * periodS;
    v = s.entryVelocity / kSecondsPerMinute;
    vMax = s.feed / kSecondsPerMinute;
    vExit = s.exitVelocity / kSecondsPerMinute;
    exitMmPerMin = s.exitVelocity;
    decelDistance = s.decelDistance;
    profileKind = s.profileKind;
    decelLastLevel = s.n2[1];
    up = RampWalk(s.n1[0], s.n2[0], s.k[0]);
    down = RampWalk(s.n1[1], s.n2[1], s.k[1]);
    nAcc = up.periods();
    nDec = profileKind == kProfileDecelerationOnly ? s.n1[1] : down.periods();
    if (carriedIn && nAcc > 0)
        i = 1;
    maxChange = s.acceleration * periodS;
    previousV = v;
}

double SpeedProfile::next(double remaining)
{
    if (held)
        return brakeForHold();
    previousV = v;
    if (resumeFrom >= 0.0) {
        v = resumeFrom;
        resumeFrom = -1.0;
    }
    // Once braking, the ramp runs to its end, in this segment or in those that continue it.
    if (nDec > 0 && (braking || pastOwnSegment || remaining <= decelDistance))
        decelerate(remaining);
    else
        accelerate();
    return v;
}

void SpeedProfile::accelerate()
{
    if (i < nAcc) {
        int following = i + 1;
        lastIncrement = up.levelAt(i, following) * g;
        v = std::min(v + lastIncrement, vMax);
        i = following;
    } else if (profileKind == kProfileRampToCruise) {
        v = vMax;
    }
    if (i >= nAcc && nDec == 0 && (v + lastIncrement / 2.0) * kSecondsPerMinute > exitMmPerMin)
        v = vExit;
}

// The braking point overshot inside the last period gives a one-time dip to the speed that
// lands on it; the ramp then goes on from the speed before the dip. A braking point left
// behind in a segment swallowed by a period starts the ramp at once, without a dip.
void SpeedProfile::decelerate(double remaining)
{
    bool noChange = false;
    if (!braking) {
        braking = true;
        if (pastOwnSegment) {
            j = 1;
        } else if (remaining < decelDistance) {
            target = v - (decelDistance - remaining) / T;
            targetPending = true;
            j = 1;
        } else if (profileKind == kProfileDecelerationOnly) {
            j = 1;
            noChange = true;
        }
    }
    if (noChange)
        return;
    int following = j + 1;
    double delta = 0.0;
    if (profileKind == kProfileDecelerationOnly)
        delta = j == 0 ? 0.0 : std::min(nDec - j, decelLastLevel) * g;
    else
        delta = down.levelAt(j, following) * g;
    if (targetPending && v - delta < target) {
        targetPending = false;
        if (j <= nDec) {
            resumeFrom = v;
            v = target;
        } else {
            v = vExit;
        }
    } else {
        j = following;
        v = j > nDec ? vExit : v - delta;
    }
    v = std::max(v, vExit);
}

void SpeedProfile::beginHold()
{
    if (held)
        return;
    held = true;
    holdLevel = g > 0.0 ? (previousV - v) / g : 0.0;
}

namespace {

// The least speed, in steps, that braking at `level` steps per period sheds before it comes
// to rest with the level falling by one step per period: level + (level - 1) + ... down to
// the last part of a step.
double brakingSum(double level)
{
    if (level <= 0.0)
        return 0.0;
    const double more = std::ceil(level) - 1.0;
    return (more + 1.0) * level - more * (more + 1.0) / 2.0;
}

// The level whose braking sum is `steps`.
double levelShedding(double steps)
{
    const double n = std::floor((std::sqrt(8.0 * steps + 1.0) - 1.0) / 2.0);
    return (steps + n * (n + 1.0) / 2.0) / (n + 1.0);
}

}  // namespace

// Each period brakes by as many speed steps as the limits allow (one step more or less than
// the period before, at most A·T) while the speed left can still be shed with the level
// falling one step per period; where neither end fits, the level that sheds exactly the speed
// left is taken. The last period lands on rest with less than one step.
double SpeedProfile::brakeForHold()
{
    if (!(g > 0.0) || v <= 0.0) {
        v = 0.0;
        return v;
    }
    const double steps = v / g;
    const double most = maxChange > 0.0 ? maxChange / g : 1.0;
    const double high = std::min(holdLevel + 1.0, most);
    const double low = std::min(holdLevel - 1.0, high);
    double level = high;
    if (steps <= std::min(high, 1.0) + 1e-9)
        level = steps;
    else if (brakingSum(high) > steps)
        level = brakingSum(low) >= steps ? low : levelShedding(steps);
    level = std::min(level, steps);
    holdLevel = level;
    previousV = v;
    v = (steps - level) * g;
    if (v < 1e-12 * g)
        v = 0.0;
    return v;
}

}  // namespace interpolation

bool GExecute::advanceIntoSegment(PARSELIST *segment, double distanceMm, double out[6])
{
    if (!segment || segment->segmentType != SegmentStraight)
        return false;
    if (distanceMm < segment->length) {
        for (int axis = 0; axis < kBlockAxisCount; ++axis)
            out[axis] = segment->startDirection[axis] * distanceMm;
        return true;
    }
    for (int axis = 0; axis < kBlockAxisCount; ++axis)
        out[axis] = segment->axisDelta[axis];
    return false;
}

void GExecute::addToIncrements(const double direction[6], double distanceMm)
{
    for (int axis = 0; axis < kBlockAxisCount; ++axis)
        interpolationStep[1 + axis] += direction[axis] * distanceMm;
}

PARSELIST *GExecute::successorOf(PARSELIST *segment)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return segment->next;
}

qint32 GExecute::segmentId(const PARSELIST *segment)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    return segment->id;
}

// Only absolute G0/G1 blocks of the main file without RTCP or a tilted plane keep their
// programmed position in step with the carried distance. Under the queue lock: the status
// refresh copies the segment under it.
void GExecute::advanceBlockPosition(PARSELIST *segment, double carriedInMm)
{
    const PARSEBLOCK &block = segment->block;
    if (carriedInMm == 0.0 || block.subFile || motionSetting(SettingRtcp).toBool() || block.gCodes[GroupRotation] == kGCode68_2
        || block.gCodes[GroupDistance] == kIncrementalCode || block.gCodes[GroupMotion] > kMotionCodeLimit)
        return;
    std::lock_guard<std::mutex> lock(queueMutex);
    for (int axis = 0; axis < kBlockAxisCount; ++axis)
        segment->block.blockPosition[axis] += segment->startDirection[axis] * carriedInMm;
}

bool GExecute::waitUntilReady(const PARSELIST *segment, bool flushWhileWaiting)
{
    while (!segment->ready.get()) {
        if (consumerStopped())
            return false;
        if (consumerHeld()) {
            if (!profileCarried || carriedProfile.holding() || !(carriedProfile.speed() > 0.0))
                return false;
            startHold();
            continue;
        }
        if (flushWhileWaiting)
            flushMotionBatch(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(kReadyPollMs));
    }
    return true;
}

bool GExecute::carryIntoFollowing(PARSELIST *segment, double restMm, double *carriedOutMm)
{
    *carriedOutMm = 0.0;
    PARSELIST *current = segment;
    while (current->segmentType == SegmentStraight) {
        PARSELIST *following = successorOf(current);
        if (!following)
            return true;
        if (!waitUntilReady(following, false))
            return false;
        // The planner stops before anything that is not a straight move; a synchronisation
        // point is never swallowed into a period.
        if (following->segmentType != SegmentStraight)
            return true;
        double travel[kBlockAxisCount] = {};
        const bool inside = advanceIntoSegment(following, restMm, travel);
        for (int axis = 0; axis < kBlockAxisCount; ++axis)
            interpolationStep[1 + axis] += travel[axis];
        if (inside) {
            *carriedOutMm = restMm;
            return true;
        }
        restMm = std::max(0.0, restMm - following->length);
        enterProfileOf(following, true);
        nextSegment();
        {
            std::lock_guard<std::mutex> lock(queueMutex);
            following->id = current->id;
        }
        current = following;
        if (current->cornerAngle > kCarryCornerDegrees)
            return true;
    }
    return true;
}

// A segment that continues the ramp keeps the profile walked so far; any other starts its own.
// Without a profile to go on with (the first segment of a chain the consumer took up, or after
// a hold) a continuing segment holds its entry speed.
void GExecute::enterProfileOf(const PARSELIST *segment, bool carriedIn)
{
    // A hold brakes on whatever the segments ahead planned.
    if (profileCarried && carriedProfile.holding())
        return;
    const double periodS = motionSetting(SettingInterpolationPeriod).toDouble();
    if (segment->profileKind == kProfileContinuesRamp && profileCarried)
        carriedProfile.continueIntoNext();
    else
        carriedProfile.start(*segment, periodS, carriedIn);
    profileCarried = true;
}

void GExecute::interpolateSegment(PARSELIST *segment, double carriedInMm, double *carriedOutMm)
{
    if (!segment || !carriedOutMm)
        return;
    const double periodS = motionSetting(SettingInterpolationPeriod).toDouble();
    // The planner releases nothing with an unusable period; never spin on one here.
    if (!(periodS > 0.0) || !std::isfinite(periodS)) {
        *carriedOutMm = 0.0;
        return;
    }
    const bool simulation = runFlagOn(gcode::kRunFlagSimulation);
    advanceBlockPosition(segment, carriedInMm);
    double remaining = segment->length;
    if (carriedInMm > 0.0)
        remaining -= carriedInMm;
    if (remaining <= 0.0)
        return;
    enterProfileOf(segment, carriedInMm > 0.0);
    for (;;) {
        const double v = carriedProfile.next(remaining);
        // A hold that came to rest ends here, inside the segment.
        if (carriedProfile.holding() && v <= 0.0) {
            profileCarried = false;
            return;
        }
        interpolationStep[0] = periodS;
        const double d = periodS * v;
        bool lastOfHold = false;
        if (remaining - d >= 0.0) {
            addToIncrements(segment->startDirection, d);
            *carriedOutMm = 0.0;
        } else {
            addToIncrements(segment->startDirection, remaining);
            *carriedOutMm = 0.0;
            if (segment->cornerAngle <= kCarryCornerDegrees && !carryIntoFollowing(segment, d - remaining, carriedOutMm)) {
                // Terminated, or a hold at the end of the released path, where the plan's stop
                // has brought the speed down to the start velocity.
                if (!carriedProfile.holding() || consumerStopped())
                    return;
                lastOfHold = true;
            }
        }
        if (simulation)
            simulateInterpolationStep(segment);
        // A termination drops the period; a pause brakes from the next one on.
        if (consumerStopped()) {
            profileCarried = false;
            return;
        }
        if (consumerHeld() && !carriedProfile.holding())
            startHold();
        if (!simulation)
            sendInterpolatedPoint(interpolationStep, segment);
        if (lastOfHold) {
            profileCarried = false;
            return;
        }
        if (remaining - d <= 0.0) {
            // A stop ends every ramp.
            if (segment->cornerAngle >= kStopCornerDegrees)
                profileCarried = false;
            return;
        }
        remaining -= d;
    }
}

// ---- Simulation: the position items follow the interpolated path ----------------------------

void GExecute::simulateInterpolationStep(const PARSELIST *segment)
{
    double m[kBlockAxisCount], rotary[kBlockAxisCount];
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        paramItemDoublesLocked(kCoordinatesParam, kMachineCoordItem, kBlockAxisCount, m);
        paramItemDoublesLocked(kRotaryAxisParam, 0, kBlockAxisCount, rotary);
    }
    double squares = 0.0;
    for (int axis = 0; axis < kBlockAxisCount; ++axis) {
        const double increment = interpolationStep[1 + axis];
        m[axis] += increment;
        squares += increment * increment;
        if (rotary[axis] != 0.0)
            m[axis] = wrapRotary(m[axis]);
    }
    storeSimulatedPositions(m);
    for (int axis = 0; axis < kBlockAxisCount; ++axis)
        checkSoftLimit(segment, axis, m[axis]);

    const double periodS = interpolationStep[0];
    const ParamHandle runTime(kMotionStatusParam, kRunTimeItem);
    const QTime before = runTime.value().toTime();
    const int beforeMs = before.isValid() ? before.msecsSinceStartOfDay() : 0;
    runTime.store(QVariant(QTime(0, 0).addMSecs(beforeMs + qRound(periodS * kMsPerSecond))));
    const double speed = std::sqrt(squares) * kSecondsPerMinute / periodS;
    ParamHandle(kMotionStatusParam, kCurrentSpeedItem).store(QVariant(truncate32(speed)));

    double copy[7];
    std::copy(interpolationStep, interpolationStep + 7, copy);
    onInterpolationTime(copy);
    std::fill(interpolationStep + 1, interpolationStep + 7, 0.0);
}

// Work offset W of the frame in force, G52 shift S, axis centre R and tool coordinates O of
// #308, tool vector t of the length compensation in force: joints, workpiece, RTCP and the
// displayed values on the pulse grid.
void GExecute::storeSimulatedPositions(const double m[6])
{
    constexpr int n = kBlockAxisCount;
    double w[n] = {}, shift[n], fixed[2 * n], gear[n], status[kCurrentLengthNumberItem + 1];
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        paramItemDoublesLocked(kMotionStatusParam, 0, kCurrentLengthNumberItem + 1, status);
        const int k = int(status[kCurrentWorkOffsetItem]);
        if (k >= 0 && k < gcode::kWorkOffsetRecordCount)
            paramItemDoublesLocked(kWorkOffsetFirstParam + k, 0, n, w);
        paramItemDoublesLocked(kLocalShiftParam, 0, n, shift);
        paramItemDoublesLocked(kFixedShiftParam, 0, 2 * n, fixed);
        paramItemDoublesLocked(kGearRatioParam, 0, n, gear);
    }
    const int workOffsetIndex = int(status[kCurrentWorkOffsetItem]);
    double t[n];
    toolOffsetVector(int(status[kCurrentLengthCodeItem]), int(status[kCurrentLengthNumberItem]),
                     int(status[kCurrentLengthPlaneItem]), t);
    const double *centre = fixed;
    const double *toolCoordinates = fixed + n;

    double base[3], joint[n], compensation[n] = {}, work[n], rtcp[n], shown[n];
    for (int i = 0; i < 3; ++i)
        base[i] = w[i] + shift[i];
    for (int i = 0; i < n; ++i)
        joint[i] = m[i] - centre[i] - toolCoordinates[i] - w[i] - shift[i];
    rtcpCompensationForFrame(workOffsetIndex, t, compensation, 0);
    for (int i = 0; i < n; ++i)
        work[i] = i < 3 ? joint[i] - compensation[i] : joint[i];
    float p[3] = {float(joint[0] + base[0]), float(joint[1] + base[1]), float(joint[2] + base[2])};
    computeForwardKinematics(p, float(m[3]), float(m[4]), float(m[5]), base, t, 1);
    for (int i = 0; i < n; ++i)
        rtcp[i] = i < 3 ? double(p[i]) : joint[i];

    storeItems(kCoordinatesParam, kMachineCoordItem, m, n);
    storeItems(kCoordinatesParam, kJointCoordItem, joint, n);
    storeItems(kCoordinatesParam, kJointOffsetCoordItem, compensation, n);
    storeItems(kCoordinatesParam, kWorkCoordItem, work, n);
    storeItems(kCoordinatesParam, kRtcpWorkCoordItem, rtcp, n);
    for (int i = 0; i < n; ++i)
        shown[i] = onPulseGrid(m[i], gear[i]);
    storeItems(kCoordinatesParam, kMachineShownItem, shown, n);
    for (int i = 0; i < n; ++i)
        shown[i] = onPulseGrid(rtcp[i], gear[i]);
    storeItems(kCoordinatesParam, kRtcpShownItem, shown, n);
    for (int i = 0; i < n; ++i)
        shown[i] = onPulseGrid(i < 3 ? work[i] - t[i] : m[i] - w[i] - toolCoordinates[i] - centre[i], gear[i]);
    storeItems(kCoordinatesParam, kWorkShownItem, shown, n);
}

void GExecute::simulateNonMotion(const PARSELIST *segment)
{
    const PARSEBLOCK &block = segment->block;
    switch (segment->segmentType) {
    case SegmentToolLength: {
        std::lock_guard<std::mutex> lock(paramMutex);
        paramHandleStoreLocked(ParamHandle(kMotionStatusParam, kCurrentLengthNumberItem), QVariant(block.lengthCompNumber));
        paramHandleStoreLocked(ParamHandle(kMotionStatusParam, kCurrentLengthCodeItem), QVariant(block.lengthCompCode));
        paramHandleStoreLocked(ParamHandle(kMotionStatusParam, kCurrentLengthPlaneItem), QVariant(block.plane));
        break;
    }
    case SegmentWorkOffset:
        ParamHandle(kMotionStatusParam, kCurrentWorkOffsetItem).store(QVariant(block.workOffsetIndex));
        break;
    case SegmentLocalShift:
        storeItems(kLocalShiftParam, 0, block.localShift, kBlockAxisCount);
        break;
    default:
        break;
    }
    if (segment->segmentType == SegmentToolLength) {
        double t[kBlockAxisCount];
        toolOffsetVector(block.lengthCompCode, block.lengthCompNumber, block.plane, t);
        storeItems(kMotionStatusParam, kCurrentToolVectorItem, t, 3);
    }
    double m[kBlockAxisCount];
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        paramItemDoublesLocked(kCoordinatesParam, kMachineCoordItem, kBlockAxisCount, m);
    }
    storeSimulatedPositions(m);
}
