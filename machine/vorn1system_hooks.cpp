// Remote calls on other instances and the operator forms of the machine interpreter. The bus
// client sits above the machine and is reached through the shell's hooks; the form is shown
// by the main window's tick, which the program thread waits for.
#include "machine/vorn1system.h"

#include "interp/language/languageconstants.h"
#include "machine/machinebuiltins.h"
#include "platform/applicationfolder.h"

#include <chrono>
#include <thread>

using gcode::ResultDone;
using gcode::ResultPaused;
using gcode::ResultTerminated;
using machine::kFormPollMs;

// The moves before a remote call are queued first; a pause or termination found there does
// not hold the call back.
int VORN1System::callRemoteParser(const QVariantList &arguments)
{
    flushSmallSegments(true);
    const MachineBuiltinHooks hooks = machineBuiltinHooks();
    return hooks.callRemoteParser ? hooks.callRemoteParser(arguments) : 0;
}

int VORN1System::setRemoteParam(const QVariantList &arguments)
{
    flushSmallSegments(true);
    const MachineBuiltinHooks hooks = machineBuiltinHooks();
    return hooks.setRemoteParam ? hooks.setRemoteParam(arguments) : -1;
}

QVariant VORN1System::getRemoteParam(const QVariantList &arguments)
{
    flushSmallSegments(true);
    const MachineBuiltinHooks hooks = machineBuiltinHooks();
    return hooks.getRemoteParam ? hooks.getRemoteParam(arguments) : QVariant(-1);
}

// A form outside the application folder is refused without being shown, as the operator's
// refusal would be. The wait ends with the dialog, or at once on termination: the request is
// then withdrawn and the open dialog, if any, no longer answers it.
int VORN1System::showDialog(const QString &path)
{
    if (!realRun)
        return ResultDone;
    const int flushed = flushSmallSegments(true);
    if (flushed != 0)
        return flushed;
    const QString fullPath = applicationFilePath(path);
    if (fullPath.isEmpty()) {
        qWarning("VORN1System: form %s lies outside the application folder", qPrintable(path));
        setRunFlag(kPauseItem, true);
        return ResultPaused;
    }
    formPath = fullPath;
    formRequest.store(true, std::memory_order_release);
    while (formRequest.load(std::memory_order_acquire)) {
        if (runFlagOn(kRunTerminatedItem) || workerStop.load()) {
            formRequest.store(false, std::memory_order_release);
            return ResultTerminated;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kFormPollMs));
    }
    if (!formResult.load(std::memory_order_acquire)) {
        setRunFlag(kPauseItem, true);
        return ResultPaused;
    }
    return ResultDone;
}
