#pragma once
// The commanded speed of a straight segment's run, period by period, from its planned ramps:
// the acceleration ramp from the entry, the cruise, the deceleration from the braking distance
// (a kind-2 segment brakes at its last level from the start). A segment of kind
// kProfileContinuesRamp starts nothing: the profile of the segment before it goes on, so one
// ramp runs across the join with its speed, acceleration level and step index.
#include "interp/motion/velocityplanning.h"
#include "param/parselist.h"

namespace interpolation {

// One ramp (p jerk steps, c constant steps, remainder e) walked step by step: the level in
// speed steps at index i and the index that follows. The remainder's extra step is made once,
// on the falling part, or by running the last index again.
class RampWalk {
public:
    RampWalk() = default;
    RampWalk(int p, int c, int e) : p(p), c(c), e(e), count(2 * p + c) {}
    int periods() const { return count; }
    int levelAt(int i, int &next)
    {
        next = i + 1;
        if (i < p) {
            level = i;
        } else if (i <= p + c) {
            level = p;
        } else if (e <= 0) {
            level = count - i;
        } else if (level != e) {
            level = count - i;
            if (extraPending && i == count - 1)
                next = i;
        } else if (extraPending) {
            extraPending = false;
            if (e != 1)
                next = i;
        } else {
            level = count - i;
        }
        return level;
    }

private:
    int p = 0, c = 0, e = 0, count = 0;
    int level = -1;
    bool extraPending = true;
};

// Speeds in mm/s.
class SpeedProfile {
public:
    // The profile of the segment, started at its first period (carriedIn: the period before
    // already covered part of it, so the ramp's level-0 step is spent).
    void start(const PARSELIST &s, double periodS, bool carriedIn);
    // The segment that follows continues this profile: the deceleration, once due, runs on
    // whatever remains, and a braking point already behind starts the ramp at once.
    void continueIntoNext() { pastOwnSegment = true; }

    // The speed of the period that starts with `remaining` mm of the current segment left.
    double next(double remaining);

    // A hold: from now on the speed brakes to rest as fast as the segment's acceleration and
    // jerk allow, from the speed and acceleration level of the last period, whatever the
    // segments ahead planned. The profile then no longer follows any segment's ramps.
    void beginHold();
    bool holding() const { return held; }
    // The speed of the last period, mm/s.
    double speed() const { return v; }

private:
    void accelerate();
    void decelerate(double remaining);
    double brakeForHold();

    double T = 0.0;
    double g = 0.0;  // speed change of one jerk step
    double v = 0.0;
    double vMax = 0.0;
    double vExit = 0.0;
    double exitMmPerMin = 0.0;
    double decelDistance = 0.0;
    int profileKind = 0;
    int decelLastLevel = 0;
    RampWalk up;
    RampWalk down;
    int nAcc = 0;
    int nDec = 0;
    int i = 0;
    int j = 0;
    double lastIncrement = 0.0;
    bool braking = false;
    bool pastOwnSegment = false;
    bool targetPending = false;
    double target = 0.0;
    double resumeFrom = -1.0;
    double previousV = 0.0;      // speed of the period before, for the level a hold starts at
    double maxChange = 0.0;      // A·T: the largest change of one period
    bool held = false;
    double holdLevel = 0.0;      // speed steps the last hold period braked by
};

}  // namespace interpolation
