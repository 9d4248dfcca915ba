#include "param/parselist.h"
#include "interp/motion/velocityplanning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// T = 1 ms and J = 1e6 mm/s^3 make one velocity step u = 1 mm/s (60 mm/min); A = 1e4 mm/s^2
// reaches full acceleration after 10 periods.
constexpr double kPeriodS = 0.001;
constexpr double kJerk = 1e6;
constexpr double kAcceleration = 1e4;
constexpr double kStep = 60.0;

VelocityPlanner planner(double lowest = 0.0) { return VelocityPlanner(kPeriodS, lowest); }

SpeedRamp ramp(int c, int d, int e)
{
    SpeedRamp r;
    r.jerkPeriods = c;
    r.constantPeriods = d;
    r.remainderSteps = e;
    return r;
}

void expectRamp(const PARSELIST &s, int index, const SpeedRamp &expected)
{
    EXPECT_EQ(s.n1[index], expected.jerkPeriods) << "ramp " << index;
    EXPECT_EQ(s.n2[index], expected.constantPeriods) << "ramp " << index;
    EXPECT_EQ(s.k[index], expected.remainderSteps) << "ramp " << index;
}

TEST(RampCounts, HandComputedTable)
{
    struct Row {
        const char *name;
        double acceleration;
        double from, to;
        SpeedRamp expected;
    } rows[] = {
        {"no change", kAcceleration, 600, 600, ramp(0, 0, 0)},
        {"L=2 splits into one jerk and one constant period", kAcceleration, 0, 2 * kStep, ramp(1, 1, 0)},
        // round(sqrt(3))^2 passes 3: one jerk period less, so the remainder is never negative.
        {"L=3 stays below the square", 1e9, 0, 3 * kStep, ramp(1, 2, 0)},
        {"L=10 positive remainder", kAcceleration, 0, 10 * kStep, ramp(3, 0, 1)},
        {"L=12 exact with one constant period", kAcceleration, 0, 12 * kStep, ramp(3, 1, 0)},
        {"L=10 with acceleration reached after 2 periods", 2e3, 0, 10 * kStep, ramp(2, 3, 0)},
        {"decreasing velocity counts the same", kAcceleration, 10 * kStep, 0, ramp(3, 0, 1)},
        {"half a step rounds away from zero", kAcceleration, 0, 2.5 * kStep, ramp(1, 2, 0)},
        {"just under half a step is empty", kAcceleration, 0, 0.49 * kStep, ramp(0, 0, 0)},
        {"acceleration below half a period of jerk: no ramp", 400, 0, 10 * kStep, ramp(0, 0, 0)},
        {"L=100 limited to 10 jerk periods", kAcceleration, 0, 100 * kStep, ramp(10, 0, 0)},
        {"L=107 limited: 10, 0, 7", kAcceleration, 0, 107 * kStep, ramp(10, 0, 7)},
    };
    for (const Row &row : rows)
        EXPECT_EQ(planner().rampCounts(row.acceleration, kJerk, row.from, row.to), row.expected) << row.name;
}

TEST(RampDistance, HandComputedTable)
{
    struct Row {
        const char *name;
        double start;
        SpeedRamp ramp;
        bool accelerating;
        double expectedMm;
    } rows[] = {
        {"c=0 is one period at the start velocity", 600, ramp(0, 5, 3), true, 0.01},
        {"c=0 decelerating too", 600, ramp(0, 5, 3), false, 0.01},
        // Periods at 0, 1, 2 mm/s.
        {"1,1,0 up from rest", 0, ramp(1, 1, 0), true, 0.003},
        // Periods at 2, 1, 0 mm/s.
        {"1,1,0 down to rest", 2 * kStep, ramp(1, 1, 0), false, 0.003},
        // T·[2·(4 + 0)] + T·[(4 + 0)·1 + 0] = 12 T.
        {"2,0,-1 up", 0, ramp(2, 0, -1), true, 0.012},
        // w' = 3 - 3 = 0: T·[2·(0 + 4)] + T·[-1·5 - 0 + 0] = 3 T.
        {"2,0,-1 down", 3 * kStep, ramp(2, 0, -1), false, 0.003},
        // h = 100: T·[10·100] = 1 mm.
        {"10,0,0 up from rest", 0, ramp(10, 0, 0), true, 1.0},
        {"10,0,0 down to rest", 100 * kStep, ramp(10, 0, 0), false, 1.0},
        // w' = 95, h = 4, m = 1: T·[2·(190 + 4)] + T·[(5 - 1) + 95] = 487 T.
        {"2,0,1 down from 100 mm/s", 100 * kStep, ramp(2, 0, 1), false, 0.487},
    };
    for (const Row &row : rows)
        EXPECT_NEAR(planner().rampDistance(kJerk, row.start, row.ramp, row.accelerating), row.expectedMm, 1e-12)
            << row.name;
}

TEST(VelocityAfterDistance, StopsWhenTheDistanceIsPassed)
{
    // Velocities 0, 1, 3, 6, 10, 15, 21, 28, 36 mm/s; 0.120 mm covered after the ninth period.
    EXPECT_DOUBLE_EQ(planner().velocityAfterDistance(kJerk, 0.1, 0, ramp(10, 0, 0), true), 36 * kStep);
    // The whole ramp fits: its end velocity.
    EXPECT_DOUBLE_EQ(planner().velocityAfterDistance(kJerk, 10.0, 0, ramp(1, 1, 0), true), 2 * kStep);
    EXPECT_DOUBLE_EQ(planner().velocityAfterDistance(kJerk, 10.0, 0, ramp(3, 0, 1), true), 10 * kStep);
    EXPECT_DOUBLE_EQ(planner().velocityAfterDistance(kJerk, 10.0, 0, ramp(3, 0, 2), true), 11 * kStep);
    // An empty ramp: one step above the start.
    EXPECT_DOUBLE_EQ(planner().velocityAfterDistance(kJerk, 1.0, 600, ramp(0, 0, 0), true), 600 + kStep);
}

TEST(VelocityAfterDistance, NegativeRemainderNeverPassesTheRampEnd)
{
    // The last level would repeat without end; the walk stops at the ramp's own end velocity.
    EXPECT_DOUBLE_EQ(planner().velocityAfterDistance(kJerk, 1e6, 0, ramp(2, 0, -1), true), 3 * kStep);
    // Decelerating into a lowest velocity of 0 must not stall at rest.
    EXPECT_DOUBLE_EQ(planner().velocityAfterDistance(kJerk, 1e6, 3 * kStep, ramp(2, 0, -1), false), 0.0);
}

TEST(FitDeceleration, WalksBackFromTheExit)
{
    // Backward levels 0, 1, .., 10, 10, ..: velocities 0, 1, 3, .., 55, 65, 75, 85; the next, 95,
    // would need 0.540 mm of the 0.5 mm.
    double distance = 0.5;
    double entry = 100 * kStep;
    const DecelerationFit fit = planner().fitDeceleration(kAcceleration, kJerk, distance, 0.0, entry);
    EXPECT_EQ(fit.periodCount, 14);
    EXPECT_EQ(fit.lastLevel, 10);
    EXPECT_NEAR(distance, 0.445, 1e-12);
    EXPECT_NEAR(entry, 85 * kStep, 1e-9);
    EXPECT_NEAR(fit.velocity, 95 * kStep, 1e-9);

    // Not even one period fits: the exit plus one step.
    distance = 0.001;
    entry = 100 * kStep;
    EXPECT_NEAR(planner().fitDeceleration(kAcceleration, kJerk, distance, 3000, entry).velocity, 3000 + kStep, 1e-9);
    EXPECT_EQ(distance, 0.0);
    EXPECT_EQ(entry, 3000);
}

TEST(FindPeakVelocity, PeakIsAWholeNumberOfStepsAboveTheLargerEnd)
{
    SpeedRamp up;
    SpeedRamp down;
    ASSERT_TRUE(planner().findPeakVelocity(kAcceleration, kJerk, 1.0, 0, 0, up, down));
    // 2·T·c³ for a square ramp: 0.686 mm at c = 7 fits, the ramps at L = 57 need more than 1 mm.
    const double distance = planner().rampDistance(kJerk, 0, up, true)
                            + planner().rampDistance(kJerk, up.velocitySteps() * kStep, down, false);
    EXPECT_LE(distance, 1.0);
    EXPECT_EQ(up.velocitySteps(), down.velocitySteps());
    EXPECT_GE(up.velocitySteps(), 49);
    // One step more does not fit.
    const SpeedRamp upMore = planner().rampCounts(kAcceleration, kJerk, 0, (up.velocitySteps() + 1) * kStep);
    const SpeedRamp downMore = planner().rampCounts(kAcceleration, kJerk, (up.velocitySteps() + 1) * kStep, 0);
    EXPECT_GT(planner().rampDistance(kJerk, 0, upMore, true)
                  + planner().rampDistance(kJerk, (up.velocitySteps() + 1) * kStep, downMore, false),
              1.0);
}

TEST(FindPeakVelocity, NotEvenTheLargerEndFits)
{
    SpeedRamp up;
    SpeedRamp down;
    EXPECT_FALSE(planner().findPeakVelocity(kAcceleration, kJerk, 0.01, 0, 100 * kStep, up, down));
    EXPECT_EQ(up, ramp(10, 0, 0));
}

unsigned long envNumber(const char *name, unsigned long fallback)
{
    const char *text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

void expectSamePeak(const VelocityPlanner &p, double A, double J, double length, double entry, double exit,
                    const std::string &where)
{
    SpeedRamp up;
    SpeedRamp down;
    SpeedRamp walkedUp;
    SpeedRamp walkedDown;
    const bool found = p.findPeakVelocity(A, J, length, entry, exit, up, down);
    const bool walked = p.walkPeakVelocity(A, J, length, entry, exit, walkedUp, walkedDown);
    EXPECT_EQ(found, walked) << where;
    if (!walked)
        return;
    EXPECT_EQ(up, walkedUp) << where << " up " << up.jerkPeriods << "/" << up.constantPeriods << "/"
                            << up.remainderSteps << " walked " << walkedUp.jerkPeriods << "/"
                            << walkedUp.constantPeriods << "/" << walkedUp.remainderSteps;
    EXPECT_EQ(down, walkedDown) << where;
}

TEST(FindPeakVelocity, SearchEqualsTheWalkOnEdgeRows)
{
    struct Row {
        const char *name;
        double entry, exit, length;
    };
    const Row rows[] = {
        {"both ends zero", 0, 0, 1.0},
        {"ends equal", 600, 600, 0.5},
        {"ends half a step apart", 0, 30, 1.0},
        {"ends just under half a step apart", 0, 30 - 1e-9, 1.0},
        {"entry above by half a step", 30 + 12 * kStep, 0, 2.0},
        {"exit above by a step and a half", 100, 100 + 1.5 * kStep, 2.0},
        {"no length", 0, 0, 0.0},
        {"only the larger end fits", 0, 100 * kStep, 0.45},
        {"full acceleration reached", 0, 0, 40.0},
        {"negative entry", -100, 600, 1.0},
        {"length not a number", 0, 0, std::numeric_limits<double>::quiet_NaN()},
    };
    for (const Row &row : rows)
        expectSamePeak(planner(), kAcceleration, kJerk, row.length, row.entry, row.exit, row.name);
}

// Seeded random ramp limits for the searches against their walks. VORNV_PEAK_SEED fixes the
// inputs; VORNV_PEAK_CASES sets how many.
struct RandomRamps {
    const unsigned long seed = envNumber("VORNV_PEAK_SEED", 20261217);
    const unsigned long cases = envNumber("VORNV_PEAK_CASES", 20000);
    std::mt19937_64 random{seed};
    std::uniform_real_distribution<double> unit{0.0, 1.0};
    double periodS = 0.0, step = 0.0, J = 0.0, A = 0.0;

    double logUniform(double low, double high) { return low * std::pow(high / low, unit(random)); }
    // A velocity step of 0.5 to 200 mm/min and 1 to 60 periods to full acceleration keep the
    // walks short enough for a test.
    void nextLimits()
    {
        const double periods[] = {0.00025, 0.0005, 0.001, 0.002, 0.004};
        periodS = periods[random() % 5];
        step = logUniform(0.5, 200);
        J = step / (60.0 * periodS * periodS);
        A = (1 + unit(random) * 60) * J * periodS;
    }
    std::string where(unsigned long i) const { return "seed " + std::to_string(seed) + " case " + std::to_string(i); }
};

TEST(FindPeakVelocity, SearchEqualsTheWalkOnRandomInputs)
{
    RandomRamps r;
    for (unsigned long i = 0; i < r.cases && !::testing::Test::HasFailure(); ++i) {
        r.nextLimits();
        const VelocityPlanner p(r.periodS, 0.0);
        double entry = r.unit(r.random) < 0.2 ? 0.0 : r.logUniform(1, 2e4);
        double exit = r.unit(r.random) < 0.2 ? 0.0 : r.logUniform(1, 2e4);
        // Ends a whole or a half number of steps apart, where the counts round at one half.
        if (r.unit(r.random) < 0.2)
            exit = entry + std::floor(r.unit(r.random) * 200) * r.step * (r.unit(r.random) < 0.5 ? 0.5 : 1.0);
        const double length = r.logUniform(1e-4, 20);
        expectSamePeak(p, r.A, r.J, length, entry, exit, r.where(i));
    }
}

// The highest braking entry and the highest reached exit walked up one step at a time: the
// searches must land on the same step wherever they start.
double walkedBrakingEntry(const VelocityPlanner &p, double A, double J, double exit, double length, double cap)
{
    const SpeedRamp whole = p.rampCounts(A, J, cap, exit);
    if (cap <= exit || whole.isEmpty() || p.rampDistance(J, cap, whole, false) <= length)
        return cap;
    const double step = p.velocityStepMmPerMin(J);
    const long long maxSteps = std::llround((cap - exit) / step);
    long long n = 0;
    while (n < maxSteps) {
        const double start = exit + (n + 1) * step;
        if (p.rampDistance(J, start, p.rampCounts(A, J, start, exit), false) > length)
            break;
        ++n;
    }
    return std::min(cap, exit + n * step);
}

double walkedReachedExit(const VelocityPlanner &p, double A, double J, double entry, double length, double cap)
{
    const SpeedRamp whole = p.rampCounts(A, J, entry, cap);
    if (cap <= entry || whole.isEmpty() || p.rampDistance(J, entry, whole, true) <= length)
        return cap;
    const double step = p.velocityStepMmPerMin(J);
    const long long maxSteps = std::llround((cap - entry) / step);
    long long n = 0;
    while (n < maxSteps && p.rampDistance(J, entry, p.rampCounts(A, J, entry, entry + (n + 1) * step), true) <= length)
        ++n;
    return std::min(cap, entry + n * step);
}

TEST(HighestRampEnds, SearchesEqualTheWalkOnRandomInputs)
{
    RandomRamps r;
    for (unsigned long i = 0; i < r.cases && !::testing::Test::HasFailure(); ++i) {
        r.nextLimits();
        const VelocityPlanner p(r.periodS, 0.0);
        const double A = r.A, J = r.J;
        const double low = r.unit(r.random) < 0.2 ? 0.0 : r.logUniform(1, 2e4);
        // Up to 3,000 steps above the low end keeps the walk short.
        const double high = low + r.unit(r.random) * 3000 * r.step;
        const double length = r.logUniform(1e-4, 20);
        const std::string where = r.where(i);
        EXPECT_EQ(p.highestBrakingEntry(A, J, low, length, high), walkedBrakingEntry(p, A, J, low, length, high))
            << where;
        EXPECT_EQ(p.highestReachedExit(A, J, low, length, high), walkedReachedExit(p, A, J, low, length, high))
            << where;
    }
}

// A short run of straight segments linked as in the queue.
class ProfileChain : public ::testing::Test {
protected:
    PARSELIST *add(double entry, double exit, double feed, double length)
    {
        segments.emplace_back();
        PARSELIST &s = segments.back();
        s.segmentType = SegmentStraight;
        s.subtype = SubtypeFeed;
        s.acceleration = kAcceleration;
        s.jerk = kJerk;
        s.entryVelocity = entry;
        s.exitVelocity = exit;
        s.feed = feed;
        s.length = length;
        return &s;
    }
    // Links after every add is done: the vector no longer moves.
    void link()
    {
        for (size_t i = 0; i < segments.size(); ++i) {
            segments[i].prev = i > 0 ? &segments[i - 1] : nullptr;
            segments[i].next = i + 1 < segments.size() ? &segments[i + 1] : nullptr;
        }
    }
    int plan(size_t index, bool noPropagate = false)
    {
        return planner().planSegmentProfile(&segments[index], noPropagate);
    }

    std::vector<PARSELIST> segments;
    void SetUp() override { segments.reserve(8); }
};

TEST_F(ProfileChain, ShortSegmentAtConstantVelocityIsKindZero)
{
    add(600, 600, 600, 0.005);
    add(0, 0, 600, 10);
    link();
    segments[0].n1[0] = 7;
    ASSERT_EQ(plan(0), 0);
    EXPECT_EQ(segments[0].profileKind, 0);
    expectRamp(segments[0], 0, ramp(0, 0, 0));
    expectRamp(segments[0], 1, ramp(0, 0, 0));
    EXPECT_EQ(segments[0].decelDistance, 0.0);
    EXPECT_EQ(segments[1].entryVelocity, 600);
}

TEST_F(ProfileChain, LongSegmentCruisesAtTheFeed)
{
    add(0, 0, 100 * kStep, 100);
    link();
    ASSERT_EQ(plan(0), 0);
    EXPECT_EQ(segments[0].profileKind, 8);
    expectRamp(segments[0], 0, ramp(10, 0, 0));
    expectRamp(segments[0], 1, ramp(10, 0, 0));
    EXPECT_NEAR(segments[0].decelDistance, 1.0, 1e-12);
}

TEST_F(ProfileChain, MidLengthSegmentPeaksBelowTheFeed)
{
    add(0, 0, 100 * kStep, 1.0);
    link();
    ASSERT_EQ(plan(0), 0);
    EXPECT_EQ(segments[0].profileKind, 7);
    SpeedRamp up;
    SpeedRamp down;
    ASSERT_TRUE(planner().findPeakVelocity(kAcceleration, kJerk, 1.0, 0, 0, up, down));
    expectRamp(segments[0], 0, up);
    expectRamp(segments[0], 1, down);
    EXPECT_NEAR(segments[0].decelDistance,
                planner().rampDistance(kJerk, up.velocitySteps() * kStep, down, false), 1e-12);
    EXPECT_EQ(segments[0].feed, 100 * kStep);
}

TEST_F(ProfileChain, DirectRampKindsThreeToSix)
{
    struct Row {
        const char *name;
        double entry, exit, feed, length;
        int kind;
        SpeedRamp acceleration, deceleration;
        double decelDistance;
    } rows[] = {
        {"accelerate to the feed", 0, 100 * kStep, 100 * kStep, 5, 3, ramp(10, 0, 0), ramp(0, 0, 0), 0.0},
        {"decelerate from the feed", 100 * kStep, 0, 100 * kStep, 5, 4, ramp(0, 0, 0), ramp(10, 0, 0), 1.0},
        // 0.393 mm for the direct ramp, 0.05 more for the empty one at 50 mm/s: no peak fits.
        {"no peak above the larger end", 0, 50 * kStep, 100 * kStep, 0.4, 5, ramp(7, 0, 1), ramp(0, 0, 0), 0.0},
        {"no peak above the larger end, braking", 50 * kStep, 0, 100 * kStep, 0.4, 6, ramp(0, 0, 0),
         ramp(7, 0, 1), 0.0},
    };
    for (const Row &row : rows) {
        segments.clear();
        add(row.entry, row.exit, row.feed, row.length);
        link();
        ASSERT_EQ(plan(0), 0) << row.name;
        EXPECT_EQ(segments[0].profileKind, row.kind) << row.name;
        expectRamp(segments[0], 0, row.acceleration);
        expectRamp(segments[0], 1, row.deceleration);
        if (row.kind == 6)
            EXPECT_NEAR(segments[0].decelDistance,
                        planner().rampDistance(kJerk, row.entry, row.deceleration, false), 1e-12);
        else
            EXPECT_NEAR(segments[0].decelDistance, row.decelDistance, 1e-12) << row.name;
    }
}

TEST_F(ProfileChain, ShortAcceleratingSegmentEndsAtTheVelocityReached)
{
    add(0, 100 * kStep, 100 * kStep, 0.1);
    add(100 * kStep, 0, 100 * kStep, 10);
    link();
    ASSERT_EQ(plan(0), 0);
    EXPECT_EQ(segments[0].profileKind, 1);
    expectRamp(segments[0], 0, ramp(10, 0, 0));
    expectRamp(segments[0], 1, ramp(0, 0, 0));
    EXPECT_DOUBLE_EQ(segments[0].feed, 36 * kStep);
    EXPECT_DOUBLE_EQ(segments[0].exitVelocity, 36 * kStep);
    EXPECT_DOUBLE_EQ(segments[1].entryVelocity, 36 * kStep);

    // Planned again for a braking successor: the successor keeps a lower entry of its own...
    segments[0].feed = segments[0].exitVelocity = 100 * kStep;
    segments[1].entryVelocity = 20 * kStep;
    ASSERT_EQ(plan(0, true), 0);
    EXPECT_EQ(segments[1].entryVelocity, 20 * kStep);
}

TEST_F(ProfileChain, ReplannedShortSegmentNeverLetsTheVelocityRiseAtTheJunction)
{
    // ...but one above the velocity reached would be a jump at the junction.
    add(0, 100 * kStep, 100 * kStep, 0.1);
    add(100 * kStep, 0, 100 * kStep, 10);
    link();
    ASSERT_EQ(plan(0, true), 0);
    EXPECT_EQ(segments[0].profileKind, 1);
    EXPECT_DOUBLE_EQ(segments[1].entryVelocity, 36 * kStep);
}

TEST_F(ProfileChain, ShortSegmentNeverLeavesFasterThanItsPlannedExit)
{
    // 0 -> 2.5 steps rounds to a ramp of 3 steps; the segment may still not leave above 2.5.
    add(0, 2.5 * kStep, 100 * kStep, 0.004);
    link();
    ASSERT_EQ(plan(0), 0);
    EXPECT_EQ(segments[0].profileKind, 1);
    EXPECT_LE(segments[0].exitVelocity, 2.5 * kStep);
}

TEST_F(ProfileChain, ShortDeceleratingSegmentLowersAndReplansItsPredecessor)
{
    add(100 * kStep, 100 * kStep, 100 * kStep, 100);
    add(100 * kStep, 0, 100 * kStep, 0.5);
    link();
    ASSERT_EQ(plan(1), 0);
    EXPECT_EQ(segments[1].profileKind, 2);
    // Deceleration fields: the fitted periods and level, the remainder of the ramp 100 -> 0 mm/s.
    EXPECT_EQ(segments[1].n1[1], 14);
    EXPECT_EQ(segments[1].n2[1], 10);
    EXPECT_EQ(segments[1].k[1], 0);
    expectRamp(segments[1], 0, ramp(0, 0, 0));
    EXPECT_NEAR(segments[1].decelDistance, 0.445, 1e-12);
    EXPECT_NEAR(segments[1].entryVelocity, 85 * kStep, 1e-9);
    // The predecessor brakes to the velocity one period before, 95 mm/s, as a direct ramp.
    EXPECT_NEAR(segments[0].exitVelocity, 95 * kStep, 1e-9);
    EXPECT_EQ(segments[0].profileKind, 4);
    expectRamp(segments[0], 1, ramp(2, 0, 1));
    EXPECT_NEAR(segments[0].decelDistance, 0.487, 1e-12);
}

TEST_F(ProfileChain, BackwardReplanningWalksThroughShortPredecessors)
{
    add(100 * kStep, 100 * kStep, 100 * kStep, 100);
    add(100 * kStep, 100 * kStep, 100 * kStep, 0.05);
    add(100 * kStep, 0, 100 * kStep, 0.5);
    link();
    ASSERT_EQ(plan(2), 0);
    EXPECT_EQ(segments[2].profileKind, 2);
    EXPECT_EQ(segments[1].profileKind, 2);
    // Not one period of the middle segment fits above 95 mm/s: it runs at 95 and its
    // predecessor brakes to one step above.
    EXPECT_NEAR(segments[1].entryVelocity, 95 * kStep, 1e-9);
    EXPECT_EQ(segments[1].n1[1], 0);
    EXPECT_NEAR(segments[0].exitVelocity, 96 * kStep, 1e-9);
    EXPECT_EQ(segments[0].profileKind, 4);
    // The middle segment was planned without touching its successor's lowered entry.
    EXPECT_NEAR(segments[2].entryVelocity, 85 * kStep, 1e-9);
}

TEST_F(ProfileChain, ReleasedPredecessorIsLeftAlone)
{
    add(100 * kStep, 100 * kStep, 100 * kStep, 100);
    add(100 * kStep, 0, 100 * kStep, 0.5);
    link();
    segments[0].ready = true;
    segments[0].profileKind = 8;
    ASSERT_EQ(plan(1), 0);
    EXPECT_EQ(segments[1].profileKind, 2);
    EXPECT_EQ(segments[0].exitVelocity, 100 * kStep);
    EXPECT_EQ(segments[0].profileKind, 8);
}

TEST_F(ProfileChain, BadLimitsAreRefusedWithoutHanging)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Row {
        const char *name;
        double period, acceleration, jerk, length;
    } rows[] = {
        {"zero period", 0.0, kAcceleration, kJerk, 1},
        {"negative period", -0.001, kAcceleration, kJerk, 1},
        {"zero jerk", kPeriodS, kAcceleration, 0.0, 1},
        {"negative jerk", kPeriodS, kAcceleration, -1.0, 1},
        {"zero acceleration", kPeriodS, 0.0, kJerk, 1},
        {"NaN acceleration", kPeriodS, nan, kJerk, 1},
        {"NaN length", kPeriodS, kAcceleration, kJerk, nan},
        {"infinite length", kPeriodS, kAcceleration, kJerk, std::numeric_limits<double>::infinity()},
    };
    for (const Row &row : rows) {
        segments.clear();
        PARSELIST *s = add(0, 0, 6000, row.length);
        s->acceleration = row.acceleration;
        s->jerk = row.jerk;
        s->n1[0] = s->n2[1] = s->k[0] = 5;
        s->profileKind = 8;
        link();
        EXPECT_EQ(VelocityPlanner(row.period, 0.0).planSegmentProfile(s, false), kPlannerSettingsInvalid) << row.name;
        EXPECT_EQ(s->profileKind, 0) << row.name;
        expectRamp(*s, 0, ramp(0, 0, 0));
        expectRamp(*s, 1, ramp(0, 0, 0));
    }
}

TEST(VelocityPlannerLimits, VanishingStepStillTerminates)
{
    // A jerk so small that a ramp would need billions of steps: the counts saturate and the
    // walks give up instead of running for hours.
    const VelocityPlanner tiny(kPeriodS, 0.0);
    SpeedRamp up;
    SpeedRamp down;
    tiny.findPeakVelocity(1e4, 1e-6, 1e9, 0, 0, up, down);
    EXPECT_GE(up.jerkPeriods, 0);
    double distance = 1e12;
    double entry = 1e6;
    tiny.fitDeceleration(1e4, 1e-6, distance, 0, entry);
    EXPECT_TRUE(std::isfinite(entry));
}

}  // namespace
