// Spindle, coolant and lubrication switched at a synchronisation point. Each operation returns
// the delay (s) the machine needs before the program goes on; the caller turns it into a dwell.
#include "machine/vorn1system.h"

#include "machine/machineparams.h"
#include "param/paramnumbers.h"
#include "param/runmode.h"

#include <QElapsedTimer>
#include <chrono>
#include <thread>

namespace {

int spindleItem(int item) { return machineParam(kSpindleParam, item).toInt(); }
double spindleDelay(int item) { return machineParam(kSpindleParam, item).toDouble(); }

// An output is at its active level when switched on and at the other level when off.
bool outputLevel(bool on, int activeLevel) { return on ? activeLevel == 1 : activeLevel != 1; }

} // namespace

// Stores the requested code and speed, then takes one of two routes: the servo interface sends a
// single servo command, the others switch the direction outputs and then the speed output. When
// the code is a macro or the run mode is kContainerMode, it returns 0 before anything is stored.
double VORN1System::setSpindle(int code, double speedRpm)
{
    if (isSpindleCodeMacro() || runMode == kContainerMode)
        return 0.0;
    storeMachineParam(kMotionStatusParam, machine::kSpindleCodeItem, code);
    // Stop is stored as speed 0 whatever speedRpm holds. The speed used further down is read back
    // from the parameter, not taken from the argument.
    storeMachineParam(kSpindleParam, machine::kSpindleSpeedItem, code == machine::kSpindleStop ? 0.0 : speedRpm);
    const double desiredRpm = machineParam(kSpindleParam, machine::kSpindleSpeedItem).toDouble();
    const int interface = spindleItem(kSpindleInterfaceItem);
    if (interface == machine::kServoSpindleInterface) {
        double delay = 0.0;
        // Rewritten on every servo call, so any code other than rigid tapping clears the flag
        // again.
        storeMachineParam(kMotionParam, ::kRigidTapItem, code == machine::kRigidTapping);
        // Rigid tapping keeps its speed in an item of its own and returns no delay. Start and
        // reverse take the start delay, any remaining code the stop delay.
        if (code == machine::kRigidTapping)
            storeMachineParam(kMotionParam, machine::kRigidTapSpeedItem, desiredRpm);
        else
            delay = spindleDelay(code == machine::kSpindleStart || code == machine::kSpindleReverse
                                     ? machine::kSpindleStartDelayItem
                                     : machine::kSpindleStopDelayItem);
        sendServoSpindle(code, float(desiredRpm));
        return delay;
    }
    // Port items count from 1, and 0 or less means no output is assigned: port 3 is sent as output
    // 2.
    const int clockwise = spindleItem(machine::kClockwisePortItem);
    const int counterClockwise = spindleItem(machine::kCounterClockwisePortItem);
    const bool anyPort = clockwise > 0 || counterClockwise > 0;
    double delay = 0.0;
    // Other codes leave the direction outputs alone and return no delay, yet the speed is still
    // sent below.
    if (code == machine::kSpindleStart || code == machine::kSpindleReverse || code == machine::kSpindleStop) {
        const bool clockwiseOn = code == machine::kSpindleStart;
        const bool counterClockwiseOn = code == machine::kSpindleReverse;
        // Each assigned output is written whichever code came in, so a direction code also puts
        // the opposite output at its off level, and stop puts both there.
        if (clockwise > 0)
            sendOutput(clockwise - 1, outputLevel(clockwiseOn, spindleItem(machine::kClockwiseLevelItem)));
        if (counterClockwise > 0)
            sendOutput(counterClockwise - 1,
                       outputLevel(counterClockwiseOn, spindleItem(machine::kCounterClockwiseLevelItem)));
        // Without a direction port nothing was switched here, so there is no delay to wait out.
        if (anyPort)
            delay = spindleDelay(code == machine::kSpindleStop ? machine::kSpindleStopDelayItem
                                                               : machine::kSpindleStartDelayItem);
    }
    outputSpindleSpeed();
    // Only the PWM interface waits here. The outcome of the wait does not change the delay
    // returned.
    if (interface == machine::kPwmSpindleInterface)
        waitForSpindleReady();
    return delay;
}

// The controller reports the PWM output adjusted in its status reports. The wait is bounded:
// a controller that stays online but never reports it ends the run with an error.
void VORN1System::waitForSpindleReady()
{
    spindleReadyFlag = 0;
    QElapsedTimer waited;
    waited.start();
    while (spindleReadyFlag.load() != 1) {
        // An interruption ends the wait early without reporting a timeout.
        if (waitInterruption() != WaitEnd::Done)
            return;
        if (waited.elapsed() > spindleReadyLimitMs.load()) {
            reportControllerTimeout("spindle ready");
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(machine::kSpindleReadyPollMs));
    }
}

// Shared by coolant and lubrication: number selects the parameter group that holds the port, the
// active level and both delays. Port 0 means no output, so nothing is sent and the delay is 0.
double VORN1System::switchOutput(int number, int delayOnItem, int delayOffItem, bool on)
{
    const int port = machineParam(number, machine::kSwitchPortItem).toInt();
    if (port == 0)
        return 0.0;
    // With level item 1, on sends true and off sends false. With level item 0 the two are swapped.
    sendOutput(port - 1, outputLevel(on, machineParam(number, machine::kSwitchLevelItem).toInt()));
    return machineParam(number, on ? delayOnItem : delayOffItem).toDouble();
}

// A coolant code that is a macro leaves the output untouched and adds no delay.
double VORN1System::setCoolant(bool on)
{
    if (isCoolantCodeMacro())
        return 0.0;
    return switchOutput(::kCoolantParam, machine::kSwitchOnDelayItem, machine::kSwitchOffDelayItem, on);
}

// Same path as coolant, with its own macro test and parameter group.
double VORN1System::setLubrication(bool on)
{
    if (isLubricationCodeMacro())
        return 0.0;
    return switchOutput(::kLubricationParam, machine::kSwitchOnDelayItem, machine::kSwitchOffDelayItem, on);
}
