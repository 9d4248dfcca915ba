/*
 * Converts the machine's flat track batches into the 3D view's records and hands them to the view.
 * installMachineTrackFeed() registers callbacks through setTrackViewFeed(); append runs each batch
 * through toViewRecords() and passes both lists to appendTrack(). The view is looked up anew on
 * every call, so append and clear do nothing while there is none.
 */
#include "app/trackviewfeed.h"

#include "machine/vorn1system.h"
#include "view3d/trackopenglwidget.h"

#include <algorithm>

void toViewRecords(const QVector<float> &vertices, const QVector<TrackFeedSegment> &segments,
                   QVector<TrackVertex> &viewVertices, QVector<TrackSegment> &viewSegments)
{
    // Only complete lines are converted, each needing two vertices. At 10 floats per vertex, 3
    // segments with 50 floats give min(3, 50 / 20) = 2 lines; the third segment and the last 10
    // floats are dropped.
    const int count = std::min(segments.size(), vertices.size() / (2 * kTrackVertexFloats));
    viewVertices.resize(2 * count);
    viewSegments.resize(count);
    for (int v = 0; v < 2 * count; ++v) {
        const float *in = vertices.constData() + v * kTrackVertexFloats;
        TrackVertex &out = viewVertices[v];
        // Vertex 1 starts at float 10: position from 10 to 12, colour from 13 to 15, index from 16
        // to 19.
        std::copy(in, in + 3, out.pos);
        std::copy(in + 3, in + 6, out.colour);
        std::copy(in + 6, in + 10, out.index);
    }
    for (int k = 0; k < count; ++k) {
        const TrackFeedSegment &in = segments.at(k);
        TrackSegment &out = viewSegments[k];
        out.sequence = in.sequence;
        out.line = in.line;
        out.tag = in.position;
        out.key.lengthCompCode = in.lengthCompCode;
        out.key.lengthCompNumber = in.lengthCompNumber;
        out.key.lengthCompPlane = in.lengthCompPlane;
        out.key.workCoordinateSystem = in.workOffsetIndex;
        std::copy(in.coordinateOffset, in.coordinateOffset + 6, out.key.toolOffset);
        std::copy(in.g52Shift, in.g52Shift + 6, out.key.g52Offset);
    }
}

void installMachineTrackFeed()
{
    TrackViewFeed feed;
    feed.attached = [] { return machineSystem.trackViewLive(); };
    feed.append = [](const QVector<float> &vertices, const QVector<TrackFeedSegment> &segments) {
        trackOpenGLwidget *view = machineSystem.trackView.data();
        if (!view)
            return;
        QVector<TrackVertex> viewVertices;
        QVector<TrackSegment> viewSegments;
        toViewRecords(vertices, segments, viewVertices, viewSegments);
        view->appendTrack(viewVertices, viewSegments);
    };
    feed.clear = [] {
        if (trackOpenGLwidget *view = machineSystem.trackView.data())
            view->clearTrack();
    };
    setTrackViewFeed(feed);
}
