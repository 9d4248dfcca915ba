#pragma once
// The DXF previews' way into the 3D view: each preview line becomes one tool-path segment of
// the live view, and a clear empties the view's tool path and its clear request.
#include "cam/dxfpreview.h"
#include "view3d/trackrecords.h"

// One preview line as the view's records: one segment, its start and end vertex.
void appendDxfTrackRecords(const DxfTrackLine &line, QVector<TrackVertex> &vertices,
                           QVector<TrackSegment> &segments);

// GUI thread, at start-up.
void installDxfViewSink();
