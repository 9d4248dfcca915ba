/*
 * Supplies the common starting state for the line planner tests. Before each test the setup
 * rebuilds the parameter table and binds the planner to it, and the teardown empties the queue.
 * The move helpers keep a running end position, so that successive relative moves form one
 * connected path, and the queue can be read back as a list to check the planned segments.
 */
#pragma once
// A MotionPlanning bound to planner settings in a fresh parameter table: T = 1 ms, one
// velocity step of 60 mm/min, full acceleration after 10 periods, a deep look-ahead.
#include "param/systemparam.h"
#include "interp/motion/motionplanning.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace lineplannertest {

constexpr double kPeriodS = 0.001;
constexpr double kAcceleration = 1e4;
// In one 1 ms period this jerk adds 1000 mm/s^2, so 1e4 is reached in ten periods; the velocity
// step is 1e6 * 0.001^2 = 1 mm/s, or 60 mm/min.
constexpr double kJerk = 1e6;
constexpr double kCornerAcceleration = 1e4;
constexpr double kStartVelocity = 60;
constexpr double kLowestVelocity = 30;

using vornvtest::setItem;

class LinePlannerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        setMotion(SettingInterpolationPeriod, kPeriodS);
        setMotion(SettingSCurveCoefficient, 0);
        setMotion(SettingFeedAcceleration, kAcceleration);
        setMotion(SettingFeedJerk, kJerk);
        setMotion(SettingFeedCornerAcceleration, kCornerAcceleration);
        setMotion(SettingRapidAcceleration, kAcceleration);
        setMotion(SettingRapidJerk, kJerk);
        setMotion(SettingRapidCornerAcceleration, kCornerAcceleration);
        setMotion(SettingStartVelocity, kStartVelocity);
        setMotion(SettingLowestVelocity, kLowestVelocity);
        // Deep enough that a short path is not released by its depth; tests of the window lower
        // it.
        setMotion(SettingLookAheadDepth, 1000);
        setMotion(SettingQueueCapacity, 1000000);
        setMotion(SettingRapidBlendMode, true);
        setMotion(SettingStopAtRapidFeedChange, false);
        setMotion(80, 0);
        // A zero axis entry sets no limit and no compensation, so a test enables just the entries
        // it writes.
        for (int k = 0; k < 18; ++k) {
            for (int number : {kAxisDirectionParam, kAxisBacklashParam, kAxisSoftLimitParam,
                               kAxisPositiveSpeedParam, kAxisNegativeSpeedParam, kAxisAccelerationParam,
                               kAxisJerkParam, kSpindleParam})
                setItem(number, k, 0);
        }
        setItem(kRunFlagsParam, 23, false);
        // Binding does not freeze the values: settings that a test changes afterwards apply to its
        // later moves.
        planner.bindPlannerSettings(kRunFlagsParam);
    }
    void TearDown() override { planner.clearSegments(); }

    static void setMotion(int item, const QVariant &value) { setItem(kMotionParam, item, value); }
    static void setRunFlag(int item, bool on) { setItem(kRunFlagsParam, item, on); }

    int line(const double start[6], const double delta[6], double feed, int subtype = SubtypeFeed)
    {
        return planner.planLine(subtype, start, delta, feed, PARSEBLOCK());
    }
    // A move from the end of the previous one.
    int lineBy(double dx, double dy, double dz, double feed, int subtype = SubtypeFeed)
    {
        const double delta[6] = {dx, dy, dz, 0, 0, 0};
        const int result = line(position, delta, feed, subtype);
        // The position advances even when the planner refuses the move, so a later move starts
        // from the refused end.
        position[0] += dx;
        position[1] += dy;
        position[2] += dz;
        return result;
    }
    // The pointers still belong to the planner and must not be used after the queue is cleared.
    std::vector<PARSELIST *> queued()
    {
        std::vector<PARSELIST *> list;
        for (PARSELIST *s = planner.firstSegment(); s; s = s->next)
            list.push_back(s);
        return list;
    }

    MotionPlanning planner;
    double position[6] = {};
};

}  // namespace lineplannertest
