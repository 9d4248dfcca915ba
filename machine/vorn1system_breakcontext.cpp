// What a resumed program needs: the position re-read from the controller, and the saved
// block's position and frame handed to the resume program through its local variables.
#include "machine/positionitems.h"
#include "machine/vorn1system.h"

#include <cmath>

namespace {

constexpr int kLinearAxes = 3;
constexpr int kAxes = machine::kAxisCount;
constexpr int kCancelLengthCode = 49;
constexpr int kRtcpLengthTenths = 4;   // G43.4, G44.4
constexpr double kRadiansPerDegree = M_PI / 180.0;

// Locals of the resume program.
constexpr int kPathLocal = 6;          // 0 RTCP or plain path, 1 G68.2 path
constexpr int kCentreLocal = 7;        // #7..#9
constexpr int kAnglesLocal = 10;       // #10..#12
constexpr int kLengthNumberLocal = 13;
constexpr int kToolWordLocal = 14;

// Tests the digit after the point and excludes base 49: 43.4 and 44.4 pass, while plain 43 and
// 49.4 do not.
bool isRtcpLengthCode(int code)
{
    return gCodeTenths(code) == kRtcpLengthTenths && gCodeBase(code) != kCancelLengthCode;
}

int statusItem(int i) { return machineParam(machine::kMotionStatusParam, i).toInt(); }

} // namespace

// The order matters: the pause items are copied from programPosition, so the machine position is
// synchronised and the program position updated before they are stored.
void VORN1System::restoreBreakPosition()
{
    syncMachinePosition(machineParam(::kMotionParam, ::kRtcpOnItem).toBool());
    updateProgramPosition();
    machine::storeCoordinateItems(::kPausePositionItem, programPosition);
}

// Fills the locals along one of three paths: RTCP, plain, or G68.2 without G53.1. Locals that a
// path does not set stay invalid QVariants.
void VORN1System::restoreBreakContext(const PARSELIST &segment)
{
    const PARSEBLOCK &block = segment.block;
    const bool rtcp = isRtcpLengthCode(block.lengthCompCode);
    storeMachineParam(::kMotionParam, ::kRtcpOnItem, rtcp);
    storeMachineParamDoubles(machine::kLocalShiftParam, 0, kAxes, block.localShift);

    QVariant locals[machine::kResumeLocalCount];
    double blockTool[kAxes], currentTool[kAxes];
    // blockTool is the offset under the length code, number and plane saved with the block;
    // currentTool is the one under the present status items. They differ when the length
    // compensation has changed since the block.
    toolOffsetVector(block.lengthCompCode, block.lengthCompNumber, block.plane, blockTool);
    toolOffsetVector(statusItem(::kCurrentLengthCodeItem), statusItem(::kCurrentLengthNumberItem),
                     statusItem(::kCurrentLengthPlaneItem), currentTool);

    if (rtcp) {
        // The saved tool tip under the current tool: back to joints with the block's tool,
        // forward again with the tool in force now.
        double m[kAxes], work[kAxes], shift[kAxes], o[kLinearAxes];
        // Only the rotary values m[3] to m[5] are used from this result; the linear ones come from
        // the kinematics calls below.
        toMachinePosition(m, block.blockPosition, block.workOffsetIndex, block.lengthCompCode,
                          block.lengthCompNumber);
        machine::workRecord(block.workOffsetIndex, work);
        machine::localShiftItems(shift);
        // The origin for the kinematics is work offset plus local shift, for the linear axes only.
        for (int i = 0; i < kLinearAxes; ++i)
            o[i] = work[i] + shift[i];
        float pose[kLinearAxes] = {float(block.blockPosition[0]), float(block.blockPosition[1]),
                                   float(block.blockPosition[2])};
        const float a = float(m[3]), b = float(m[4]), c = float(m[5]);
        // Both calls change pose in place with the same angles and origin, so the tool vector is
        // the only input that differs between them.
        computeReverseKinematics(pose, a, b, c, o, blockTool, 0);
        computeForwardKinematics(pose, a, b, c, o, currentTool, 0);
        for (int i = 0; i < kLinearAxes; ++i)
            locals[i] = double(pose[i]);
        locals[kPathLocal] = qint32(0);
    } else if (block.gCodes[GroupRotation] != kGCode68_2 || block.gCodes[GroupNonModal] == kGCode53_1) {
        // Taken by blocks without G68.2 and by G68.2 blocks that carry G53.1. The position is
        // built up from the tilted-plane result by adding every offset in turn.
        double x[kAxes], work[kAxes], fixed[kAxes], shift[kAxes], c[kAxes];
        tiltedPlanePosition(block, x);
        machine::workRecord(block.workOffsetIndex, work);
        machine::fixedShifts(fixed);
        machine::localShiftItems(shift);
        // The tool offset added here is the block's, not the current one.
        for (int i = 0; i < kAxes; ++i)
            x[i] += work[i] + blockTool[i] + fixed[i] + shift[i];
        rtcpCompensationForFrame(block.workOffsetIndex, blockTool, c, 0);
        for (int i = 0; i < kLinearAxes; ++i)
            x[i] += c[i];
        // The compensation offset lies in the block's plane, turned with its G68 angle.
        int order[kAxes];
        planeAxisOrder(block.plane, order);
        const double angle = block.rotationAngle(0) * kRadiansPerDegree;
        const double u = block.compPlaneOffset[0], v = block.compPlaneOffset[1];
        // Plain rotation of (u, v) onto the plane's two axes: at 90 degrees, u = 2 and v = 0 add
        // nothing to the first axis and 2 to the second.
        x[order[0]] += u * std::cos(angle) - v * std::sin(angle);
        x[order[1]] += u * std::sin(angle) + v * std::cos(angle);
        for (int i = 0; i < kAxes; ++i)
            locals[i] = x[i];
        locals[kPathLocal] = qint32(0);
    } else {
        // The position stays in the block's own coordinates and only the tool difference is
        // applied: position 10 with block offset 50 and current offset 45 gives 15.
        for (int i = 0; i < kAxes; ++i)
            locals[i] = block.blockPosition[i] + blockTool[i] - currentTool[i];
        locals[kPathLocal] = qint32(1);
        // Centre and angles are handed over on this path only, where local 6 is 1.
        for (int i = 0; i < kLinearAxes; ++i) {
            locals[kCentreLocal + i] = block.rotationCentre(i);
            locals[kAnglesLocal + i] = block.rotationAngle(i);
        }
    }
    // Length number and T word are set for all three paths.
    locals[kLengthNumberLocal] = qint32(block.lengthCompNumber);
    locals[kToolWordLocal] = block.wordsBefore[WordT];
    // The whole array is passed, unset entries included. kResumeLocalCount must be at least 15,
    // since local 14 is written above.
    setProgramLocals(machine::kResumeProgram, 0, locals, machine::kResumeLocalCount);
}
