#pragma once
// The script runs of the 3D view (context menu, tool-path and model panels). Tests put
// recorders in place of the interpreters.
#include <QString>
#include <functional>

namespace viewhooks {

using ScriptRunner = std::function<int(const QString &scriptKey)>;

// An empty runner is the interpreter's own runner. GUI thread only.
void setScriptRunners(ScriptRunner interpreter1, ScriptRunner interpreter2);
// Runs application folder + key on script interpreter 1 or 2; its result is not used.
int runOnInterpreter1(const QString &scriptKey);
int runOnInterpreter2(const QString &scriptKey);

} // namespace viewhooks
