/*
 * Turns drawing entities into short straight segments and joins these end to end into point
 * chains. chainContours takes one layer at a time: segmentVisitor tessellates each entity,
 * toExactSegments flattens the result to the plane, filterDegenerateSegments drops near-zero
 * segments and chainSegments joins the rest. Ends are looked up in EndpointGrid, a hash from
 * rounded coordinates to segment ends built once per run. Its visited flags are the shared state:
 * chainSegments sets them as it uses segments, and the grid's lookups skip what is set.
 */
#include "cam/contourchaining.h"

#include "cam/constants.h"
#include "cam/dxftessellation.h"
#include "cam/texts.h"

#include <cmath>
#include <deque>
#include <iostream>
#include <limits>
#include <unordered_map>

using namespace cam;

namespace {

// round(value), saturated to 64 bits and then truncated to 32: NaN and huge coordinates
// give a key instead of undefined behaviour.
qint32 keyCoordinate(double value)
{
    const double rounded = std::round(value);
    qint64 wide;
    if (std::isnan(rounded))
        wide = 0;
    else if (rounded >= 9.2e18)
        wide = std::numeric_limits<qint64>::max();
    else if (rounded <= -9.2e18)
        wide = std::numeric_limits<qint64>::min();
    else
        wide = qint64(rounded);
    // Values beyond 32 bits wrap: a rounded 4294967296 becomes key 0, like the origin. Equal keys
    // therefore only suggest closeness, and firstFreeEndIn still measures the distance.
    return qint32(quint32(quint64(wide)));
}

struct GridKey {
    qint32 kx;
    qint32 ky;
    bool operator==(const GridKey &other) const { return kx == other.kx && ky == other.ky; }
};

struct GridKeyHash {
    size_t operator()(const GridKey &key) const
    {
        return size_t(qint64(key.kx) ^ (2 * qint64(key.ky)));
    }
};

GridKey keyOf(const QVector3D &point, double tolerance)
{
    // Rounding centres the cells on multiples of the tolerance: at 0.001, x = 0.0014 gets key 1
    // and x = 0.0016 gets key 2, although they are only 0.0002 apart. Such borders are why
    // findAdjacentEnd also looks into neighbouring cells.
    return {keyCoordinate(double(point.x()) / tolerance),
            keyCoordinate(double(point.y()) / tolerance)};
}

// The endpoint grid of one chaining run.
class EndpointGrid {
public:
    EndpointGrid(const std::vector<ExactSegment> &segments, double tolerance)
        : segments(segments), tolerance(tolerance), visited(segments.size(), false)
    {
        // Ends go in by ascending segment index, source before target, and a lookup returns the
        // first match in a cell, so where several segments meet under one key the lowest-numbered
        // free one is taken, not the nearest.
        for (int i = 0; i < int(segments.size()); ++i) {
            cells[keyOf(endPoint({i, 0}), tolerance)].ends.push_back({i, 0});
            cells[keyOf(endPoint({i, 1}), tolerance)].ends.push_back({i, 1});
        }
    }

    QVector3D endPoint(const SegmentEnd &end) const
    {
        const ExactSegment &segment = segments[size_t(end.first)];
        return toVector3D(end.second == 0 ? segment.source : segment.target);
    }

    // The first free end under p's own key within the tolerance; failing that, the first
    // free end under a neighbouring key that lies within the noise distance.
    SegmentEnd findAdjacentEnd(const QVector3D &p)
    {
        const GridKey key = keyOf(p, tolerance);
        SegmentEnd found = firstFreeEndIn(key, p, tolerance);
        if (found.first >= 0)
            return found;
        const double noise = std::min(tolerance, kNeighbourKeyJoinDistance);
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                // The unsigned sum wraps at the ends of the 32-bit range, where a signed one would
                // be undefined; this matches the truncation in keyCoordinate.
                const GridKey neighbour{qint32(quint32(key.kx) + quint32(dx)),
                                        qint32(quint32(key.ky) + quint32(dy))};
                found = firstFreeEndIn(neighbour, p, noise);
                if (found.first >= 0)
                    return found;
            }
        }
        return {-1, 0};
    }

    const std::vector<ExactSegment> &segments;
    const double tolerance;
    // One flag per segment, not per end: setting it takes both ends out of the search. Flags are
    // never cleared, which is what lets Cell::head move forward only.
    std::vector<bool> visited;

private:
    // Ends of one key in insertion order. Chains mostly use a key's ends in that order, so the
    // visited ones at the front are skipped once for good: a drawing that winds many times
    // over the same points stays linear instead of rescanning them at every lookup.
    struct Cell {
        std::vector<SegmentEnd> ends;
        size_t head = 0;
    };

    SegmentEnd firstFreeEndIn(const GridKey &key, const QVector3D &p, double within)
    {
        const auto found = cells.find(key);
        if (found == cells.end())
            return {-1, 0};
        Cell &cell = found->second;
        // Only the visited run at the front is skipped for good; a used end behind a free one is
        // passed over in the loop below.
        while (cell.head < cell.ends.size() && visited[size_t(cell.ends[cell.head].first)])
            ++cell.head;
        for (size_t i = cell.head; i < cell.ends.size(); ++i) {
            const SegmentEnd &end = cell.ends[i];
            // Two points of one cell can be about 1.41 tolerances apart along its diagonal, so
            // sharing a key is not enough. A NaN distance fails the comparison and joins nothing.
            if (!visited[size_t(end.first)] && distance2D(endPoint(end), p) <= within)
                return end;
        }
        return {-1, 0};
    }

    std::unordered_map<GridKey, Cell, GridKeyHash> cells;
};

} // namespace

double distance2D(const QVector3D &a, const QVector3D &b)
{
    const float dx = a.x() - b.x();
    const float dy = a.y() - b.y();
    return std::sqrt(double(dx) * double(dx) + double(dy) * double(dy));
}

qint64 gridKey(const QVector3D &point, double tolerance)
{
    const GridKey key = keyOf(point, tolerance);
    // Going through quint32 stops a negative kx from spreading its sign bits over ky: (-1, 0)
    // packs to 4294967295.
    return qint64(quint64(quint32(key.kx)) | (quint64(quint32(key.ky)) << 32));
}

void segmentVisitor::appendPairs(const QVector<QVector3D> &points) const
{
    for (int k = 0; k + 1 < points.size(); ++k)
        out.append({points[k], points[k + 1]});
}

void segmentVisitor::operator()(const DL_LineData &line) const
{
    out.append({QVector3D(float(line.x1), float(line.y1), float(line.z1)),
                QVector3D(float(line.x2), float(line.y2), float(line.z2))});
}

void segmentVisitor::operator()(const DL_ArcData &arc) const
{
    appendPairs(tessellateArc(arc, arcStepDeg));
}

void segmentVisitor::operator()(const DL_CircleData &circle) const
{
    appendPairs(tessellateCircle(circle, circleStepDeg));
}

void segmentVisitor::operator()(const DL_EllipseData &ellipse) const
{
    appendPairs(tessellateEllipse(ellipse, arcStepDeg));
}

void segmentVisitor::operator()(const DxfSplineStruct &spline) const
{
    appendPairs(tessellateSpline(spline, kSplineSteps));
}

void segmentVisitor::operator()(const DxfPolylineStruct &polyline) const
{
    appendPairs(tessellateBulgePolyline(polyline, arcStepDeg));
}

void segmentVisitor::operator()(const DL_TraceData &quad) const
{
    appendPairs(tessellateQuad(quad, arcStepDeg != 0.0, kQuadTolerance));
}

QVector<DxfSegmentStruct> entityToSegments(const DxfEntityStruct &entity,
                                           const MyDxfHandler &handler, double arcStepDeg,
                                           double circleStepDeg)
{
    QVector<DxfSegmentStruct> segments;
    std::visit(segmentVisitor{segments, handler, arcStepDeg, circleStepDeg}, entity.geometry);
    return segments;
}

std::vector<ExactSegment> toExactSegments(const QVector<DxfSegmentStruct> &segments)
{
    std::vector<ExactSegment> exact;
    exact.reserve(size_t(segments.size()));
    for (const DxfSegmentStruct &s : segments)
        exact.push_back({{double(s.start.x()), double(s.start.y())},
                         {double(s.end.x()), double(s.end.y())}});
    return exact;
}

double pointDistance(const ExactPoint &a, const ExactPoint &b)
{
    const double dx = a.x - b.x;
    const double dy = a.y - b.y;
    return std::sqrt(dx * dx + dy * dy);
}

QVector3D toVector3D(const ExactPoint &point)
{
    return QVector3D(float(point.x), float(point.y), 0.0f);
}

std::vector<ExactSegment> filterDegenerateSegments(const std::vector<ExactSegment> &segments,
                                                   double tolerance)
{
    std::vector<ExactSegment> kept;
    kept.reserve(segments.size());
    for (const ExactSegment &s : segments) {
        // Strictly longer: a segment of exactly the tolerance is dropped, and so is one whose
        // length is NaN, since that comparison is false.
        if (pointDistance(s.source, s.target) > tolerance) {
            kept.push_back(s);
            continue;
        }
        std::cerr << kDegenerateSegmentText << s.source.x << ", " << s.source.y << ") -> ("
                  << s.target.x << ", " << s.target.y << ")" << std::endl;
    }
    return kept;
}

QVector<QVector<QVector3D>> chainSegments(const std::vector<ExactSegment> &segments,
                                          double tolerance)
{
    QVector<QVector<QVector3D>> chains;
    if (segments.empty())
        return chains;
    EndpointGrid grid(segments, tolerance);
    // Without a positive tolerance the joining loop is skipped and each segment becomes a chain of
    // its own two points.
    const bool joins = tolerance > 0.0;
    const auto otherEnd = [&grid](const SegmentEnd &end) {
        return grid.endPoint({end.first, 1 - end.second});
    };
    for (int i = 0; i < int(segments.size()); ++i) {
        if (grid.visited[size_t(i)])
            continue;
        // Marked before searching, otherwise the segment's own ends would be found as its
        // neighbours.
        grid.visited[size_t(i)] = true;
        std::deque<QVector3D> chain{grid.endPoint({i, 0}), grid.endPoint({i, 1})};
        // The back grows until nothing fits, then the front takes one segment per round. With A
        // (0,0)-(1,0), B (2,0)-(1,0) and C (-1,0)-(0,0), A starts, B is entered at its target and
        // adds (2,0), and C adds (-1,0) in front: x runs -1, 0, 1, 2.
        while (joins) {
            for (SegmentEnd end = grid.findAdjacentEnd(chain.back()); end.first >= 0;
                 end = grid.findAdjacentEnd(chain.back())) {
                // Only the far end is added; the chain keeps the point it had. At tolerance 0.001
                // a chain ending at x = 10 meets a segment from 10.0004 to 20 and continues with
                // 20, so the small gap disappears.
                chain.push_back(otherEnd(end));
                grid.visited[size_t(end.first)] = true;
            }
            const SegmentEnd end = grid.findAdjacentEnd(chain.front());
            if (end.first < 0)
                break;
            chain.push_front(otherEnd(end));
            grid.visited[size_t(end.first)] = true;
        }
        chains.append(QVector<QVector3D>(chain.begin(), chain.end()));
    }
    return chains;
}

QVector<ContourStruct> chainContours(const MyDxfHandler &handler, double tolerance,
                                     double arcStepDeg, double circleStepDeg)
{
    QVector<QVector<QVector3D>> chains;
    for (const QVector<DxfEntityStruct> &entities : handler.layers) {
        QVector<DxfSegmentStruct> layerSegments;
        for (const DxfEntityStruct &entity : entities) {
            layerSegments += entityToSegments(entity, handler, arcStepDeg, circleStepDeg);
        }
        const std::vector<ExactSegment> kept =
            filterDegenerateSegments(toExactSegments(layerSegments), kDegenerateSegmentLength);
        // Each layer gets a grid of its own, which is what keeps chains from crossing layers.
        chains += chainSegments(kept, tolerance);
    }
    QVector<ContourStruct> contours;
    contours.reserve(chains.size());
    // The number runs on over all layers, so it is unique in the whole result.
    for (int i = 0; i < chains.size(); ++i)
        contours.append({{}, chains[i], i});
    return contours;
}
