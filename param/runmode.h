#pragma once
// The run mode of the process and the start-up values taken from the command line.
#include <QString>
#include <QStringList>
#include <atomic>

enum RunMode : int {
    kStandaloneMode = 0,  // no argument, or one argument other than "service"
    kContainerMode = 1,   // the single argument "service": hosts child instances, no controller
    kChildMode = 2,       // controller address, port and optional main script
};

// Written once by the main function before environment start-up.
extern int runMode;
// Set when the main window closes for good; no parameter backup is written after it.
extern std::atomic<bool> appClosing;

struct StartupArguments {
    int runMode = kStandaloneMode;
    QString controllerAddress;  // empty unless given
    int controllerPort = -1;    // -1 unless given
    QString mainScript;         // a script key, child mode only
    // Modes 0 and 1 test for a running instance and start the bus daemon.
    bool singleInstance() const { return runMode != kChildMode; }
};

// The run mode and start-up values of an argument list without the program name and without
// the options Qt itself takes.
StartupArguments parseStartupArguments(const QStringList &arguments);
