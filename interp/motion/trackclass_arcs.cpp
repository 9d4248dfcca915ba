// Arcs are planned as chords: program arcs (G2/G3 with their helical axes), three-point arcs
// and the corner arcs of the shaping stage all share the arc feed factor, the centripetal
// feed cap and the chord-height split rule. Angles in degrees, lengths in the machine unit.
//
// Each chord ends at a point computed from the arc itself, and the next chord starts exactly
// there, so the chords join without gaps and the last one ends exactly at the arc's end.
#include "interp/motion/trackclass.h"
#include "param/paramnumbers.h"
#include "interp/motion/trackclass_blockcodes.h"
#include "platform/softassert.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kArcCentripetalAccelerationItem = 5;  // #330, mm/s^2; 0: use the feed acceleration

// The step never falls below this, so a chord error of 0 or less (or one too small for
// acos to tell from 0) still ends the chord loop: at most 36,000 chords per turn.
constexpr double kLeastStepDeg = 0.01;
// A chord angle this close to the sweep is the end itself: no chord of almost no length.
constexpr double kSweepEndToleranceDeg = 1e-9;
// Three points whose sine of the angle at the intermediate point is below this are collinear.
constexpr double kLeastPlaneSine = 1e-12;
// A corner turning less than this has no arc: its tangent circle would be unbounded.
constexpr double kLeastCornerTurnDeg = 1e-4;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kHalfTurnDeg = 180.0;
constexpr double kFullTurnDeg = 360.0;
constexpr double kRadiansPerDegree = M_PI / 180.0;

bool allFinite(const double *values, int count)
{
    return std::all_of(values, values + count, [](double v) { return std::isfinite(v); });
}

bool arcInputsFinite(const OutputMoveStruct &arc)
{
    return allFinite(arc.startPosition, kMovePositionCount) && allFinite(arc.endPosition, kMovePositionCount) &&
           allFinite(arc.arcCentre, 3) && std::isfinite(arc.feed);
}

// Feed after the arc factor and the centripetal cap 60 sqrt(a r) (mm/min from mm/s^2 and mm).
// Without a usable acceleration (0 in both items, negative, not finite) there is no cap:
// a cap of 0 would stop the arc and a negative radicand would give NaN.
double cappedArcFeed(const MotionPlanning &planner, double feedMmPerMin, double radiusMm)
{
    double feed = feedMmPerMin * planner.motionSetting(kArcFeedFactorItem).toDouble();
    if (!(radiusMm > 0.0))
        return feed;
    double acceleration = planner.motionSetting(kArcCentripetalAccelerationItem).toDouble();
    if (acceleration == 0.0)
        acceleration = planner.motionSetting(SettingFeedAcceleration).toDouble();
    if (!(acceleration > 0.0) || !std::isfinite(acceleration))
        return feed;
    const double cap = kSecondsPerMinute * std::sqrt(acceleration * radiusMm);
    return feed < cap ? feed : cap;
}

// Largest angle whose chord stays within the chord error h of the circle: 2 acos(1 - h/r),
// the whole sweep when h exceeds the diameter, never below kLeastStepDeg.
double chordStepDeg(const MotionPlanning &planner, double radiusMm, double sweepDeg)
{
    const double h = planner.motionSetting(kChordErrorItem).toDouble();
    if (h > 2.0 * radiusMm)
        return sweepDeg;
    if (!(h > 0.0))
        return kLeastStepDeg;
    return std::max(2.0 * std::acos(1.0 - h / radiusMm) / kRadiansPerDegree, kLeastStepDeg);
}

// Angles from the start at which inner chords end: step, 2 step, ... below the sweep. The
// last chord, from the last of these to the end, is not listed.
QVector<double> innerChordAngles(double sweepDeg, double stepDeg)
{
    QVector<double> angles;
    angles.reserve(int(std::min(sweepDeg / stepDeg, kFullTurnDeg / kLeastStepDeg)) + 1);
    for (int i = 1;; ++i) {
        const double theta = i * stepDeg;
        if (!(theta < sweepDeg - kSweepEndToleranceDeg))
            break;
        angles.append(theta);
    }
    return angles;
}

// In-plane point at theta along the arc from startAngleDeg, turning by the sense.
void pointOnCircle(const double centre[2], double radius, double startAngleDeg, double thetaDeg,
                   bool counterClockwise, double out[2])
{
    const double phi = (counterClockwise ? startAngleDeg + thetaDeg : startAngleDeg - thetaDeg) * kRadiansPerDegree;
    out[0] = centre[0] + radius * std::cos(phi);
    out[1] = centre[1] + radius * std::sin(phi);
}

// Appends a copy of pattern from `from` to `to`; `from` then holds `to`.
void appendChord(QVector<OutputMoveStruct> &chords, const OutputMoveStruct &pattern, double from[6],
                 const double to[6])
{
    OutputMoveStruct chord = pattern;
    std::copy(from, from + kMovePositionCount, chord.startPosition);
    std::copy(to, to + kMovePositionCount, chord.endPosition);
    chords.append(chord);
    std::copy(to, to + kMovePositionCount, from);
}

// ---- Small 3-vector arithmetic of the three-point arc's local frame (double precision) ----
struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
};

Vec3 operator-(const Vec3 &a, const Vec3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 operator+(const Vec3 &a, const Vec3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec3 cross(const Vec3 &a, const Vec3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double length(const Vec3 &a) { return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z); }
Vec3 scaled(const Vec3 &a, double f) { return {a.x * f, a.y * f, a.z * f}; }
Vec3 vec3(const double *p) { return {p[0], p[1], p[2]}; }

// Rotation taking the local z axis onto the arc's normal: by acos(z . n) about z x n.
struct Rotation {
    double m[3][3] = {};

    Vec3 apply(const Vec3 &v) const
    {
        return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
                m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
    }
    Vec3 applyInverse(const Vec3 &v) const
    {
        return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z,
                m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
    }
};

Rotation rotationOntoNormal(const Vec3 &normal)
{
    Vec3 axis = cross(Vec3{0.0, 0.0, 1.0}, normal);
    const double axisLength = length(axis);
    // A normal along -z has no cross product with z; any horizontal axis turns it over.
    axis = axisLength > kLeastPlaneSine ? scaled(axis, 1.0 / axisLength) : Vec3{1.0, 0.0, 0.0};
    const double angle = std::acos(std::clamp(normal.z, -1.0, 1.0));
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    const double t = 1.0 - c;
    const double u[3] = {axis.x, axis.y, axis.z};
    Rotation r;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = t * u[i] * u[j] + (i == j ? c : 0.0);
    }
    r.m[0][1] -= s * u[2];
    r.m[0][2] += s * u[1];
    r.m[1][0] += s * u[2];
    r.m[1][2] -= s * u[0];
    r.m[2][0] -= s * u[1];
    r.m[2][1] += s * u[0];
    return r;
}

// X..C order to the record's plane order.
void toPlaneOrder(const double axes[6], int planeIndex, double planeOrder[6])
{
    int order[6];
    TrackClass::planeAxisOrder(planeIndex, order);
    for (int i = 0; i < 6; ++i)
        planeOrder[i] = axes[order[i]];
}

}  // namespace

// Chords of a working-plane arc. Without coupling the normal axis and A to C move linearly
// with the angle (helix); with coupling (Q) the normal axis follows the second in-plane axis
// chord by chord. An inverse-time feed becomes a per-minute feed here (value x arc length).
int TrackClass::interpolateCircularArc(const OutputMoveStruct &arc, QVector<OutputMoveStruct> &chords,
                                       bool helicalCoupling)
{
    if (!arcInputsFinite(arc))
        return StepBadArcWords;
    const double *start = arc.startPosition;
    const double *end = arc.endPosition;
    const double sx = start[0] - arc.arcCentre[0];
    const double sy = start[1] - arc.arcCentre[1];
    const double ex = end[0] - arc.arcCentre[0];
    const double ey = end[1] - arc.arcCentre[1];
    const double radius = std::hypot(sx, sy);
    VORNV_SOFT_ASSERT(radius >= kLeastArcRadius, StepBadArcWords);
    const bool counterClockwise = arc.motionCode == ArcCounterClockwise;
    const double startAngle = vectorAngle(sx, sy);
    const double sweep = sweepAngle(sx, sy, ex, ey, counterClockwise);

    OutputMoveStruct pattern = arc;
    if (!arcFeed(pattern, radius, sweep))
        return StepBadArcWords;
    double position[6];
    std::copy(start, start + kMovePositionCount, position);
    double next[6];
    for (double theta : innerChordAngles(sweep, chordStepDeg(*this, radius, sweep))) {
        pointOnCircle(arc.arcCentre, radius, startAngle, theta, counterClockwise, next);
        for (int k = 2; k < kMovePositionCount; ++k)
            next[k] = start[k] + (end[k] - start[k]) * theta / sweep;
        if (helicalCoupling)
            next[2] = position[2] + (next[1] - position[1]);
        appendChord(chords, pattern, position, next);
    }
    std::copy(end, end + kMovePositionCount, next);
    if (helicalCoupling)
        next[2] = position[2] + (next[1] - position[1]);
    appendChord(chords, pattern, position, next);
    return StepContinue;
}

// Chords of the arc through start, intermediate point (arcCentre) and end, all X..C. The arc
// is laid into a local frame whose XY plane holds the three points (double precision), split
// there and mapped back. The chords come out in the record's plane order, the order every
// later phase reads; so does their copy of the intermediate point.
int TrackClass::interpolateThreePointArc(const OutputMoveStruct &arc, QVector<OutputMoveStruct> &chords)
{
    if (!arcInputsFinite(arc))
        return StepBadArcWords;
    const Vec3 p1 = vec3(arc.startPosition);
    const Vec3 pm = vec3(arc.arcCentre);
    const Vec3 p2 = vec3(arc.endPosition);
    const Vec3 normal = cross(p1 - pm, p2 - pm);
    const double normalLength = length(normal);
    if (!(normalLength > kLeastPlaneSine * length(p1 - pm) * length(p2 - pm)))
        return StepBadArcWords;  // collinear: no circle
    const Rotation frame = rotationOntoNormal(scaled(normal, 1.0 / normalLength));
    const Vec3 l1 = frame.applyInverse(p1 - pm);
    const Vec3 lm = frame.applyInverse(pm - pm);
    const Vec3 l2 = frame.applyInverse(p2 - pm);

    double centre[2];
    if (CircleByThreePt({l1.x, l1.y}, {lm.x, lm.y}, {l2.x, l2.y}, &centre[0], &centre[1]) < 0)
        return StepBadArcWords;
    const double turn = (lm.x - l1.x) * (l2.y - l1.y) - (lm.y - l1.y) * (l2.x - l1.x);
    if (turn == 0.0 || !allFinite(centre, 2))
        return StepBadArcWords;
    const bool counterClockwise = turn > 0.0;
    const double sx = l1.x - centre[0];
    const double sy = l1.y - centre[1];
    const double radius = std::hypot(sx, sy);
    const double startAngle = vectorAngle(sx, sy);
    const double sweep = sweepAngle(sx, sy, l2.x - centre[0], l2.y - centre[1], counterClockwise);

    OutputMoveStruct pattern = arc;
    if (!arcFeed(pattern, radius, sweep))
        return StepBadArcWords;
    double intermediate[6] = {arc.arcCentre[0], arc.arcCentre[1], arc.arcCentre[2], 0.0, 0.0, 0.0};
    double planeOrder[6];
    toPlaneOrder(intermediate, arc.planeIndex, planeOrder);
    std::copy(planeOrder, planeOrder + 3, pattern.arcCentre);

    double position[6];
    toPlaneOrder(arc.startPosition, arc.planeIndex, position);
    double axes[6];
    for (double theta : innerChordAngles(sweep, chordStepDeg(*this, radius, sweep))) {
        double local[2];
        pointOnCircle(centre, radius, startAngle, theta, counterClockwise, local);
        const Vec3 world = frame.apply(Vec3{local[0], local[1], l1.z}) + pm;
        axes[0] = world.x;
        axes[1] = world.y;
        axes[2] = world.z;
        for (int k = 3; k < kMovePositionCount; ++k)
            axes[k] = arc.startPosition[k] + (arc.endPosition[k] - arc.startPosition[k]) * theta / sweep;
        toPlaneOrder(axes, arc.planeIndex, planeOrder);
        appendChord(chords, pattern, position, planeOrder);
    }
    toPlaneOrder(arc.endPosition, arc.planeIndex, planeOrder);
    appendChord(chords, pattern, position, planeOrder);
    return StepContinue;
}

// The corner arc of the shaping stage in the corner's frame: tangent to the incoming x axis
// at (R, 0) and to the outgoing ray at R (cos c, sin c), centre (R, R tan(c/2)). A corner
// that has no bounded arc (c at 0, 180 or 360, or outside that range), or non-finite input,
// gives no pieces, so the corner stays sharp.
void TrackClass::planArcMove(double tangentDistance, const double axisChange[3], double cornerAngleDegrees,
                             double feedMmPerMin, QVector<OutputMoveStruct> &pieces)
{
    const double inputs[] = {tangentDistance, axisChange[0], axisChange[1], axisChange[2], cornerAngleDegrees,
                             feedMmPerMin};
    if (!allFinite(inputs, 6) || !(tangentDistance > 0.0))
        return;
    if (!(cornerAngleDegrees > kLeastCornerTurnDeg && cornerAngleDegrees < kFullTurnDeg - kLeastCornerTurnDeg) ||
        std::abs(cornerAngleDegrees - kHalfTurnDeg) < kLeastCornerTurnDeg)
        return;
    const double offset = tangentDistance * std::tan(cornerAngleDegrees * kRadiansPerDegree / 2.0);
    const double radius = std::abs(offset);
    if (!(radius >= kLeastArcRadius) || !std::isfinite(radius))
        return;
    const double centre[2] = {tangentDistance, offset};
    const double end[2] = {tangentDistance * std::cos(cornerAngleDegrees * kRadiansPerDegree),
                           tangentDistance * std::sin(cornerAngleDegrees * kRadiansPerDegree)};
    const bool counterClockwise = cornerAngleDegrees > kHalfTurnDeg;
    const double startAngle = vectorAngle(0.0, -offset);
    const double sweep = sweepAngle(0.0, -offset, end[0] - centre[0], end[1] - centre[1], counterClockwise);

    OutputMoveStruct pattern;
    pattern.moveKind = MoveArc;
    pattern.motionCode = counterClockwise ? ArcCounterClockwise : ArcClockwise;
    pattern.arcCentre[0] = centre[0];
    pattern.arcCentre[1] = centre[1];
    pattern.feed = cappedArcFeed(*this, feedMmPerMin, radius);
    if (!std::isfinite(pattern.feed))
        return;
    double position[6] = {tangentDistance, 0.0, 0.0, 0.0, 0.0, 0.0};
    double next[6] = {};
    for (double theta : innerChordAngles(sweep, chordStepDeg(*this, radius, sweep))) {
        pointOnCircle(centre, radius, startAngle, theta, counterClockwise, next);
        for (int k = 0; k < 3; ++k)
            next[3 + k] = axisChange[k] * theta / sweep;
        appendChord(pieces, pattern, position, next);
    }
    const double last[6] = {end[0], end[1], 0.0, axisChange[0], axisChange[1], axisChange[2]};
    appendChord(pieces, pattern, position, last);
}

// Feed of a program arc's chords: an inverse-time value times the arc length becomes the
// programmed per-minute feed (kept in the block), then the arc factor and the cap apply.
// False when the result is not finite.
bool TrackClass::arcFeed(OutputMoveStruct &pattern, double radiusMm, double sweepDeg) const
{
    double feed = pattern.feed;
    if (pattern.feedMode == FeedInverseTime) {
        feed *= radiusMm * sweepDeg * kRadiansPerDegree;
        pattern.feedMode = FeedPerMinute;
    }
    pattern.block.feedRate = feed;
    pattern.feed = cappedArcFeed(*this, feed, radiusMm);
    return std::isfinite(pattern.feed) && std::isfinite(feed);
}
