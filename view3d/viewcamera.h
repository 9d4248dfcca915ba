#pragma once
// Camera arithmetic of the 3D view, free of widgets and GL: the arcball mapping, the zoom
// steps and their clamps, the view presets and the icon-button column.
#include <QPoint>
#include <QQuaternion>
#include <QVector3D>
#include <array>

namespace viewcamera {

constexpr float kFarthestDistance = -10.0f;  // lower clamp of the camera distance in every build
constexpr float kWheelStep = 0.1f;           // 10 % of the distance per wheel event
constexpr int kIconCount = 7;
constexpr int kIconSize = 28;     // px
constexpr int kIconMargin = 6;    // px from the right and bottom edges
constexpr int kIconPitch = 34;    // px between icon rows

// Nearest integer, halves upwards (2.5 -> 3, -2.5 -> -2).
int roundHalfUp(double value);

// The arcball point under widget pixel (x, y) of a w x h widget.
QVector3D mapToSphere(int x, int y, int width, int height);

// Distance kept within [kFarthestDistance, zoomLimit].
float clampDistance(float distance, float zoomLimit);
// One wheel event: `steps` > 0 comes 10 % closer, < 0 goes 10 % farther, 0 stays.
float wheelDistance(float distance, int steps, float zoomLimit);

// Rotation of preset 0..3; `alternative` is the preset's option item of #331.
QQuaternion presetRotation(int preset, bool alternative);

// Icon i covers x in [w - 34, w - 6] and y in [h - 34 - 34i, h - 6 - 34i], bounds included.
int iconAt(int x, int y, int width, int height);
// The four corners (x, y, 1) of icon i in the order of its quad.
std::array<std::array<int, 3>, 4> iconCorners(int icon, int width, int height);

} // namespace viewcamera
