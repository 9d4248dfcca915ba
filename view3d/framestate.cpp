/*
 * Derives a frame's positions, scale, matrices and lights from one parameter copy and the camera.
 * frameValues() is the main path: the tool position feeds the moving-table offset, the scene scale
 * feeds the view matrix, and these go on into the scene matrix and the table frame. followOrigin()
 * and lights() stand beside that path and read the parameters directly. No state is kept between
 * calls. Tool position and table offsets are summed in double and narrowed to float when they
 * enter a matrix or a float vector.
 */
#include "view3d/framestate.h"

#include "view3d/constants.h"

#include <cmath>

namespace framestate {

Vec3d workOffset(const FrameParams &params, int system)
{
    Vec3d offset{};
    // The system number is added to the first group's number below, so without this test a bad
    // number would read some unrelated group as an offset.
    if (system < 0 || system >= view3d::kWorkOffsetCount)
        return offset;
    for (int k = 0; k < 3; ++k)
        offset[size_t(k)] = params.real(view3d::kWorkOffsetFirstParam + system, k);
    return offset;
}

Vec3d toolPosition(const FrameParams &params)
{
    // An active system number outside the range contributes zeros. With work position 10, active
    // offset 100, tool offset 5 and local shift 2, the axis comes to 117.
    const Vec3d active = workOffset(params, params.integer(view3d::kMotionStatusParam, ::kCurrentWorkOffsetItem));
    Vec3d tool{};
    for (int k = 0; k < 3; ++k) {
        tool[size_t(k)] = params.real(::kCoordinatesParam, ::kWorkCoordItem + k)
                          + active[size_t(k)]
                          + params.real(::kFixedShiftParam, ::kToolCoordinateFirstItem + k)
                          + params.real(view3d::kLocalShiftParam, k);
    }
    return tool;
}

float sceneScale(const FrameParams &params)
{
    double largest = 0.0;
    for (int k = 0; k < 3; ++k) {
        const double range = params.real(view3d::kAxisSoftLimitParam, ::kSoftLimitUpperFirstItem + k)
                             - params.real(view3d::kAxisSoftLimitParam, ::kSoftLimitLowerFirstItem + k);
        // X is taken whatever its sign and a later axis must be strictly larger. Limits of -300
        // and 500 give 800, which then stands against a Y range of 500.
        if (k == 0 || range > largest)
            largest = range;
    }
    const float scale = float(largest);
    // No positive range (limits not set up) would divide the scene by zero or mirror it.
    return scale > 0.0f && std::isfinite(scale) ? scale : 1.0f;
}

// Each Qt call multiplies on the right, so the last call acts on a point first: scale, move the
// origin to zero, rotate, then pan and push back. With scale 800 and origin x 400, a point at x
// 400 becomes 0.5 - 0.5 = 0 and sits on the centre of rotation. scale must not be zero, which
// sceneScale() ensures.
QMatrix4x4 viewMatrix(const ViewCameraState &camera, float scale)
{
    QMatrix4x4 view;
    view.translate(camera.pan.x(), camera.pan.y(), camera.distance);
    view.rotate(camera.rotation);
    view.translate(-camera.origin / scale);
    view.scale(1.0f / scale);
    return view;
}

QVector3D movingTableOffset(const FrameParams &params, const Vec3d &toolPosition)
{
    QVector3D offset;
    for (int k = 0; k < 3; ++k) {
        // An axis without the flag keeps the 0 it was built with. With the flag, tool position 120
        // and table offset 20 give -120 - 20 = -140.
        if (params.flag(view3d::kLayoutParam, view3d::kMovingTableFirstItem + k))
            offset[k] = float(-toolPosition[size_t(k)])
                        - params.realF(view3d::kLayoutParam, view3d::kMovingTableOffsetFirstItem + k);
    }
    return offset;
}

Vec3d centreAndToolOffset(const FrameParams &params)
{
    Vec3d offset{};
    for (int k = 0; k < 3; ++k)
        offset[size_t(k)] = params.real(::kFixedShiftParam, k)
                            + params.real(::kFixedShiftParam, ::kToolCoordinateFirstItem + k);
    return offset;
}

QMatrix4x4 translation(const Vec3d &offset)
{
    QMatrix4x4 matrix;
    matrix.translate(float(offset[0]), float(offset[1]), float(offset[2]));
    return matrix;
}

FrameValues frameValues(const FrameParams &params, const ViewCameraState &camera, const QMatrix4x4 &projection,
                        const QMatrix4x4 &tableRotation)
{
    FrameValues values;
    // The tool position and the scale come first because movingTableOffset() and viewMatrix()
    // below take them from values.
    values.toolPosition = toolPosition(params);
    values.sceneScale = sceneScale(params);
    values.tableRotation = tableRotation;
    values.viewMatrix = viewMatrix(camera, values.sceneScale);
    values.sceneMatrix = projection * values.viewMatrix;
    values.movingTableOffset = movingTableOffset(params, values.toolPosition);
    values.centreAndToolOffset = centreAndToolOffset(params);
    QMatrix4x4 frame;
    frame.translate(values.movingTableOffset);
    // Read from the right: a point is turned with the table, then shifted by the centre and tool
    // offset, then by the moving table. Swapping the factors would make the rotation swing the
    // offsets too.
    values.tableFrame = frame * translation(values.centreAndToolOffset) * tableRotation;
    return values;
}

QVector3D followOrigin(const FrameParams &params, const FollowKinematics &kinematics)
{
    // Goes into the kinematics as a zero pose and comes back as the tip offset.
    float tip[3] = {0.0f, 0.0f, 0.0f};
    const float a = params.realF(::kCoordinatesParam, view3d::kRotaryPositionFirstItem);
    const float b = params.realF(::kCoordinatesParam, view3d::kRotaryPositionFirstItem + 1);
    const float c = params.realF(::kCoordinatesParam, view3d::kRotaryPositionFirstItem + 2);
    float angles[3] = {0.0f, 0.0f, 0.0f};
    bool swingHead = true;
    // Picks which rotary positions the head really swings by; the others stay 0. Configuration 12
    // with a = 30 and c = 90 passes 30, 0, 90.
    switch (params.integer(view3d::kMotionParam, ::kRotaryConfigItem)) {
    case 1: case 5: case 6: case 8: angles[0] = a; break;
    case 3: case 7: case 9: angles[1] = b; break;
    case 10: case 11: angles[0] = a; angles[1] = b; break;
    case 12: angles[0] = a; angles[2] = c; break;
    case 13: angles[1] = b; angles[2] = c; break;
    default: swingHead = false; break;
    }
    // A swing head without a kinematics function leaves the tip at zero, so the origin falls on
    // the displayed position.
    if (swingHead && kinematics) {
        kinematics(tip, angles);
    } else if (!swingHead) {
        // Without a swing head the tip lies straight off the compensation vector: a Z component of
        // 50 with 200 displayed puts the origin at 150.
        for (int k = 0; k < 3; ++k)
            tip[k] = -params.realF(view3d::kMotionStatusParam, ::kCurrentToolVectorItem + k);
    }
    QVector3D origin;
    for (int k = 0; k < 3; ++k) {
        const float displayed = params.realF(::kCoordinatesParam, ::kMachineShownItem + k);
        // A kinematics result that is no number leaves the origin on the displayed position.
        origin[k] = std::isfinite(tip[k]) ? tip[k] + displayed : displayed;
    }
    return origin;
}

FrameLights lights(const FrameParams &params)
{
    // Stored as percent and not clamped: 80 becomes 0.8 and 150 becomes 1.5.
    auto percent = [&params](int item) {
        return float(params.real(view3d::kCustomModelParam, view3d::kLightIntensityFirstItem + item) / 100.0);
    };
    auto position = [&params](int first) {
        return QVector3D(params.realF(view3d::kCustomModelParam, first),
                         params.realF(view3d::kCustomModelParam, first + 1),
                         params.realF(view3d::kCustomModelParam, first + 2));
    };
    FrameLights lights;
    lights.ambient = percent(0);
    lights.key = percent(1);
    lights.fill = percent(2);
    lights.specular = percent(3);
    lights.keyPosition = position(view3d::kKeyLightFirstItem);
    lights.fillPosition = position(view3d::kFillLightFirstItem);
    return lights;
}

// A single NaN or infinity among the 16 elements is enough to fail the matrix.
bool isFinite(const QMatrix4x4 &matrix)
{
    const float *data = matrix.constData();
    for (int i = 0; i < 16; ++i) {
        if (!std::isfinite(data[i]))
            return false;
    }
    return true;
}

} // namespace framestate
