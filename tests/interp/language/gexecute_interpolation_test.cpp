// PC-side interpolation: hand-computed ramps period by period, the sub-pulse remainder, the
// rest of a period carried into (and swallowing) the following segments, the simulated step
// and the match with the period replay of planned paths.
#include "interp/language/gexecute.h"
#include "interp/language/languageconstants.h"
#include "interp/motion/support/joinpaths.h"
#include "interp/motion/support/periodreplay.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"

#include <gtest/gtest.h>

#include <QTime>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

namespace {

using vornvtest::setItem;

// 2^-10 s: with a jerk of 2^20 mm/s^3 one jerk step changes the speed by exactly 1 mm/s, and
// every distance below is exact in binary.
constexpr double kPeriodS = 1.0 / 1024.0;
constexpr double kJerk = 1048576.0;

// Takes whole pulses of each increment (or everything without a pulse grid) and leaves the
// fraction in place, as the motion batch does.
class RecordingRun : public GExecute {
public:
    RecordingRun() { bindPlannerSettings(kRunFlagsParam); }
    using GExecute::interpolatedSpeed;
    ~RecordingRun() override { clearSegments(); }

    void sendInterpolatedPoint(double step[7], PARSELIST *segment) override
    {
        std::array<double, 6> period{};
        for (int axis = 0; axis < 6; ++axis) {
            const double taken = pulsesPerMm > 0.0 ? std::trunc(step[1 + axis] * pulsesPerMm) / pulsesPerMm
                                                   : step[1 + axis];
            period[axis] = taken;
            sent[axis] += taken;
            step[1 + axis] -= taken;
        }
        periods.push_back(period);
        owners.push_back(segment);
        speeds.push_back(interpolatedSpeed());
        if (pauseAfterPeriods > 0 && int(periods.size()) == pauseAfterPeriods)
            setRunFlag(stopFlag, true);
        if (pauseWhen && !runFlagOn(gcode::kRunFlagPaused) && pauseWhen(segment)) {
            setRunFlag(gcode::kRunFlagPaused, true);
            heldAt = periods.size();
        }
    }
    void onInterpolationTime(const double step[7]) override { timeSteps.push_back(step[0]); }

    double pulsesPerMm = 0.0;
    int pauseAfterPeriods = 0;
    int stopFlag = gcode::kRunFlagPaused;
    std::function<bool(const PARSELIST *)> pauseWhen;
    size_t heldAt = 0;  // periods sent when the pause came
    std::vector<double> speeds;
    std::vector<std::array<double, 6>> periods;
    std::vector<PARSELIST *> owners;
    std::vector<double> timeSteps;
    double sent[6] = {};
};

// A straight segment by hand: speeds in mm/s, ramps (jerk steps, constant steps, remainder).
struct SegmentPlan {
    double lengthMm;
    double entry, cruise, exit;
    std::array<int, 3> up, down;
    int profileKind;
    double decelDistanceMm;
    double cornerDegrees;
    std::array<double, 6> direction;
};

class Interpolation : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        for (int item = 0; item < 23; ++item)
            setItem(kRunFlagsParam, item, false);
        for (int item = 0; item <= 80; ++item)
            setItem(kMotionParam, item, 0);
        setItem(kMotionParam, 0, kPeriodS);
        for (int item = 0; item < 60; ++item)
            setItem(kCoordinatesParam, item, 0.0);
        for (int item = 0; item < 16; ++item)
            setItem(kMotionStatusParam, item, 0);
        for (int item = 0; item < 6; ++item) {
            setItem(kRotaryAxisParam, item, false);
            setItem(kGearRatioParam, item, 1000.0);
        }
        for (int item = 0; item < 12; ++item)
            setItem(kFixedShiftParam, item, 0.0);
        vornvtest::setZeroWorkOffsets();
    }
    void TearDown() override { vornvtest::resetParamTable(); }

    PARSELIST *append(const SegmentPlan &plan)
    {
        PARSELIST *s = run.appendSegment();
        s->segmentType = SegmentStraight;
        s->subtype = SubtypeFeed;
        s->length = plan.lengthMm;
        s->entryVelocity = plan.entry * 60.0;
        s->feed = plan.cruise * 60.0;
        s->exitVelocity = plan.exit * 60.0;
        s->jerk = kJerk;
        s->n1[0] = plan.up[0], s->n2[0] = plan.up[1], s->k[0] = plan.up[2];
        s->n1[1] = plan.down[0], s->n2[1] = plan.down[1], s->k[1] = plan.down[2];
        s->profileKind = plan.profileKind;
        s->decelDistance = plan.decelDistanceMm;
        s->cornerAngle = plan.cornerDegrees;
        for (int axis = 0; axis < 6; ++axis) {
            s->startDirection[axis] = s->endDirection[axis] = plan.direction[axis];
            s->axisDelta[axis] = plan.direction[axis] * plan.lengthMm;
        }
        s->ready = true;
        return s;
    }

    RecordingRun run;
};

constexpr std::array<double, 6> kAlongX = {1, 0, 0, 0, 0, 0};

std::vector<double> periodsOf(std::initializer_list<std::vector<double>> parts)
{
    std::vector<double> all;
    for (const auto &part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Ramps (2, 1, 0) up from 1 to 7 mm/s and down to 1 mm/s: 1+2+4+6+7 = 20 periods' worth each.
TEST_F(Interpolation, GoldenRampsMatchTheHandComputedPeriods)
{
    const std::vector<double> up = {1, 2, 4, 6, 7};
    const struct {
        const char *name;
        double lengthInPeriods;
        std::vector<double> expected;  // mm per period, in units of T
    } rows[] = {
        {"braking point met exactly", 110, periodsOf({up, std::vector<double>(10, 7), {7, 6, 4, 2, 1}})},
        {"braking point overshot, ramp goes on", 110.5,
         periodsOf({up, std::vector<double>(11, 7), {6, 4, 2, 1}, {0.5}})},
        {"overshoot below one jerk step dips once", 109.5,
         periodsOf({up, std::vector<double>(10, 7), {6.5, 6, 4, 2, 1}})},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        run.clearSegments();
        run.periods.clear();
        std::fill(run.sent, run.sent + 6, 0.0);
        PARSELIST *s = append({row.lengthInPeriods * kPeriodS, 1, 7, 1, {2, 1, 0}, {2, 1, 0}, 8, 20 * kPeriodS, 180,
                               kAlongX});
        double carried = -1.0;
        run.interpolateSegment(s, 0.0, &carried);
        EXPECT_EQ(carried, 0.0);
        ASSERT_EQ(run.periods.size(), row.expected.size());
        for (size_t k = 0; k < row.expected.size(); ++k) {
            EXPECT_EQ(run.periods[k][0], row.expected[k] * kPeriodS) << "period " << k;
            // Never above the cruise speed, never below the exit speed except in the cut last period.
            EXPECT_LE(run.periods[k][0], 7 * kPeriodS);
            if (k + 1 < row.expected.size()) {
                EXPECT_GE(run.periods[k][0], 1 * kPeriodS);
            }
        }
        EXPECT_EQ(run.sent[0], s->length);
        EXPECT_EQ(run.interpolationStep[0], kPeriodS);
    }
}

// The sender takes whole pulses; what is left below one pulse goes into the next period, so
// the sum of the pulses sent is the segment length on the pulse grid.
TEST_F(Interpolation, RemainderBelowOnePulseCarriesIntoTheNextPeriod)
{
    setItem(kMotionParam, 0, 0.001);
    run.pulsesPerMm = 1000.0;
    const double length = 1.23456;
    PARSELIST *s = append({length, 10, 100, 10, {0, 0, 0}, {0, 0, 0}, 8, 0, 180, {0.6, 0.8, 0, 0, 0, 0}});
    double carried = 0.0;
    run.interpolateSegment(s, 0.0, &carried);
    ASSERT_GT(run.periods.size(), 10u);
    EXPECT_NEAR(run.sent[0] + run.interpolationStep[1], 0.6 * length, 1e-12);
    EXPECT_NEAR(run.sent[1] + run.interpolationStep[2], 0.8 * length, 1e-12);
    for (int axis = 0; axis < 2; ++axis) {
        EXPECT_GE(run.interpolationStep[1 + axis], 0.0);
        EXPECT_LT(run.interpolationStep[1 + axis], 0.001);
    }
    // A pulse sent late is never sent twice: every period holds whole pulses only.
    for (const auto &period : run.periods)
        EXPECT_NEAR(period[0] * 1000.0, std::round(period[0] * 1000.0), 1e-6);
}

TEST_F(Interpolation, NothingIsEmittedForAnEmptyOrFullyCarriedSegment)
{
    PARSELIST *empty = append({0.0, 1, 7, 1, {2, 1, 0}, {2, 1, 0}, 8, 0, 180, kAlongX});
    PARSELIST *covered = append({0.002, 1, 7, 1, {2, 1, 0}, {2, 1, 0}, 8, 0, 180, kAlongX});
    double carried = 0.0;
    run.interpolateSegment(empty, 0.0, &carried);
    carried = 0.002;
    run.interpolateSegment(covered, 0.002, &carried);
    EXPECT_TRUE(run.periods.empty());
    EXPECT_EQ(carried, 0.002);
}

// A 20-period segment ends 0.5 T before its last period is over; the rest of that period goes
// on into the next segments after a corner of at most 60 degrees.
TEST_F(Interpolation, ShortSegmentsAfterAGentleCornerAreSwallowedWithThePredecessorsId)
{
    const std::array<double, 6> diagonal = {0.5, std::sqrt(0.75), 0, 0, 0, 0};  // 60 degrees off X
    const struct {
        const char *name;
        double corner;
        bool swallowed;
    } rows[] = {{"60 degrees carries", 60.0, true}, {"61 degrees cuts the period", 61.0, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        run.clearSegments();
        run.periods.clear();
        std::fill(run.interpolationStep, run.interpolationStep + 7, 0.0);
        PARSELIST *first = append({110.5 * kPeriodS, 1, 7, 1, {2, 1, 0}, {2, 1, 0}, 8, 20 * kPeriodS, row.corner, kAlongX});
        PARSELIST *tiny = append({0.2 * kPeriodS, 1, 1, 1, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, diagonal});
        PARSELIST *next = append({5 * kPeriodS, 1, 1, 1, {0, 0, 0}, {0, 0, 0}, 0, 0, 180, diagonal});
        const qint32 firstId = first->id, tinyId = tiny->id;
        double carried = 0.0;
        run.interpolateSegment(first, 0.0, &carried);
        const std::array<double, 6> &last = run.periods.back();
        if (row.swallowed) {
            // 1 T of the last period: 0.5 T of the first segment, 0.2 T of the tiny one, 0.3 T into the next.
            EXPECT_DOUBLE_EQ(carried, 0.3 * kPeriodS);
            EXPECT_EQ(tiny->id, firstId);
            EXPECT_EQ(run.currentSegment(), tiny);
            EXPECT_NEAR(last[0], 0.5 * kPeriodS + 0.5 * 0.5 * kPeriodS, 1e-15);
            EXPECT_NEAR(last[1], 0.5 * kPeriodS * diagonal[1], 1e-15);
        } else {
            EXPECT_EQ(carried, 0.0);
            EXPECT_EQ(tiny->id, tinyId);
            EXPECT_EQ(run.currentSegment(), first);
            EXPECT_EQ(last[0], 0.5 * kPeriodS);
            EXPECT_EQ(last[1], 0.0);
        }
        EXPECT_FALSE(next->sent.get());
    }
}

// A synchronisation point after a gentle corner is never swallowed into a period.
TEST_F(Interpolation, NothingButStraightSegmentsIsSwallowed)
{
    PARSELIST *first = append({110.5 * kPeriodS, 1, 7, 1, {2, 1, 0}, {2, 1, 0}, 8, 20 * kPeriodS, 0, kAlongX});
    PARSELIST *dwell = append({0.0, 0, 0, 0, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, kAlongX});
    dwell->segmentType = SegmentDwell;
    const qint32 dwellId = dwell->id;
    double carried = 1.0;
    run.interpolateSegment(first, 0.0, &carried);
    EXPECT_EQ(carried, 0.0);
    EXPECT_EQ(run.currentSegment(), first);
    EXPECT_EQ(dwell->id, dwellId);
    EXPECT_EQ(run.periods.back()[0], 0.5 * kPeriodS);
}

TEST_F(Interpolation, AdvanceIntoSegmentOnlyMovesAlongStraightSegments)
{
    PARSELIST *s = append({2.0, 1, 1, 1, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, {0.6, 0.8, 0, 0, 0, 0}});
    double out[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(run.advanceIntoSegment(s, 1.0, out));
    EXPECT_DOUBLE_EQ(out[0], 0.6);
    EXPECT_DOUBLE_EQ(out[1], 0.8);
    EXPECT_FALSE(run.advanceIntoSegment(s, 2.0, out));
    EXPECT_DOUBLE_EQ(out[0], 1.2);
    EXPECT_DOUBLE_EQ(out[1], 1.6);
    s->segmentType = SegmentDwell;
    double untouched[6] = {7, 7, 7, 7, 7, 7};
    EXPECT_FALSE(run.advanceIntoSegment(s, 1.0, untouched));
    EXPECT_EQ(untouched[0], 7);
}

// In simulation nothing is sent: the machine position follows the path, rotary axes wrap.
TEST_F(Interpolation, SimulationMovesThePositionAndWrapsRotaryAxes)
{
    setItem(kRunFlagsParam, gcode::kRunFlagSimulation, true);
    setItem(kRotaryAxisParam, 3, true);
    setItem(kCoordinatesParam, 3, 179.0);
    setItem(kCoordinatesParam, 0, 10.0);
    const std::array<double, 6> alongA = {0, 0, 0, 1, 0, 0};
    // 64 degrees/s: 32 whole periods of 1/16 degree.
    PARSELIST *s = append({2.0, 64, 64, 64, {0, 0, 0}, {0, 0, 0}, 0, 0, 180, alongA});
    double carried = 0.0;
    run.interpolateSegment(s, 0.0, &carried);
    EXPECT_TRUE(run.periods.empty());
    EXPECT_NEAR(ParamHandle(kCoordinatesParam, 3).toDouble(), -179.0, 1e-9);
    EXPECT_NEAR(ParamHandle(kCoordinatesParam, kMachineShownItem + 3).toDouble(), -179.0, 1e-9);
    EXPECT_NEAR(ParamHandle(kCoordinatesParam, kWorkShownItem).toDouble(), 10.0, 1e-9);
    // Every period reported its time; the run time advanced by one period each.
    ASSERT_EQ(run.timeSteps.size(), 32u);
    EXPECT_EQ(ParamHandle(kMotionStatusParam, kRunTimeItem).value().toTime().msecsSinceStartOfDay(), 32);
    EXPECT_EQ(ParamHandle(kMotionStatusParam, kCurrentSpeedItem).toInt(), 64 * 60);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(run.interpolationStep[1 + axis], 0.0);
}

TEST_F(Interpolation, ATerminationStopsTheSegmentBeforeTheNextPeriodIsSent)
{
    run.pauseAfterPeriods = 3;
    run.stopFlag = gcode::kRunFlagTerminated;
    PARSELIST *s = append({110 * kPeriodS, 1, 7, 1, {2, 1, 0}, {2, 1, 0}, 8, 20 * kPeriodS, 180, kAlongX});
    double carried = 0.0;
    run.interpolateSegment(s, 0.0, &carried);
    EXPECT_EQ(run.periods.size(), 3u);
    // The period computed after the termination stays unsent in the increments.
    EXPECT_EQ(run.interpolationStep[1], 6 * kPeriodS);
}

// Paused at 4 mm/s while rising by two steps: the period computed goes out, then the level
// turns one step per period (A·T = 2 steps) and lands on rest with less than a step, long
// before the segment's own braking point.
TEST_F(Interpolation, APauseBrakesToRestWithinTheLimits)
{
    run.pauseAfterPeriods = 3;
    PARSELIST *s = append({110 * kPeriodS, 1, 7, 1, {2, 1, 0}, {2, 1, 0}, 8, 20 * kPeriodS, 180, kAlongX});
    s->acceleration = 2.0 / kPeriodS;
    double carried = 0.0;
    run.interpolateSegment(s, 0.0, &carried);
    const std::vector<double> expected = {1, 2, 4, 6, 7, 7, 6, 4, 2, 0.5};
    ASSERT_EQ(run.periods.size(), expected.size());
    for (size_t k = 0; k < expected.size(); ++k)
        EXPECT_EQ(run.periods[k][0], expected[k] * kPeriodS) << "period " << k;
    EXPECT_EQ(run.interpolationStep[1], 0.0);
    EXPECT_EQ(run.interpolatedSpeed(), 0.0);
}

// Planned paths (straight joins, right angles, segments shorter than a period): the periods
// the interpolation sends are those of the replay of the planned fields, and they add up to
// the path.
TEST_F(Interpolation, PlannedPathsAreSentAsTheReplayWalksThem)
{
    setItem(kMotionParam, 0, 0.001);
    setItem(kMotionParam, SettingFeedAcceleration, 2000.0);
    setItem(kMotionParam, SettingFeedJerk, 200000.0);
    setItem(kMotionParam, SettingFeedCornerAcceleration, 2000.0);
    setItem(kMotionParam, SettingStartVelocity, 60.0);
    setItem(kMotionParam, SettingLowestVelocity, 30.0);
    setItem(kMotionParam, SettingLookAheadDepth, 200);
    setItem(kMotionParam, SettingQueueCapacity, 100000);
    setItem(kMotionParam, SettingRapidBlendMode, true);
    for (int k = 0; k < 18; ++k) {
        for (int number : {kAxisDirectionParam, kAxisBacklashParam, kAxisSoftLimitParam, kAxisPositiveSpeedParam,
                           kAxisNegativeSpeedParam, kAxisAccelerationParam, kAxisJerkParam, kSpindleParam})
            setItem(number, k, 0);
    }
    const double moves[][2] = {{10, 0}, {0.05, 0}, {0.03, 0}, {5, 0}, {0, 4}, {0, 0.04}, {0, 6}, {-3, 0}, {-0.02, 0},
                               {-8, 0}, {0, -2}};
    double position[6] = {};
    for (const auto &move : moves) {
        const double delta[6] = {move[0], move[1], 0, 0, 0, 0};
        ASSERT_EQ(run.planLine(SubtypeFeed, position, delta, 3000.0, PARSEBLOCK()), 0);
        position[0] += move[0];
        position[1] += move[1];
    }
    ASSERT_EQ(run.lookAhead(true), 0);
    std::vector<PARSELIST> planned;
    for (PARSELIST *s = run.firstSegment(); s; s = s->next)
        planned.push_back(*s);
    const std::vector<plannertest::ReplayedPeriod> replay = plannertest::PeriodReplay(0.001).replay(planned);

    double carried = 0.0;
    for (PARSELIST *q = run.currentSegment(); q; q = run.nextSegment())
        run.interpolateSegment(q, carried, &carried);
    ASSERT_EQ(run.periods.size(), replay.size());
    double total[2] = {};
    for (size_t k = 0; k < replay.size(); ++k) {
        const double distance = std::hypot(run.periods[k][0], run.periods[k][1]);
        EXPECT_NEAR(distance, replay[k].distance, 1e-9) << "period " << k;
        total[0] += run.periods[k][0];
        total[1] += run.periods[k][1];
    }
    EXPECT_NEAR(total[0], position[0], 1e-9);
    EXPECT_NEAR(total[1], position[1], 1e-9);
    const plannertest::LimitExcess excess = plannertest::worstExcess(replay, 0.001);
    EXPECT_LE(excess.velocity, 1.0 + 1e-9) << "at period " << excess.velocityAt;
}

} // namespace

// The planner counts on two rules of the walk: a segment without a ramp is held at its entry,
// and a ramp ends on its exit and holds it. Either must hold with or without a carried-in
// distance, since the rest of the last period lands anywhere on the next segment.
TEST_F(Interpolation, SegmentsWithoutARampHoldTheirEntryAndRampsHoldTheirExit)
{
    const struct {
        const char *name;
        SegmentPlan plan;
        double carriedInPeriods;  // at the segment's own speed in the first period
        std::vector<double> expected;
    } rows[] = {
        {"no ramp holds the entry", {20 * kPeriodS, 4, 7, 4, {0, 0, 0}, {0, 0, 0}, 0, 0, 180, kAlongX}, 0,
         std::vector<double>(5, 4)},
        {"no ramp, carried in, still holds", {20 * kPeriodS, 4, 7, 4, {0, 0, 0}, {0, 0, 0}, 0, 0, 180, kAlongX}, 0.5,
         periodsOf({std::vector<double>(4, 4), {2}})},
        {"a rise of whole steps lands on its exit and holds it",
         {40 * kPeriodS, 1, 7, 7, {2, 1, 0}, {0, 0, 0}, 3, 0, 180, kAlongX}, 0, periodsOf({{1, 2, 4, 6, 7, 7, 7}, {6}})},
        {"braking from a point passed by a whole period starts at once",
         {16 * kPeriodS, 7, 7, 1, {0, 0, 0}, {2, 1, 0}, 4, 16 * kPeriodS + 7 * kPeriodS, 180, kAlongX}, 0,
         periodsOf({{6, 4, 2, 1}, {1, 1, 1}})},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        run.clearSegments();
        run.periods.clear();
        PARSELIST *s = append(row.plan);
        const double carriedIn = row.carriedInPeriods * row.plan.entry * kPeriodS;
        double carried = -1.0;
        run.interpolateSegment(s, carriedIn, &carried);
        EXPECT_EQ(carried, 0.0);
        ASSERT_EQ(run.periods.size(), row.expected.size());
        for (size_t k = 0; k < row.expected.size(); ++k)
            EXPECT_EQ(run.periods[k][0], row.expected[k] * kPeriodS) << "period " << k;
    }
}

// A segment of kind 9 starts nothing: the ramp walked so far runs on across the join with its
// speed and step index, also when the segment that started it was swallowed by a period. The
// replay of the planned fields walks the same periods.
TEST_F(Interpolation, RampsRunOnThroughSegmentsThatContinueThem)
{
    constexpr int kContinues = kProfileContinuesRamp;
    const struct {
        const char *name;
        std::vector<SegmentPlan> chain;
        std::vector<double> expected;  // mm per period, in units of T
    } rows[] = {
        {"a rise over three segments",
         {{3 * kPeriodS, 1, 7, 7, {2, 1, 0}, {0, 0, 0}, 3, 0, 0, kAlongX},
          {10 * kPeriodS, 7, 7, 7, {0, 0, 0}, {0, 0, 0}, kContinues, 0, 0, kAlongX},
          {20 * kPeriodS, 7, 7, 7, {0, 0, 0}, {0, 0, 0}, kContinues, 0, 180, kAlongX}},
         {1, 2, 4, 6, 7, 7, 6}},
        {"braking from the first period over three segments",
         {{2 * kPeriodS, 7, 7, 1, {0, 0, 0}, {2, 1, 0}, 4, 9 * kPeriodS, 0, kAlongX},
          {10 * kPeriodS, 1, 7, 1, {0, 0, 0}, {0, 0, 0}, kContinues, 0, 0, kAlongX},
          {10 * kPeriodS, 1, 7, 1, {0, 0, 0}, {0, 0, 0}, kContinues, 0, 180, kAlongX}},
         periodsOf({{6, 4, 2}, std::vector<double>(10, 1)})},
        {"a swallowed segment starts its rise with the next period",
         {{2.5 * kPeriodS, 1, 1, 1, {0, 0, 0}, {0, 0, 0}, 0, 0, 0, kAlongX},
          {0.25 * kPeriodS, 1, 7, 7, {2, 1, 0}, {0, 0, 0}, 3, 0, 0, kAlongX},
          {20 * kPeriodS, 7, 7, 7, {0, 0, 0}, {0, 0, 0}, kContinues, 0, 180, kAlongX}},
         {1, 1, 1, 2, 4, 6, 7, 0.75}},
        {"nothing to go on with: the entry is held",
         {{8 * kPeriodS, 4, 7, 4, {0, 0, 0}, {0, 0, 0}, kContinues, 0, 180, kAlongX}}, {4, 4}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        run.clearSegments();
        run.periods.clear();
        std::vector<PARSELIST> planned;
        for (const SegmentPlan &plan : row.chain) {
            planned.push_back(*append(plan));
            planned.back().next = planned.back().prev = nullptr;
        }
        double carried = 0.0;
        for (PARSELIST *q = run.currentSegment(); q; q = run.nextSegment())
            run.interpolateSegment(q, carried, &carried);
        ASSERT_EQ(run.periods.size(), row.expected.size());
        const std::vector<plannertest::ReplayedPeriod> replay = plannertest::PeriodReplay(kPeriodS).replay(planned);
        ASSERT_EQ(replay.size(), row.expected.size());
        for (size_t k = 0; k < row.expected.size(); ++k) {
            EXPECT_EQ(run.periods[k][0], row.expected[k] * kPeriodS) << "period " << k;
            EXPECT_NEAR(replay[k].distance, row.expected[k] * kPeriodS, 1e-15) << "period " << k;
        }
    }
}

// The paths of the planner's join checks at depths 10, 30 and 100, walked by this
// interpolation: its periods are those of the replay, whose velocity and acceleration stay
// within one period's acceleration and one jerk step at every period, joins included.
TEST_F(Interpolation, JoinPathsKeepTheirLimitsWhenWalkedPeriodByPeriod)
{
    const unsigned long seed = plannertest::joinSeed();
    for (const plannertest::NamedPath &path : plannertest::joinPaths(seed, 2)) {
        for (int depth : {10, 30, 100}) {
            const std::string where = path.name + " depth " + std::to_string(depth) + " seed " + std::to_string(seed)
                                      + " (VORNV_PLANNER_SEED)";
            SCOPED_TRACE(where);
            plannertest::setUpJoinSettings(depth);
            run.clearSegments();
            run.periods.clear();
            std::fill(run.interpolationStep, run.interpolationStep + 7, 0.0);
            plannertest::planPath(run, path, [] {});
            ASSERT_FALSE(HasFatalFailure());
            std::vector<PARSELIST> planned;
            for (PARSELIST *s = run.firstSegment(); s; s = s->next) {
                planned.push_back(*s);
                planned.back().next = planned.back().prev = nullptr;
            }
            const std::vector<plannertest::ReplayedPeriod> replay =
                plannertest::PeriodReplay(plannertest::kJoinPeriodS).replay(planned);

            double carried = 0.0;
            for (PARSELIST *q = run.currentSegment(); q; q = run.nextSegment()) {
                if (q->segmentType == SegmentStraight)
                    run.interpolateSegment(q, carried, &carried);
                else
                    carried = 0.0;
            }
            ASSERT_EQ(run.periods.size(), replay.size());
            double end[2] = {};
            for (size_t k = 0; k < replay.size(); ++k) {
                // A period that crosses a corner of a few degrees sends the chord of its two
                // pieces, shorter than their sum by less than a thousandth.
                ASSERT_NEAR(std::hypot(run.periods[k][0], run.periods[k][1]), replay[k].distance,
                            1e-3 * replay[k].distance + 1e-12)
                    << "period " << k;
                end[0] += run.periods[k][0];
                end[1] += run.periods[k][1];
            }
            double target[2] = {};
            for (const plannertest::PathStep &step : path.steps) {
                target[0] += step.delta[0];
                target[1] += step.delta[1];
            }
            EXPECT_NEAR(end[0], target[0], 1e-9);
            EXPECT_NEAR(end[1], target[1], 1e-9);
            const plannertest::LimitExcess excess = plannertest::worstExcess(replay, plannertest::kJoinPeriodS);
            EXPECT_LE(excess.velocity, plannertest::kLimitSlack) << "velocity change at period " << excess.velocityAt;
            EXPECT_LE(excess.level, plannertest::kLimitSlack) << "acceleration change at period " << excess.levelAt;
        }
    }
}

namespace {

double distanceToPath(const double point[2], const plannertest::NamedPath &path)
{
    double best = INFINITY;
    double start[2] = {};
    for (const plannertest::PathStep &step : path.steps) {
        const double vector[2] = {step.delta[0], step.delta[1]};
        best = std::min(best, MotionPlanning::pointSegmentDistance(point, start, vector, 2));
        start[0] += step.delta[0];
        start[1] += step.delta[1];
    }
    return best;
}

// Holds on the paths of the join checks at depths 10, 30 and 100: in the ramp carried over the
// first segments, at a join, inside a segment, and where the released path ends (the hold
// releases the stop the plan kept back). The periods keep A·T and one jerk step, and the speed
// comes to rest on the path within one stopping ramp of where the hold began. The walk takes
// the segments as the consumer does, on through them while the hold brakes.
TEST_F(Interpolation, HoldsBrakeToRestOnThePathWithinTheLimits)
{
    const unsigned long seed = plannertest::joinSeed();
    const double periodS = plannertest::kJoinPeriodS;
    const double stepMmPerS = plannertest::kJoinJerk * periodS * periodS;
    const double mostChange = plannertest::kJoinAcceleration * periodS;
    int heldInCarriedRamp = 0;
    const char *const holdNames[] = {"in a carried ramp", "at a join", "inside a segment", "where the release ends"};
    for (const plannertest::NamedPath &path : plannertest::joinPaths(seed, 1)) {
        for (int depth : {10, 30, 100}) {
            for (int hold = 0; hold < 4; ++hold) {
                const std::string where = path.name + " depth " + std::to_string(depth) + " held " + holdNames[hold]
                                          + " seed " + std::to_string(seed) + " (VORNV_PLANNER_SEED)";
                SCOPED_TRACE(where);
                plannertest::setUpJoinSettings(depth);
                run.clearSegments();
                run.periods.clear();
                run.owners.clear();
                run.speeds.clear();
                run.heldAt = 0;
                std::fill(run.interpolationStep, run.interpolationStep + 7, 0.0);
                // The whole path planned, its braking tail kept back as a run keeps it.
                double position[6] = {};
                const double none[6] = {};
                for (const plannertest::PathStep &step : path.steps) {
                    if (step.dwell) {
                        ASSERT_EQ(run.submitSegment(SegmentDwell, position, none, PARSEBLOCK()), LinePlanDone);
                        continue;
                    }
                    const double delta[6] = {step.delta[0], step.delta[1], 0, 0, 0, 0};
                    ASSERT_EQ(run.planLine(SubtypeFeed, position, delta, plannertest::kJoinFeed, PARSEBLOCK()),
                              LinePlanDone);
                    position[0] += step.delta[0];
                    position[1] += step.delta[1];
                }
                const PARSELIST *previous = nullptr;
                int seen = 0;
                bool carriedRamp = false;
                run.pauseWhen = [&](const PARSELIST *segment) {
                    bool endNear = false;
                    const PARSELIST *n = segment;
                    for (int k = 0; k < 4 && n; ++k) {
                        n = n->next;
                        endNear = endNear || (n && !n->ready);
                    }
                    const bool joined = previous && previous != segment;
                    previous = segment;
                    ++seen;
                    carriedRamp = segment->profileKind == kProfileContinuesRamp;
                    switch (hold) {
                    case 0: return (carriedRamp && seen > 5) || seen > 60 || endNear;
                    case 1: return (seen > 300 && joined) || endNear;
                    case 2: return (seen > 300 && !joined) || endNear;
                    default: return endNear;
                    }
                };
                const double entry = run.firstSegment()->entryVelocity / 60.0;
                double carried = 0.0;
                for (PARSELIST *q = run.currentSegment(); q && q->ready; q = run.nextSegment()) {
                    const bool held = run.runFlagOn(gcode::kRunFlagPaused);
                    if (q->segmentType != SegmentStraight) {
                        if (held)
                            break;
                        carried = 0.0;
                        continue;
                    }
                    run.interpolateSegment(q, carried, &carried);
                    if (run.runFlagOn(gcode::kRunFlagPaused) && (!(run.interpolatedSpeed() > 0.0) || q->cornerAngle >= 180.0))
                        break;
                }
                run.pauseWhen = nullptr;
                run.setRunFlag(gcode::kRunFlagPaused, false);
                ASSERT_GT(run.heldAt, 0u);
                heldInCarriedRamp += carriedRamp ? 1 : 0;

                std::vector<double> speeds = run.speeds;
                speeds.insert(speeds.begin(), entry);
                const bool atRest = !(run.interpolatedSpeed() > 0.0);
                if (atRest)
                    speeds.push_back(0.0);
                else
                    EXPECT_LE(speeds.back() * 60.0, plannertest::kJoinStartVelocity * plannertest::kLimitSlack);
                for (size_t k = 1; k < speeds.size(); ++k) {
                    ASSERT_LE(std::fabs(speeds[k] - speeds[k - 1]), mostChange * plannertest::kLimitSlack)
                        << "period " << k - 1;
                    if (k >= 2) {
                        ASSERT_LE(std::fabs(speeds[k] - 2 * speeds[k - 1] + speeds[k - 2]),
                                  stepMmPerS * plannertest::kLimitSlack)
                            << "period " << k - 1;
                    }
                }
                // No longer than the quickest stop from the speed and acceleration the hold began
                // at: turn the acceleration to -A, brake, and let it off again.
                const double heldSpeed = speeds[run.heldAt];
                const double rising = std::max(0.0, speeds[run.heldAt] - speeds[run.heldAt - 1]);
                const double turnPeriods = (rising + mostChange) / stepMmPerS;
                const double peak = heldSpeed + rising * turnPeriods / 2.0;
                const size_t bound = size_t(turnPeriods + peak / mostChange + mostChange / stepMmPerS + 3);
                EXPECT_LE(run.periods.size() - run.heldAt, bound);
                double end[2] = {};
                for (const auto &period : run.periods) {
                    end[0] += period[0];
                    end[1] += period[1];
                }
                EXPECT_LT(distanceToPath(end, path), 1e-9);
            }
        }
    }
    EXPECT_GT(heldInCarriedRamp, 0);
}

}  // namespace

