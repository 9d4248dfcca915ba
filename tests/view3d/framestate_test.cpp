/*
 * Checks the calculations behind one drawn frame: scene scale, view matrix, tool position, table
 * frame, follow origin and lights. Most tests fill a FrameParams directly with setItem() and pass
 * it to the framestate functions, so they need neither the shared parameter table nor a GL
 * context. Only the capture test goes through the shared table, and it resets the table before and
 * after its work.
 */
#include "view3d/framestate.h"

#include "param/machinemodelpart.h"
#include "support/paramtable.h"
#include "viewtestsupport.h"

#include <QtMath>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Neighbouring floats near 100 are about 7.6e-6 apart, so for the largest coordinates compared
// here this allows an error of just one step.
constexpr float kTolerance = 1e-5f;

void expectNear(const QVector3D &actual, const QVector3D &expected)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], kTolerance) << "component " << k;
}

// Each argument is half a travel range: x = 600 stores -600 in item 6 and 600 in item 12, a range
// of 1200. Items 7, 8 and 13, 14 hold Y and Z.
void setLimits(FrameParams &params, float x, float y, float z)
{
    const float half[3] = {x, y, z};
    for (int k = 0; k < 3; ++k) {
        params.setItem(322, 6 + k, -double(half[k]));
        params.setItem(322, 12 + k, double(half[k]));
    }
}

} // namespace

TEST(FrameParamsTest, ItemsThatHoldNoFiniteNumberReadZero)
{
    FrameParams params;
    params.setItem(330, 0, QStringLiteral("abc"));
    params.setItem(330, 1, QVariant::fromValue(MACHINEMODELPART()));
    // NaN is a valid double inside the variant, so a successful conversion is not enough; the
    // value itself has to be checked, for real() and integer() alike.
    params.setItem(330, 2, std::nan(""));
    params.setItem(330, 3, 2.5);
    params.setItem(330, 4, true);
    EXPECT_EQ(params.real(330, 0), 0.0);
    EXPECT_EQ(params.real(330, 1), 0.0);
    EXPECT_EQ(params.real(330, 2), 0.0);
    EXPECT_EQ(params.integer(330, 2), 0);
    EXPECT_EQ(params.real(330, 3), 2.5);
    EXPECT_EQ(params.real(330, 4), 1.0);
    EXPECT_TRUE(params.flag(330, 4));
    EXPECT_FALSE(params.flag(330, 1));
    EXPECT_EQ(params.real(330, 99), 0.0) << "an item the record does not hold";
    EXPECT_EQ(params.real(901, 0), 0.0) << "a group the frame does not read";
    EXPECT_EQ(params.real(330, -1), 0.0);
}

TEST(FrameParamsTest, CaptureIsOneCopyThatLaterWritesDoNotChange)
{
    vornvtest::resetParamTable();
    viewtest::setUpGroup(331, 35, 0);
    viewtest::setUpGroup(322, 18, 0.0);
    ParamHandle(322, 12).store(600.0);
    {
        // The block releases paramMutex before capture(), which takes the same lock for its copy.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[9047].permission = 3;
        systemParam[9048].version = 57;
        systemParam[334].type = 9;
        SEQUENCETEMPLATE record;
        record.selected = true;
        systemParam[334].item.append(QVariant::fromValue(record));
    }
    const FrameParams params = FrameParams::capture();
    // These writes come after the capture. Reading 600 and false below shows that the frame kept
    // its own values.
    ParamHandle(322, 12).store(1.0);
    ParamHandle(331, 18).store(true);
    EXPECT_EQ(params.real(322, 12), 600.0);
    EXPECT_FALSE(params.flag(331, 18));
    EXPECT_EQ(params.real(331, 40), 0.0) << "#331 holds 35 items";
    EXPECT_EQ(params.permission(9047), 3);
    EXPECT_EQ(params.version(9048), 57);
    ASSERT_EQ(params.sequences().size(), 1);
    EXPECT_TRUE(params.sequences()[0].selected);
    vornvtest::resetParamTable();
}

TEST(FrameStateTest, SceneScaleIsTheLargestTravelRangeAndNeverZero)
{
    // With 600, 300, 100 the ranges are 1200, 600 and 200, so the scale is 1200. Halves of -5 put
    // the upper limit below the lower one, a range of -10, and the scale falls back to 1. It must
    // not reach 0, because the scene is divided by it.
    struct Row {
        const char *name;
        float x, y, z;
        float scale;
    } rows[] = {
        {"x largest", 600, 300, 100, 1200},
        {"z largest", 10, 20, 400, 800},
        {"all zero", 0, 0, 0, 1},
        {"all negative", -5, -5, -5, 1},
    };
    for (const Row &row : rows) {
        FrameParams params;
        setLimits(params, row.x, row.y, row.z);
        EXPECT_EQ(framestate::sceneScale(params), row.scale) << row.name;
    }
    EXPECT_EQ(framestate::sceneScale(FrameParams()), 1.0f) << "no limits at all";
}

TEST(FrameStateTest, OriginShiftsTheSceneByItsScaledValue)
{
    FrameParams params;
    setLimits(params, 600, 300, 100);
    ViewCameraState camera;
    camera.origin = QVector3D(120, 0, 0);
    camera.distance = -2.0f;
    const QMatrix4x4 view = framestate::viewMatrix(camera, framestate::sceneScale(params));
    // The scale is 1200, so the scene's zero point lands at (0 - 120) / 1200 = -0.1 in X, and the
    // camera distance puts it at Z -2.
    expectNear(view.map(QVector3D(0, 0, 0)), QVector3D(-0.1f, 0, -2));
    expectNear(view.map(QVector3D(120, 0, 0)), QVector3D(0, 0, -2));
    expectNear(view.map(QVector3D(120, 1200, 0)), QVector3D(0, 1, -2));

    // Traced for the zero point: the shift gives (-0.1, 0), the quarter turn makes it (0, -0.1),
    // and the pan adds (0.5, 0.25), which ends at (0.5, 0.15).
    camera.rotation = QQuaternion::fromAxisAndAngle(0, 0, 1, 90);
    camera.pan = QVector2D(0.5f, 0.25f);
    // The shift happens before the turn, the pan after it.
    expectNear(framestate::viewMatrix(camera, 1200).map(QVector3D(0, 0, 0)), QVector3D(0.5f, 0.15f, -2));
}

TEST(FrameStateTest, ToolPositionTableOffsetsAndTableFrame)
{
    FrameParams params;
    for (int k = 0; k < 3; ++k) {
        params.setItem(300, 6 + k, 10.0 * (k + 1));   // work position 10, 20, 30
        params.setItem(303, k, 1.0);                   // G55 (index 2)
        params.setItem(308, k, 100.0);                 // axis-centre offset
        params.setItem(308, 6 + k, 0.5);               // tool offset
        params.setItem(309, k, 2.0);                   // G52
    }
    // Index 2 selects the offsets in group 303.
    params.setItem(324, 4, 2);
    const Vec3d tool = framestate::toolPosition(params);
    // X is 10 + 1 + 2 + 0.5 = 13.5: work position, G55, G52 and tool offset. The axis-centre
    // offset of 100 is left out; adding it would give 113.5.
    EXPECT_DOUBLE_EQ(tool[0], 13.5);
    EXPECT_DOUBLE_EQ(tool[2], 33.5);

    params.setItem(324, 4, 9);
    EXPECT_DOUBLE_EQ(framestate::toolPosition(params)[0], 12.5) << "work coordinate system 9 selects no offset";
    params.setItem(324, 4, 2);

    params.setItem(331, 45, true);   // X moves with the table
    params.setItem(331, 48, 4.0);
    // The table moves against the tool: -(13.5 + 4) = -17.5. Y and Z stay 0 because only the X
    // flag is set.
    const QVector3D t = framestate::movingTableOffset(params, tool);
    expectNear(t, QVector3D(-17.5f, 0, 0));

    QMatrix4x4 rotation;
    rotation.rotate(90, 0, 0, 1);
    // Here c is the axis-centre offset plus the tool offset, 100 + 0.5 on each axis.
    const FrameValues values = framestate::frameValues(params, ViewCameraState(), QMatrix4x4(), rotation);
    // F = T(t) x T(c) x R: (1, 0, 0) turns to (0, 1, 0), then moves by c = 100.5 and t.
    expectNear(values.tableFrame.map(QVector3D(1, 0, 0)), QVector3D(100.5f - 17.5f, 101.5f, 100.5f));
}

TEST(FrameStateTest, FollowOriginByConfiguration)
{
    // `kinematics` tells whether the callback is expected to run, and `angles` what it should
    // receive. Items 3 to 5 of group 300 hold 30, 40 and 50, and an axis that the configuration
    // does not use must arrive as 0.
    struct Row {
        int config;
        bool kinematics;
        float angles[3];
    } rows[] = {
        {0, false, {}},         {1, true, {30, 0, 0}},  {3, true, {0, 40, 0}},  {5, true, {30, 0, 0}},
        {7, true, {0, 40, 0}},  {10, true, {30, 40, 0}}, {12, true, {30, 0, 50}}, {13, true, {0, 40, 50}},
        {14, false, {}},        {18, false, {}},         {-3, false, {}},
    };
    for (const Row &row : rows) {
        FrameParams params;
        params.setItem(330, 36, row.config);
        params.setItem(300, 3, 30.0);
        params.setItem(300, 4, 40.0);
        params.setItem(300, 5, 50.0);
        for (int k = 0; k < 3; ++k) {
            params.setItem(300, 30 + k, 10.0 * (k + 1));  // displayed 10, 20, 30
            params.setItem(324, 8 + k, double(k + 1));     // length compensation 1, 2, 3
        }
        int calls = 0;
        // Starts at 9 so that the zeros expected later can only come from the pose passed to the
        // callback.
        float seenPose[3] = {9, 9, 9};
        float seenAngles[3] = {};
        const FollowKinematics recorder = [&](float pose[3], const float angles[3]) {
            ++calls;
            std::copy(pose, pose + 3, seenPose);
            std::copy(angles, angles + 3, seenAngles);
            pose[0] = 0.5f;
            pose[1] = 0.25f;
            pose[2] = -100.0f;
        };
        const QVector3D origin = framestate::followOrigin(params, recorder);
        if (row.kinematics) {
            EXPECT_EQ(calls, 1) << "config " << row.config;
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(seenAngles[k], row.angles[k]) << "config " << row.config << " angle " << k;
                EXPECT_EQ(seenPose[k], 0.0f) << "a zero pose goes in";
            }
            // The callback's pose is added to the displayed position: 10 + 0.5, 20 + 0.25 and 30 -
            // 100. The length compensation plays no part in this branch.
            expectNear(origin, QVector3D(10.5f, 20.25f, -70.0f));
        } else {
            EXPECT_EQ(calls, 0) << "config " << row.config;
            // Without kinematics the length compensation is subtracted instead: 10 - 1, 20 - 2 and
            // 30 - 3.
            expectNear(origin, QVector3D(9, 18, 27));
        }
    }
}

TEST(FrameStateTest, MissingItemsAndZeroLimitsGiveFiniteValues)
{
    ViewCameraState camera;
    camera.distance = -1.0f;
    QMatrix4x4 projection;
    projection.perspective(45, 1.5f, 0.008f, 20);
    const FrameValues values = framestate::frameValues(FrameParams(), camera, projection, QMatrix4x4());
    EXPECT_EQ(values.sceneScale, 1.0f);
    EXPECT_TRUE(framestate::isFinite(values.sceneMatrix));
    EXPECT_TRUE(framestate::isFinite(values.viewMatrix));
    EXPECT_TRUE(framestate::isFinite(values.tableFrame));
    // The callback is empty here, which works because a missing configuration reads as 0, and
    // configuration 0 does not call it.
    EXPECT_FALSE(std::isnan(framestate::followOrigin(FrameParams(), {}).x()));

    const FrameLights lights = framestate::lights(FrameParams());
    EXPECT_EQ(lights.ambient, 0.0f) << "an empty #419 gives black lights";
    // An intensity of 100 must come out as 1.0, so the items are read as percentages.
    FrameParams lit;
    for (int item = 7; item <= 10; ++item)
        lit.setItem(419, item, 100);
    // Each item holds its own number, so a swapped axis or a mix-up of key and fill light would
    // show in the positions.
    for (int item = 13; item <= 18; ++item)
        lit.setItem(419, item, double(item));
    const FrameLights full = framestate::lights(lit);
    EXPECT_EQ(full.key, 1.0f);
    EXPECT_EQ(full.specular, 1.0f);
    expectNear(full.keyPosition, QVector3D(13, 14, 15));
    expectNear(full.fillPosition, QVector3D(16, 17, 18));
}
