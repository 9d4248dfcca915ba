// Output move transformation: placement, mirror, rotation frame, rotary axes, squareness.
#include "trackframefixture.h"

#include <cmath>

using namespace lineplannertest;

namespace {

// A machine with a tool of length 10 along -Z turned by A about X, and an RTCP hook that
// replaces each move by three pieces of length 10.
class OutputTrack : public TrackClass {
public:
    // Adds the tool vector (0, 10 sin a, -10 cos a) to the point: A 0 puts the tip at Z -10, A 10
    // at Y 1.736 and Z -9.848. The other two angles are ignored. Calls are counted before the
    // tipFixed test, so the sample count is the same whether or not the tip moves.
    void rtcpTransformPoint(float point[3], float a, float, float, int) override
    {
        ++tipSamples;
        // With tipFixed the point stays as it came in, so turning A gives a tip path of length 0.
        if (tipFixed)
            return;
        const float r = a * float(M_PI / 180.0);
        point[1] += 10.0f * std::sin(r);
        point[2] -= 10.0f * std::cos(r);
    }
    // A nonzero hookResult is returned before anything is appended. With pieces at 0 the call
    // still succeeds but leaves the replacement list empty, which the RTCP test uses to make a
    // move vanish.
    int planRtcpVectorMove(OutputMoveStruct &move, QVector<OutputMoveStruct> &replacement, int) override
    {
        if (hookResult != 0)
            return hookResult;
        for (int i = 0; i < pieces; ++i) {
            // Copying the move carries its feed, feed mode and block into every piece. Only the
            // positions are rewritten, to X 0 to 10, 10 to 20 and 20 to 30 for three pieces.
            OutputMoveStruct piece = move;
            for (int k = 0; k < 6; ++k)
                piece.startPosition[k] = piece.endPosition[k] = 0.0;
            piece.startPosition[0] = 10.0 * i;
            piece.endPosition[0] = 10.0 * (i + 1);
            replacement.append(piece);
        }
        return 0;
    }
    int tipSamples = 0;
    bool tipFixed = false;
    int hookResult = 0;
    int pieces = 3;
};

class OutputMoves : public TrackFrameTest {
protected:
    void SetUp() override
    {
        // The base fixture has to be up before items are written. Everything below then switches
        // the optional phases off, so that each test turns on just the one it checks.
        TrackFrameTest::SetUp();
        for (int item : {13, 38, 48, 72, 73})
            setMotion(item, 0);
        setMotion(SettingRtcp, false);
        for (int i = 0; i < 6; ++i) {
            setItem(323, i, false);
            setItem(308, i, 0.0);
            setItem(300, 24 + i, 0.0);
        }
        // 90 degrees between each pair of axes means no squareness correction.
        for (int i = 0; i < 3; ++i)
            setItem(361, i, 90.0);
        // This track is a separate object and needs its own bindings. Tests change items after
        // this point and expect the next pass to see the new values.
        out.bindPlannerSettings(kRunFlagsParam);
        out.bindFrameParameters();
        out.currentBlock.workOffsetIndex = 1;
    }
    void TearDown() override
    {
        out.clearSegments();
        TrackFrameTest::TearDown();
    }
    // Replaces the whole move list, so each call starts from its own moves. Mirror, placement and
    // hook settings stay in the track and carry over from one call to the next within a test.
    int finish(QVector<OutputMoveStruct> moves, const BlockStatementStruct &s = statement())
    {
        out.outputMoves = moves;
        return out.finishOutputMoves(s);
    }
    OutputTrack out;
};

// Arcs become chords in place before the later phases, which then act on every chord.
TEST_F(OutputMoves, ArcsBecomeChordsBeforeTheLaterPhases)
{
    // Half a chord spans acos(1 - 0.01 / 10) = 0.0447 rad, so a chord spans 0.0895 rad. A quarter
    // turn of 1.5708 rad needs 17.6 of them, rounded up to 18.
    setMotion(7, 0.01);  // chord error: 18 chords for a quarter of radius 10
    setMotion(6, 1.0);
    setMotion(5, 1e9);
    OutputMoveStruct arc = straight({10, 0, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 0});
    arc.moveKind = MoveArc;
    arc.motionCode = ArcCounterClockwise;
    arc.block.line = 2;
    const OutputMoveStruct before = straight({20, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0}, 600, 1, 1);
    const OutputMoveStruct after = straight({0, 10, 0, 0, 0, 0}, {0, 20, 0, 0, 0, 0}, 600, 1, 3);
    out.mirrorMode = 2;  // mirror X about 0, in force before this block
    ASSERT_EQ(finish({before, arc, after}), 0);
    const QVector<OutputMoveStruct> &m = out.outputMoves;
    // One straight move, 18 chords and one straight move.
    ASSERT_EQ(m.size(), 20);
    EXPECT_EQ(m.first().block.line, 1);
    EXPECT_EQ(m.last().block.line, 3);
    for (int i = 1; i < 19; ++i) {
        EXPECT_EQ(m[i].block.line, 2);
        EXPECT_EQ(m[i].moveKind, MoveArc);
        // Without the mirror this quarter has X from 10 down to 0, so a chord that missed the
        // mirror phase shows up as a positive X. The small allowance is for the last chord, which
        // ends at X 0.
        EXPECT_LE(m[i].endPosition[0], 1e-5) << "chord " << i << " mirrored";
        EXPECT_NEAR(std::hypot(m[i].endPosition[0], m[i].endPosition[1]), 10.0, 1e-4);
        EXPECT_NEAR(m[i].startPosition[0], m[i - 1].endPosition[0], 1e-5);
    }
    EXPECT_NEAR(m[18].endPosition[1], 10.0, 1e-5);

    // A helix under a Q word: the normal axis follows the second in-plane axis.
    out.mirrorMode = 0;
    BlockStatementStruct q = statement();
    give(q, WordQ, 1);
    // Y changes by 10 over the arc, so Z starts at 0 and ends at 10.
    ASSERT_EQ(finish({arc}, q), 0);
    EXPECT_NEAR(out.outputMoves.last().endPosition[2], 10.0, 1e-5);

    // An arc without a circle ends the pass with 33 and leaves the moves as they were.
    OutputMoveStruct line = arc;
    line.motionCode = ArcThreePoint;
    // In a three-point arc arcCentre carries the intermediate point. Start (10, 0), intermediate
    // (20, 0) and end (30, 0) lie on one line, so no circle passes through them.
    line.endPosition[0] = 30;
    line.endPosition[1] = 0;
    line.arcCentre[0] = 20;
    line.arcCentre[1] = 0;
    EXPECT_EQ(finish({before, line}), 33);
    ASSERT_EQ(out.outputMoves.size(), 2);
    EXPECT_EQ(out.outputMoves[1].moveKind, MoveArc);
    EXPECT_EQ(out.outputMoves[1].endPosition[0], 30.0);
}

TEST_F(OutputMoves, PlacementMovesOnlyTheEndOfTheFirstMove)
{
    out.placementPending = true;
    out.placementAngle = 90;
    out.placementOffset[0] = 10;
    // Points are turned first and shifted second: (5, 0) becomes (0, 5) and then (10, 5), while
    // (5, 5) becomes (-5, 5) and then (5, 5). Shifting first would put the first end at (0, 15).
    // The first start stays at 0 because the machine still stands there, and the second start must
    // follow the moved end to keep the path joined.
    ASSERT_EQ(finish({straight({0, 0, 0, 0, 0, 0}, {5, 0, 0, 0, 0, 0}), straight({5, 0, 0, 0, 0, 0}, {5, 5, 0, 0, 0, 0})}), 0);
    const QVector<OutputMoveStruct> &m = out.outputMoves;
    EXPECT_EQ(m[0].startPosition[0], 0.0);
    EXPECT_NEAR(m[0].endPosition[0], 10.0, 1e-5);
    EXPECT_NEAR(m[0].endPosition[1], 5.0, 1e-5);
    EXPECT_NEAR(m[1].startPosition[0], 10.0, 1e-5);
    EXPECT_NEAR(m[1].startPosition[1], 5.0, 1e-5);
    EXPECT_NEAR(m[1].endPosition[0], 5.0, 1e-5);
    EXPECT_NEAR(m[1].endPosition[1], 5.0, 1e-5);
    EXPECT_FALSE(out.placementPending);
}

TEST_F(OutputMoves, MirrorOfTheFirstAxisAboutFifty)
{
    out.mirrorMode = 2;
    out.mirrorPoint[0] = 50;
    out.mirrorUpdated = true;
    // Mirrored X is 2 * 50 - X, so 40 becomes 60 and 60 becomes 40. mirrorUpdated keeps the first
    // start unmirrored, as the axes are not yet at a mirrored point.
    ASSERT_EQ(finish({straight({0, 0, 0, 0, 0, 0}, {40, 0, 0, 0, 0, 0}), straight({40, 0, 0, 0, 0, 0}, {60, 0, 0, 0, 0, 0})}), 0);
    EXPECT_EQ(out.outputMoves[0].startPosition[0], 0.0);  // first move after the mirror was set
    EXPECT_EQ(out.outputMoves[0].endPosition[0], 60.0);
    EXPECT_EQ(out.outputMoves[1].startPosition[0], 60.0);
    EXPECT_EQ(out.outputMoves[1].endPosition[0], 40.0);
    // The mirror ends: the first move leaves the mirrored point.
    out.mirrorMode = 0;
    // The mirror point must outlive the mirror mode: the start at 40 comes out as 2 * 50 - 40 =
    // 60, which needs the 50 set for the first pass.
    out.mirrorUpdated = true;
    ASSERT_EQ(finish({straight({40, 0, 0, 0, 0, 0}, {70, 0, 0, 0, 0, 0})}), 0);
    EXPECT_EQ(out.outputMoves[0].startPosition[0], 60.0);
    EXPECT_EQ(out.outputMoves[0].endPosition[0], 70.0);
    EXPECT_FALSE(out.mirrorUpdated);
}

TEST_F(OutputMoves, RotationFrameSkippedUnderG69AndG531)
{
    struct Row {
        const char *name;
        int rotationCode;
        int nonModalCode;
        bool rotated;
    };
    const Row rows[] = {{"G69", 69, 0, false}, {"G53.1", 68, 65589, false}, {"G68", 68, 0, true}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BlockStatementStruct s = statement();
        s.groupCodes[GroupRotation] = row.rotationCode;
        s.groupCodes[GroupNonModal] = row.nonModalCode;
        OutputMoveStruct m = straight({1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0});
        // A turn of 90 degrees takes (2, 0) to (0, 2) and (1, 0) to (0, 1). Unlike a new placement
        // or mirror, the frame also turns the start of the first move.
        m.block.rotationVector[0] = 90;
        ASSERT_EQ(finish({m}, s), 0);
        EXPECT_NEAR(out.outputMoves[0].endPosition[0], row.rotated ? 0.0 : 2.0, 1e-5);
        EXPECT_NEAR(out.outputMoves[0].endPosition[1], row.rotated ? 2.0 : 0.0, 1e-5);
        EXPECT_NEAR(out.outputMoves[0].startPosition[1], row.rotated ? 1.0 : 0.0, 1e-5);
    }
}

TEST_F(OutputMoves, ShortestRotaryPaths)
{
    struct Row {
        double from, to, expected;
    };
    setMotion(38, true);
    setItem(323, 3, true);
    // The change is brought within half a turn and added to the start, so the end may lie outside
    // 0 to 360. From 10 to 350 the change of 340 becomes -20 and the end -10; from 350 to 10 it
    // becomes +20 and the end 370. A change of exactly 180 keeps its sign.
    for (const Row &row : {Row{10, 350, -10}, Row{0, 540, 180}, Row{0, 180, 180}, Row{0, -190, 170}, Row{350, 10, 370}}) {
        SCOPED_TRACE(row.to);
        ASSERT_EQ(finish({straight({0, 0, 0, row.from, 0, 0}, {0, 0, 0, row.to, 0, 0})}), 0);
        EXPECT_DOUBLE_EQ(out.outputMoves[0].endPosition[3], row.expected);
    }
    setItem(323, 3, false);  // a linear fourth axis is left alone
    ASSERT_EQ(finish({straight({0, 0, 0, 10, 0, 0}, {0, 0, 0, 350, 0, 0})}), 0);
    EXPECT_EQ(out.outputMoves[0].endPosition[3], 350.0);
}

TEST_F(OutputMoves, ToolTipFeedWithoutRtcp)
{
    setMotion(73, true);
    setMotion(13, 1234);
    struct Row {
        const char *name;
        double step;
        double aChange;
        bool tipFixed;
        int samples;
        double feed;  // < 0: feed x axes length / tip length
    };
    const double tipLength = 10.0 * 10.0 * M_PI / 180.0;  // arc of radius 10 over 10 degrees
    // The 10 degrees are sampled 10 / step + 2 times, which is 12 for a step of 1. A step of 0 is
    // raised to 0.01, giving 1002 samples instead of a division by zero. A tip that stays put has
    // no length to divide by, so motion item 13 supplies the feed. Without a rotary change nothing
    // is sampled and the feed stays 600.
    const Row rows[] = {
        {"A turns 10 degrees", 1.0, 10, false, 12, -1},
        {"tip stays in place", 1.0, 10, true, 12, 1234},
        {"no rotary displacement", 1.0, 0, false, 0, 600},
        {"step of 0 is bounded", 0.0, 10, false, int(10 / 0.01) + 2, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setMotion(48, row.step);
        out.tipSamples = 0;
        out.tipFixed = row.tipFixed;
        ASSERT_EQ(finish({straight({0, 0, 0, 0, 0, 0}, {0, 0, 0, row.aChange, 0, 0})}), 0);
        EXPECT_EQ(out.tipSamples, row.samples);
        // The axes cover 10 while the tip covers 1.745, so 600 becomes about 3438. The tolerance
        // is relative because the tip path is summed from chords between float points.
        const double expected = row.feed < 0 ? 600.0 * row.aChange / tipLength : row.feed;
        EXPECT_NEAR(out.outputMoves[0].feed, expected, expected * 1e-3);
        EXPECT_TRUE(std::isfinite(out.outputMoves[0].feed));
    }
}

TEST_F(OutputMoves, RtcpInverseTimeFeedSpreadsOverThePieces)
{
    setMotion(SettingRtcp, true);
    setMotion(72, true);
    // A feed of -2 asks for the whole move twice a minute. The pieces add up to 30, so each gets 2
    // * 30 = 60 per minute; using a piece's own length of 10 would give 20.
    ASSERT_EQ(finish({straight({0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, -2)}), 0);
    ASSERT_EQ(out.outputMoves.size(), 3);
    for (const OutputMoveStruct &m : out.outputMoves) {
        EXPECT_DOUBLE_EQ(m.feed, 60.0);
        EXPECT_EQ(m.feedMode, FeedPerMinute);
    }
    out.pieces = 0;
    ASSERT_EQ(finish({straight({0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0})}), 0);
    EXPECT_TRUE(out.outputMoves.isEmpty());  // a move without pieces is removed
    // A failing hook ends the pass, and its code becomes the result of finishOutputMoves.
    out.hookResult = 33;
    EXPECT_EQ(finish({straight({0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0})}), 33);
}

TEST_F(OutputMoves, AxisSquareness)
{
    struct Row {
        const char *name;
        double xy, xz, yz;
        bool simulation;
        double expectedX;
    };
    // Move from (1, 2, 3) to (4, 6, 3).
    const double shift = std::cos(89.9 * M_PI / 180.0);
    // With XY at 89.9 degrees, X loses Y * cos / sin: 4 - 6 * 0.001745 = 3.98953. An XZ angle of 0
    // lays the Z axis along X, and an XY angle of 0 would divide by sin 0. In both cases the move
    // is passed through uncorrected.
    const Row rows[] = {
        {"perpendicular axes", 90, 90, 90, false, 4.0},
        {"XY at 89.9 degrees", 89.9, 90, 90, false, 4.0 - shift * 6.0 / std::sin(89.9 * M_PI / 180.0)},
        {"simulation", 89.9, 90, 90, true, 4.0},
        {"no Z component is refused", 90, 0, 90, false, 4.0},
        {"XY angle of 0 is refused", 0, 90, 90, false, 4.0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setItem(361, 0, row.xy);
        setItem(361, 1, row.xz);
        setItem(361, 2, row.yz);
        setRunFlag(PlannerFlagSimulation, row.simulation);
        ASSERT_EQ(finish({straight({1, 2, 3, 0, 0, 0}, {4, 6, 3, 0, 0, 0})}), 0);
        const OutputMoveStruct &m = out.outputMoves[0];
        EXPECT_NEAR(m.endPosition[0], row.expectedX, 1e-12);
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(m.startPosition[k]) && std::isfinite(m.endPosition[k]));
        // Rows that expect X 4 expect the whole move untouched. In the corrected row the start
        // shifts too, because its Y is 2.
        if (row.expectedX == 4.0) {
            EXPECT_EQ(m.startPosition[0], 1.0);
            EXPECT_EQ(m.endPosition[1], 6.0);
            EXPECT_EQ(m.endPosition[2], 3.0);
        }
    }
}

}  // namespace
