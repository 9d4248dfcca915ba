/*
 * Checks how the machine turns table items and saved blocks into positions, and back. Many tests
 * start from the displayed position in items 30 to 35 of #300; they set items and machine members,
 * call a method and read the result from the members or the table. The first tests sync, refresh
 * and quantise positions, the next ones preset the work offset and resync. The last group restores
 * a program break, using a machine subclass that records the local variables it is handed.
 */
#include "kinematicsfixture.h"

#include <QElapsedTimer>
#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace kinematicstest;

namespace {

class PositionsTest : public KinematicsTest {
protected:
    void setDisplayed(const double values[6])
    {
        for (int i = 0; i < 6; ++i)
            setItem(300, 30 + i, values[i]);
    }
    void simulate() { setItem(319, 11, true); }
};

TEST_F(PositionsTest, SyncOfflineDoesNotWait)
{
    const double shown[6] = {100.0, 50.0, 25.0, 0.0, 0.0, 0.0};
    setDisplayed(shown);
    QElapsedTimer timer;
    timer.start();
    machine->syncMachinePosition(false);
    // The position has to come from the display at once, since offline there is no controller to
    // report one.
    EXPECT_LT(timer.elapsed(), 50);
    for (int i = 0; i < 6; ++i)
        EXPECT_DOUBLE_EQ(machine->machinePosition[i], shown[i]);
}

// Online but simulated: no controller reports, so no wait either.
TEST_F(PositionsTest, SyncInSimulationDoesNotWait)
{
    setItem(324, 12, true);
    simulate();
    QElapsedTimer timer;
    timer.start();
    machine->syncMachinePosition(false);
    EXPECT_LT(timer.elapsed(), 50);
}

// The model's machine position under RTCP is the displayed joint position through the
// forward chain: table A at 90 puts the joint (0, 10, 0) at the tool tip (0, 0, 10).
TEST_F(PositionsTest, ModelPositionFollowsTheForwardChainWithRtcp)
{
    const double shown[6] = {0.0, 10.0, 0.0, 90.0, 0.0, 0.0};
    setDisplayed(shown);
    machine->updatePositionVariables(true, 0, 0, 0, 0);
    EXPECT_NEAR(machine->machinePosition[0], 0.0, 1e-5);
    EXPECT_NEAR(machine->machinePosition[1], 0.0, 1e-5);
    EXPECT_NEAR(machine->machinePosition[2], 10.0, 1e-5);
    EXPECT_DOUBLE_EQ(machine->machinePosition[3], 90.0);
}

// Item 0 of #320 is the direction of X and item 6 of #321 its backlash. A false direction adds
// 0.02 to 10.0 and the sum goes back into the same item, so a refresh must recognise its own
// output, or five refreshes would give 10.1.
TEST_F(PositionsTest, SimulatedBacklashIsAddedOnceAndFollowsTheDirection)
{
    simulate();
    setItem(321, 0, true);
    setItem(321, 6, 0.02);
    setItem(320, 0, false);
    setItem(300, 0, 10.0);
    for (int n = 0; n < 5; ++n) {
        machine->updatePositionVariables(false, 0, 0, 0, 0);
        EXPECT_DOUBLE_EQ(itemValue(300, 0), 10.02) << "refresh " << n;
    }
    setItem(300, 0, 20.0);  // a new position from the interpolation
    machine->updatePositionVariables(false, 0, 0, 0, 0);
    machine->updatePositionVariables(false, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(itemValue(300, 0), 20.02);
    setItem(320, 0, true);  // moving positive again takes the backlash out
    machine->updatePositionVariables(false, 0, 0, 0, 0);
    EXPECT_DOUBLE_EQ(itemValue(300, 0), 20.0);
    EXPECT_DOUBLE_EQ(itemValue(300, 1), 0.0);
}

TEST_F(PositionsTest, SimulatedDisplayBlocks)
{
    simulate();
    setItem(325, 0, 1000.0);
    setItem(300, 0, 0.12345);
    setItem(300, 1, 7.0);
    setItem(302, 1, 2.0);  // G54 Y
    useTool(5.0);
    // The arguments 1, 43, 1 pick G54 and length entry 1 under G43. X is 0.12345 * 1000 = 123.45,
    // rounded to 123 pulses and shown as 0.123. Work Y is 7 - 2 = 5, and work Z is 0 - 5 = -5.
    machine->updatePositionVariables(false, 1, 43, 1, 0);
    EXPECT_DOUBLE_EQ(itemValue(300, 30), 0.123);
    EXPECT_DOUBLE_EQ(itemValue(300, 31), 7.0);   // no gear ratio: shown as it is
    EXPECT_DOUBLE_EQ(itemValue(300, 19), 5.0);   // joint Y
    EXPECT_DOUBLE_EQ(itemValue(300, 7), 5.0);    // work Y
    EXPECT_DOUBLE_EQ(itemValue(300, 38), -5.0);  // work Z shown without the tool length
    EXPECT_DOUBLE_EQ(itemValue(324, 10), 5.0);
    EXPECT_NEAR(itemValue(300, 13), 5.0, 1e-5);  // RTCP tip: joint minus the tool at table angle 0
    EXPECT_NEAR(itemValue(300, 14), -5.0, 1e-5);
    // Refreshing again must move neither the shown value nor the machine position, which holds the
    // quantised 0.123 and not 0.12345.
    for (int n = 0; n < 3; ++n) {
        machine->updatePositionVariables(false, 1, 43, 1, 0);
        EXPECT_DOUBLE_EQ(itemValue(300, 30), 0.123);
        EXPECT_DOUBLE_EQ(machine->machinePosition[0], 0.123);
    }
}

// Quantising a displayed value again gives the same value: the display cannot creep.
TEST(QuantiseTest, QuantisedValuesAreFixedPoints)
{
    const unsigned seed = testSeed(4242u);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> position(-2000.0, 2000.0), ratio(1.0, 100000.0);
    for (int n = 0; n < testCases(20000); ++n) {
        const double g = std::round(ratio(random));
        const double once = quantiseToPulses(position(random), g);
        // The comparison is exact because even a last-bit difference could add up over repeated
        // refreshes.
        ASSERT_EQ(quantiseToPulses(once, g), once) << "seed " << seed << " (VORNV_TEST_SEED) case " << n;
    }
}

// -0.0005 * 1000 = -0.5 pulses rounds to -1, giving -0.001. A zero ratio, or 3e9 pulses against
// the signed 32-bit limit of 2147483647, returns the input as it is. NaN needs isnan because it
// does not even equal itself.
TEST(QuantiseTest, UnusableRatiosShowTheValue)
{
    EXPECT_DOUBLE_EQ(quantiseToPulses(0.12345, 1000.0), 0.123);
    EXPECT_DOUBLE_EQ(quantiseToPulses(-0.0005, 1000.0), -0.001);  // halves away from zero
    EXPECT_EQ(quantiseToPulses(1.5, 0.0), 1.5);
    EXPECT_EQ(quantiseToPulses(3e9, 1.0), 3e9);                     // beyond 32 bits
    EXPECT_TRUE(std::isnan(quantiseToPulses(std::nan(""), 1000.0)));
}

// Absolute sets the offset to position minus word, 110 - 10 = 100. Incremental takes the word off
// the old offset, 30 - 5 = 25, after scaling it by the unit factor: 5 * 25.4 = 127. Without an X
// word the mode decides: with RTCP on the record takes 7 from the previous system, with RTCP off
// it keeps 30.
struct PresetRow {
    const char *name;
    bool rtcp;
    bool locked;
    int distance;
    QVariant word;      // X word; invalid: not written
    double unitFactor;
    double expected;    // item 0 of #302 afterwards
};

// #302 (G54) holds 30 in X, #303 (the previous system, G55) 7; machine X 110, shown X 110.
const PresetRow kPresetRows[] = {
    {"G92 X10 absolute, RTCP on", true, false, 90, 10.0, 1.0, 100.0},
    {"G92 X5 incremental, RTCP on", true, false, 91, 5.0, 1.0, 25.0},
    {"incremental in inch", true, false, 91, 5.0, 25.4, 30.0 - 127.0},
    {"kinematics lock acts as RTCP", false, true, 90, 10.0, 1.0, 100.0},
    {"empty X text is not written", true, false, 90, QString(), 1.0, 7.0},
    {"no X word takes the previous record", true, false, 91, QVariant(), 1.0, 7.0},
    {"RTCP on, other distance code", true, false, 0, 10.0, 1.0, 30.0},
    {"G92 X10 absolute, RTCP off", false, false, 90, 10.0, 1.0, 100.0},
    {"G92 X5 incremental, RTCP off", false, false, 91, 5.0, 1.0, 25.0},
    {"RTCP off, no X word keeps the position", false, false, 90, QVariant(), 1.0, 30.0},
};

TEST_F(PositionsTest, PresetRewritesTheWorkOffsetRecord)
{
    for (const PresetRow &row : kPresetRows) {
        SCOPED_TRACE(row.name);
        // The preset overwrites the offset record, so a row must not start from the result of the
        // one before.
        setItem(302, 0, 30.0);
        setItem(303, 0, 7.0);
        setItem(300, 30, 110.0);
        setItem(330, 39, row.rtcp);
        {
            // The scope releases paramMutex before the preset runs; a std::mutex must not be
            // locked twice on one thread.
            std::lock_guard<std::mutex> lock(paramMutex);
            systemParam[337].version = row.locked ? 1 : 0;
        }
        machine->machinePosition[0] = 110.0;
        machine->workOffset[0] = 30.0;
        machine->unitFactor = row.unitFactor;
        BlockStatementStruct statement;
        statement.groupCodes[GroupWorkOffset] = 54;
        statement.previousGroupCodes[GroupWorkOffset] = 55;
        statement.groupCodes[GroupDistance] = row.distance;
        // A QVariant holding an empty QString is still valid, so that row does mark X as given;
        // only the rows with a default QVariant skip this.
        if (row.word.isValid()) {
            statement.wordGiven[WordX] = 1;
            statement.words[WordX] = row.word;
        }
        machine->presetWorkOffset(statement);
        EXPECT_NEAR(itemValue(302, 0), row.expected, 1e-4);
        EXPECT_NEAR(machine->machinePosition[0], 110.0, 1e-4);
    }
}

TEST_F(PositionsTest, PresetOfAnUnknownSystemWritesNothing)
{
    setItem(330, 39, true);
    BlockStatementStruct statement;
    // 60 selects no offset record, so #301 to #307 keep their zeros although the rest forms a
    // complete absolute preset.
    statement.groupCodes[GroupWorkOffset] = 60;
    statement.groupCodes[GroupDistance] = 90;
    statement.wordGiven[WordX] = 1;
    statement.words[WordX] = 10.0;
    machine->machinePosition[0] = 110.0;
    machine->presetWorkOffset(statement);
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(itemValue(301 + k, 0), 0.0);
}

TEST_F(PositionsTest, ResyncWithoutKinematicsTakesTheReportedPosition)
{
    const double shown[6] = {100.0, 50.0, 25.0, 0.0, 0.0, 0.0};
    setDisplayed(shown);
    machine->workOffset[0] = 1.0;
    const double vector[6] = {};
    // The program position is the reported one less the work offset: 100 - 1 = 99.
    machine->resyncPosition(false, vector, 1, 0, 0, 0);
    EXPECT_DOUBLE_EQ(machine->machinePosition[0], 100.0);
    EXPECT_DOUBLE_EQ(machine->programPosition[0], 99.0);
}

// With the change vector equal to the tool in force the kinematic resync keeps the machine
// position and puts the program position at the tool tip.
TEST_F(PositionsTest, KinematicResyncKeepsTheToolTip)
{
    machine->realRun = false;
    // A at 30 degrees makes the chain a real rotation, so a forward and a backward pass that did
    // not cancel would show in Y and Z.
    const double start[6] = {40.0, 30.0, 20.0, 30.0, 0.0, 0.0};
    std::copy(start, start + 6, machine->machinePosition);
    machine->toolOffset[2] = 50.0;
    const double vector[6] = {0.0, 0.0, 50.0, 0.0, 0.0, 0.0};
    machine->resyncPosition(true, vector, 0, 43, 1, 0);
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(machine->machinePosition[i], start[i], 1e-4) << i;
    // The tip in Z is 20 - 50 = -30. The length code also lands in item 6 of #324, which holds the
    // code in force.
    EXPECT_NEAR(machine->programPosition[2], -30.0, 1e-4);
    EXPECT_EQ(ParamHandle(324, 6).toInt(), 43);
}

TEST_F(PositionsTest, BreakPositionGoesToThePauseBlock)
{
    const double shown[6] = {100.0, 50.0, 25.0, 10.0, 0.0, 0.0};
    setDisplayed(shown);
    machine->workOffset[1] = 5.0;
    // Items 48 onwards receive the displayed position less the work offset, so Y is 50 - 5 = 45.
    machine->restoreBreakPosition();
    EXPECT_DOUBLE_EQ(itemValue(300, 48), 100.0);
    EXPECT_DOUBLE_EQ(itemValue(300, 49), 45.0);
    EXPECT_DOUBLE_EQ(itemValue(300, 51), 10.0);
}

// The machine's call frames are another unit's; this one keeps the locals it is handed.
class LocalsMachine : public VORN1System {
public:
    // Values land at firstIndex + i with no bounds check, so firstIndex + count must not exceed
    // 100.
    void setLocalVariables(int, int firstIndex, const QVariant *values, int count) override
    {
        for (int i = 0; i < count; ++i)
            locals[firstIndex + i] = values[i];
    }
    // Slots start as invalid QVariants, which lets a test tell a slot without a value from one
    // holding 0.
    QVariant locals[100];
};

class BreakContextTest : public PositionsTest {
protected:
    // Block at (10, 20, 30) in G54 = (1, 2, 3), tool 1 of 50 mm, T word 7, G52 (0.5, 0, 0).
    PARSELIST segment(int lengthCode)
    {
        PARSELIST s;
        const double position[6] = {10.0, 20.0, 30.0, 0.0, 0.0, 0.0};
        std::copy(position, position + 6, s.block.blockPosition);
        s.block.workOffsetIndex = 1;
        s.block.lengthCompCode = lengthCode;
        s.block.lengthCompNumber = 1;
        s.block.wordsBefore[WordT] = 7;
        s.block.localShift[0] = 0.5;
        return s;
    }
    void SetUp() override
    {
        PositionsTest::SetUp();
        // This replaces the machine the base class set up, so the frame parameters have to be
        // bound on the new object.
        machine = std::make_unique<LocalsMachine>();
        machine->bindFrameParameters();
        for (int i = 0; i < 3; ++i)
            setItem(302, i, 1.0 + i);
        setItem(310, 0, 50.0);
    }
    QVariant local(int index) { return static_cast<LocalsMachine *>(machine.get())->locals[index]; }
};

// Under G43.4 the saved tip is re-expressed for the tool in force now (none): 50 mm higher.
TEST_F(BreakContextTest, RtcpPathMovesTheTipForTheCurrentTool)
{
    machine->restoreBreakContext(segment(kGCode43_4));
    EXPECT_TRUE(ParamHandle(330, 39).toBool());
    EXPECT_DOUBLE_EQ(itemValue(309, 0), 0.5);
    // The block ran with 50 mm and the tool now is 0, so Z is 30 + 50 = 80. The work offset is not
    // added: X stays 10, not 11.
    EXPECT_NEAR(local(0).toDouble(), 10.0, 1e-4);
    EXPECT_NEAR(local(1).toDouble(), 20.0, 1e-4);
    EXPECT_NEAR(local(2).toDouble(), 80.0, 1e-4);
    EXPECT_FALSE(local(3).isValid());
    EXPECT_EQ(local(6), QVariant(qint32(0)));
    EXPECT_FALSE(local(7).isValid());
    EXPECT_EQ(local(13), QVariant(qint32(1)));
    EXPECT_EQ(local(14).toInt(), 7);
}

TEST_F(BreakContextTest, PlainPathGivesTheMachinePosition)
{
    // Set beforehand so that the check after the call proves the plain path clears it.
    setItem(330, 39, true);
    PARSELIST s = segment(43);
    s.block.plane = 1;               // XZ: the compensation offset is (X, Z)
    s.block.compPlaneOffset[0] = 0.25;
    s.block.rotationVector[0] = 90;  // turns it onto Z
    machine->restoreBreakContext(s);
    EXPECT_FALSE(ParamHandle(330, 39).toBool());
    // X is 10 + 1 for G54 + 0.5 for G52, and Y is 20 + 2. Z is 30 + 3 + 50 for the tool + 0.25,
    // the compensation offset that the 90 degree rotation carried over from X.
    const double expected[6] = {11.5, 22.0, 83.25, 0.0, 0.0, 0.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(local(i).toDouble(), expected[i], 1e-9) << i;
    EXPECT_EQ(local(6), QVariant(qint32(0)));
    EXPECT_EQ(local(13), QVariant(qint32(1)));
    EXPECT_EQ(local(14).toInt(), 7);
}

TEST_F(BreakContextTest, TiltedPlanePathHandsOverTheRotation)
{
    // These are the length code and entry in force now, G43 with 50 mm. The tool is on the current
    // side here, the reverse of the RTCP case, so the tip comes out lower: 30 - 50 = -20.
    setItem(324, 6, 43);
    setItem(324, 7, 1);
    PARSELIST s = segment(49);
    s.block.gCodes[GroupRotation] = kGCode68_2;
    const double rotation[6] = {10.0, 20.0, 30.0, 1.0, 2.0, 3.0};
    std::copy(rotation, rotation + 6, s.block.rotationVector);
    s.block.lengthCompNumber = 0;  // the block had no tool, the current one is 50 mm
    machine->restoreBreakContext(s);
    EXPECT_NEAR(local(2).toDouble(), 30.0 - 50.0, 1e-9);
    EXPECT_NEAR(local(0).toDouble(), 10.0, 1e-9);
    EXPECT_EQ(local(6), QVariant(qint32(1)));
    for (int i = 0; i < 3; ++i) {
        // The halves change places: elements 3 to 5 go to slots 7 to 9, and elements 0 to 2 to
        // slots 10 to 12.
        EXPECT_EQ(local(7 + i).toDouble(), rotation[3 + i]);
        EXPECT_EQ(local(10 + i).toDouble(), rotation[i]);
    }
    EXPECT_EQ(local(13), QVariant(qint32(0)));

    // Slot 6 still holds 1 from the call above, so reading 0 afterwards shows that the plain path
    // writes it.
    s.block.gCodes[GroupNonModal] = kGCode53_1;  // G53.1 takes the plain path
    machine->restoreBreakContext(s);
    EXPECT_EQ(local(6), QVariant(qint32(0)));
}

} // namespace
