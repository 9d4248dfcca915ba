#include "script/runners.h"

#include "platform/applicationfolder.h"
#include "script/qtexecute.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"

namespace {

int runOn(QTExecute &interpreter, const QString &scriptKey)
{
    return interpreter.runScript(applicationFolder() + scriptKey);
}

bool runRequested() { return ParamHandle(kRunFlagsParam, kRunRequestItem).toBool(); }

} // namespace

int runInterpreter1(const QString &scriptKey) { return runOn(interpreter1, scriptKey); }
int runInterpreter2(const QString &scriptKey) { return runOn(interpreter2, scriptKey); }
int runInterpreter3(const QString &scriptKey) { return runOn(interpreter3, scriptKey); }

// The path and the mode flags are stored before the request flag: the program thread starts
// as soon as it sees the request, and the table's lock publishes the earlier stores with it.
int ncParser(const QString &path)
{
    if (runRequested())
        return 0;
    ParamHandle(kMdiFileParam).store(path);
    ParamHandle(kRunFlagsParam, kMdiItem).store(true);
    ParamHandle(kRunFlagsParam, kRunRequestItem).store(true);
    return 1;
}

int startMachineProgram(const QString &path)
{
    if (runRequested())
        return 0;
    ParamHandle(kMachiningFileParam).store(path);
    ParamHandle(kRunFlagsParam, kMdiItem).store(false);
    ParamHandle(kRunFlagsParam, kPauseItem).store(false);
    ParamHandle(kRunFlagsParam, kSyncItem).store(false);
    ParamHandle(kRunFlagsParam, kRunRequestItem).store(true);
    return 1;
}
