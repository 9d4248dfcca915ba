#include "kinematicsfixture.h"

#include <gtest/gtest.h>

using namespace kinematicstest;

namespace {

using RtcpTest = KinematicsTest;

void expectSix(const double actual[6], const double expected[6], double tolerance = 1e-5)
{
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(actual[i], expected[i], tolerance) << "axis " << i;
}

// Frame G54 at (0, 10, 0) with A = 90 from #308 item 3 (60) and the frame's own A (30):
// the table turns the origin to (0, 0, -10), so the joints move by (0, -10, -10).
TEST_F(RtcpTest, FrameWithRotaryOffsetMovesTheJoints)
{
    setItem(302, 1, 10.0);
    setItem(302, 3, 30.0);
    setItem(308, 3, 60.0);
    const double tool[6] = {};
    double out[6];
    machine->rtcpCompensationForFrame(1, tool, out, 0);
    const double expected[6] = {0.0, -10.0, -10.0, 90.0, 0.0, 0.0};
    expectSix(out, expected);

    const double frame[6] = {0.0, 10.0, 0.0, 30.0, 0.0, 0.0};
    machine->rtcpCompensation(frame, tool, out, 0);
    expectSix(out, expected);
}

TEST_F(RtcpTest, FrameWithoutRotaryOffsetNeedsNoCompensation)
{
    setItem(302, 0, 40.0);
    setItem(302, 4, 17.0);  // B does not turn configuration 0's table
    const double tool[6] = {};
    double out[6];
    machine->rtcpCompensationForFrame(1, tool, out, 0);
    const double expected[6] = {0.0, 0.0, 0.0, 0.0, 17.0, 0.0};
    expectSix(out, expected);
}

TEST_F(RtcpTest, KinematicsLockGivesZeros)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[337].version = 1;
    }
    setItem(302, 1, 10.0);
    setItem(308, 3, 90.0);
    const double tool[6] = {1.0, 2.0, 3.0, 0.0, 0.0, 0.0};
    const double zeros[6] = {};
    for (int frame : {0, 1, 6, 9}) {
        double out[6] = {7, 7, 7, 7, 7, 7};
        machine->rtcpCompensationForFrame(frame, tool, out, 0);
        expectSix(out, zeros, 0.0);
    }
    double out[6] = {7, 7, 7, 7, 7, 7};
    machine->rtcpCompensation(tool, tool, out, 0);
    expectSix(out, zeros, 0.0);
}

// A frame index that selects no record counts as a frame without offsets.
TEST_F(RtcpTest, UnknownFrameIndexHasNoOffsets)
{
    setItem(308, 3, 90.0);
    setItem(309, 1, 10.0);
    const double tool[6] = {};
    double out[6];
    machine->rtcpCompensationForFrame(7, tool, out, 0);
    const double expected[6] = {0.0, -10.0, -10.0, 90.0, 0.0, 0.0};
    expectSix(out, expected);
}

// With configuration 0 at A = 0 the tool tip is the joint position: every offset taken off
// comes back on, and the rotary values gain G52 and the tool vector.
TEST_F(RtcpTest, MachineToToolTipPutsTheOffsetsBack)
{
    setItem(308, 0, 1.0);
    setItem(308, 6, 2.0);
    setItem(309, 0, 3.0);
    setItem(309, 3, 4.0);
    machine->workOffset[0] = 5.0;
    machine->workOffset[3] = 6.0;
    machine->toolOffset[2] = 7.0;
    double values[6] = {100.0, 50.0, 25.0, 0.0, 0.0, 0.0};
    machine->machineToToolTip(values);
    const double expected[6] = {100.0, 50.0, 25.0, 4.0, 0.0, 0.0};
    expectSix(values, expected);
}

// Table A about X at 90 degrees: the joint (0, 10, 0) puts the tip at (0, 0, 10).
TEST_F(RtcpTest, MachineToToolTipTurnsWithTheTable)
{
    double values[6] = {0.0, 10.0, 0.0, 90.0, 0.0, 0.0};
    machine->machineToToolTip(values);
    const double expected[6] = {0.0, 0.0, 10.0, 90.0, 0.0, 0.0};
    expectSix(values, expected);
}

PARSEBLOCK rotatedBlock(int rotationCode)
{
    PARSEBLOCK block;
    block.gCodes[GroupRotation] = rotationCode;
    block.rotationVector[0] = 90.0;
    block.rotationVector[3] = 10.0;
    const double position[6] = {20.0, 0.0, 5.0, 1.0, 2.0, 3.0};
    std::copy(position, position + 6, block.blockPosition);
    return block;
}

TEST_F(RtcpTest, TiltedPlanePositionTurnsAboutTheCentreUnderG68)
{
    double out[6];
    EXPECT_EQ(machine->tiltedPlanePosition(rotatedBlock(68), out), 0);
    const double expected[6] = {10.0, 20.0, 5.0, 1.0, 2.0, 3.0};
    expectSix(out, expected);
}

TEST_F(RtcpTest, TiltedPlanePositionCopiesWithoutG68)
{
    const double unchanged[6] = {20.0, 0.0, 5.0, 1.0, 2.0, 3.0};
    for (int code : {kGCode68_2, 69, 0}) {
        double out[6];
        machine->tiltedPlanePosition(rotatedBlock(code), out);
        expectSix(out, unchanged, 0.0);
    }
}

} // namespace
