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
// chord allows, then every segment gets its jerk-limited profile, and only then are the
// segments marked ready for the consumer. Over short segments one ramp runs on through
// several of them: the first carries it, the others (kind 9) continue it, and the consumer
// keeps its velocity and acceleration level across their joins. A chain is never split
// between the released segments and the braking tail that waits for the next window:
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
// Corners remembered, by segment id: more than a window and its braking tail usually hold.
constexpr quint32 kCornerMemoCount = 1024;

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

// The length of a segment's move over all the axes the chord is taken in, mm.
double deltaLength(const PARSELIST *segment)
{
    double squared = 0.0;
    for (int k = 0; k < kPlannerAxisCount; ++k)
        squared += segment->axisDelta[k] * segment->axisDelta[k];
    return std::sqrt(squared);
}

// Every corner P of a path of length L from S to E has |SP| + |PE| <= L, so it lies within
// sqrt(L^2 - |SE|^2) / 2 of the line SE. Where that is at most half the tolerance, the exact
// test of each corner (whose rounding is far below the margin, the path being short against
// the tolerance) passes too and need not be run.
bool surelyWithinChord(double pathLengthMm, double chordSquaredMm2, double toleranceMm)
{
    return pathLengthMm * pathLengthMm - chordSquaredMm2 <= toleranceMm * toleranceMm
           && pathLengthMm <= 1e6 * toleranceMm;
}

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
    return runStopRequestLocked();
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
    return releaseSegmentsLocked(final, settings);
}

int MotionPlanning::linkAndRelease(PARSELIST *segment, const LookAheadSettings &settings)
{
    std::lock_guard<std::mutex> lock(queueMutex);
    linkAtTailLocked(segment);
    if (!periodUsable(settings.periodS))
        return LinePlanInputInvalid;
    return releaseSegmentsLocked(false, settings);
}

int MotionPlanning::releaseSegmentsLocked(bool final, const LookAheadSettings &settings)
{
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

// Every released segment belongs to a plan that can stop; on a hold that stop is released.
// Only examined segments are touched: the producer fills only the one it appends behind the
// cursor, and the cursor of a cleared queue is told by its id.
void MotionPlanning::releaseStopForHold()
{
    const LookAheadSettings settings = readLookAheadSettings(*this);
    if (!periodUsable(settings.periodS))
        return;
    std::lock_guard<std::mutex> lock(queueMutex);
    PARSELIST *head = queueHead.load();
    if (!head || !lookAheadCursor || lookAheadCursorId < head->id || !windowStart || windowStart == lookAheadCursor)
        return;
    PARSELIST *last = lookAheadCursor->prev;
    if (!last || !isStraight(last))
        return;
    last->cornerAngle = kStopCornerDegrees;
    if (last->feed < settings.lowestVelocity)
        last->feed = last->exitVelocity = settings.lowestVelocity;
    else
        last->exitVelocity = std::min(last->feed, settings.startVelocity);
    PARSELIST *releaseEnd = lookAheadCursor;
    if (planWindow(windowStart, lookAheadCursor, false, releaseEnd, settings) != LinePlanDone)
        return;
    for (PARSELIST *s = windowStart; s != lookAheadCursor; s = s->next)
        s->ready = true;
    releasedExit = -1.0;
    windowStart = lookAheadCursor;
    windowCount = 0;
    setStartingEntry(lookAheadCursor, settings);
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
        if (cornerMemos.empty())
            cornerMemos.resize(kCornerMemoCount);
        CornerMemo &memo = cornerMemos[static_cast<quint32>(p->id) % kCornerMemoCount];
        if (memo.id != p->id || memo.cosine != cosine) {
            memo.id = p->id;
            memo.cosine = cosine;
            memo.theta = cosine <= -1.0 ? M_PI : std::acos(cosine);
            memo.sineOfHalf = std::sin(memo.theta / 2.0);
        }
        const double theta = memo.theta;
        double cornerLimit = 30.0 * s.periodS * aj / memo.sineOfHalf;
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
        // too, and at least the first one (it is part of a way to stop). A ramp that runs on
        // through several segments goes with all of them or stays with all of them.
        planWindowWithin(first, end, stopExit, s);
        releaseEnd = first;
        for (PARSELIST *c = first; c != last && c->exitVelocity >= c->entryVelocity; c = c->next)
            releaseEnd = c->next;
        while (releaseEnd != first && releaseEnd->profileKind == kProfileContinuesRamp)
            releaseEnd = releaseEnd->prev;
        if (releaseEnd == first) {
            stopPlan.clear();
            for (PARSELIST *c = first; c != end; c = c->next) {
                stopPlan.emplace_back();
                stopPlan.back().save(c);
            }
            planWindowWithin(first, end, last->exitVelocity, s);
            size_t index = 0;
            releaseEnd = first->next;
            for (PARSELIST *c = first; c != last && stopPlan[index].exit >= c->exitVelocity; c = c->next, ++index)
                releaseEnd = c->next;
            index = 0;
            for (PARSELIST *c = first; c != end; c = c->next)
                stopPlan[index++].restore(c);
            while (releaseEnd != end && releaseEnd->profileKind == kProfileContinuesRamp)
                releaseEnd = releaseEnd->next;
        }
    } else {
        planWindowWithin(first, end, last->exitVelocity, s);
    }
    tailPlan.clear();
    for (PARSELIST *c = releaseEnd; stopAssumed && c != end; c = c->next) {
        tailPlan.emplace_back();
        tailPlan.back().save(c);
    }
    const VelocityPlanner planner(s.periodS, s.lowestVelocity);
    for (PARSELIST *c = first; c != releaseEnd; c = c->next) {
        // The segments of a ramp chain got their ramps with their velocities.
        const bool startsChain = c->next && c->next != end && c->next->profileKind == kProfileContinuesRamp;
        if (c->profileKind == kProfileContinuesRamp || startsChain)
            continue;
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

void MotionPlanning::PlannedSegment::save(const PARSELIST *c)
{
    id = c->id;
    entry = c->entryVelocity;
    exit = c->exitVelocity;
    decelDistance = c->decelDistance;
    kind = c->profileKind;
    for (int r = 0; r < 2; ++r) {
        n1[r] = c->n1[r];
        n2[r] = c->n2[r];
        k[r] = c->k[r];
    }
}

void MotionPlanning::PlannedSegment::restore(PARSELIST *c) const
{
    c->entryVelocity = entry;
    c->exitVelocity = exit;
    c->decelDistance = decelDistance;
    c->profileKind = kind;
    for (int r = 0; r < 2; ++r) {
        c->n1[r] = n1[r];
        c->n2[r] = n2[r];
        c->k[r] = k[r];
    }
    if (c->next)
        c->next->entryVelocity = exit;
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
    if (planWindowVelocities(first, end, lastExit, s) || tailPlan.empty() || tailPlan.front().id != first->id)
        return;
    PARSELIST *c = first;
    for (index = 0; c != end && index < tailPlan.size() && tailPlan[index].id == c->id; ++index, c = c->next)
        tailPlan[index].restore(c);
    if (c != end)
        planWindowVelocities(c, end, lastExit, s);
}

// Backwards, each entry is kept low enough that the path can brake for every limit ahead:
// either one whole ramp inside the segment brakes to its exit, or one ramp that starts with
// the segment runs on through the segments after it (the consumer carries it across the
// joins) and ends on the exit bound of the last. Forwards, each segment holds, rises or brakes
// the same two ways, taking whichever reaches the higher velocity. Every ramp starts and ends
// at acceleration level 0 and never ends between two periods of different segments, so the
// velocity and the acceleration are continuous however the consumer's periods fall on the path.
bool MotionPlanning::planWindowVelocities(PARSELIST *first, PARSELIST *end, double lastExit,
                                          const LookAheadSettings &s)
{
    const VelocityPlanner planner(s.periodS, s.lowestVelocity);
    windowBounds.clear();
    for (PARSELIST *c = first; c != end; c = c->next) {
        WindowBound bound;
        bound.segment = c;
        bound.limit = c->exitVelocity;
        // Neighbours mostly share their limits: worked out again only where they change.
        const RampLimits *previous = windowBounds.empty() ? nullptr : &windowBounds.back().limits;
        const bool sameLimits = previous && previous->accelerationMmPerS2 == c->acceleration
                                && previous->jerkMmPerS3 == c->jerk;
        bound.limits = sameLimits ? *previous : planner.rampLimits(c->acceleration, c->jerk);
        windowBounds.push_back(bound);
    }
    const int n = static_cast<int>(windowBounds.size());
    windowBounds.back().limit = std::min(windowBounds.back().limit, lastExit);
    // Drops come in whole steps and may land up to one step below the exit.
    // Holding the velocity needs no ramp at all. No entry passes the junction before it (the
    // predecessor's exit still holds its limit here) or, for the first, the entry it has.
    auto entryBound = [&](int i, double exit) {
        const PARSELIST *c = windowBounds[i].segment;
        const RampLimits &limits = windowBounds[i].limits;
        const double landing = std::max(0.0, exit - limits.stepMmPerMin);
        const double cap = std::min(c->feed, c == first ? c->entryVelocity : c->prev->exitVelocity);
        return std::max(exit, planner.highestBrakingEntry(limits, landing, c->length, cap));
    };
    double allowed = lastExit;
    for (int i = n - 1; i >= 0; --i) {
        PARSELIST *c = windowBounds[i].segment;
        c->exitVelocity = std::min(c->exitVelocity, allowed);
        windowBounds[i].exit = c->exitVelocity;
        windowBounds[i].laterExit = i + 1 < n ? std::max(c->exitVelocity, windowBounds[i + 1].laterExit) : c->exitVelocity;
        allowed = entryBound(i, c->exitVelocity);
        // A whole ramp runs longer at a higher exit, so braking to the start velocity may let
        // the segment be entered faster than braking to its highest exit: the path then nearly
        // stops at this junction rather than somewhere before it.
        const double nearStop = std::min(c->exitVelocity, std::min(c->feed, s.startVelocity));
        const double cap = std::min(c->feed, c == first ? c->entryVelocity : c->prev->exitVelocity);
        const double nearStopEntry = allowed < cap && nearStop < c->exitVelocity ? entryBound(i, nearStop) : 0.0;
        if (nearStopEntry > allowed) {
            c->exitVelocity = nearStop;
            allowed = nearStopEntry;
        }
        windowBounds[i].singleEntry = allowed;
        windowBounds[i].chainEnd = -1;
        if (allowed < cap) {
            int chainEnd = -1;
            const double chained = highestChainBrakingEntry(i, cap, allowed, s, chainEnd);
            if (chained > allowed) {
                allowed = chained;
                windowBounds[i].chainEnd = chainEnd;
            }
        }
    }
    const bool feasible = first->entryVelocity <= allowed + kVelocityTolerance;
    double entry = first->entryVelocity;
    for (int i = 0; i < n;) {
        PARSELIST *c = windowBounds[i].segment;
        c->entryVelocity = entry;
        const bool holdable = entry <= c->exitVelocity + kVelocityTolerance;
        const bool singleFits = entry <= windowBounds[i].singleEntry + kVelocityTolerance;
        RampChain chain;
        if (holdable)
            chain = bestRisingChain(i, entry, s);
        else if (!singleFits)
            chain = bestBrakingChain(i, entry, s);
        const RampLimits &limits = windowBounds[i].limits;
        double exit = planner.highestReachedExit(limits, entry, c->length, c->exitVelocity);
        const double step = limits.stepMmPerMin;
        // A rise of whole steps: the consumer ends a ramp that overshoots its exit by dropping
        // to it in one period, and holds a segment without a ramp at its entry.
        if (exit > entry)
            exit = entry + std::floor((exit - entry) / step + 1e-9) * step;
        else if (exit < entry)
            exit = wholeStepsDown(planner, c, entry, exit);
        if (chain.chainEnd > i && (!holdable || chain.to > exit)) {
            planChain(i, chain, entry, s);
            entry = chain.to;
            i = chain.chainEnd + 1;
            continue;
        }
        // Whole steps make the braking distance grow with the exit now and then: brake a
        // little further where the ramp to the planned exit does not fit.
        for (int tries = 0; tries < kMaxExitLowering && exit < entry; ++tries) {
            const SpeedRamp direct = planner.rampCounts(c->acceleration, c->jerk, entry, exit);
            if (planner.rampDistance(c->jerk, entry, direct, false) <= c->length || exit <= step)
                break;
            exit -= step;
        }
        c->exitVelocity = exit;
        if (c->profileKind == kProfileContinuesRamp)
            c->profileKind = 0;
        entry = exit;
        if (c->next)
            c->next->entryVelocity = entry;
        ++i;
    }
    return feasible;
}

namespace {

// The consumer starts a chain's ramp with the first period that begins in its first segment,
// up to one period after the segment's start, and the ramp's distance is counted in whole
// steps: one period at the higher end of the ramp and one more for the rounding.
double chainMargin(double periodS, double fasterMmPerMin) { return 2.0 * periodS * fasterMmPerMin / 60.0; }

// Whole steps make a ramp's distance grow unevenly with its steps (a remainder costs a period):
// the scan for the end of a braking chain goes on a few periods past the stopping distance.
constexpr double kChainScanSlack = 4.0;
constexpr int kShortChainSpan = 8;
constexpr int kChainEndSpread = 2;
// The short chains, those around the next segment's end and the one to the window's end.
constexpr int kMaxChainCandidates = kShortChainSpan + 2 * kChainEndSpread + 2;

bool sameRampLimits(const PARSELIST *a, const PARSELIST *b)
{
    return a->acceleration == b->acceleration && a->jerk == b->jerk;
}

}  // namespace

// The highest entry of segment i above floorEntry from which a braking ramp starting with it
// and running on through the segments after it ends on the exit bound of one of them, no
// intermediate junction passed faster than its limit; floorEntry when none is higher.
double MotionPlanning::highestChainBrakingEntry(int i, double cap, double floorEntry, const LookAheadSettings &s,
                                                int &chainEnd) const
{
    chainEnd = -1;
    const VelocityPlanner planner(s.periodS, s.lowestVelocity);
    const PARSELIST *c = windowBounds[i].segment;
    const RampLimits &limits = windowBounds[i].limits;
    if (!limits.valid)
        return floorEntry;
    const double step = limits.stepMmPerMin;
    const int fullLevel = limits.fullLevel;
    // No ramp brakes faster than at its full level all the way, and the consumer's periods
    // cut at most one period off its distance: (v^2 - w^2) / 2a - T·v <= room bounds the entry
    // of a ramp down to w, and the stopping distance from the cap is at least its bound.
    const double fastest = c->acceleration + 2.0 * c->jerk * s.periodS;
    const double aT = fastest * s.periodS;
    const double capMmPerS = cap / 60.0;
    const double leastStop = capMmPerS * capMmPerS / (2.0 * fastest) - s.periodS * capMmPerS;
    const double stopCap = cap;
    double lowest = -1.0;
    const int n = static_cast<int>(windowBounds.size());
    // Over short segments a chain can end at any of hundreds of them. Tried are the short
    // chains, those ending near where the best chain of the next segment ends (one segment
    // longer reaches at least as high), and the one to the window's end.
    const int nextEnd = i + 1 < n ? windowBounds[i + 1].chainEnd : -1;
    const int nearFrom = nextEnd >= 0 ? nextEnd - kChainEndSpread : n;
    const int nearTo = nextEnd >= 0 ? nextEnd + kChainEndSpread : -1;
    auto nearNextEnd = [&](int k) { return (k >= nearFrom && k <= nearTo) || k == n - 1; };
    // Past the short chains no end before this one is a candidate.
    const int shortEnd = i + kShortChainSpan;
    const int candidatesFrom = nextEnd >= 0 ? nearFrom : n - 1;
    struct Candidate {
        int end;
        double cap, room;
        bool nearNextEnd;
    };
    Candidate candidates[kMaxChainCandidates];
    int count = 0;
    double distance = c->length;
    // The cap falls now and then over hundreds of segments: its margin is worked out when it does.
    double margin = 0.0;
    double marginCap = -1.0;
    for (int k = i + 1; k < n; ++k) {
        const PARSELIST *q = windowBounds[k].segment;
        if (!sameRampLimits(c, q))
            break;
        if (windowBounds[k - 1].limit < cap)
            cap = windowBounds[k - 1].limit;
        if (q->feed < cap)
            cap = q->feed;
        if (cap <= floorEntry)
            break;
        distance += q->length;
        if (cap != marginCap) {
            margin = chainMargin(s.periodS, cap);
            marginCap = cap;
        }
        if (distance > leastStop) {
            if (lowest < 0.0)
                lowest = planner.rampDistance(c->jerk, stopCap,
                                              VelocityPlanner::rampCountsWith(step, fullLevel, stopCap, 0.0), false);
            if (distance > lowest + kChainScanSlack * margin)
                break;
        }
        if (k > shortEnd && k < candidatesFrom)
            continue;
        const bool near = nearNextEnd(k);
        if (k <= shortEnd || near)
            candidates[count++] = {k, cap, distance - margin, near};
    }
    // The likeliest ends first: their entry then rules out most short chains with one ramp.
    int order[kMaxChainCandidates];
    int ordered = 0;
    for (int pass = 0; pass < 2; ++pass) {
        for (int index = 0; index < count; ++index) {
            if (candidates[index].nearNextEnd == (pass == 0))
                order[ordered++] = index;
        }
    }
    double best = floorEntry;
    // Chains that land on the same exit try the same ramp one step above the best.
    double probedBetter = -1.0;
    double probedLanding = -1.0;
    double probedDistance = 0.0;
    for (int position = 0; position < ordered; ++position) {
        const Candidate &chain = candidates[order[position]];
        const int k = chain.end;
        const double landing = std::max(0.0, windowBounds[k].exit - step);
        if (chain.room <= 0.0)
            continue;
        const double w = landing / 60.0;
        if (60.0 * (aT + std::sqrt(aT * aT + w * w + 2.0 * fastest * chain.room)) <= best)
            continue;
        // The entries of a chain are whole steps above its landing, or its cap: one ramp tells
        // whether the next step above the best fits, before the search.
        const double better = landing + (std::floor((std::max(best, landing) - landing) / step + 1e-9) + 1.0) * step;
        if (better <= chain.cap) {
            if (better != probedBetter || landing != probedLanding) {
                const SpeedRamp ramp = VelocityPlanner::rampCountsWith(step, fullLevel, better, landing);
                probedDistance = planner.rampDistance(c->jerk, better, ramp, false);
                probedBetter = better;
                probedLanding = landing;
            }
            if (probedDistance > chain.room)
                continue;
        } else if (chain.cap <= best) {
            continue;
        }
        const double entry = planner.highestBrakingEntry(limits, landing, chain.room, chain.cap);
        // Of equal entries the shortest chain.
        if (entry > windowBounds[k].exit && (entry > best || (entry == best && chainEnd >= 0 && k < chainEnd))) {
            best = entry;
            chainEnd = k;
        }
    }
    return best;
}

MotionPlanning::RampChain MotionPlanning::bestRisingChain(int i, double from, const LookAheadSettings &s) const
{
    const VelocityPlanner planner(s.periodS, s.lowestVelocity);
    const PARSELIST *c = windowBounds[i].segment;
    const RampLimits &limits = windowBounds[i].limits;
    RampChain best;
    if (!limits.valid)
        return best;
    const double step = limits.stepMmPerMin;
    double cap = c->feed;
    double distance = c->length;
    best.to = from;
    // Past the distance of the whole rise to the feed only the exit bounds limit a chain.
    const double wholeRise =
        planner.rampDistance(c->jerk, from, VelocityPlanner::rampCountsWith(step, limits.fullLevel, from, cap), true);
    // The ramp one step above the best so far, kept while the best stays.
    double better = 0.0;
    double betterDistance = 0.0;
    double betterOver = -1.0;
    for (int k = i + 1; k < static_cast<int>(windowBounds.size()); ++k) {
        // No chain ending here or later ends above its exit bound.
        if (windowBounds[k].laterExit <= best.to)
            break;
        const PARSELIST *q = windowBounds[k].segment;
        if (!sameRampLimits(c, q))
            break;
        cap = std::min({cap, windowBounds[k - 1].limit, q->feed});
        if (cap <= best.to || distance > wholeRise + kChainScanSlack * chainMargin(s.periodS, cap))
            break;
        distance += q->length;
        const double target = std::min(cap, windowBounds[k].exit);
        if (target <= best.to)
            continue;
        const double margin = chainMargin(s.periodS, target);
        // One ramp tells whether this chain can beat the best so far, before the search.
        if (betterOver != best.to) {
            better = from + (std::floor((best.to - from) / step + 1e-9) + 1.0) * step;
            betterDistance =
                planner.rampDistance(c->jerk, from,
                                     VelocityPlanner::rampCountsWith(step, limits.fullLevel, from, better), true);
            betterOver = best.to;
        }
        if (better > target || betterDistance > distance - margin)
            continue;
        double reached = planner.highestReachedExit(limits, from, distance - margin, target);
        reached = from + std::floor((reached - from) / step + 1e-9) * step;
        if (reached > best.to + kVelocityTolerance) {
            best.to = reached;
            best.chainEnd = k;
        }
        if (reached >= cap - step)
            break;
    }
    return best;
}

MotionPlanning::RampChain MotionPlanning::bestBrakingChain(int i, double from, const LookAheadSettings &s) const
{
    const VelocityPlanner planner(s.periodS, s.lowestVelocity);
    const PARSELIST *c = windowBounds[i].segment;
    const RampLimits &limits = windowBounds[i].limits;
    RampChain best;
    if (!limits.valid || from > c->feed + kVelocityTolerance)
        return best;
    const double margin = chainMargin(s.periodS, from);
    const double step = limits.stepMmPerMin;
    const int fullLevel = limits.fullLevel;
    const double lowest =
        planner.rampDistance(c->jerk, from, VelocityPlanner::rampCountsWith(step, fullLevel, from, 0.0), false);
    double distance = c->length;
    for (int k = i + 1; k < static_cast<int>(windowBounds.size()); ++k) {
        const PARSELIST *q = windowBounds[k].segment;
        if (!sameRampLimits(c, q) || from > windowBounds[k - 1].limit + kVelocityTolerance
            || from > q->feed + kVelocityTolerance)
            break;
        distance += q->length;
        const double bound = windowBounds[k].exit;
        // A ramp with a remainder runs a period longer than one without: one step lower may
        // fit where the nearest landing does not.
        for (int lower = 0; bound < from && lower < 2; ++lower) {
            const double landing = wholeStepsDown(planner, c, from, bound) - lower * step;
            if (landing < 0.0 || (best.chainEnd >= 0 && landing <= best.to))
                break;
            const SpeedRamp ramp = VelocityPlanner::rampCountsWith(step, fullLevel, from, landing);
            if (planner.rampDistance(c->jerk, from, ramp, false) + margin <= distance) {
                best.to = landing;
                best.chainEnd = k;
                break;
            }
        }
        if (distance > lowest + kChainScanSlack * margin)
            break;
    }
    return best;
}

// The first segment of the chain carries the ramp; the others continue it and show its end
// velocity, which the path keeps once the ramp is over.
void MotionPlanning::planChain(int i, const RampChain &chain, double from, const LookAheadSettings &s)
{
    const VelocityPlanner planner(s.periodS, s.lowestVelocity);
    PARSELIST *c = windowBounds[i].segment;
    const bool braking = chain.to < from;
    const SpeedRamp ramp = planner.rampCounts(c->acceleration, c->jerk, from, chain.to);
    c->entryVelocity = from;
    c->exitVelocity = chain.to;
    storeRamp(c, braking ? 1 : 0, ramp);
    storeRamp(c, braking ? 0 : 1, SpeedRamp());
    c->profileKind = braking ? 4 : 3;
    // Braking from the first period on: a braking point passed by a whole period.
    c->decelDistance = braking ? c->length + s.periodS * from / 60.0 : 0.0;
    for (int k = i + 1; k <= chain.chainEnd; ++k) {
        PARSELIST *q = windowBounds[k].segment;
        q->entryVelocity = q->exitVelocity = chain.to;
        storeRamp(q, 0, SpeedRamp());
        storeRamp(q, 1, SpeedRamp());
        q->decelDistance = 0.0;
        q->profileKind = kProfileContinuesRamp;
    }
    PARSELIST *last = windowBounds[chain.chainEnd].segment;
    if (last->next)
        last->next->entryVelocity = chain.to;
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
    double pathLength = deltaLength(c);
    for (PARSELIST *n = c->next; n && isStraight(n) && c->exitVelocity > 60.0 * covered / T; n = n->next) {
        for (int k = 0; k < kPlannerAxisCount; ++k)
            chord[k] += n->axisDelta[k];
        covered += n->length;
        double chordSquared = 0.0;
        for (int k = 0; k < kPlannerAxisCount; ++k)
            chordSquared += chord[k] * chord[k];
        pathLength += deltaLength(n);
        if (surelyWithinChord(pathLength, chordSquared, tolerance))
            continue;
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
