#include "interp/motion/cuttercompgeometry.h"

#include <cmath>
#include <limits>

namespace {

constexpr double kDegreesPerRadian = 180.0 / M_PI;
// Below this determinant two lines count as parallel.
constexpr double kParallelDeterminant = 1e-9;
// Two circles closer than this to touching count as touching (one point).
constexpr double kTouchTolerance = 1e-9;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double degreesOf(double y, double x) { return std::atan2(y, x) * kDegreesPerRadian; }

double positiveDegreesOf(double y, double x)
{
    double angle = degreesOf(y, x);
    return angle < 0.0 ? angle + 360.0 : angle;
}

double signOf(double value) { return value < 0.0 ? -1.0 : 1.0; }

// Try one root of the centre quadratic: true when its arc from P1 to P2 has the sweep the
// sign of R asks for (at most a half turn for R >= 0, more for R < 0).
bool centreGivesSweep(GeoPoint p1, GeoPoint p2, double cx, double cy, double radius,
                      bool counterClockwise)
{
    const double a1 = positiveDegreesOf(p1.y - cy, p1.x - cx);
    const double a2 = positiveDegreesOf(p2.y - cy, p2.x - cx);
    double sweep = counterClockwise ? a2 - a1 : a1 - a2;
    if (sweep < 0.0)
        sweep += 360.0;
    return (sweep <= 180.0 && radius >= 0.0) || (sweep > 180.0 && radius < 0.0);
}

// Roots of q2*t^2 + q1*t + q0 = 0, the +sqrt root first. A discriminant that rounding made
// slightly negative is taken as 0 so that no NaN leaves here.
void quadraticRoots(double q2, double q1, double q0, double *plusRoot, double *minusRoot)
{
    double discriminant = q1 * q1 - 4.0 * q2 * q0;
    if (discriminant < 0.0)
        discriminant = 0.0;
    const double root = std::sqrt(discriminant);
    *plusRoot = (-q1 + root) / (2.0 * q2);
    *minusRoot = (-q1 - root) / (2.0 * q2);
}

}  // namespace

int CircleByThreePt(GeoPoint p1, GeoPoint p2, GeoPoint p3, double *cx, double *cy)
{
    const double ux = p2.x - p1.x, uy = p2.y - p1.y;
    const double vx = p3.x - p1.x, vy = p3.y - p1.y;
    const double d = 2.0 * (ux * vy - uy * vx);
    if (static_cast<float>(d) == 0.0f)
        return -1;
    const double a = ux * ux + uy * uy;
    const double b = vx * vx + vy * vy;
    *cx = (vy * a - uy * b) / d + p1.x;
    *cy = (ux * b - vx * a) / d + p1.y;
    const float turn = static_cast<float>((p1.x - p3.x) * uy - (p1.y - p3.y) * ux);
    if (turn > 0.0f)
        return 0;
    return turn < 0.0f ? 1 : -1;
}

// The centre lies on the perpendicular bisector of P1 P2; the quadratic is solved along the
// coordinate in which the chord is longer. A chord not shorter than the diameter gives the
// midpoint; so does a degenerate chord (P1 = P2) whose centre would not be finite.
int arcCentreFromRadius(GeoPoint p1, GeoPoint p2, double radius, bool counterClockwise,
                        double *cx, double *cy)
{
    const double x1 = p1.x, y1 = p1.y, x2 = p2.x, y2 = p2.y;
    const double midX = (x1 + x2) / 2.0, midY = (y1 + y2) / 2.0;
    const double half = std::hypot(x2 - x1, y2 - y1) / 2.0;
    *cx = midX;
    *cy = midY;
    if (static_cast<float>(half) >= static_cast<float>(std::fabs(radius)))
        return 0;

    double candidates[2][2];
    if (std::fabs(x2 - x1) < std::fabs(y2 - y1)) {
        const double f = (x2 - x1) / (y1 - y2);
        const double e = (x1 * x1 - x2 * x2 + y1 * y1 - y2 * y2) / (2.0 * (y1 - y2));
        double plus, minus;
        quadraticRoots(f * f + 1.0, 2.0 * (e * f - x1 - y1 * f),
                       x1 * x1 + y1 * y1 + e * e - radius * radius - 2.0 * y1 * e, &plus, &minus);
        candidates[0][0] = plus;
        candidates[0][1] = f * plus + e;
        candidates[1][0] = minus;
        candidates[1][1] = f * minus + e;
    } else {
        const double f = (y1 - y2) / (x2 - x1);
        const double e = (y2 * y2 + x2 * x2 - x1 * x1 - y1 * y1) / (2.0 * (x2 - x1));
        double plus, minus;
        quadraticRoots(f * f + 1.0, 2.0 * (e * f - y1 - x1 * f),
                       x1 * x1 + y1 * y1 + e * e - radius * radius - 2.0 * x1 * e, &plus, &minus);
        candidates[0][0] = f * plus + e;
        candidates[0][1] = plus;
        candidates[1][0] = f * minus + e;
        candidates[1][1] = minus;
    }
    const bool firstFits = centreGivesSweep(p1, p2, candidates[0][0], candidates[0][1], radius,
                                            counterClockwise);
    const double *chosen = firstFits ? candidates[0] : candidates[1];
    if (std::isfinite(chosen[0]) && std::isfinite(chosen[1])) {
        *cx = chosen[0];
        *cy = chosen[1];
    }
    return 0;
}

void lineThroughPoints(GeoPoint p1, GeoPoint p2, GeoLine *out)
{
    const double length = std::hypot(p2.x - p1.x, p2.y - p1.y);
    out->a = (p1.y - p2.y) / length;
    out->b = (p2.x - p1.x) / length;
    out->c = -(out->a * p1.x + out->b * p1.y);
}

void parallelLineThrough(const GeoLine &line, double x, double y, GeoLine *out)
{
    *out = {line.a, line.b, -(line.a * x + line.b * y)};
}

void offsetLine(const GeoLine &line, double distance, bool flag, GeoLine *out)
{
    *out = {line.a, line.b, flag ? line.c + distance : line.c - distance};
}

bool offsetLineKeepsSide(const GeoLine &line, double distance, bool flag, GeoLine *out)
{
    const double oldC = line.c;
    *out = {line.a, line.b, flag ? line.c - distance : line.c + distance};
    return (oldC > 0.0 && out->c > 0.0) || (oldC < 0.0 && out->c < 0.0);
}

void lineAlongDirection(double x, double y, double dx, double dy, GeoLine *out)
{
    *out = {dy, -dx, -(dy * x - dx * y)};
}

int intersectLines(const GeoLine &l1, const GeoLine &l2, GeoPoint *out)
{
    *out = {kNaN, kNaN};
    const double det = l1.a * l2.b - l1.b * l2.a;
    if (!(std::fabs(det) >= kParallelDeterminant) || !std::isfinite(det))
        return 0;
    const double x = (l1.b * l2.c - l2.b * l1.c) / det;
    const double y = (l1.c * l2.a - l2.c * l1.a) / det;
    if (!std::isfinite(x) || !std::isfinite(y))
        return 0;
    *out = {x, y};
    return 1;
}

// P1 and P2 are ordered along the line's travel direction (b, -a).
int lineCircleIntersection(const GeoLine &line, const GeoCircle &circle, GeoPoint *p1, GeoPoint *p2)
{
    const double radius = std::fabs(circle.radius);
    const double f = line.a * circle.cx + line.b * circle.cy + line.c;
    if (std::fabs(f) > radius)
        return 0;
    const GeoPoint foot{circle.cx - f * line.a, circle.cy - f * line.b};
    if (std::fabs(f) == radius) {
        *p1 = foot;
        return 1;
    }
    const double h = std::sqrt(radius * radius - f * f);
    *p1 = {foot.x - line.b * h, foot.y + line.a * h};
    *p2 = {foot.x + line.b * h, foot.y - line.a * h};
    return 2;
}

int circleCircleIntersection(const GeoCircle &c1, const GeoCircle &c2, GeoPoint *p1, GeoPoint *p2)
{
    const double r1 = std::fabs(c1.radius), r2 = std::fabs(c2.radius);
    const double dx = c2.cx - c1.cx, dy = c2.cy - c1.cy;
    const double d = std::hypot(dx, dy);
    if (d == 0.0)
        return std::fabs(r1 - r2) < kTouchTolerance ? 1 : 0;
    if (d > r1 + r2 || d < std::fabs(r2 - r1))
        return 0;
    const double ux = dx / d, uy = dy / d;
    if (std::fabs(d - r2 - r1) < kTouchTolerance) {
        *p1 = {c1.cx + r1 * ux, c1.cy + r1 * uy};
        return 2;
    }
    if (std::fabs(d - std::fabs(r2 - r1)) < kTouchTolerance) {
        const double toward = r1 > r2 ? r1 : -r1;
        *p1 = {c1.cx + toward * ux, c1.cy + toward * uy};
        return 2;
    }
    const GeoLine radical{ux, uy,
                          ((r2 * r2 - r1 * r1) / d - ux * (c1.cx + c2.cx) - uy * (c1.cy + c2.cy)) / 2.0};
    const int found = lineCircleIntersection(radical, {c1.cx, c1.cy, r1}, p1, p2);
    if (found == 2)
        return 3;
    return found == 1 ? 2 : 0;
}

void radialLine(double x, double y, const GeoCircle &circle, GeoLine *out)
{
    const double length = std::hypot(x - circle.cx, y - circle.cy);
    const double s = signOf(circle.radius);
    const double na = s * (x - circle.cx) / length;
    const double nb = s * (y - circle.cy) / length;
    *out = {na, nb, -(na * x + nb * y)};
}

// The points of contact lie on the polar of P: (P - C).(X - C) = R^2, at the foot
// C + R^2/|P - C|^2 (P - C) plus and minus h across it.
int tangentPointsFromPoint(GeoPoint p, const GeoCircle &circle, GeoPoint *t1, GeoPoint *t2)
{
    const double radius = std::fabs(circle.radius);
    const double dx = p.x - circle.cx, dy = p.y - circle.cy;
    const double distanceSquared = dx * dx + dy * dy;
    if (radius * radius >= distanceSquared)
        return 0;
    const double scale = radius * radius / distanceSquared;
    const double footX = circle.cx + scale * dx, footY = circle.cy + scale * dy;
    const double h = radius * std::sqrt(distanceSquared - radius * radius) / distanceSquared;
    *t1 = {footX - h * dy, footY + h * dx};
    *t2 = {footX + h * dy, footY - h * dx};
    return 1;
}

void pointAlongNormal(GeoPoint p, double na, double nb, double distance, int flag, GeoPoint *out)
{
    const double f = flag == 1 ? -distance : distance;
    *out = {p.x + f * na, p.y + f * nb};
}

void offsetPointOnArc(GeoPoint p, const GeoCircle &circle, double distance, int flag, GeoPoint *out)
{
    GeoLine normal;
    radialLine(p.x, p.y, circle, &normal);
    pointAlongNormal(p, normal.a, normal.b, distance, flag, out);
}

void pointAlongLine(GeoPoint p, const GeoLine &line, double distance, int flag, GeoPoint *out)
{
    const double shift = flag == 0 ? -distance : distance;
    const GeoLine across{line.b, -line.a, shift - (line.b * p.x - line.a * p.y)};
    intersectLines(line, across, out);
}

// Mode 1 of a full reversal would give 360; it is reported as 0 like mode 0 so that a
// reversal never reads as the inside of a corner.
double turnAngle(const GeoLine &n1, const GeoLine &n2, int sideMode)
{
    const double back1 = degreesOf(-n1.a, n1.b) + 180.0;
    const double travel2 = positiveDegreesOf(-n2.a, n2.b);
    const double delta = back1 - travel2;
    double angle = 0.0;
    if (delta > 0.0)
        angle = sideMode == 0 ? 360.0 - delta : delta;
    else if (delta < 0.0)
        angle = sideMode == 1 ? delta + 360.0 : -delta;
    return angle >= 360.0 ? 0.0 : angle;
}
