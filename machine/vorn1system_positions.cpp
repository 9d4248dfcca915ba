// Position variables of #300, the model's machine position, position presets and the
// context handed to a resumed program.
#include "machine/positionitems.h"
#include "machine/vorn1system.h"

#include <QThread>
#include <chrono>
#include <cmath>
#include <limits>

namespace {

constexpr int kLinearAxes = 3;
constexpr int kAxes = machine::kAxisCount;
constexpr int kFirstWorkCode = 53;  // group-12 code of record #301
constexpr int kAbsoluteCode = 90;
constexpr int kIncrementalCode = 91;

int statusItem(int i) { return machineParam(machine::kMotionStatusParam, i).toInt(); }

} // namespace

// Display value on the axis's pulse grid: (nearest int32 of x * ratio) / ratio, halves away
// from zero. A ratio of 0, a value that is not finite or a product outside 32 bits shows x
// itself rather than a division by zero or a wrapped count. Quantising twice changes nothing.
double quantiseToPulses(double x, double ratio)
{
    const double scaled = std::round(x * ratio);
    if (ratio == 0.0 || !std::isfinite(scaled) || scaled < std::numeric_limits<qint32>::min()
        || scaled > std::numeric_limits<qint32>::max())
        return x;
    return static_cast<qint32>(scaled) / ratio;
}

void VORN1System::notifyStatusReport()
{
    readyStatusFlag = 1;
    ++statusReportCount;
    { std::lock_guard<std::mutex> lock(statusReportMutex); }
    statusReportArrived.notify_all();
}

// Polls the online flag every kStatusReportPollMs and wakes at once on a report; a controller
// that stays online but silent is given up on after kStatusReportWaitMs, so a run never hangs
// on a lost frame. The table lock is never taken while statusReportMutex is held.
void VORN1System::waitForStatusReport()
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(machine::kStatusReportWaitMs);
    const auto arrived = [this] { return readyStatusFlag.load() != 0; };
    while (isOnline()) {
        const Clock::time_point slice = std::min(deadline, Clock::now() + std::chrono::milliseconds(machine::kStatusReportPollMs));
        {
            std::unique_lock<std::mutex> lock(statusReportMutex);
            if (statusReportArrived.wait_until(lock, slice, arrived))
                return;
        }
        if (Clock::now() >= deadline)
            return;
    }
}

void VORN1System::syncMachinePosition(bool flag)
{
    readyStatusFlag = 0;
    if (!isSimulating())
        waitForStatusReport();
    updatePositionVariables(flag, statusItem(::kCurrentWorkOffsetItem), statusItem(::kCurrentLengthCodeItem),
                            statusItem(::kCurrentLengthNumberItem), statusItem(::kCurrentLengthPlaneItem));
}

void VORN1System::updatePositionVariables(bool flag, int workOffsetIndex, int lengthCode, int lengthNumber,
                                          int plane)
{
    double work[kAxes], shift[kAxes], fixed[kAxes], tool[kAxes], o[kLinearAxes];
    machine::workRecord(workOffsetIndex, work);
    machine::localShiftItems(shift);
    machine::fixedShifts(fixed);
    toolOffsetVector(lengthCode, lengthNumber, plane, tool);
    for (int i = 0; i < kLinearAxes; ++i)
        o[i] = work[i] + shift[i];
    if (isSimulating())
        fillSimulatedDisplay(workOffsetIndex, tool);

    double shown[kAxes];
    machine::coordinateItems(::kMachineShownItem, shown);
    if (!flag) {
        double c[kAxes];
        for (int i = 0; i < kAxes; ++i)
            machinePosition[i] = shown[i];
        rtcpCompensationForFrame(workOffsetIndex, tool, c, 0);
        for (int i = 0; i < kLinearAxes; ++i)
            machinePosition[i] -= c[i];
        return;
    }
    double m[kAxes];
    for (int i = 0; i < kAxes; ++i)
        m[i] = shown[i] - fixed[i] - (i < kLinearAxes ? 0.0 : work[i]);
    float pose[kLinearAxes] = {float(m[0]), float(m[1]), float(m[2])};
    computeForwardKinematics(pose, float(shown[3]), float(shown[4]), float(shown[5]), o, tool, 1);
    for (int i = 0; i < kLinearAxes; ++i)
        m[i] = pose[i];
    for (int i = 0; i < kAxes; ++i)
        machinePosition[i] = shift[i] + m[i] + fixed[i] + work[i] + tool[i];
}

// Backlash shows once on an axis whose last move was not positive. A refresh that finds its
// own last value in #300 adds nothing more, so repeated refreshes do not drift; a position
// written by anyone else gets the amount once.
void VORN1System::applySimulatedBacklash()
{
    double enabled[kAxes], amount[kAxes], position[kAxes];
    machineParamDoubles(::kAxisBacklashParam, 0, kAxes, enabled);
    machineParamDoubles(::kAxisBacklashParam, machine::kBacklashAmountFirstItem, kAxes, amount);
    machine::coordinateItems(::kMachineCoordItem, position);
    std::lock_guard<std::mutex> lock(backlashMutex);
    for (int i = 0; i < kAxes; ++i) {
        const bool positive = machineParam(machine::kAxisDirectionParam, i).toBool();
        const double added = enabled[i] != 0.0 && !positive ? amount[i] : 0.0;
        const bool ours = backlashWritten[i] && position[i] == backlashValue[i];
        if (!ours)
            backlashBase[i] = position[i];
        backlashValue[i] = backlashBase[i] + added;
        backlashWritten[i] = true;
        position[i] = backlashValue[i];
    }
    machine::storeCoordinateItems(::kMachineCoordItem, position);
}

// Without a controller the display blocks come from #300's machine position.
void VORN1System::fillSimulatedDisplay(int workOffsetIndex, const double tool[6])
{
    applySimulatedBacklash();
    storeMachineParamDoubles(machine::kMotionStatusParam, ::kCurrentToolVectorItem, kLinearAxes, tool);
    double work[kAxes], shift[kAxes], fixed[kAxes], m[kAxes], joint[kAxes], c[kAxes];
    machine::workRecord(workOffsetIndex, work);
    machine::localShiftItems(shift);
    machine::fixedShifts(fixed);
    machine::coordinateItems(::kMachineCoordItem, m);
    for (int i = 0; i < kAxes; ++i)
        joint[i] = m[i] - fixed[i] - work[i] - shift[i];
    machine::storeCoordinateItems(::kJointCoordItem, joint);
    rtcpCompensationForFrame(workOffsetIndex, tool, c, 0);
    machine::storeCoordinateItems(::kJointOffsetCoordItem, c);

    double program[kAxes], rtcp[kAxes], o[kLinearAxes];
    for (int i = 0; i < kAxes; ++i)
        program[i] = i < kLinearAxes ? joint[i] - c[i] : joint[i];
    machine::storeCoordinateItems(::kWorkCoordItem, program);
    for (int i = 0; i < kLinearAxes; ++i)
        o[i] = work[i] + shift[i];
    float v[kLinearAxes] = {float(joint[0] + o[0]), float(joint[1] + o[1]), float(joint[2] + o[2])};
    computeForwardKinematics(v, float(m[3]), float(m[4]), float(m[5]), o, tool, 1);
    for (int i = 0; i < kAxes; ++i)
        rtcp[i] = i < kLinearAxes ? double(v[i]) : joint[i];
    machine::storeCoordinateItems(::kRtcpWorkCoordItem, rtcp);

    double gear[kAxes], shownMachine[kAxes], shownWork[kAxes], shownRtcp[kAxes];
    machineParamDoubles(machine::kGearRatioParam, 0, kAxes, gear);
    for (int i = 0; i < kAxes; ++i) {
        shownMachine[i] = quantiseToPulses(m[i], gear[i]);
        shownRtcp[i] = quantiseToPulses(rtcp[i], gear[i]);
        const double workShown = i < kLinearAxes ? program[i] - tool[i] : m[i] - work[i] - fixed[i];
        shownWork[i] = quantiseToPulses(workShown, gear[i]);
    }
    machine::storeCoordinateItems(::kMachineShownItem, shownMachine);
    machine::storeCoordinateItems(::kRtcpShownItem, shownRtcp);
    machine::storeCoordinateItems(::kWorkShownItem, shownWork);
}

namespace {

// Where a resync starts: the reported machine position in a real run; otherwise the model's
// position, through the reverse chain of the change vector when exactly one of kinematic and
// recompute is set, else with the RTCP compensation of the frame in force.
void resyncSource(VORN1System &m, bool kinematic, bool changed, const double vector[6], int lengthCode,
                  int lengthNumber, int plane, double s[6])
{
    if (m.realRun) {
        machine::coordinateItems(::kMachineShownItem, s);
        return;
    }
    storeMachineParam(machine::kMotionStatusParam, ::kCurrentLengthNumberItem, lengthNumber);
    storeMachineParam(machine::kMotionStatusParam, ::kCurrentLengthCodeItem, lengthCode);
    storeMachineParam(machine::kMotionStatusParam, ::kCurrentLengthPlaneItem, plane);
    double tool[kAxes], shift[kAxes], fixed[kAxes];
    m.toolOffsetVector(lengthCode, lengthNumber, plane, tool);
    storeMachineParamDoubles(machine::kMotionStatusParam, ::kCurrentToolVectorItem, kLinearAxes, tool);
    machine::localShiftItems(shift);
    machine::fixedShifts(fixed);
    if (kinematic != changed) {
        double j[kAxes];
        const double o[kLinearAxes] = {m.workOffset[0] + shift[0], m.workOffset[1] + shift[1],
                                       m.workOffset[2] + shift[2]};
        for (int i = 0; i < kAxes; ++i)
            j[i] = m.machinePosition[i] - m.workOffset[i] - fixed[i] - shift[i] - vector[i];
        float pose[kLinearAxes] = {float(j[0]), float(j[1]), float(j[2])};
        m.computeReverseKinematics(pose, float(m.machinePosition[3]), float(m.machinePosition[4]),
                                   float(m.machinePosition[5]), o, vector, 1);
        for (int i = 0; i < kAxes; ++i)
            s[i] = (i < kLinearAxes ? double(pose[i]) : j[i] + m.workOffset[i]) + fixed[i];
        return;
    }
    double c[kAxes];
    m.rtcpCompensation(m.workOffset, m.toolOffset, c, 0);
    for (int i = 0; i < kAxes; ++i)
        s[i] = m.machinePosition[i] + (i < kLinearAxes ? c[i] : 0.0);
}

} // namespace

// Rebuilds the model after a change of work frame, G68.2 rotation or tool-length compensation;
// `vector` is the caller's six-value change vector, used as the tool vector of the conversions.
void VORN1System::resyncPosition(bool kinematic, const double vector[6], int recompute, int lengthCode,
                                 int lengthNumber, int plane)
{
    double shift[kAxes], fixed[kAxes], o[kLinearAxes], s[kAxes];
    machine::localShiftItems(shift);
    machine::fixedShifts(fixed);
    for (int i = 0; i < kLinearAxes; ++i)
        o[i] = workOffset[i] + shift[i];
    QThread::msleep(machine::kResyncPauseMs);
    const bool changed = recompute != 0;
    resyncSource(*this, kinematic, changed, vector, lengthCode, lengthNumber, plane, s);

    if (kinematic && changed) {
        double k[kAxes];
        for (int i = 0; i < kAxes; ++i)
            k[i] = s[i] - fixed[i] - (i < kLinearAxes ? 0.0 : workOffset[i]);
        float pose[kLinearAxes] = {float(k[0]), float(k[1]), float(k[2])};
        computeForwardKinematics(pose, float(s[3]), float(s[4]), float(s[5]), o, vector, 1);
        for (int i = 0; i < kLinearAxes; ++i)
            k[i] = pose[i];
        for (int i = 0; i < kAxes; ++i)
            machinePosition[i] = k[i] + workOffset[i] + fixed[i] + vector[i] + shift[i];
    }
    if (kinematic) {
        double j[kAxes];
        for (int i = 0; i < kAxes; ++i)
            j[i] = machinePosition[i] - workOffset[i] - fixed[i] - shift[i] - vector[i];
        const float a = float(machinePosition[3]), b = float(machinePosition[4]), c = float(machinePosition[5]);
        float pose[kLinearAxes] = {float(j[0]), float(j[1]), float(j[2])};
        computeReverseKinematics(pose, a, b, c, o, vector, 1);
        computeForwardKinematics(pose, a, b, c, o, toolOffset, 1);
        for (int i = 0; i < kAxes; ++i)
            programPosition[i] = i < kLinearAxes ? double(pose[i]) : j[i];
        for (int i = 0; i < kAxes; ++i)
            machinePosition[i] = programPosition[i] + workOffset[i] + fixed[i] + toolOffset[i] + shift[i];
        return;
    }
    double c[kAxes];
    for (int i = 0; i < kAxes; ++i)
        machinePosition[i] = s[i];
    rtcpCompensation(workOffset, toolOffset, c, 0);
    for (int i = 0; i < kLinearAxes; ++i)
        machinePosition[i] -= c[i];
    updateProgramPosition();
}

namespace {

// An axis word counts when it is written and is not an empty text.
bool wordTaken(const BlockStatementStruct &statement, int axis)
{
    const QVariant &value = statement.words[axis];
    return statement.given(axis) && !(value.type() == QVariant::String && value.toString().isEmpty());
}

} // namespace

// G92: rewrites the work-offset record of the statement's work coordinate system. A code that
// selects no record writes nothing (and a previous code without a record reads as zeros).
void VORN1System::presetWorkOffset(const BlockStatementStruct &statement)
{
    const int target = statement.groupCodes[GroupWorkOffset] - kFirstWorkCode;
    if (!machine::validWorkIndex(target))
        return;
    double w[kAxes];
    bool taken[kAxes];
    for (int i = 0; i < kAxes; ++i) {
        taken[i] = wordTaken(statement, i);
        w[i] = taken[i] ? statement.word(i) * (i < kLinearAxes ? unitFactor : 1.0) : 0.0;
    }
    const bool rtcp = machineParam(::kMotionParam, ::kRtcpOnItem).toBool();
    if (rtcp || kinematicsLocked())
        presetWithRtcp(statement, target, w, taken);
    else
        presetWithoutRtcp(statement, target, w, taken);
}

void VORN1System::presetWithRtcp(const BlockStatementStruct &statement, int target, const double w[6],
                                 const bool taken[6])
{
    const int distance = statement.groupCodes[GroupDistance];
    if (distance != kAbsoluteCode && distance != kIncrementalCode)
        return;
    double record[kAxes], previous[kAxes], shift[kAxes], fixed[kAxes];
    machine::workRecord(target, record);
    machine::workRecord(statement.previousGroupCodes[GroupWorkOffset] - kFirstWorkCode, previous);
    machine::localShiftItems(shift);
    machine::fixedShifts(fixed);
    for (int i = 0; i < kAxes; ++i) {
        if (!taken[i])
            record[i] = previous[i];
        else if (distance == kAbsoluteCode)
            record[i] = machinePosition[i] - w[i] - fixed[i] - shift[i] - toolOffset[i];
        else
            record[i] -= w[i];
    }
    storeMachineParamDoubles(machine::kWorkOffsetFirstParam + target, 0, kAxes, record);
}

// Without RTCP the new origin is the joint position minus the target, taken through the
// forward chain; the model's machine position follows the reverse chain of that origin.
void VORN1System::presetWithoutRtcp(const BlockStatementStruct &statement, int target, const double w[6],
                                    const bool taken[6])
{
    const bool absolute = statement.groupCodes[GroupDistance] == kAbsoluteCode;
    double shown[kAxes], shift[kAxes], fixed[kAxes], e[kAxes];
    machine::coordinateItems(::kMachineShownItem, shown);
    machine::localShiftItems(shift);
    machine::fixedShifts(fixed);
    for (int i = 0; i < kAxes; ++i) {
        const double d = shown[i] - fixed[i];
        const double u = machinePosition[i] - workOffset[i] - fixed[i] - shift[i] - toolOffset[i];
        const double wanted = !taken[i] ? u : (absolute ? w[i] : u + w[i]);
        e[i] = d - wanted;
    }
    const float angles[kLinearAxes] = {float(e[3]), float(e[4]), float(e[5])};
    float origin[kLinearAxes] = {float(e[0]), float(e[1]), float(e[2])};
    Forwardkinematics(origin, angles, 2, 0);
    double record[kAxes];
    for (int i = 0; i < kAxes; ++i)
        record[i] = i < kLinearAxes ? double(origin[i]) : e[i];
    storeMachineParamDoubles(machine::kWorkOffsetFirstParam + target, 0, kAxes, record);

    double o[kLinearAxes];
    for (int i = 0; i < kLinearAxes; ++i)
        o[i] = record[i] + shift[i];
    float r[kLinearAxes] = {float(o[0]), float(o[1]), float(o[2])};
    Reversekinematics(r, angles, 2, 0);
    for (int i = 0; i < kLinearAxes; ++i)
        machinePosition[i] = shown[i] - (double(r[i]) - o[i] - toolOffset[i]);
}
