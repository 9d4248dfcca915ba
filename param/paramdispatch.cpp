#include "param/paramdispatch.h"

#include "param/constants.h"
#include "param/paramdispatch_deferred.h"
#include "param/paramhooks.h"

void dispatchParamChange(int number, int item, QVariant &value)
{
    const auto dispatch = paramHooks().dispatchChange;
    if (!dispatch || number < 0 || number >= kParamCount)
        return;
    if (ParamWriteSection::isOpenOnThisThread()) {
        dispatch(number, item, value);
        return;
    }
    // Callers outside a write (the project readers) get the same lock and deferral.
    ParamWriteSection section;
    dispatch(number, item, value);
}
