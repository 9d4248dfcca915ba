// Forward and reverse kinematics of the rotary-axis configuration, their frame-type wrappers
// and the machine-model queries of the 3D view.
#include "param/paramdispatch_deferred.h"
#include "machine/armgeometry.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"

namespace {

constexpr int kLinearAxes = 3;

// Callers pass these values as plain int. They choose what goes into the origin: type 1 the work
// offset plus the G52 shift, type 2 nothing, type 3 the G52 shift alone. The tool offset is filled
// in for all three.
enum FrameType : int { FrameWorkAndShift = 1, FrameToolOnly = 2, FrameShiftAndTool = 3 };

// Items 0..2 of work-offset record k plus the G52 shift; zero for a record that does not exist.
void workOrigin(int workOffsetIndex, double o[3])
{
    double work[kLinearAxes] = {};
    double shift[kLinearAxes] = {};
    if (workOffsetIndex >= 0 && workOffsetIndex < ::kWorkOffsetCount)
        machineParamDoubles(machine::kWorkOffsetFirstParam + workOffsetIndex, 0, kLinearAxes, work);
    // The shift is read outside the range check, so it counts even without a valid work offset:
    // with X 100 in the record and a shift of 5 the origin is 105, and with index -1 it is 5.
    machineParamDoubles(machine::kLocalShiftParam, 0, kLinearAxes, shift);
    for (int i = 0; i < kLinearAxes; ++i)
        o[i] = work[i] + shift[i];
}

} // namespace

namespace {

// An item beyond the end of a shorter group reads as 0.0 instead of indexing past the list.
double itemOf(const QVector<QVariant> &items, int i) { return i < items.size() ? paramVariantToDouble(items.at(i)) : 0.0; }

// Caller holds paramMutex.
void readKinematicSettingsLocked(KinematicSettings &s)
{
    const QVector<QVariant> &motion = systemParam[::kMotionParam].item;
    const QVector<QVariant> &angles = systemParam[::kAxisAngleParam].item;
    s.config = ::kRotaryConfigItem < motion.size() ? paramVariantToInt(motion.at(::kRotaryConfigItem)) : 0;
    s.armLength = itemOf(motion, ::kArmLengthItem);
    for (int i = 0; i < kLinearAxes; ++i) {
        s.pivot[i] = itemOf(motion, ::kAxisCentreFirstItem + i);
        s.swing[i] = itemOf(motion, ::kSwingCentreFirstItem + i);
    }
    s.fifthAngle[0] = itemOf(angles, ::kFifthAngle1Item);
    s.fifthAngle[1] = itemOf(angles, ::kFifthAngle1Item + 1);
    s.fourthAngle[0] = itemOf(angles, ::kFourthAngle1Item);
    s.fourthAngle[1] = itemOf(angles, ::kFourthAngle1Item + 1);
}

} // namespace

// One hold of the table's lock for all settings: the link and the view convert at a high rate.
KinematicSettings VORN1System::kinematicSettings() const
{
    KinematicSettings s;
    // An open write section means this thread already holds paramMutex. A std::mutex must not be
    // locked twice by one thread, so the settings are then read without locking.
    if (ParamWriteSection::isOpenOnThisThread()) {
        readKinematicSettingsLocked(s);
    } else {
        std::lock_guard<std::mutex> lock(paramMutex);
        readKinematicSettingsLocked(s);
    }
    return s;
}

bool VORN1System::kinematicsLocked() const
{
    // This tests the group's version number and not a mutex: any non-zero version counts as
    // locked.
    return machineParamVersion(machine::kControllerGroupsParam) != 0;
}

// The settings are fetched anew on each call, so a changed parameter takes effect with the next
// point. The last argument is ignored and the result is true in every case.
bool VORN1System::computeForwardKinematics(float pose[3], float a, float b, float c, const double o[3],
                                           const double t[3], int)
{
    forwardKinematicChain(kinematicSettings(), pose, a, b, c, o, t);
    return true;
}

bool VORN1System::computeReverseKinematics(float pose[3], float a, float b, float c, const double o[3],
                                           const double t[3], int)
{
    reverseKinematicChain(kinematicSettings(), pose, a, b, c, o, t);
    return true;
}

// Fills o with 3 values and t with kAxisCount values, so the caller's arrays must be that large.
void VORN1System::frameOffsets(int frameType, double o[3], double t[6]) const
{
    // Callers pass uninitialised arrays. Clearing both first gives an unknown frame type zero
    // offsets, and leaves o at zero for type 2.
    for (int i = 0; i < kLinearAxes; ++i)
        o[i] = 0.0;
    for (int i = 0; i < machine::kAxisCount; ++i)
        t[i] = 0.0;
    if (frameType != FrameWorkAndShift && frameType != FrameToolOnly && frameType != FrameShiftAndTool)
        return;
    toolOffsetVector(machineParam(machine::kMotionStatusParam, ::kCurrentLengthCodeItem).toInt(),
                     machineParam(machine::kMotionStatusParam, ::kCurrentLengthNumberItem).toInt(), t);
    if (frameType == FrameWorkAndShift)
        workOrigin(machineParam(machine::kMotionStatusParam, ::kCurrentWorkOffsetItem).toInt(), o);
    else if (frameType == FrameShiftAndTool)
        machineParamDoubles(machine::kLocalShiftParam, 0, kLinearAxes, o);
}

void VORN1System::Forwardkinematics(float pose[3], const float angles[3], int frameType, int flag)
{
    double o[kLinearAxes];
    // Sized for frameOffsets, which clears kAxisCount entries, although the chain's parameter is
    // declared with three.
    double t[machine::kAxisCount];
    frameOffsets(frameType, o, t);
    computeForwardKinematics(pose, angles[0], angles[1], angles[2], o, t, flag);
}

void VORN1System::Reversekinematics(float pose[3], const float angles[3], int frameType, int flag)
{
    double o[kLinearAxes];
    double t[machine::kAxisCount];
    frameOffsets(frameType, o, t);
    computeReverseKinematics(pose, angles[0], angles[1], angles[2], o, t, flag);
}

// The tool tip in the current work frame: the forward chain with frame type 1.
void VORN1System::rtcpTransformPoint(float point[3], float a, float b, float c, int flag)
{
    double o[kLinearAxes];
    double t[machine::kAxisCount];
    frameOffsets(FrameWorkAndShift, o, t);
    computeForwardKinematics(point, a, b, c, o, t, flag);
}

double VORN1System::swingArmLength()
{
    const int config = machineParam(::kMotionParam, ::kRotaryConfigItem).toInt();
    return swingArmLengthFor(config, machineParam(::kMotionParam, ::kArmLengthItem).toDouble());
}

double VORN1System::rotaryTableOffset(int axis)
{
    // Checked before the axis is used as an index into pivot and as a step from the first centre
    // item.
    if (axis < 0 || axis >= kLinearAxes)
        return 0.0;
    // Just the requested axis is loaded: for axis 1 the array is {0, centre item + 1, 0}.
    double pivot[kLinearAxes] = {};
    pivot[axis] = machineParam(::kMotionParam, ::kAxisCentreFirstItem + axis).toDouble();
    return rotaryTableOffsetFor(machineParam(::kMotionParam, ::kRotaryConfigItem).toInt(), pivot, axis);
}
