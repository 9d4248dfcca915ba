/*
 * Computes camera distances, rotations and icon rectangles purely from its arguments, keeping no
 * state between calls. A larger distance means a closer camera, so zooming in adds and zooming out
 * subtracts. iconAt and iconCorners derive the same rectangles separately and must change
 * together.
 */
#include "view3d/viewcamera.h"

#include <algorithm>
#include <cmath>

namespace viewcamera {

int roundHalfUp(double value)
{
    // The cast alone truncates towards zero; floor makes -2.6 become -3 and not -2.
    return int(std::floor(value + 0.5));
}

QVector3D mapToSphere(int x, int y, int width, int height)
{
    const float px = 2.0f * float(x) / float(width) - 1.0f;
    const float py = 1.0f - 2.0f * float(y) / float(height);
    const float lengthSquared = px * px + py * py;
    if (lengthSquared <= 1.0f)
        return QVector3D(px, py, std::sqrt(1.0f - lengthSquared));
    // Outside the unit circle the root would be of a negative number, so the point moves to the
    // rim: (-1, 1) becomes about (-0.71, 0.71, 0).
    return QVector3D(px, py, 0.0f).normalized();
}

float clampDistance(float distance, float zoomLimit)
{
    return std::min(std::max(distance, kFarthestDistance), zoomLimit);
}

float wheelDistance(float distance, int steps, float zoomLimit)
{
    // Only the sign of steps counts: -5 becomes -4.5 or -5.5.
    if (steps > 0)
        return std::min(distance + kWheelStep * std::fabs(distance), zoomLimit);
    if (steps < 0)
        return std::max(distance - kWheelStep * std::fabs(distance), kFarthestDistance);
    return distance;
}

QQuaternion presetRotation(int preset, bool alternative)
{
    auto turn = [](float x, float y, float z, float degrees) {
        return QQuaternion::fromAxisAndAngle(QVector3D(x, y, z), degrees);
    };
    // In a product the right factor turns first, so the order matters.
    switch (preset) {
    case 0:
        return alternative ? turn(0, 0, 1, 90) * turn(0, 1, 0, 90) : turn(0, 0, 1, -90) * turn(0, 1, 0, -90);
    case 1:
        return alternative ? turn(0, 0, 1, 180) * turn(1, 0, 0, 90) : turn(1, 0, 0, -90);
    case 2:
        return alternative ? turn(1, 0, 0, 180) : QQuaternion();
    case 3:
        return alternative ? turn(0, 1, 0, -135) * turn(1, 0, 0, -90) : turn(0, 1, 0, 45) * turn(1, 0, 0, -90);
    default:
        return QQuaternion();
    }
}

int iconAt(int x, int y, int width, int height)
{
    for (int icon = 0; icon < kIconCount; ++icon) {
        // Rows count upwards: at height 600 icon 0 spans 566 to 594, icon 1 532 to 560, and the
        // gap hits nothing.
        const int top = height - kIconMargin - kIconSize - kIconPitch * icon;
        if (x >= width - kIconMargin - kIconSize && x <= width - kIconMargin && y >= top
            && y <= top + kIconSize)
            return icon;
    }
    return -1;
}

std::array<std::array<int, 3>, 4> iconCorners(int icon, int width, int height)
{
    const int left = width - kIconMargin - kIconSize;
    const int right = width - kIconMargin;
    const int bottom = height - kIconMargin - kIconPitch * icon;
    const int top = bottom - kIconSize;
    return {{{left, bottom, 1}, {right, bottom, 1}, {right, top, 1}, {left, top, 1}}};
}

} // namespace viewcamera
