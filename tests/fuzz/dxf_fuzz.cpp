// Feeds arbitrary bytes to the DXF reader and the handler, then turns whatever was captured
// into drill holes and chained contours and orders a few of them, as the built-ins do. Points
// and segments must come out without a read out of range; every chain has two points or more.
#include "cam/contourchaining.h"
#include "cam/contourordering.h"
#include "cam/drillholes.h"
#include "cam/drillordering.h"

#include "support/fuzzsupport.h"

#include <dxflib/dl_dxf.h>

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>

namespace {

// The orderings are quadratic and more; a handful exercises them without slowing the run.
constexpr int kOrderedLimit = 40;

void checkContours(const QVector<ContourStruct> &contours)
{
    for (const ContourStruct &contour : contours) {
        if (contour.points.size() < 2)
            std::abort();
    }
    if (contours.size() > kOrderedLimit)
        return;
    const QVector<ContourStruct> ordered = orderContours(contours, 0, 0.001);
    for (const ContourStruct &contour : ordered) {
        if (contour.endPoints.size() != 2)
            std::abort();
        splitAtCorners(contour.points, 10.0f);
    }
}

void checkHoles(const QVector<DrillHoleStruct> &holes)
{
    for (const DrillHoleStruct &hole : holes) {
        // Bitwise: a NaN centre still closes its ring on the same bits.
        if (hole.outline.size() != 73
            || std::memcmp(&hole.outline.first(), &hole.outline.last(), sizeof(QVector3D)) != 0)
            std::abort();
    }
    if (holes.size() > kOrderedLimit)
        return;
    for (int mode = 0; mode < 4; ++mode) {
        if (orderDrillHoles(holes, mode, 0, mode == 0, 0.001).size() != holes.size())
            std::abort();
    }
}

// The reader allocates and zero-fills spline, polyline and leader arrays at the sizes a file
// declares, before any element arrives. Inputs that declare more than this are skipped: the
// program turns a failed allocation into "not readable", and the fuzzer looks for other faults.
constexpr long kDeclaredCountLimit = 100000;

bool declaresHugeArrays(const std::string &text)
{
    std::istringstream lines(text);
    std::string code, value;
    while (std::getline(lines, code) && std::getline(lines, value)) {
        const int group = std::atoi(code.c_str());
        if ((group == 72 || group == 73 || group == 74 || group == 76 || group == 90)
            && std::atol(value.c_str()) > kDeclaredCountLimit)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool quiet = [] {
        qInstallMessageHandler(vornvfuzz::quietMessages);
        std::cerr.setstate(std::ios::badbit);  // the degenerate-segment report
        return true;
    }();
    (void)quiet;

    const std::string text(reinterpret_cast<const char *>(data), size);
    if (declaresHugeArrays(text))
        return 0;
    MyDxfHandler handler;
    std::istringstream stream(text);
    DL_Dxf reader;
    reader.in(stream, &handler);
    handler.finishSpline();
    handler.finishPolyline();

    checkHoles(collectDrillHoles(handler, 10.0, 0));
    checkContours(chainContours(handler, 0.001, 1.0, 1.0));
    return 0;
}
