/*
 * Drives the line planner with short hand-built paths and checks the queued segments against
 * values that can be worked out by hand. A segment's exit is settled only once its successor is
 * known, so the newest segment stays unreleased until another arrives, a stop closes the window or
 * a final look-ahead is asked for. The tests therefore queue moves first, force the release where
 * they need finished velocities, and then read the segments. The last test checks the planner's
 * static geometry helpers without a queue.
 */
#include "lineplannerfixture.h"

#include <cmath>

namespace lineplannertest {
namespace {

// A move this small, 8e-10 mm in sum, still reports success, so the caller cannot tell from the
// result that no segment was added.
TEST_F(LinePlannerTest, MoveBelowTheLeastSumQueuesNothing)
{
    EXPECT_EQ(lineBy(4e-10, 4e-10, 0, 6000), LinePlanDone);
    EXPECT_EQ(planner.segmentCount(), 0);
}

TEST_F(LinePlannerTest, ReversalOfACompensatedAxisQueuesABacklashStep)
{
    // The stored direction starts as positive, so the first +X move is no reversal and adds no
    // step.
    setItem(kAxisDirectionParam, 0, true);
    setItem(kAxisBacklashParam, 0, true);
    // The amount for an axis sits six items after its enable flag: X uses 0 and 6, Z uses 2 and 8.
    setItem(kAxisBacklashParam, 6, 0.05);
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    ASSERT_EQ(lineBy(-10, 0, 0, 6000, SubtypeRapid), LinePlanDone);
    const std::vector<PARSELIST *> list = queued();
    ASSERT_EQ(list.size(), 3u);
    // The step: a feed move of the backlash amount from the reversal point, then the move.
    EXPECT_EQ(list[1]->subtype, SubtypeFeed);
    EXPECT_DOUBLE_EQ(list[1]->axisDelta[0], -0.05);
    EXPECT_DOUBLE_EQ(list[1]->length, 0.05);
    EXPECT_EQ(list[1]->startPosition[0], 10);
    // Both segments start at 10 because the step only takes up the backlash and does not shift the
    // programmed position. The move keeps its full -10.
    EXPECT_EQ(list[2]->startPosition[0], 10);
    EXPECT_EQ(list[2]->subtype, SubtypeRapid);
    EXPECT_DOUBLE_EQ(list[2]->axisDelta[0], -10);
    EXPECT_EQ(list[1]->axisDirection[0], 0);
    EXPECT_EQ(list[2]->axisDirection[0], 0);
    EXPECT_EQ(list[0]->axisDirection[0], 1);

    // A reversal with a zero amount, or on an axis without compensation, queues the move only.
    setItem(kAxisBacklashParam, 6, 0.0);
    // The direction is now negative, so this move is again a reversal; with a zero amount it adds
    // one segment to the three, not two.
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    EXPECT_EQ(planner.segmentCount(), 4);
}

TEST_F(LinePlannerTest, NinetyDegreeCornerExitsAtTheJunctionLimit)
{
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    ASSERT_EQ(lineBy(0, 10, 0, 6000), LinePlanDone);
    ASSERT_EQ(planner.lookAhead(true), LinePlanDone);
    const std::vector<PARSELIST *> list = queued();
    // Turning by 90 degrees at speed v changes the velocity vector by 2 * v * sin(45 deg). Held to
    // 1e4 mm/s^2 over one 1 ms period, that is 10 mm/s or 600 mm/min, which gives v = 424.26
    // mm/min.
    const double expected = 30 * kPeriodS * kCornerAcceleration / std::sin(M_PI / 4);
    EXPECT_NEAR(list[0]->exitVelocity, expected, 1e-9);
    EXPECT_NEAR(list[1]->entryVelocity, expected, 1e-9);
    EXPECT_NEAR(list[0]->cornerAngle, 90, 1e-9);
    EXPECT_DOUBLE_EQ(list[0]->junctionAcceleration, kCornerAcceleration);
    EXPECT_TRUE(list[0]->ready && list[1]->ready);

    // Straight on: the smaller feed, no corner.
    ASSERT_EQ(lineBy(0, 10, 0, 3000), LinePlanDone);
    ASSERT_EQ(lineBy(0, 10, 0, 6000), LinePlanDone);
    ASSERT_EQ(planner.lookAhead(true), LinePlanDone);
    // Released segments stay in the queue until they are removed, so index 2 is the first of the
    // two new moves. Its exit is min(3000, 6000).
    EXPECT_EQ(queued()[2]->cornerAngle, 0);
    EXPECT_DOUBLE_EQ(queued()[2]->exitVelocity, 3000);
}

TEST_F(LinePlannerTest, RapidFeedChangeIsAStopWhenAsked)
{
    setMotion(SettingStopAtRapidFeedChange, true);
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    ASSERT_EQ(lineBy(10, 0, 0, 9000, SubtypeRapid), LinePlanDone);
    PARSELIST *first = planner.firstSegment();
    // A corner angle of 180 marks a full stop here, although the two moves run in the same
    // direction. The exit then drops to the start velocity of 60, not to zero.
    EXPECT_EQ(first->cornerAngle, 180);
    EXPECT_DOUBLE_EQ(first->exitVelocity, kStartVelocity);
    EXPECT_TRUE(first->ready);  // the stop closed its window
    EXPECT_FALSE(first->next->ready);

    // Without the setting the same change is a straight continuation.
    planner.clearSegments();
    setMotion(SettingStopAtRapidFeedChange, false);
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    ASSERT_EQ(lineBy(10, 0, 0, 9000, SubtypeRapid), LinePlanDone);
    EXPECT_EQ(planner.firstSegment()->cornerAngle, 0);
    EXPECT_DOUBLE_EQ(planner.firstSegment()->exitVelocity, 6000);
}

TEST_F(LinePlannerTest, WindowOfFastJunctionsClosesAtDepthPlusOne)
{
    setMotion(SettingLookAheadDepth, 3);
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    // Four segments make three examined junctions, which equals the depth, and the window is still
    // open.
    for (PARSELIST *s : queued())
        EXPECT_FALSE(s->ready);
    // The fifth move supplies the fourth junction, depth plus one, so the four segments before it
    // are released together and the new tail waits.
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    const std::vector<PARSELIST *> list = queued();
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(list[i]->ready) << i;
    EXPECT_FALSE(list[4]->ready);
    // Released with a planned profile: the first starts from the start velocity.
    EXPECT_DOUBLE_EQ(list[0]->entryVelocity, kStartVelocity);
    EXPECT_EQ(list[0]->profileKind, 3);
}

// A dwell has no motion to blend into, so the move before it must end in a stop. The dwell itself
// is released once the move after it arrives.
TEST_F(LinePlannerTest, NonMotionSegmentIsReleasedWhenExaminedAndClosesTheWindow)
{
    const double start[6] = {};
    const double none[6] = {};
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    ASSERT_EQ(planner.submitSegment(SegmentDwell, start, none, PARSEBLOCK()), LinePlanDone);
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    const std::vector<PARSELIST *> list = queued();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_TRUE(list[0]->ready);
    EXPECT_EQ(list[0]->cornerAngle, 180);
    EXPECT_TRUE(list[1]->ready);
    EXPECT_FALSE(list[2]->ready);  // the tail waits for its successor
    EXPECT_EQ(list[1]->block.feedRate, 0.0);
}

TEST_F(LinePlannerTest, PerAxisLimitsLowerFeedAccelerationAndJerk)
{
    setItem(kAxisPositiveSpeedParam, 0, 1200.0);
    setItem(kAxisAccelerationParam, 1, 1000.0);
    setItem(kAxisJerkParam, 0, 3e5);
    ASSERT_EQ(lineBy(3, -4, 0, 6000), LinePlanDone);
    const PARSELIST *s = planner.firstSegment();
    // The move is 5 mm long, so its unit direction is (0.6, -0.8), and each axis limit is divided
    // by that axis's share of the path.
    EXPECT_DOUBLE_EQ(s->startDirection[0], 0.6);
    EXPECT_DOUBLE_EQ(s->endDirection[1], -0.8);
    // 1200 / 0.6 = 2000, below the programmed 6000.
    EXPECT_DOUBLE_EQ(s->feed, 2000);          // X at 1200 mm/min
    // 1000 / 0.8 = 1250, below the general 1e4.
    EXPECT_DOUBLE_EQ(s->acceleration, 1250);  // Y at 1000 mm/s^2
    // 3e5 / 0.6 = 5e5, below the general 1e6.
    EXPECT_DOUBLE_EQ(s->jerk, 5e5);           // X at 3e5 mm/s^3
    // The negative-direction speed applies to Y moving down.
    planner.clearSegments();
    setItem(kAxisNegativeSpeedParam, 1, 800.0);
    ASSERT_EQ(lineBy(3, -4, 0, 6000), LinePlanDone);
    // 800 / 0.8 = 1000 for Y now undercuts the 2000 that X still allows, and the smallest limit
    // wins.
    EXPECT_DOUBLE_EQ(planner.firstSegment()->feed, 1000);
}

TEST_F(LinePlannerTest, DerivedJerkFollowsTheSCurveCoefficient)
{
    setMotion(SettingSCurveCoefficient, 2);
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    // With coefficient 2 the jerk comes out as 1e7, replacing the configured 1e6, which applies
    // when the coefficient is 0.
    EXPECT_DOUBLE_EQ(planner.firstSegment()->jerk, 3 * kAcceleration / (kPeriodS * 3));
}

TEST_F(LinePlannerTest, PauseAndTerminateStopTheProducers)
{
    const double start[6] = {};
    const double none[6] = {};
    setRunFlag(PlannerFlagPaused, true);
    EXPECT_EQ(lineBy(10, 0, 0, 6000), LinePlanPaused);
    EXPECT_EQ(planner.submitSegment(SegmentDwell, start, none, PARSEBLOCK()), LinePlanPaused);
    EXPECT_EQ(planner.segmentCount(), 0);
    // In MDI a pause does not hold the producers.
    setRunFlag(PlannerFlagMdi, true);
    EXPECT_EQ(planner.submitSegment(SegmentDwell, start, none, PARSEBLOCK()), LinePlanDone);
    // Pause and MDI are both still set, so this also shows that termination wins over the MDI
    // exception.
    setRunFlag(PlannerFlagTerminated, true);
    EXPECT_EQ(lineBy(10, 0, 0, 6000), LinePlanTerminated);
    EXPECT_EQ(planner.submitChecked(SegmentDwell, start, none, PARSEBLOCK()), LinePlanTerminated);
    // The one segment is the dwell accepted in MDI; the refused calls left nothing behind.
    EXPECT_EQ(planner.segmentCount(), 1);
}

TEST_F(LinePlannerTest, ProbingMoveGetsBacklashAndFeedFromTheBlock)
{
    setItem(kAxisDirectionParam, 2, true);
    setItem(kAxisBacklashParam, 2, true);
    setItem(kAxisBacklashParam, 8, 0.02);
    PARSEBLOCK block;
    block.words[WordF] = 300.0;
    const double start[6] = {1, 2, 3, 0, 0, 0};
    const double down[6] = {0, 0, -5, 0, 0, 0};
    ASSERT_EQ(planner.submitSegment(SegmentProbe, start, down, block), LinePlanDone);
    const PARSELIST *probe = planner.firstSegment();
    // Unlike a line, a probing move takes the backlash into its own travel, 5 + 0.02, rather than
    // queueing a separate step. The start position stays at the programmed 3.
    EXPECT_DOUBLE_EQ(probe->axisDelta[2], -5.02);
    EXPECT_DOUBLE_EQ(probe->length, 5.02);
    EXPECT_DOUBLE_EQ(probe->startDirection[2], -1);
    EXPECT_DOUBLE_EQ(probe->feed, 300);
    // The feed comes from the F word of the block, since this call has no feed argument, and it is
    // also written to the feed rate of the queued block.
    EXPECT_DOUBLE_EQ(probe->block.feedRate, 300);
    EXPECT_DOUBLE_EQ(probe->entryVelocity, kStartVelocity);
    EXPECT_EQ(probe->startPosition[2], 3);
}

TEST_F(LinePlannerTest, UnusableInputIsRefusedBeforeQueueing)
{
    const double start[6] = {};
    const double none[6] = {};
    // A probing move that goes nowhere has no direction.
    EXPECT_EQ(planner.submitSegment(SegmentProbe, start, none, PARSEBLOCK()), LinePlanProbeWithoutLength);
    struct Row {
        const char *name;
        int item;
        double value;
    } rows[] = {
        {"zero period", SettingInterpolationPeriod, 0.0},
        {"negative period", SettingInterpolationPeriod, -0.001},
        {"zero acceleration", SettingFeedAcceleration, 0.0},
        {"zero jerk", SettingFeedJerk, 0.0},
        {"negative jerk", SettingFeedJerk, -5.0},
    };
    for (const Row &row : rows) {
        // Running the setup again restores good settings, so each row fails for its own value
        // alone. It does not empty the queue, which stays empty only because each move is refused.
        SetUp();
        setMotion(row.item, row.value);
        EXPECT_EQ(lineBy(10, 0, 0, 6000), LinePlanInputInvalid) << row.name;
        EXPECT_EQ(planner.segmentCount(), 0) << row.name;
    }
    SetUp();
    const double notANumber[6] = {std::nan(""), 0, 0, 0, 0, 0};
    const double ahead[6] = {1, 0, 0, 0, 0, 0};
    EXPECT_EQ(line(start, notANumber, 6000), LinePlanInputInvalid);
    EXPECT_EQ(line(notANumber, ahead, 6000), LinePlanInputInvalid);
    EXPECT_EQ(line(start, ahead, std::numeric_limits<double>::infinity()), LinePlanInputInvalid);
    // A period that turns bad after queueing stops the release instead of planning garbage.
    ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    setMotion(SettingInterpolationPeriod, 0.0);
    // The settings are checked again at release, not just when a move is queued, and on failure
    // the segment stays unreleased.
    EXPECT_EQ(planner.lookAhead(true), LinePlanInputInvalid);
    EXPECT_FALSE(planner.firstSegment()->ready);
}

TEST_F(LinePlannerTest, ShortSegmentsLimitTheExitToTheirChord)
{
    // Ten colinear 0.01 mm segments: the first may not leave faster than 0.1 mm per period.
    for (int i = 0; i < 10; ++i)
        ASSERT_EQ(lineBy(0.01, 0, 0, 60000), LinePlanDone);
    // At 60000 mm/min one period covers 1 mm, far more than the ten short segments together. This
    // 45 degree turn ends the straight run after 0.1 mm.
    ASSERT_EQ(lineBy(10, 10, 0, 60000), LinePlanDone);
    ASSERT_EQ(planner.lookAhead(true), LinePlanDone);
    const PARSELIST *first = planner.firstSegment();
    // 0.1 mm in 1 ms is 100 mm/s, or 6000 mm/min, a tenth of the feed.
    EXPECT_LE(first->exitVelocity, 60 * 0.1 / kPeriodS + 1e-9);
    EXPECT_DOUBLE_EQ(first->next->entryVelocity, first->exitVelocity);
}

TEST_F(LinePlannerTest, ClearedQueueRestartsTheLookAhead)
{
    setMotion(SettingLookAheadDepth, 2);
    // At depth 2 these leave two junctions counted and the window open. Clearing must drop that
    // count, or the next path would be released too early.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    planner.clearSegments();
    for (int i = 0; i < 4; ++i)
        ASSERT_EQ(lineBy(10, 0, 0, 6000), LinePlanDone);
    // A fresh window: three fast junctions close it, the fourth segment is the tail.
    const std::vector<PARSELIST *> list = queued();
    EXPECT_TRUE(list[0]->ready && list[1]->ready && list[2]->ready);
    EXPECT_FALSE(list[3]->ready);
    // The first segment after clearing starts from the start velocity, not from a speed left over
    // from the cleared path.
    EXPECT_DOUBLE_EQ(list[0]->entryVelocity, kStartVelocity);
    ASSERT_EQ(planner.lookAhead(true), LinePlanDone);
    EXPECT_TRUE(list[3]->ready);
    // A second final release finds nothing to plan again.
    const double exit = list[3]->exitVelocity;
    ASSERT_EQ(planner.lookAhead(true), LinePlanDone);
    EXPECT_EQ(list[3]->exitVelocity, exit);
}

TEST(MotionPlanningGeometry, AnglesAndDistances)
{
    // Equal start and end vectors mean a full circle, not an empty arc.
    EXPECT_EQ(MotionPlanning::sweepAngle(1, 0, 1, 0, true), 360);
    EXPECT_NEAR(MotionPlanning::sweepAngle(1, 0, 0, 1, true), 90, 1e-12);
    // The last argument selects the sense of rotation: the same quarter is 90 degrees
    // counterclockwise and 270 clockwise.
    EXPECT_NEAR(MotionPlanning::sweepAngle(1, 0, 0, 1, false), 270, 1e-12);
    EXPECT_NEAR(MotionPlanning::vectorAngle(0, -1), 270, 1e-12);
    const double east[3] = {1, 0, 0};
    const double west[3] = {-1, 0, 0};
    const double none[3] = {0, 0, 0};
    // This angle lies between the path's two legs, so straight on is 180 and a reversal 0, the
    // opposite sense to a segment's corner angle, which is 0 for straight on.
    EXPECT_NEAR(MotionPlanning::pathAngle(east, east), 180, 1e-12);
    EXPECT_NEAR(MotionPlanning::pathAngle(east, west), 0, 1e-12);
    // A zero vector has no direction, and -1, which is no possible angle, reports that.
    EXPECT_EQ(MotionPlanning::pathAngle(east, none), -1);
    const double point[2] = {5, 3};
    const double origin[2] = {0, 0};
    const double vector[2] = {4, 0};
    const double zero[2] = {0, 0};
    // The point projects to x = 5, beyond the end at 4, so the distance is taken to the end point:
    // sqrt(1 + 9), about 3.16, rather than 3 to the infinite line.
    EXPECT_NEAR(MotionPlanning::pointSegmentDistance(point, origin, vector, 2), std::hypot(1, 3), 1e-12);
    // A segment of zero length counts as its start point.
    EXPECT_NEAR(MotionPlanning::pointSegmentDistance(point, origin, zero, 2), std::hypot(5, 3), 1e-12);
    EXPECT_EQ(MotionPlanning::pointSegmentDistance(point, origin, vector, 0), 0);
    double axes[6] = {1, 2, 3, 4, 5, 6};
    // Input and output are the same array, so the conversion must work in place; writing the first
    // axis before reading it would lose a value.
    MotionPlanning::toMachineAxes(axes, axes, 2);
    EXPECT_EQ(axes[0], 3);
    EXPECT_EQ(axes[1], 1);
    EXPECT_EQ(axes[2], 2);
    double x = 1, y = 0;
    MotionPlanning::quarterTurn(x, y, true);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
}

}  // namespace
}  // namespace lineplannertest
