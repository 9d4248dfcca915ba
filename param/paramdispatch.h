#pragma once
// The parameter change dispatcher: what writing a parameter must also do (command packets,
// link signals, Modbus, the 3D view, the "ShareMem" mirror). The actions themselves belong
// to the levels above; the shell installs them as ParamHooks::dispatchChange.
#include <QVariant>

// Runs before a write of the attribute "value" (item -1, value already converted) or
// "item" (the item index, value as given) is stored, so it sees the old stored value.
// Called with paramMutex held by setParamAttribute; other callers get a locked section of
// their own. Actions that wait for another thread run after the unlock.
void dispatchParamChange(int number, int item, QVariant &value);
