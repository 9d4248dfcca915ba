// The process-wide objects: each is declared by the header of its class (or of its level),
// and all are defined here.
#include "link/dbusservice.h"
#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "param/paramsharemem.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "script/qtexecute.h"

// The order of these definitions is the construction order; the interpreters take their
// numbers from it and find the parameter table built. Across translation units the order
// would be unspecified, so every process-wide object with a constructor is defined here.
int runMode = kStandaloneMode;
std::atomic<bool> appClosing{false};

QSharedMemory shareMem;
SystemParamStruct systemParam[kParamCount];
VORN1System machineSystem;
QTExecute interpreter1;
QTExecute interpreter2;
QTExecute interpreter3;

TCPTool *tcpTool = nullptr;
DBusService *dbusService = nullptr;
