#pragma once
// Jerk-limited velocity profiles on the time grid of the interpolation period.
//
// A ramp is counted in whole periods and whole velocity steps, so that the segment consumer
// can replay it period by period without any continuous arithmetic of its own:
//
//   acceleration level   c |      ___________
//   (steps per period)     |    /             \         c periods up, d + 1 at level c,
//                          |  /                 \  e    c - 1 down, plus a remainder of
//                        0 |/_____________________\_    e steps inserted on the way down
//                            0   c         c+d    2c+d
//
// One velocity step is u = J·T² mm/s; a ramp (c, d, e) changes the velocity by
// u·(c·(c + d) + e) mm/s. Velocities in the segment record are mm/min.
#include <algorithm>
#include <cmath>

struct PARSELIST;

// Profile kind of a straight segment that plans no ramp of its own: the consumer goes on with
// the ramp (velocity, acceleration level, step index) it was walking when the segment began.
constexpr int kProfileContinuesRamp = 9;

// Bad planner settings: a period, acceleration or jerk that is not a positive finite number,
// or a segment whose velocities or length are not finite.
constexpr int kPlannerSettingsInvalid = 9;

// Walks of single periods or single velocity steps give up after this many iterations; only
// settings with a vanishing velocity step get near it.
constexpr int kMaxPlanningWalk = 1 << 22;

// Step and period counts saturate here, so that c·(c + d) + e stays inside an int.
constexpr double kMaxRampCount = 1 << 30;

// round() with halves away from zero, then truncated to int; NaN counts as 0. Written out
// because the ramp searches call it in their inner loops.
inline int roundedRampCount(double value)
{
    const double magnitude = std::min(std::fabs(value), kMaxRampCount);
    if (!(magnitude > 0.0))
        return 0;
    int rounded = static_cast<int>(magnitude);
    if (magnitude - rounded >= 0.5)
        ++rounded;
    return value < 0.0 ? -rounded : rounded;
}

struct SpeedRamp {
    int jerkPeriods = 0;      // c
    int constantPeriods = 0;  // d
    int remainderSteps = 0;   // e; negative when round(sqrt(L))^2 exceeds L

    bool isEmpty() const { return jerkPeriods + constantPeriods + remainderSteps == 0; }
    // c·(c + d) + e: the velocity change in steps.
    long long velocitySteps() const
    {
        return static_cast<long long>(jerkPeriods) * (jerkPeriods + constantPeriods) + remainderSteps;
    }
    bool operator==(const SpeedRamp &other) const
    {
        return jerkPeriods == other.jerkPeriods && constantPeriods == other.constantPeriods
               && remainderSteps == other.remainderSteps;
    }
};

// What every ramp search over one segment needs of its acceleration and jerk, worked out once:
// the velocity step (mm/min), the periods to full acceleration and whether the limits are
// usable at all.
struct RampLimits {
    double accelerationMmPerS2 = 0.0;
    double jerkMmPerS3 = 0.0;
    double stepMmPerMin = 0.0;
    int fullLevel = 0;
    bool valid = false;
};

struct DecelerationFit {
    double velocity = 0.0;  // mm/min, the returned velocity
    int periodCount = 0;
    int lastLevel = 0;
};

class VelocityPlanner {
public:
    VelocityPlanner(double periodS, double lowestVelocityMmPerMin)
        : periodS(periodS), lowestVelocityMmPerMin(lowestVelocityMmPerMin) {}

    // Period, acceleration and jerk all positive and finite: the ramp arithmetic divides by them.
    bool limitsValid(double accelerationMmPerS2, double jerkMmPerS3) const;

    // u·60: the velocity change of one step in mm/min.
    double velocityStepMmPerMin(double jerkMmPerS3) const { return 60.0 * jerkMmPerS3 * periodS * periodS; }

    SpeedRamp rampCounts(double accelerationMmPerS2, double jerkMmPerS3, double fromVelocityMmPerMin,
                         double toVelocityMmPerMin) const;
    // rampCounts with the step (velocityStepMmPerMin) and the periods to full acceleration
    // worked out once by a caller that asks for many ramps of one segment.
    static SpeedRamp rampCountsWith(double stepMmPerMin, int fullLevel, double fromVelocityMmPerMin,
                                    double toVelocityMmPerMin);
    int fullAccelerationPeriods(double accelerationMmPerS2, double jerkMmPerS3) const;
    double rampDistance(double jerkMmPerS3, double startVelocityMmPerMin, const SpeedRamp &ramp,
                        bool accelerating) const;
    double rampEndVelocity(double jerkMmPerS3, double startVelocityMmPerMin, const SpeedRamp &ramp,
                           bool accelerating) const;
    // The highest peak, a whole number of steps above max(entry, exit), whose acceleration and
    // deceleration ramps fit the length; false when not even the larger end fits.
    bool findPeakVelocity(double accelerationMmPerS2, double jerkMmPerS3, double lengthMm,
                          double entryVelocityMmPerMin, double exitVelocityMmPerMin,
                          SpeedRamp &accelerationRamp, SpeedRamp &decelerationRamp) const;
    // The same by walking up one step at a time: the reference the search must equal, and its
    // fallback where rounding could make the two differ.
    bool walkPeakVelocity(double accelerationMmPerS2, double jerkMmPerS3, double lengthMm,
                          double entryVelocityMmPerMin, double exitVelocityMmPerMin,
                          SpeedRamp &accelerationRamp, SpeedRamp &decelerationRamp) const;
    double velocityAfterDistance(double jerkMmPerS3, double distanceMm, double startVelocityMmPerMin,
                                 const SpeedRamp &ramp, bool accelerating) const;
    DecelerationFit fitDeceleration(double accelerationMmPerS2, double jerkMmPerS3, double &distanceMm,
                                    double exitVelocityMmPerMin, double &entryVelocityMmPerMin) const;

    // The highest entry (mm/min, at most cap) from which one whole deceleration ramp reaches
    // the exit within the length, and the highest exit one whole acceleration ramp reaches from
    // the entry. A ramp that ends inside its segment leaves the acceleration at 0 at the join,
    // whenever the consumer's periods fall.
    double highestBrakingEntry(double accelerationMmPerS2, double jerkMmPerS3, double exitMmPerMin,
                               double lengthMm, double capMmPerMin) const;
    double highestReachedExit(double accelerationMmPerS2, double jerkMmPerS3, double entryMmPerMin,
                              double lengthMm, double capMmPerMin) const;
    RampLimits rampLimits(double accelerationMmPerS2, double jerkMmPerS3) const;
    // The same two with the limits worked out by the caller; equal to the calls above.
    double highestBrakingEntry(const RampLimits &limits, double exitMmPerMin, double lengthMm,
                               double capMmPerMin) const;
    double highestReachedExit(const RampLimits &limits, double entryMmPerMin, double lengthMm,
                              double capMmPerMin) const;

    // Classifies one straight segment and fills its ramps, profile kind and deceleration
    // distance; kind 2 walks back through the predecessors that must brake earlier. Returns 0,
    // or kPlannerSettingsInvalid after leaving the segment with kind 0 and empty ramps.
    int planSegmentProfile(PARSELIST *segment, bool noPropagate) const;

private:
    static SpeedRamp rampFromSteps(int steps, int periodsToFullAcceleration);
    // The acceleration ramp of the given steps from the entry, the deceleration from where it
    // ends to the exit, and their distance together.
    double peakRampsDistance(double jerkMmPerS3, int fullLevel, int accelerationSteps, double entryVelocityMmPerMin,
                             double exitVelocityMmPerMin, SpeedRamp &accelerationRamp,
                             SpeedRamp &decelerationRamp) const;
    bool peakSearchIsExact(double lengthMm, double entryVelocityMmPerMin, double exitVelocityMmPerMin, double step,
                           long long walkedSteps) const;
    // Where the steps of a ramp rising from the low velocity over the length about end.
    double estimatedSteps(double jerkMmPerS3, int fullLevel, double lowMmPerMin, double lengthMm) const;
    // The most whole steps n (at most maxSteps) whose ramp, starting at startOf(n), fits.
    template <typename StartOf>
    int mostStepsWithin(const RampLimits &limits, double lengthMm, int maxSteps, bool accelerating,
                        StartOf startOf) const;
    // One segment without the backward walk; sets the flag when its predecessor must be
    // planned again.
    int classifySegment(PARSELIST *segment, bool noPropagate, bool &replanPredecessor) const;

    double periodS;
    double lowestVelocityMmPerMin;
};

// The ramp arithmetic below runs in the inner loops of the look-ahead's searches, so it is
// inline.

inline SpeedRamp VelocityPlanner::rampCountsWith(double stepMmPerMin, int fullLevel, double fromVelocityMmPerMin,
                                                 double toVelocityMmPerMin)
{
    return rampFromSteps(roundedRampCount(std::fabs(toVelocityMmPerMin - fromVelocityMmPerMin) / stepMmPerMin),
                         fullLevel);
}

// L steps with at most H jerk periods: c = min(H, round(sqrt(L))), d whole periods at level c
// once L - c^2 reaches c, and the remainder e = L - c·(c + d). Where round(sqrt(L))^2 would
// pass L, c is one less: the consumer adds remainder steps but never takes them away, so a
// negative remainder would carry the velocity past the ramp's end.
inline SpeedRamp VelocityPlanner::rampFromSteps(int steps, int periodsToFullAcceleration)
{
    SpeedRamp ramp;
    // Rounding sqrt(L) up and stepping back where c^2 passes L is floor(sqrt(L)), exact in
    // doubles for every int.
    const int root = steps > 0 ? static_cast<int>(std::sqrt(static_cast<double>(steps))) : 0;
    const int c = std::min(periodsToFullAcceleration, root);
    ramp.jerkPeriods = c;
    if (c < 1)
        return ramp;
    const int beyondSquare = steps - c * c;
    ramp.constantPeriods = beyondSquare >= c ? beyondSquare / c : 0;
    ramp.remainderSteps = steps - c * (c + ramp.constantPeriods);
    return ramp;
}

// The first two terms are the exact distances of the jerk phases and of the constant phase of a
// continuous S-curve over c, d, c periods; the third accounts for the remainder.
inline double VelocityPlanner::rampDistance(double jerkMmPerS3, double startVelocityMmPerMin, const SpeedRamp &ramp,
                                            bool accelerating) const
{
    const double T = periodS;
    if (ramp.jerkPeriods == 0)
        return T * startVelocityMmPerMin / 60.0;
    const double u = jerkMmPerS3 * T * T;
    const double c = ramp.jerkPeriods;
    const double d = ramp.constantPeriods;
    const long long eInt = ramp.remainderSteps;
    const double e = static_cast<double>(eInt);
    const double h = c * c + c * d;
    const double m = static_cast<double>(eInt * (eInt + 1) / 2);
    const double w = startVelocityMmPerMin / 60.0;
    if (accelerating) {
        double distance = T * (c * (h * u + 2.0 * w)) + T * (c * d * (c + d) * u / 2.0 + d * w);
        if (eInt != 0)
            distance += T * ((h + m) * u + w);
        return distance;
    }
    const double wEnd = w - (h + e) * u;
    double distance = T * (c * (2.0 * wEnd + h * u)) + T * (c * d * (c + d) * u / 2.0 + d * wEnd);
    if (eInt != 0)
        distance += T * ((e * (d + 2.0 * c + 1.0) - m) * u + wEnd);
    return distance;
}
