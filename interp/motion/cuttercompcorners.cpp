// Corner classification and the start-up, join and cancel corners of cutter compensation.
#include "interp/motion/cuttercompgeometry.h"

#include <cmath>

namespace {

// A corner whose tangent intersection lies further than sqrt(2) r from the programmed corner
// is sharper than a right angle; the relative margin keeps an exact right angle in class 2.
constexpr double kRightAngleMargin = 1e-9;

// The class decides how joinCorner builds the corner: one intersection for ToolInside, one to
// three points for OutsideObtuse, two to four for OutsideSharp, and a single offset point for
// NoIntersection. NoPathMove ends as a geometry error.
enum CornerClass { NoPathMove = 0, ToolInside = 1, OutsideObtuse = 2, OutsideSharp = 3, NoIntersection = 4 };

// Kind 1 is a line and kind 0 an arc. The helpers below test isStraight alone and treat whatever
// is not a line as an arc, so other kinds must be kept out beforehand, as classifyCorner does with
// isPath.
bool isStraight(const CompMoveGeometry &move) { return move.moveKind == 1; }
bool isPath(const CompMoveGeometry &move) { return move.moveKind == 0 || move.moveKind == 1; }

// The same three numbers are a, b, c of a line or centre and signed radius of an arc. Reading them
// as the wrong kind raises no error, so test the kind first.
GeoLine lineOf(const CompMoveGeometry &move) { return {move.compLine[0], move.compLine[1], move.compLine[2]}; }
GeoCircle circleOf(const CompMoveGeometry &move) { return {move.compLine[0], move.compLine[1], move.compLine[2]}; }


// Left squared because callers just compare distances; limits they compare with must be squared
// too.
double distanceSquared(GeoPoint p, GeoPoint q) { return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y); }

// Left-hand normal of the move's travel at P: the line normal, or the radial normal of an arc.
GeoLine normalAt(const CompMoveGeometry &move, GeoPoint p)
{
    if (isStraight(move))
        return lineOf(move);
    GeoLine radial;
    radialLine(p.x, p.y, circleOf(move), &radial);
    return radial;
}

// P must lie on the move itself, since the radius is measured from P along the normal there.
GeoPoint offsetPointAt(const CompMoveGeometry &move, GeoPoint p, double radius, int side)
{
    const GeoLine n = normalAt(move, p);
    GeoPoint out;
    pointAlongNormal(p, n.a, n.b, radius, side, &out);
    return out;
}

GeoLine offsetLineOf(const CompMoveGeometry &move, double radius, int side)
{
    GeoLine out;
    offsetLine(lineOf(move), radius, side == 1, &out);
    return out;
}

// The offset circle on the tool side; it does not exist once its radius vanishes or flips.
bool offsetCircleOf(const CompMoveGeometry &move, double radius, int side, GeoCircle *out)
{
    const GeoCircle circle = circleOf(move);
    // The radius is signed, so one side enlarges a positive circle and shrinks a negative one. On
    // side 1 with tool radius 4, an arc of 10 becomes 6 and is valid; an arc of 3 becomes -1,
    // flips its sign and is refused.
    const double offsetRadius = side == 0 ? circle.radius + radius : circle.radius - radius;
    *out = {circle.cx, circle.cy, offsetRadius};
    return offsetRadius != 0.0 && (offsetRadius > 0.0) == (circle.radius > 0.0);
}

// The line through Q with the move's normal at Q.
GeoLine offsetTangentAt(const CompMoveGeometry &move, GeoPoint q)
{
    const GeoLine n = normalAt(move, q);
    // The constant is chosen so that Q satisfies a x + b y + c = 0. Normal (0, 1) at Q = (3, 5)
    // gives c = -5, the line y = 5.
    return {n.a, n.b, -(n.a * q.x + n.b * q.y)};
}

// The offset element of the move as a line at P: its offset line, or the offset tangent.
GeoLine tangentElementAt(const CompMoveGeometry &move, GeoPoint p, double radius, int side)
{
    // The offset of a straight move does not depend on P; for an arc the tangent holds at this one
    // point.
    if (isStraight(move))
        return offsetLineOf(move, radius, side);
    return offsetTangentAt(move, offsetPointAt(move, p, radius, side));
}

bool isFinitePoint(GeoPoint p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// Nothing non-finite may leave a corner: coincident points and tangents that cannot be drawn
// end here as a geometry error instead of travelling to the controller.
int finishCorner(CornerPoints *corner, int count)
{
    // The count is stored before the check, so it is set even when the result is an error.
    corner->count = count;
    for (int i = 0; i < count; ++i) {
        if (!isFinitePoint(corner->points[i]))
            return kCornerGeometryError;
    }
    return kCornerDone;
}

// The point of contact, seen from `from`, of the tangent that passes the circle (P, r) on the
// tool side of `sideMove` (the one nearer to P + k n).
bool tangentTouchPoint(GeoPoint from, GeoPoint corner, const CompMoveGeometry &sideMove,
                       double radius, int side, GeoPoint *touch)
{
    GeoPoint t1, t2;
    if (tangentPointsFromPoint(from, {corner.x, corner.y, radius}, &t1, &t2) == 0)
        return false;
    // The offset point of sideMove marks the tool side; of the two points of contact the nearer
    // one is taken, and a tie keeps t1.
    const GeoPoint q = offsetPointAt(sideMove, corner, radius, side);
    *touch = distanceSquared(t2, q) < distanceSquared(t1, q) ? t2 : t1;
    return true;
}

// Same-rank pick: the point of the offset intersection that matches the one of the plain
// intersection nearer to the corner.
GeoPoint pickRank(int rank, int found, GeoPoint o1, GeoPoint o2) { return (found == 1 || rank == 0) ? o1 : o2; }

// A tie gives rank 0, the first point.
int nearerRank(GeoPoint q1, GeoPoint q2, GeoPoint corner)
{
    return distanceSquared(q2, corner) < distanceSquared(q1, corner) ? 1 : 0;
}

// The corner is one of the two points where the line cuts the arc's circle, and its rank carries
// over to the offset pair. Take the line y = 0, a circle of radius 5 about the origin and the
// corner (5, 0). With the offsets y = 1 and radius 6, the point wanted is (5.92, 1), not (-5.92,
// 1).
int lineArcIntersection(const CompMoveGeometry &straight, const CompMoveGeometry &arc, GeoPoint corner,
                        double radius, int side, GeoPoint *out)
{
    GeoPoint q1, q2;
    const int plain = lineCircleIntersection(lineOf(straight), circleOf(arc), &q1, &q2);
    if (plain == 0)
        return 0;
    // A single plain intersection leaves nothing to choose, so the first offset point is used.
    const int rank = plain == 2 ? nearerRank(q1, q2, corner) : 0;
    GeoCircle offsetCircle;
    if (!offsetCircleOf(arc, radius, side, &offsetCircle))
        return 0;
    GeoPoint o1, o2;
    const int found = lineCircleIntersection(offsetLineOf(straight, radius, side), offsetCircle, &o1, &o2);
    if (found == 0)
        return 0;
    *out = pickRank(rank, found, o1, o2);
    return 1;
}

// Two arcs on one circle running on: the offset circles coincide too and the corner is the
// common offset point; on different offset circles there is no corner point.
int arcArcIntersection(const CompMoveGeometry &m1, const CompMoveGeometry &m2, GeoPoint corner,
                       double radius, int side, GeoPoint *out)
{
    GeoCircle off1, off2;
    if (!offsetCircleOf(m1, radius, side, &off1) || !offsetCircleOf(m2, radius, side, &off2))
        return 0;
    GeoPoint q1, q2;
    // Both intersections take the second move's circle first. The order must stay the same in the
    // two calls, or the ranks no longer match.
    const int plain = circleCircleIntersection(circleOf(m2), circleOf(m1), &q1, &q2);
    if (plain == 0)
        return 0;
    GeoPoint o1, o2;
    const int found = circleCircleIntersection(off2, off1, &o1, &o2);
    if (found == 0)
        return 0;
    if (plain == 1 || found == 1) {
        // The signed radii must be equal. Radii 10 and -10 on one circle, offset by 2 on side 1,
        // become 8 and -12, so arcs that run in opposite directions get no corner point here.
        if (plain != 1 || found != 1 || off1.radius != off2.radius)
            return 0;
        *out = offsetPointAt(m2, corner, radius, side);
        return 1;
    }
    // These result codes differ from the line and circle case: 3 stands for two points and 2 for
    // one. They are turned into the plain counts 2 and 1 that pickRank expects.
    const int rank = plain == 3 ? nearerRank(q1, q2, corner) : 0;
    *out = pickRank(rank, found == 2 ? 1 : 2, o1, o2);
    return 1;
}

// Carries the tool around on the offset elements, or on their tangents where a move is an arc.
// Each arc adds its own offset point at the corner, so the arc's path ends or starts exactly
// there.
int joinOutsideObtuse(const CompMoveGeometry &m1, const CompMoveGeometry &m2, GeoPoint p, double r,
                      int side, CornerPoints *corner)
{
    GeoPoint *pts = corner->points;
    if (isStraight(m1) && isStraight(m2)) {
        if (offsetElementIntersection(m1, m2, r, side, &pts[0]) == 0)
            return kCornerGeometryError;
        return finishCorner(corner, 1);
    }
    if (!isStraight(m1) && isStraight(m2)) {
        pts[0] = offsetPointAt(m1, p, r, side);
        // If the lines do not meet, the offset point at the arc's end is the whole corner.
        const int met = intersectLines(offsetLineOf(m2, r, side), offsetTangentAt(m1, pts[0]), &pts[1]);
        return finishCorner(corner, met ? 2 : 1);
    }
    if (isStraight(m1)) {
        // The second point is computed first because its tangent is needed to find the first.
        pts[1] = offsetPointAt(m2, p, r, side);
        if (intersectLines(offsetLineOf(m1, r, side), offsetTangentAt(m2, pts[1]), &pts[0]))
            return finishCorner(corner, 2);
        // Without an intersection the offset point moves to slot 0, since the count then covers
        // that slot alone.
        pts[0] = pts[1];
        return finishCorner(corner, 1);
    }
    pts[0] = offsetPointAt(m1, p, r, side);
    pts[2] = offsetPointAt(m2, p, r, side);
    // The middle point joins the two tangents. If they do not meet, the count of 1 leaves just the
    // first arc's offset point in use.
    const int met = intersectLines(offsetTangentAt(m1, pts[0]), offsetTangentAt(m2, pts[2]), &pts[1]);
    return finishCorner(corner, met ? 3 : 1);
}

// Extension corner: run r past the corner along the first offset element, across, and r
// before it onto the second.
int joinOutsideSharp(const CompMoveGeometry &m1, const CompMoveGeometry &m2, GeoPoint p, double r,
                     int side, CornerPoints *corner)
{
    GeoPoint *pts = corner->points;
    int next = 0;
    // Flag 0 runs on past the corner in the direction of travel, flag 1 below steps back before
    // it. With r = 1, travel along +x into the origin, the tool on the left and a right turn of
    // 135 degrees, the points are (1, 1) and (1.414, 0).
    if (isStraight(m1)) {
        pointAlongLine(p, offsetLineOf(m1, r, side), r, 0, &pts[next++]);
    } else {
        pts[next] = offsetPointAt(m1, p, r, side);
        pointAlongLine(pts[next], offsetTangentAt(m1, pts[next]), r, 0, &pts[next + 1]);
        next += 2;
    }
    if (isStraight(m2)) {
        pointAlongLine(p, offsetLineOf(m2, r, side), r, 1, &pts[next++]);
    } else {
        // The arc's offset point goes into the later slot but is computed first, as the point
        // before it lies on its tangent. Two arcs fill slots 0 to 3.
        pts[next + 1] = offsetPointAt(m2, p, r, side);
        pointAlongLine(pts[next + 1], offsetTangentAt(m2, pts[next + 1]), r, 1, &pts[next]);
        next += 2;
    }
    return finishCorner(corner, next);
}

}  // namespace

// Measured between the normals where the first move ends and the second starts. The start-up and
// cancel corners compare the result in degrees with 90 and 180.
double toolSideCornerAngle(const CompMoveGeometry &m1, const CompMoveGeometry &m2, int side)
{
    return turnAngle(normalAt(m1, m1.end), normalAt(m2, m2.start), side);
}

// Tests in a fixed order: kinds of move, parallel tangents, inside or outside, then sharpness. The
// last two steps need tangents that meet, so the parallel case must be settled before them.
int classifyCorner(const CompMoveGeometry &m1, const CompMoveGeometry &m2, double radius, int side)
{
    if (!isPath(m1) || !isPath(m2))
        return NoPathMove;
    const GeoPoint p = m2.start;
    const GeoLine tangent1 = tangentElementAt(m1, p, radius, side);
    const GeoLine tangent2 = tangentElementAt(m2, p, radius, side);
    const GeoPoint offset1 = offsetPointAt(m1, p, radius, side);
    GeoPoint meet;
    if (intersectLines(tangent1, tangent2, &meet) == 0)
        return NoIntersection;

    const GeoLine n2 = normalAt(m2, p);
    // thetaA is the direction of travel of the second move, got by turning its left-hand normal
    // back by a right angle; thetaB points from the corner to the first move's offset point.
    double thetaA = std::atan2(-n2.a, n2.b);
    double thetaB = std::atan2(offset1.y - p.y, offset1.x - p.x);
    double u;
    // A full turn is added where needed so that the difference is not negative. On side 1, thetaA
    // = 90 and thetaB = -90 degrees give u = 90, the tool outside; thetaA = -90 with the same
    // thetaB gives u = -90, the tool inside.
    if (side == 1) {
        if (thetaB > thetaA)
            thetaA += 2.0 * M_PI;
        u = thetaA - thetaB - M_PI / 2.0;
    } else {
        if (thetaA > thetaB)
            thetaB += 2.0 * M_PI;
        u = thetaB - thetaA - M_PI / 2.0;
    }
    if (u > M_PI || u < 0.0)
        return ToolInside;
    // With r = 5 the limit is just over 50. Two lines at a right angle have offsets that meet at a
    // squared distance of 50 and stay obtuse; at 60 degrees they meet at 2r, squared 100, and
    // count as sharp.
    const double limit = 2.0 * radius * radius * (1.0 + kRightAngleMargin);
    return distanceSquared(meet, p) > limit ? OutsideSharp : OutsideObtuse;
}

// Returns 0 if the offset elements have no usable common point. The first move must end where the
// second starts, because that start serves as the corner for choosing between two intersections.
int offsetElementIntersection(const CompMoveGeometry &m1, const CompMoveGeometry &m2,
                              double radius, int side, GeoPoint *out)
{
    const GeoPoint corner = m2.start;
    if (isStraight(m1) && isStraight(m2))
        return intersectLines(offsetLineOf(m1, radius, side), offsetLineOf(m2, radius, side), out);
    if (isStraight(m1))
        return lineArcIntersection(m1, m2, corner, radius, side, out);
    // The line goes first whatever the order of travel; the corner and the side stay the same, so
    // the swap does not change the point.
    if (isStraight(m2))
        return lineArcIntersection(m2, m1, corner, radius, side, out);
    return arcArcIntersection(m1, m2, corner, radius, side, out);
}

// Leads the tool from the uncompensated start of the start-up move onto the first compensated
// element. The points are in order of travel and the last one lies on that element.
int startupCorner(const CompMoveGeometry &startup, const CompMoveGeometry &first, double radius,
                  int side, CornerPoints *corner)
{
    GeoPoint *pts = corner->points;
    const GeoPoint p = first.start;
    const double alpha = toolSideCornerAngle(startup, first, side);
    // One point square to the first move's start is enough here; no way around the corner is
    // needed.
    if (alpha >= 180.0) {
        pts[0] = offsetPointAt(first, p, radius, side);
        return finishCorner(corner, 1);
    }
    // Exactly 90 degrees goes on to the extension below, whereas classifyCorner counts an exact
    // right angle as obtuse.
    if (alpha > 90.0) {
        GeoPoint touch;
        if (!tangentTouchPoint(startup.start, p, startup, radius, side, &touch))
            return kCornerGeometryError;
        // The tool leaves the start point on the tangent to the tool circle about the corner, and
        // follows that line until it meets the first move's offset.
        GeoLine approach;
        lineThroughPoints(startup.start, touch, &approach);
        if (isStraight(first)) {
            if (intersectLines(approach, offsetLineOf(first, radius, side), &pts[0]) == 0)
                return kCornerGeometryError;
            return finishCorner(corner, 1);
        }
        // An arc needs its own offset point as the last one, and its tangent gives the meeting
        // point before it.
        pts[1] = offsetPointAt(first, p, radius, side);
        if (intersectLines(approach, offsetTangentAt(first, pts[1]), &pts[0]) == 0)
            return kCornerGeometryError;
        return finishCorner(corner, 2);
    }
    // Runs one radius past the corner beside the start-up move, then enters the first move's
    // offset one radius before the corner, or before the arc's offset point.
    pointAlongLine(p, tangentElementAt(startup, p, radius, side), radius, 0, &pts[0]);
    if (isStraight(first)) {
        pointAlongLine(p, offsetLineOf(first, radius, side), radius, 1, &pts[1]);
        return finishCorner(corner, 2);
    }
    pts[2] = offsetPointAt(first, p, radius, side);
    pointAlongLine(pts[2], offsetTangentAt(first, pts[2]), radius, 1, &pts[1]);
    return finishCorner(corner, 3);
}

// Points and count are valid just when the result is kCornerDone: some error paths return before
// the count is written, so test the result first.
int joinCorner(const CompMoveGeometry &m1, const CompMoveGeometry &m2, double radius, int side,
               CornerPoints *corner)
{
    const GeoPoint p = m2.start;
    switch (classifyCorner(m1, m2, radius, side)) {
    case ToolInside:
        if (offsetElementIntersection(m1, m2, radius, side, &corner->points[0]) == 0)
            return kCornerGeometryError;
        return finishCorner(corner, 1);
    case OutsideObtuse:
        return joinOutsideObtuse(m1, m2, p, radius, side, corner);
    case OutsideSharp:
        return joinOutsideSharp(m1, m2, p, radius, side, corner);
    // Parallel tangents, as on a path that runs straight on, need no corner path; the second
    // move's offset start is enough.
    case NoIntersection:
        corner->points[0] = offsetPointAt(m2, p, radius, side);
        return finishCorner(corner, 1);
    default:
        return kCornerGeometryError;
    }
}

// The mirror image of startupCorner: the first point belongs to the last compensated move, and the
// corner hands over to the uncompensated end of the cancel move.
int cancelCorner(const CompMoveGeometry &last, const CompMoveGeometry &cancel, double radius,
                 int side, CornerPoints *corner)
{
    GeoPoint *pts = corner->points;
    const GeoPoint p = cancel.start;
    const double alpha = toolSideCornerAngle(last, cancel, side);
    if (alpha >= 180.0) {
        pts[0] = offsetPointAt(last, p, radius, side);
        return finishCorner(corner, 1);
    }
    if (alpha > 90.0) {
        GeoPoint touch;
        // The tangent is drawn backwards from the end of the cancel move, and that move's normal
        // at the corner picks the tool side.
        if (!tangentTouchPoint(cancel.end, p, cancel, radius, side, &touch))
            return kCornerGeometryError;
        GeoLine leave;
        lineThroughPoints(cancel.end, touch, &leave);
        if (isStraight(last)) {
            if (intersectLines(leave, offsetLineOf(last, radius, side), &pts[0]) == 0)
                return kCornerGeometryError;
            return finishCorner(corner, 1);
        }
        // The arc is finished at its offset point first; the tool then follows the tangent there
        // until it meets the leaving line.
        pts[0] = offsetPointAt(last, p, radius, side);
        if (intersectLines(leave, offsetTangentAt(last, pts[0]), &pts[1]) == 0)
            return kCornerGeometryError;
        return finishCorner(corner, 2);
    }
    int next = 0;
    if (isStraight(last)) {
        pointAlongLine(p, offsetLineOf(last, radius, side), radius, 0, &pts[next++]);
    } else {
        pts[0] = offsetPointAt(last, p, radius, side);
        pointAlongLine(pts[0], offsetTangentAt(last, pts[0]), radius, 0, &pts[1]);
        next = 2;
    }
    // Joins the offset of the cancel move one radius before the corner, giving two points after a
    // line and three after an arc.
    pointAlongLine(p, tangentElementAt(cancel, p, radius, side), radius, 1, &pts[next++]);
    return finishCorner(corner, next);
}
