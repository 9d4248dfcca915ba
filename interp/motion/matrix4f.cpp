/*
 * Builds rigid transforms by multiplying translations and rotations into a column-first array,
 * then inverts them or maps points and directions through them. Each translate or rotate also adds
 * its kind to `steps`, and the later calls choose their shortcut from those bits. Code that
 * changes m must therefore keep `steps` in line, or a shortcut would leave out terms that are no
 * longer 0 or 1. Bits are added but not taken away, so turning back by the same angle keeps the
 * longer path.
 */
#include "interp/motion/matrix4f.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kRadiansPerDegree = float(M_PI / 180.0);

// Squared axis lengths within a part in 1e12 of 1, or within 1e-12 of 0, are used as they are.
constexpr double kUnitAxisScale = 1e12;
constexpr double kNullAxisTolerance = 1e-12;

// The tolerance is relative to the smaller of the value and 1: 1 + 1e-13 gives 0.1 <= 1 and
// passes, 1 + 2e-12 gives about 2 and fails.
bool nearUnit(double squaredLength)
{
    return std::abs(squaredLength - 1.0) * kUnitAxisScale <= std::min(std::abs(squaredLength), 1.0);
}

}  // namespace

Matrix4f::Matrix4f()
{
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            m[column][row] = column == row ? 1.0f : 0.0f;
}

void Matrix4f::translate(float x, float y, float z)
{
    if (steps == kIdentity) {
        // Assigned rather than added, because 0 + -0 is +0 and the sign of a zero offset would be
        // lost.
        m[3][0] = x;
        m[3][1] = y;
        m[3][2] = z;
    } else if (steps == kTranslated) {
        m[3][0] += x;
        m[3][1] += y;
        m[3][2] += z;
    } else if ((steps & kTurned) == 0) {
        // Turned about Z only: Z maps to itself.
        m[3][0] += m[0][0] * x + m[1][0] * y;
        m[3][1] += m[0][1] * x + m[1][1] * y;
        m[3][2] += m[2][2] * z;
    } else {
        // The offset is given in the turned frame, so each component moves the origin along its
        // own column.
        for (int row = 0; row < 4; ++row)
            m[3][row] += m[0][row] * x + m[1][row] * y + m[2][row] * z;
    }
    steps |= kTranslated;
}

void Matrix4f::turnColumns(int first, int second, float cosine, float sine)
{
    for (int row = 0; row < 4; ++row) {
        // Both old values are needed for both results, so they are copied before the first column
        // is overwritten.
        const float a = m[first][row];
        const float b = m[second][row];
        m[first][row] = a * cosine + b * sine;
        m[second][row] = b * cosine - a * sine;
    }
}

void Matrix4f::rotate(float angleDegrees, float x, float y, float z)
{
    if (angleDegrees == 0.0f)
        return;
    float c, s;
    // The cosine of the float nearest to a quarter turn is about -4e-8, not 0, which would leak
    // one coordinate into another.
    if (angleDegrees == 90.0f || angleDegrees == -270.0f) {
        c = 0.0f;
        s = 1.0f;
    } else if (angleDegrees == -90.0f || angleDegrees == 270.0f) {
        c = 0.0f;
        s = -1.0f;
    } else if (angleDegrees == 180.0f || angleDegrees == -180.0f) {
        c = -1.0f;
        s = 0.0f;
    } else {
        const float radians = angleDegrees * kRadiansPerDegree;
        c = std::cos(radians);
        s = std::sin(radians);
    }

    // About a coordinate axis (either direction): only the two columns it turns change.
    if (x == 0.0f && y == 0.0f && z != 0.0f) {
        // A negative axis is the same turn with the sine negated; its length does not matter. From
        // the identity, 90 degrees about +Z makes column 0 (0, 1, 0) and column 1 (-1, 0, 0), so
        // the point (1, 0, 0) maps to (0, 1, 0).
        turnColumns(0, 1, c, z < 0.0f ? -s : s);
        steps |= kTurnedAboutZ;
        return;
    }
    if (x == 0.0f && y != 0.0f && z == 0.0f) {
        // Column 2 comes first because a positive turn about Y carries Z towards X.
        turnColumns(2, 0, c, y < 0.0f ? -s : s);
        steps |= kTurned;
        return;
    }
    if (x != 0.0f && y == 0.0f && z == 0.0f) {
        turnColumns(1, 2, c, x < 0.0f ? -s : s);
        steps |= kTurned;
        return;
    }

    // Any other axis, made a unit vector first.
    double squared = double(x) * double(x) + double(y) * double(y) + double(z) * double(z);
    if (!nearUnit(squared) && !(std::abs(squared) <= kNullAxisTolerance)) {
        const double length = std::sqrt(squared);
        x = float(double(x) / length);
        y = float(double(y) / length);
        z = float(double(z) / length);
    }
    const float ic = 1.0f - c;
    // Each inner brace is a column, as in m, not a row.
    const float rotation[4][4] = {
        {x * x * ic + c, y * x * ic + z * s, x * z * ic - y * s, 0.0f},
        {x * y * ic - z * s, y * y * ic + c, y * z * ic + x * s, 0.0f},
        {x * z * ic + y * s, y * z * ic - x * s, z * z * ic + c, 0.0f},
        {0.0f, 0.0f, 0.0f, 1.0f},
    };
    multiplyRight(rotation);
    steps |= kTurned;
}

void Matrix4f::multiplyRight(const float other[4][4])
{
    float product[4][4];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            product[column][row] = m[0][row] * other[column][0] + m[1][row] * other[column][1] +
                                   m[2][row] * other[column][2] + m[3][row] * other[column][3];
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
            m[column][row] = product[column][row];
}

Matrix4f Matrix4f::inverted() const
{
    Matrix4f inverse;
    // Without the copied kinds, map would treat the inverse as the identity and return points
    // unchanged.
    inverse.steps = steps;
    if (steps == kIdentity)
        return inverse;
    if (steps == kTranslated) {
        for (int row = 0; row < 3; ++row)
            inverse.m[3][row] = -m[3][row];
        return inverse;
    }
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            inverse.m[column][row] = m[row][column];
    // This is -(transposed rotation * translation). For 90 degrees about Z and translation (10, 0,
    // 0) it gives (0, 10, 0), which takes (10, 0, 0) back to the origin.
    for (int row = 0; row < 3; ++row)
        inverse.m[3][row] = -(inverse.m[0][row] * m[3][0] + inverse.m[1][row] * m[3][1] + inverse.m[2][row] * m[3][2]);
    return inverse;
}

Vector3f Matrix4f::map(const Vector3f &p) const
{
    if (steps == kIdentity)
        return p;
    if (!turned())
        return Vector3f(p.x() * m[0][0] + m[3][0], p.y() * m[1][1] + m[3][1], p.z() * m[2][2] + m[3][2]);
    if ((steps & kTurned) == 0) {
        return Vector3f(p.x() * m[0][0] + p.y() * m[1][0] + m[3][0], p.x() * m[0][1] + p.y() * m[1][1] + m[3][1],
                        p.z() * m[2][2] + m[3][2]);
    }
    float mapped[4];
    for (int row = 0; row < 4; ++row)
        mapped[row] = p.x() * m[0][row] + p.y() * m[1][row] + p.z() * m[2][row] + m[3][row];
    if (mapped[3] == 1.0f)
        return Vector3f(mapped[0], mapped[1], mapped[2]);
    return Vector3f(mapped[0] / mapped[3], mapped[1] / mapped[3], mapped[2] / mapped[3]);
}

Vector3f Matrix4f::mapVector(const Vector3f &v) const
{
    // Translations do not affect a direction, so only the turn bits matter.
    if (!turned())
        return v;
    return Vector3f(v.x() * m[0][0] + v.y() * m[1][0] + v.z() * m[2][0],
                    v.x() * m[0][1] + v.y() * m[1][1] + v.z() * m[2][1],
                    v.x() * m[0][2] + v.y() * m[1][2] + v.z() * m[2][2]);
}
