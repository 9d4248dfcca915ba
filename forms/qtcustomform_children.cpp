// Embedded child instances: the device-table start and the container's tab slots.
#include "forms/qtcustomform.h"
#include "forms/unbuiltlog.h"

void QtCustomForm::startDeviceTableChild(int) { logUnbuiltFormOperation("startDeviceTableChild"); }

void QtCustomForm::AppChanged(int) {}
void QtCustomForm::AppClose(int) {}
