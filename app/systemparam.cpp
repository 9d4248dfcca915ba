/*
 * Reads and stores parameter values through handles, where item -1 means the record's own value
 * and 0 upwards an entry of its item list. The Locked functions expect paramMutex to be held; the
 * ParamHandle methods take it themselves, so calling them with it held would deadlock, as
 * std::mutex is not recursive.
 */
#include "app/systemparam.h"

#include "app/paramsharemem.h"

// shareMem and systemParam are defined with the other process-wide objects in
// processobjects.cpp, whose order is the construction order. The mutex needs no construction.
std::mutex paramMutex;

static bool validNumber(int number) { return number >= 0 && number < kParamCount; }

QVariant paramHandleValueLocked(const ParamHandle &handle)
{
    if (!validNumber(handle.number))
        return QVariant();
    const SystemParamStruct &record = systemParam[handle.number];
    if (handle.item == -1)
        return record.value;
    if (handle.item < 0 || handle.item >= record.item.size())
        return QVariant();
    return record.item.at(handle.item);
}

bool paramHandleStoreLocked(const ParamHandle &handle, const QVariant &v)
{
    if (!validNumber(handle.number))
        return false;
    SystemParamStruct &record = systemParam[handle.number];
    if (handle.item == -1) {
        record.value = v;
        return true;
    }
    // A store never grows the list: with 3 items, item 3 is refused and nothing changes.
    if (handle.item < 0 || handle.item >= record.item.size())
        return false;
    record.item[handle.item] = v;
    return true;
}

bool ParamHandle::isValid() const
{
    if (!validNumber(number))
        return false;
    if (item == -1)
        return true;
    // Another thread may resize the list, so its size is read under the lock.
    std::lock_guard<std::mutex> lock(paramMutex);
    return item >= 0 && item < systemParam[number].item.size();
}

QVariant ParamHandle::value() const
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramHandleValueLocked(*this);
}

void ParamHandle::store(const QVariant &v) const
{
    std::lock_guard<std::mutex> lock(paramMutex);
    paramHandleStoreLocked(*this, v);
}
