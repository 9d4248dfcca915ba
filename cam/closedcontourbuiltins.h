#pragma once
// Bodies of the script host's closed-contour built-ins, with plain arguments: extraction of
// the closed regions into the DXF item list #6001, and the selected regions as they are,
// grown, shrunk or pocketed, labelled for the G-code extension script.
#include "cam/dxfbuiltins.h"
#include "cam/mydxfhandler.h"

// "dxfCloseContourInit": the closed regions (and their islands), listed, selected and drawn.
int builtinDxfCloseContourInit(MyDxfHandler &handler, const QString &label);
// "dxfCloseContour": the selected regions in machining order; the order list is rewritten.
DxfPathMap builtinDxfCloseContour(const MyDxfHandler &handler);
// "dxfOuterCloseContour" and "dxfInnerCloseContour": each selected region offset by d, then
// ordered. A region that cannot be offset keeps an entry with an empty path.
DxfPathMap builtinDxfOuterCloseContour(const MyDxfHandler &handler, double d);
DxfPathMap builtinDxfInnerCloseContour(const MyDxfHandler &handler, double d);
// "dxfMilling": each selected region shrunk by d, minus its islands grown by d, filled by
// zig-zag lines min(10, 2 d) apart; one entry per fill, in selection order.
DxfPathMap builtinDxfMilling(const MyDxfHandler &handler, double d);

// Registers the five built-ins with the script host's function table; start-up, GUI thread.
void registerClosedContourBuiltins();
