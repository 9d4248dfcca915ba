/*
 * Overwrites each record in place under a single lock, once the shared-memory override has been
 * cleared.
 */
#include "paramtable.h"

#include "param/paramsharemem.h"
#include "param/systemparam.h"

namespace vornvtest {

void resetParamTable()
{
    setParamShareMemory(nullptr);
    std::lock_guard<std::mutex> lock(paramMutex);
    for (SystemParamStruct &record : systemParam)
        record = SystemParamStruct();
}

} // namespace vornvtest
