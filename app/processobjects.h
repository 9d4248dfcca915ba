#pragma once
// The process-wide objects. They are built before main() in the order of their definitions
// in processobjects.cpp, so the interpreter numbers (0 machine, 1 to 3 scripts) follow it,
// and destroyed at exit in the reverse order.
#include "machine/vorn1system.h"
#include "script/qtexecute.h"

class TCPTool;
class DBusService;

extern VORN1System machineSystem;  // interpreter 0
extern QTExecute interpreter1;     // main form and its scripts
extern QTExecute interpreter2;     // aux dialog, link scripts
extern QTExecute interpreter3;     // tool dialog, the form timer

// The one link object, set by environment start-up; lives on the link thread.
extern TCPTool *tcpTool;
// The one bus service, set by the main function.
extern DBusService *dbusService;
