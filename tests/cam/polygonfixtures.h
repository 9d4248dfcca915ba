#pragma once
// Point lists for the region, offset and pocket tests.
#include <QVector3D>
#include <QVector>
#include <cmath>

namespace camtest {

using Points = QVector<QVector3D>;

// Counterclockwise rectangle from (x0, y0) to (x1, y1), open (no closing copy).
inline Points rectangle(float x0, float y0, float x1, float y1)
{
    return {{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}, {x0, y1, 0}};
}

inline Points closed(Points points)
{
    points.append(points.first());
    return points;
}

inline Points reversed(Points points)
{
    std::reverse(points.begin(), points.end());
    return points;
}

// Signed area of a closed or open list by the shoelace formula (positive counterclockwise).
inline double signedArea(const Points &points)
{
    double twice = 0.0;
    for (int i = 0; i < points.size(); ++i) {
        const QVector3D &a = points[i];
        const QVector3D &b = points[(i + 1) % points.size()];
        twice += double(a.x()) * b.y() - double(b.x()) * a.y();
    }
    return twice / 2.0;
}

// Distance from p to the segment ab in the plane.
inline double segmentDistance(const QVector3D &p, const QVector3D &a, const QVector3D &b)
{
    const double dx = double(b.x()) - a.x();
    const double dy = double(b.y()) - a.y();
    const double length2 = dx * dx + dy * dy;
    double t = length2 > 0 ? ((double(p.x()) - a.x()) * dx + (double(p.y()) - a.y()) * dy) / length2 : 0.0;
    t = std::max(0.0, std::min(1.0, t));
    return std::hypot(double(p.x()) - (a.x() + t * dx), double(p.y()) - (a.y() + t * dy));
}

inline double pathDistance(const QVector3D &p, const Points &path)
{
    double best = 1e300;
    for (int i = 0; i + 1 < path.size(); ++i)
        best = std::min(best, segmentDistance(p, path[i], path[i + 1]));
    if (path.size() == 1)
        best = std::hypot(double(p.x()) - path[0].x(), double(p.y()) - path[0].y());
    return best;
}

// Even-odd point-in-polygon test of an open or closed list.
inline bool inside(const QVector3D &p, const Points &polygon)
{
    bool in = false;
    for (int i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const QVector3D &a = polygon[i];
        const QVector3D &b = polygon[j];
        if ((a.y() > p.y()) != (b.y() > p.y())
            && p.x() < (b.x() - a.x()) * (p.y() - a.y()) / (b.y() - a.y()) + a.x())
            in = !in;
    }
    return in;
}

} // namespace camtest
