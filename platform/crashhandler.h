#pragma once
// Last-chance crash handler: on a fatal signal it writes a crash report next to the program,
// named after the program without its extension followed by "_crash.dmp", reports on the
// standard error output in the texts it was given and ends the process.
#include <QString>

// The report's path for a program path: the extension of the file name (if any) is cut.
QString crashDumpPath(const QString &programPath);

// What the report on the standard error output says: "<title>: <head><pathLead><path><tail>".
struct CrashReportTexts {
    const char *title;
    const char *head;
    const char *pathLead;
    const char *tail;
};

// Precomputes the path and the texts, then installs the handler for SIGSEGV, SIGBUS, SIGILL,
// SIGFPE and SIGABRT on an alternate stack. Returns false when a handler could not be set.
bool installCrashHandler(const QString &programPath, const CrashReportTexts &texts);
