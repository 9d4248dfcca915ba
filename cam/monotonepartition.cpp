/*
 * Opens the contour, turns it into an exact counterclockwise polygon, lets CGAL cut it into
 * y-monotone pieces and returns each as a closed single-precision list. The simplicity test and
 * the turn must come before the cut, which requires a simple counterclockwise boundary.
 */
#include "cam/monotonepartition.h"

#include "cam/constants.h"
#include "cam/exactpolygon.h"
#include "cam/texts.h"

#include <CGAL/Partition_traits_2.h>
#include <CGAL/partition_2.h>

#include <iostream>
#include <list>

using namespace cam;

QVector<QVector<QVector3D>> partitionMonotone(const QVector<QVector3D> &contour)
{
    if (contour.size() <= 2)
        return {};
    CgalPolygon polygon = toExactPolygon(openPointList(contour, kClosingDistance));
    if (!makeCounterclockwise(polygon)) {
        std::cerr << kPartitionNotSimpleText << std::endl;
        return {};
    }
    using Traits = CGAL::Partition_traits_2<ExactKernel>;
    std::list<Traits::Polygon_2> pieces;
    try {
        CGAL::y_monotone_partition_2(polygon.vertices_begin(), polygon.vertices_end(),
                                     std::back_inserter(pieces), Traits());
    } catch (const std::exception &e) {
        std::cerr << "CGAL: " << e.what() << std::endl;
        return {};
    }
    // The lists are filled only after the partition has succeeded, so an exception part way
    // through yields no pieces at all.
    QVector<QVector<QVector3D>> lists;
    for (const Traits::Polygon_2 &piece : pieces) {
        QVector<QVector3D> points;
        for (auto v = piece.vertices_begin(); v != piece.vertices_end(); ++v)
            points.append(toPoint3D(*v));
        closePointList(points, kClosingDistance);
        lists.append(points);
    }
    return lists;
}
