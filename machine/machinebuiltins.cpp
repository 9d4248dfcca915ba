/*
 * Keeps one process-wide set of hooks behind a mutex; the getter returns a copy, so callers run
 * hooks without holding the lock.
 */
#include "machine/machinebuiltins.h"

#include <mutex>

namespace {

std::mutex hooksMutex;

MachineBuiltinHooks &installedHooks()
{
    static MachineBuiltinHooks hooks;
    return hooks;
}

} // namespace

void setMachineBuiltinHooks(MachineBuiltinHooks hooks)
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    installedHooks() = std::move(hooks);
}

MachineBuiltinHooks machineBuiltinHooks()
{
    std::lock_guard<std::mutex> lock(hooksMutex);
    return installedHooks();
}
