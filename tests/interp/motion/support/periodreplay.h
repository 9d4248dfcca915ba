#pragma once
// The consumer's walk over released straight segments, rebuilt period by period from the
// planned fields alone, so that tests and benchmarks can see the velocity the machine gets:
// the acceleration ramp from the entry, the cruise, the deceleration from the braking distance
// (a kind-2 segment brakes at its last level from the start), a ramp carried on through the
// segments that continue it, and the rest of a period carried into the next segments after a
// corner of at most 60 degrees. Header only: the planner
// benchmark uses it too.
#include "interp/motion/velocityplanning.h"
#include "param/parselist.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace plannertest {

struct ReplayedPeriod {
    double velocity = 0.0;       // mm/s commanded for the period
    double distance = 0.0;       // mm travelled in the period
    double acceleration = 0.0;   // mm/s^2 limit of the segment that set the velocity
    double jerkStep = 0.0;       // mm/s, J·T² of that segment
    int segment = 0;             // index into the replayed list
    bool startsRun = false;      // first period after a stop (or of the path)
};

// One velocity ramp (jerk periods p, constant periods c, remainder e) walked step by step.
class RampWalk {
public:
    RampWalk(int p, int c, int e) : p(p), c(c), e(e), count(2 * p + c) {}
    int periods() const { return count; }
    // The level (in velocity steps) at index i and the index that follows it.
    int levelAt(int i, int &next)
    {
        next = i + 1;
        if (i < p)
            level = i;
        else if (i <= p + c)
            level = p;
        else if (e <= 0)
            level = count - i;
        else if (level != e) {
            level = count - i;
            if (pending && i == count - 1)
                next = i;
        } else if (pending) {
            pending = false;
            if (e != 1)
                next = i;
        } else {
            level = count - i;
        }
        return level;
    }

private:
    int p, c, e, count;
    int level = -1;
    bool pending = true;
};

// The commanded speed of one run of segments: the profile of the segment that started it,
// carried on through the segments that continue its ramp (kind 9).
class ReplayProfile {
public:
    void start(const PARSELIST &s, double periodS, bool carriedIn)
    {
        *this = ReplayProfile();
        T = periodS;
        g = s.jerk * T * T;
        v = s.entryVelocity / 60.0;
        vMax = s.feed / 60.0;
        vExit = s.exitVelocity / 60.0;
        exitMmPerMin = s.exitVelocity;
        decelDistance = s.decelDistance;
        kind = s.profileKind;
        lastLevel = s.n2[1];
        up = RampWalk(s.n1[0], s.n2[0], s.k[0]);
        down = RampWalk(s.n1[1], s.n2[1], s.k[1]);
        nAcc = up.periods();
        nDec = kind == 2 ? s.n1[1] : down.periods();
        if (carriedIn && nAcc > 0)
            i = 1;
    }
    void continueIntoNext() { past = true; }
    double jerkStep() const { return g; }

    double next(double L)
    {
        if (resumeFrom >= 0.0) {
            v = resumeFrom;
            resumeFrom = -1.0;
        }
        if (nDec > 0 && (braking || past || L <= decelDistance)) {
            bool noChange = false;
            if (!braking) {
                braking = true;
                if (past) {
                    j = 1;
                } else if (L < decelDistance) {
                    target = v - (decelDistance - L) / T;
                    targetPending = true;
                    j = 1;
                } else if (kind == 2) {
                    j = 1;
                    noChange = true;
                }
            }
            if (!noChange) {
                int following = j + 1;
                double delta = 0.0;
                if (kind == 2)
                    delta = j == 0 ? 0.0 : std::min(nDec - j, lastLevel) * g;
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
        } else {
            if (i < nAcc) {
                int following = i + 1;
                lastIncrement = up.levelAt(i, following) * g;
                v = std::min(v + lastIncrement, vMax);
                i = following;
            } else if (kind == 8) {
                v = vMax;
            }
            if (i >= nAcc && nDec == 0 && (v + lastIncrement / 2.0) * 60.0 > exitMmPerMin)
                v = vExit;
        }
        return v;
    }

private:
    double T = 0.0, g = 0.0, v = 0.0, vMax = 0.0, vExit = 0.0, exitMmPerMin = 0.0, decelDistance = 0.0;
    int kind = 0, lastLevel = 0, nAcc = 0, nDec = 0, i = 0, j = 0;
    RampWalk up{0, 0, 0};
    RampWalk down{0, 0, 0};
    double lastIncrement = 0.0;
    bool braking = false, past = false, targetPending = false;
    double target = 0.0;
    double resumeFrom = -1.0;
};

class PeriodReplay {
public:
    explicit PeriodReplay(double periodS) : T(periodS) {}

    // Walks the segments in path order (copies of the released records, links unused) and
    // returns every period. Segments other than straight ones end a run.
    std::vector<ReplayedPeriod> replay(const std::vector<PARSELIST> &segments)
    {
        periods.clear();
        list = &segments;
        double carry = 0.0;
        bool runStart = true;
        carried = false;
        for (index = 0; index < segments.size(); ++index) {
            const PARSELIST &s = segments[index];
            if (s.segmentType != SegmentStraight) {
                carry = 0.0;
                runStart = true;
                carried = false;
                continue;
            }
            const size_t before = periods.size();
            carry = interpolate(carry);
            if (runStart && periods.size() > before)
                periods[before].startsRun = true;
            runStart = runStart && periods.size() == before;
            if (segments[index].cornerAngle >= 180.0) {
                carry = 0.0;
                runStart = true;
            }
        }
        return periods;
    }

private:
    // The consumer's rule: a continuing segment goes on with the carried profile.
    void enter(const PARSELIST &s, bool carriedIn)
    {
        if (s.profileKind == kProfileContinuesRamp && carried)
            profile.continueIntoNext();
        else
            profile.start(s, T, carriedIn);
        carried = true;
    }

    // One segment from its carried-in distance; returns the carried-out distance and leaves
    // `index` on the last segment it passed.
    double interpolate(double carriedIn)
    {
        const PARSELIST &s = (*list)[index];
        const int owner = static_cast<int>(index);
        double L = s.length;
        if (carriedIn > 0.0)
            L -= carriedIn;
        if (L <= 0.0)
            return carriedIn;
        enter(s, carriedIn > 0.0);
        for (;;) {
            const double v = profile.next(L);
            const double d = T * v;
            ReplayedPeriod period;
            period.velocity = v;
            period.acceleration = s.acceleration;
            period.jerkStep = std::max(profile.jerkStep(), s.jerk * T * T);
            period.segment = owner;
            double carriedOut = 0.0;
            if (L - d >= 0.0) {
                period.distance = d;
            } else {
                period.distance = L;
                // After a sharper corner the period ends at the corner: its time is the
                // same, its velocity the commanded one.
                if (s.cornerAngle <= 60.0)
                    carriedOut = carryInto(d - L, period.distance);
            }
            periods.push_back(period);
            if (L - d <= 0.0)
                return carriedOut;
            L -= d;
        }
    }

    // The rest r of a period goes on into the following segments; swallowed ones are passed,
    // and a swallowed segment that starts a ramp starts it for the next period.
    double carryInto(double r, double &distance)
    {
        while (index + 1 < list->size()) {
            const PARSELIST &s = (*list)[index + 1];
            if (s.segmentType != SegmentStraight)
                return 0.0;
            if (r < s.length) {
                distance += r;
                return r;
            }
            distance += s.length;
            r = std::max(0.0, r - s.length);
            ++index;
            enter(s, true);
            if (s.cornerAngle > 60.0)
                return 0.0;
        }
        return 0.0;
    }

    double T;
    const std::vector<PARSELIST> *list = nullptr;
    size_t index = 0;
    ReplayProfile profile;
    bool carried = false;
    std::vector<ReplayedPeriod> periods;
};

// The worst excess over the limits along the replayed periods, as a multiple of the limit
// (1 = at the limit): velocity change over A·T and change of the velocity change over J·T².
// A run starts from its start velocity, which needs no ramp.
struct LimitExcess {
    double velocity = 0.0;
    double level = 0.0;
    size_t velocityAt = 0;
    size_t levelAt = 0;
};

inline LimitExcess worstExcess(const std::vector<ReplayedPeriod> &periods, double periodS)
{
    LimitExcess worst;
    double previousChange = 0.0;
    for (size_t k = 1; k < periods.size(); ++k) {
        const ReplayedPeriod &a = periods[k - 1];
        const ReplayedPeriod &b = periods[k];
        if (b.startsRun) {
            previousChange = 0.0;
            continue;
        }
        const double change = b.velocity - a.velocity;
        const double accelerationLimit = std::max(a.acceleration, b.acceleration) * periodS;
        const double stepLimit = std::max(a.jerkStep, b.jerkStep);
        const double velocityRatio = std::fabs(change) / accelerationLimit;
        const double levelRatio = std::fabs(change - previousChange) / stepLimit;
        if (velocityRatio > worst.velocity) {
            worst.velocity = velocityRatio;
            worst.velocityAt = k;
        }
        if (levelRatio > worst.level) {
            worst.level = levelRatio;
            worst.levelAt = k;
        }
        previousChange = change;
    }
    return worst;
}

} // namespace plannertest
