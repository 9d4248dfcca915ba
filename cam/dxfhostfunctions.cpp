#include "cam/dxfhostfunctions.h"

#include "cam/dxfbuiltins.h"
#include "script/hostfunctiontable.h"
#include "script/processcomplexverticesmap.h"

namespace {

void readDxf(const HostCall &call, QVariant &result)
{
    result = builtinReadDxf(dxfHandler, call.widgetName);
}

// The label is stored as written, not evaluated.
void dxfDrillInit(const HostCall &call, QVariant &result)
{
    result = builtinDxfDrillInit(dxfHandler, call.widgetParam.toString());
}

// The label is the first expression of the list in display form, evaluated before the
// built-in takes the table's lock.
void dxfContourInit(const HostCall &call, QVariant &result)
{
    const QString label = hostExpressionTexts(call.widgetParam.toString()).value(0);
    result = builtinDxfContourInit(dxfHandler, label);
}

// The G-code is what the extension script makes of the labelled tool paths.
void dxfDrill(const HostCall &, QVariant &result)
{
    result = processComplexVerticesMap(builtinDxfDrill(dxfHandler), QStringLiteral("GCode"));
}

void dxfContour(const HostCall &, QVariant &result)
{
    result = processComplexVerticesMap(builtinDxfContour(dxfHandler), QStringLiteral("GCode"));
}

void drawline(const HostCall &call, QVariant &result)
{
    result = builtinDrawline(hostExpressionTexts(call.widgetParam.toString()));
}

} // namespace

void registerDxfBuiltins()
{
    HostFunctionTable &table = hostFunctionTable();
    table.setBody(QStringLiteral("readDxf"), readDxf);
    table.setBody(QStringLiteral("dxfDrillInit"), dxfDrillInit);
    table.setBody(QStringLiteral("dxfContourInit"), dxfContourInit);
    table.setBody(QStringLiteral("dxfDrill"), dxfDrill);
    table.setBody(QStringLiteral("dxfContour"), dxfContour);
    table.setBody(QStringLiteral("drawline"), drawline);
}
