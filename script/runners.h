#pragma once
// Entry points that start work on an interpreter: three run a script at once on a script
// interpreter, two hand a program to the machine interpreter's program thread.
#include <QString>

// Run application folder + key (plain concatenation) on interpreter 1, 2 or 3. Return 1 after
// the script has run, 0 when that interpreter is already inside a script.
int runInterpreter1(const QString &scriptKey);
int runInterpreter2(const QString &scriptKey);
int runInterpreter3(const QString &scriptKey);

// Requests an MDI run of `path` (stored unchanged in #404). 1 placed, 0 when a run is
// already requested or running.
int ncParser(const QString &path);
// Requests a run of the machining program `path` (stored unchanged in #403).
int startMachineProgram(const QString &path);
