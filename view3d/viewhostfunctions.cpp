#include "view3d/viewhostfunctions.h"

#include "machine/vorn1system.h"
#include "param/systemparam.h"
#include "script/hostfunctiontable.h"
#include "view3d/trackopenglwidget.h"

namespace {

// "syncParts"(n): hands #n's item list to the live view; nothing without one or for a number
// outside the table. The result stays 0.
void syncPartsBody(const HostCall &call, QVariant &result)
{
    result = 0;
    const int number = call.widgetParam.toInt();
    if (number < 0 || number > kParamNumberMax)
        return;
    if (trackOpenGLwidget *view = machineSystem.trackView.data())
        view->syncParts(&systemParam[number].item);
}

} // namespace

void registerViewHostFunctions()
{
    hostFunctionTable().setBody(QStringLiteral("syncParts"), syncPartsBody);
}
