/*
 * Arranges holes for drilling either in rows or along a short route. The row way sorts by one
 * coordinate, cuts the sorted list into rows and sorts each row by the other coordinate. The route
 * way goes to the nearest unvisited hole each time, and its result can then be shortened by
 * reversing stretches of it. orderDrillHoles picks the way from the mode.
 */
#include "cam/drillordering.h"

#include "cam/constants.h"
#include "cam/contourchaining.h"

#include <algorithm>
#include <cmath>
#include <limits>

using namespace cam;

namespace {

float primaryOf(const DrillHoleStruct &hole, int axis)
{
    return axis == 0 ? hole.center.x() : hole.center.y();
}

float secondaryOf(const DrillHoleStruct &hole, int axis)
{
    return axis == 0 ? hole.center.y() : hole.center.x();
}

// The primary difference as the rows see it: taken in single precision, widened.
double primaryGap(const DrillHoleStruct &a, const DrillHoleStruct &b, int axis)
{
    return double(std::fabs(primaryOf(a, axis) - primaryOf(b, axis)));
}

// A strict weak order even for NaN coordinates (they sort last), as the sorts need.
bool coordinateLess(float a, float b)
{
    if (std::isnan(a))
        return false;
    return std::isnan(b) || a < b;
}

double holeDistance(const DrillHoleStruct &a, const DrillHoleStruct &b)
{
    return distance2D(a.center, b.center);
}

double routeLength(const QVector<DrillHoleStruct> &route)
{
    double length = 0.0;
    for (int i = 1; i < route.size(); ++i)
        length += holeDistance(route[i - 1], route[i]);
    return length;
}

} // namespace

bool rowOrderLess(const DrillHoleStruct &a, const DrillHoleStruct &b, int axis, double tolerance)
{
    // An example of the missing transitivity: with tolerance 1, take a, b, c at primary 0, 0.8,
    // 1.6 and secondary 3, 2, 1. Then c comes before b and b before a by the secondary, yet a
    // comes before c by the primary.
    if (primaryGap(a, b, axis) > tolerance)
        return primaryOf(a, axis) < primaryOf(b, axis);
    return secondaryOf(a, axis) < secondaryOf(b, axis);
}

QVector<DrillHoleStruct> zigzagOrder(const QVector<DrillHoleStruct> &holes, double tolerance,
                                     int axis, bool serpentine)
{
    if (holes.isEmpty())
        return {};
    QVector<DrillHoleStruct> sorted = holes;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [axis](const DrillHoleStruct &a, const DrillHoleStruct &b) {
                         return coordinateLess(primaryOf(a, axis), primaryOf(b, axis));
                     });
    QVector<DrillHoleStruct> result;
    result.reserve(sorted.size());
    int rowNumber = 0;
    for (int first = 0; first < sorted.size(); ++rowNumber) {
        int end = first + 1;
        // Only neighbours are compared: with tolerance 0.5, primaries 0, 0.4 and 0.8 form one row
        // and 1.4 opens the next. A NaN gap fails the test, so such a hole gets a row of its own.
        while (end < sorted.size() && primaryGap(sorted[end - 1], sorted[end], axis) < tolerance)
            ++end;
        const auto rowBegin = sorted.begin() + first;
        const auto rowEnd = sorted.begin() + end;
        std::stable_sort(rowBegin, rowEnd, [axis](const DrillHoleStruct &a, const DrillHoleStruct &b) {
            return coordinateLess(secondaryOf(a, axis), secondaryOf(b, axis));
        });
        if (serpentine && rowNumber % 2 == 1)
            std::reverse(rowBegin, rowEnd);
        std::copy(rowBegin, rowEnd, std::back_inserter(result));
        first = end;
    }
    return result;
}

QVector<DrillHoleStruct> nearestNeighbourOrder(const QVector<DrillHoleStruct> &holes, int start)
{
    if (holes.isEmpty() || start < 0 || start >= holes.size())
        return holes;
    QVector<bool> visited(holes.size(), false);
    QVector<DrillHoleStruct> route;
    route.reserve(holes.size());
    visited[start] = true;
    route.append(holes[start]);
    while (route.size() < holes.size()) {
        int best = -1;
        double bestDistance = std::numeric_limits<double>::max();
        for (int i = 0; i < holes.size(); ++i) {
            if (visited[i])
                continue;
            const double d = holeDistance(route.last(), holes[i]);
            // Strictly less, so of equally near holes the one with the lowest index wins, and a
            // NaN distance is never chosen.
            if (d < bestDistance) {
                bestDistance = d;
                best = i;
            }
        }
        // best stays -1 when no distance compared as smaller, as with NaN coordinates; going on
        // would index with -1.
        if (best < 0)
            break;
        visited[best] = true;
        route.append(holes[best]);
    }
    return route;
}

QVector<DrillHoleStruct> improveDrillRoute(const QVector<DrillHoleStruct> &route, int passes)
{
    QVector<DrillHoleStruct> p = route;
    double length = routeLength(p);
    const int n = p.size();
    if (passes <= 0 || n < 4)
        return p;
    for (int pass = 0; pass < passes; ++pass) {
        bool improved = false;
        for (int a = 1; a <= n - 3; ++a) {
            for (int b = a + 2; b <= n - 1; ++b) {
                // Reversing the holes from a to b - 1 changes only the two steps at its ends. For
                // holes at x 0, 2, 1, 3 with a = 1 and b = 3 the two steps cost 4 before and 2
                // after, giving 0, 1, 2, 3.
                const double before = holeDistance(p[a - 1], p[a]) + holeDistance(p[b - 1], p[b]);
                const double after = holeDistance(p[a - 1], p[b - 1]) + holeDistance(p[a], p[b]);
                if (!(before > after + kRouteGainEpsilon))
                    continue;
                std::reverse(p.begin() + a, p.begin() + b);
                // The whole route is measured again, so rounding in the two-step estimate cannot
                // let it grow; reversing the same range a second time restores it.
                const double newLength = routeLength(p);
                if (newLength < length) {
                    length = newLength;
                    improved = true;
                } else {
                    std::reverse(p.begin() + a, p.begin() + b);
                }
            }
        }
        // A pass without a gain leaves the route as it was, so another would find nothing either.
        if (!improved)
            break;
    }
    return p;
}

QVector<DrillHoleStruct> orderDrillHoles(const QVector<DrillHoleStruct> &holes, int mode,
                                         int start, bool serpentine, double tolerance)
{
    switch (mode) {
    case 0:
        return zigzagOrder(holes, tolerance, 0, serpentine);
    case 1:
        return zigzagOrder(holes, tolerance, 1, serpentine);
    case 2:
        return nearestNeighbourOrder(holes, start);
    case 3:
        return improveDrillRoute(nearestNeighbourOrder(holes, start), kImproveRoutePasses);
    default:
        return holes;
    }
}
