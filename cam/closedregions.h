#pragma once
// Closed regions of a drawing: per layer, the areas its lines enclose, found through a planar
// arrangement of the layer's segments whose bounded faces are joined into one polygon set.
// Each region is a closed, counterclockwise outline; the islands drawn inside a region (the
// inner cycles of its faces) are kept beside it so that a pocket can leave them standing.
#include "cam/contourchaining.h"

#include <QVector3D>
#include <QVector>
#include <vector>

using PointList = QVector<QVector3D>;

struct ClosedRegionStruct {
    PointList outline;        // counterclockwise, last point repeating the first, z = 0
    QVector<PointList> islands;  // each island's cycle as found, closed
};

// One ContourStruct per region over all layers in key order, index counting from 0. The
// tolerance is not used; the steps reach the tessellation only. The islands of region i go
// to (*islands)[i] when asked for.
QVector<ContourStruct> extractClosedRegions(const MyDxfHandler &handler, double tolerance,
                                            double arcStepDeg, double circleStepDeg,
                                            QVector<QVector<PointList>> *islands = nullptr);
// The regions of one layer's segments: outlines only, then with their islands.
QVector<PointList> facesToPointLists(const std::vector<ExactSegment> &segments);
QVector<ClosedRegionStruct> facesToRegions(const std::vector<ExactSegment> &segments);

// The largest region of the segments minus every island, the islands spliced into the outline
// so that the result is one closed list (one empty list on failure).
QVector<PointList> subtractHoles(const std::vector<ExactSegment> &segments);

// A pocket outline (counterclockwise) minus the island areas (any orientation), cut along a
// vertical line through the middle of each remaining hole into pieces without holes; each
// piece's outline closed and counterclockwise. An outline that is not a simple polygon gives
// nothing; an island that is not simple is left out with a message.
QVector<PointList> subtractIslands(const PointList &outline, const QVector<PointList> &islands);
