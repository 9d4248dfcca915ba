// The run-state watchdog: forms, scripts, the link and the bus only raise reset and pause
// requests in the run flags; this thread turns them into the termination and pause states
// that the parse, the planner and the consumer react to.
#include "interp/language/gexecute.h"

#include "interp/language/languageconstants.h"
#include "param/parselist.h"

#include <chrono>
#include <mutex>
#include <thread>

using namespace gcode;

// Sleeps in short steps so that a stop request is seen within one step; false once stopped.
bool GExecute::sleepUnlessStopped(int periodMs)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(periodMs);
    while (!workerStop.load()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= until)
            return true;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(until - now,
                                                                                  std::chrono::milliseconds(kRunLoopIdleMs)));
    }
    return false;
}

// A handled request stays visible (item 0) while the consumer still works on the queue.
void GExecute::watchRunState()
{
    while (sleepUnlessStopped(kWatchdogPeriodMs)) {
        const bool handledShown = runFlagOn(kRequestHandledItem);
        if (handledShown && consumerIdle.load() == 0)
            continue;
        if (handledShown)
            setRunFlag(kRequestHandledItem, false);
        setRunFlag(kRequestHandledItem, checkRunState());
    }
}

// Reset wins over a pause raised in the same period; the pause request stays for the next.
// Each request is read and cleared under one hold of the table lock, so a request raised
// meanwhile is never cleared unseen.
bool GExecute::checkRunState()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    if (paramHandleBoolLocked(runFlag(kResetRequestItem))) {
        paramHandleStoreLocked(runFlag(kResetRequestItem), QVariant(false));
        paramHandleStoreLocked(runFlag(kRunTerminatedItem), QVariant(true));
        if (paramHandleBoolLocked(runFlag(kRunRequestItem)))
            paramHandleStoreLocked(runFlag(kPauseItem), QVariant(false));
        return true;
    }
    if (paramHandleBoolLocked(runFlag(kPauseRequestItem))) {
        paramHandleStoreLocked(runFlag(kPauseRequestItem), QVariant(false));
        paramHandleStoreLocked(runFlag(kPauseItem), QVariant(true));
        return true;
    }
    return false;
}

// Values equal to a limit are inside. While an error is pending nothing more is reported,
// so one violation gives one report.
void GExecute::checkSoftLimit(const PARSELIST *segment, int axis, double machineValue)
{
    if (!segment || axis < 0 || axis >= kBlockAxisCount || lastErrorCode.load() != 0)
        return;
    bool on;
    double lower;
    double upper;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        on = paramHandleBoolLocked(ParamHandle(kAxisSoftLimitParam, axis));
        lower = paramHandleDoubleLocked(ParamHandle(kAxisSoftLimitParam, kBlockAxisCount + axis));
        upper = paramHandleDoubleLocked(ParamHandle(kAxisSoftLimitParam, 2 * kBlockAxisCount + axis));
    }
    if (on && (machineValue < lower || machineValue > upper))
        reportError(kSoftLimitErrorBase + axis, segment->block.line, segment->block.position, currentFilePath());
}
