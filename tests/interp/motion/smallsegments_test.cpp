// The small-segment buffer without a consumer: gate, resume search, line path, records that
// are queued without waiting, and how the synchronisation wait ends on the run flags.
#include "trackframefixture.h"

namespace lineplannertest {
namespace {

using SmallSegments = TrackFrameTest;

const double kOrigin[6] = {};
const double kTenX[6] = {10, 0, 0, 0, 0, 0};
const double kTenXY[6] = {10, 10, 0, 0, 0, 0};

// The flag and planningWasActive are both set beforehand, so the last two expectations show that
// the call itself cleared them. The return value is still 0: dropping the move and the spindle
// action is not reported as an error.
TEST_F(SmallSegments, InactivePlanningWithoutResumeSearchQueuesNothing)
{
    track.planningActive = false;
    track.planningWasActive = true;
    setRunFlag(PlannerFlagStartAtLine, true);
    OutputMoveStruct moves[] = {straight(kOrigin, kTenX), action(SegmentSpindle)};
    EXPECT_EQ(track.addLinearMove(2, moves), 0);
    EXPECT_EQ(track.segmentCount(), 0);
    EXPECT_FALSE(track.planningWasActive);
    EXPECT_FALSE(track.runFlagOn(PlannerFlagStartAtLine));
}

TEST_F(SmallSegments, MoveOfNoLengthAddsNothing)
{
    // Three components are tiny but not zero, so a comparison with exactly zero would let this
    // move through. It has to be dropped by a tolerance on its size.
    const double almost[6] = {1e-10, 1e-10, 0, 0, 0, 1e-10};
    OutputMoveStruct moves[] = {straight(kOrigin, almost)};
    EXPECT_EQ(track.addLinearMove(1, moves), 0);
    EXPECT_EQ(track.segmentCount(), 0);
}

// How a released path move becomes a line: subtype, feed, block feed and axis order.
TEST_F(SmallSegments, PathMovesBecomeLines)
{
    // feed is expected in the segment itself and blockFeed in the block stored with it. They
    // differ only for the arc piece, so both need their own column.
    struct Row {
        const char *name;
        OutputMoveStruct move;
        int subtype;
        double feed;
        double blockFeed;
        double delta[3];
    };
    // The piece is built as a straight move and then marked as part of an arc. Its clockwise
    // subtype must not reach the queue: the segment comes out as SubtypeFeed with feed 900, while
    // the block's feed rate stays 0.
    OutputMoveStruct arc = straight(kOrigin, kTenX, 900, ArcClockwise);
    arc.moveKind = MoveArc;
    OutputMoveStruct rapid = straight(kOrigin, kTenX, 3000, SubtypeRapid);
    // The feed value 50 is multiplied by the length of the move, 10, which gives the expected 500
    // in both the segment and the block.
    OutputMoveStruct inverseTime = straight(kOrigin, kTenX, 50);
    inverseTime.feedMode = FeedInverseTime;
    // The three values differ so that a wrong axis order shows. With planeIndex 1 they are read as
    // X=1, Z=2, Y=3, which gives the deltas 1, 3, 2 in X Y Z order.
    const double xzy[6] = {1, 2, 3, 0, 0, 0};
    OutputMoveStruct g18 = straight(kOrigin, xzy, 600);
    g18.planeIndex = 1;
    const Row rows[] = {
        {"arc piece is a feed move with its own feed, block untouched", arc, SubtypeFeed, 900, 0, {10, 0, 0}},
        {"rapid keeps its subtype", rapid, SubtypeRapid, 3000, 3000, {10, 0, 0}},
        {"inverse time feed times length", inverseTime, SubtypeFeed, 500, 500, {10, 0, 0}},
        {"G18 plane order X Z Y to machine order", g18, SubtypeFeed, 600, 600, {1, 3, 2}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row starts from an empty queue, because the count of 1 and firstSegment() below
        // must refer to this row's move.
        track.clearSegments();
        OutputMoveStruct move = row.move;
        ASSERT_EQ(track.addLinearMove(1, &move), 0);
        ASSERT_EQ(track.segmentCount(), 1);
        const PARSELIST *s = track.firstSegment();
        EXPECT_EQ(s->segmentType, SegmentStraight);
        EXPECT_EQ(s->subtype, row.subtype);
        EXPECT_DOUBLE_EQ(s->feed, row.feed);
        EXPECT_DOUBLE_EQ(s->block.feedRate, row.blockFeed);
        for (int k = 0; k < 3; ++k)
            EXPECT_DOUBLE_EQ(s->axisDelta[k], row.delta[k]) << "axis " << k;
    }
}

// Records that are queued in line with the motion: no synchronisation request is raised.
TEST_F(SmallSegments, PlainRecordsAreQueuedWithoutWaiting)
{
    // types is the expected text of queuedTypes(): the segment types in queue order. The leading 1
    // is the straight move placed before the record, so the text also checks that the record comes
    // after it.
    struct Row {
        const char *name;
        int kind;
        double p;
        const char *types;
    };
    const Row rows[] = {
        {"dwell P1.5", SegmentDwell, 1.5, "1 3"},
        {"tool-length change", SegmentToolLength, 0, "1 17"},
        {"synchronous output", SegmentSyncOutput, 0, "1 15"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        track.clearSegments();
        OutputMoveStruct moves[] = {straight(kOrigin, kTenX), action(row.kind, row.p)};
        ASSERT_EQ(track.addLinearMove(2, moves), 0);
        EXPECT_EQ(queuedTypes(), QString(row.types));
        EXPECT_FALSE(track.runFlagOn(PlannerFlagSync));
    }
}

TEST_F(SmallSegments, ActionRecordsShowTheirLineExceptDwells)
{
    OutputMoveStruct moves[] = {action(SegmentToolLength, 0, 7), action(SegmentDwell, 2, 8)};
    ASSERT_EQ(track.addLinearMove(2, moves), 0);
    ASSERT_EQ(track.segmentCount(), 2);
    EXPECT_EQ(track.firstSegment()->block.displayLine, 7);
    EXPECT_EQ(track.firstSegment()->block.displayPosition, 70);
    EXPECT_EQ(track.lastSegment()->block.displayLine, 0);
}

TEST_F(SmallSegments, TerminatedRunQueuesNoActionRecord)
{
    // The flag is raised before the call, so the record is refused with LinePlanTerminated rather
    // than queued and left for a later step to discard.
    setRunFlag(PlannerFlagTerminated, true);
    OutputMoveStruct moves[] = {action(SegmentToolLength)};
    EXPECT_EQ(track.addLinearMove(1, moves), LinePlanTerminated);
    EXPECT_EQ(track.segmentCount(), 0);
}

TEST_F(SmallSegments, FlushWithEmptyQueueLeavesSyncFlagAlone)
{
    // Both states are needed: starting from false shows that the flush does not raise the flag,
    // starting from true that it does not clear it.
    for (bool flag : {false, true}) {
        setRunFlag(PlannerFlagSync, flag);
        EXPECT_EQ(track.flushSmallSegments(true), 0);
        EXPECT_EQ(track.runFlagOn(PlannerFlagSync), flag);
    }
}

TEST_F(SmallSegments, FlushWhilePlanningInactiveDoesNothing)
{
    armFlushDetector();
    track.planningActive = false;
    EXPECT_EQ(track.flushSmallSegments(true), 0);
    // A return value of 0 alone would not tell an early exit from a completed flush; the lowered
    // flag shows that no synchronisation was requested.
    EXPECT_FALSE(track.runFlagOn(PlannerFlagSync));
}

// The wait ends on the run flags; a terminated run reports termination, not a pause.
TEST_F(SmallSegments, SynchronisationWaitEndsOnRunFlags)
{
    // The third row fixes the precedence: with both flags on, the result is LinePlanTerminated and
    // the pause is not reported.
    struct Row {
        const char *name;
        bool terminated;
        bool paused;
        int result;
    };
    const Row rows[] = {
        {"terminated", true, false, LinePlanTerminated},
        {"paused", false, true, LinePlanPaused},
        {"terminated and paused", true, true, LinePlanTerminated},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        track.clearSegments();
        // The previous row's flags are dropped before the move is queued, and this row's are set
        // only once it is in. The result below then comes from the wait and not from adding the
        // move.
        setRunFlag(PlannerFlagTerminated, false);
        setRunFlag(PlannerFlagPaused, false);
        OutputMoveStruct move = straight(kOrigin, kTenX);
        ASSERT_EQ(track.addLinearMove(1, &move), 0);
        setRunFlag(PlannerFlagTerminated, row.terminated);
        setRunFlag(PlannerFlagPaused, row.paused);
        // Nothing takes segments from the queue here, so a run flag has to end the wait. A row
        // with both flags off would have nothing to end it.
        EXPECT_EQ(track.flushSmallSegments(false), row.result);
        EXPECT_TRUE(track.firstSegment()->ready) << "the whole queue is released before the wait";
    }
}

TEST_F(SmallSegments, FirstPlannedMoveAtTheStartLineResumesThere)
{
    // The move below carries the same line number, 20. The call reports kPlanningResumes instead
    // of 0 and leaves the queue empty, so the move that triggers the resume is not planned by that
    // call.
    setMotion(SettingFirstPlannedLine, 20);
    OutputMoveStruct moves[] = {straight(kOrigin, kTenX, 600, SubtypeFeed, 20)};
    EXPECT_EQ(track.addLinearMove(1, moves), kPlanningResumes);
    EXPECT_TRUE(track.resumeFound);
    EXPECT_EQ(track.resumeBlock.line, 20);
    EXPECT_FALSE(track.planningWasActive);
    EXPECT_EQ(track.segmentCount(), 0);

    // A resume search that found a candidate before the start line resumes at the candidate.
    track.resumeSearchActive = true;
    track.resumeLine = 5;
    track.resumeCandidateBlock.line = 12;
    EXPECT_EQ(track.addLinearMove(1, moves), kPlanningResumes);
    EXPECT_EQ(track.resumeBlock.line, 12);

    // Once planning has begun the moves are planned.
    track.planningWasActive = true;
    // Only planningWasActive was changed since the previous call, and the same move that gave
    // kPlanningResumes is now queued.
    EXPECT_EQ(track.addLinearMove(1, moves), 0);
    EXPECT_EQ(track.segmentCount(), 1);
}

TEST_F(SmallSegments, ResumeSearchFindsTheNearestMove)
{
    track.planningActive = false;
    track.resumeSearchActive = true;
    // The starting distance is far larger than the one in this test, so the first move examined
    // becomes the candidate.
    track.resumeBestDistance = 1e30;
    track.resumePoint[0] = 10;
    track.resumePoint[1] = 4;
    // This line runs along X from 0 to 10. Its nearest point to (10, 4) is its end (10, 0), at
    // distance 4. It becomes the candidate, but the call returns 0 and the search goes on.
    OutputMoveStruct first[] = {straight(kOrigin, kTenX, 600, SubtypeFeed, 3)};
    EXPECT_EQ(track.addLinearMove(1, first), 0);
    EXPECT_EQ(track.resumeCandidateBlock.line, 3);
    EXPECT_DOUBLE_EQ(track.resumeBestDistance, 4);

    OutputMoveStruct second[] = {straight(kTenX, kTenXY, 600, SubtypeFeed, 4)};
    EXPECT_EQ(track.addLinearMove(1, second), kPlanningResumes);
    EXPECT_TRUE(track.resumeFound);
    EXPECT_EQ(track.resumeBlock.line, 4);
    EXPECT_EQ(track.segmentCount(), 0);
}

}  // namespace
}  // namespace lineplannertest
