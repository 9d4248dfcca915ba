#pragma once
// The host functions built by the script level, registered in the dispatcher's table. Each
// group registers its own bodies; the shell registers them all at start-up.
#include <QString>

class HostFunctionTable;

void registerScriptBuiltins(HostFunctionTable &table);

void registerDialogBuiltins(HostFunctionTable &table);     // question boxes, file dialogs
void registerTextBuiltins(HostFunctionTable &table);       // clocks, sound, texts
void registerFileBuiltins(HostFunctionTable &table);       // files, folders, command processor
void registerWaitBoxBuiltin(HostFunctionTable &table);     // "waitBox"
void registerParamBuiltins(HostFunctionTable &table);      // item lists, file set, parameter files
void registerControlBuiltins(HostFunctionTable &table);    // "SysFunc" script control
void registerModelBuiltins(HostFunctionTable &table);      // machine model, JavaScript
void registerControllerBuiltins(HostFunctionTable &table); // FRAM, flash, factory password, messages
void registerModbusBuiltins(HostFunctionTable &table);     // Modbus endpoints and registers

// "SysFunc" "parser": the script below the application folder run at once on interpreter
// `targetText` (1, 2, or 3 for any other number) when that is not the running interpreter's
// number, else on the partner (interpreter2 for interpreter1, interpreter1 for the others).
// GUI thread.
void runParserScript(const QString &targetText, int running, const QString &scriptKey);

// The machine interpreter's MDI request the built-ins make; `ncParser` unless replaced (tests
// record the requests instead of starting programs).
using NcParserRunner = int (*)(const QString &path);
void setNcParserRunner(NcParserRunner runner);
int requestMdiRun(const QString &path);
