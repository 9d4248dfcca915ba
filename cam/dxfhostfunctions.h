#pragma once
// The DXF built-ins as host functions of the script interpreters: "readDxf", "dxfDrillInit",
// "dxfContourInit", "dxfDrill", "dxfContour" and "drawline", on the process-wide handler.

// Registers their bodies in the host-function table; once, at start-up, on the GUI thread.
void registerDxfBuiltins();
