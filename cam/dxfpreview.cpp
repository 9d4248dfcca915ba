/*
 * Turns single lines and point lists into coloured preview segments, stamps each with the
 * coordinate state of the moment, and hands it to one process-wide sink. Lines and paths alike end
 * in drawline, the one place where a segment is built. Without an append function a segment is
 * dropped before the parameter table is locked.
 */
#include "cam/dxfpreview.h"

#include "param/systemparam.h"
#include "cam/constants.h"
#include "interp/motion/trackclass_constants.h"
#include "param/paramnumbers.h"

using namespace cam;

namespace {

DxfTrackSink &trackSink()
{
    // Built on first use, so installing the sink does not depend on the initialisation order of
    // other globals.
    static DxfTrackSink sink;
    return sink;
}

// The key ties the line to the coordinate state the view will place it under.
void readCoordinateState(DxfTrackLine &line)
{
    // One lock covers the key and both offset sets, so they belong to the same moment. It is
    // released before the sink runs. The mutex is not recursive, so a caller of drawline must not
    // hold it.
    std::lock_guard<std::mutex> lock(paramMutex);
    line.key[0] = paramHandleIntLocked(ParamHandle(kMotionStatusParam, kCurrentLengthCodeItem));
    line.key[1] = paramHandleIntLocked(ParamHandle(kMotionStatusParam, kCurrentLengthNumberItem));
    line.key[2] = paramHandleIntLocked(ParamHandle(kMotionStatusParam, kCurrentLengthPlaneItem));
    line.key[3] = paramHandleIntLocked(ParamHandle(kMotionStatusParam, kCurrentWorkOffsetItem));
    paramItemDoublesLocked(::kFixedShiftParam, ::kToolCoordinateFirstItem, kAxisCount,
                           line.toolOffset);
    paramItemDoublesLocked(::kLocalShiftParam, kLocalShiftFirstItem, kAxisCount, line.g52Offset);
}

} // namespace

void setDxfTrackSink(DxfTrackSink sink)
{
    trackSink() = std::move(sink);
}

void clearDxfTrack()
{
    if (trackSink().clear)
        trackSink().clear();
}

void drawline(int sequence, int line, double x0, double y0, double z0, double x1, double y1,
              double z1, double r0, double g0, double b0, double r1, double g1, double b1)
{
    const DxfTrackSink &sink = trackSink();
    if (!sink.append)
        return;
    DxfTrackLine track;
    track.sequence = sequence;
    track.line = line;
    readCoordinateState(track);
    track.start.pos = QVector3D(float(x0), float(y0), float(z0));
    track.start.colour = QVector3D(float(r0), float(g0), float(b0));
    track.end.pos = QVector3D(float(x1), float(y1), float(z1));
    track.end.colour = QVector3D(float(r1), float(g1), float(b1));
    sink.append(track);
}

void appendDxfTrackSegment(int sequence, int line, double x0, double y0, double z0, double x1,
                           double y1, double z1, double r0, double g0, double b0, double r1,
                           double g1, double b1)
{
    drawline(sequence, line, x0, y0, z0, x1, y1, z1, r0, g0, b0, r1, g1, b1);
}

void appendDxfTrackPath(int line, const QVector<QVector3D> &points, const QVector3D &colour)
{
    // Starts at the second point: n points make n - 1 lines, and an empty or one-point list draws
    // nothing.
    for (int i = 1; i < points.size(); ++i) {
        const QVector3D &a = points[i - 1];
        const QVector3D &b = points[i];
        appendDxfTrackSegment(0, line, a.x(), a.y(), a.z(), b.x(), b.y(), b.z(), colour.x(),
                              colour.y(), colour.z(), colour.x(), colour.y(), colour.z());
    }
}
