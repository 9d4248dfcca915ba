/*
 * Connects two script function names to their C++ implementations; each body converts the call's
 * widget parameter to text or an integer and stores the returned value.
 */
#include "cam/surfacebuiltins.h"

#include "cam/axiscalibration.h"
#include "cam/surfacemesh.h"
#include "script/hostfunctiontable.h"

void registerSurfaceBuiltins()
{
    HostFunctionTable &table = hostFunctionTable();
    table.setBody("bulidMeshFromFile", [](const HostCall &call, QVariant &result) {
        result = bulidMeshFromFile(call.widgetParam.toString());
    });
    table.setBody("AxisCalib", [](const HostCall &call, QVariant &result) {
        result = axisCalibBuiltin(call.widgetParam.toInt(), false);
    });
}
