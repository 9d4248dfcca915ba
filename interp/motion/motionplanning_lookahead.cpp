// Look-ahead of the segment queue.
//
// Straight segments are released in windows. Every call examines the segments after the last
// one examined, up to but not including the queue tail (the tail still waits for its
// successor, which decides its exit velocity). For each straight segment p the junction into
// its successor q fixes p's exit and q's entry:
//
//   stop  (no q, q not straight, rapid/feed change with item 45, rapid q without item 25):
//         exit = min(feed, start velocity) or the lowest velocity, and the window closes;
//   corner of angle theta: exit = min(p.feed, q.feed, 30·T·a_j / sin(theta/2)), the velocity
//         whose direction change over one period equals the junction acceleration a_j.
//
// A window closes at a stop, at a near-stop (exit no faster than the start or lowest
// velocity), or when it has grown past the look-ahead depth N. A closing window is planned as
// a whole: exits are limited so that a run of short segments is not crossed faster than its
// chord allows, then every segment gets its jerk-limited profile, kind 2 walking back to brake
// earlier, and only then are the segments marked ready for the consumer:
//
//   queue:  [released ...][window: windowStart ... p][examined up to the cursor][tail]
//
// Segments of other types close the window before them and are released at once.
#include "interp/motion/motionplanning.h"
#include "interp/motion/velocityplanning.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 180.0 / M_PI;
constexpr double kStopCornerDegrees = 180.0;
// Velocity steps by which a braking exit may be lowered to fit its ramp into the segment.
constexpr int kMaxExitLowering = 64;
// mm/min by which an entry may pass the braking bound (rounding of whole steps).
constexpr double kVelocityTolerance = 1e-9;

bool isStraight(const PARSELIST *segment) { return segment->segmentType == SegmentStraight; }

// The entry of a segment that starts from rest (or of the first segment of a queue).
void setStartingEntry(PARSELIST *p, const LookAheadSettings &s)
{
    if (p->feed < s.lowestVelocity)
        p->feed = p->entryVelocity = s.lowestVelocity;
    else
        p->entryVelocity = std::min(p->feed, s.startVelocity);
}

double junctionAcceleration(const PARSELIST *p, const PARSELIST *q, const LookAheadSettings &s)
{
    const int n = s.sCurveCoefficient;
    if (n >= 1)
        return std::min(p->acceleration, q->acceleration) * 3.0 * n / (n + 1.0);
    const bool pRapid = p->subtype == SubtypeRapid;
    const bool qRapid = q->subtype == SubtypeRapid;
    if (pRapid && qRapid)
        return s.rapidCornerAcceleration;
    if (pRapid || qRapid)
        return std::min(s.rapidCornerAcceleration, s.feedCornerAcceleration);
    return s.feedCornerAcceleration;
}

void storeRamp(PARSELIST *segment, int index, const SpeedRamp &ramp)
{
    segment->n1[index] = ramp.jerkPeriods;
    segment->n2[index] = ramp.constantPeriods;
    segment->k[index] = ramp.remainderSteps;
}

// A segment that brakes does so from its entry, in one ramp. The consumer starts braking at the
// first period whose remaining length is within the braking distance and, when it finds the
// point passed by less than one period, evens out the late start with a one-period dip; a
// braking distance of the length plus one period at the entry marks the point as passed by a
// whole period, so the ramp runs without the dip. A segment long enough to rise above both its
// ends and brake again keeps the full profile (false, nothing written).
bool planDirectRampWhenShort(const VelocityPlanner &planner, PARSELIST *c, double periodS, bool always = false)
{
    if (!always && planner.limitsValid(c->acceleration, c->jerk)) {
        const double lower = std::min(c->entryVelocity, c->exitVelocity);
        const SpeedRamp toFeed = planner.rampCounts(c->acceleration, c->jerk, lower, c->feed);
        if (c->length > 2.0 * planner.rampDistance(c->jerk, lower, toFeed, true))
            return false;
    } else if (!always) {
        return false;
    }
    const SpeedRamp direct = planner.rampCounts(c->acceleration, c->jerk, c->entryVelocity, c->exitVelocity);
    const bool braking = c->exitVelocity < c->entryVelocity;
    storeRamp(c, braking ? 1 : 0, direct);
    storeRamp(c, braking ? 0 : 1, SpeedRamp());
    c->profileKind = direct.isEmpty() ? 0 : braking ? 4 : 3;
    c->decelDistance = braking && !direct.isEmpty() ? c->length + periodS * c->entryVelocity / 60.0 : 0.0;
    return true;
}

// A drop of whole steps to at most the limit, so that the ramp lands on its exit.
double wholeStepsDown(const VelocityPlanner &planner, const PARSELIST *c, double entry, double limit)
{
    const double step = planner.velocityStepMmPerMin(c->jerk);
    return std::max(0.0, entry - std::ceil((entry - limit) / step - 1e-9) * step);
}

bool periodUsable(double periodS) { return std::isfinite(periodS) && periodS > 0.0; }

}  // namespace

bool MotionPlanning::runPausedOutsideMdi() const
{
    bool paused = false;
    bool mdi = false;
    runFlagsOn(PlannerFlagPaused, PlannerFlagMdi, paused, mdi);
    return paused && !mdi;
}

int MotionPlanning::runStopRequest() const
{
    std::lock_guard<std::mutex> lock(paramMutex);
    if (paramHandleBoolLocked(runFlag(PlannerFlagTerminated)))
        return LinePlanTerminated;
    if (paramHandleBoolLocked(runFlag(PlannerFlagPaused)) && !paramHandleBoolLocked(runFlag(PlannerFlagMdi)))
        return LinePlanPaused;
    return LinePlanDone;
}

// Caller holds queueMutex. A cursor from before the queue was cleared (its id is older than the
// head's) or one that ran off the end restarts at the first segment not yet released; released
// segments are never examined again.
bool MotionPlanning::resumeLookAheadCursor()
{
    PARSELIST *head = queueHead.load();
    if (!head)
        return false;
    if (lookAheadCursor && lookAheadCursorId >= head->id)
        return true;
    PARSELIST *first = nullptr;
    for (PARSELIST *s = queueTail.load(); s && !s->ready; s = s->prev)
        first = s;
    lookAheadCursor = windowStart = first;
    windowCount = 0;
    if (!first || !first->prev)
        releasedExit = -1.0;
    if (first)
        lookAheadCursorId = first->id;
    return first != nullptr;
}

int MotionPlanning::lookAhead(bool final)
{
    return releaseSegments(final, readLookAheadSettings(*this));
}

int MotionPlanning::releaseSegments(bool final, const LookAheadSettings &settings)
{
    if (!periodUsable(settings.periodS))
        return LinePlanInputInvalid;
    std::lock_guard<std::mutex> lock(queueMutex);
    if (!resumeLookAheadCursor())
        return LinePlanDone;
    PARSELIST *const stopPoint = final ? nullptr : queueTail.load();
    int result = LinePlanDone;
    while (lookAheadCursor && lookAheadCursor != stopPoint && result == LinePlanDone) {
        PARSELIST *p = lookAheadCursor;
        if (!isStraight(p)) {
            p->ready = true;
            releasedExit = -1.0;
            lookAheadCursor = windowStart = p->next;
        } else {
            ++windowCount;
            const WindowClose close = planJunction(p, windowCount, settings);
            PARSELIST *next = p->next;
            if (close != WindowClose::Open) {
                windowCount = 0;
                PARSELIST *releaseEnd = next;
                result = planWindow(windowStart, next, close == WindowClose::AtDepth, releaseEnd, settings);
                if (result == LinePlanDone) {
                    for (PARSELIST *s = windowStart; s != releaseEnd; s = s->next) {
                        s->ready = true;
                        releasedExit = s->cornerAngle >= kStopCornerDegrees ? -1.0 : s->exitVelocity;
                    }
                    // The braking tail waits for the segments that follow and is planned again
                    // with them.
                    windowStart = next = releaseEnd;
                }
            }
            if (result == LinePlanDone)
                lookAheadCursor = next;
        }
        if (lookAheadCursor)
            lookAheadCursorId = lookAheadCursor->id;
    }
    return result;
}

// Fixes p's exit and its successor's entry, and tells whether the window closes at p.
MotionPlanning::WindowClose MotionPlanning::planJunction(PARSELIST *p, int windowCountSoFar,
                                                         const LookAheadSettings &s)
{
    if (p->entryVelocity == 0.0)
        setStartingEntry(p, s);
    PARSELIST *q = p->next;
    const bool stop = !q || !isStraight(q) || (s.stopAtRapidFeedChange && p->subtype != q->subtype)
                      || (!s.rapidBlendMode && q->subtype == SubtypeRapid);
    if (stop) {
        p->cornerAngle = kStopCornerDegrees;
        if (p->feed < s.lowestVelocity)
            p->feed = p->exitVelocity = s.lowestVelocity;
        else
            p->exitVelocity = std::min(p->feed, s.startVelocity);
        if (isRealStart(p))
            setStartingEntry(p, s);
        return WindowClose::AtStop;
    }
    p->exitVelocity = std::min(p->feed, q->feed);
    const double aj = junctionAcceleration(p, q, s);
    p->junctionAcceleration = aj;
    double cosine = 0.0;
    for (int k = 0; k < kPlannerAxisCount; ++k)
        cosine += p->endDirection[k] * q->startDirection[k];
    double limit = p->exitVelocity;
    if (cosine >= 1.0) {
        p->cornerAngle = 0.0;
    } else {
        const double theta = cosine <= -1.0 ? M_PI : std::acos(cosine);
        double cornerLimit = 30.0 * s.periodS * aj / std::sin(theta / 2.0);
        if (!(cornerLimit >= s.startVelocity))
            cornerLimit = s.startVelocity;
        p->cornerAngle = theta * kDegreesPerRadian;
        limit = std::min(p->exitVelocity, cornerLimit);
    }
    const double v = std::min(p->feed, limit);
    p->exitVelocity = v;
    q->entryVelocity = v;
    if (v > std::max(s.lowestVelocity, s.startVelocity))
        return windowCountSoFar > s.lookAheadDepth ? WindowClose::AtDepth : WindowClose::Open;
    return WindowClose::AtStop;
}

int MotionPlanning::planWindow(PARSELIST *first, PARSELIST *end, bool stopAssumed, PARSELIST *&releaseEnd,
                               const LookAheadSettings &s)
{
    if (isRealStart(first))
        setStartingEntry(first, s);
    else if (!first->prev)
        first->entryVelocity = releasedExit;
    // No exit passes what the largest acceleration reaches from the window's entry over the
    // path up to it; capping the limits there first spares the chord walk of the short-segment
    // limit and the braking searches the velocities they could not matter for.
    double largestAcceleration = 0.0;
    for (PARSELIST *c = first; c != end; c = c->next)
        largestAcceleration = std::max(largestAcceleration, c->acceleration);
    const double entryMmPerS = first->entryVelocity / 60.0;
    double travelled = 0.0;
    PARSELIST *last = first;
    junctionExits.clear();
    for (PARSELIST *c = first; c != end; c = c->next) {
        travelled += c->length;
        const double reachable = 60.0 * std::sqrt(entryMmPerS * entryMmPerS + 2.0 * largestAcceleration * travelled);
        if (std::isfinite(reachable))
            c->exitVelocity = std::min(c->exitVelocity, reachable);
        limitShortSegmentExit(c, s);
        junctionExits.push_back(c->exitVelocity);
        last = c;
    }
    const double stopExit = std::min(last->feed, s.startVelocity);
    releaseEnd = end;
    if (stopAssumed) {
        // The part of the stop plan that does not brake yet goes as it is. Where the plan
        // brakes at once, what the window would do if the path went on at the last junction
        // tells where the braking tail begins: segments that brake for a real limit ahead go
        // too, and at least the first one (it is part of a way to stop).
        planWindowWithin(first, end, stopExit, s);
        releaseEnd = first;
        for (PARSELIST *c = first; c != last && c->exitVelocity >= c->entryVelocity; c = c->next)
            releaseEnd = c->next;
        if (releaseEnd == first) {
            stopExits.clear();
            for (PARSELIST *c = first; c != end; c = c->next)
                stopExits.push_back(c->exitVelocity);
            planWindowWithin(first, end, last->exitVelocity, s);
            size_t index = 0;
            releaseEnd = first->next;
            for (PARSELIST *c = first; c != last && stopExits[index] >= c->exitVelocity; c = c->next, ++index)
                releaseEnd = c->next;
            index = 0;
            for (PARSELIST *c = first; c != end; c = c->next) {
                c->exitVelocity = stopExits[index++];
                if (c->next)
                    c->next->entryVelocity = c->exitVelocity;
            }
        }
    } else {
        planWindowWithin(first, end, last->exitVelocity, s);
    }
    tailExits.clear();
    for (PARSELIST *c = releaseEnd; stopAssumed && c != end; c = c->next)
        tailExits.emplace_back(c->id, c->exitVelocity);
    const VelocityPlanner planner(s.periodS, s.lowestVelocity);
    for (PARSELIST *c = first; c != releaseEnd; c = c->next) {
        if (planDirectRampWhenShort(planner, c, s.periodS))
            continue;
        const int result = planner.planSegmentProfile(c, true);
        if (result != 0)
            return result;
        if (c->profileKind == 4 || c->profileKind == 6)
            planDirectRampWhenShort(planner, c, s.periodS, true);
    }
    return LinePlanDone;
}

// Velocities ramp between limits that are not monotonic in whole steps, so a window that has
// grown by a few segments can ask for more braking than the released segments left room for.
// The tail kept from the last window then stays as it was, down to its stop, and only the
// segments after it are planned anew.
void MotionPlanning::planWindowWithin(PARSELIST *first, PARSELIST *end, double lastExit, const LookAheadSettings &s)
{
    size_t index = 0;
    for (PARSELIST *c = first; c != end; c = c->next)
        c->exitVelocity = junctionExits[index++];
    if (planWindowVelocities(first, end, lastExit, s) || tailExits.empty() || tailExits.front().first != first->id)
        return;
    PARSELIST *c = first;
    for (index = 0; c != end && index < tailExits.size() && tailExits[index].first == c->id; ++index, c = c->next) {
        c->exitVelocity = tailExits[index].second;
        if (c->next)
            c->next->entryVelocity = c->exitVelocity;
    }
    if (c != end)
        planWindowVelocities(c, end, lastExit, s);
}

// Backwards, each entry is kept low enough that one whole ramp inside the segment brakes to
// its exit; forwards, each exit high enough only as one whole ramp from its entry reaches. So
// every ramp starts and ends inside its segment and the acceleration is 0 at every join,
// however the consumer's periods fall on the path.
bool MotionPlanning::planWindowVelocities(PARSELIST *first, PARSELIST *end, double lastExit,
                                          const LookAheadSettings &s)
{
    const VelocityPlanner planner(s.periodS, s.lowestVelocity);
    PARSELIST *last = first;
    for (PARSELIST *c = first; c->next != end; c = c->next)
        last = c->next;
    // Drops come in whole steps and may land up to one step below the exit.
    // Holding the velocity needs no ramp at all. No entry passes the junction before it (the
    // predecessor's exit still holds its limit here) or, for the first, the entry it has.
    auto entryBound = [&](const PARSELIST *c, double exit) {
        const double landing = std::max(0.0, exit - planner.velocityStepMmPerMin(c->jerk));
        const double cap = std::min(c->feed, c == first ? c->entryVelocity : c->prev->exitVelocity);
        return std::max(exit, planner.highestBrakingEntry(c->acceleration, c->jerk, landing, c->length, cap));
    };
    double allowed = lastExit;
    for (PARSELIST *c = last;; c = c->prev) {
        c->exitVelocity = std::min(c->exitVelocity, allowed);
        allowed = entryBound(c, c->exitVelocity);
        // A whole ramp runs longer at a higher exit, so braking to the start velocity may let
        // the segment be entered faster than braking to its highest exit: the path then nearly
        // stops at this junction rather than somewhere before it.
        const double nearStop = std::min(c->exitVelocity, std::min(c->feed, s.startVelocity));
        const double cap = std::min(c->feed, c == first ? c->entryVelocity : c->prev->exitVelocity);
        const double nearStopEntry = allowed < cap && nearStop < c->exitVelocity ? entryBound(c, nearStop) : 0.0;
        if (nearStopEntry > allowed) {
            c->exitVelocity = nearStop;
            allowed = nearStopEntry;
        }
        if (c == first)
            break;
    }
    const bool feasible = first->entryVelocity <= allowed + kVelocityTolerance;
    double entry = first->entryVelocity;
    for (PARSELIST *c = first; c != end; c = c->next) {
        c->entryVelocity = entry;
        c->exitVelocity = planner.highestReachedExit(c->acceleration, c->jerk, entry, c->length, c->exitVelocity);
        const double step = planner.velocityStepMmPerMin(c->jerk);
        // A rise of whole steps: the consumer ends a ramp that overshoots its exit by dropping
        // to it in one period, and holds a segment without a ramp at its entry.
        if (c->exitVelocity > entry)
            c->exitVelocity = entry + std::floor((c->exitVelocity - entry) / step + 1e-9) * step;
        else if (c->exitVelocity < entry)
            c->exitVelocity = wholeStepsDown(planner, c, entry, c->exitVelocity);
        // Whole steps make the braking distance grow with the exit now and then: brake a
        // little further where the ramp to the planned exit does not fit.
        for (int tries = 0; tries < kMaxExitLowering && c->exitVelocity < entry; ++tries) {
            const SpeedRamp direct = planner.rampCounts(c->acceleration, c->jerk, entry, c->exitVelocity);
            if (planner.rampDistance(c->jerk, entry, direct, false) <= c->length || c->exitVelocity <= step)
                break;
            c->exitVelocity -= step;
        }
        entry = c->exitVelocity;
        if (c->next)
            c->next->entryVelocity = entry;
    }
    return feasible;
}

// The exit may not exceed the distance that the following short segments cover in one
// period, as long as they stay within a_j·T²/4 of the chord from c's start.
void MotionPlanning::limitShortSegmentExit(PARSELIST *c, const LookAheadSettings &s)
{
    const double T = s.periodS;
    const double tolerance = c->junctionAcceleration * T * T / 4.0;
    double chord[kPlannerAxisCount];
    std::copy(c->axisDelta, c->axisDelta + kPlannerAxisCount, chord);
    double covered = c->length;
    for (PARSELIST *n = c->next; n && isStraight(n) && c->exitVelocity > 60.0 * covered / T; n = n->next) {
        for (int k = 0; k < kPlannerAxisCount; ++k)
            chord[k] += n->axisDelta[k];
        covered += n->length;
        double chordSquared = 0.0;
        for (int k = 0; k < kPlannerAxisCount; ++k)
            chordSquared += chord[k] * chord[k];
        double offset[kPlannerAxisCount] = {};
        bool withinChord = true;
        for (PARSELIST *between = c; between != n && withinChord; between = between->next) {
            double along = 0.0;
            for (int k = 0; k < kPlannerAxisCount; ++k) {
                offset[k] += between->axisDelta[k];
                along += offset[k] * chord[k];
            }
            // A chord back to its own start has no direction: the whole offset is off it.
            const double ratio = chordSquared > 0.0 ? along / chordSquared : 0.0;
            double distanceSquared = 0.0;
            for (int k = 0; k < kPlannerAxisCount; ++k) {
                const double off = offset[k] - ratio * chord[k];
                distanceSquared += off * off;
            }
            withinChord = distanceSquared <= tolerance * tolerance;
        }
        if (!withinChord) {
            covered -= n->length;
            break;
        }
    }
    c->exitVelocity = std::min(c->exitVelocity, 60.0 * covered / T);
    if (c->next)
        c->next->entryVelocity = c->exitVelocity;
}

int MotionPlanning::planSegmentProfile(PARSELIST *segment, bool noPropagate)
{
    const LookAheadSettings s = readLookAheadSettings(*this);
    return VelocityPlanner(s.periodS, s.lowestVelocity).planSegmentProfile(segment, noPropagate);
}
