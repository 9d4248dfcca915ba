#pragma once
// The program a form starts for an embedded child instance: this program's own executable,
// which the shell names at start-up (the view level knows it). Unset, nothing is started.
#include <QString>
#include <functional>

void setChildProgramPath(std::function<QString()> path);
QString childProgramPath();
