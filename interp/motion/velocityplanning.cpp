#include "interp/motion/velocityplanning.h"

#include "param/parselist.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Written out in the header: the ramp searches call it in their inner loops.
int roundedCount(double value) { return roundedRampCount(value); }

// The search from the estimate finds the same count from any start; a few Newton steps from
// the exponent divided by three are close enough and far cheaper than the library's.
double roughCubeRoot(double y)
{
    if (!(y > 0.0) || !std::isfinite(y) || y < 1e-300)
        return std::cbrt(y);
    std::uint64_t bits;
    std::memcpy(&bits, &y, sizeof bits);
    bits = bits / 3 + 0x2A9F7893782DA1CEull;
    double a;
    std::memcpy(&a, &bits, sizeof a);
    for (int i = 0; i < 3; ++i)
        a -= (a * a * a - y) / (3.0 * a * a);
    return a;
}

bool allFinite(std::initializer_list<double> values)
{
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

void storeRamp(PARSELIST *segment, int index, const SpeedRamp &ramp)
{
    segment->n1[index] = ramp.jerkPeriods;
    segment->n2[index] = ramp.constantPeriods;
    segment->k[index] = ramp.remainderSteps;
}

// A released segment may be under the consumer already: its planning data is final.
bool mayReplan(const PARSELIST *segment)
{
    return segment && segment->segmentType == SegmentStraight && !segment->ready;
}

}  // namespace

bool VelocityPlanner::limitsValid(double accelerationMmPerS2, double jerkMmPerS3) const
{
    return std::isfinite(periodS) && std::isfinite(accelerationMmPerS2) && std::isfinite(jerkMmPerS3)
           && periodS > 0.0 && accelerationMmPerS2 > 0.0 && jerkMmPerS3 > 0.0 && jerkMmPerS3 * periodS * periodS > 0.0;
}

SpeedRamp VelocityPlanner::rampCounts(double accelerationMmPerS2, double jerkMmPerS3,
                                      double fromVelocityMmPerMin, double toVelocityMmPerMin) const
{
    return rampFromSteps(roundedCount(std::fabs(toVelocityMmPerMin - fromVelocityMmPerMin)
                                      / velocityStepMmPerMin(jerkMmPerS3)),
                         fullAccelerationPeriods(accelerationMmPerS2, jerkMmPerS3));
}

int VelocityPlanner::fullAccelerationPeriods(double accelerationMmPerS2, double jerkMmPerS3) const
{
    return roundedCount(accelerationMmPerS2 / (jerkMmPerS3 * periodS));
}

double VelocityPlanner::rampEndVelocity(double jerkMmPerS3, double startVelocityMmPerMin, const SpeedRamp &ramp,
                                        bool accelerating) const
{
    const double change = velocityStepMmPerMin(jerkMmPerS3) * static_cast<double>(ramp.velocitySteps());
    return accelerating ? startVelocityMmPerMin + change : startVelocityMmPerMin - change;
}

double VelocityPlanner::peakRampsDistance(double jerkMmPerS3, int fullLevel, int accelerationSteps,
                                          double entryVelocityMmPerMin, double exitVelocityMmPerMin,
                                          SpeedRamp &accelerationRamp, SpeedRamp &decelerationRamp) const
{
    const double step = velocityStepMmPerMin(jerkMmPerS3);
    accelerationRamp = rampFromSteps(accelerationSteps, fullLevel);
    const double reached = entryVelocityMmPerMin + step * static_cast<double>(accelerationRamp.velocitySteps());
    decelerationRamp = rampFromSteps(roundedCount(std::fabs(exitVelocityMmPerMin - reached) / step), fullLevel);
    return rampDistance(jerkMmPerS3, entryVelocityMmPerMin, accelerationRamp, true)
           + rampDistance(jerkMmPerS3, reached, decelerationRamp, false);
}

// Walks the peak up one velocity step at a time from max(entry, exit) and keeps the last pair of
// ramps whose distances still fit the length.
bool VelocityPlanner::walkPeakVelocity(double accelerationMmPerS2, double jerkMmPerS3, double lengthMm,
                                       double entryVelocityMmPerMin, double exitVelocityMmPerMin,
                                       SpeedRamp &accelerationRamp, SpeedRamp &decelerationRamp) const
{
    const double step = velocityStepMmPerMin(jerkMmPerS3);
    const int fullLevel = fullAccelerationPeriods(accelerationMmPerS2, jerkMmPerS3);
    auto rampsTo = [&](double peak) {
        return peakRampsDistance(jerkMmPerS3, fullLevel, roundedCount(std::fabs(peak - entryVelocityMmPerMin) / step),
                                 entryVelocityMmPerMin, exitVelocityMmPerMin, accelerationRamp, decelerationRamp);
    };
    double peak = std::max(entryVelocityMmPerMin, exitVelocityMmPerMin);
    if (lengthMm < rampsTo(peak))
        return false;
    for (int walked = 0; walked < kMaxPlanningWalk; ++walked) {
        const SpeedRamp keptAcceleration = accelerationRamp;
        const SpeedRamp keptDeceleration = decelerationRamp;
        peak += step;
        if (lengthMm < rampsTo(peak)) {
            accelerationRamp = keptAcceleration;
            decelerationRamp = keptDeceleration;
            return true;
        }
    }
    return false;
}

// Whether the k-th peak of the walk for k up to walkedSteps is exactly firstSteps + k steps above
// the entry, and one more step always lengthens the ramps by more than rounding can hide.
// Counted exactly, the ramps' distance rises by at least 1.5·T·u per step (u·T for the
// acceleration, u·T/2 for the deceleration, whose end lies at most u/2 below zero); rounding
// stays far below that while the velocities stay under kMaxPlanningWalk steps and the length
// under 1e12·T·u. The walk adds the step to the peak each time and rounds |exit - entry|/step
// once per count: the fraction of that quotient must lie clear of one half by more than the
// sums can drift.
bool VelocityPlanner::peakSearchIsExact(double lengthMm, double entryVelocityMmPerMin, double exitVelocityMmPerMin,
                                        double step, long long walkedSteps) const
{
    if (!allFinite({lengthMm, entryVelocityMmPerMin, exitVelocityMmPerMin, step}) || !(step > 0.0)
        || entryVelocityMmPerMin < 0.0 || exitVelocityMmPerMin < 0.0)
        return false;
    const double oneStepDistanceMm = periodS * step / 60.0;
    if (!(lengthMm <= 1e12 * oneStepDistanceMm))
        return false;
    const double highestSteps =
        std::max(entryVelocityMmPerMin, exitVelocityMmPerMin) / step + static_cast<double>(walkedSteps) + 2.0;
    if (!(highestSteps <= kMaxPlanningWalk))
        return false;
    const double apart = std::fabs(exitVelocityMmPerMin - entryVelocityMmPerMin) / step;
    const double drift = 8.0 * std::numeric_limits<double>::epsilon() * highestSteps * (walkedSteps + 4.0);
    return std::fabs(apart - std::floor(apart) - 0.5) > drift;
}

// The walk's result without the walk: the ramps' distance rises with every step (see
// peakSearchIsExact), so the first step that no longer fits is found by galloping up from
// the larger end and halving. Where rounding could reorder two steps, the walk runs instead.
bool VelocityPlanner::findPeakVelocity(double accelerationMmPerS2, double jerkMmPerS3, double lengthMm,
                                       double entryVelocityMmPerMin, double exitVelocityMmPerMin,
                                       SpeedRamp &accelerationRamp, SpeedRamp &decelerationRamp) const
{
    const double step = velocityStepMmPerMin(jerkMmPerS3);
    if (!peakSearchIsExact(lengthMm, entryVelocityMmPerMin, exitVelocityMmPerMin, step, 0))
        return walkPeakVelocity(accelerationMmPerS2, jerkMmPerS3, lengthMm, entryVelocityMmPerMin,
                                exitVelocityMmPerMin, accelerationRamp, decelerationRamp);
    const int fullLevel = fullAccelerationPeriods(accelerationMmPerS2, jerkMmPerS3);
    const int firstSteps =
        roundedCount(std::fabs(std::max(entryVelocityMmPerMin, exitVelocityMmPerMin) - entryVelocityMmPerMin) / step);
    auto fits = [&](int walked) {
        return !(lengthMm < peakRampsDistance(jerkMmPerS3, fullLevel, firstSteps + walked, entryVelocityMmPerMin,
                                              exitVelocityMmPerMin, accelerationRamp, decelerationRamp));
    };
    if (!fits(0))
        return false;
    int fitting = 0;
    int failing = 0;
    for (int probe = 1; probe <= kMaxPlanningWalk; probe *= 2) {
        if (!fits(probe)) {
            failing = probe;
            break;
        }
        fitting = probe;
    }
    if (!peakSearchIsExact(lengthMm, entryVelocityMmPerMin, exitVelocityMmPerMin, step,
                           failing > 0 ? failing : kMaxPlanningWalk))
        return walkPeakVelocity(accelerationMmPerS2, jerkMmPerS3, lengthMm, entryVelocityMmPerMin,
                                exitVelocityMmPerMin, accelerationRamp, decelerationRamp);
    if (failing == 0)
        return false;
    while (failing - fitting > 1) {
        const int middle = fitting + (failing - fitting) / 2;
        if (fits(middle))
            fitting = middle;
        else
            failing = middle;
    }
    fits(fitting);
    return true;
}

// Replays the ramp period by period as the consumer does. The velocity never passes the ramp's
// own end velocity: a negative remainder would otherwise repeat the last level without end.
double VelocityPlanner::velocityAfterDistance(double jerkMmPerS3, double distanceMm, double startVelocityMmPerMin,
                                              const SpeedRamp &ramp, bool accelerating) const
{
    const double u = jerkMmPerS3 * periodS * periodS;
    const int c = ramp.jerkPeriods;
    const int d = ramp.constantPeriods;
    const int e = ramp.remainderSteps;
    const int periods = 2 * c + d;
    if (periods <= 0)
        return startVelocityMmPerMin + 60.0 * u;
    const double rampEnd = rampEndVelocity(jerkMmPerS3, startVelocityMmPerMin, ramp, accelerating);
    const double bound = std::max(rampEnd, lowestVelocityMmPerMin) / 60.0;
    double w = startVelocityMmPerMin / 60.0;
    double travelled = 0.0;
    int i = 0;
    int level = 0;
    bool remainderPending = true;
    for (int walked = 0; walked < kMaxPlanningWalk; ++walked) {
        int next = i + 1;
        if (i < c) {
            level = i;
        } else if (i <= c + d) {
            level = c;
        } else if (e == 0) {
            level = periods - i;
        } else if (level != e) {
            level = periods - i;
            if (remainderPending && i == periods - 1)
                next = i;
        } else if (remainderPending) {
            remainderPending = false;
            if (e != 1)
                next = i;
        } else {
            level = periods - i;
        }
        w += accelerating ? level * u : -level * u;
        if (w * 60.0 < lowestVelocityMmPerMin)
            w = lowestVelocityMmPerMin / 60.0;
        travelled += periodS * w;
        const bool passedEnd = accelerating ? w >= bound : w <= bound;
        if (passedEnd)
            return accelerating ? std::min(w, bound) * 60.0 : std::max(w * 60.0, rampEnd);
        if (travelled > distanceMm || next >= periods)
            return w * 60.0;
        i = next;
    }
    return w * 60.0;
}

// Walks backwards from the exit velocity and finds the highest entry velocity from which the
// segment can brake to the exit within the distance.
DecelerationFit VelocityPlanner::fitDeceleration(double accelerationMmPerS2, double jerkMmPerS3, double &distanceMm,
                                                 double exitVelocityMmPerMin, double &entryVelocityMmPerMin) const
{
    DecelerationFit fit;
    const int fullLevel = fullAccelerationPeriods(accelerationMmPerS2, jerkMmPerS3);
    const double u = jerkMmPerS3 * periodS * periodS;
    const double entry = entryVelocityMmPerMin / 60.0;
    double velocity = exitVelocityMmPerMin / 60.0;
    double travelled = 0.0;
    double above = velocity;
    int i = 0;
    for (; i < kMaxPlanningWalk; ++i) {
        fit.lastLevel = std::min(i, fullLevel);
        above = velocity + fit.lastLevel * u;
        const double reach = travelled + periodS * above;
        if (reach > distanceMm || above > entry)
            break;
        travelled = reach;
        velocity = above;
    }
    fit.periodCount = i;
    distanceMm = travelled;
    entryVelocityMmPerMin = velocity * 60.0;
    if (i == 0)
        fit.velocity = exitVelocityMmPerMin + 60.0 * u;
    else
        fit.velocity = above > entry ? entry * 60.0 : above * 60.0;
    return fit;
}

// The steps of a ramp between w and w + n·u mm/s that covers about the length: a continuous
// S-curve runs 2·sqrt(n) periods below full acceleration and n/H + H periods with H periods to
// it, at the mean velocity w + n·u/2. Solved for sqrt(n) as a cubic, else for n as a quadratic.
double VelocityPlanner::estimatedSteps(double jerkMmPerS3, int fullLevel, double lowMmPerMin, double lengthMm) const
{
    const double T = periodS;
    const double u = jerkMmPerS3 * T * T;
    const double w = lowMmPerMin / 60.0;
    // x^3 + p·x + q = 0 with x = sqrt(n), p > 0: one real root, a - p / (3a) with a the cube
    // root of -q/2 + sqrt(q^2/4 + p^3/27) (the two cube roots of Cardano's formula multiply
    // to -p/3).
    const double p = 2.0 * w / u;
    const double q = -lengthMm / (T * u);
    const double root = std::sqrt(q * q / 4.0 + p * p * p / 27.0);
    const double cubeRoot = roughCubeRoot(-q / 2.0 + root);
    const double x = cubeRoot > 0.0 ? cubeRoot - p / (3.0 * cubeRoot) : 0.0;
    if (x <= fullLevel)
        return x * x;
    const double H = fullLevel;
    const double a = T * u / (2.0 * H);
    const double b = T * (w / H + H * u / 2.0);
    const double c = T * H * w - lengthMm;
    return (-b + std::sqrt(b * b - 4.0 * a * c)) / (2.0 * a);
}

// The distance rises with every step, so the most steps that fit are found by galloping from
// an estimate, up while ramps fit and down while they do not, and halving what is left.
template <typename StartOf>
int VelocityPlanner::mostStepsWithin(const RampLimits &limits, double lengthMm, int maxSteps, bool accelerating,
                                     StartOf startOf) const
{
    const double jerkMmPerS3 = limits.jerkMmPerS3;
    const int fullLevel = limits.fullLevel;
    auto fits = [&](int steps) {
        return rampDistance(jerkMmPerS3, startOf(steps), rampFromSteps(steps, fullLevel), accelerating) <= lengthMm;
    };
    // Where not even one step fits (a segment shorter than about two periods) the estimate is
    // not needed.
    if (maxSteps >= 1 && !fits(1))
        return 0;
    int guess = 1;
    if (fullLevel >= 1) {
        const double estimate = estimatedSteps(jerkMmPerS3, fullLevel, startOf(0), lengthMm);
        if (estimate >= 1.0)
            guess = static_cast<int>(std::min(estimate, static_cast<double>(std::max(maxSteps, 1))));
    }
    int low = 0;
    int high = maxSteps;
    if (guess > maxSteps) {
        high = 0;
    } else if (fits(guess)) {
        low = guess;
        for (int stride = 1; low < high; stride *= 2) {
            const int n = low + std::min(stride, high - low);
            if (!fits(n)) {
                high = n - 1;
                break;
            }
            low = n;
        }
    } else {
        high = guess - 1;
        for (int stride = 1; high >= 1; stride *= 2) {
            const int n = std::max(1, guess - stride);
            if (fits(n)) {
                low = n;
                break;
            }
            high = n - 1;
        }
    }
    while (low < high) {
        const int middle = low + (high - low + 1) / 2;
        if (fits(middle))
            low = middle;
        else
            high = middle - 1;
    }
    return low;
}

RampLimits VelocityPlanner::rampLimits(double accelerationMmPerS2, double jerkMmPerS3) const
{
    RampLimits limits;
    limits.accelerationMmPerS2 = accelerationMmPerS2;
    limits.jerkMmPerS3 = jerkMmPerS3;
    limits.valid = limitsValid(accelerationMmPerS2, jerkMmPerS3);
    limits.stepMmPerMin = velocityStepMmPerMin(jerkMmPerS3);
    limits.fullLevel = fullAccelerationPeriods(accelerationMmPerS2, jerkMmPerS3);
    return limits;
}

double VelocityPlanner::highestBrakingEntry(double accelerationMmPerS2, double jerkMmPerS3, double exitMmPerMin,
                                            double lengthMm, double capMmPerMin) const
{
    if (capMmPerMin <= exitMmPerMin)
        return capMmPerMin;
    return highestBrakingEntry(rampLimits(accelerationMmPerS2, jerkMmPerS3), exitMmPerMin, lengthMm, capMmPerMin);
}

double VelocityPlanner::highestBrakingEntry(const RampLimits &limits, double exitMmPerMin, double lengthMm,
                                            double capMmPerMin) const
{
    if (capMmPerMin <= exitMmPerMin || !limits.valid)
        return capMmPerMin;
    const double step = limits.stepMmPerMin;
    const SpeedRamp whole = rampCountsWith(step, limits.fullLevel, capMmPerMin, exitMmPerMin);
    if (whole.isEmpty() || rampDistance(limits.jerkMmPerS3, capMmPerMin, whole, false) <= lengthMm)
        return capMmPerMin;
    const int maxSteps = roundedCount(std::min((capMmPerMin - exitMmPerMin) / step, kMaxRampCount / 4));
    const int steps =
        mostStepsWithin(limits, lengthMm, maxSteps, false, [&](int n) { return exitMmPerMin + n * step; });
    return std::min(capMmPerMin, exitMmPerMin + steps * step);
}

double VelocityPlanner::highestReachedExit(double accelerationMmPerS2, double jerkMmPerS3, double entryMmPerMin,
                                           double lengthMm, double capMmPerMin) const
{
    if (capMmPerMin <= entryMmPerMin)
        return capMmPerMin;
    return highestReachedExit(rampLimits(accelerationMmPerS2, jerkMmPerS3), entryMmPerMin, lengthMm, capMmPerMin);
}

double VelocityPlanner::highestReachedExit(const RampLimits &limits, double entryMmPerMin, double lengthMm,
                                           double capMmPerMin) const
{
    if (capMmPerMin <= entryMmPerMin || !limits.valid)
        return capMmPerMin;
    const double step = limits.stepMmPerMin;
    const SpeedRamp whole = rampCountsWith(step, limits.fullLevel, entryMmPerMin, capMmPerMin);
    if (whole.isEmpty() || rampDistance(limits.jerkMmPerS3, entryMmPerMin, whole, true) <= lengthMm)
        return capMmPerMin;
    const int maxSteps = roundedCount(std::min((capMmPerMin - entryMmPerMin) / step, kMaxRampCount / 4));
    const int steps = mostStepsWithin(limits, lengthMm, maxSteps, true, [&](int) { return entryMmPerMin; });
    return std::min(capMmPerMin, entryMmPerMin + steps * step);
}

int VelocityPlanner::planSegmentProfile(PARSELIST *segment, bool noPropagate) const
{
    bool replanPredecessor = false;
    int result = classifySegment(segment, noPropagate, replanPredecessor);
    // Each predecessor that must brake earlier is planned again without touching its successor.
    for (PARSELIST *p = segment; result == 0 && replanPredecessor;) {
        p = p->prev;
        result = classifySegment(p, true, replanPredecessor);
    }
    return result;
}

int VelocityPlanner::classifySegment(PARSELIST *segment, bool noPropagate, bool &replanPredecessor) const
{
    replanPredecessor = false;
    const double A = segment->acceleration;
    const double J = segment->jerk;
    const double entry = segment->entryVelocity;
    const double exit = segment->exitVelocity;
    const double feed = segment->feed;
    const double length = segment->length;
    if (!limitsValid(A, J) || !allFinite({entry, exit, feed, length})) {
        storeRamp(segment, 0, SpeedRamp());
        storeRamp(segment, 1, SpeedRamp());
        segment->decelDistance = 0.0;
        segment->profileKind = 0;
        return kPlannerSettingsInvalid;
    }
    const double step = velocityStepMmPerMin(J);
    const bool directAccelerates = exit >= entry;
    const SpeedRamp direct = rampCounts(A, J, entry, exit);
    const double directDistance = rampDistance(J, entry, direct, directAccelerates);
    const SpeedRamp acceleration = rampCounts(A, J, entry, feed);
    const double accelerationDistance = rampDistance(J, entry, acceleration, true);
    const double reached = entry + step * static_cast<double>(acceleration.velocitySteps());
    const SpeedRamp deceleration = rampCounts(A, J, reached, exit);
    const double decelerationDistance = rampDistance(J, reached, deceleration, false);
    storeRamp(segment, 0, acceleration);
    storeRamp(segment, 1, deceleration);

    if (directDistance <= length) {
        if (directDistance != length && !acceleration.isEmpty() && !deceleration.isEmpty()) {
            if (length > accelerationDistance + decelerationDistance) {
                const SpeedRamp fromFeed = rampCounts(A, J, feed, exit);
                storeRamp(segment, 1, fromFeed);
                segment->decelDistance = rampDistance(J, feed, fromFeed, false);
                segment->profileKind = 8;
                return 0;
            }
            SpeedRamp up;
            SpeedRamp down;
            if (findPeakVelocity(A, J, length, entry, exit, up, down)) {
                storeRamp(segment, 0, up);
                storeRamp(segment, 1, down);
                const double peak = entry + step * static_cast<double>(up.velocitySteps());
                segment->decelDistance = rampDistance(J, peak, down, false);
                segment->profileKind = 7;
                return 0;
            }
            segment->profileKind = entry <= exit ? 5 : 6;
        } else {
            segment->profileKind = entry <= exit ? 3 : 4;
        }
        if (entry <= exit) {
            storeRamp(segment, 0, direct);
            storeRamp(segment, 1, SpeedRamp());
            segment->decelDistance = 0.0;
        } else {
            storeRamp(segment, 0, SpeedRamp());
            storeRamp(segment, 1, direct);
            segment->decelDistance = rampDistance(J, entry, direct, false);
        }
        return 0;
    }

    if (!direct.isEmpty() && entry > exit) {
        // Too short to brake: enter slower, and let the predecessor brake for it.
        storeRamp(segment, 0, SpeedRamp());
        double usedDistance = length;
        double loweredEntry = entry;
        const DecelerationFit fit = fitDeceleration(A, J, usedDistance, exit, loweredEntry);
        segment->n1[1] = fit.periodCount;
        segment->n2[1] = fit.lastLevel;
        segment->decelDistance = usedDistance;
        segment->entryVelocity = loweredEntry;
        segment->profileKind = 2;
        PARSELIST *predecessor = segment->prev;
        if (mayReplan(predecessor)) {
            if (fit.velocity < predecessor->exitVelocity)
                predecessor->exitVelocity = fit.velocity;
            replanPredecessor = true;
        }
        return 0;
    }

    if (!direct.isEmpty()) {
        // Too short to accelerate fully: the segment ends at the velocity it reaches.
        storeRamp(segment, 0, direct);
        storeRamp(segment, 1, SpeedRamp());
        segment->decelDistance = 0.0;
        // Rounding the ramp to whole steps may end it up to half a step above the planned
        // exit, which the junction into the successor does not allow.
        const double reachedAtEnd = std::min(velocityAfterDistance(J, length, entry, direct, true), exit);
        segment->feed = reachedAtEnd;
        segment->exitVelocity = reachedAtEnd;
        // Planned again for a successor that brakes, the successor keeps its own entry unless
        // that would make the velocity rise at the junction.
        if (segment->next && (!noPropagate || reachedAtEnd < segment->next->entryVelocity))
            segment->next->entryVelocity = reachedAtEnd;
        segment->profileKind = 1;
        return 0;
    }

    storeRamp(segment, 0, SpeedRamp());
    storeRamp(segment, 1, SpeedRamp());
    segment->decelDistance = 0.0;
    segment->profileKind = 0;
    if (!noPropagate && segment->next)
        segment->next->entryVelocity = exit;
    return 0;
}
