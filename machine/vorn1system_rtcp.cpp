// RTCP compensation of work frames with rotary offsets, joint position to tool tip, and the
// position of a block in a G68 rotation.
#include "machine/positionitems.h"
#include "machine/vorn1system.h"

namespace {

constexpr int kLinearAxes = 3;
constexpr int kAxes = machine::kAxisCount;
constexpr int kPlainRotationCode = 68;  // G68; G68.2 carries its tenths digit and does not match

// How far the linear joints move to keep the frame origin `base` (X..C, rotary values with
// #308 included) under the tool; the rotary values pass through.
void compensationOfBase(VORN1System &machine, const double base[kAxes], const double t[], double out[kAxes],
                        int flag)
{
    float pose[kLinearAxes] = {float(base[0]), float(base[1]), float(base[2])};
    const double zero[kLinearAxes] = {};
    machine.computeReverseKinematics(pose, float(base[3]), float(base[4]), float(base[5]), zero, t, flag);
    for (int i = 0; i < kLinearAxes; ++i)
        out[i] = double(pose[i]) - base[i] - t[i];
    for (int i = kLinearAxes; i < kAxes; ++i)
        out[i] = base[i];
}

void zeros(double out[kAxes])
{
    for (int i = 0; i < kAxes; ++i)
        out[i] = 0.0;
}

} // namespace

// A frame index outside the seven work-offset records counts as a frame without offsets.
void VORN1System::rtcpCompensationForFrame(int workOffsetIndex, const double toolVector[6], double out[6], int flag)
{
    if (kinematicsLocked()) {
        zeros(out);
        return;
    }
    double work[kAxes];
    machine::workRecord(workOffsetIndex, work);
    double shift[kAxes], fixed[kAxes], base[kAxes];
    machine::localShiftItems(shift);
    machine::fixedShifts(fixed);
    for (int i = 0; i < kAxes; ++i)
        base[i] = (i < kLinearAxes ? 0.0 : fixed[i]) + work[i] + shift[i];
    compensationOfBase(*this, base, toolVector, out, flag);
}

void VORN1System::rtcpCompensation(const double values[6], const double toolVector[6], double out[6], int flag)
{
    if (kinematicsLocked()) {
        zeros(out);
        return;
    }
    double shift[kAxes], fixed[kAxes], base[kAxes];
    machine::localShiftItems(shift);
    machine::fixedShifts(fixed);
    for (int i = 0; i < kAxes; ++i)
        base[i] = (i < kLinearAxes ? 0.0 : fixed[i]) + values[i] + shift[i];
    compensationOfBase(*this, base, toolVector, out, flag);
}

// All offsets come off before the forward chain and go back on after it; the rotary values
// come out as the input plus G52 and the tool vector.
void VORN1System::machineToToolTip(double values[6])
{
    double shift[kAxes], fixed[kAxes], m[kAxes], o[kLinearAxes];
    machine::localShiftItems(shift);
    machine::fixedShifts(fixed);
    for (int i = 0; i < kLinearAxes; ++i)
        o[i] = workOffset[i] + shift[i];
    for (int i = 0; i < kAxes; ++i)
        m[i] = values[i] - fixed[i] - (i < kLinearAxes ? 0.0 : workOffset[i]);
    float pose[kLinearAxes] = {float(m[0]), float(m[1]), float(m[2])};
    computeForwardKinematics(pose, float(values[3]), float(values[4]), float(values[5]), o, toolOffset, 1);
    for (int i = 0; i < kLinearAxes; ++i)
        m[i] = pose[i];
    for (int i = 0; i < kAxes; ++i)
        values[i] = m[i] + workOffset[i] + fixed[i] + shift[i] + toolOffset[i];
}

// Under G68 the program position turns about the rotation centre: T(c - s) RZ(i) RX(j) RZ(k)
// applied to p + s, in single precision.
int VORN1System::tiltedPlanePosition(const PARSEBLOCK &block, double out[6])
{
    for (int i = 0; i < kAxes; ++i)
        out[i] = block.blockPosition[i];
    if (block.gCodes[GroupRotation] != kPlainRotationCode)
        return 0;
    float q[kLinearAxes];
    for (int i = 0; i < kLinearAxes; ++i)
        q[i] = float(block.blockPosition[i] + block.localShift[i]);
    rotateAboutAxis(2, float(block.rotationAngle(2)), q);
    rotateAboutAxis(0, float(block.rotationAngle(1)), q);
    rotateAboutAxis(2, float(block.rotationAngle(0)), q);
    for (int i = 0; i < kLinearAxes; ++i)
        out[i] = double(q[i] + float(block.rotationCentre(i) - block.localShift[i]));
    return 0;
}

// Takes the rounding of one forward/reverse round trip out of the model's machine position;
// the work offset in force stands for the frame term of the joint position.
void VORN1System::refreshKinematicState()
{
    if (kinematicsLocked())
        return;
    double fixed[kAxes], joint[kAxes];
    machine::fixedShifts(fixed);
    for (int i = 0; i < kAxes; ++i)
        joint[i] = machinePosition[i] - fixed[i] - workOffset[i];
    float pose[kLinearAxes] = {float(joint[0]), float(joint[1]), float(joint[2])};
    const float angles[kLinearAxes] = {float(joint[3]), float(joint[4]), float(joint[5])};
    Forwardkinematics(pose, angles, 2, 0);
    Reversekinematics(pose, angles, 2, 0);
    for (int i = 0; i < kLinearAxes; ++i)
        machinePosition[i] -= double(pose[i]) - joint[i];
}
