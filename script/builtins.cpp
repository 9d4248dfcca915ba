/*
 * Fills the dispatcher's table group by group and routes MDI requests through one replaceable
 * function pointer.
 */
#include "script/builtins.h"

#include "script/runners.h"

namespace {

NcParserRunner ncParserRunner = &ncParser;

} // namespace

void setNcParserRunner(NcParserRunner runner)
{
    // Null restores `ncParser`, so the pointer is never null and requestMdiRun() can call it
    // unchecked.
    ncParserRunner = runner ? runner : &ncParser;
}

int requestMdiRun(const QString &path)
{
    return ncParserRunner(path);
}

void registerScriptBuiltins(HostFunctionTable &table)
{
    registerDialogBuiltins(table);
    registerTextBuiltins(table);
    registerFileBuiltins(table);
    registerWaitBoxBuiltin(table);
    registerParamBuiltins(table);
    registerControlBuiltins(table);
    registerModelBuiltins(table);
    registerControllerBuiltins(table);
    registerModbusBuiltins(table);
}
