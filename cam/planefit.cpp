/*
 * Fits a plane to measured points by least squares, projects the points into it and fits a circle
 * there, then expresses the normal as two angles about the axes of a nominal direction. Control
 * runs through fitPlane: the plane gives a frame (origin, u, v), fitCircle works in that frame's
 * coordinates, and its centre is carried back into space. nameAngles comes last because it settles
 * the sign of the normal. The other entry points only convert points to samples, fix the axis code
 * or cut the result down to its summary. Nothing is kept between calls.
 */
#include "cam/planefit.h"

#include "cam/constants.h"
#include "cam/texts.h"

#include <CGAL/Simple_cartesian.h>
#include <CGAL/linear_least_squares_fitting_3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace cam;

namespace {

using FitKernel = CGAL::Simple_cartesian<double>;

// Returns NaN rather than 0 when fewer than two usable angles exist, so that a missing spread
// cannot pass for a small one. Angles 10, 350 and NaN give 340; there is no wrap-around at a full
// turn.
double angleSpreadOf(const QVector<PlaneFitSample> &samples)
{
    std::vector<double> angles;
    for (const PlaneFitSample &s : samples) {
        // NaN fails the comparison and infinity exceeds the limit, so this one test drops both. It
        // also keeps NaN out of the sort, which needs a strict ordering.
        if (std::abs(s.angle) <= std::numeric_limits<double>::max())
            angles.push_back(s.angle);
    }
    if (angles.size() < 2)
        return std::numeric_limits<double>::quiet_NaN();
    std::sort(angles.begin(), angles.end());
    return angles.back() - angles.front();
}

// Centre and radius in the plane's (u, v) coordinates. The zeros double as the answer for "no
// circle", which places the centre on the frame's origin.
struct Circle2 {
    double a = 0.0;
    double b = 0.0;
    double radius = 0.0;
    double residual = 0.0;
};

// Expansion along the first row.
double det3(const double m[3][3])
{
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1])
           - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0])
           + m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Algebraic least squares of a^2 + b^2 + D a + E b + F = 0, solved by Cramer's rule.
Circle2 fitCircle(const std::vector<std::pair<double, double>> &ab)
{
    // With r2 = a^2 + b^2, the normal equations are linear in D, E and F. Points (3,0), (1,2),
    // (-1,0), (1,-2) give, leaving the regularizer aside, D = -2, E = 0, F = -3, hence centre
    // (1,0) and radius sqrt(1 + 3) = 2.
    Circle2 circle;
    if (ab.size() < 3)
        return circle;
    double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, sr = 0, sar = 0, sbr = 0;
    for (const auto &p : ab) {
        const double r2 = p.first * p.first + p.second * p.second;
        sa += p.first;
        sb += p.second;
        saa += p.first * p.first;
        sbb += p.second * p.second;
        sab += p.first * p.second;
        sr += r2;
        sar += p.first * r2;
        sbr += p.second * r2;
    }
    // Adding a constant to these two diagonal entries equals penalising D^2 + E^2, which draws the
    // centre slightly towards the origin. F stays free. The caller's origin lies at the points'
    // centroid, so the pull is towards the middle of the data.
    saa += kCircleFitRegularizer;
    sbb += kCircleFitRegularizer;
    const double n = double(ab.size());
    const double m[3][3] = {{saa, sab, sa}, {sab, sbb, sb}, {sa, sb, n}};
    const double rhs[3] = {-sar, -sbr, -sr};
    const double det = det3(m);
    if (std::abs(det) < kSingularDeterminant)
        return circle;
    double solution[3];
    for (int column = 0; column < 3; ++column) {
        double replaced[3][3];
        for (int row = 0; row < 3; ++row) {
            for (int c = 0; c < 3; ++c)
                replaced[row][c] = c == column ? rhs[row] : m[row][c];
        }
        solution[column] = det3(replaced) / det;
    }
    circle.a = -solution[0] / 2.0;
    circle.b = -solution[1] / 2.0;
    // From completing the square: radius^2 = a^2 + b^2 - F. Rounding or a poor fit can make it
    // zero or negative, and the radius is then 0 instead of NaN.
    const double squared = circle.a * circle.a + circle.b * circle.b - solution[2];
    circle.radius = squared > 0.0 ? std::sqrt(squared) : 0.0;
    double sum = 0.0;
    for (const auto &p : ab) {
        // The residual is measured as true distance from the circle, not as the algebraic error
        // that was minimised, so it is in the units of the points.
        const double off = std::hypot(p.first - circle.a, p.second - circle.b) - circle.radius;
        sum += off * off;
    }
    circle.residual = std::sqrt(sum / n);
    return circle;
}

// The normal turned to point the positive way of the nominal axis, and its two angles.
void nameAngles(PlaneFitResult &result, QVector3D n)
{
    // A normal rounded to single precision can have a component just beyond 1, for which asin
    // would return NaN.
    const auto clampedAsin = [](double v) { return std::asin(std::max(-1.0, std::min(1.0, v))); };
    // The signs follow right-handed rotations: turning +X about Y by a small positive angle lowers
    // its z, hence the minus for pitch in case 0, while turning +Y about X raises z, hence the
    // plus in case 1. For any other axis code the normal keeps its sign, the angles stay 0 and the
    // names stay empty.
    switch (result.axis) {
    case 0:
        if (n.x() < 0)
            n = -n;
        result.angle1 = -clampedAsin(n.z());
        result.angle2 = std::atan2(n.y(), n.x());
        result.angle1Name = kPitchYName;
        result.angle2Name = kYawZName;
        break;
    case 1:
        if (n.y() < 0)
            n = -n;
        result.angle1 = clampedAsin(n.z());
        result.angle2 = std::atan2(-n.x(), n.y());
        result.angle1Name = kRollXName;
        result.angle2Name = kYawZName;
        break;
    case 2:
        if (n.z() < 0)
            n = -n;
        result.angle1 = -clampedAsin(n.y());
        result.angle2 = std::atan2(n.x(), n.z());
        result.angle1Name = kRollXName;
        result.angle2Name = kPitchYName;
        break;
    default:
        break;
    }
    result.normal = n;
}

// Slices the result on purpose: the angle names and the axis code are left behind.
PlaneFitSummary summaryOf(const PlaneFitResult &result)
{
    return static_cast<const PlaneFitSummary &>(result);
}

// The NaN angle makes angleSpreadOf skip every sample, so the spread of bare points is NaN.
QVector<PlaneFitSample> samplesOf(const QVector<QVector3D> &points)
{
    QVector<PlaneFitSample> samples;
    for (const QVector3D &p : points)
        samples.append({std::numeric_limits<double>::quiet_NaN(), p.x(), p.y(), p.z()});
    return samples;
}

} // namespace

PlaneFitResult fitPlane(const QVector<PlaneFitSample> &samples, int axis)
{
    PlaneFitResult result;
    result.axis = axis;
    const double spread = angleSpreadOf(samples);
    if (samples.size() < 3)
        return result;
    result.angleSpread = spread;

    std::vector<FitKernel::Point_3> points;
    for (const PlaneFitSample &s : samples)
        points.emplace_back(double(s.x), double(s.y), double(s.z));
    FitKernel::Plane_3 plane;
    FitKernel::Point_3 centroid;
    CGAL::linear_least_squares_fitting_3(points.begin(), points.end(), plane, centroid,
                                         CGAL::Dimension_tag<0>());
    // The plane's coefficients are not of unit length, so both the normal and the distances must
    // be divided by this.
    const double length = std::sqrt(plane.a() * plane.a() + plane.b() * plane.b()
                                    + plane.c() * plane.c());
    const QVector3D n(float(plane.a() / length), float(plane.b() / length),
                      float(plane.c() / length));
    const auto signedDistance = [&plane, length](double x, double y, double z) {
        return (plane.a() * x + plane.b() * y + plane.c() * z + plane.d()) / length;
    };
    double squares = 0.0;
    for (const FitKernel::Point_3 &p : points) {
        const double d = signedDistance(p.x(), p.y(), p.z());
        squares += d * d;
    }
    result.planeResidual = std::sqrt(squares) / (points.size() > 1 ? double(points.size()) : 1.0);

    const QVector3D centre0(float(centroid.x()), float(centroid.y()), float(centroid.z()));
    // The centroid was rounded to single precision; removing its remaining distance puts the
    // origin back on the plane.
    const QVector3D origin =
        centre0 - n * float(signedDistance(centre0.x(), centre0.y(), centre0.z()));
    // The helper axis must not be nearly parallel to n, or the subtraction below would leave
    // almost nothing to normalise.
    const QVector3D r = std::abs(n.x()) < kInPlaneAxisSwitch ? QVector3D(1, 0, 0) : QVector3D(0, 1, 0);
    const QVector3D u = (r - n * QVector3D::dotProduct(n, r)).normalized();
    const QVector3D v = QVector3D::crossProduct(n, u).normalized();
    std::vector<std::pair<double, double>> planar;
    for (const PlaneFitSample &s : samples) {
        const QVector3D d = QVector3D(s.x, s.y, s.z) - origin;
        planar.emplace_back(QVector3D::dotProduct(d, u), QVector3D::dotProduct(d, v));
    }
    const Circle2 circle = fitCircle(planar);
    result.radius = circle.radius;
    result.circleResidual = circle.residual;
    result.centre = origin + u * float(circle.a) + v * float(circle.b);
    double height = 0.0;
    for (const PlaneFitSample &s : samples)
        height += QVector3D::dotProduct(QVector3D(s.x, s.y, s.z) - result.centre, n);
    // Height and n change sign together, so this point does not depend on which way the fitted
    // normal happens to face.
    result.axisPoint = result.centre + n * float(height / samples.size());
    // A NaN spread compares false, so without angles the plane residual alone decides.
    result.flag = spread < kFlatAngleSpread || result.planeResidual < kFlatPlaneResidual;
    result.normal = n;
    nameAngles(result, n);
    return result;
}

PlaneFitResult fitPlanePoints(const QVector<QVector3D> &points, int axis)
{
    return fitPlane(samplesOf(points), axis);
}

PlaneFitSummary fitAxisX(const QVector<PlaneFitSample> &samples) { return summaryOf(fitPlane(samples, 0)); }
PlaneFitSummary fitAxisY(const QVector<PlaneFitSample> &samples) { return summaryOf(fitPlane(samples, 1)); }
PlaneFitSummary fitAxisZ(const QVector<PlaneFitSample> &samples) { return summaryOf(fitPlane(samples, 2)); }
PlaneFitSummary fitAxisX(const QVector<QVector3D> &points) { return fitAxisX(samplesOf(points)); }
PlaneFitSummary fitAxisY(const QVector<QVector3D> &points) { return fitAxisY(samplesOf(points)); }
PlaneFitSummary fitAxisZ(const QVector<QVector3D> &points) { return fitAxisZ(samplesOf(points)); }
