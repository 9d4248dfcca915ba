/*
 * Grows a contour by taking its exact Minkowski sum with a many-sided polygon that stands for a
 * disc. A shared helper checks the input, builds the sum and reports failure. The two entry points
 * differ in what they keep: one returns the outer boundary followed by the holes, the other the
 * outer boundary alone.
 */
#include "cam/outwardoffset.h"

#include "cam/constants.h"
#include "cam/exactpolygon.h"
#include "cam/texts.h"

#include <CGAL/minkowski_sum_2.h>

#include <cmath>
#include <iostream>

using namespace cam;

namespace {

// The sum of the contour with the disc; false (with the Part's texts) when there is none.
bool minkowskiSum(const QVector<QVector3D> &contour, double d, CgalPolygonWithHoles &sum)
{
    if (contour.size() <= 2) {
        std::cerr << kTooFewPointsText << std::endl;
        return false;
    }
    // Only the size of d counts, since the disc is built from its absolute value; a negative d
    // grows the contour too.
    if (!std::isfinite(d) || d == 0.0)
        return false;
    QVector<QVector3D> open = contour;
    // This distance includes z, unlike the planar one in openPointList.
    if ((open.first() - open.last()).length() < kClosingDistance)
        open.removeLast();
    CgalPolygon polygon = toExactPolygon(open);
    if (!makeCounterclockwise(polygon)) {
        std::cerr << kPolygonNotSimpleText << std::endl;
        return false;
    }
    const CgalPolygon disc = makeCirclePolygon(std::abs(d), kDiscVertexCount, false);
    try {
        // The sum is the same in either order; the operand with more vertices goes first.
        sum = disc.size() < polygon.size()
                  ? CGAL::minkowski_sum_by_reduced_convolution_2(polygon, disc)
                  : CGAL::minkowski_sum_by_reduced_convolution_2(disc, polygon);
    } catch (const std::exception &e) {
        std::cerr << "CGAL: " << e.what() << std::endl;
        return false;
    }
    return true;
}

void closeList(QVector<QVector3D> &points)
{
    if (!points.isEmpty() && (points.first() - points.last()).length() > kClosingDistance)
        points.append(points.first());
}

} // namespace

QVector<QVector3D> offsetOutward(const QVector<QVector3D> &contour, double d)
{
    CgalPolygonWithHoles sum;
    if (!minkowskiSum(contour, d, sum))
        return {};
    QVector<QVector3D> points = toPointList(sum.outer_boundary());
    // Growth can close the mouth of a C-shaped contour and leave a hole. Its vertices follow the
    // outer ones without a break, and the closing point is the first outer vertex.
    for (auto hole = sum.holes_begin(); hole != sum.holes_end(); ++hole)
        points += toPointList(*hole);
    closeList(points);
    return points;
}

QVector<QVector3D> grownOuterBoundary(const QVector<QVector3D> &contour, double d)
{
    CgalPolygonWithHoles sum;
    if (!minkowskiSum(contour, d, sum))
        return {};
    QVector<QVector3D> points = toPointList(sum.outer_boundary());
    closeList(points);
    return points;
}
