#include "param/systemparam.h"

#include "param/paramsharemem.h"

// shareMem and systemParam are defined with the other process-wide objects in
// processobjects.cpp, whose order is the construction order. The mutex needs no construction.
std::mutex paramMutex;

static bool validNumber(int number) { return number >= 0 && number < kParamCount; }

// The value or item in place, null when the handle does not resolve. Caller holds the lock.
static const QVariant *slotLocked(const ParamHandle &handle)
{
    if (!validNumber(handle.number))
        return nullptr;
    const SystemParamStruct &record = systemParam[handle.number];
    if (handle.item == -1)
        return &record.value;
    if (handle.item < 0 || handle.item >= record.item.size())
        return nullptr;
    return &record.item.at(handle.item);
}

QVariant paramHandleValueLocked(const ParamHandle &handle)
{
    const QVariant *v = slotLocked(handle);
    return v ? *v : QVariant();
}

// Settings and flags are read at every use, many times per block: the plain number types are
// converted without a copy of the QVariant; the results equal QVariant's own conversions.
double paramHandleDoubleLocked(const ParamHandle &handle)
{
    const QVariant *v = slotLocked(handle);
    return v ? paramVariantToDouble(*v) : 0.0;
}

int paramHandleIntLocked(const ParamHandle &handle)
{
    const QVariant *v = slotLocked(handle);
    return v ? paramVariantToInt(*v) : 0;
}

bool paramHandleBoolLocked(const ParamHandle &handle)
{
    const QVariant *v = slotLocked(handle);
    return v ? paramVariantToBool(*v) : false;
}

void paramItemDoublesLocked(int number, int first, int count, double *out)
{
    // The list is looked up once: the frame offsets read here several times per block.
    const QVariant *items = nullptr;
    int size = 0;
    if (validNumber(number)) {
        const QVector<QVariant> &list = systemParam[number].item;
        items = list.constData();
        size = list.size();
    }
    for (int k = 0; k < count; ++k) {
        const int i = first + k;
        out[k] = i >= 0 && i < size ? paramVariantToDouble(items[i]) : 0.0;
    }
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

double ParamHandle::toDouble() const
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramHandleDoubleLocked(*this);
}

int ParamHandle::toInt() const
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramHandleIntLocked(*this);
}

bool ParamHandle::toBool() const
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramHandleBoolLocked(*this);
}
