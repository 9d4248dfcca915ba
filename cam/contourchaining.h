#pragma once
// Entities to straight segments, and segments joined end to end into point chains: the open
// contours of a drawing. Chains never join across layers and run in the direction of the
// segment that started them; a closed outline is a chain whose last point repeats its first.
#include "cam/mydxfhandler.h"

#include <QVector3D>
#include <QVector>
#include <utility>
#include <vector>

struct DxfSegmentStruct {
    QVector3D start;
    QVector3D end;
};

// A segment in the plane. Its coordinates are single-precision values widened to double, so
// they and every distance between them are exact inputs to the double arithmetic below.
struct ExactPoint {
    double x = 0.0;
    double y = 0.0;
};
struct ExactSegment {
    ExactPoint source;
    ExactPoint target;
};

// Segment end: (segment index, 0 for its source or 1 for its target); index -1 is none.
using SegmentEnd = std::pair<int, int>;

// Planar distance: differences in single precision, squares and root in double; z ignored.
double distance2D(const QVector3D &a, const QVector3D &b);
// Grid key of a point: kx in the low 32 bits, ky in the high 32 bits.
qint64 gridKey(const QVector3D &point, double tolerance);

// The appending visitor of one entity's segments.
struct segmentVisitor {
    QVector<DxfSegmentStruct> &out;
    const MyDxfHandler &handler;
    double arcStepDeg;
    double circleStepDeg;

    void operator()(std::monostate) const {}
    void operator()(const DL_LineData &line) const;
    void operator()(const DL_ArcData &arc) const;
    void operator()(const DL_CircleData &circle) const;
    void operator()(const DL_EllipseData &ellipse) const;
    void operator()(const DxfSplineStruct &spline) const;
    void operator()(const DxfPolylineStruct &polyline) const;
    void operator()(const DL_InsertData &) const {}
    void operator()(const DL_TraceData &quad) const;

    void appendPairs(const QVector<QVector3D> &points) const;
};

// The segments of one entity alone.
QVector<DxfSegmentStruct> entityToSegments(const DxfEntityStruct &entity,
                                           const MyDxfHandler &handler, double arcStepDeg,
                                           double circleStepDeg);

std::vector<ExactSegment> toExactSegments(const QVector<DxfSegmentStruct> &segments);
// Keeps segments longer than the tolerance; reports each dropped one on the error stream.
std::vector<ExactSegment> filterDegenerateSegments(const std::vector<ExactSegment> &segments,
                                                   double tolerance);
double pointDistance(const ExactPoint &a, const ExactPoint &b);
QVector3D toVector3D(const ExactPoint &point);

// Joins ends under the same grid key (cell = tolerance) within the tolerance, and ends under a
// neighbouring key that lie within 1e-6 (rounding noise between entities). A tolerance that
// is not positive joins nothing.
QVector<QVector<QVector3D>> chainSegments(const std::vector<ExactSegment> &segments,
                                          double tolerance);
QVector<ContourStruct> chainContours(const MyDxfHandler &handler, double tolerance,
                                     double arcStepDeg, double circleStepDeg);
