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
