/*
 * Routes each script run to a replaceable runner and falls back on the interpreter's own function
 * while that slot is empty, as it is until setScriptRunners fills it.
 */
#include "view3d/viewhooks.h"

#include "script/runners.h"

namespace viewhooks {

namespace {
ScriptRunner runner1;  // GUI thread only
ScriptRunner runner2;
} // namespace

void setScriptRunners(ScriptRunner interpreter1, ScriptRunner interpreter2)
{
    runner1 = std::move(interpreter1);
    runner2 = std::move(interpreter2);
}

int runOnInterpreter1(const QString &scriptKey)
{
    return runner1 ? runner1(scriptKey) : runInterpreter1(scriptKey);
}

int runOnInterpreter2(const QString &scriptKey)
{
    return runner2 ? runner2(scriptKey) : runInterpreter2(scriptKey);
}

} // namespace viewhooks
