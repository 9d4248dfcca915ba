// The pick passes end to end on a rendered view: hover and click on a tool-path segment, the
// scene pass on the corner triad and the machine head, and what the passes write into the
// table.
#include "pickfixture.h"

#include <QCoreApplication>


using viewtest::PickFixture;
using viewtest::setUpGroup;

namespace {

// The middle of a 400 by 300 view, where the tests expect the segment to be hit.
constexpr float kCentreX = 200.0f;
constexpr float kCentreY = 150.0f;

// Looks at five pixels of one column, y - 2 to y + 2, so a thin horizontal line is still found
// when it is drawn a row or two off. The limits on green and blue keep white and other bright
// colours from passing as red.
bool redAround(const QImage &image, int x, int y)
{
    for (int dy = -2; dy <= 2; ++dy) {
        const QColor c = image.pixelColor(x, y + dy);
        if (c.red() > 200 && c.green() < 50 && c.blue() < 50)
            return true;
    }
    return false;
}

// Copies the value out under the lock. It must not be called while the test holds paramMutex,
// which would lock the mutex twice in one thread.
int permission9047()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[9047].permission;
}

int version9048()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[9048].version;
}

} // namespace

TEST_F(PickFixture, HoverMarksTheLineAndTheNextFrameDrawsItRed)
{
    segment(2, 57);
    // The frame before the pick must show no red, or the later red would prove nothing about the
    // highlight.
    EXPECT_FALSE(redAround(render(), int(kCentreX), int(kCentreY)));
    pick(kCentreX, kCentreY, false);
    EXPECT_TRUE(recorder.steps.contains(QStringLiteral("pickTrack")));
    EXPECT_EQ(permission9047(), 2);
    EXPECT_EQ(version9048(), 57);
    EXPECT_TRUE(redAround(render(), int(kCentreX), int(kCentreY))) << "the next frame highlights line 57";

    // A move over empty space keeps the highlight.
    pick(kCentreX, 20.0f, false);
    EXPECT_EQ(version9048(), 57);
    EXPECT_EQ(view.selectedWorkpiece, -1) << "a hover does not touch the selection";
}

// The segment starts at x -300, y 0, so the offset (10, 20) gives -290 and 20. The 90 degree angle
// is there to show up in the result if the start were turned as well.
TEST_F(PickFixture, ClickPutsTheOriginOnTheSegmentStart)
{
    records[2].toolPathType = 1;
    records[2].rotationAngle = 90.0;
    records[2].initialPosition[0] = 10.0;
    records[2].initialPosition[1] = 20.0;
    segment(2, 57);
    // 0 is the follow mode, set here so that the click has something to end.
    view.selectedWorkpiece = 0;
    // The pass sees the camera as it is: a pan of 0.5 moves the segment to x 290.5.
    machineSystem.viewPan[0] = 0.5f;
    pick(290.0f, kCentreY, true);
    EXPECT_EQ(view.selectedWorkpiece, -1) << "the follow mode ends";
    const QVector3D o = origin();
    EXPECT_NEAR(o.x(), -290.0f, 1e-3f) << "start plus layout offset, not turned by the layout angle";
    EXPECT_NEAR(o.y(), 20.0f, 1e-3f);
    EXPECT_NEAR(o.z(), 0.0f, 1e-3f);
    EXPECT_EQ(view.hintTexts[0], QStringLiteral("X:-290.000 Y:20.000 Z0.000"));
    // The click also clears the pan of 0.5 set above.
    EXPECT_EQ(machineSystem.viewPan[0].load(), 0.0f);
}

TEST_F(PickFixture, ProgramStartSelectionOnlyWhileNoErrorStands)
{
    segment(1, 57);
    pick(kCentreX, kCentreY, false);
    {
        // The block ends the lock early, so paramMutex is free again while the next pick runs.
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[9997].item[0].toString(), QStringLiteral("/udisk/part.nc"));
        EXPECT_EQ(systemParam[9997].item[1].toInt(), 57);
        EXPECT_EQ(systemParam[9048].value.toInt(), 1);
        // The channel is one less than the picked line: 57 gives 56.
        EXPECT_EQ(systemParam[9048].channel, 56);
        EXPECT_EQ(systemParam[9047].value.toString(), QStringLiteral("/udisk/part.nc"));
    }

    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // The fields are put back to values a pick would not write, so the checks below can tell
        // an untouched field from one written again.
        systemParam[9997].value = QStringLiteral("错误");
        systemParam[9997].item = {QStringLiteral(" "), -1};
        systemParam[9048].value = QVariant();
        systemParam[9048].channel = 0;
    }
    segment(2, 12);
    pick(kCentreX, kCentreY, false);
    std::lock_guard<std::mutex> lock(paramMutex);
    EXPECT_EQ(systemParam[9997].item[0].toString(), QStringLiteral(" ")) << "#9997 holding an error stays";
    EXPECT_EQ(systemParam[9997].item[1].toInt(), -1);
    EXPECT_FALSE(systemParam[9048].value.isValid()) << "and so does the program-start selection";
    EXPECT_EQ(systemParam[9048].version, 12) << "the highlight still follows";
}

TEST_F(PickFixture, ProgramHeldInAParameterShowsItsLineText)
{
    records[2].toolPathType = 6005;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[6005] = SystemParamStruct();
        for (int k = 0; k < 10; ++k)
            systemParam[6005].itemtitle.append(QStringLiteral("G1 X%1").arg(k));
        systemParam[6000] = SystemParamStruct();
    }
    segment(2, 3);
    pick(kCentreX, kCentreY, false);
    QVector<DrawRecord> tips = recorder.ofKind(DrawRecord::Kind::ToolTip);
    ASSERT_EQ(tips.size(), 1);
    EXPECT_EQ(tips[0].name, QStringLiteral("G1 X3"));
    QCoreApplication::processEvents();  // the tool tip shows after the frame
    // The hint counts workpieces from one, so record 2 appears as 3.
    EXPECT_EQ(view.hintTexts[0], QStringLiteral("选取工件3:G1 X3"));
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[6000].channel, 6003);
        EXPECT_EQ(systemParam[6000].value.toInt(), 3);
    }

    segment(2, 12);
    pick(kCentreX, kCentreY, false);
    EXPECT_TRUE(recorder.ofKind(DrawRecord::Kind::ToolTip).isEmpty()) << "line 12 has no title";
    std::lock_guard<std::mutex> lock(paramMutex);
    EXPECT_EQ(systemParam[6000].value.toInt(), 12) << "#6000 is written all the same";
}

TEST_F(PickFixture, ScenePassTogglesTheXArrow)
{
    // The X arrow's shaft runs right from the corner triad near the lower-left corner.
    pick(34.0f, 276.0f, false, true);
    EXPECT_TRUE(recorder.steps.contains(QStringLiteral("pickScene")));
    // Axis numbers are 3 for X, 4 for Y and 5 for Z; -1 means none.
    EXPECT_EQ(view.selectedAxis, 3);
    pick(34.0f, 276.0f, false, true);
    EXPECT_EQ(view.selectedAxis, -1) << "picking the selected arrow again deselects it";
    pick(kCentreX, 20.0f, false, true);
    EXPECT_EQ(view.selectedAxis, -1) << "empty space picks nothing";
}

TEST_F(PickFixture, HeadPickTogglesTheFollowModeUnlessTheMachineIsHidden)
{
    ParamHandle(331, 36).store(100.0);   // a spindle 200 mm across at the tool position
    // Items 30 to 32 of #300 get 1, 2 and 3, the position that the origin is expected to take.
    for (int k = 0; k < 3; ++k)
        ParamHandle(300, 30 + k).store(double(k + 1));
    // A pan of 0.25 moves the spindle up to y 105 for the pass.
    machineSystem.viewPan[1] = 0.25f;
    pick(kCentreX, 105.0f, false, true);
    EXPECT_EQ(view.selectedWorkpiece, 0);
    EXPECT_EQ(origin(), QVector3D(1, 2, 3)) << "the origin goes to the tool tip";
    EXPECT_EQ(machineSystem.viewPan[1].load(), 0.0f);
    // Clearing the origin shows that the second pick writes it again. The first pick also cleared
    // the pan, so the spindle is now hit at the centre.
    setCameraOriginToZero();
    pick(kCentreX, kCentreY, false, true);
    EXPECT_EQ(view.selectedWorkpiece, -1);
    EXPECT_EQ(origin(), QVector3D(1, 2, 3)) << "and again when the follow mode ends";

    ParamHandle(331, 18).store(true);
    // Here the origin is cleared for the opposite reason: it must still be zero after a pick that
    // finds nothing.
    setCameraOriginToZero();
    pick(kCentreX, kCentreY, false, true);
    EXPECT_EQ(view.selectedWorkpiece, -1) << "#331 item 18 makes the head unpickable";
    EXPECT_EQ(origin(), QVector3D());
}

// The places are the first and last pixel of a 400 by 300 view and two points outside it. Both
// passes run as clicks, and a version of -1 means that no line was picked.
TEST_F(PickFixture, PicksAtTheWidgetEdgesReadOnlyInside)
{
    segment(2, 57);
    for (const QPointF &place : {QPointF(0, 0), QPointF(399, 299), QPointF(-30, 150), QPointF(500, 400)}) {
        pick(float(place.x()), float(place.y()), true, true);
        EXPECT_EQ(version9048(), -1) << place.x() << ", " << place.y();
    }
}
