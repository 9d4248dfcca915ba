#pragma once
// The values one frame of the 3D view computes once and shares between its steps: tool
// position, scene scale, scene and view matrices, table frame, the follow-mode origin and the
// lights. Pure functions of one parameter snapshot and the camera, so they are tested without
// a GL context.
//
// Scene units are machine millimetres divided by the scene scale s, the largest travel range
// of X, Y and Z: whatever the machine's size, its travel fits a unit-sized scene.
#include "view3d/frameparams.h"

#include <QMatrix4x4>
#include <QQuaternion>
#include <QVector2D>
#include <QVector3D>
#include <array>
#include <functional>

using Vec3d = std::array<double, 3>;

// The camera as the machine object holds it when the frame starts.
struct ViewCameraState {
    QVector2D pan;
    float distance = 0.0f;  // negative
    QVector3D origin;       // machine units
    QQuaternion rotation;
};

// Forward kinematics of the follow mode: `pose` in and out, the rotary angles in degrees.
using FollowKinematics = std::function<void(float pose[3], const float angles[3])>;

struct FrameValues {
    Vec3d toolPosition{};          // mm
    float sceneScale = 1.0f;       // mm per scene unit
    QMatrix4x4 tableRotation;      // R
    QMatrix4x4 sceneMatrix;        // M = projection x V
    QMatrix4x4 viewMatrix;         // V
    QVector3D movingTableOffset;   // t, mm
    Vec3d centreAndToolOffset{};   // c, mm
    QMatrix4x4 tableFrame;         // F = T(t) x T(c) x R
};

struct FrameLights {
    float ambient = 0.0f;   // intensities, 1 = 100 %
    float key = 0.0f;
    float fill = 0.0f;
    float specular = 0.0f;
    QVector3D keyPosition;
    QVector3D fillPosition;
};

namespace framestate {

// Items 0..2 of work offset `system` (#301 + system); zeros outside 0..6, which name none.
Vec3d workOffset(const FrameParams &params, int system);
// Work position + active work offset + tool offset + G52 offset, per axis X, Y, Z.
Vec3d toolPosition(const FrameParams &params);
// The largest travel range of X, Y, Z (earlier axis on a tie); 1 when none is positive.
float sceneScale(const FrameParams &params);
// T(pan, distance) x rotation x T(-origin / s) x S(1 / s).
QMatrix4x4 viewMatrix(const ViewCameraState &camera, float scale);
// Per axis with #331 item 45 + k set: -(tool position) - (#331 item 48 + k); else 0.
QVector3D movingTableOffset(const FrameParams &params, const Vec3d &toolPosition);
// Axis-centre offset + tool offset (#308 items k and 6 + k).
Vec3d centreAndToolOffset(const FrameParams &params);
FrameValues frameValues(const FrameParams &params, const ViewCameraState &camera, const QMatrix4x4 &projection,
                        const QMatrix4x4 &tableRotation);

// Scene origin of the follow mode: the tool tip's offset for the configuration's rotary
// angles (or minus the length compensation) plus the displayed machine position.
QVector3D followOrigin(const FrameParams &params, const FollowKinematics &kinematics);

FrameLights lights(const FrameParams &params);

// Translation by a double triple, each converted to float.
QMatrix4x4 translation(const Vec3d &offset);
bool isFinite(const QMatrix4x4 &matrix);

} // namespace framestate
