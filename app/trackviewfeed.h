#pragma once
// The machine interpreter's tool-path batches into the live 3D view.
#include "machine/trackviewfeed.h"
#include "view3d/trackrecords.h"

// The machine's flat batches as the view's records: 10 floats per vertex, one segment per line.
void toViewRecords(const QVector<float> &vertices, const QVector<TrackFeedSegment> &segments,
                   QVector<TrackVertex> &viewVertices, QVector<TrackSegment> &viewSegments);

// GUI thread, at start-up.
void installMachineTrackFeed();
