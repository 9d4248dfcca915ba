#pragma once
// Last-chance crash handler: on a fatal signal it writes a crash report next to the program,
// named after the program without its extension followed by "_crash.dmp", reports
// "Application Error" on the standard error output and ends the process.
#include <QString>

// The report's path for a program path: the extension of the file name (if any) is cut.
QString crashDumpPath(const QString &programPath);

// Precomputes the path and the texts, then installs the handler for SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT on an alternate stack. Returns false when a handler could not be set.
bool installCrashHandler(const QString &programPath);
