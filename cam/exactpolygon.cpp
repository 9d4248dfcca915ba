/*
 * Converts between single-precision point lists and exact polygons, and prepares those polygons
 * for CGAL operations that need simple, oriented input. Simplicity is tested before the
 * orientation is read or changed, because CGAL defines orientation for simple polygons only. The
 * preparations work in place on the vertex container, first merging near-equal vertices, then
 * testing, then turning. When one returns false, the polygon may already have lost vertices and is
 * not fit for use as a boundary.
 */
#include "cam/exactpolygon.h"

#include "cam/constants.h"
#include "cam/contourchaining.h"
#include "cam/texts.h"

#include <cmath>
#include <iostream>

using namespace cam;

// Every list point becomes a vertex, so a closing copy of the first point would count as a
// repeated vertex and fail isSimplePolygon. Closed lists therefore go through openPointList first.
CgalPolygon toExactPolygon(const QVector<QVector3D> &points)
{
    CgalPolygon polygon;
    for (const QVector3D &p : points)
        polygon.push_back(CgalPoint(double(p.x()), double(p.y())));
    return polygon;
}

QVector3D toPoint3D(const CgalPoint &point)
{
    return QVector3D(float(CGAL::to_double(point.x())), float(CGAL::to_double(point.y())), 0.0f);
}

QVector<QVector3D> toPointList(const CgalPolygon &polygon)
{
    QVector<QVector3D> points;
    points.reserve(int(polygon.size()));
    for (auto v = polygon.vertices_begin(); v != polygon.vertices_end(); ++v)
        points.append(toPoint3D(*v));
    return points;
}

void closePointList(QVector<QVector3D> &points, double tolerance)
{
    if (!points.isEmpty() && distance2D(points.first(), points.last()) > tolerance)
        points.append(points.first());
}

QVector<QVector3D> openPointList(const QVector<QVector3D> &points, double tolerance)
{
    QVector<QVector3D> open = points;
    // A single point is both first and last, at distance 0, so with a positive tolerance the
    // result is empty.
    if (!open.isEmpty() && distance2D(open.first(), open.last()) < tolerance)
        open.removeLast();
    return open;
}

void reverseAfterFirst(CgalPolygon &polygon)
{
    // A B C D becomes A D C B, so a path that starts at A still starts there after the turn.
    if (polygon.size() > 2)
        std::reverse(polygon.container().begin() + 1, polygon.container().end());
}

bool isSimplePolygon(const CgalPolygon &polygon)
{
    if (polygon.size() < 3)
        return false;
    try {
        return polygon.is_simple();
    } catch (const std::exception &) {
        return false;
    }
}

bool makeCounterclockwise(CgalPolygon &polygon)
{
    if (!isSimplePolygon(polygon))
        return false;
    if (polygon.orientation() != CGAL::COUNTERCLOCKWISE)
        reverseAfterFirst(polygon);
    return true;
}

// The scan restarts after every erasure; since the pairs before the erased vertex are
// unchanged, continuing at the same vertex gives the same result without the restart.
void removeRedundantVertices(CgalPolygon &polygon, double tolerance, size_t keepAtLeast)
{
    std::vector<CgalPoint> &vertices = polygon.container();
    if (vertices.size() < 2)
        return;
    // The distances are measured on these rounded copies, which must be erased in step with the
    // exact vertices or the indices stop matching.
    std::vector<std::pair<double, double>> rounded;
    rounded.reserve(vertices.size());
    for (const CgalPoint &p : vertices)
        rounded.emplace_back(CGAL::to_double(p.x()), CGAL::to_double(p.y()));
    const double limit = tolerance * tolerance;
    size_t i = 0;
    while (i < vertices.size() && vertices.size() > keepAtLeast) {
        // Two coincident vertices with keepAtLeast 0 and a positive tolerance: at i = 0 vertex 1
        // goes, then next wraps to vertex 0 itself at distance 0 and that goes too.
        const size_t next = (i + 1) % vertices.size();
        const double dx = rounded[i].first - rounded[next].first;
        const double dy = rounded[i].second - rounded[next].second;
        if (limit > dx * dx + dy * dy) {
            vertices.erase(vertices.begin() + long(next));
            rounded.erase(rounded.begin() + long(next));
            // This happens when i is the last vertex and next is 0. Erasing vertex 0 shifts the
            // rest down by one, and i follows its vertex.
            if (next < i)
                --i;
            continue;
        }
        ++i;
    }
}

// A boundary left with fewer than three vertices encloses nothing and is rejected like one
// that is not simple.
bool prepareOuterBoundary(CgalPolygon &polygon)
{
    if (polygon.size() < 3)
        return false;
    removeRedundantVertices(polygon, kFaceVertexTolerance);
    if (!isSimplePolygon(polygon)) {
        if (!polygon.is_empty())
            std::cerr << kFaceNotSimpleText << '\n';
        return false;
    }
    setPolygonOrientation(polygon, true);
    return true;
}

// Two coincident vertices are cleaned away to nothing and refused silently, while two distinct
// ones are refused with the message.
bool prepareHoleBoundary(CgalPolygon &polygon)
{
    removeRedundantVertices(polygon, kFaceVertexTolerance);
    if (!isSimplePolygon(polygon)) {
        if (!polygon.is_empty())
            std::cerr << kHoleNotSimpleText << '\n';
        return false;
    }
    setPolygonOrientation(polygon, false);
    return true;
}

void setPolygonOrientation(CgalPolygon &polygon, bool counterclockwise)
{
    if (!isSimplePolygon(polygon))
        return;
    const CGAL::Orientation orientation = polygon.orientation();
    if ((counterclockwise && orientation != CGAL::COUNTERCLOCKWISE)
        || (!counterclockwise && orientation != CGAL::CLOCKWISE))
        reverseAfterFirst(polygon);
}

CgalPolygon makeCirclePolygon(double radius, int count, bool clockwise)
{
    CgalPolygon polygon;
    for (int i = 0; i < count; ++i) {
        const double angle = i * kTwoPi / count;
        polygon.push_back(CgalPoint(radius * std::cos(angle), radius * std::sin(angle)));
    }
    // A count below three or a radius of 0 gives no simple polygon; it is returned as built, since
    // its orientation cannot be asked for.
    if (!isSimplePolygon(polygon))
        return polygon;
    const bool isClockwise = polygon.orientation() == CGAL::CLOCKWISE;
    if (isClockwise != clockwise)
        reverseAfterFirst(polygon);
    return polygon;
}

CgalPolygon makeCirclePolygon(double radius, int count)
{
    return makeCirclePolygon(radius, count, false);
}
