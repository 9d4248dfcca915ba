/*
 * Checks the plane geometry used to offset a tool path by a cutter radius: circle, line and
 * tangent constructions first, then the corner builders that rest on such constructions. The two
 * builder helpers give a move its coefficients in compLine, a normalised line for moveKind 1 and
 * centre plus signed radius for moveKind 0. The corner tests feed pairs of such moves in and
 * measure the returned points with leftDistance, so they verify the distance to the programmed
 * path without fixing each coordinate. Return codes are tested along with the points, because
 * callers must tell a built corner from a refused one.
 */
#include "interp/motion/cuttercompgeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr double kTol = 1e-12;

// The coefficients come from lineThroughPoints, so direction matters: travel is (b, -a) and a*x +
// b*y + c is positive on the left. Swapping the two points flips the sign of every leftDistance
// result.
CompMoveGeometry straight(double x1, double y1, double x2, double y2)
{
    CompMoveGeometry move;
    move.moveKind = 1;
    move.start = {x1, y1};
    move.end = {x2, y2};
    GeoLine line;
    lineThroughPoints(move.start, move.end, &line);
    move.compLine[0] = line.a;
    move.compLine[1] = line.b;
    move.compLine[2] = line.c;
    return move;
}

// An arc about (cx, cy); clockwise arcs carry a positive radius.
CompMoveGeometry arc(GeoPoint start, GeoPoint end, GeoPoint centre, bool clockwise)
{
    CompMoveGeometry move;
    move.moveKind = 0;
    move.start = start;
    move.end = end;
    // The radius is measured at the start point only, so the caller must pass an end at the same
    // distance from the centre.
    const double radius = std::hypot(start.x - centre.x, start.y - centre.y);
    move.compLine[0] = centre.x;
    move.compLine[1] = centre.y;
    move.compLine[2] = clockwise ? radius : -radius;
    return move;
}

double distance(GeoPoint p, GeoPoint q) { return std::hypot(p.x - q.x, p.y - q.y); }

// Signed distance of p from the move's line, or from its circle, positive on the left.
double leftDistance(const CompMoveGeometry &move, GeoPoint p)
{
    if (move.moveKind == 1)
        return move.compLine[0] * p.x + move.compLine[1] * p.y + move.compLine[2];
    // The sign of r carries the sense. Left of a clockwise arc is outside the circle, so d - r is
    // positive there; left of a counter-clockwise arc is inside, so -r - d is. With r = -5 and d =
    // 4 the result is 1.
    const double r = move.compLine[2];
    const double d = std::hypot(p.x - move.compLine[0], p.y - move.compLine[1]);
    return r > 0 ? d - r : -r - d;
}

TEST(CircleByThreePt, ClockwiseArcGivesCentreAndSense)
{
    // The outputs start away from the expected centre (1, 0), so a call that writes nothing cannot
    // pass.
    double cx = 7, cy = 7;
    EXPECT_EQ(CircleByThreePt({0, 0}, {1, 1}, {2, 0}, &cx, &cy), 1);
    EXPECT_NEAR(cx, 1.0, kTol);
    EXPECT_NEAR(cy, 0.0, kTol);
    // The middle point now lies below the chord, which makes the same three-point path
    // counter-clockwise, and the result changes from 1 to 0.
    EXPECT_EQ(CircleByThreePt({0, 0}, {1, -1}, {2, 0}, &cx, &cy), 0);
}

TEST(CircleByThreePt, CollinearPointsLeaveOutputsUntouched)
{
    double cx = 7, cy = 8;
    // Three points on one line have no circle. The result is -1, and a caller that ignores it
    // keeps its old centre.
    EXPECT_EQ(CircleByThreePt({0, 0}, {1, 0}, {2, 0}, &cx, &cy), -1);
    EXPECT_EQ(cx, 7);
    EXPECT_EQ(cy, 8);
}

TEST(ArcCentreFromRadius, HalfChordGivesMidpointAndSignPicksArc)
{
    double cx, cy;
    // With the radius equal to half the chord, 3 for a chord of 6, both candidate centres fall
    // together on the midpoint, so the square root of the remaining distance is taken at zero.
    arcCentreFromRadius({0, 0}, {6, 0}, 3.0, false, &cx, &cy);
    EXPECT_NEAR(cx, 3, kTol);
    EXPECT_NEAR(cy, 0, kTol);

    // G2 from (0,0) to (6,0): the short arc passes above, so its centre is below.
    arcCentreFromRadius({0, 0}, {6, 0}, 5.0, false, &cx, &cy);
    // Half the chord is 3 and the radius 5, so the centre lies sqrt(25 - 9) = 4 from the midpoint
    // (3, 0).
    EXPECT_NEAR(cx, 3, 1e-9);
    EXPECT_NEAR(cy, -4, 1e-9);
    // A negative radius asks for the long arc, which moves the centre to the other side of the
    // chord, from y = -4 to y = 4.
    arcCentreFromRadius({0, 0}, {6, 0}, -5.0, false, &cx, &cy);
    EXPECT_NEAR(cx, 3, 1e-9);
    EXPECT_NEAR(cy, 4, 1e-9);
    // Steep chord takes the other branch of the quadratic.
    arcCentreFromRadius({0, 0}, {0, 6}, 5.0, true, &cx, &cy);
    EXPECT_NEAR(cx, -4, 1e-9);
    EXPECT_NEAR(cy, 3, 1e-9);
}

TEST(ArcCentreFromRadius, CoincidentEndsGiveFinitePoint)
{
    // With no chord there is no bisector and no unique centre, so only finiteness is required and
    // no particular point is promised.
    double cx = 0, cy = 0;
    arcCentreFromRadius({2, 3}, {2, 3}, 5.0, false, &cx, &cy);
    EXPECT_TRUE(std::isfinite(cx) && std::isfinite(cy));
}

TEST(IntersectLines, NearlyParallelLinesFailWithNaN)
{
    // The point starts finite, so the NaN check below proves that a failed intersection overwrites
    // its output, unlike CircleByThreePt, which leaves it alone.
    GeoPoint p{1, 1};
    const GeoLine l1{1, 0, 0};
    const GeoLine l2{1, 5e-10, -1};  // determinant 5e-10
    EXPECT_EQ(intersectLines(l1, l2, &p), 0);
    EXPECT_TRUE(std::isnan(p.x) && std::isnan(p.y));
    EXPECT_EQ(intersectLines({1, 0, -2}, {0, 1, -3}, &p), 1);
    EXPECT_NEAR(p.x, 2, kTol);
    EXPECT_NEAR(p.y, 3, kTol);
}

TEST(LineCircleIntersection, TangentLineGivesFoot)
{
    GeoPoint p1, p2;
    EXPECT_EQ(lineCircleIntersection({0, 1, -2}, {0, 0, 2}, &p1, &p2), 1);  // y = 2
    EXPECT_NEAR(p1.x, 0, kTol);
    EXPECT_NEAR(p1.y, 2, kTol);
    // The result is the number of points: y = 3 passes a circle of radius 2 without touching it.
    EXPECT_EQ(lineCircleIntersection({0, 1, -3}, {0, 0, 2}, &p1, &p2), 0);
    // Two points, ordered along the travel (b, -a) = (1, 0).
    EXPECT_EQ(lineCircleIntersection({0, 1, 0}, {0, 0, -2}, &p1, &p2), 2);
    // The circle has radius -2 here: the sign tells the sense of an arc and must not disturb the
    // intersection.
    EXPECT_NEAR(p1.x, -2, kTol);
    EXPECT_NEAR(p2.x, 2, kTol);
}

TEST(CircleCircleIntersection, Cases)
{
    GeoPoint p1, p2;
    // The result is a case code, not a point count: 1 is the same circle (opposite senses still
    // count as the same), 0 no contact, 2 a touch and 3 two points.
    EXPECT_EQ(circleCircleIntersection({0, 0, 1}, {0, 0, -1}, &p1, &p2), 1);
    EXPECT_EQ(circleCircleIntersection({0, 0, 1}, {5, 0, 1}, &p1, &p2), 0);
    // The circles overlap by 5e-10, which counts as touching. Exact intersections would lie about
    // 2e-5 off the axis, so the kTol check on y shows that the overlap was collapsed to one point.
    EXPECT_EQ(circleCircleIntersection({0, 0, 1}, {2 - 5e-10, 0, 1}, &p1, &p2), 2);
    EXPECT_NEAR(p1.x, 1, 1e-9);
    EXPECT_NEAR(p1.y, 0, kTol);
    EXPECT_EQ(circleCircleIntersection({0, 0, 3}, {1, 0, 2}, &p1, &p2), 2);  // inside touch
    EXPECT_NEAR(p1.x, 3, 1e-9);
    EXPECT_EQ(circleCircleIntersection({0, 0, 2}, {2, 0, 2}, &p1, &p2), 3);
    EXPECT_NEAR(p1.x, 1, kTol);
    // The order of the two points is left open here: either may be the upper one, as long as they
    // mirror each other.
    EXPECT_NEAR(std::fabs(p1.y), std::sqrt(3.0), 1e-12);
    EXPECT_NEAR(p1.y, -p2.y, kTol);
}

TEST(TangentPointsFromPoint, PointsTouchTheCircle)
{
    GeoPoint t1, t2;
    // The point (1, 0) is inside the circle of radius 2, where no tangent exists, hence the result
    // 0.
    EXPECT_EQ(tangentPointsFromPoint({1, 0}, {0, 0, 2}, &t1, &t2), 0);
    ASSERT_EQ(tangentPointsFromPoint({4, 1}, {1, 1, 1.5}, &t1, &t2), 1);
    for (GeoPoint t : {t1, t2}) {
        EXPECT_NEAR(distance(t, {1, 1}), 1.5, 1e-12);
        // The radius at the point of contact is perpendicular to the tangent.
        EXPECT_NEAR((t.x - 1) * (4 - t.x) + (t.y - 1) * (1 - t.y), 0.0, 1e-12);
    }
}

TEST(PointAlongLine, MovesAlongTheTravel)
{
    GeoPoint out;
    // The start point is off the line and is first dropped onto it: (3, 5) becomes (3, 1), then
    // moves 2 along the travel to (5, 1). The last argument reverses the motion and gives (1, 1).
    pointAlongLine({3, 5}, {0, 1, -1}, 2, 0, &out);  // y = 1, travel +x
    EXPECT_NEAR(out.x, 5, kTol);
    EXPECT_NEAR(out.y, 1, kTol);
    pointAlongLine({3, 5}, {0, 1, -1}, 2, 1, &out);
    EXPECT_NEAR(out.x, 1, kTol);
}

TEST(TurnAngle, InsideAboveOutsideBelowStraight180)
{
    // With travel (b, -a), {0, 1, 0} runs along +x and {-1, 0, 0} along +y. The angle is 180 plus
    // the turn towards the tool side, so a 90 degree left turn gives 270 with the tool left.
    const GeoLine east{0, 1, 0}, north{-1, 0, 0}, south{1, 0, 0}, west{0, -1, 0};
    EXPECT_NEAR(turnAngle(east, east, 0), 180, kTol);
    EXPECT_NEAR(turnAngle(east, north, 0), 270, kTol);  // left turn, tool left: inside
    EXPECT_NEAR(turnAngle(east, south, 0), 90, kTol);
    EXPECT_NEAR(turnAngle(east, south, 1), 270, kTol);
    // A reversal could be read as 0 or 360 degrees; both modes must settle on 0, the sharpest
    // outside corner.
    EXPECT_NEAR(turnAngle(east, west, 0), 0, kTol);     // reversal
    EXPECT_NEAR(turnAngle(west, east, 1), 0, kTol);     // reversal in mode 1 too
}

// In the rows below, class 1 is an inside corner, 2 an outside corner with one point, 3 a sharp
// outside corner with two points, and 4 a straight continuation.
struct CornerRow {
    const char *name;
    CompMoveGeometry m1, m2;
    int side;
    int expectedClass;
    int expectedCount;
};

TEST(JoinCorner, ClassesOfLineCorners)
{
    const double r = 1.0;
    const CornerRow rows[] = {
        {"right angle outside", straight(0, 0, 10, 0), straight(10, 0, 10, -10), 0, 2, 1},
        {"60 degree outside", straight(0, 0, 10, 0), straight(10, 0, 5, -5 * std::sqrt(3.0)), 0, 3, 2},
        {"right angle inside", straight(0, 0, 10, 0), straight(10, 0, 10, 10), 0, 1, 1},
        {"straight on", straight(0, 0, 10, 0), straight(10, 0, 20, 0), 0, 4, 1},
        {"right side outside", straight(0, 0, 10, 0), straight(10, 0, 10, 10), 1, 2, 1},
        {"shallow outside", straight(0, 0, 10, 0), straight(10, 0, 20, -3), 0, 2, 1},
    };
    for (const CornerRow &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(classifyCorner(row.m1, row.m2, r, row.side), row.expectedClass);
        CornerPoints corner;
        // The fatal assertions keep the indexing below within the points actually returned.
        ASSERT_EQ(joinCorner(row.m1, row.m2, r, row.side, &corner), kCornerDone);
        ASSERT_EQ(corner.count, row.expectedCount);
        // Side 1 puts the tool right of travel, where leftDistance is negative.
        const double sign = row.side == 0 ? 1.0 : -1.0;
        // The first point must lie on the first offset path and the last on the second. When there
        // is one point, it has to satisfy both.
        EXPECT_NEAR(leftDistance(row.m1, corner.points[0]), sign * r, 1e-9);
        EXPECT_NEAR(leftDistance(row.m2, corner.points[corner.count - 1]), sign * r, 1e-9);
    }
}

TEST(JoinCorner, RightAngleMeetsAtRootTwoR)
{
    CornerPoints corner;
    ASSERT_EQ(joinCorner(straight(0, 0, 10, 0), straight(10, 0, 10, -10), 2.0, 0, &corner), kCornerDone);
    // The offsets y = 2 and x = 12 meet at (12, 2), which is 2 * sqrt(2) from the corner (10, 0).
    EXPECT_NEAR(corner.points[0].x, 12, 1e-12);
    EXPECT_NEAR(corner.points[0].y, 2, 1e-12);
}

TEST(JoinCorner, SixtyDegreeExtensionPointsLieRPastTheCorner)
{
    CornerPoints corner;
    const CompMoveGeometry m2 = straight(10, 0, 5, -5 * std::sqrt(3.0));
    ASSERT_EQ(joinCorner(straight(0, 0, 10, 0), m2, 1.0, 0, &corner), kCornerDone);
    EXPECT_NEAR(corner.points[0].x, 11, 1e-12);  // r beyond the corner on y = r
    EXPECT_NEAR(corner.points[0].y, 1, 1e-12);
    // r before the corner along the second offset line.
    const GeoPoint onLine{10 + m2.compLine[0], m2.compLine[1]};
    // onLine is the corner moved by r = 1 along the unit left normal of the second move, so it is
    // the foot of the corner on that offset line.
    EXPECT_NEAR(distance(corner.points[1], onLine), 1.0, 1e-12);
}

TEST(JoinCorner, ArcsOnOneCircleContinueAtTheOffsetPoint)
{
    const CompMoveGeometry a1 = arc({5, 0}, {0, 5}, {0, 0}, false);
    const CompMoveGeometry a2 = arc({0, 5}, {-5, 0}, {0, 0}, false);
    CornerPoints corner;
    ASSERT_EQ(joinCorner(a1, a2, 1.0, 1, &corner), kCornerDone);
    ASSERT_EQ(corner.count, 1);
    EXPECT_NEAR(corner.points[0].x, 0, 1e-12);
    EXPECT_NEAR(corner.points[0].y, 6, 1e-12);  // right of a counter-clockwise arc: outside
    GeoPoint out;
    // Both offsets are the same circle of radius 6, so a plain circle intersection has no unique
    // answer. The result must still be the point over the shared corner, (0, 6).
    EXPECT_EQ(offsetElementIntersection(a1, a2, 1.0, 1, &out), 1);
    EXPECT_NEAR(out.y, 6, 1e-12);
}

TEST(JoinCorner, LineIntoArcInsideCornerUsesIntersectionOfOffsets)
{
    // Line east, then a clockwise arc leaving north; compensated left: tool inside.
    const CompMoveGeometry m1 = straight(0, 0, 10, 0);
    const CompMoveGeometry m2 = arc({10, 0}, {15, 5}, {15, 0}, true);
    EXPECT_EQ(classifyCorner(m1, m2, 1.0, 0), 1);
    CornerPoints corner;
    ASSERT_EQ(joinCorner(m1, m2, 1.0, 0, &corner), kCornerDone);
    ASSERT_EQ(corner.count, 1);
    // The arc offset to the left grows from radius 5 to 6. On y = 1 that gives (x - 15)^2 = 36 -
    // 1, and the solution near the corner is about 9.08.
    EXPECT_NEAR(corner.points[0].x, 15 - std::sqrt(35.0), 1e-12);
    EXPECT_NEAR(corner.points[0].y, 1, 1e-12);
}

TEST(StartupCorner, StartWithinRadiusOfObtuseCornerFails)
{
    // 135 degree corner on the outside; the start lies 0.5 from the corner with r = 1.
    const CompMoveGeometry startup = straight(9.5, 0, 10, 0);
    const CompMoveGeometry first = straight(10, 0, 20, -10);
    // The two bounds place the corner in the obtuse outside range, so the error below comes from
    // the short start-up and not from another angle case.
    EXPECT_GT(toolSideCornerAngle(startup, first, 0), 90.0);
    EXPECT_LT(toolSideCornerAngle(startup, first, 0), 180.0);
    CornerPoints corner;
    EXPECT_EQ(startupCorner(startup, first, 1.0, 0, &corner), kCornerGeometryError);
    // From further away the same corner is built.
    EXPECT_EQ(startupCorner(straight(0, 0, 10, 0), first, 1.0, 0, &corner), kCornerDone);
    EXPECT_NEAR(leftDistance(first, corner.points[corner.count - 1]), 1.0, 1e-9);
}

TEST(StartupCorner, AllAngleRangesEndOnTheOffsetPath)
{
    // An arc as first move takes one point more than a line in the same angle range: 2 against 1
    // when obtuse, 3 against 2 when sharp.
    struct Row {
        const char *name;
        CompMoveGeometry startup, first;
        int count;
    } rows[] = {
        {"inside", straight(0, 0, 10, 0), straight(10, 0, 10, 10), 1},
        {"obtuse", straight(0, 0, 10, 0), straight(10, 0, 20, -10), 1},
        {"sharp", straight(0, 0, 10, 0), straight(10, 0, 0, -5), 2},
        {"sharp onto arc", straight(0, 0, 10, 0), arc({10, 0}, {5, 5 - 5 * std::sqrt(2.0)}, {5, 5}, true), 3},
        {"obtuse onto arc", straight(0, 0, 10, 0), arc({10, 0}, {10, -10}, {5, -5}, true), 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        CornerPoints corner;
        ASSERT_EQ(startupCorner(row.startup, row.first, 1.0, 0, &corner), kCornerDone);
        EXPECT_EQ(corner.count, row.count);
        // Only the last point has to lie on the offset path, as the earlier ones still belong to
        // the approach.
        EXPECT_NEAR(leftDistance(row.first, corner.points[corner.count - 1]), 1.0, 1e-9);
    }
}

TEST(CancelCorner, LeavesTheOffsetPathFromItsEnd)
{
    const CompMoveGeometry last = straight(0, 0, 10, 0);
    const CompMoveGeometry cancels[] = {straight(10, 0, 10, 10), straight(10, 0, 20, -10),
                                        straight(10, 0, 0, -5)};
    for (const CompMoveGeometry &cancel : cancels) {
        CornerPoints corner;
        ASSERT_EQ(cancelCorner(last, cancel, 1.0, 0, &corner), kCornerDone);
        // This mirrors the start-up: here the first point must lie on the offset path, and the
        // later ones lead away from it.
        EXPECT_NEAR(leftDistance(last, corner.points[0]), 1.0, 1e-9);
    }
    CornerPoints corner;
    // The cancel move ends about 0.71 from the corner, inside the radius of 1, so it is refused
    // like a start-up that begins too close.
    EXPECT_EQ(cancelCorner(last, straight(10, 0, 10.5, -0.5), 1.0, 0, &corner), kCornerGeometryError);
}

// Coincident points make non-finite lines; no construction may hand NaN on.
TEST(CornerConstructions, DegenerateMovesGiveErrorNotNaN)
{
    const CompMoveGeometry point = straight(10, 0, 10, 0);
    const CompMoveGeometry line = straight(0, 0, 10, 0);
    const CompMoveGeometry after = straight(10, 0, 10, -10);
    CornerPoints corner;
    EXPECT_EQ(joinCorner(line, point, 1.0, 0, &corner), kCornerGeometryError);
    EXPECT_EQ(startupCorner(point, after, 1.0, 0, &corner), kCornerGeometryError);
    EXPECT_EQ(cancelCorner(line, point, 1.0, 0, &corner), kCornerGeometryError);
    CompMoveGeometry notPath = line;
    // A kind that is neither line nor arc has no meaning for compLine, so it gets class 0 and
    // joinCorner refuses it even though the coefficients are those of a good line.
    notPath.moveKind = 3;
    EXPECT_EQ(classifyCorner(notPath, after, 1.0, 0), 0);
    EXPECT_EQ(joinCorner(notPath, after, 1.0, 0, &corner), kCornerGeometryError);
}

}  // namespace
