/*
 * Feeds made-up mouse, wheel and pinch events to trackOpenGLwidget and checks what they leave in
 * the camera state, the parameter table, the hint texts and the script calls. A press stores the
 * position and queues a pick, a move turns the distance from there into a zoom, pan, turn or
 * layout edit, and a release ends it. The camera in machineSystem and the table systemParam are
 * global, so the fixture sets them afresh before a test. The first tests never show the widget and
 * need no GL context. The later ones show it, wait for its GL set-up and then look at programs,
 * models and track buffers.
 */
#include "view3d/trackopenglwidget.h"

#include "machine/vorn1system.h"
#include "param/sequencetemplate.h"
#include "support/paramtable.h"
#include "support/testsupport.h"
#include "view3d/model.h"
#include "view3d/viewcamera.h"
#include "view3d/viewhooks.h"
#include "viewtestsupport.h"

#include <QGestureEvent>
#include <QMouseEvent>
#include <QOpenGLExtraFunctions>
#include <QOpenGLShaderProgram>
#include <QWheelEvent>
#include <gtest/gtest.h>

using viewtest::setUpGroup;

namespace {

// The expected values depend on this size: drag distances are divided by it, and the icon column
// is measured from the right and bottom edges.
constexpr int kWidth = 800;
constexpr int kHeight = 600;

// resizeGL is the GL widget's protected hook; the projection it sets needs no context.
class ExposedView : public trackOpenGLwidget {
public:
    using trackOpenGLwidget::resizeGL;
};

// Replaces the whole of #334, so edits made by an earlier drag are gone afterwards. Record i is
// workpiece i + 1 in the view. It locks paramMutex, as recordAt does, so neither may be called
// with the mutex held.
void setRecords(const QVector<SEQUENCETEMPLATE> &records)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[334] = SystemParamStruct();
    systemParam[334].type = 9;
    for (const SEQUENCETEMPLATE &record : records)
        systemParam[334].item.append(QVariant::fromValue(record));
}

SEQUENCETEMPLATE recordAt(int index)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    // QVector::value gives a default QVariant for an index out of range instead of asserting.
    return sequenceTemplateOf(systemParam[334].item.value(index));
}

// Holds a view of known size that is never shown, with a known table and camera. The helpers call
// the event handlers directly, so no event loop is needed and a result can be checked straight
// after the call.
class TrackViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first because the groups set up next would be lost by it.
        vornvtest::resetParamTable();
        setUpGroup(300, 57, 0.0);
        for (int number = 301; number <= 309; ++number)
            setUpGroup(number, 12, 0.0);
        setUpGroup(319, 23, false);
        setUpGroup(324, 14, 0);
        setUpGroup(331, 40, 0);
        setUpGroup(9980, 8, 1000);
        machineSystem.viewRotation = QQuaternion();
        machineSystem.viewPan[0] = 0.0f;
        machineSystem.viewPan[1] = 0.0f;
        // The distance is negative: a value nearer to zero is closer to the scene, a more negative
        // one is farther away.
        machineSystem.viewDistance = -2.0f;
        for (auto &coordinate : machineSystem.viewOrigin)
            coordinate = 0.0f;
        // The lambdas capture the fixture and note the script keys, ran1 for the first runner and
        // ran2 for the second, so a test sees which runner was used.
        viewhooks::setScriptRunners(
            [this](const QString &key) {
                ran1 << key;
                return 1;
            },
            [this](const QString &key) {
                ran2 << key;
                return 1;
            });
        view.resize(kWidth, kHeight);
    }
    // The runners are global and point into this fixture, so they have to be removed before it is
    // destroyed.
    void TearDown() override { viewhooks::setScriptRunners({}, {}); }

    void press(int x, int y, Qt::MouseButton button)
    {
        // The held buttons are given as just the pressed one, even when a test has pressed another
        // before. The view therefore has to remember the earlier press itself.
        QMouseEvent event(QEvent::MouseButtonPress, QPointF(x, y), button, button, Qt::NoModifier);
        view.mousePressEvent(&event);
    }
    void move(int x, int y, Qt::MouseButtons buttons)
    {
        // Qt reports moves with NoButton as the cause and the held buttons separately, so a hover
        // passes NoButton for both.
        QMouseEvent event(QEvent::MouseMove, QPointF(x, y), Qt::NoButton, buttons, Qt::NoModifier);
        view.mouseMoveEvent(&event);
    }
    void release(int x, int y, Qt::MouseButton button)
    {
        QMouseEvent event(QEvent::MouseButtonRelease, QPointF(x, y), button, Qt::NoButton, Qt::NoModifier);
        view.mouseReleaseEvent(&event);
    }
    void wheel(int angleDelta)
    {
        // The angle is in eighths of a degree, so 120 is the usual wheel notch of 15 degrees.
        QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, angleDelta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        view.wheelEvent(&event);
        EXPECT_TRUE(event.isAccepted());
    }
    // Left drag of `axis` (3 X, 4 Y, 5 Z) by (dx, dy) from (100, 100).
    void drag(Qt::MouseButton button, int axis, int dx, int dy)
    {
        press(100, 100, button);
        // Set by hand between press and move, because no frame is rendered here that could carry
        // out the queued pick and select an arrow.
        view.selectedAxis = axis;
        move(100 + dx, 100 + dy, button);
    }

    ExposedView view;
    QStringList ran1;
    QStringList ran2;
};

} // namespace

// One event changes the distance by a tenth, whatever its size: -0.0055 becomes -0.00495. The full
// set would reach -0.0099 from -0.011 and is held at -0.01, and zooming out from -9.5 would give
// -10.45 and is held at -10. Delta 4 is 0.5 degrees and rounds up to a step, while delta 3 is
// 0.375 and rounds to none.
TEST_F(TrackViewTest, WheelZoomFollowsTheInstalledSwitchSet)
{
    struct Row {
        const char *name;
        const ViewBuildSwitches &set;
        float distance;
        int angleDelta;
        float expected;
    } rows[] = {
        {"full set stops at -0.01", ViewBuildSwitches::full, -0.011f, 120, -0.01f},
        {"operator set comes to -0.005", ViewBuildSwitches::operator_, -0.0055f, 120, -0.00495f},
        {"out stops at -10", ViewBuildSwitches::full, -9.5f, -120, -10.0f},
        {"delta 4 is half a degree, taken up", ViewBuildSwitches::full, -1.0f, 4, -0.9f},
        {"delta 3 does nothing", ViewBuildSwitches::full, -1.0f, 3, -1.0f},
    };
    for (const Row &row : rows) {
        // Declared inside the loop, so a row's set is gone before the next row installs its own.
        viewtest::SwitchSet installed(row.set);
        machineSystem.viewDistance = row.distance;
        wheel(row.angleDelta);
        EXPECT_FLOAT_EQ(machineSystem.viewDistance.load(), row.expected) << row.name;
    }
}

TEST_F(TrackViewTest, MiddleDragAndPinchZoomWithinTheClamps)
{
    machineSystem.viewDistance = -2.0f;
    press(100, 100, Qt::MiddleButton);
    move(100, 140, Qt::MiddleButton);  // 40 px down: 40 * 2 * 10 / 800 = 1 farther
    EXPECT_FLOAT_EQ(machineSystem.viewDistance.load(), -3.0f);
    // The step grows with the present distance, now 3: 140 px up is 140 * 3 * 10 / 800 = 5.25,
    // which would carry the camera past the scene.
    move(100, 0, Qt::MiddleButton);
    EXPECT_FLOAT_EQ(machineSystem.viewDistance.load(), -0.01f) << "clamped at the full set's limit";

    machineSystem.viewDistance = -2.0f;
    QPinchGesture pinch;
    pinch.setChangeFlags(QPinchGesture::ScaleFactorChanged);
    pinch.setTotalScaleFactor(1.25);
    QGestureEvent event({&pinch});
    EXPECT_TRUE(view.event(&event));
    // The factor grew by 0.25, which takes 0.25 * 2 = 0.5 off the distance. Dividing by the factor
    // would give -1.6 instead.
    EXPECT_FLOAT_EQ(machineSystem.viewDistance.load(), -1.5f);
    EXPECT_DOUBLE_EQ(view.lastPinchFactor, 1.25);
}

TEST_F(TrackViewTest, IconPressesCycleColoursSetPresetsAndRunScripts)
{
    // The first icon steps through three colour modes, and the third press must come back to 0.
    for (int expected : {1, 2, 0}) {
        press(kWidth - 20, kHeight - 20, Qt::LeftButton);
        EXPECT_EQ(view.trackColorMode, expected);
    }
    EXPECT_EQ(view.activeIcon, 0);
    EXPECT_EQ(view.activeIconPressed, 1);
    EXPECT_FALSE(view.scenePickPending) << "an icon press is no pick";

    machineSystem.viewPan[0] = 3.0f;
    // Icons are 28 px high and 34 px apart, with icon 0 from y 566 to 594. Icon 1 thus spans 532
    // to 560, and this press at y 560 lies right on its lower edge, which still counts as inside.
    press(kWidth - 20, kHeight - 40, Qt::LeftButton);  // icon 1: preset 0
    EXPECT_TRUE(qFuzzyCompare(machineSystem.viewRotation, viewcamera::presetRotation(0, false)));
    EXPECT_EQ(machineSystem.viewPan[0].load(), 0.0f);

    // Five and six steps of 34 px above the middle of icon 0 give y 410 and 376, inside icons 5
    // (396 to 424) and 6 (362 to 390).
    press(kWidth - 20, kHeight - 20 - 5 * 34, Qt::LeftButton);
    press(kWidth - 20, kHeight - 20 - 6 * 34, Qt::LeftButton);
    EXPECT_EQ(ran2, (QStringList{"/env/trackShow", "/env/stlShow"}));

    // y 563 lies between the lower edge of icon 1 at 560 and the upper edge of icon 0 at 566, so
    // the press falls through to the scene and queues both pick passes.
    press(kWidth - 20, kHeight - 37, Qt::LeftButton);  // the gap between icons 0 and 1
    EXPECT_TRUE(view.scenePickPending);
    EXPECT_TRUE(view.trackPickPending);
    EXPECT_EQ(view.pickIsClick, 1);
    EXPECT_FLOAT_EQ(view.pickPos[1], float(kHeight - 37));
}

TEST_F(TrackViewTest, HoverMarksTheIconUnderTheCursor)
{
    // The move alone marks the icon; the pressed flag stays 0 because that takes a click.
    move(kWidth - 20, kHeight - 40, Qt::NoButton);
    EXPECT_EQ(view.activeIcon, 1);
    EXPECT_EQ(view.activeIconPressed, 0);
    move(10, 10, Qt::NoButton);
    EXPECT_EQ(view.activeIcon, -1);
    EXPECT_FLOAT_EQ(view.lastMousePos[0], 0.0f) << "hovering leaves the last press position";
}

// The menu script runs on the release and not on the press, which is what lets a move in between
// cancel it.
TEST_F(TrackViewTest, RightClickRunsTheMenuOnlyWithoutAMove)
{
    press(200, 200, Qt::RightButton);
    release(200, 200, Qt::RightButton);
    EXPECT_EQ(ran1, QStringList{"/env/simmenu"});

    press(200, 200, Qt::RightButton);
    // A single pixel is enough to count as a move.
    move(201, 200, Qt::RightButton);
    release(201, 200, Qt::RightButton);
    EXPECT_EQ(ran1.size(), 1) << "a move in between cancels the menu";

    // The left button is not released, and its press has queued a scene pick. The right press must
    // withdraw that pick and leave only the one for the tool path.
    press(200, 200, Qt::LeftButton);
    press(200, 200, Qt::RightButton);
    EXPECT_FALSE(view.rightClickPending) << "right during a left click is a tool-path pick";
    EXPECT_FALSE(view.scenePickPending);
    EXPECT_TRUE(view.trackPickPending);
    release(200, 200, Qt::RightButton);
    EXPECT_EQ(ran1.size(), 1);
}

TEST_F(TrackViewTest, AxisDragsMoveTheOriginOrTurnTheScene)
{
    // At distance 2 a pixel is worth 0.4, so 10 px make 4. Screen y grows downwards, hence the
    // minus sign.
    drag(Qt::LeftButton, 4, 0, 10);  // Y axis, 10 px down
    EXPECT_FLOAT_EQ(machineSystem.viewOrigin[1].load(), -4.0f);
    EXPECT_EQ(view.hintTexts[0], QStringLiteral("X:0.000 Y:-4.000 Z0.000"));
    release(100, 110, Qt::LeftButton);
    EXPECT_EQ(view.selectedAxis, -1);

    view.selectedWorkpiece = 0;  // follow mode: the displayed machine coordinate moves too
    ParamHandle(300, 30).store(2.0);
    // The coordinate goes from 2 to 2 + 4 = 6 and the origin lands on 6 too, not on 4: in follow
    // mode it takes the coordinate's new value.
    drag(Qt::LeftButton, 3, 10, 0);
    EXPECT_DOUBLE_EQ(ParamHandle(300, 30).toDouble(), 6.0);
    EXPECT_FLOAT_EQ(machineSystem.viewOrigin[0].load(), 6.0f);

    // Starting from no rotation lets the result be compared with the plain turn of one degree per
    // pixel.
    machineSystem.viewRotation = QQuaternion();
    drag(Qt::RightButton, 5, 0, -10);  // Z axis, 10 px up: +10 degrees about +Z
    EXPECT_TRUE(qFuzzyCompare(machineSystem.viewRotation, QQuaternion::fromAxisAndAngle(0, 0, 1, 10)));
}

TEST_F(TrackViewTest, PlainDragsPanAndTurn)
{
    machineSystem.viewDistance = -4.0f;
    // Panning scales with the distance and the widget size: 20 * 4 / 800 = 0.1 to the right and 30
    // * 4 / 600 = 0.2 up, with the sign of y turned over.
    drag(Qt::RightButton, -1, 20, -30);
    EXPECT_FLOAT_EQ(machineSystem.viewPan[0].load(), 20 * 4.0f / kWidth);
    EXPECT_FLOAT_EQ(machineSystem.viewPan[1].load(), 30 * 4.0f / kHeight);

    // The arcball's centre faces the viewer, so a purely horizontal drag from there turns about
    // the vertical axis and the front vector keeps y at 0. Only the direction is checked, not the
    // exact angle.
    press(kWidth / 2, kHeight / 2, Qt::LeftButton);
    move(kWidth / 2 + 40, kHeight / 2, Qt::LeftButton);  // from the centre of the arcball
    const QVector3D turned = machineSystem.viewRotation.rotatedVector(QVector3D(0, 0, 1));
    EXPECT_GT(turned.x(), 0.1f) << "dragging right turns the front towards the right";
    EXPECT_NEAR(turned.y(), 0.0f, 1e-5f);
}

TEST_F(TrackViewTest, PresetsSetTheRotationAndIgnoreOtherValues)
{
    machineSystem.viewPan[0] = 1.0f;
    machineSystem.viewPan[1] = 2.0f;
    const QQuaternion before = QQuaternion::fromAxisAndAngle(0, 1, 0, 33);
    machineSystem.viewRotation = before;
    // An ignored preset must leave the pan alone as well as the rotation; a valid one, as at the
    // end of the test, clears the pan.
    for (int preset : {4, -1}) {
        view.setViewPreset(preset);
        EXPECT_EQ(machineSystem.viewPan[1].load(), 2.0f) << preset;
        EXPECT_TRUE(qFuzzyCompare(machineSystem.viewRotation, before)) << preset;
    }
    ParamHandle(331, 20).store(true);  // preset 2's alternative
    view.setViewPreset(2);
    EXPECT_TRUE(qFuzzyCompare(machineSystem.viewRotation, QQuaternion::fromAxisAndAngle(1, 0, 0, 180)));
    EXPECT_EQ(machineSystem.viewPan[0].load(), 0.0f);
    EXPECT_EQ(machineSystem.viewPan[1].load(), 0.0f);
}

// Runs the edits on one record in order, each building on what the last one stored, and then goes
// through the cases in which the same drag must change nothing.
TEST_F(TrackViewTest, WorkpieceLayoutEdits)
{
    SEQUENCETEMPLATE record = SEQUENCETEMPLATE::zeroed();
    record.programPath = QStringLiteral("/parts/lid.nc");
    record.toolPathType = 1;
    record.rotationCentreX = 1.0;
    setRecords({record});
    ParamHandle(324, 4).store(1);    // G54
    ParamHandle(302, 0).store(100.0);
    ParamHandle(308, 6).store(0.5);  // tool offset X
    // Workpieces count from 1, so this is record 0; the value 0 would mean the follow mode.
    view.selectedWorkpiece = 1;

    // A pixel is worth 0.5 here, and dragging the X arrow edits both offsets: 10 px right add 5 to
    // X and 4 px down take 2 from Y.
    drag(Qt::LeftButton, 3, 10, 4);  // X axis: offset X += 5, offset Y -= 2
    EXPECT_DOUBLE_EQ(recordAt(0).initialPosition[0], 5.0);
    EXPECT_DOUBLE_EQ(recordAt(0).initialPosition[1], -2.0);
    // The origin is the sum of the G54 offset, the tool offset, the layout offset just edited and
    // the rotation centre: 100 + 0.5 + 5 + 1 = 106.5.
    EXPECT_FLOAT_EQ(machineSystem.viewOrigin[0].load(), 100.0f + 0.5f + 5.0f + 1.0f);
    EXPECT_FLOAT_EQ(machineSystem.viewOrigin[1].load(), -2.0f);
    EXPECT_EQ(view.hintTexts[1], QStringLiteral("偏移:X 5.000 Y -2.000 Z 0.000"));
    EXPECT_TRUE(view.hintTexts[2].isEmpty());

    drag(Qt::RightButton, 5, 10, 0);
    EXPECT_DOUBLE_EQ(recordAt(0).rotationAngle, 10.0);
    // The second drag adds to the stored angle, 10 + 10 = 20, and does not start again from zero.
    drag(Qt::RightButton, 5, 0, -10);
    EXPECT_DOUBLE_EQ(recordAt(0).rotationAngle, 20.0) << "upwards turns the same way";
    EXPECT_EQ(view.hintTexts[1], QStringLiteral("旋转中心:X 1.000 Y 0.000 旋转角度：20.000"));

    // The release swaps the edit values in the hints for the selection texts, which show the file
    // name without its folder.
    release(100, 100, Qt::RightButton);
    EXPECT_EQ(view.hintTexts[0], QStringLiteral("选取工件1：lid.nc"));
    EXPECT_EQ(view.hintTexts[3], QStringLiteral("左键选取Z轴并拖动：工件旋转"));

    // A row differs from an editable case in one point only. A runFlagItem of -1 sets no run flag,
    // and workpiece 2 does not exist because the list holds a single record.
    struct Refusal {
        const char *name;
        int toolPathType;
        int runFlagItem;
        int workpiece;
    } refusals[] = {{"program running", 1, 3, 1}, {"program paused", 1, 7, 1},
                    {"type 0 admits no edits", 0, -1, 1}, {"no such workpiece", 1, -1, 2}};
    for (const Refusal &row : refusals) {
        record.toolPathType = row.toolPathType;
        // The drags change the table and not the local record, so writing it again brings the
        // angle back to 0 for this row.
        setRecords({record});
        // Clears the run flag of the row before; otherwise a later row would be refused for that
        // reason and not for its own.
        setUpGroup(319, 23, false);
        if (row.runFlagItem >= 0)
            ParamHandle(319, row.runFlagItem).store(true);
        view.selectedWorkpiece = row.workpiece;
        drag(Qt::RightButton, 5, 10, 0);
        EXPECT_DOUBLE_EQ(recordAt(0).rotationAngle, 0.0) << row.name;
    }
    // Shows that the refusal of type 0 does not extend to parameter programs: 6001 takes the edit
    // just as type 1 did.
    record.toolPathType = 6001;  // a program held in a parameter
    setRecords({record});
    setUpGroup(319, 23, false);
    view.selectedWorkpiece = 1;
    drag(Qt::RightButton, 5, 10, 0);
    EXPECT_DOUBLE_EQ(recordAt(0).rotationAngle, 10.0);
}

// Three titles are too few, so none of them is used and the four defaults stay together. With
// five, the first four are taken and the fifth is ignored.
TEST_F(TrackViewTest, HintTitlesReplaceTheDefaultsOnlyWhenAllFourExist)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[9516].itemtitle = {"a", "b", "c"};
    }
    // The press makes the view fill in its hints, so it is repeated after the titles change.
    press(100, 100, Qt::LeftButton);
    EXPECT_EQ(view.hintTexts[0], QStringLiteral("左键拖动:平移 右键拖动:旋转 中键拖动或滚轮:缩放"));
    EXPECT_EQ(view.hintTexts[3], QStringLiteral("中键点击刀路:场景原点定位 点击刀具:浏览模式切换"));
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[9516].itemtitle = {"a", "b", "c", "d", "e"};
    }
    press(100, 100, Qt::LeftButton);
    EXPECT_EQ(view.hintTexts[0], QStringLiteral("a"));
    EXPECT_EQ(view.hintTexts[3], QStringLiteral("d"));
}

TEST_F(TrackViewTest, ResizeSetsIconRectsAndTheSetsNearPlane)
{
    view.resizeGL(800, 600);
    // The corners run from lower left over lower right and upper right to upper left. The square
    // is 28 px wide and ends 6 px from the right and bottom edges of the 800 by 600 view.
    const std::array<std::array<int, 3>, 4> icon0{{{766, 594, 1}, {794, 594, 1}, {794, 566, 1}, {766, 566, 1}}};
    EXPECT_EQ(view.iconRects[0], icon0);
    EXPECT_EQ(view.iconRects[6][0][1], 390);
    EXPECT_EQ(view.iconRects[6][2][1], 362);
    // Perspective: element (2, 3) is -2 far near / (far - near).
    auto nearOf = [&] {
        // Solves the matrix term t = -2fn / (f - n) for the near plane n, with the far plane f at
        // 20: n = t * f / (t - 2f). For n = 0.008 the term is about -0.016, and -0.32 / -40.016
        // gives 0.008 again.
        const float term = view.projection(2, 3);
        return term * 20.0f / (term - 2.0f * 20.0f);
    };
    EXPECT_NEAR(nearOf(), 0.008f, 1e-6f);
    // The near plane is chosen during resizeGL, so the new set shows only after the second call.
    // The tolerance shrinks along with the expected value, as 1e-6 would be too coarse to check
    // 0.00008.
    viewtest::SwitchSet installed(ViewBuildSwitches::operator_);
    view.resizeGL(800, 600);
    EXPECT_NEAR(nearOf(), 0.00008f, 1e-8f);
    EXPECT_FLOAT_EQ(view.iconProjection.map(QVector3D(-800, 600, 0)).y(), 1.0f);
}

// The view was never shown and so has no buffers or context. Appending and clearing must both cope
// with that and leave no track behind.
TEST_F(TrackViewTest, SegmentsBeforeTheGlSetUpAreDropped)
{
    viewtest::Batch batch = viewtest::makeBatch(3);
    view.appendTrack(batch.vertices, batch.segments);
    view.clearTrack();
    EXPECT_TRUE(view.workpieceTracks().isEmpty());
}

// ---- With a GL context (under a virtual display); skipped where the platform has none.

namespace {

// Adds a real GL set-up to the table and camera state of TrackViewTest. A test has to call
// initialise first and ASSERT its result, since the programs, models and buffers do not exist
// before that.
class GlViewTest : public TrackViewTest {
protected:
    void SetUp() override
    {
        TrackViewTest::SetUp();
        // A throwaway context finds out whether the platform has GL at all. Skipping in SetUp
        // keeps the test body from running.
        QOpenGLContext probe;
        if (!probe.create())
            GTEST_SKIP() << viewtest::kNoGlMessage;
    }
    // The frame's painter leaves GL resources whose clean-up, on the offscreen platform,
    // delivers pending window events while the context goes: a visible view would be painted
    // half destroyed.
    void TearDown() override
    {
        view.hide();
        TrackViewTest::TearDown();
    }
    // Shows the view and waits for its GL set-up.
    bool initialise(trackOpenGLwidget &target)
    {
        target.resize(200, 150);
        target.show();
        // Grabbing the framebuffer makes the widget render, and with that set up its GL side,
        // without waiting for a paint event.
        target.grabFramebuffer();
        // The track program serves as the sign that the set-up has run; if it does not appear in
        // time, the result is false.
        return vornvtest::waitFor([&target] { return target.trackProgram != nullptr; });
    }
};

} // namespace

TEST_F(GlViewTest, ThreeProgramsLinkAndModelsLoadInOrder)
{
    ASSERT_TRUE(initialise(view));
    EXPECT_TRUE(view.trackProgram->isLinked()) << qPrintable(view.trackProgram->log());
    EXPECT_TRUE(view.modelProgram->isLinked()) << qPrintable(view.modelProgram->log());
    EXPECT_TRUE(view.iconProgram->isLinked()) << qPrintable(view.iconProgram->log());
    // GL gives location -1 for a uniform that the linked program does not use, so these checks
    // also catch a name that differs between code and shader.
    EXPECT_GE(view.projMatrixLocation, 0);
    EXPECT_GE(view.mvMatrixLocation, 0);
    EXPECT_GE(view.iconColMatrixLocation, 0);
    for (QOpenGLTexture *texture : view.iconTextures)
        EXPECT_NE(texture, nullptr);
    EXPECT_NE(view.iconVaos[6], 0u);
    ASSERT_NE(view.coneModel, nullptr);
    EXPECT_TRUE(view.coneModel->meshes.isEmpty()) << "missing model files give empty models";
    EXPECT_NE(view.customModel, nullptr);
    EXPECT_NE(view.toolSetterModel, nullptr) << "the full set loads the tool setter";
}

TEST_F(GlViewTest, OperatorSetNeverOpensTheToolSetter)
{
    // Must be installed before the view's GL set-up, because that is when the models are loaded.
    viewtest::SwitchSet installed(ViewBuildSwitches::operator_);
    trackOpenGLwidget operatorView;
    ASSERT_TRUE(initialise(operatorView));
    EXPECT_EQ(operatorView.toolSetterModel, nullptr);
    EXPECT_NE(operatorView.quillettoolModel, nullptr);
    // TearDown hides only the fixture's own view, so this one is hidden here before it is
    // destroyed.
    operatorView.hide();
}

TEST_F(GlViewTest, StoreFillsTheChunkBuffersAndDropsByTheLimit)
{
    ASSERT_TRUE(initialise(view));
    ParamHandle(9980, 5).store(2);
    // One segment more than a chunk holds: 2048 go into the first chunk and the last one opens the
    // second.
    viewtest::Batch batch = viewtest::makeBatch(2049);
    view.appendTrack(batch.vertices, batch.segments);
    ASSERT_EQ(view.workpieceTracks().size(), 1);
    ASSERT_EQ(view.workpieceTracks()[0].chunks.size(), 2);
    // Taken as a copy, so the buffer id stays at hand without a reference into the track list.
    const TrackChunk second = view.workpieceTracks()[0].chunks[1];
    EXPECT_NE(second.vbo, 0u);

    // The GPU copy of the second chunk starts with segment 2048 and its pick colour.
    view.makeCurrent();
    // The raw GL calls below work on whichever context is current, so they have to stay between
    // makeCurrent and doneCurrent.
    QOpenGLExtraFunctions *gl = QOpenGLContext::currentContext()->extraFunctions();
    gl->glBindBuffer(GL_ARRAY_BUFFER, second.vbo);
    GLint size = 0;
    gl->glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size);
    // The buffer has the full chunk size although only one segment is in it yet.
    EXPECT_EQ(size, kChunkBytes);
    // Maps two vertices only, the start and end of that segment. The pointer is valid until
    // glUnmapBuffer, so the values are checked before it.
    const auto *stored = static_cast<const TrackVertex *>(
        gl->glMapBufferRange(GL_ARRAY_BUFFER, 0, 2 * sizeof(TrackVertex), GL_MAP_READ_BIT));
    ASSERT_NE(stored, nullptr);
    EXPECT_FLOAT_EQ(stored[0].pos[0], 2048.0f);
    EXPECT_FLOAT_EQ(stored[1].pos[0], 2049.0f);
    // The id is spread over colour bytes: 2048 = 8 * 256, so the second byte is 8, scaled to the
    // range 0 to 1.
    EXPECT_FLOAT_EQ(stored[0].index[1], 8.0f / 255.0f) << "id 2048 = 0x800";
    gl->glUnmapBuffer(GL_ARRAY_BUFFER);
    view.doneCurrent();

    TrackKey other;
    other.lengthCompCode = 43;
    viewtest::Batch next = viewtest::makeBatch(1, 0, other);
    view.appendTrack(next.vertices, next.segments);
    ASSERT_EQ(view.workpieceTracks()[0].chunks.size(), 2) << "#9980 item 5 = 2 drops the oldest";
    EXPECT_EQ(view.workpieceTracks()[0].droppedChunks, 1);
    EXPECT_EQ(view.workpieceTracks()[0].chunks[0].lines, QVector<int>{2048});

    view.clearTrack();
    EXPECT_TRUE(view.workpieceTracks().isEmpty());
}

TEST_F(GlViewTest, CustomModelReloadsWithTheContextCurrent)
{
    ASSERT_TRUE(initialise(view));
    vornvtest::TempAppFolder folder;
    const QString path = folder.writeFile(QStringLiteral("custom.stl"),
        "solid c\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
        "endloop\nendfacet\nendsolid c\n");
    setUpGroup(419, 25, 0);
    ParamHandle(419).store(path);
    // The results are checked directly after the emit with no event loop in between, so the
    // connected code has to run within the emit itself. True loads the file named in #419, false
    // removes the model.
    emit view.loadmodelsignal(true);
    ASSERT_NE(view.customModel, nullptr);
    EXPECT_EQ(view.customModel->meshes.size(), 1);
    emit view.loadmodelsignal(false);
    EXPECT_EQ(view.customModel, nullptr);
}
