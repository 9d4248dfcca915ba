#include "view3d/viewhooks.h"

#include <QDebug>

namespace viewhooks {

namespace {
ScriptRunner runner1;  // GUI thread only
ScriptRunner runner2;

int run(const ScriptRunner &runner, const QString &scriptKey, bool &warned)
{
    if (runner)
        return runner(scriptKey);
    if (!warned)
        qWarning() << "3D view: no script runner installed; not run:" << scriptKey;
    warned = true;
    return 0;
}
} // namespace

void installScriptRunners(ScriptRunner interpreter1, ScriptRunner interpreter2)
{
    runner1 = std::move(interpreter1);
    runner2 = std::move(interpreter2);
}

int runOnInterpreter1(const QString &scriptKey)
{
    static bool warned = false;
    return run(runner1, scriptKey, warned);
}

int runOnInterpreter2(const QString &scriptKey)
{
    static bool warned = false;
    return run(runner2, scriptKey, warned);
}

} // namespace viewhooks
