#pragma once
// Installs the 3D view settings of the program being built (compiled once per program).
void installProgramViewSwitches();
