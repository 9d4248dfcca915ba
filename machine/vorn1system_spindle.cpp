// Spindle speed output and override: servo drive, PWM duty or multi-step outputs.
#include "param/runmode.h"
#include "machine/commandpacket.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"

#include <cmath>

namespace {

int spindleInterface() { return machineParam(kSpindleParam, kSpindleInterfaceItem).toInt(); }

} // namespace

void VORN1System::sendServoSpindle(int code, float speedRpm)
{
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpServoSpindle).u8(code).f32(speedRpm).data());
}

void VORN1System::setSpindleSpeed(int code, double speedRpm)
{
    // In container mode neither the parameters nor the output change.
    if (runMode == kContainerMode)
        return;
    // Code and speed are stored first because outputSpindleSpeed reads the speed back from the
    // parameters.
    storeMachineParam(kMotionStatusParam, machine::kSpindleCodeItem, code);
    storeMachineParam(kSpindleParam, machine::kSpindleSpeedItem, speedRpm);
    if (spindleInterface() != machine::kServoSpindleInterface) {
        outputSpindleSpeed();
        return;
    }
    constexpr int kRigidTapCode = 29;
    // Written on every servo command, so any code other than 29 ends the rigid tapping state.
    storeMachineParam(kMotionParam, ::kRigidTapItem, code == kRigidTapCode);
    if (code == kRigidTapCode)
        storeMachineParam(kMotionParam, machine::kRigidTapSpeedItem, speedRpm);
    sendServoSpindle(code, float(speedRpm));
}

// Speed s = override% x desired / 100, limited to the maximum. A maximum or base frequency
// of 0 has no defined duty or step level: nothing is sent then.
void VORN1System::outputSpindleSpeed()
{
    const int statusGroup = controllerGroupNumber(machine::kCardStatusBaseItem);
    if (machineParamItemListSize(statusGroup) == 0)
        return;
    const double overridePercent = machineParam(statusGroup, ::kCardSpindleRateItem).toDouble();
    const double maxRpm = machineParam(kSpindleParam, machine::kSpindleMaxSpeedItem).toDouble();
    double speed = overridePercent * machineParam(kSpindleParam, machine::kSpindleSpeedItem).toDouble() / 100.0;
    // With 120% of 10000 and a maximum of 8000, 12000 is cut to 8000.
    if (speed > maxRpm)
        speed = maxRpm;
    const int interface = spindleInterface();
    if (interface == machine::kPwmSpindleInterface) {
        const int frequencyHz = machineParam(kSpindleParam, machine::kPwmFrequencyItem).toInt();
        if (frequencyHz == 0 || !(maxRpm > 0.0))
            return;
        // The integer quotient is the PWM period in clock counts. With 1000 counts, 6000 of 12000
        // rpm gives a duty of 500.
        const double duty = std::trunc(speed * double(machine::kPwmClockHz / frequencyHz) / maxRpm);
        if (std::isfinite(duty))
            sendPwmDuty(int(duty));
    } else if (interface == machine::kMultiStepSpindleInterface) {
        storeMachineParam(kMotionStatusParam, ::kCurrentSpindleSpeedItem, speed);
        if (!(maxRpm > 0.0))
            return;
        // The limit of 30 keeps 1 << steps within an int.
        const int steps = qBound(0, machineParam(kSpindleParam, machine::kMultiStepCountItem).toInt(), 30);
        const double level = std::trunc(speed * double(1 << steps) / maxRpm);
        // The level becomes a binary pattern over the ports. With 4 steps, half speed gives 8, so
        // only the fourth port is active; full speed would give 16 and is held at 15.
        const int mask = level < 0 ? 0 : level >= double(1 << steps) ? (1 << steps) - 1 : int(level);
        const bool activeHigh = machineParam(kSpindleParam, machine::kMultiStepLevelItem).toInt() == 1;
        for (int i = 0; i < steps && i < machine::kMaxMultiStepPorts; ++i) {
            // Port parameters count from 1 and outputs from 0; a port of 0 or less is not wired.
            // With active low outputs every bit is inverted.
            const int port = machineParam(kSpindleParam, machine::kMultiStepPort1Item + i).toInt();
            if (port > 0)
                sendOutput(port - 1, ((mask >> i) & 1) ? activeHigh : !activeHigh);
        }
    }
}

void VORN1System::sendSpindleOverride(float percent)
{
    if (!isOnline())
        return;
    // Outside the servo drive the argument is not used: the speed is computed again with the
    // override the controller reports.
    if (spindleInterface() != machine::kServoSpindleInterface) {
        outputSpindleSpeed();
        return;
    }
    // The servo spindle is addressed as an axis, and without a channel for it nothing is sent.
    const int channel = physicalChannel(machineParam(kSpindleParam, kServoSpindleAxisItem).toInt());
    if (channel >= 0)
        emitPacket(CommandPacket(machine::kOpCommand36).u8(channel).i32(rateToPeriod(percent)).data());
}
