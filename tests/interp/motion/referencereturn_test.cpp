// Macro blocks (reference returns, G53, G53.1, canned cycles, M and T programs) and the move
// builders for straight moves and arcs.
#include "macroblockfixture.h"

#include <cmath>

namespace lineplannertest {
namespace {

class MacroBlock : public MacroBlockTest {
protected:
    // The outputs are preset to -7 so that a value the call did not write is noticed. The block is
    // taken by value, which lets a test run it again after changing a word. The values list is not
    // cleared, so entries from an earlier run, or put there by the test, remain visible.
    int run(BlockStatementStruct s)
    {
        program = count = firstIndex = -7;
        return track.executeMacroBlock(s, values, program, count, firstIndex);
    }
    static BlockStatementStruct nonModal(int code)
    {
        BlockStatementStruct s = block();
        s.groupCodes[GroupNonModal] = code;
        return s;
    }
    QVariantList values;
    int program = 0, count = 0, firstIndex = 0;
};

// Slots 0 to 5 hold the way from the machine position to the intermediate point, and slots 6 to 11
// the way from there to the reference point. For X that is 10 - 30 = -20 and then 0 - 10 = -10.
TEST_F(MacroBlock, G28ArgumentVector)
{
    setMachine({30, 0, 0, 0, 0, 0});
    BlockStatementStruct s = nonModal(28);
    give(s, WordX, 10);
    ASSERT_EQ(run(s), 0);
    EXPECT_EQ(program, 9028);
    EXPECT_EQ(count, 13);
    EXPECT_EQ(firstIndex, 0);
    EXPECT_DOUBLE_EQ(values[0].toDouble(), -20);
    EXPECT_DOUBLE_EQ(values[6].toDouble(), -10);
    // Axes without a word get zeros, but of different types: Double in the first half and Int in
    // the second. Comparing the numbers alone would not show a change of type.
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(values[i].type(), QVariant::Double) << i;
        EXPECT_EQ(values[i].toDouble(), 0.0) << i;
        EXPECT_EQ(values[6 + i].type(), QVariant::Int) << i;
        EXPECT_EQ(values[6 + i].toInt(), 0) << i;
    }
    // The last slot is 91 even though X 10 itself was read as an absolute position.
    EXPECT_EQ(values[12].toInt(), 91);
}

TEST_F(MacroBlock, G30PSelectsReferencePoint)
{
    // Reference point k lies at X = 100 * k, so the distance found in slot 6 tells which point was
    // chosen.
    for (int k = 0; k < kReferencePointCount; ++k)
        setItem(kReferencePointFirstParam + k, 0, 100.0 * k);
    struct Row {
        const char *name;
        double p;  // < 0: no P word
        double expectedX;
    };
    // A missing P, P0 and a P beyond the table all fall back to index 1, at X 100.
    const Row rows[] = {{"P beyond the points", 5, 100}, {"P2", 2, 200}, {"P3", 3, 300}, {"P0", 0, 100},
                        {"no P", -1, 100}};
    for (const Row &row : rows) {
        BlockStatementStruct s = nonModal(30);
        // With the intermediate point at X 0, slot 6 equals the reference coordinate itself.
        give(s, WordX, 0);
        if (row.p >= 0)
            give(s, WordP, row.p);
        ASSERT_EQ(run(s), 0) << row.name;
        EXPECT_EQ(program, 9030) << row.name;
        EXPECT_DOUBLE_EQ(values[6].toDouble(), row.expectedX) << row.name;
    }
}

TEST_F(MacroBlock, ServoSpindleAxisIsNotReturned)
{
    setItem(kSpindleParam, kSpindleInterfaceItem, 2);
    setItem(kSpindleParam, kServoSpindleAxisItem, 5);
    // C stands at 40, so an ordinary axis sent to C 0 would show -40 in slot 5. The zero shows
    // that the servo spindle's axis is left out even when its word is given.
    setMachine({0, 0, 0, 0, 0, 40});
    BlockStatementStruct s = nonModal(28);
    give(s, WordC, 0);
    ASSERT_EQ(run(s), 0);
    EXPECT_EQ(values[5].toDouble(), 0.0);
    EXPECT_EQ(values[11].toInt(), 0);
}

TEST_F(MacroBlock, G53TiltedNeedsHomedAxisOutsideSimulation)
{
    // Axis 2 is Z, the one axis the block names. Its missing homing stops the block, and the
    // program number is then -1 rather than the preset -7.
    setItem(kHomedParam, 2, false);
    BlockStatementStruct s = nonModal(53);
    s.groupCodes[GroupRotation] = kGCode68_2;
    give(s, WordZ, 0);
    EXPECT_EQ(run(s), StepAxisNotHomed);
    EXPECT_EQ(program, -1);

    // The same block passes in simulation because the homing check no longer applies. Z then gets
    // 0 - 5 = -5.
    setRunFlag(PlannerFlagSimulation, true);
    setItem(kCoordinatesParam, kMachineShownItem + 0, 12.0);
    setMachine({0, 0, 5, 0, 0, 0});
    ASSERT_EQ(run(s), 0);
    EXPECT_EQ(program, 9053);
    EXPECT_EQ(count, 6);
    EXPECT_NEAR(values[0].toDouble(), 12, 1e-5);  // X not given: the displayed position
    EXPECT_NEAR(values[2].toDouble(), -5, 1e-5);
}

TEST_F(MacroBlock, G53UntiltedIncrementsFromMachinePosition)
{
    setMachine({10, 20, 30, 0, 0, 45});
    BlockStatementStruct s = nonModal(53);
    give(s, WordY, 5);
    give(s, WordC, 90);
    // Each given axis gets its target less the machine position: Y 5 - 20 = -15 and C 90 - 45 =
    // 45. An axis without a word gets 0 here, whereas the tilted case fills in the displayed
    // position.
    ASSERT_EQ(run(s), 0);
    EXPECT_EQ(program, 9053);
    EXPECT_DOUBLE_EQ(values[0].toDouble(), 0);
    EXPECT_DOUBLE_EQ(values[1].toDouble(), -15);
    EXPECT_DOUBLE_EQ(values[5].toDouble(), 45);
}

TEST_F(MacroBlock, G53_1ArgumentsByConfiguration)
{
    track.currentBlock.rotationVector[0] = 20;
    track.currentBlock.rotationVector[1] = 30;
    // Turning the tool by 20 degrees about X and 30 about Y leaves it acos(0.9397 * 0.8660) =
    // 35.53 degrees away from Z. The configuration with C therefore expects 360 - 35.53 = 324.47.
    const double a2 = std::acos(std::cos(20 * M_PI / 180) * std::cos(30 * M_PI / 180)) * 180 / M_PI;
    struct Row {
        const char *name;
        int config;
        double expected[3];  // NaN: left as it was
    };
    const double keep = std::nan("");
    const Row rows[] = {{"A about X", 0, {20, 0, 0}},
                        {"B about Y", 2, {0, 30, 0}},
                        {"A about Y", 4, {30, 0, 0}},
                        {"A and B", 7, {20, 30, 0}},
                        {"A with C", 8, {20, 0, 360 - a2}},
                        {"unknown 19", 19, {keep, keep, keep}},
                        {"unknown -1", -1, {keep, keep, keep}}};
    for (const Row &row : rows) {
        setMotion(kRotaryConfigItem, row.config);
        // Strings mark the slots, since a written angle changes the type to a number. An unknown
        // configuration still succeeds with program 9054 and count 3 but leaves all three strings
        // in place.
        values = {QString("a"), QString("b"), QString("c")};
        ASSERT_EQ(run(nonModal(kGCode53_1)), 0) << row.name;
        EXPECT_EQ(program, 9054) << row.name;
        EXPECT_EQ(count, 3) << row.name;
        for (int i = 0; i < 3; ++i) {
            // NaN compares unequal to everything, itself included, so the marker has to be tested
            // with isnan.
            if (std::isnan(row.expected[i]))
                EXPECT_EQ(values[i].type(), QVariant::String) << row.name << " " << i;
            else
                EXPECT_NEAR(values[i].toDouble(), row.expected[i], 1e-4) << row.name << " " << i;
        }
    }
}

TEST_F(MacroBlock, G53_1ToolAlongZHasNoCAngle)
{
    // The rotation is still zero here, so the tool lies along Z and has no direction in the XY
    // plane from which a turn about Z could be derived. The 30 degree tilt below supplies one.
    setMotion(kRotaryConfigItem, 15);
    EXPECT_EQ(run(nonModal(kGCode53_1)), StepUndefinedOrientation);
    EXPECT_EQ(program, -1);

    track.currentBlock.rotationVector[1] = 30;
    ASSERT_EQ(run(nonModal(kGCode53_1)), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(std::isfinite(values[i].toDouble())) << i;
}

TEST_F(MacroBlock, CannedCycleDefaults)
{
    setMachine({1, 2, 50, 0, 0, 0});
    BlockStatementStruct s = block(81);
    give(s, WordX, 11);
    give(s, WordZ, -5);
    give(s, WordR, 3);
    // A negative P is replaced by an Int 0 in slot 14. The second run shows that 0.5 is passed on
    // as given.
    give(s, WordP, -1);
    ASSERT_EQ(run(s), 0);
    EXPECT_EQ(program, 9081);
    EXPECT_EQ(count, 20);
    EXPECT_DOUBLE_EQ(values[0].toDouble(), 10);
    EXPECT_FALSE(values[2].isValid());
    EXPECT_DOUBLE_EQ(values[10].toDouble(), 3);
    EXPECT_DOUBLE_EQ(values[11].toDouble(), -5);
    EXPECT_DOUBLE_EQ(values[12].toDouble(), 50);  // G98: the start height
    EXPECT_EQ(values[13].type(), QVariant::Int);
    EXPECT_EQ(values[13].toInt(), 1);
    EXPECT_EQ(values[14].type(), QVariant::Int);
    EXPECT_EQ(values[14].toInt(), 0);
    EXPECT_DOUBLE_EQ(values[16].toDouble(), 0.1);

    // Under G99 slot 12 holds the R level 3 instead of the start height 50. K 2 also replaces the
    // 0.1 that slot 16 gets without a K word.
    s.groupCodes[GroupReturnLevel] = 99;
    give(s, WordP, 0.5);
    give(s, WordK, 2);
    ASSERT_EQ(run(s), 0);
    EXPECT_DOUBLE_EQ(values[12].toDouble(), 3);
    EXPECT_DOUBLE_EQ(values[14].toDouble(), 0.5);
    EXPECT_DOUBLE_EQ(values[16].toDouble(), 2);
}

TEST_F(MacroBlock, GeneralFormPrograms)
{
    struct Row {
        const char *name;
        int customM, spindleM, motion, nonModalCode;
        bool tWord;
        int expected;
    };
    // M codes map to 10000 plus the code, G codes to 9000 plus the code, and a T word to 20000
    // whatever its number. The last two rows also carry a T word, which shows that G29 and G5 win
    // over it. With nothing to call the program is -1, yet the 59 arguments are still filled in.
    const Row rows[] = {{"M32", 32, -1, 1, -1, false, 10032},
                        {"library spindle M3", -1, 3, 1, -1, false, 10003},
                        {"T5", -1, -1, 1, -1, true, 20000},
                        {"no T", -1, -1, 1, -1, false, -1},
                        {"G29", -1, -1, 1, 29, true, 9029},
                        {"motion G5", -1, -1, 5, -1, true, 9005}};
    // The track lives through all rows, so its synchronisation calls add up and the count after
    // the loop covers the whole table.
    for (const Row &row : rows) {
        BlockStatementStruct s = block(row.motion);
        s.groupCodes[GroupNonModal] = row.nonModalCode;
        s.mCodeGroups[MGroupCustom] = row.customM;
        s.mCodeGroups[MGroupSpindle] = row.spindleM;
        if (row.tWord)
            give(s, WordT, 5);
        ASSERT_EQ(run(s), 0) << row.name;
        EXPECT_EQ(program, row.expected) << row.name;
        EXPECT_EQ(count, 59) << row.name;
    }
    EXPECT_EQ(track.syncCalls.size(), 1u);  // only M32 reads the controller's position
}

TEST_F(MacroBlock, GeneralFormArgumentsInInch)
{
    setMachine({25.4, 0, 0, 0, 0, 10});
    BlockStatementStruct s = block();
    s.groupCodes[GroupUnits] = 20;
    s.groupCodes[GroupDistance] = 91;
    give(s, WordX, 2);
    give(s, WordC, 5);
    give(s, WordT, 5);
    // F is set only as a modal value, not as a word of this block. It still reaches its slot, and
    // without conversion to inches.
    s.modalWords[WordF] = 300;
    ASSERT_EQ(run(s), 0);
    EXPECT_DOUBLE_EQ(values[0].toDouble(), 2);
    EXPECT_EQ(values[22].toInt(), 1);
    EXPECT_EQ(values[23].toInt(), 0);
    // Machine X 25.4 divided by 25.4 is 1, and the incremental 2 makes the end 3 in slot 50. C is
    // an angle and is not scaled: 10 + 5 = 15.
    EXPECT_DOUBLE_EQ(values[44].toDouble(), 1);
    EXPECT_DOUBLE_EQ(values[50].toDouble(), 3);
    EXPECT_DOUBLE_EQ(values[55].toDouble(), 15);
    EXPECT_DOUBLE_EQ(values[WordF].toDouble(), 300);
    EXPECT_EQ(values[56].toBool(), false);
    EXPECT_DOUBLE_EQ(values[57].toDouble(), 25.4);
    EXPECT_EQ(values[58].toInt(), 17);
}

// ---- Move builders ----------------------------------------------------------------------

class MoveBuilder : public MacroBlockTest {};

TEST_F(MoveBuilder, ArcWordCheck)
{
    struct Row {
        const char *name;
        int plane;
        std::vector<int> words;
        int expected;
    };
    // An arc needs either R or a centre word of its own plane, but not both. J does not belong to
    // the XZ plane, so J alone counts as no centre at all. An unknown plane is let through without
    // a check.
    const Row rows[] = {{"I and R", 17, {WordI, WordR}, 33}, {"nothing", 17, {}, 33},
                        {"I only", 17, {WordI}, 0},         {"R only", 17, {WordR}, 0},
                        {"XZ with J", 18, {WordJ}, 33},     {"YZ with K and R", 19, {WordK, WordR}, 33},
                        {"other plane", 0, {}, 0}};
    for (const Row &row : rows) {
        BlockStatementStruct s = block(2);
        s.groupCodes[GroupPlane] = row.plane;
        for (int w : row.words)
            give(s, w, 1);
        EXPECT_EQ(track.checkArcWords(s), row.expected) << row.name;
    }
}

TEST_F(MoveBuilder, ArcEndSnappedOntoCircle)
{
    BlockStatementStruct s = block(2);
    give(s, WordX, 10);
    give(s, WordY, 0.1);
    give(s, WordI, 5);
    // prepare() comes after the last word is given, since the builder works on the positions it
    // derives from them.
    prepare(s);
    BlockMoveStruct move;
    ASSERT_EQ(track.buildArcMove(move, s), 0);
    EXPECT_EQ(move.moveKind, MoveArc);
    EXPECT_EQ(move.motionCode, ArcClockwise);
    EXPECT_DOUBLE_EQ(move.arcCentre[0], 5);
    EXPECT_DOUBLE_EQ(move.arcCentre[1], 0);
    EXPECT_DOUBLE_EQ(move.arcRadius, 5);
    // The end (10, 0.1) lies slightly off the circle of radius 5 about (5, 0). Y is kept and X is
    // recomputed from it: 5 + sqrt(25 - 0.01) = 9.999.
    EXPECT_DOUBLE_EQ(move.endPosition[0], 5 + std::sqrt(24.99));
    EXPECT_DOUBLE_EQ(move.endPosition[1], 0.1);

    // Without end words the end equals the start, which makes a full circle and not an empty move.
    BlockStatementStruct full = block(3);
    give(full, WordI, 5);
    prepare(full);
    ASSERT_EQ(track.buildArcMove(move, full), 0);
    EXPECT_EQ(move.motionCode, ArcCounterClockwise);
    EXPECT_EQ(move.endPosition[0], 0.0);
    EXPECT_EQ(move.endPosition[1], 0.0);
}

TEST_F(MoveBuilder, ArcResults)
{
    BlockMoveStruct move;
    BlockStatementStruct tiny = block(2);
    give(tiny, WordX, 1);
    give(tiny, WordR, 1e-10);
    prepare(tiny);
    EXPECT_EQ(track.buildArcMove(move, tiny), -1);

    // No prepare() is needed here, because the motion code is refused before any position matters.
    BlockStatementStruct linear = block(1);
    give(linear, WordR, 5);
    EXPECT_EQ(track.buildArcMove(move, linear), StepBadMotionCode);

    // An end farther from the centre than the radius in both offsets cannot be snapped.
    BlockStatementStruct far = block(2);
    // The end lies 15 and 20 away from the centre (5, 0). Both exceed the radius 5, so neither 25
    // - 225 nor 25 - 400 has a real root to snap to.
    give(far, WordX, 20);
    give(far, WordY, 20);
    give(far, WordI, 5);
    prepare(far);
    EXPECT_EQ(track.buildArcMove(move, far), StepBadArcWords);

    BlockStatementStruct radius = block(3);
    // The chord of 10 is exactly twice the radius, so the centre can only be its midpoint (5, 0),
    // whichever way the arc turns.
    give(radius, WordX, 10);
    give(radius, WordR, 5);
    prepare(radius);
    ASSERT_EQ(track.buildArcMove(move, radius), 0);
    EXPECT_NEAR(move.arcCentre[0], 5, 1e-9);
    EXPECT_NEAR(move.arcCentre[1], 0, 1e-9);
}

TEST_F(MoveBuilder, XzPlaneSwapsSenseAndOrder)
{
    BlockStatementStruct s = block(2);
    // The plane is stored as X, Z and then Y. Exchanging two axes mirrors the view, so a G2 arc
    // has to be stored as counterclockwise to keep its real direction.
    s.groupCodes[GroupPlane] = 18;
    give(s, WordX, 10);
    give(s, WordK, 0);
    give(s, WordI, 5);
    setMachine({0, 7, 0, 0, 0, 0});
    prepare(s);
    BlockMoveStruct move;
    ASSERT_EQ(track.buildArcMove(move, s), 0);
    EXPECT_EQ(move.planeIndex, 1);
    EXPECT_EQ(move.motionCode, ArcCounterClockwise);
    EXPECT_EQ(move.startPosition[2], 7.0);  // Y is the normal axis
}

TEST_F(MoveBuilder, LineWithQTakesNormalChange)
{
    BlockStatementStruct s = block(1);
    give(s, WordY, 3);
    give(s, WordZ, -4);
    give(s, WordQ, 1);
    prepare(s);
    BlockMoveStruct move;
    // Under Q the second in-plane axis takes the change of the normal axis: Z goes from 0 to -4,
    // so Y also ends at -4 and its own word 3 is overridden.
    ASSERT_EQ(track.buildLineMove(move, s), 0);
    EXPECT_EQ(move.moveKind, MoveStraight);
    EXPECT_EQ(move.motionCode, 1);
    EXPECT_DOUBLE_EQ(move.endPosition[1], -4);
    EXPECT_DOUBLE_EQ(move.endPosition[2], -4);
}

TEST_F(MoveBuilder, ThreePointArcInAxisOrder)
{
    setMachine({1, 2, 3, 0, 0, 0});
    BlockStatementStruct s = block(makeGCodeNumber(2, 1));
    // G18 makes no difference to this builder: positions stay in X, Y, Z order, unlike those of
    // the plane arc above. Missing words take the start coordinate, giving the end (5, 2) in XY
    // and the intermediate point (1, 4, 3). J is an absolute coordinate, not an offset from Y 2.
    s.groupCodes[GroupPlane] = 18;
    give(s, WordX, 5);
    give(s, WordJ, 4);
    prepare(s);
    BlockMoveStruct move;
    ASSERT_EQ(track.buildThreePointArcMove(move, s), 0);
    EXPECT_EQ(move.motionCode, ArcThreePoint);
    EXPECT_DOUBLE_EQ(move.endPosition[0], 5);
    EXPECT_DOUBLE_EQ(move.endPosition[1], 2);
    EXPECT_DOUBLE_EQ(move.arcCentre[0], 1);
    EXPECT_DOUBLE_EQ(move.arcCentre[1], 4);
    EXPECT_DOUBLE_EQ(move.arcCentre[2], 3);
}

}  // namespace
}  // namespace lineplannertest
