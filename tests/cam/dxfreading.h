#pragma once
// Reads a drawing held in memory into a fresh handler, finishing pending entities as the
// "readDxf" built-in does.
#include "cam/mydxfhandler.h"

#include <dxflib/dl_dxf.h>

#include <memory>
#include <sstream>

namespace camtest {

inline void readInto(MyDxfHandler &handler, const QByteArray &drawing)
{
    std::istringstream stream(drawing.toStdString());
    DL_Dxf reader;
    reader.in(stream, &handler);
    handler.finishSpline();
    handler.finishPolyline();
}

inline std::unique_ptr<MyDxfHandler> readDrawing(const QByteArray &drawing)
{
    auto handler = std::make_unique<MyDxfHandler>();
    readInto(*handler, drawing);
    return handler;
}

} // namespace camtest
