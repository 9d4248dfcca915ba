#pragma once
// Calls of the 3D view into the application shell, which installs them at start-up.
#include <QString>
#include <functional>

namespace viewhooks {

using ScriptRunner = std::function<int(const QString &scriptKey)>;

// Runs application folder + key on script interpreter 1 or 2; GUI thread.
void installScriptRunners(ScriptRunner interpreter1, ScriptRunner interpreter2);
// 0 (nothing run) while no runner is installed.
int runOnInterpreter1(const QString &scriptKey);
int runOnInterpreter2(const QString &scriptKey);

} // namespace viewhooks
