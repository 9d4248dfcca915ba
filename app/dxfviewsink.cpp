/*
 * Hands each DXF preview line to the live 3D view through two callbacks that installDxfViewSink
 * registers. A line is turned into one segment and two vertices in fresh vectors, which the view
 * then appends to its track. Without a view, the line is dropped.
 */
#include "app/dxfviewsink.h"

#include "machine/vorn1system.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "view3d/trackopenglwidget.h"

#include <algorithm>

namespace {

TrackVertex toVertex(const DxfTrackVertex &vertex)
{
    TrackVertex out;
    for (int k = 0; k < 3; ++k) {
        out.pos[k] = vertex.pos[k];
        out.colour[k] = vertex.colour[k];
    }
    std::copy(std::begin(vertex.index), std::end(vertex.index), std::begin(out.index));
    return out;
}

void appendToView(const DxfTrackLine &line)
{
    trackOpenGLwidget *view = machineSystem.trackView.data();
    if (!view)
        return;
    QVector<TrackVertex> vertices;
    QVector<TrackSegment> segments;
    appendDxfTrackRecords(line, vertices, segments);
    view->appendTrack(vertices, segments);
}

void clearView()
{
    // The request item is reset even when no view exists, so a clear request does not stay set.
    if (trackOpenGLwidget *view = machineSystem.trackView.data())
        view->clearTrack();
    ParamHandle(kLayoutParam, kClearTrackItem).store(false);
}

} // namespace

// Appends to both lists and clears neither. In lists that began empty, the fourth line becomes
// segment 3 with its start at vertex 6 and its end at vertex 7.
void appendDxfTrackRecords(const DxfTrackLine &line, QVector<TrackVertex> &vertices,
                           QVector<TrackSegment> &segments)
{
    TrackSegment segment;
    segment.sequence = line.sequence;
    segment.line = line.line;
    segment.tag = line.tag;
    segment.key.lengthCompCode = line.key[0];
    segment.key.lengthCompNumber = line.key[1];
    segment.key.lengthCompPlane = line.key[2];
    segment.key.workCoordinateSystem = line.key[3];
    std::copy(std::begin(line.toolOffset), std::end(line.toolOffset), segment.key.toolOffset);
    std::copy(std::begin(line.g52Offset), std::end(line.g52Offset), segment.key.g52Offset);
    segments.append(segment);
    vertices.append(toVertex(line.start));
    vertices.append(toVertex(line.end));
}

void installDxfViewSink()
{
    setDxfTrackSink({appendToView, clearView});
}
