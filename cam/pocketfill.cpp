/*
 * Builds one continuous tool path that covers a region with parallel lines and ends with a pass
 * round its edge. zigzagPocketFill raises a scan height step by step; at each height
 * clipPolylineAt first adds the crossings to the outline as vertices, and scanLinePair then reads
 * the line's two ends from those vertices. The order matters, since scanLinePair looks at vertices
 * only and never intersects an edge. The enriched outline is passed on from height to height, so
 * boundaryPathBetween later finds a vertex at the line ends it has to join.
 */
#include "cam/pocketfill.h"

#include "cam/constants.h"
#include "cam/contourchaining.h"
#include "cam/texts.h"

#include <algorithm>
#include <cmath>
#include <iostream>

using namespace cam;

namespace {

// One horizontal cut; x0 <= x1 whatever direction it is later travelled in.
struct ScanLine {
    double x0;
    double x1;
    double y;
};

// A gap within the tolerance counts as closed already, so the last point may differ slightly from
// the first.
void closeAt(QVector<QVector3D> &points, double tolerance)
{
    if (!points.isEmpty() && distance2D(points.first(), points.last()) > tolerance)
        points.append(points.first());
}

// Index of the point nearest to p (planar); the first of equal distances.
int nearestIndex(const QVector<QVector3D> &points, const QVector3D &p)
{
    int best = 0;
    double bestDistance = distance2D(points[0], p);
    for (int i = 1; i < points.size(); ++i) {
        const double d = distance2D(points[i], p);
        if (d < bestDistance) {
            best = i;
            bestDistance = d;
        }
    }
    return best;
}

// Walks the points as a ring, both ends included; from == to gives a single point.
QVector<QVector3D> walk(const QVector<QVector3D> &points, int from, int to, int stepSign)
{
    const int n = points.size();
    QVector<QVector3D> path{points[from]};
    for (int i = from; i != to;) {
        // The remainder of a negative number is negative in C++: with n = 5, stepping back from 0
        // gives -1, then + 5 and % 5 make it 4.
        i = ((i + stepSign) % n + n) % n;
        if (i == from)
            break;
        path.append(points[i]);
    }
    return path;
}

double pathLength(const QVector<QVector3D> &path)
{
    double length = 0.0;
    for (int i = 1; i < path.size(); ++i)
        length += distance2D(path[i - 1], path[i]);
    return length;
}

// The x of every outline point on the line, reduced to one pair: sorted, a single value
// doubled, of more than two the outermost. False when the line meets nothing.
bool scanLinePair(const QVector<QVector3D> &outline, double y, ScanLine &line)
{
    QVector<double> xs;
    for (const QVector3D &p : outline) {
        if (std::abs(double(p.y()) - y) < kScanTolerance)
            xs.append(double(p.x()));
    }
    // A closed outline holds its first vertex twice, so a line through that vertex counts it
    // twice: the square from (0,0) to (10,5) yields 0, 10, 0 at y = 0, reports 3 and is still cut
    // from 0 to 10.
    if (xs.size() != 2)
        std::cout << kScanCountText << xs.size() << std::endl;
    if (xs.isEmpty())
        return false;
    std::sort(xs.begin(), xs.end());
    line = {xs.first(), xs.last(), y};
    return true;
}

} // namespace

QVector<QVector3D> clipPolylineAt(const QVector<QVector3D> &polyline, double y0, double tolerance)
{
    if (polyline.size() < 2)
        return polyline;
    QVector<QVector3D> result;
    result.reserve(polyline.size() + 8);
    for (int i = 0; i + 1 < polyline.size(); ++i) {
        const QVector3D &s = polyline[i];
        const QVector3D &e = polyline[i + 1];
        result.append(s);
        const double sy = s.y();
        const double ey = e.y();
        if (std::abs(sy - y0) <= tolerance && std::abs(ey - y0) <= tolerance) {
            if (distance2D(e, result.last()) > tolerance)
                result.append(e);
        } else if (std::abs(ey - sy) > tolerance && std::min(sy, ey) <= y0
                   && y0 <= std::max(sy, ey)) {
            // For s = (0,0), e = (10,4) and y0 = 1, t is 0.25 and x is 2.5. The height difference
            // was checked above, so the division is by more than the tolerance.
            const double t = (y0 - sy) / (ey - sy);
            float x;
            if (t < tolerance)
                x = s.x();
            else if (1.0 - t < tolerance)
                x = e.x();
            else
                x = float(double(s.x()) + double(e.x() - s.x()) * t);
            const QVector3D crossing(x, float(y0), 0.0f);
            // A crossing this close to an end is already represented by that vertex; inserting it
            // would create a tiny edge.
            if (distance2D(crossing, s) > tolerance && distance2D(crossing, e) > tolerance)
                result.append(crossing);
        }
    }
    // The loop appends only the start of each edge, so the final vertex is still due.
    result.append(polyline.last());
    closeAt(result, tolerance);
    return result;
}

QVector<QVector3D> boundaryPathBetween(const QVector<QVector3D> &outline, const QVector3D &a,
                                       const QVector3D &b)
{
    if (outline.isEmpty())
        return {};
    QVector<QVector3D> points;
    points.reserve(outline.size() + 1);
    for (const QVector3D &p : outline)
        points.append(QVector3D(p.x(), p.y(), 0.0f));
    // The repeated first vertex adds a step of zero length where the walk wraps, so neither
    // direction's length is distorted.
    closeAt(points, kClosingDistance);
    const int g = nearestIndex(points, a);
    const int h = nearestIndex(points, b);
    const QVector<QVector3D> forward = walk(points, g, h, 1);
    const QVector<QVector3D> backward = walk(points, g, h, -1);
    QVector<QVector3D> path = pathLength(forward) <= pathLength(backward) ? forward : backward;
    if (distance2D(path.first(), a) > distance2D(path.first(), b))
        std::reverse(path.begin(), path.end());
    path.first() = QVector3D(a.x(), a.y(), 0.0f);
    path.last() = QVector3D(b.x(), b.y(), 0.0f);
    return path;
}

QVector<QVector3D> zigzagPocketFill(const QVector<QVector3D> &region, double spacing)
{
    if (region.size() <= 2 || !std::isfinite(spacing) || spacing <= 0.0)
        return {};
    QVector<QVector3D> outline = region;
    closeAt(outline, kScanTolerance);
    double yMin = outline[0].y();
    double yMax = yMin;
    for (const QVector3D &p : outline) {
        yMin = std::min(yMin, double(p.y()));
        yMax = std::max(yMax, double(p.y()));
    }
    // Each line stands at its own scan height, so a line that meets nothing shifts no other.
    QVector<ScanLine> lines;
    // With heights 0 to 10 and spacing 4 the lines stand at 0, 4 and 8; the strip above 8 is
    // reached only by the final pass round the outline.
    for (double g = yMin; g <= yMax; g += spacing) {
        outline = clipPolylineAt(outline, g, kScanTolerance);
        ScanLine line;
        if (scanLinePair(outline, g, line))
            lines.append(line);
        // A spacing too small to change g in double precision would otherwise loop for ever.
        if (g + spacing == g)
            break;
    }
    if (lines.isEmpty())
        return {};
    // The closing repeat must go before the outline is rotated below, or it would end up in the
    // middle of the loop.
    if (distance2D(outline.first(), outline.last()) < kScanTolerance)
        outline.removeLast();

    QVector<QVector3D> path;
    for (int i = 0; i < lines.size(); ++i) {
        const float y = float(lines[i].y);
        QVector3D start(float(lines[i].x0), y, 0.0f);
        QVector3D end(float(lines[i].x1), y, 0.0f);
        // i counts the lines that were kept, so directions still alternate after a height that met
        // nothing.
        if (i % 2 == 1)
            std::swap(start, end);
        if (i > 0) {
            QVector<QVector3D> joint = boundaryPathBetween(outline, path.last(), start);
            // The joint begins where the path already stands.
            if (!joint.isEmpty() && distance2D(joint.first(), path.last()) <= kScanTolerance)
                joint.removeFirst();
            path += joint;
        }
        path.append(start);
        path.append(end);
    }

    const int k = nearestIndex(outline, path.last());
    // Rotates the ring to start at the vertex nearest the last cut: A B C D with k = 2 becomes C D
    // A B, then closed with C.
    QVector<QVector3D> loop = outline.mid(k) + outline.mid(0, k);
    closeAt(loop, kScanTolerance);
    if (distance2D(path.last(), loop.first()) > kScanTolerance)
        path.append(loop.first());
    path += loop;
    return path;
}
