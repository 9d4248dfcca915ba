#pragma once
// The machine interpreter's ways up: the bus client, the Modbus requests, the extension
// script, the forms and script runs on the GUI thread, the measured surface and the axis
// calibration. Installed by installShellHooks.
void installMachineBuiltinHooks();
