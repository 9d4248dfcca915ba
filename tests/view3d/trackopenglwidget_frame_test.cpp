// Frames of the 3D view checked by their draws: camera of the follow mode, the built-in
// machine switch, the unit and custom models, the markers and the scene primitives.
#include "framefixture.h"

#include <QOpenGLShaderProgram>
#include <cmath>

using viewtest::FrameFixture;
using viewtest::setUpGroup;

namespace {

// Compares per component with a tolerance of 1e-4, so a failure names the axis that is off.
void expectNear(const QVector3D &actual, const QVector3D &expected, const char *what)
{
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(actual[k], expected[k], 1e-4) << what << " component " << k;
}

// The origin is shared state of the machine, held as three separate atomics, so the three loads
// are not one snapshot; the tests read it after render() has returned.
QVector3D origin()
{
    return QVector3D(machineSystem.viewOrigin[0].load(), machineSystem.viewOrigin[1].load(),
                     machineSystem.viewOrigin[2].load());
}

// An empty recording passes too, so a test that relies on this must check separately that
// something was drawn.
bool allFinite(const DrawRecorder &recorder)
{
    for (const DrawRecord &record : recorder.records) {
        if (!framestate::isFinite(record.matrix))
            return false;
    }
    return true;
}

} // namespace

TEST_F(FrameFixture, FollowModePutsTheOriginOnTheToolInEveryFrame)
{
    // Selection 0 is the follow mode, in which rendering itself moves the camera.
    view.selectedWorkpiece = 0;
    // Displayed positions become 10, 20, 30 and the compensations 1, 2, 3, which gives the origin
    // 9, 18, 27.
    for (int k = 0; k < 3; ++k) {
        ParamHandle(300, 30 + k).store(10.0 * (k + 1));
        ParamHandle(324, 8 + k).store(double(k + 1));
    }
    // A pan left over from the user would shift the tool off centre, so the frame is expected to
    // clear it.
    machineSystem.viewPan[0] = 0.3f;
    render();
    expectNear(origin(), QVector3D(9, 18, 27), "displayed position minus length compensation");
    EXPECT_EQ(machineSystem.viewPan[0].load(), 0.0f);

    // A second pan and a new X of 50 show that following is repeated per frame and not done once
    // on selection: 50 - 1 = 49.
    machineSystem.viewPan[1] = 0.4f;
    ParamHandle(300, 30).store(50.0);
    render();
    expectNear(origin(), QVector3D(49, 18, 27), "the next frame follows again");
    EXPECT_EQ(machineSystem.viewPan[1].load(), 0.0f);

    // With configuration 12 the kinematics hook supplies the offset instead of the length
    // compensation: its z of -7 on the displayed 30 gives 23, and x and y stay at 50 and 20.
    ParamHandle(330, 36).store(12);
    ParamHandle(300, 3).store(15.0);
    ParamHandle(300, 5).store(25.0);
    QVector<QVector3D> angles;
    // The lambda holds a reference to the local list, so it may run only while this test body is
    // active.
    view.followKinematics = [&angles](float pose[3], const float a[3]) {
        angles.append(QVector3D(a[0], a[1], a[2]));
        pose[2] = -7.0f;
    };
    render();
    ASSERT_EQ(angles.size(), 1);
    EXPECT_EQ(angles[0], QVector3D(15, 0, 25)) << "configuration 12 passes A, 0, C";
    expectNear(origin(), QVector3D(50, 20, 23), "tool tip offset plus displayed position");
}

TEST_F(FrameFixture, OtherSelectionsKeepTheCamera)
{
    viewtest::setSequenceRecords({viewtest::workpiece()});
    // A displayed X of 77 would pull the camera away from 5 if one of these selections followed
    // the tool.
    ParamHandle(300, 30).store(77.0);
    machineSystem.viewOrigin[0] = 5.0f;
    machineSystem.viewPan[0] = 0.25f;
    // One record is set, so -1 selects nothing, 1 is that record and 2 lies beyond the list. Two
    // frames per selection also catch a change that shows up late.
    for (int selection : {-1, 1, 2}) {
        view.selectedWorkpiece = selection;
        for (int frame = 0; frame < 2; ++frame)
            render();
        EXPECT_EQ(machineSystem.viewOrigin[0].load(), 5.0f) << "selection " << selection;
        EXPECT_EQ(machineSystem.viewPan[0].load(), 0.25f) << "selection " << selection;
    }
}

TEST_F(FrameFixture, MachineSwitchHidesOnlyTheBuiltInMachine)
{
    render();
    for (const char *step : {"drawTableParts", "drawSpindleHead", "drawRotaryLinks", "drawArmAndTool"})
        EXPECT_TRUE(recorder.steps.contains(QLatin1String(step))) << step;
    // Kind 5 with item 0 of group 419 set shows the unit model, so a model outside the built-in
    // machine is present when item 18 of group 331 hides the machine.
    setUpGroup(901, 3, 0);
    ParamHandle(901, 0).store(5);
    ParamHandle(419, 0).store(1);
    ParamHandle(331, 18).store(true);
    render();
    EXPECT_FALSE(recorder.steps.contains(QStringLiteral("drawTableParts")));
    EXPECT_FALSE(recorder.steps.contains(QStringLiteral("drawArmAndTool")));
    EXPECT_EQ(recorder.ofModel(view.unitModel).size(), 1) << "the unit model stays";
    EXPECT_FALSE(recorder.ofKind(DrawRecord::Kind::Box).isEmpty()) << "the markers stay";
}

TEST_F(FrameFixture, UnitModelForChangerKindFiveNeverTheCustomOne)
{
    setUpGroup(901, 3, 0);
    ParamHandle(901, 0).store(5);
    ParamHandle(419, 0).store(1);
    ParamHandle(419, 2).store(1);
    // The scale items count in 1/10000, so 20000 doubles the model on each axis.
    for (int k = 0; k < 3; ++k)
        ParamHandle(331, 39 + k).store(20000);
    ParamHandle(331, 38).store(true);
    render();
    EXPECT_TRUE(recorder.ofModel(view.customModel).isEmpty());
    const QVector<DrawRecord> unit = recorder.ofModel(view.unitModel);
    ASSERT_EQ(unit.size(), 1);
    EXPECT_EQ(unit[0].colour, QVector3D(0.8f, 0.8f, 0.0f));
    EXPECT_TRUE(unit[0].blend);
    EXPECT_FALSE(unit[0].depthWrite);
    // The scale stands last in the product and so acts on the model first, before the table frame
    // and the scene place it.
    QMatrix4x4 expected = view.frame.sceneMatrix * view.frame.tableFrame;
    expected.scale(2.0f);
    EXPECT_TRUE(qFuzzyCompare(unit[0].matrix, expected)) << "M x F x S(item / 10000)";
    const QVector<DrawRecord> afterUnit = recorder.ofKind(DrawRecord::Kind::Box);
    ASSERT_FALSE(afterUnit.isEmpty());
    EXPECT_FALSE(afterUnit[0].blend) << "blending ends with the unit model";

    ParamHandle(419, 0).store(0);
    render();
    EXPECT_TRUE(recorder.ofModel(view.unitModel).isEmpty());
    EXPECT_TRUE(recorder.ofModel(view.customModel).isEmpty()) << "kind 5 never shows the custom model";

    // Kind 0 lets the custom model through. Item 2 still holds the 1 stored at the start, which is
    // the orientation behind the -90 degree turn. Colour 255 becomes 1.0 and brightness 50 becomes
    // 0.5, while the factor of 2 from the unit model's scale items does not apply here.
    ParamHandle(901, 0).store(0);
    ParamHandle(419, 1).store(1);
    ParamHandle(419, 3).store(50);
    ParamHandle(419, 4).store(255);
    render();
    const QVector<DrawRecord> custom = recorder.ofModel(view.customModel);
    ASSERT_EQ(custom.size(), 1);
    EXPECT_EQ(custom[0].colour, QVector3D(1, 0, 0));
    EXPECT_FLOAT_EQ(custom[0].colourMatrix(0, 0), 0.5f) << "brightness 50 %";
    QMatrix4x4 turned = view.frame.sceneMatrix * view.frame.tableFrame;
    turned.rotate(-90, 0, 0, 1);
    EXPECT_TRUE(qFuzzyCompare(custom[0].matrix, turned)) << "orientation 1 turns -90 degrees about Z";
}

TEST_F(FrameFixture, NothingThatIsNotFiniteReachesGl)
{
    vornvtest::resetParamTable();  // no groups at all: every item missing, all limits zero
    render();
    // With all limits zero there is no extent to derive a scale from, so 1 is the fallback that
    // keeps the scene matrix finite.
    EXPECT_EQ(view.frame.sceneScale, 1.0f);
    EXPECT_TRUE(framestate::isFinite(view.frame.sceneMatrix));
    EXPECT_FALSE(recorder.records.isEmpty());
    EXPECT_TRUE(allFinite(recorder));

    // A NaN distance would spread through each matrix built from it, so the scene has to be left
    // out instead of drawn with it.
    machineSystem.viewDistance = std::nanf("");
    render();
    EXPECT_TRUE(allFinite(recorder));
    EXPECT_TRUE(recorder.ofKind(DrawRecord::Kind::Box).isEmpty()) << "a camera that is no number shows no scene";
}

TEST_F(FrameFixture, OriginCubeAndTravelBox)
{
    // 50 x 0.004 = 0.2, still small enough for the cube to follow the distance.
    machineSystem.viewDistance = -0.004f;
    render();
    QVector<DrawRecord> boxes = recorder.ofKind(DrawRecord::Kind::Box);
    ASSERT_GE(boxes.size(), 2);
    EXPECT_NEAR(boxes[0].bounds[1], 0.2f, 1e-6) << "cube half size 50 x |distance|";
    EXPECT_EQ(boxes[0].colour, QVector3D(1, 0, 0));
    EXPECT_EQ(boxes[1].bounds[0], -600.0f);
    EXPECT_EQ(boxes[1].bounds[5], 100.0f);
    EXPECT_EQ(boxes[1].colour, QVector3D(0, 1, 0));
    EXPECT_TRUE(qFuzzyCompare(boxes[1].matrix, view.frame.viewMatrix));

    // At 0.5 the product would be 25, yet the cube stays at a half size of 0.25: the size is
    // capped so that the cube does not grow with the distance.
    machineSystem.viewDistance = -0.5f;
    setUpGroup(901, 3, 0);
    ParamHandle(901, 0).store(1);
    ParamHandle(324, 10).store(50.0);
    render();
    boxes = recorder.ofKind(DrawRecord::Kind::Box);
    EXPECT_EQ(boxes[0].bounds[1], 0.25f);
    QMatrix4x4 lowered = view.frame.viewMatrix;
    // The box goes down by the 50 of the length compensation along Z, relative to the view matrix
    // that placed it before.
    lowered.translate(0, 0, -50);
    EXPECT_TRUE(qFuzzyCompare(boxes[1].matrix, lowered)) << "kind 1 lowers the box by the length compensation";

    ParamHandle(331, 33).store(true);
    render();
    EXPECT_EQ(recorder.ofKind(DrawRecord::Kind::Box).size(), 1) << "item 33 hides the travel box";
}

TEST_F(FrameFixture, WorkpieceBoxesGridsAndTriads)
{
    SEQUENCETEMPLATE first = viewtest::workpiece();
    SEQUENCETEMPLATE second = viewtest::workpiece();
    second.initialPosition[0] = 100.0;
    second.rotationAngle = 90.0;
    // Type 0 keeps a path where it was recorded, so the 90 degree rotation above must not show up
    // in the box's matrix.
    second.toolPathType = 0;
    SEQUENCETEMPLATE disabled = viewtest::workpiece();
    disabled.selected = false;
    viewtest::setSequenceRecords({first, second, disabled});
    ParamHandle(302, 0).store(7.0);
    ParamHandle(324, 4).store(1);
    // Selections count from 1 here because 0 is the follow mode, so 2 means the second record.
    view.selectedWorkpiece = 2;
    // Hiding the travel box leaves the origin cube and the workpieces as the boxes to count.
    ParamHandle(331, 33).store(true);
    ParamHandle(331, 29).store(true);  // the table side's triad is not among the arrows counted
    render();
    const QVector<DrawRecord> boxes = recorder.ofKind(DrawRecord::Kind::Box);
    ASSERT_EQ(boxes.size(), 3) << "origin cube and the two enabled workpieces";
    EXPECT_EQ(boxes[1].state, 0);
    EXPECT_EQ(boxes[2].state, 1) << "the selected workpiece is red";
    QMatrix4x4 place = view.frame.viewMatrix;
    // 107 is the active offset 7 plus the layout offset 100.
    place.translate(107, 0, 0);
    EXPECT_TRUE(qFuzzyCompare(boxes[2].matrix, place)) << "active offset + layout offset, no rotation for field 13 = 0";
    EXPECT_EQ(recorder.ofKind(DrawRecord::Kind::PointGrid).size(), 6);
    // Two triads of three arrows (shaft and tip) at the table origin and the layout frame.
    EXPECT_EQ(recorder.ofModel(view.coneModel).size(), 3 + 6);

    ParamHandle(331, 34).store(true);
    render();
    EXPECT_EQ(recorder.ofKind(DrawRecord::Kind::Box).size(), 1) << "item 34 hides the boxes and grids";
    EXPECT_TRUE(recorder.ofKind(DrawRecord::Kind::PointGrid).isEmpty());

    // Item 33 is still set, so the second box in this frame can come only from the workpiece
    // falling back to the travel limits.
    SEQUENCETEMPLATE inverted = viewtest::workpiece();
    inverted.minCoordinate[0] = 30.0;
    viewtest::setSequenceRecords({inverted});
    view.selectedWorkpiece = 1;
    ParamHandle(331, 34).store(false);
    render();
    const QVector<DrawRecord> travel = recorder.ofKind(DrawRecord::Kind::Box);
    ASSERT_EQ(travel.size(), 2);
    EXPECT_EQ(travel[1].bounds[0], -600.0f) << "a box with min > max draws the travel box";
    EXPECT_EQ(travel[1].bounds[3], 300.0f);
    EXPECT_TRUE(recorder.ofKind(DrawRecord::Kind::PointGrid).isEmpty()) << "and gets no grids";

    // Selection 9 is past the three records: the three cones left belong to the corner triad, and
    // no workpiece box is marked. The mid(1) skips the origin cube.
    viewtest::setSequenceRecords({first, second, disabled});
    view.selectedWorkpiece = 9;
    render();
    EXPECT_EQ(recorder.ofModel(view.coneModel).size(), 3) << "no workpiece triads beyond the list";
    for (const DrawRecord &box : recorder.ofKind(DrawRecord::Kind::Box).mid(1))
        EXPECT_EQ(box.state, 0);
}

TEST_F(FrameFixture, CornerTriadColoursAndPickIndices)
{
    // Shafts are recorded in the order X, Z, Y, so axis 4, which is Y, turns up as the third one.
    view.selectedAxis = 4;
    ParamHandle(331, 29).store(true);  // the table side's triad is not among the arrows counted
    render();
    const QVector<DrawRecord> shafts = recorder.ofModel(view.cylinderModel);
    ASSERT_EQ(shafts.size(), 3);
    EXPECT_EQ(shafts[0].colour, QVector3D(0.25f, 0.8f, 1.0f)) << "X";
    EXPECT_EQ(shafts[1].colour, QVector3D(0, 1, 0)) << "Z";
    EXPECT_EQ(shafts[2].colour, QVector3D(1, 0, 0)) << "Y is the picked axis";
    EXPECT_EQ(recorder.ofModel(view.coneModel)[0].colour, QVector3D(1, 1, 1));
    EXPECT_FLOAT_EQ(shafts[0].colourMatrix(3, 3), 1.0f);
    EXPECT_FLOAT_EQ(shafts[0].colourMatrix(0, 0), 0.0f) << "flat colouring";

    // Calling the step directly means doing what a frame does around it: make the context current
    // and bind the program before, release both after. In a picking draw the red channel carries
    // the index, 1 to 3 in drawing order, as a fraction of 255.
    recorder.clear();
    view.makeCurrent();
    QMatrix4x4 matrix;
    view.modelProgram->bind();
    view.drawAxisTriad(matrix, true, 1, false);
    view.modelProgram->release();
    view.doneCurrent();
    const QVector<DrawRecord> picked = recorder.ofModel(view.cylinderModel);
    ASSERT_EQ(picked.size(), 3);
    EXPECT_EQ(picked[0].colour, QVector3D(1.0f / 255, 0, 0));
    EXPECT_EQ(picked[1].colour, QVector3D(2.0f / 255, 0, 0));
    EXPECT_EQ(picked[2].colour, QVector3D(3.0f / 255, 0, 0));
}
