#pragma once
// Paths of many short segments planned at a given look-ahead depth, the released segments
// taken as a consumer takes them, and the checks every join must pass once the consumer's
// walk is rebuilt period by period: velocity change within A·T, change of that change within
// one jerk step, each entry equal to the exit before it, and rest on the end point.
#include "param/systemparam.h"
#include "interp/motion/motionplanning.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"
#include "periodreplay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace plannertest {

constexpr double kJoinPeriodS = 0.001;
constexpr double kJoinAcceleration = 2000.0;
constexpr double kJoinJerk = 100 * kJoinAcceleration;
constexpr double kJoinFeed = 6000.0;
constexpr double kJoinStartVelocity = 60.0;
// Rounding allowance on both limits.
constexpr double kLimitSlack = 1.01;

inline void setUpJoinSettings(int depth, double acceleration = kJoinAcceleration)
{
    vornvtest::resetParamTable();
    const std::pair<int, QVariant> motion[] = {
        {SettingInterpolationPeriod, kJoinPeriodS}, {SettingSCurveCoefficient, 0},
        {SettingFeedAcceleration, acceleration},    {SettingFeedJerk, 100 * acceleration},
        {SettingFeedCornerAcceleration, acceleration}, {SettingRapidAcceleration, acceleration},
        {SettingRapidJerk, 100 * acceleration},     {SettingRapidCornerAcceleration, acceleration},
        {SettingStartVelocity, kJoinStartVelocity}, {SettingLowestVelocity, 30.0},
        {SettingLookAheadDepth, depth},             {SettingQueueCapacity, 1000000},
        {SettingRapidBlendMode, true},              {SettingStopAtRapidFeedChange, false},
    };
    for (const auto &setting : motion)
        vornvtest::setItem(kMotionParam, setting.first, setting.second);
    for (int k = 0; k < 18; ++k) {
        for (int number : {kAxisDirectionParam, kAxisBacklashParam, kAxisSoftLimitParam,
                           kAxisPositiveSpeedParam, kAxisNegativeSpeedParam, kAxisAccelerationParam,
                           kAxisJerkParam, kSpindleParam})
            vornvtest::setItem(number, k, 0);
    }
    for (int flag = 0; flag < 24; ++flag)
        vornvtest::setItem(kRunFlagsParam, flag, false);
}

inline unsigned long envNumberOr(const char *name, unsigned long fallback)
{
    const char *text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

// VORNV_PLANNER_SEED fixes the random paths, VORNV_JOIN_PATHS sets how many.
inline unsigned long joinSeed() { return envNumberOr("VORNV_PLANNER_SEED", 20261217UL); }
inline int randomJoinPathCount() { return static_cast<int>(envNumberOr("VORNV_JOIN_PATHS", 4)); }

// One move of a path: a straight step, or a dwell (no motion) in between.
struct PathStep {
    double delta[3] = {};
    bool dwell = false;
};

struct NamedPath {
    std::string name;
    std::vector<PathStep> steps;
};

inline PathStep stepAt(double headingRadians, double length)
{
    PathStep s;
    s.delta[0] = length * std::cos(headingRadians);
    s.delta[1] = length * std::sin(headingRadians);
    return s;
}

// 2,000 segments of 0.1 mm that end; turn 90 degrees half way; meet a dwell half way; and a
// random walk of short segments turning by up to 3 degrees.
inline std::vector<NamedPath> joinPaths(unsigned long seed, int randomPaths)
{
    std::vector<NamedPath> paths;
    NamedPath straight{"straight", {}};
    NamedPath turn{"turn 90", {}};
    NamedPath dwell{"dwell", {}};
    for (int i = 0; i < 2000; ++i) {
        straight.steps.push_back(stepAt(0.0, 0.1));
        turn.steps.push_back(stepAt(i < 1000 ? 0.0 : M_PI / 2, 0.1));
        if (i == 1000)
            dwell.steps.push_back(PathStep{{}, true});
        dwell.steps.push_back(stepAt(0.0, 0.1));
    }
    paths.push_back(straight);
    paths.push_back(turn);
    paths.push_back(dwell);
    std::mt19937_64 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int p = 0; p < randomPaths; ++p) {
        NamedPath walk{"random walk " + std::to_string(p) + " of seed " + std::to_string(seed), {}};
        double heading = unit(random) * 2 * M_PI;
        const int count = 300 + static_cast<int>(unit(random) * 700);
        for (int i = 0; i < count; ++i) {
            heading += (unit(random) - 0.5) * 6.0 * M_PI / 180.0;
            walk.steps.push_back(stepAt(heading, 0.02 + unit(random) * 0.3));
        }
        paths.push_back(walk);
    }
    return paths;
}

// Feeds a path into a planner; `taken` is called after every producer call so that a consumer
// may take what was released.
inline void planPath(MotionPlanning &planner, const NamedPath &path, const std::function<void()> &taken)
{
    double position[6] = {};
    const double none[6] = {};
    for (const PathStep &step : path.steps) {
        if (step.dwell) {
            ASSERT_EQ(planner.submitSegment(SegmentDwell, position, none, PARSEBLOCK()), LinePlanDone);
        } else {
            const double delta[6] = {step.delta[0], step.delta[1], step.delta[2], 0, 0, 0};
            ASSERT_EQ(planner.planLine(SubtypeFeed, position, delta, kJoinFeed, PARSEBLOCK()), LinePlanDone);
            for (int k = 0; k < 3; ++k)
                position[k] += step.delta[k];
        }
        taken();
    }
    ASSERT_EQ(planner.lookAhead(true), LinePlanDone);
    taken();
}

// The consumer and the status refresh in one: every released segment at the head is copied
// and freed.
inline void takeReleased(MotionPlanning &planner, std::vector<PARSELIST> &out)
{
    for (PARSELIST *head = planner.firstSegment(); head && head->ready; head = planner.firstSegment()) {
        PARSELIST copy = *head;
        copy.next = copy.prev = nullptr;
        out.push_back(copy);
        planner.nextSegment();
        planner.nextDisplaySegment();
        planner.removeSegment(head);
    }
}

inline void checkJoins(const std::vector<PARSELIST> &segments, const NamedPath &path, const std::string &where)
{
    ASSERT_FALSE(segments.empty()) << where;
    double target[3] = {};
    size_t straight = 0;
    for (const PathStep &step : path.steps) {
        for (int k = 0; k < 3; ++k)
            target[k] += step.delta[k];
        straight += step.dwell ? 0 : 1;
    }
    size_t straightSeen = 0;
    for (size_t i = 0; i < segments.size(); ++i) {
        const PARSELIST &s = segments[i];
        if (s.segmentType != SegmentStraight)
            continue;
        ++straightSeen;
        const bool stopBefore = i == 0 || segments[i - 1].segmentType != SegmentStraight
                                || segments[i - 1].cornerAngle >= 180.0;
        if (stopBefore)
            EXPECT_LE(s.entryVelocity, kJoinStartVelocity * kLimitSlack) << where << " segment " << i;
        else
            ASSERT_EQ(s.entryVelocity, segments[i - 1].exitVelocity) << where << " segment " << i << " id " << s.id;
    }
    EXPECT_EQ(straightSeen, straight) << where;
    EXPECT_GE(segments.back().cornerAngle, 180.0) << where;
    EXPECT_LE(segments.back().exitVelocity, kJoinStartVelocity * kLimitSlack) << where;

    PeriodReplay replay(kJoinPeriodS);
    const std::vector<ReplayedPeriod> periods = replay.replay(segments);
    ASSERT_FALSE(periods.empty()) << where;
    // The distance of each period lies along the segments it crossed: the total is the path.
    double total = 0.0;
    double length = 0.0;
    for (const ReplayedPeriod &p : periods)
        total += p.distance;
    for (const PARSELIST &s : segments)
        length += s.segmentType == SegmentStraight ? s.length : 0.0;
    EXPECT_NEAR(total, length, 1e-6 * (1 + length)) << where;
    double end[3] = {};
    for (const PARSELIST &s : segments) {
        for (int k = 0; k < 3; ++k)
            end[k] += s.axisDelta[k];
    }
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(end[k], target[k], 1e-9) << where << " axis " << k;
    EXPECT_LE(periods.back().velocity * 60.0, kJoinStartVelocity * kLimitSlack) << where;

    const LimitExcess worst = worstExcess(periods, kJoinPeriodS);
    EXPECT_LE(worst.velocity, kLimitSlack) << where << ": velocity change at period " << worst.velocityAt
                                           << " (segment " << periods[worst.velocityAt].segment << ")";
    EXPECT_LE(worst.level, kLimitSlack) << where << ": acceleration change at period " << worst.levelAt
                                        << " (segment " << periods[worst.levelAt].segment << ")";
}

// Every path at depths 10, 30 and 100: `consume` plans the path into the planner and returns
// the released segments in the order the consumer took them.
inline void checkEveryJoinCase(MotionPlanning &planner,
                               const std::function<std::vector<PARSELIST>(const NamedPath &)> &consume)
{
    const unsigned long seed = joinSeed();
    for (const NamedPath &path : joinPaths(seed, randomJoinPathCount())) {
        for (int depth : {10, 30, 100}) {
            setUpJoinSettings(depth);
            planner.bindPlannerSettings(kRunFlagsParam);
            planner.clearSegments();
            const std::vector<PARSELIST> taken = consume(path);
            EXPECT_EQ(planner.segmentCount(), 0);
            checkJoins(taken, path, path.name + " depth " + std::to_string(depth) + " seed " + std::to_string(seed)
                                        + " (VORNV_PLANNER_SEED)");
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
}

} // namespace plannertest
