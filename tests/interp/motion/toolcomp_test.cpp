// G43/G44/G43.4/G49 tool-length compensation, the G92 preset and work-offset changes.
#include "trackframefixture.h"

namespace lineplannertest {
namespace {

// Tool n is kept at item n - 1, so H1 reads length 100 with wear 0.2. The helpers set both the new
// and the previous code of a group, because a repeated code must be told from a change.
class ToolComp : public TrackFrameTest {
protected:
    void SetUp() override
    {
        TrackFrameTest::SetUp();
        setItem(kToolLengthParam, 0, 100.0);
        setItem(kToolLengthWearParam, 0, 0.2);
        setItem(kToolLengthParam, 1, 50.0);
    }
    // Group 8 = code after previous code, with an H word unless h < 0.
    static BlockStatementStruct lengthComp(int code, int previous, int h)
    {
        BlockStatementStruct s = statement();
        s.groupCodes[GroupToolLength] = code;
        s.previousGroupCodes[GroupToolLength] = previous;
        // A negative h leaves the H word out, which keeps the number in force; h = 0 still gives
        // the word and selects no tool.
        if (h >= 0)
            give(s, WordH, h);
        return s;
    }
    static BlockStatementStruct workOffset(int code, int previous)
    {
        BlockStatementStruct s = statement();
        s.groupCodes[GroupWorkOffset] = code;
        s.previousGroupCodes[GroupWorkOffset] = previous;
        return s;
    }
};

// Length takes the sign of the code, wear is subtracted under both: G43 H1 gives 100 - 0.2 = 99.8,
// G44 H1 gives -100 - 0.2 = -100.2. H3 stays in force with zero length, whereas H4 lies beyond the
// table and the number falls back to 0.
TEST_F(ToolComp, ToolVectorByCodeAndNumber)
{
    struct Row {
        const char *name;
        int code;
        int h;
        double z;
        int hInForce;
    };
    const Row rows[] = {
        {"G43 H1: length minus wear", 43, 1, 99.8, 1},
        {"G44 H1: the sign applied once", 44, 1, -100.2, 1},
        {"G43 H2", 43, 2, 50, 2},
        {"G43 H3, the last tool", 43, 3, 0, 3},
        {"G43 H0", 43, 0, 0, 0},
        {"G43 beyond the tool count", 43, 4, 0, 0},
        {"G49", 49, 1, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // 9 and 77 match no row, so a row expecting zero passes only if the call really writes the
        // number and the offset.
        track.currentBlock.lengthCompNumber = 9;
        track.toolOffset[2] = 77;
        track.blockMoves.clear();
        BlockStatementStruct s = lengthComp(row.code, 0, row.h);
        EXPECT_EQ(track.applyToolCompensation(s), 0);
        EXPECT_DOUBLE_EQ(track.toolOffset[2], row.z);
        EXPECT_EQ(track.currentBlock.lengthCompNumber, row.hInForce);
        EXPECT_EQ(track.currentBlock.lengthCompCode, row.code);
        ASSERT_EQ(track.blockMoves.size(), 1);
        EXPECT_EQ(track.blockMoves[0].moveKind, SegmentToolLength);
        EXPECT_EQ(track.blockMoves[0].block.lengthCompNumber, row.hInForce);
    }
}

TEST_F(ToolComp, RepeatedCompensationChangesNothing)
{
    BlockStatementStruct first = lengthComp(43, 49, 1);
    EXPECT_EQ(track.applyToolCompensation(first), 0);
    EXPECT_EQ(track.blockMoves.size(), 1);
    // From here a flush shows up as LinePlanTerminated, so a result of 0 means none took place.
    armFlushDetector();
    BlockStatementStruct again = lengthComp(43, 43, 1);
    EXPECT_EQ(track.applyToolCompensation(again), 0) << "no flush";
    EXPECT_EQ(track.blockMoves.size(), 1);
    BlockStatementStruct modal = lengthComp(43, 43, -1);
    EXPECT_EQ(track.applyToolCompensation(modal), 0) << "the H number in force is kept";
    EXPECT_DOUBLE_EQ(track.toolOffset[2], 99.8);
    BlockStatementStruct other = lengthComp(43, 43, 2);
    EXPECT_EQ(track.applyToolCompensation(other), LinePlanTerminated);
}

// From the second row on, the previous code is the code of the row before. changed is 1 only where
// G43.4 is entered or left, while rtcpOrTilt tells the state after the block.
TEST_F(ToolComp, RtcpFollowsG43Point4)
{
    struct Row {
        const char *name;
        int code;
        int previous;
        bool rtcp;
        int changed;
    };
    const Row rows[] = {
        {"G43.4 after G43", kGCode43_4, 43, true, 1},
        {"G43.4 again with another tool", kGCode43_4, kGCode43_4, true, 0},
        {"G49 after G43.4", 49, kGCode43_4, false, 1},
        {"G43 after G49", 43, 49, false, 0},
    };
    int h = 1;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        track.resyncs.clear();
        // Alternates 2, 1, 2, 1 so that the H number differs from the row before; otherwise the
        // second row, with its repeated G43.4, would be no change at all.
        h = h == 1 ? 2 : 1;
        BlockStatementStruct s = lengthComp(row.code, row.previous, h);
        EXPECT_EQ(track.applyToolCompensation(s), 0);
        EXPECT_EQ(track.rtcpSetting.toBool(), row.rtcp);
        ASSERT_EQ(track.resyncs.size(), 1u);
        EXPECT_EQ(track.resyncs[0].changed, row.changed);
        EXPECT_EQ(track.resyncs[0].rtcpOrTilt, row.rtcp);
        EXPECT_EQ(track.resyncs[0].lengthCode, row.code);
    }
}

// With a tilted plane active one change takes two resyncs: the first with the plane off, the
// second with it on again and the new length of 99.8 already in force.
TEST_F(ToolComp, ChangeUnderTiltedPlaneResyncsOutAndIn)
{
    track.tiltActive = true;
    BlockStatementStruct s = lengthComp(43, 49, 1);
    EXPECT_EQ(track.applyToolCompensation(s), 0);
    ASSERT_EQ(track.resyncs.size(), 2u);
    EXPECT_FALSE(track.resyncs[0].rtcpOrTilt);
    EXPECT_TRUE(track.resyncs[1].rtcpOrTilt);
    EXPECT_DOUBLE_EQ(track.resyncs[1].toolZ, 99.8);
}

TEST_F(ToolComp, FrameMoveCarriesRadiusCompensation)
{
    track.cutterCompSide = 1;
    track.cutterCompRadius = 3;
    track.cutterCompDNumber = 5;
    BlockStatementStruct s = lengthComp(43, 49, 1);
    // The block holds 40 after 42, yet the move still takes side 1, radius 3 and D number 5 from
    // the planner's fields.
    s.groupCodes[GroupCutterRadius] = 40;
    s.previousGroupCodes[GroupCutterRadius] = 42;
    s.groupCodes[GroupPlane] = 18;
    // Y at 4 shows the reordering: under G18 it is normal to the plane and moves from index 1 to
    // index 2.
    track.machinePosition[1] = 4;
    EXPECT_EQ(track.applyToolCompensation(s), 0);
    const BlockMoveStruct &move = track.blockMoves[0];
    EXPECT_EQ(move.compMode, CompNoPlaneMotion);
    EXPECT_EQ(move.block.radiusCompNumber, 5);
    EXPECT_DOUBLE_EQ(move.block.toolDiameter, 3);
    EXPECT_EQ(move.block.radiusCompType, 1);
    EXPECT_EQ(move.planeIndex, 1);
    EXPECT_EQ(track.currentBlock.plane, 1);
    EXPECT_DOUBLE_EQ(move.startPosition[2], 4) << "plane order X Z Y";
}

TEST_F(ToolComp, WorkOffsetChangeAppendsOneMove)
{
    for (int i = 0; i < 6; ++i)
        setItem(kWorkOffsetFirstParam + 2, i, 10.0 * (i + 1));  // G55
    // Machine X 15 less the G55 offset of 10 leaves a program X of 5, in the planner and in the
    // move alike.
    track.machinePosition[0] = 15;
    BlockStatementStruct s = workOffset(55, 54);
    EXPECT_EQ(track.applyPositionPreset(s), 0);
    ASSERT_EQ(track.blockMoves.size(), 1);
    EXPECT_EQ(track.blockMoves[0].moveKind, SegmentWorkOffset);
    EXPECT_EQ(track.blockMoves[0].block.workOffsetIndex, 2);
    EXPECT_EQ(track.currentBlock.workOffsetIndex, 2);
    EXPECT_DOUBLE_EQ(track.workOffset[1], 20);
    EXPECT_DOUBLE_EQ(track.programPosition[0], 5);
    EXPECT_DOUBLE_EQ(track.blockMoves[0].block.blockPosition[0], 5);

    BlockStatementStruct again = workOffset(55, 55);
    EXPECT_EQ(track.applyPositionPreset(again), 0);
    EXPECT_EQ(track.blockMoves.size(), 1);
}

TEST_F(ToolComp, PresetWithoutHookWritesZeroShift)
{
    // Different nonzero values in the two records show that only the first is cleared: 9 becomes 0
    // and 3 stays.
    for (int i = 0; i < 6; ++i) {
        setItem(kWorkOffsetFirstParam, i, 9.0);
        setItem(kWorkOffsetFirstParam + 1, i, 3.0);
    }
    BlockStatementStruct s = statement();
    s.groupCodes[GroupNonModal] = 92;
    give(s, WordX, 0);
    EXPECT_EQ(track.applyPositionPreset(s), kBlockComplete);
    for (int i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(track.workOffsetTable[0].valueAt(i), 0.0);
        EXPECT_DOUBLE_EQ(track.workOffsetTable[1].valueAt(i), 3.0);
    }
    ASSERT_EQ(track.blockMoves.size(), 1);
    EXPECT_EQ(track.blockMoves[0].moveKind, SegmentWorkOffset);
}

// An armed detector makes a changed length compensation return LinePlanTerminated; the preset
// still returns kBlockComplete and appends its move, even with no axis word given.
TEST_F(ToolComp, PresetGoesAheadWhateverTheFlushReturned)
{
    armFlushDetector();
    BlockStatementStruct s = statement();
    s.groupCodes[GroupNonModal] = 92;
    EXPECT_EQ(track.applyPositionPreset(s), kBlockComplete);
    EXPECT_EQ(track.blockMoves.size(), 1);
}

}  // namespace
}  // namespace lineplannertest
