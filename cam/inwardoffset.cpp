/*
 * Shrinks a contour by building its interior straight skeleton once and tracing offset polygons
 * from it at one distance or at a series of distances. Both entry points open the contour, make it
 * exact and turn it counterclockwise before the skeleton is built, because the skeleton needs a
 * simple counterclockwise boundary. CGAL exceptions are caught in the two helpers and become a
 * null skeleton or an empty polygon, which the callers treat as no result.
 */
#include "cam/inwardoffset.h"

#include "cam/constants.h"
#include "cam/exactpolygon.h"
#include "cam/texts.h"

#include <CGAL/create_offset_polygons_2.h>
#include <CGAL/create_straight_skeleton_2.h>

#include <cmath>
#include <iostream>

using namespace cam;

namespace {

using Skeleton = CGAL::Straight_skeleton_2<ExactKernel>;

using SkeletonPointer = boost::shared_ptr<Skeleton>;

SkeletonPointer interiorSkeleton(const CgalPolygon &polygon)
{
    try {
        return CGAL::create_interior_straight_skeleton_2(polygon.vertices_begin(),
                                                         polygon.vertices_end(), ExactKernel());
    } catch (const std::exception &e) {
        std::cerr << "CGAL: " << e.what() << std::endl;
        return nullptr;
    }
}

// The first polygon the offset builder traces at distance d, empty when there is none.
CgalPolygon firstOffsetPolygon(const Skeleton &skeleton, double d)
{
    // The skeleton is only read, so one skeleton serves any number of distances.
    try {
        const auto offsets = CGAL::create_offset_polygons_2<CgalPolygon>(
            ExactKernel::FT(d), skeleton, ExactKernel());
        if (offsets.empty() || !offsets.front())
            return CgalPolygon();
        return *offsets.front();
    } catch (const std::exception &e) {
        std::cerr << "CGAL: " << e.what() << std::endl;
        return CgalPolygon();
    }
}

bool positiveDistance(double d)
{
    // NaN and infinity fail isfinite, so neither reaches the exact number type, which cannot hold
    // them.
    return std::isfinite(d) && d > 0.0;
}

// Appends a ring to the path: linked at its first vertex, walked once round and closed.
void appendRing(QVector<QVector3D> &path, const QVector<QVector3D> &ring)
{
    if (ring.isEmpty())
        return;
    // The first ring needs no link. Closing it brings the path back to that ring's first vertex,
    // from which the next ring is reached.
    if (path.isEmpty()) {
        path = ring;
        closePointList(path, kClosingDistance);
        return;
    }
    if (distance2D(path.last(), ring.first()) > kClosingDistance)
        path.append(ring.first());
    path += ring;
    if (distance2D(path.last(), ring.first()) > kClosingDistance)
        path.append(ring.first());
}

} // namespace

QVector<QVector3D> offsetInward(const QVector<QVector3D> &contour, double d)
{
    if (contour.isEmpty() || !positiveDistance(d))
        return {};
    CgalPolygon polygon = toExactPolygon(openPointList(contour, kClosingDistance));
    if (!makeCounterclockwise(polygon))
        return {};
    const SkeletonPointer skeleton = interiorSkeleton(polygon);
    if (!skeleton)
        return {};
    // When nothing is left at distance d the list is empty, and closing an empty list leaves it
    // empty.
    QVector<QVector3D> result = toPointList(firstOffsetPolygon(*skeleton, d));
    closePointList(result, kClosingDistance);
    return result;
}

QVector<QVector3D> concentricInwardPath(const QVector<QVector3D> &contour, double step,
                                        bool reverse, bool innermostFirst)
{
    if (contour.size() <= 2 || !positiveDistance(step))
        return {};
    CgalPolygon polygon = toExactPolygon(openPointList(contour, kClosingDistance));
    if (!makeCounterclockwise(polygon)) {
        std::cerr << kContourNotSimpleText << std::endl;
        return {};
    }
    const SkeletonPointer skeleton = interiorSkeleton(polygon);
    if (!skeleton) {
        std::cerr << kSkeletonFailedText << std::endl;
        return {};
    }
    // The contour itself is ring 0. For a square of side 10 and step 2, the rings at 0, 2 and 4
    // have sides 10, 6 and 2; at 6 the square has vanished and the loop stops.
    QVector<QVector<QVector3D>> rings{toPointList(polygon)};
    // A step too small to move t on would never end the loop.
    for (double t = step; t + step > t; t += step) {
        const CgalPolygon ring = firstOffsetPolygon(*skeleton, t);
        if (ring.is_empty())
            break;
        rings.append(toPointList(ring));
    }
    // This changes the order of the rings only; the direction in which each is walked stays the
    // same.
    if (innermostFirst)
        std::reverse(rings.begin(), rings.end());
    QVector<QVector3D> path;
    for (const QVector<QVector3D> &ring : rings)
        appendRing(path, ring);
    // The first point stays at both ends, the last is left out and those between are reversed: a
    // single ring A B C A becomes A C B A.
    if (reverse && !path.isEmpty()) {
        QVector<QVector3D> reversed{path.first()};
        for (int k = path.size() - 2; k >= 1; --k)
            reversed.append(path[k]);
        reversed.append(path.first());
        path = reversed;
    }
    return path;
}
