#include "forms/childinstancebuiltins.h"

#include "forms/unbuiltlog.h"
#include "script/hostfunctiontable.h"

void widgetAppMethod(const HostCall &, QVariant &) { logUnbuiltFormOperation("Widget app"); }

void tabWidgetAddSlaveCard(const HostCall &, QVariant &) { logUnbuiltFormOperation("TabWidget addSlaveCard"); }
