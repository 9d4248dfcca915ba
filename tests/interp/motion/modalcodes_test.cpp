// Non-modal codes, probing, the motion group with its feed modes, the cutter-radius
// compensation state and the M-code group moves.
#include "macroblockfixture.h"

#include "param/parselist.h"

#include <cmath>

namespace lineplannertest {
namespace {

// Hand-builds a statement, runs one step of the track on it, and checks the moves appended to
// blockMoves and the modal state left in the track. modal() and motion() call prepare first, so
// units, program position and polar words are settled before the step reads them. Moves pile up in
// blockMoves until a test clears it, which is why tests with several cases clear it between them.
// RadiusComp adds tool diameters and a helper that builds the motion move, takes over its end
// position and then updates the compensation state, in that order.
class ModalCodes : public MacroBlockTest {
protected:
    static BlockStatementStruct nonModal(int code)
    {
        BlockStatementStruct s = block();
        // Overwrites the -1 that stands for no code; the other groups keep the defaults from
        // block().
        s.groupCodes[GroupNonModal] = code;
        return s;
    }
    // The statement is passed by non-const reference because the step may rewrite it: a cycle
    // cancel changes its motion group.
    int modal(BlockStatementStruct &s, qint32 line = 0, qint64 position = 0)
    {
        prepare(s);
        return track.applyModalCodes(s, line, position);
    }
    int motion(const BlockStatementStruct &s)
    {
        prepare(s);
        return track.buildMotionMove(s);
    }
};

TEST_F(ModalCodes, DwellAndProgramStop)
{
    BlockStatementStruct s = nonModal(4);
    // P is set on the track's current block and not in the statement, and the dwell move carries
    // it from there.
    track.currentBlock.words[WordP] = 2.0;
    track.currentBlock.line = 8;
    track.currentBlock.position = 80;
    EXPECT_EQ(modal(s), StepHandled);
    ASSERT_EQ(track.blockMoves.size(), 1);
    EXPECT_EQ(track.blockMoves[0].moveKind, SegmentDwell);
    EXPECT_EQ(track.blockMoves[0].block.words[WordP].toDouble(), 2.0);
    EXPECT_EQ(track.blockMoves[0].block.displayLine, 8);

    struct Row {
        const char *name;
        bool library;
        int expectedLine, expectedPosition;
    };
    // In the main program the move gets the line passed in plus one, 12 giving 13, and the
    // position 555 unchanged. In a library file both arguments are passed over for mainLine 40 and
    // mainPosition 400.
    const Row rows[] = {{"main program", false, 13, 555}, {"library file", true, 40, 400}};
    for (const Row &row : rows) {
        track.blockMoves.clear();
        // The statement is still the G4 from above; the negative P alone selects the other
        // behaviour.
        track.currentBlock.words[WordP] = -1.0;
        track.currentBlock.subFile = row.library;
        track.currentBlock.mainLine = 40;
        track.currentBlock.mainPosition = 400;
        EXPECT_EQ(modal(s, 12, 555), StepHandled) << row.name;
        ASSERT_EQ(track.blockMoves.size(), 1) << row.name;
        EXPECT_EQ(track.blockMoves[0].block.line, row.expectedLine) << row.name;
        EXPECT_EQ(track.blockMoves[0].block.position, row.expectedPosition) << row.name;
        // The display line stays that of the current block in both cases, whatever line the move
        // reports.
        EXPECT_EQ(track.blockMoves[0].block.displayLine, 8) << row.name;
    }
}

TEST_F(ModalCodes, LocalShiftInInch)
{
    // Y is not given below, so this earlier shift must survive the step.
    track.currentBlock.localShift[1] = 7;
    BlockStatementStruct s = nonModal(52);
    // With G20 the X shift of 5 becomes 5 * 25.4 = 127, while C is an angle and stays 30.
    s.groupCodes[GroupUnits] = 20;
    give(s, WordX, 5);
    give(s, WordC, 30);
    EXPECT_EQ(modal(s), StepHandled);
    EXPECT_DOUBLE_EQ(track.currentBlock.localShift[0], 127);
    EXPECT_DOUBLE_EQ(track.currentBlock.localShift[1], 7);
    EXPECT_DOUBLE_EQ(track.currentBlock.localShift[5], 30);
    ASSERT_EQ(track.blockMoves.size(), 1);
    EXPECT_EQ(track.blockMoves[0].moveKind, SegmentLocalShift);
    // The shift is stored twice: in the current block and in the block copy that travels with the
    // queued move.
    EXPECT_DOUBLE_EQ(track.blockMoves[0].block.localShift[0], 127);
}

// A word left in the statement by an earlier block must not reach the placement.
TEST_F(ModalCodes, PlacementIgnoresWordsNotGiven)
{
    // Start from an active mirror to show that the placement resets it.
    track.mirrorMode = 3;
    track.mirrorUpdated = true;
    BlockStatementStruct s = nonModal(67);
    // X and R are written straight into the words, while Y goes through give. The step must take Y
    // 2 and leave the X offset and the angle at 0.
    s.words[WordX] = 9.0;
    s.words[WordR] = 45.0;
    give(s, WordY, 2);
    EXPECT_EQ(modal(s), StepHandled);
    EXPECT_TRUE(track.placementPending);
    EXPECT_EQ(track.placementAngle, 0.0);
    EXPECT_EQ(track.placementOffset[0], 0.0);
    EXPECT_EQ(track.placementOffset[1], 2.0);
    EXPECT_EQ(track.mirrorMode, 0);
    EXPECT_FALSE(track.mirrorUpdated);
    // A placement queues no move; its result stays in the track's placement fields with the
    // pending flag set.
    EXPECT_TRUE(track.blockMoves.isEmpty());
}

TEST_F(ModalCodes, CycleCancelAndHoming)
{
    BlockStatementStruct cancel = nonModal(80);
    cancel.groupCodes[GroupMotion] = 2;
    EXPECT_EQ(modal(cancel), StepHandled);
    // The cancel acts on the statement itself, turning its motion group from 2 to 0 without
    // queueing a move.
    EXPECT_EQ(cancel.groupCodes[GroupMotion], 0);
    EXPECT_TRUE(track.blockMoves.isEmpty());

    BlockStatementStruct home = nonModal(128);
    // The homing move carries one flag per axis, not the values: X 1 and B 3 both become 1, while
    // a given Z 0 counts the same as an axis left out.
    give(home, WordX, 1);
    give(home, WordZ, 0);
    give(home, WordB, 3);
    EXPECT_EQ(modal(home), StepHandled);
    ASSERT_EQ(track.blockMoves.size(), 1);
    EXPECT_EQ(track.blockMoves[0].moveKind, SegmentHoming);
    const int expected[6] = {1, 0, 0, 0, 1, 0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(track.blockMoves[0].block.words[i].toInt(), expected[i]) << i;

    BlockStatementStruct probe = nonModal(31);
    // Code 31 is passed on untouched here, since probeMove handles it as a step of its own.
    EXPECT_EQ(modal(probe), StepContinue);
}

TEST_F(ModalCodes, OrientationMoveAboutX)
{
    // With rotary configuration 0 from the fixture, this 30 must end up on axis 3.
    track.currentBlock.rotationVector[1] = 30;
    BlockStatementStruct s = nonModal(kGCode53_1);
    EXPECT_EQ(modal(s), StepHandled);
    ASSERT_EQ(track.blockMoves.size(), 1);
    const BlockMoveStruct first = track.blockMoves[0];
    EXPECT_EQ(first.moveKind, MoveStraight);
    // The feed is the rapid feed that the fixture sets, not an F word.
    EXPECT_EQ(first.feed, 5000.0);
    EXPECT_NEAR(first.endPosition[3], 30, 1e-4);
    // The step moves machinePosition itself; there is no call to syncMachinePositionFromMoves in
    // this test.
    EXPECT_NEAR(track.machinePosition[3], 30, 1e-4);

    track.blockMoves.clear();
    BlockStatementStruct again = nonModal(kGCode53_1);
    EXPECT_EQ(modal(again), StepHandled);
    ASSERT_EQ(track.blockMoves.size(), 1);
    // The machine already stands at 30 from the first move, so the repeat still queues a move, but
    // one whose start and end on this axis are equal.
    EXPECT_EQ(track.blockMoves[0].endPosition[3], track.blockMoves[0].startPosition[3]);
}

TEST_F(ModalCodes, OrientationMoveSwingSignAndFold)
{
    setMotion(kRotaryConfigItem, 15);
    track.currentBlock.rotationVector[0] = 90;
    track.currentBlock.rotationVector[1] = 20;  // computed B +20, C 0
    // C starts at 370 to test the fold: 180 is 190 away and 180 + 360 = 540 is 170 away, so 540 is
    // chosen.
    setMachine({0, 0, 0, 0, 0, 370});
    BlockStatementStruct s = nonModal(kGCode53_1);
    EXPECT_EQ(modal(s), StepHandled);
    ASSERT_EQ(track.blockMoves.size(), 1);
    EXPECT_NEAR(track.blockMoves[0].endPosition[4], -20, 1e-4);
    EXPECT_NEAR(track.blockMoves[0].endPosition[5], 540, 1e-4);  // 180 folded towards 370

    // With the swing direction set, the computed B +20 and C 0 are used as they are, without the
    // sign change and half turn.
    setMotion(kSwingDirectionItem, true);
    track.blockMoves.clear();
    setMachine({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(modal(s), StepHandled);
    EXPECT_NEAR(track.blockMoves[0].endPosition[4], 20, 1e-4);
    EXPECT_NEAR(track.blockMoves[0].endPosition[5], 0, 1e-4);

    // A with C: a computed A of +20 swings to -20 with C turned half a turn.
    setMotion(kRotaryConfigItem, 8);
    setMotion(kSwingDirectionItem, false);
    // rotationVector[1] keeps its 20 from above, and with the first angle at 0 that becomes the
    // computed A.
    track.currentBlock.rotationVector[0] = 0;
    track.blockMoves.clear();
    setMachine({0, 0, 0, 0, 0, 0});
    EXPECT_EQ(modal(s), StepHandled);
    EXPECT_NEAR(track.blockMoves[0].endPosition[3], -20, 1e-4);
    // From C 0, the targets 180 and -180 are equally near, and the positive one is expected.
    EXPECT_NEAR(track.blockMoves[0].endPosition[5], 180, 1e-4);
}

TEST_F(ModalCodes, Probing)
{
    setMachine({1, 2, 3, 0, 0, 0});
    BlockStatementStruct s = nonModal(31);
    give(s, WordZ, -10);
    // A P value in the current block must not leak into the probe move, whose own P is expected to
    // be 0.
    track.currentBlock.words[WordP] = 4.0;
    prepare(s);
    EXPECT_EQ(track.probeMove(s), StepHandled);
    ASSERT_EQ(track.blockMoves.size(), 1);
    EXPECT_EQ(track.blockMoves[0].moveKind, SegmentProbe);
    EXPECT_EQ(track.blockMoves[0].block.words[WordP].toDouble(), 0.0);
    EXPECT_DOUBLE_EQ(track.blockMoves[0].endPosition[2], -10);
    // X was not given, so the end position keeps the machine's 1; Z goes to the given -10.
    EXPECT_DOUBLE_EQ(track.blockMoves[0].endPosition[0], 1);

    track.blockMoves.clear();
    // Side 0 means compensation on the left is active, -1 means off. Probing is then refused and
    // no move is queued.
    track.cutterCompSide = 0;
    EXPECT_EQ(track.probeMove(s), StepProbeUnderCompensation);
    EXPECT_TRUE(track.blockMoves.isEmpty());
    // The statement's code is looked at before the compensation state, so a block without probing
    // passes through even with compensation active.
    EXPECT_EQ(track.probeMove(block()), StepContinue);
}

TEST_F(ModalCodes, FeedModes)
{
    struct Row {
        const char *name;
        int feedCode;
        bool fGiven, defaultFeed, mdi, library;
        int expectedResult;
        double expectedFeed;
        int expectedMode;
    };
    // Three feeds compete: F 250 in the block, modal F 600 and default 777. The default wins over
    // F and also forces per-minute mode, which is why G93 without F succeeds there. It is ignored
    // in MDI and in library files, where F 250 counts again.
    const Row rows[] = {
        {"G93 without F", 93, false, false, false, false, StepMissingFeed, 0, 0},
        {"G95 with F", 95, true, false, false, false, 0, 250, FeedPerRevolution},
        {"G93 with F", 93, true, false, false, false, 0, 250, FeedInverseTime},
        {"G94 modal F", 94, false, false, false, false, 0, 600, FeedPerMinute},
        {"G94 given F", 94, true, false, false, false, 0, 250, FeedPerMinute},
        {"default feed", 94, true, true, false, false, 0, 777, FeedPerMinute},
        {"default feed, G93 without F", 93, false, true, false, false, 0, 777, FeedPerMinute},
        {"default feed in MDI", 94, true, true, true, false, 0, 250, FeedPerMinute},
        {"default feed in a library file", 94, true, true, false, true, 0, 250, FeedPerMinute},
    };
    for (const Row &row : rows) {
        track.blockMoves.clear();
        // Each row writes all its settings, the false ones too, so nothing carries over from the
        // row before.
        setMotion(kDefaultFeedSelectItem, row.defaultFeed);
        setRunFlag(PlannerFlagMdi, row.mdi);
        track.currentBlock.subFile = row.library;
        BlockStatementStruct s = block(1);
        s.groupCodes[GroupFeedMode] = row.feedCode;
        give(s, WordX, 5);
        // The modal feed shows up in the result for G94 without F; G93 without F must not fall
        // back on it.
        s.modalWords[WordF] = 600;
        if (row.fGiven)
            give(s, WordF, 250);
        EXPECT_EQ(motion(s), row.expectedResult) << row.name;
        if (row.expectedResult != 0) {
            EXPECT_TRUE(track.blockMoves.isEmpty()) << row.name;
            // A refused statement has no move whose feed could be checked.
            continue;
        }
        ASSERT_EQ(track.blockMoves.size(), 1) << row.name;
        EXPECT_EQ(track.blockMoves[0].feed, row.expectedFeed) << row.name;
        EXPECT_EQ(track.blockMoves[0].feedMode, row.expectedMode) << row.name;
    }
}

TEST_F(ModalCodes, MotionGroup)
{
    // An arc code without any axis word does not fail: it yields a straight move with motion code
    // 0 at the rapid feed.
    BlockStatementStruct bare = block(2);
    EXPECT_EQ(motion(bare), 0);
    ASSERT_EQ(track.blockMoves.size(), 1);
    EXPECT_EQ(track.blockMoves[0].moveKind, MoveStraight);
    EXPECT_EQ(track.blockMoves[0].motionCode, 0);
    EXPECT_EQ(track.blockMoves[0].feed, 5000.0);

    track.blockMoves.clear();
    BlockStatementStruct both = block(2);
    give(both, WordX, 5);
    // Centre and radius are two ways to define the same arc, and giving both is an error.
    give(both, WordI, 1);
    give(both, WordR, 1);
    EXPECT_EQ(motion(both), StepBadArcWords);

    BlockStatementStruct threePoint = block(makeGCodeNumber(2, 1));
    give(threePoint, WordX, 5);
    EXPECT_EQ(motion(threePoint), StepBadArcWords);

    BlockStatementStruct tiny = block(3);
    give(tiny, WordX, 1);
    give(tiny, WordR, 1e-10);
    EXPECT_EQ(motion(tiny), -1);
    // The list was last cleared before the I-and-R case, so this covers all three refused arcs.
    EXPECT_TRUE(track.blockMoves.isEmpty());

    // A cycle code in the motion group is no error for this step, but it builds nothing.
    EXPECT_EQ(motion(block(81)), 0);
    EXPECT_TRUE(track.blockMoves.isEmpty());
}

TEST_F(ModalCodes, MachinePositionFromLastMove)
{
    BlockStatementStruct s = block(1);
    // Y 4 and Z -2 must come back on axes 1 and 2 even though plane 18 is selected.
    s.groupCodes[GroupPlane] = 18;
    give(s, WordY, 4);
    give(s, WordZ, -2);
    EXPECT_EQ(motion(s), 0);
    EXPECT_EQ(track.syncMachinePositionFromMoves(), 0);
    EXPECT_DOUBLE_EQ(track.machinePosition[1], 4);
    EXPECT_DOUBLE_EQ(track.machinePosition[2], -2);

    // The three-point arc is kept in axis order in every plane.
    track.blockMoves.clear();
    BlockStatementStruct arc = block(makeGCodeNumber(2, 1));
    arc.groupCodes[GroupPlane] = 18;
    give(arc, WordY, 9);
    give(arc, WordI, 1);
    EXPECT_EQ(motion(arc), 0);
    track.syncMachinePositionFromMoves();
    EXPECT_DOUBLE_EQ(track.machinePosition[1], 9);
    // The arc gives no Z, so this -2 comes from the straight move, through the machine position
    // synced above.
    EXPECT_DOUBLE_EQ(track.machinePosition[2], -2);
}

// Gives the three tools diameters that cover the cases. Items count from 0 and D from 1. The
// radius is half of diameter minus wear: D1 gives (10 - 0.4) / 2 = 4.8, D2 gives 0, which means no
// compensation, and D3 gives -2, which is used as 2 on the other side.
class RadiusComp : public ModalCodes {
protected:
    void SetUp() override
    {
        // Must come first, since the base set-up zeroes the tool tables. The wear of the third
        // tool stays at that zero.
        ModalCodes::SetUp();
        setItem(kToolDiameterParam, 0, 10.0);
        setItem(kToolDiameterWearParam, 0, 0.4);
        setItem(kToolDiameterParam, 1, 5.0);
        setItem(kToolDiameterWearParam, 1, 5.0);
        setItem(kToolDiameterParam, 2, -4.0);
    }
    // One block with cutter-radius code g after previous: its motion move, then the state step.
    int compBlock(int g, int previous, double d, int motionCode = 1, int word = WordX)
    {
        track.blockMoves.clear();
        // The target below is read from programPosition, so it has to be current. Each block then
        // runs 10 further along the chosen axis and never has zero length.
        track.updateProgramPosition();
        BlockStatementStruct s = block(motionCode);
        s.groupCodes[GroupCutterRadius] = g;
        s.previousGroupCodes[GroupCutterRadius] = previous;
        // A negative d means that the block has no D word, which differs from D0.
        if (d >= 0)
            give(s, WordD, d);
        give(s, word, track.programPosition[word] + 10);
        if (motionCode == 2)
            give(s, WordR, 20);
        EXPECT_EQ(motion(s), 0);
        // Takes over the end of this move, so that the next block of a sequence starts where this
        // one stopped.
        track.syncMachinePositionFromMoves();
        return track.updateRadiusCompensation(s);
    }
};

TEST_F(RadiusComp, StartUpChecks)
{
    struct Row {
        const char *name;
        int g;
        double d;
        int motionCode, word;
        int expectedResult, expectedSide;
        double expectedRadius;
    };
    // Sides are -1 for off, 0 for left and 1 for right. D4 is refused because the fixture has
    // three tools, and a start-up on an arc or on a pure Z move is refused as well.
    const Row rows[] = {
        {"D0", 41, 0, 1, WordX, StepBadDNumber, -1, 0},
        {"no D", 41, -1, 1, WordX, StepBadDNumber, -1, 0},
        {"D beyond the tools", 41, 4, 1, WordX, StepBadDNumber, -1, 0},
        {"arc", 41, 1, 2, WordX, StepBadCompensationMove, -1, 0},
        {"pure Z", 41, 1, 1, WordZ, StepBadCompensationMove, -1, 0},
        {"diameter equals wear", 41, 2, 1, WordX, 0, -1, 0},
        {"G41 D1", 41, 1, 1, WordX, 0, 0, 4.8},
        {"G42 D1", 42, 1, 1, WordX, 0, 1, 4.8},
        {"negative radius swaps", 41, 3, 1, WordX, 0, 1, 2},
    };
    for (const Row &row : rows) {
        // An earlier row may have started compensation; without this reset the next one would not
        // be a start-up.
        track.cutterCompSide = -1;
        track.cutterCompRadius = 0;
        track.cutterCompDNumber = 0;
        EXPECT_EQ(compBlock(row.g, 40, row.d, row.motionCode, row.word), row.expectedResult) << row.name;
        EXPECT_EQ(track.cutterCompSide, row.expectedSide) << row.name;
        EXPECT_DOUBLE_EQ(track.cutterCompRadius, row.expectedRadius) << row.name;
        if (row.expectedResult == 0) {
            const BlockMoveStruct &last = track.blockMoves.last();
            // Equal diameter and wear succeed without an error, yet the move stays uncompensated
            // although G41 is in force.
            EXPECT_EQ(last.compMode, row.expectedSide == -1 ? CompOff : CompStartup) << row.name;
            EXPECT_EQ(last.block.radiusCompType, row.expectedSide) << row.name;
        }
    }
}

TEST_F(RadiusComp, Sequence)
{
    // Fatal on failure, since each later step builds on compensation having started.
    ASSERT_EQ(compBlock(41, 40, 3), 0);  // tool 3: radius 2 on the right
    EXPECT_EQ(track.cutterCompDNumber, 3);
    EXPECT_EQ(compBlock(41, 41, -1, 1, WordY), 0);
    EXPECT_EQ(track.blockMoves.last().compMode, CompActive);
    EXPECT_NEAR(track.blockMoves.last().compLine[0], -1, 1e-12);  // line along +Y
    // A pure Z move is refused at start-up but allowed once compensation is active, where it is
    // marked as having no motion in the plane.
    EXPECT_EQ(compBlock(41, 41, -1, 1, WordZ), 0);
    EXPECT_EQ(track.blockMoves.last().compMode, CompNoPlaneMotion);
    // Cancelling on an arc is refused and leaves compensation active, so the straight G40 that
    // follows can still cancel it.
    EXPECT_EQ(compBlock(40, 41, -1, 2), StepBadCompensationMove);
    EXPECT_EQ(compBlock(40, 41, -1), 0);
    EXPECT_EQ(track.blockMoves.last().compMode, CompCancel);
    // The cancelling block keeps the side, because that move still leads out of compensation. The
    // next G40 block sets the side to -1 and the D number to 0.
    EXPECT_EQ(track.cutterCompSide, 1);
    EXPECT_EQ(compBlock(40, 40, -1), 0);
    EXPECT_EQ(track.blockMoves.last().compMode, CompOff);
    EXPECT_EQ(track.cutterCompSide, -1);
    EXPECT_EQ(track.cutterCompDNumber, 0);
    // G41 without a G40 statement before it does not start compensation.
    EXPECT_EQ(compBlock(41, 41, 1), 0);
    EXPECT_EQ(track.cutterCompSide, -1);
}

TEST_F(RadiusComp, DChangeWaitsForFlush)
{
    armFlushDetector();
    // The first 41 is the G code; the expected 41 is the result of a flush cut short by the
    // terminated flag. Seeing it proves that a flush was tried.
    EXPECT_EQ(compBlock(41, 40, 1), 41);
    // The new D is taken over after a successful flush, so an interrupted one leaves the old
    // number in place.
    EXPECT_EQ(track.cutterCompDNumber, 0);
}

TEST_F(ModalCodes, MCodeMoves)
{
    BlockStatementStruct s = block(1);
    give(s, WordX, 5);
    s.mCodeGroups[MGroupSpindle] = 3;
    s.mCodeGroups[MGroupCoolant] = 8;
    // S comes together with M3, so a single spindle move covers both.
    give(s, WordS, 1000);
    EXPECT_EQ(motion(s), 0);
    EXPECT_EQ(track.addMCodeMoves(s), 0);
    ASSERT_EQ(track.blockMoves.size(), 3);
    // Spindle and coolant codes are placed after the block's motion.
    EXPECT_EQ(track.blockMoves[0].moveKind, MoveStraight);
    EXPECT_EQ(track.blockMoves[1].moveKind, SegmentSpindle);
    EXPECT_EQ(track.blockMoves[2].moveKind, SegmentCoolant);

    track.blockMoves.clear();
    BlockStatementStruct speed = block(1);
    give(speed, WordX, 9);
    give(speed, WordS, 2000);
    // The speed changes from 1000 to 2000 with no M code in the block. Such a change goes before
    // the motion, so the cut already runs at the new speed.
    speed.modalWords[WordS] = 1000;
    EXPECT_EQ(motion(speed), 0);
    EXPECT_EQ(track.addMCodeMoves(speed), 0);
    ASSERT_EQ(track.blockMoves.size(), 2);
    EXPECT_EQ(track.blockMoves[0].moveKind, SegmentSpindle);
    EXPECT_EQ(track.blockMoves[1].moveKind, MoveStraight);
}

}  // namespace
}  // namespace lineplannertest
