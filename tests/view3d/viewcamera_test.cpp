/*
 * Checks camera arithmetic with fixed numbers: rounding, mapping points onto a ball, zoom
 * distances, preset rotations and icon hits. The functions get their input as arguments, the zoom
 * limit included, so the tests need neither a widget nor a GL context.
 */
#include "view3d/viewcamera.h"
#include "view3d/viewbuildswitches.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace viewcamera;

TEST(ViewCameraTest, RoundsHalvesUpwards)
{
    // Halves go towards plus infinity, so -2.5 gives -2, while -0.6 still goes to the nearer -1.
    const std::pair<double, int> rows[] = {{2.5, 3}, {-2.5, -2}, {0.375, 0}, {0.5, 1}, {-0.6, -1}, {7.0, 7}};
    for (const auto &[value, expected] : rows)
        EXPECT_EQ(roundHalfUp(value), expected) << value;
}

TEST(ViewCameraTest, MapToSphereInsideAndOutsideTheBall)
{
    const QVector3D centre = mapToSphere(50, 50, 100, 100);
    EXPECT_FLOAT_EQ(centre.z(), 1.0f);
    // The corner lies at (1, 1) from the centre, too far for the ball, and is shortened to length
    // 1. Pixel row 0 is the top, hence the positive y.
    const QVector3D topRight = mapToSphere(100, 0, 100, 100);
    EXPECT_FLOAT_EQ(topRight.z(), 0.0f) << "outside the ball: on its rim";
    EXPECT_FLOAT_EQ(topRight.x(), std::sqrt(0.5f));
    EXPECT_FLOAT_EQ(topRight.y(), std::sqrt(0.5f));
    // Column 75 of 100 is x = 0.5, and z completes the unit length: sqrt(1 - 0.25).
    const QVector3D halfway = mapToSphere(75, 50, 100, 100);
    EXPECT_FLOAT_EQ(halfway.x(), 0.5f);
    EXPECT_FLOAT_EQ(halfway.z(), std::sqrt(0.75f));
    EXPECT_FLOAT_EQ(mapToSphere(0, 100, 100, 100).lengthSquared(), 1.0f);
}

TEST(ViewCameraTest, WheelStepsAndClamps)
{
    // Distances are negative, and nearer means closer to 0. One step in takes off a tenth: -0.011
    // becomes -0.0099, which the full limit of -0.01 cuts and the operator limit of -0.001 lets
    // through.
    const float full = ViewBuildSwitches::full.zoomLimit;
    const float plain = ViewBuildSwitches::operator_.zoomLimit;
    struct Row {
        const char *name;
        float distance;
        int steps;
        float limit;
        float expected;
    } rows[] = {
        {"in stops at the full limit", -0.011f, 1, full, -0.01f},
        {"the operator build comes closer", -0.011f, 1, plain, -0.0099f},
        {"out stops at -10", -9.5f, -1, full, -10.0f},
        {"no step, no change", -3.0f, 0, full, -3.0f},
        {"one step whatever the delta", -2.0f, 15, full, -1.8f},
    };
    for (const Row &row : rows)
        EXPECT_FLOAT_EQ(wheelDistance(row.distance, row.steps, row.limit), row.expected) << row.name;
    EXPECT_FLOAT_EQ(clampDistance(-0.005f, full), -0.01f);
    EXPECT_FLOAT_EQ(clampDistance(-0.005f, plain), -0.005f);
    EXPECT_FLOAT_EQ(clampDistance(-40.0f, plain), -10.0f);
}

TEST(ViewCameraTest, PresetTable)
{
    auto turn = [](float x, float y, float z, float degrees) {
        // In the products below the right factor turns first.
        return QQuaternion::fromAxisAndAngle(QVector3D(x, y, z), degrees);
    };
    // qFuzzyCompare works relative to size, so near 0 a tiny rounding error would fail. Adding (1,
    // 1, 1) to both sides avoids that.
    const QVector3D xAxis(1, 0, 0);
    // Preset 0 looks along X: the scene's X axis turns onto the view's Z axis.
    EXPECT_TRUE(qFuzzyCompare(presetRotation(0, false).rotatedVector(xAxis) + QVector3D(1, 1, 1),
                              QVector3D(0, 0, 1) + QVector3D(1, 1, 1)));
    EXPECT_TRUE(qFuzzyCompare(presetRotation(1, false), turn(1, 0, 0, -90)));
    EXPECT_TRUE(qFuzzyCompare(presetRotation(1, true), turn(0, 0, 1, 180) * turn(1, 0, 0, 90)));
    EXPECT_TRUE(qFuzzyCompare(presetRotation(2, false), QQuaternion()));
    EXPECT_TRUE(qFuzzyCompare(presetRotation(2, true), turn(1, 0, 0, 180)));
    EXPECT_TRUE(qFuzzyCompare(presetRotation(3, false), turn(0, 1, 0, 45) * turn(1, 0, 0, -90)));
    EXPECT_TRUE(qFuzzyCompare(presetRotation(3, true), turn(0, 1, 0, -135) * turn(1, 0, 0, -90)));
    EXPECT_TRUE(qFuzzyCompare(presetRotation(0, true), turn(0, 0, 1, 90) * turn(0, 1, 0, 90)));
}

TEST(ViewCameraTest, IconHitsIncludeTheirBounds)
{
    // Icons span 28 px at a pitch of 34, bounds included: icon 0 covers h - 34 to h - 6, icon 1
    // ends at h - 40, and h - 37 falls in the gap. The last row tries the top edge an eighth icon
    // would have.
    const int w = 800;
    const int h = 600;
    struct Row {
        int x, y, icon;
    } rows[] = {{w - 20, h - 20, 0}, {w - 20, h - 40, 1}, {w - 20, h - 37, -1}, {w - 34, h - 34, 0},
                {w - 6, h - 6, 0},   {w - 5, h - 20, -1}, {w - 35, h - 20, -1}, {w - 20, h - 6 - 34 * 6, 6},
                {w - 20, h - 34 - 34 * 7, -1}};
    for (const Row &row : rows)
        EXPECT_EQ(iconAt(row.x, row.y, w, h), row.icon) << row.x << "," << row.y;
}
