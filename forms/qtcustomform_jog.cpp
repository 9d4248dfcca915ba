// Simulated jog: while the machine interpreter simulates and runs no program, each form's
// tick moves the machine coordinates of #300 by the held jog keys and recomputes the derived
// coordinate blocks, as the controller's position reports do when one is connected.
#include "forms/qtcustomform.h"
#include "forms/openforms.h"

#include "machine/vorn1system.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "forms/constants.h"
#include "machine/machineparams.h"

#include <cmath>
#include <limits>

using namespace forms;

namespace {

double lockedDouble(int number, int item) { return paramHandleValueLocked(ParamHandle(number, item)).toDouble(); }

// What one tick reads of the table, taken under one lock.
struct JogInputs {
    double speed[kAxisCount] = {};  // units per minute
    bool negative[kAxisCount] = {};
    bool positive[kAxisCount] = {};
    double machine[kAxisCount] = {};
    double axisCentre[kAxisCount] = {};
    double toolOffset[kAxisCount] = {};
    double work[kAxisCount] = {};
    double localShift[kAxisCount] = {};
    double gear[kAxisCount] = {};
    int workSystem = 0;
    int lengthCode = 0;
    int lengthNumber = 0;
    int lengthPlane = 0;
};

bool jogActive()
{
    if (runMode == kContainerRunMode)
        return false;
    return ParamHandle(kRunFlagsParam, kSimulationItem).toBool()
           && !ParamHandle(kRunFlagsParam, kRunRequestItem).toBool();
}

JogInputs readJogInputs()
{
    JogInputs in;
    std::lock_guard<std::mutex> lock(paramMutex);
    const int card = controllerGroupNumberLocked(kCardControlBaseItem);
    const int firstAxisGroup = controllerGroupNumberLocked(kAxisGroupBaseItem);
    const bool lowSpeed = paramHandleValueLocked(ParamHandle(card, kJogSpeedChoiceItem)) == QVariant(0);
    const int speedItem = lowSpeed ? kJogSpeedLowItem : kJogSpeedHighItem;
    in.workSystem = paramHandleValueLocked(ParamHandle(kMotionStatusParam, kCurrentWorkOffsetItem)).toInt();
    in.lengthCode = paramHandleValueLocked(ParamHandle(kMotionStatusParam, kCurrentLengthCodeItem)).toInt();
    in.lengthNumber = paramHandleValueLocked(ParamHandle(kMotionStatusParam, kCurrentLengthNumberItem)).toInt();
    in.lengthPlane = paramHandleValueLocked(ParamHandle(kMotionStatusParam, kCurrentLengthPlaneItem)).toInt();
    const bool workSystemKnown = in.workSystem >= 0 && in.workSystem < kWorkOffsetCount;
    for (int i = 0; i < kAxisCount; ++i) {
        in.speed[i] = lockedDouble(firstAxisGroup + i, speedItem);
        in.negative[i] = paramHandleValueLocked(ParamHandle(card, 2 * i + 1)).toInt() > 0;
        in.positive[i] = paramHandleValueLocked(ParamHandle(card, 2 * i + 2)).toInt() > 0;
        in.machine[i] = lockedDouble(kCoordinatesParam, kMachineCoordItem + i);
        in.axisCentre[i] = lockedDouble(kFixedShiftParam, i);
        in.toolOffset[i] = lockedDouble(kFixedShiftParam, kToolCoordinateFirstItem + i);
        in.work[i] = workSystemKnown ? lockedDouble(kWorkOffsetFirstParam + in.workSystem, i) : 0.0;
        in.localShift[i] = lockedDouble(kLocalShiftParam, i);
        in.gear[i] = lockedDouble(kGearRatioParam, i);
    }
    return in;
}

// Display quantisation to whole pulses: (nearest int32 of x * ratio) / ratio, halves away
// from zero. A ratio of 0, a value that is not finite or one outside the 32-bit range is
// shown unquantised rather than divided by zero or converted out of range.
double quantise(double x, double ratio)
{
    const double scaled = std::round(x * ratio);
    if (ratio == 0.0 || !std::isfinite(scaled) || scaled < std::numeric_limits<qint32>::min()
        || scaled > std::numeric_limits<qint32>::max())
        return x;
    return static_cast<qint32>(scaled) / ratio;
}

void storeLocked(int item, const QVariant &value) { paramHandleStoreLocked(ParamHandle(kCoordinatesParam, item), value); }

// Moves the machine coordinates by the held keys: speed x 0.04 s / 60 per tick, a constant
// travel, so a late tick moves less. The negative key wins when both keys of an axis are held.
void moveAxes(JogInputs &in, bool moved[kAxisCount])
{
    for (int i = 0; i < kAxisCount; ++i) {
        const double step = in.speed[i] * kTickSeconds / kSpeedSecondsPerMinute;
        // A speed that is not a number must not carry NaN into the machine position.
        const double travel = std::isfinite(step) ? step : 0.0;
        if (in.negative[i])
            in.machine[i] -= travel;
        else if (in.positive[i])
            in.machine[i] += travel;
        moved[i] = in.negative[i] || in.positive[i];
    }
}

// The blocks derived from the machine coordinates.
struct DerivedBlocks {
    double tool[kAxisCount] = {};
    double joint[kAxisCount] = {};
    double jointOffset[kAxisCount] = {};
    float rtcp[kLinearAxisCount] = {};
};

DerivedBlocks deriveBlocks(const JogInputs &in)
{
    DerivedBlocks out;
    machineSystem.toolOffsetVector(in.lengthCode, in.lengthNumber, in.lengthPlane, out.tool);
    for (int j = 0; j < kAxisCount; ++j)
        out.joint[j] = in.machine[j] - in.axisCentre[j] - in.toolOffset[j] - in.work[j] - in.localShift[j];
    machineSystem.rtcpCompensationForFrame(in.workSystem, out.tool, out.jointOffset, 0);
    double origin[kLinearAxisCount];
    for (int j = 0; j < kLinearAxisCount; ++j) {
        origin[j] = in.work[j] + in.localShift[j];
        out.rtcp[j] = static_cast<float>(out.joint[j] + origin[j]);
    }
    const float angles[3] = {float(in.machine[3]), float(in.machine[4]), float(in.machine[5])};
    machineSystem.computeForwardKinematics(out.rtcp, angles[0], angles[1], angles[2], origin, out.tool, 1);
    return out;
}

// Caller holds paramMutex.
void storeDerivedBlocks(const JogInputs &in, const DerivedBlocks &d)
{
    for (int j = 0; j < kAxisCount; ++j) {
        const bool linear = j < kLinearAxisCount;
        const double work = linear ? d.joint[j] - d.jointOffset[j] : d.joint[j];
        const double workShown =
            linear ? work - d.tool[j] : in.machine[j] - in.work[j] - in.toolOffset[j] - in.axisCentre[j];
        storeLocked(kJointCoordItem + j, d.joint[j]);
        storeLocked(kJointOffsetCoordItem + j, d.jointOffset[j]);
        storeLocked(kWorkCoordItem + j, work);
        storeLocked(kMachineShownItem + j, quantise(in.machine[j], in.gear[j]));
        storeLocked(kWorkShownItem + j, quantise(workShown, in.gear[j]));
        const double rtcp = linear ? double(d.rtcp[j]) : d.joint[j];
        storeLocked(kRtcpWorkCoordItem + j, rtcp);
        storeLocked(kRtcpShownItem + j, quantise(rtcp, in.gear[j]));
    }
}

// Open forms in construction order; GUI thread only.
QList<const QtCustomForm *> &openForms()
{
    static QList<const QtCustomForm *> forms;
    return forms;
}

} // namespace

void registerOpenForm(const QtCustomForm *form) { openForms().append(form); }

void unregisterOpenForm(const QtCustomForm *form) { openForms().removeAll(form); }

// Every form ticks, but the axes move one step per 40 ms however many forms are open: the
// oldest main form jogs, or, without a main form, the oldest open form.
bool QtCustomForm::drivesSimulatedJog() const
{
    const QList<const QtCustomForm *> &forms = openForms();
    for (const QtCustomForm *form : forms) {
        if (form->mode == kMainFormMode)
            return form == this;
    }
    return !forms.isEmpty() && forms.first() == this;
}

// Reads and kinematics run without the table's lock (the machine's operations take it
// themselves); the stores then go in under one lock, without the change dispatch.
void QtCustomForm::simulateJog()
{
    if (!jogActive() || !drivesSimulatedJog())
        return;
    JogInputs in = readJogInputs();
    bool moved[kAxisCount] = {};
    moveAxes(in, moved);
    // Only seven work-offset records exist: another work system moves the axes but leaves
    // the derived blocks as they are.
    const bool workSystemKnown = in.workSystem >= 0 && in.workSystem < kWorkOffsetCount;
    DerivedBlocks derived;
    if (workSystemKnown)
        derived = deriveBlocks(in);

    std::lock_guard<std::mutex> lock(paramMutex);
    for (int i = 0; i < kAxisCount; ++i) {
        if (moved[i])
            storeLocked(kMachineCoordItem + i, in.machine[i]);
    }
    if (workSystemKnown)
        storeDerivedBlocks(in, derived);
}
