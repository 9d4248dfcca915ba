/*
 * Reads, writes and resizes the shared systemParam records under paramMutex. Public calls pass
 * their work to withParamLock, which takes the mutex unless this thread already has a write
 * section open. Helpers ending in Locked take no lock and rely on the caller holding it. Several
 * functions check the group number first and answer an invalid one with 0, an empty record or no
 * action.
 */
#include "machine/machineparams.h"

#include "machine/constants.h"
#include "machine/machinegroups.h"
#include "param/paramdispatch_deferred.h"
#include "param/paramgroups.h"
#include "param/systemparam.h"

namespace {

bool validNumber(int number) { return number >= 0 && number < kParamCount; }

// Runs `body` with paramMutex held: directly when this thread is inside a write.
template <typename Body>
auto withParamLock(Body body)
{
    // std::mutex is not recursive, so locking again inside an open write section could deadlock.
    if (ParamWriteSection::isOpenOnThisThread())
        return body();
    std::lock_guard<std::mutex> lock(paramMutex);
    return body();
}

} // namespace

QVariant machineParam(int number, int item)
{
    return withParamLock([&] { return paramHandleValueLocked(ParamHandle(number, item)); });
}

bool storeMachineParam(int number, int item, const QVariant &value)
{
    return withParamLock([&] { return paramHandleStoreLocked(ParamHandle(number, item), value); });
}

int machineParamItemListSize(int number)
{
    if (!validNumber(number))
        return 0;
    return withParamLock([&] { return systemParam[number].item.size(); });
}

int machineParamItemCount(int number)
{
    if (!validNumber(number))
        return 0;
    return withParamLock([&] { return paramItemCount(systemParam[number]); });
}

int machineParamItemVersion(int number, int item)
{
    if (!validNumber(number))
        return 0;
    return withParamLock([&] {
        const QVector<qint32> &versions = systemParam[number].itemversion;
        // An item without a version entry reports 0, the same as an invalid group.
        return item >= 0 && item < versions.size() ? versions.at(item) : 0;
    });
}

SystemParamStruct machineParamRecord(int number)
{
    if (!validNumber(number))
        return SystemParamStruct();
    // The lambda returns by value, so the record is copied while the lock is held.
    return withParamLock([&] { return systemParam[number]; });
}

void resizeMachineParamGroup(int number, int count)
{
    if (!validNumber(number))
        return;
    withParamLock([&] { resizeParamGroup(number, count); });
}

void machineParamDoubles(int number, int first, int count, double *out)
{
    withParamLock([&] { paramItemDoublesLocked(number, first, count, out); });
}

int machineParamVersion(int number)
{
    if (!validNumber(number))
        return 0;
    return withParamLock([&] { return systemParam[number].version; });
}

void storeMachineParamDoubles(int number, int first, int count, const double *values)
{
    // One lock spans the loop, so other lock holders never see half the values.
    withParamLock([&] {
        for (int k = 0; k < count; ++k)
            paramHandleStoreLocked(ParamHandle(number, first + k), values[k]);
    });
}

// Call only with paramMutex held; an invalid stored value falls back to the factory number.
int controllerGroupNumberLocked(int baseItem)
{
    const QVariant number = paramHandleValueLocked(ParamHandle(machine::kControllerGroupsParam, baseItem));
    return number.isValid() ? number.toInt() : machinegroups::factoryControllerGroup(baseItem);
}

int controllerGroupNumber(int baseItem)
{
    return withParamLock([&] { return controllerGroupNumberLocked(baseItem); });
}
