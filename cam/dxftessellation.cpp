/*
 * Turns arcs, circles, ellipses, bulged polylines, splines and four-corner faces into point lists.
 * Geometry is computed mostly in double and narrowed to float as points are stored. Curves with a
 * step angle get their span count from tessellationSpans, and polylines reuse the arc path by
 * converting each bulge to an arc. An empty list means the input was refused: too many spans, a
 * degenerate ellipse axis, a malformed spline or no vertices. No state is kept between calls.
 */
#include "cam/dxftessellation.h"

#include "cam/constants.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

using namespace cam;

namespace {

QVector3D narrowed(double x, double y, double z)
{
    return QVector3D(float(x), float(y), float(z));
}

// Values of the degree + 1 basis functions of span `span` at u; false when the knot vector does
// not reach the indexes the recursion reads.
bool basisValues(int span, int degree, double u, const QVector<double> &knots,
                 std::array<double, kMaxSplineDegree + 1> &basis)
{
    // The recursion reads knots from span + 1 - degree to span + degree, so both ends are checked
    // once here. The degree limit also keeps the writes inside the fixed-size basis array.
    if (degree < 0 || degree > kMaxSplineDegree || span + 1 - degree < 0
        || span + degree >= knots.size())
        return false;
    basis[0] = 1.0;
    for (int j = 1; j <= degree; ++j) {
        // Each pass raises the degree by one in place; saved carries the part of basis[r] that
        // belongs to the next function. Degree 1, span 1, knots 0 0 1 1 and u = 0.25 give 0.75 and
        // 0.25.
        double saved = 0.0;
        for (int r = 0; r < j; ++r) {
            const double right = knots[span + 1 + r];
            const double left = knots[span + 1 - j + r];
            const double den = right - left;
            // Repeated knots can make 0 / 0, which counts as 0 by the usual B-spline convention.
            const double temp = (basis[r] == 0.0 && den == 0.0) ? 0.0 : basis[r] / den;
            basis[r] = saved + (right - u) * temp;
            saved = (u - left) * temp;
        }
        basis[j] = saved;
    }
    return true;
}

// The knot span of u, or -1: the first k with knot[k] <= u < knot[k + 1].
int findSpan(double u, const QVector<double> &knots)
{
    // The half-open test passes over empty spans between repeated knots: with 0 0 0 1 1 1, u = 0
    // gives span 2. The last knot itself belongs to no span and gives -1.
    for (int k = 0; k + 1 < knots.size(); ++k) {
        if (knots[k] <= u && u < knots[k + 1])
            return k;
    }
    return -1;
}

// Refuses what no well-formed spline has; the evaluation below relies on these counts.
bool splineCanBeEvaluated(const DxfSplineStruct &spline)
{
    const unsigned degree = spline.data.degree;
    if (degree < 1 || degree > unsigned(kMaxSplineDegree))
        return false;
    // Counts the lists actually collected, not the counts declared in the spline data. Degree 3
    // with 4 control points needs exactly 8 knots.
    if (spline.controlPoints.size() <= int(degree)
        || spline.knots.size() != spline.controlPoints.size() + int(degree) + 1)
        return false;
    // tessellateSpline divides every knot by the last one, so that must not be zero.
    return !spline.knots.isEmpty() && spline.knots.last() != 0.0;
}

} // namespace

int tessellationSpans(double sweepOverStep)
{
    const double spans = std::ceil(sweepOverStep);
    // Written as a negated range so that NaN fails it too. Zero, negative, infinite and oversized
    // counts all become 1, which keeps the callers' divisions by the count valid; 18.2 becomes 19.
    if (!(spans >= 1.0 && spans <= double(std::numeric_limits<int>::max())))
        return 1;
    return int(spans);
}

QVector<QVector3D> tessellateArc(const DL_ArcData &arc, double stepDeg)
{
    // Angles are in degrees and run counter-clockwise. From 350 to 10 the difference of -340
    // becomes 20; equal angles stay a sweep of 0, giving two coincident points.
    double sweep = arc.angle2 - arc.angle1;
    if (arc.angle1 > arc.angle2)
        sweep += 360.0;
    const int spans = tessellationSpans(sweep / stepDeg);
    if (spans > kMaxTessellationSpans)
        return {};
    // The step is shrunk to fit a whole number of spans, so the last point lands on angle2: a
    // sweep of 20 at step 6 gives 4 spans of 5 degrees.
    const double spanDeg = sweep / spans;
    QVector<QVector3D> points;
    points.reserve(spans + 1);
    for (int i = 0; i <= spans; ++i) {
        const double theta = (arc.angle1 + i * spanDeg) * kPi / 180.0;
        points.append(narrowed(arc.cx + arc.radius * std::cos(theta),
                               arc.cy + arc.radius * std::sin(theta), arc.cz));
    }
    return points;
}

QVector<QVector3D> tessellateCircle(const DL_CircleData &circle, double stepDeg)
{
    const int spans = tessellationSpans(360.0 / stepDeg);
    if (spans > kMaxTessellationSpans)
        return {};
    const double spanDeg = 360.0 / spans;
    QVector<QVector3D> points;
    points.reserve(spans + 1);
    // Stops one short of the full turn; step 5 gives 72 computed points and, with the closing one,
    // 73 in all.
    for (int i = 0; i < spans; ++i) {
        const double theta = i * spanDeg * kPi / 180.0;
        points.append(narrowed(circle.cx + circle.radius * std::cos(theta),
                               circle.cy + circle.radius * std::sin(theta), circle.cz));
    }
    // The ring closes on its own first point, not on a point rounded near it.
    points.append(points.first());
    return points;
}

QVector<QVector3D> tessellateEllipse(const DL_EllipseData &ellipse, double stepDeg)
{
    // Ellipse angles are in radians, unlike those of arcs and circles; only stepDeg is in degrees
    // and is converted below.
    double sweep = ellipse.angle2 - ellipse.angle1;
    if (ellipse.angle1 > ellipse.angle2)
        sweep += kTwoPi;
    const QVector3D major(float(ellipse.mx), float(ellipse.my), float(ellipse.mz));
    const float length = major.length();
    if (length < kEllipseAxisMin)
        return {};
    // The minor axis must be perpendicular to the major one. A quarter turn about Z does that
    // unless the major axis is nearly parallel to Z, where the turned vector would vanish and a
    // cross product is used instead.
    QVector3D minor;
    if (std::fabs(major.x()) >= kEllipseAxisMin || std::fabs(major.y()) >= kEllipseAxisMin) {
        minor = QVector3D(-major.y(), major.x(), 0.0f);
    } else {
        minor = QVector3D::crossProduct(major, QVector3D(1.0f, 0.0f, 0.0f));
        if (minor.length() < kEllipseAxisMin)
            minor = QVector3D::crossProduct(major, QVector3D(0.0f, 1.0f, 0.0f));
    }
    minor = minor.normalized() * (length * float(ellipse.ratio));

    const int spans = tessellationSpans(sweep / (stepDeg * kPi / 180.0));
    if (spans > kMaxTessellationSpans)
        return {};
    const double span = sweep / spans;
    const QVector3D centre(float(ellipse.cx), float(ellipse.cy), float(ellipse.cz));
    QVector<QVector3D> points;
    points.reserve(spans + 1);
    for (int i = 0; i <= spans; ++i) {
        const double t = ellipse.angle1 + i * span;
        const float c = float(std::cos(t));
        const float s = float(std::sin(t));
        // t is the ellipse parameter, not the polar angle: with major (2, 0, 0) and ratio 0.5, t =
        // 45 degrees gives about (1.41, 0.71), seen at 26.6 degrees.
        points.append(centre + c * major + s * minor);
    }
    // A full ellipse closes exactly on its first point instead of on a rounded neighbour.
    if (std::fabs(sweep - kTwoPi) <= kFullEllipseSlack)
        points.last() = points.first();
    return points;
}

// Direction in degrees, above 0 and up to 360: the positive X axis gives 360, not 0. The vector
// must not be zero, since its length is the divisor.
double vectorAngle(double dx, double dy)
{
    // Rounding can push the cosine a hair past 1; acos would then give NaN.
    const double cosine = std::clamp(dx / std::sqrt(dx * dx + dy * dy), -1.0, 1.0);
    const double alpha = std::acos(cosine);
    return (dy > 0.0 ? alpha : kTwoPi - alpha) * 180.0 / kPi;
}

DL_ArcData bulgeToArc(double x1, double y1, double x2, double y2, double z, double bulge)
{
    // Bulge is the tangent of a quarter of the arc's included angle and must not be 0 here. From
    // (0, 0) to (2, 0) with bulge 1, k is 0, the centre (1, 0), the radius 1 and the arc runs from
    // 180 to 360.
    const double k = (1.0 / bulge - bulge) * 0.5;
    const double cx = (x1 + x2 - (y2 - y1) * k) * 0.5;
    const double cy = ((x2 - x1) * k + y1 + y2) * 0.5;
    const double radius = std::hypot(x1 - cx, y1 - cy);
    double start = vectorAngle(x1 - cx, y1 - cy);
    double end = vectorAngle(x2 - cx, y2 - cy);
    // A negative bulge runs clockwise, while the arc record is read counter-clockwise, so the ends
    // trade places.
    if (bulge < 0.0)
        std::swap(start, end);
    return DL_ArcData(cx, cy, z, radius, start, end);
}

QVector<QVector3D> tessellateBulgePolyline(const DxfPolylineStruct &polyline, double stepDeg)
{
    const QVector<DL_VertexData> &v = polyline.vertices;
    if (v.isEmpty())
        return {};
    QVector<QVector3D> points;
    points.append(narrowed(v[0].x, v[0].y, v[0].z));
    for (int i = 1; i < v.size(); ++i) {
        // The bulge sits on the vertex where the step starts. The last vertex's bulge and the
        // closed flag are not used here.
        const double bulge = v[i - 1].bulge;
        if (bulge == 0.0) {
            points.append(narrowed(v[i].x, v[i].y, v[i].z));
            continue;
        }
        const DL_ArcData arc = bulgeToArc(v[i - 1].x, v[i - 1].y, v[i].x, v[i].y, v[i].z, bulge);
        QVector<QVector3D> arcPoints = tessellateArc(arc, stepDeg);
        // Undoes the swap made in bulgeToArc, so the points again run from vertex i - 1 to vertex
        // i.
        if (bulge < 0.0)
            std::reverse(arcPoints.begin(), arcPoints.end());
        // The first arc brings its own start point, so the one added before the loop goes. Later
        // arcs repeat the joint with the previous step.
        if (i == 1)
            points.clear();
        points += arcPoints;
    }
    return points;
}

double bsplineBasis(int span, int index, int degree, double u, const QVector<double> &knots)
{
    std::array<double, kMaxSplineDegree + 1> basis{};
    // index counts within the span: it weights control point span - degree + index. Anything out
    // of range weighs 0.
    if (index < 0 || index > degree || !basisValues(span, degree, u, knots, basis))
        return 0.0;
    return basis[index];
}

double bsplineBasisForward(int span, int index, int degree, double u, const QVector<double> &knots)
{
    return bsplineBasis(span, index, degree, u, knots);
}

QVector<QVector3D> tessellateSpline(const DxfSplineStruct &spline, int steps)
{
    // Two or more fit points take precedence and are returned as they are; steps, knots and
    // control points then play no part.
    if (spline.fitPoints.size() >= 2) {
        QVector<QVector3D> points;
        points.reserve(spline.fitPoints.size());
        for (const DL_FitPointData &p : spline.fitPoints)
            points.append(narrowed(p.x, p.y, p.z));
        return points;
    }
    if (!splineCanBeEvaluated(spline) || steps < 0)
        return {};
    const int degree = int(spline.data.degree);
    const QVector<DL_ControlPointData> &controls = spline.controlPoints;
    QVector<double> knots = spline.knots;
    // Copied before the loop, which overwrites the last knot as well. Scaling makes the final knot
    // 1, to match u.
    const double lastKnot = knots.last();
    for (double &knot : knots)
        knot /= lastKnot;

    QVector<QVector3D> points;
    points.reserve(steps + 1);
    int span = -1;
    bool spanFound = false;
    std::array<double, kMaxSplineDegree + 1> basis{};
    for (int s = 0; s <= steps; ++s) {
        // With steps 0 the NaN passes the comparison below, and the result is the last control
        // point alone.
        double u = steps == 0 ? std::numeric_limits<double>::quiet_NaN() : double(s) / steps;
        if (u < knots.first())
            continue;
        // u = 1 lies in no half-open span, so the end is taken from the last control point rather
        // than evaluated.
        if (s == steps) {
            const DL_ControlPointData &last = controls.last();
            points.append(narrowed(last.x, last.y, last.z));
            break;
        }
        const int found = findSpan(u, knots);
        if (found >= 0) {
            span = found;
            // The first sample moves back to the start of its span: if the knots begin at 0.25 and
            // steps is 10, the sample at 0.3 is evaluated at 0.25.
            if (!spanFound)
                u = knots[span];
            spanFound = true;
        }
        // Spans outside degree .. controls - 1 would weight control points that do not exist.
        if (span < degree || span >= controls.size()
            || !basisValues(span, degree, u, knots, basis))
            continue;
        float x = 0.0f, y = 0.0f, z = 0.0f;
        // Only degree + 1 control points affect a span: for degree 3, span 3 blends points 0 to 3.
        for (int r = 0; r <= degree; ++r) {
            const DL_ControlPointData &p = controls[span - degree + r];
            x += float(basis[r] * p.x);
            y += float(basis[r] * p.y);
            z += float(basis[r] * p.z);
        }
        points.append(QVector3D(x, y, z));
    }
    return points;
}

QVector<QVector3D> tessellateQuad(const DL_TraceData &quad, bool closed, double tolerance)
{
    QVector<QVector3D> points;
    for (int i = 0; i < 4; ++i)
        points.append(narrowed(quad.x[i], quad.y[i], quad.z[i]));
    // A fourth corner on top of the third means a triangle. When closed, a triangle gives 4 points
    // and four distinct corners give 5.
    if (points[3].distanceToPoint(points[2]) < tolerance)
        points.removeLast();
    if (closed && points.last().distanceToPoint(points.first()) > tolerance)
        points.append(points.first());
    return points;
}

QVector<QVector3D> copyPointList(const QVector<QVector3D> &points)
{
    QVector<QVector3D> copy;
    copy.reserve(points.size());
    copy += points;
    return copy;
}
