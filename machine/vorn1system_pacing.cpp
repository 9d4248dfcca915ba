// Run-time pacing of the simulated interpolation: a short pause whenever the simulated run
// time has moved on by more than the simulation rate allows since the last pause.
#include "machine/vorn1system.h"

#include "param/paramnumbers.h"

#include <QTime>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace {

int runTimeMs()
{
    const QTime time = ParamHandle(kMotionStatusParam, kRunTimeItem).value().toTime();
    return time.isValid() ? time.msecsSinceStartOfDay() : -1;
}

} // namespace

// Segment thread only: the mark and the flag are its own.
void VORN1System::onInterpolationTime(const double[7])
{
    const int current = runTimeMs();
    if (interpolationTimeFlag) {
        interpolationTimeMarkMs = current;
        interpolationTimeFlag = false;
        std::this_thread::sleep_for(std::chrono::milliseconds(machine::kPacingPauseMs));
        return;
    }
    const int now = current < 0 ? 0 : current;
    const int elapsedMs = interpolationTimeMarkMs < 0 ? now : now - interpolationTimeMarkMs;
    const double rate = ParamHandle(kRunFlagsParam, kSimulationRateItem).toDouble();
    const double limitMs = rate == machine::kFullSimulationRate ? double(machine::kSlackPacingMs)
                                                                  : rate * machine::kPacingMsPerRatePercent;
    if (std::abs(elapsedMs) > limitMs)
        interpolationTimeFlag = true;
}
