/*
 * Converts between matrices and three angles in degrees, applied as turns about Z, X and Z, and
 * carries points through the frame those angles and a centre define. There are two routes: the
 * matrix builders narrow their inputs to float, while mapThroughRotationFrame rotates the
 * coordinates in double. decomposeEulerZXZ goes the other way, from matrix to angles. The
 * functions share no state, and those that map a point change only the first three of its six
 * elements.
 */
#include "interp/motion/eulerangles.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 180.0 / M_PI;
constexpr double kGimbalSine = 1e-12;

// The result lies in [-180, 180): 190 gives fmod 10 and returns -170, and 180 itself returns -180.
// fmod keeps the sign of its dividend, so -190 gives -10 and needs the added turn to end at 170.
double wrapDegrees(double theta)
{
    double t = std::fmod(theta + 180.0, 360.0);
    if (t < 0.0)
        t += 360.0;
    return t - 180.0;
}

double atan2Degrees(double y, double x) { return std::atan2(y, x) * kDegreesPerRadian; }

// Rotates v about the Z axis (axis 2) or the X axis (axis 0) by deg degrees.
void rotateAbout(int axis, double deg, double v[3])
{
    const double rad = deg / kDegreesPerRadian;
    const double c = std::cos(rad);
    const double s = std::sin(rad);
    const int i = axis == 2 ? 0 : 1;
    const int j = axis == 2 ? 1 : 2;
    // Both coordinates are saved first because the second formula still needs the old v[i].
    const double a = v[i];
    const double b = v[j];
    v[i] = c * a - s * b;
    v[j] = s * a + c * b;
}

}  // namespace

Matrix4f rotationFrame(const double anglesDegrees[3], const double centre[3])
{
    Matrix4f m;
    m.translate(float(centre[0]), float(centre[1]), float(centre[2]));
    m.rotate(float(anglesDegrees[0]), 0.0f, 0.0f, 1.0f);
    m.rotate(float(anglesDegrees[1]), 1.0f, 0.0f, 0.0f);
    m.rotate(float(anglesDegrees[2]), 0.0f, 0.0f, 1.0f);
    return m;
}

// Undoes rotationFrame by issuing its steps in reverse order with each amount negated; changing
// the order in one builder requires the same change in the other.
Matrix4f inverseRotationFrame(const double anglesDegrees[3], const double centre[3])
{
    Matrix4f m;
    m.rotate(float(-anglesDegrees[2]), 0.0f, 0.0f, 1.0f);
    m.rotate(float(-anglesDegrees[1]), 1.0f, 0.0f, 0.0f);
    m.rotate(float(-anglesDegrees[0]), 0.0f, 0.0f, 1.0f);
    m.translate(float(-centre[0]), float(-centre[1]), float(-centre[2]));
    return m;
}

void mapPointXyz(const Matrix4f &m, double point[6])
{
    const Vector3f mapped = m.map(Vector3f(float(point[0]), float(point[1]), float(point[2])));
    point[0] = mapped.x();
    point[1] = mapped.y();
    point[2] = mapped.z();
}

void mapThroughRotationFrame(const double anglesDegrees[3], const double centre[3], bool inverse,
                             double point[6])
{
    double v[3] = {point[0], point[1], point[2]};
    if (inverse) {
        for (int k = 0; k < 3; ++k)
            v[k] -= centre[k];
        rotateAbout(2, -anglesDegrees[0], v);
        rotateAbout(0, -anglesDegrees[1], v);
        rotateAbout(2, -anglesDegrees[2], v);
    } else {
        // The third angle turns the point first, and the centre is added last; the inverse branch
        // runs exactly backwards.
        rotateAbout(2, anglesDegrees[2], v);
        rotateAbout(0, anglesDegrees[1], v);
        rotateAbout(2, anglesDegrees[0], v);
        for (int k = 0; k < 3; ++k)
            v[k] += centre[k];
    }
    for (int k = 0; k < 3; ++k)
        point[k] = v[k];
}

// Keeps the centre fixed: a point equal to it becomes zero, stays zero under rotation and gets the
// centre added back.
void mapAboutRotationCentre(const double anglesDegrees[3], const double centre[3], double point[6])
{
    for (int k = 0; k < 3; ++k)
        point[k] -= centre[k];
    mapThroughRotationFrame(anglesDegrees, centre, false, point);
}

Matrix4f rotaryAxesOrientation(int rotaryAxisConfig, double a, double b, double c)
{
    Matrix4f m;
    const auto rx = [&m](double deg) { m.rotate(float(deg), 1.0f, 0.0f, 0.0f); };
    const auto ry = [&m](double deg) { m.rotate(float(deg), 0.0f, 1.0f, 0.0f); };
    const auto rz = [&m](double deg) { m.rotate(float(deg), 0.0f, 0.0f, 1.0f); };
    switch (rotaryAxisConfig) {
    case 0: case 1: rx(a); break;
    case 2: case 3: ry(b); break;
    case 4: case 5: ry(a); break;
    case 6: case 11: case 16: ry(b); rx(a); break;
    case 7: case 10: case 17: rx(a); ry(b); break;
    case 8: case 12: case 14: case 18: rz(c); rx(a); break;
    case 9: case 13: case 15: rz(c); ry(b); break;
    default: break;
    }
    return m;
}

// True for exactly those configurations in which rotaryAxesOrientation combines an X and a Y turn.
bool rotaryConfigWritesIjk(int rotaryAxisConfig)
{
    switch (rotaryAxisConfig) {
    case 6: case 7: case 10: case 11: case 16: case 17: return true;
    default: return false;
    }
}

void decomposeEulerZXZ(const Matrix4f &m, double anglesDegrees[3])
{
    const double m22 = m(2, 2);
    // With beta 0 these entries hold the sum of the two Z angles, with beta 180 the first minus
    // the third.
    const double zOnly = wrapDegrees(atan2Degrees(m(1, 0), m(0, 0)));
    double beta = 0.0;
    // Rounding can push the entry just past 1 or -1, where acos would return NaN.
    if (m22 > 1.0 || m22 < -1.0) {
        beta = m22 > 1.0 ? 0.0 : 180.0;
    } else {
        const double betaRadians = std::acos(m22);
        if (std::abs(std::sin(betaRadians)) > kGimbalSine) {
            anglesDegrees[0] = wrapDegrees(atan2Degrees(m(0, 2), -m(1, 2)));
            anglesDegrees[1] = std::min(180.0, betaRadians * kDegreesPerRadian);
            anglesDegrees[2] = wrapDegrees(atan2Degrees(m(2, 0), m(2, 1)));
            return;
        }
        beta = m22 > 0.0 ? 0.0 : 180.0;
    }
    // Gimbal lock: only alpha + gamma is defined; alpha takes all of it.
    anglesDegrees[0] = zOnly;
    anglesDegrees[1] = beta;
    anglesDegrees[2] = 0.0;
}
