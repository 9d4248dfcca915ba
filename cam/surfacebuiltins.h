#pragma once
// Registers the script built-ins of the measured surface and the axis calibration.
void registerSurfaceBuiltins();
