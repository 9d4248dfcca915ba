// Input side of the 3D view: presets, icon buttons, mouse, wheel and touch gestures, and the
// workpiece layout edits of an axis drag.
#include "view3d/trackopenglwidget.h"

#include "machine/vorn1system.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "view3d/constants.h"
#include "view3d/texts.h"
#include "view3d/viewbuildswitches.h"
#include "view3d/viewcamera.h"
#include "view3d/viewhooks.h"
#include "view3d/workpiecelayout.h"

#include <QCoreApplication>
#include <QGestureEvent>
#include <QImage>
#include <QMouseEvent>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QThread>
#include <QtMath>
#include <QWheelEvent>
#include <cmath>

using viewcamera::roundHalfUp;

namespace {

// Turns mouse, wheel and touch input into changes of the shared view state in machineSystem
// (rotation, pan, distance, origin), into pick requests and into edits of workpiece records. A
// press stores the pick position and sets pending flags; the moves that follow turn, pan or zoom
// the camera or, while selectedAxis names an axis, act on the scene origin or the layout of
// selectedWorkpiece. Drag steps are measured from lastMousePos, so a press has to come first. A
// release rebuilds the hint lines and drops the axis.
constexpr int kColourSchemeIcon = 0;
constexpr int kFirstPresetIcon = 1;
constexpr int kTrackShowIcon = 5;
constexpr int kStlShowIcon = 6;
constexpr int kIconVertexFloats = 6;

bool onOtherThread(const QObject *object)
{
    return QThread::currentThread() != object->thread();
}

QString threeDecimals(double value)
{
    return QString::number(value, 'f', 3);
}

QVector3D originVector()
{
    return QVector3D(machineSystem.viewOrigin[0].load(), machineSystem.viewOrigin[1].load(),
                     machineSystem.viewOrigin[2].load());
}

QString originHint()
{
    const QVector3D origin = originVector();
    return QString::fromUtf8(view3d::texts::kOriginHint)
        .arg(threeDecimals(origin.x()), threeDecimals(origin.y()), threeDecimals(origin.z()));
}

// The work offset that a workpiece's layout is placed from.
QVector3D layoutBase(bool g54Only)
{
    QVector3D base;
    if (g54Only) {
        for (int axis = 0; axis < 3; ++axis)
            base[axis] = float(ParamHandle(::kG54OffsetParam, axis).toDouble());
        return base;
    }
    // The active offset number picks the parameter: number 2 reads kWorkOffsetFirstParam + 2.
    const int system = ParamHandle(view3d::kMotionStatusParam, ::kCurrentWorkOffsetItem).toInt();
    for (int axis = 0; axis < 3; ++axis) {
        base[axis] = float(ParamHandle(view3d::kWorkOffsetFirstParam + system, axis).toDouble()
                           + ParamHandle(::kFixedShiftParam, axis).toDouble()
                           + ParamHandle(::kFixedShiftParam, ::kToolCoordinateFirstItem + axis).toDouble());
    }
    return base;
}

} // namespace

void trackOpenGLwidget::setViewPreset(int preset)
{
    // The queued call enters this method again on the widget's thread and then passes this test.
    // The preset is captured by value because the caller has moved on by the time it runs.
    if (onOtherThread(this)) {
        // Caller's thread (a parameter writer) -> GUI thread: only the GUI thread turns the view.
        QMetaObject::invokeMethod(this, [this, preset] { setViewPreset(preset); }, Qt::QueuedConnection);
        return;
    }
    if (preset < 0 || preset >= view3d::kViewPresetCount)
        return;
    // The option items run against the preset numbers: preset 0 reads the item at offset 3, preset
    // 3 the one at offset 0.
    const bool alternative = ParamHandle(view3d::kLayoutParam, view3d::kPresetOptionFirstItem + 3 - preset).toBool();
    machineSystem.viewRotation = viewcamera::presetRotation(preset, alternative);
    machineSystem.viewPan[0] = 0.0f;
    machineSystem.viewPan[1] = 0.0f;
    update();
}

void trackOpenGLwidget::setTrackColorMode(int mode)
{
    if (onOtherThread(this)) {
        // Caller's thread (a parameter writer) -> GUI thread, where the frame reads the scheme.
        QMetaObject::invokeMethod(this, [this, mode] { setTrackColorMode(mode); }, Qt::QueuedConnection);
        return;
    }
    if (mode == trackColorMode)
        return;
    trackColorMode = mode;
    update();
}

QVector3D trackOpenGLwidget::mapToSphere(int x, int y) const
{
    return viewcamera::mapToSphere(x, y, width(), height());
}

void trackOpenGLwidget::restoreHints()
{
    QVector<QString> titles;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        titles = systemParam[::kTrackSamplingParam].itemtitle;
    }
    // A list with too few titles is passed over as a whole rather than mixed with the built-in
    // texts; surplus titles are ignored.
    if (titles.size() >= view3d::kHintCount) {
        std::copy(titles.cbegin(), titles.cbegin() + view3d::kHintCount, hintTexts);
        return;
    }
    hintTexts[0] = QString::fromUtf8(view3d::texts::kHint1);
    hintTexts[1] = QString::fromUtf8(view3d::texts::kHint2);
    hintTexts[2] = QString::fromUtf8(view3d::texts::kHint3);
    hintTexts[3] = QString::fromUtf8(view3d::texts::kHint4);
}

void trackOpenGLwidget::setWorkpieceHints()
{
    SEQUENCETEMPLATE record;
    // selectedWorkpiece counts from 1, records from 0. Zero, a negative number or an unreadable
    // record falls back to the general hints.
    if (selectedWorkpiece < 1 || !readSequenceRecord(selectedWorkpiece - 1, &record)) {
        restoreHints();
        return;
    }
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and keeps the whole name; for
    // jobs/a.nc it starts at 5 and gives a.nc.
    const QString fileName = record.programPath.mid(record.programPath.lastIndexOf(QLatin1Char('/')) + 1);
    hintTexts[0] = QString::fromUtf8(view3d::texts::kSelectedWorkpieceHint).arg(selectedWorkpiece).arg(fileName);
    hintTexts[1] = QString::fromUtf8(view3d::texts::kWorkpieceHint2);
    hintTexts[2] = QString::fromUtf8(view3d::texts::kWorkpieceHint3);
    hintTexts[3] = QString::fromUtf8(view3d::texts::kWorkpieceHint4);
}

void trackOpenGLwidget::pressIcon(int icon)
{
    if (icon == kColourSchemeIcon) {
        // The last mode is followed by 0, and so is a mode beyond the count.
        trackColorMode = trackColorMode + 1 >= view3d::kTrackColorModeCount ? 0 : trackColorMode + 1;
        update();
    } else if (icon < kFirstPresetIcon + view3d::kViewPresetCount) {
        setViewPreset(icon - kFirstPresetIcon);
    } else if (icon == kTrackShowIcon) {
        viewhooks::runOnInterpreter2(QLatin1String(view3d::texts::kTrackShowScript));
    } else if (icon == kStlShowIcon) {
        viewhooks::runOnInterpreter2(QLatin1String(view3d::texts::kStlShowScript));
    }
}

// A press asks no repaint: the pick passes it requests run in the next frame.
void trackOpenGLwidget::mousePressEvent(QMouseEvent *event)
{
    const int x = roundHalfUp(event->localPos().x());
    const int y = roundHalfUp(event->localPos().y());
    const int icon = viewcamera::iconAt(x, y, width(), height());
    if (icon >= 0) {
        activeIcon = icon;
        activeIconPressed = 1;
        pressIcon(icon);
    } else {
        pickPos[0] = float(x);
        pickPos[1] = float(y);
        scenePickPending = true;
        const Qt::MouseButton button = event->button();
        // A right press on its own picks the scene and arms the menu, which mouseReleaseEvent
        // opens if no move comes between. During a pending left click it falls to the next branch
        // and arms nothing.
        if (button == Qt::RightButton && !leftClickPending) {
            rightClickPending = true;
        } else if (button == Qt::LeftButton || button == Qt::RightButton || button == Qt::MiddleButton) {
            // Left picks the scene and the tool path; middle, and right during a left
            // click, pick the tool path only.
            if (button == Qt::LeftButton)
                leftClickPending = true;
            else
                scenePickPending = false;
            trackPickPending = true;
            pickIsClick = 1;
            restoreHints();
        }
    }
    // Start of the first drag step; without it a drag would begin with a jump from an older
    // position.
    lastMousePos[0] = float(x);
    lastMousePos[1] = float(y);
}

void trackOpenGLwidget::hoverIcons(int x, int y)
{
    const int icon = viewcamera::iconAt(x, y, width(), height());
    if (icon >= 0) {
        activeIcon = icon;
        activeIconPressed = 0;
        update();
        return;
    }
    if (activeIcon != -1)
        update();
    activeIcon = -1;
    activeIconPressed = 0;
}

void trackOpenGLwidget::mouseMoveEvent(QMouseEvent *event)
{
    const int x = roundHalfUp(event->localPos().x());
    const int y = roundHalfUp(event->localPos().y());
    const float dx = float(x) - lastMousePos[0];
    const float dy = float(y) - lastMousePos[1];
    const int rx = roundHalfUp(dx);
    const int ry = roundHalfUp(dy);
    // A move turns a click into a drag or a hover, so the menu no longer opens on release.
    leftClickPending = false;
    rightClickPending = false;
    pickPos[0] = float(x);
    pickPos[1] = float(y);
    trackPickPending = true;
    pickIsClick = 0;
    const Qt::MouseButtons buttons = event->buttons();
    // Compared for equality, so a drag needs exactly one held button; with two held the move
    // counts as a hover.
    if (buttons == Qt::MiddleButton) {
        const float distance = machineSystem.viewDistance.load();
        // The step grows with the distance: 8 pixels down in a view 800 pixels wide, at distance
        // 100, take off 1 times kMiddleZoomGain. The fabs keeps the drag direction the same for a
        // negative distance.
        machineSystem.viewDistance = viewcamera::clampDistance(
            distance - float(ry) * std::fabs(distance) * view3d::kMiddleZoomGain / float(width()),
            viewBuildSwitches().zoomLimit);
    } else if (buttons == Qt::LeftButton) {
        leftDrag(dx, dy, rx, ry, x, y);
    } else if (buttons == Qt::RightButton) {
        rightDrag(dx, dy, rx, ry);
    } else {
        hoverIcons(x, y);
        return;
    }
    lastMousePos[0] = float(x);
    lastMousePos[1] = float(y);
    update();
}

// The scene origin follows an axis drag; in follow mode the displayed machine coordinate
// moves with it.
void trackOpenGLwidget::moveAxisOrigin(float step)
{
    const int axis = selectedAxis - view3d::kAxisX;
    if (selectedWorkpiece == 0) {
        const ParamHandle displayed(::kCoordinatesParam, ::kMachineShownItem + axis);
        const double moved = displayed.toDouble() + double(step);
        displayed.store(moved);
        // Taken from the stored coordinate rather than added to the old origin, so the two agree
        // after each step: 10 moved by 0.5 gives 10.5 in both.
        machineSystem.viewOrigin[axis] = float(moved);
    } else {
        // Y runs against the step here, unlike in the branch above: an origin of 10 and a step of
        // 0.5 give 9.5.
        const float sign = selectedAxis == view3d::kAxisY ? -1.0f : 1.0f;
        machineSystem.viewOrigin[axis] = machineSystem.viewOrigin[axis].load() + sign * step;
    }
    hintTexts[0] = originHint();
}

void trackOpenGLwidget::leftDrag(float dx, float dy, int rx, int ry, int x, int y)
{
    // The larger movement gives both size and sign: dx 3 and dy -5 give -5 times the gain. Equal
    // amounts take dy.
    const float step = view3d::kAxisDragGain * (std::fabs(dx) > std::fabs(dy) ? dx : dy);
    if (selectedAxis < view3d::kAxisX || selectedAxis > view3d::kAxisZ) {
        const QVector3D from = mapToSphere(roundHalfUp(lastMousePos[0]), roundHalfUp(lastMousePos[1]));
        const QVector3D to = mapToSphere(x, y);
        // Rounding can push the dot product just past 1, where acos gives NaN and would spoil
        // every later turn built on this rotation.
        const float cosine = std::max(-1.0f, std::min(QVector3D::dotProduct(from, to), 1.0f));
        const float degrees = 2.0f * qRadiansToDegrees(std::acos(cosine));
        // Multiplied from the left, so the turn comes after the rotation already there and its
        // axis is fixed to the screen, not to the turned scene. Points 10 degrees apart on the
        // sphere turn the view by 20.
        machineSystem.viewRotation =
            QQuaternion::fromAxisAndAngle(QVector3D::crossProduct(from, to), degrees) * machineSystem.viewRotation;
    } else if (selectedWorkpiece <= 0) {
        moveAxisOrigin(step);
    } else if (selectedAxis == view3d::kAxisZ) {
        // A Z drag changes the height alone and places the origin from the G54 offset, not from
        // the active one.
        editWorkpieceLayout([step](SEQUENCETEMPLATE &record) { record.initialPosition[2] += double(step); },
                            LayoutHint::Offset, true);
    } else {
        editWorkpieceLayout(
            [rx, ry](SEQUENCETEMPLATE &record) {
                // X and Y move together whichever of the two is selected. Screen y grows downward,
                // hence the minus: 4 pixels right and 3 down give +4 and -3 gains.
                record.initialPosition[0] += rx * view3d::kLayoutDragGain;
                record.initialPosition[1] -= ry * view3d::kLayoutDragGain;
            },
            LayoutHint::Offset, false);
    }
}

void trackOpenGLwidget::rightDrag(float dx, float dy, int rx, int ry)
{
    const float turn = std::fabs(dx) > std::fabs(dy) ? dx : -dy;
    if (selectedAxis < view3d::kAxisX || selectedAxis > view3d::kAxisZ) {
        const float distance = std::fabs(machineSystem.viewDistance.load());
        // A drag across the whole width pans by one view distance: 80 of 800 pixels at distance 50
        // give 5.
        machineSystem.viewPan[0] = machineSystem.viewPan[0].load() + float(rx) * distance / float(width());
        machineSystem.viewPan[1] = machineSystem.viewPan[1].load() - float(ry) * distance / float(height());
    } else if (selectedWorkpiece <= 0) {
        QVector3D axis;
        axis[selectedAxis - view3d::kAxisX] = turn;
        // The size of turn drops out when the axis is normalised, leaving its sign. The angle is
        // the length of the drag: dx 3 and dy 4 turn by 5 degrees about the reversed axis, as turn
        // is -4.
        const float degrees = std::sqrt(dx * dx + dy * dy);
        machineSystem.viewRotation =
            QQuaternion::fromAxisAndAngle(axis.normalized(), degrees) * machineSystem.viewRotation;
    } else if (selectedAxis == view3d::kAxisZ) {
        editWorkpieceLayout([turn](SEQUENCETEMPLATE &record) { record.rotationAngle += double(turn); },
                            LayoutHint::Centre, false);
    } else {
        editWorkpieceLayout(
            [rx, ry](SEQUENCETEMPLATE &record) {
                record.rotationCentreX += rx * view3d::kLayoutDragGain;
                record.rotationCentreY -= ry * view3d::kLayoutDragGain;
            },
            LayoutHint::Centre, false);
    }
}

// Edits the selected workpiece's record and moves the scene origin onto the workpiece.
// Refused while a program runs or is paused and for records that do not admit edits.
bool trackOpenGLwidget::editWorkpieceLayout(const std::function<void(SEQUENCETEMPLATE &)> &edit, LayoutHint hint,
                                            bool g54Base)
{
    // The edit works on this copy, so each refusal below leaves the origin and the hints as they
    // were.
    SEQUENCETEMPLATE record;
    const int index = selectedWorkpiece - 1;
    if (!readSequenceRecord(index, &record))
        return false;
    if (ParamHandle(kRunFlagsParam, kRunRequestItem).toBool() || ParamHandle(kRunFlagsParam, kPauseItem).toBool())
        return false;
    if (record.toolPathType != view3d::kEditableLayoutType && record.toolPathType <= view3d::kProgramParamLayoutType)
        return false;
    edit(record);
    if (!writeSequenceRecord(index, record))
        return false;
    const QVector3D base = layoutBase(g54Base);
    // X and Y include the rotation centre, Z has none: base 100, position 20 and centre 5 put the
    // origin at 125.
    machineSystem.viewOrigin[0] = base.x() + float(record.initialPosition[0] + record.rotationCentreX);
    machineSystem.viewOrigin[1] = base.y() + float(record.initialPosition[1] + record.rotationCentreY);
    machineSystem.viewOrigin[2] = base.z() + float(record.initialPosition[2]);
    if (hint == LayoutHint::Offset)
        hintTexts[1] = QString::fromUtf8(view3d::texts::kOffsetHint)
                           .arg(threeDecimals(record.initialPosition[0]), threeDecimals(record.initialPosition[1]),
                                threeDecimals(record.initialPosition[2]));
    else
        hintTexts[1] = QString::fromUtf8(view3d::texts::kCentreHint)
                           .arg(threeDecimals(record.rotationCentreX), threeDecimals(record.rotationCentreY),
                                threeDecimals(record.rotationAngle));
    hintTexts[2].clear();
    hintTexts[3].clear();
    return true;
}

void trackOpenGLwidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        leftClickPending = false;
    } else if (event->button() == Qt::RightButton && rightClickPending) {
        viewhooks::runOnInterpreter1(QLatin1String(view3d::texts::kMenuScript));
        rightClickPending = false;
    }
    setWorkpieceHints();
    // Ends the axis drag on release of any button; with -1 the next drag moves the camera unless
    // an axis has been selected again.
    selectedAxis = -1;
}

void trackOpenGLwidget::wheelEvent(QWheelEvent *event)
{
    // angleDelta counts in eighths of a degree, so a common wheel notch of 120 gives 15 steps.
    const int steps = roundHalfUp(event->angleDelta().y() / 8.0);
    machineSystem.viewDistance =
        viewcamera::wheelDistance(machineSystem.viewDistance.load(), steps, viewBuildSwitches().zoomLimit);
    update();
    event->accept();
}

bool trackOpenGLwidget::gestureEvent(QGestureEvent *event)
{
    // A swipe takes precedence over a pan in the same event, while a pinch is handled besides
    // either.
    if (QGesture *swipe = event->gesture(Qt::SwipeGesture))
        swipeTriggered(static_cast<QSwipeGesture *>(swipe));
    else if (QGesture *pan = event->gesture(Qt::PanGesture))
        panTriggered(static_cast<QPanGesture *>(pan));
    if (QGesture *pinch = event->gesture(Qt::PinchGesture))
        pinchTriggered(static_cast<QPinchGesture *>(pinch));
    event->accept();
    return true;
}

// The pan gesture only shows the move cursor; it does not move the camera.
void trackOpenGLwidget::panTriggered(QPanGesture *gesture)
{
    const Qt::GestureState state = gesture->state();
    setCursor(state == Qt::GestureStarted || state == Qt::GestureUpdated ? Qt::SizeAllCursor : Qt::ArrowCursor);
    update();
}

void trackOpenGLwidget::pinchTriggered(QPinchGesture *gesture)
{
    if (gesture->changeFlags() & QPinchGesture::ScaleFactorChanged) {
        const float distance = machineSystem.viewDistance.load();
        // The total is cumulative over the gesture, so its difference from the last one is this
        // event's share: from 1.2 to 1.5 at distance 100 gives 130 before clamping.
        const double total = gesture->totalScaleFactor();
        machineSystem.viewDistance = viewcamera::clampDistance(
            distance + float(total - lastPinchFactor) * std::fabs(distance), viewBuildSwitches().zoomLimit);
        lastPinchFactor = total;
    }
    // The next pinch counts its total from 1 again, so the reference has to go back too.
    if (gesture->state() == Qt::GestureFinished)
        lastPinchFactor = 1.0;
    update();
}

void trackOpenGLwidget::swipeTriggered(QSwipeGesture *gesture)
{
    if (gesture->state() == Qt::GestureFinished)
        update();
}

// Seven textured quads in a column at the bottom-right corner, icon 0 lowest. Each quad's
// buffer is owned by its vertex array once set up.
void trackOpenGLwidget::initSideIcons()
{
    glGenVertexArrays(GLsizei(iconVaos.size()), iconVaos.data());
    for (int i = 1; i <= viewcamera::kIconCount; ++i) {
        const QImage image(QCoreApplication::applicationDirPath() + QStringLiteral("/images/side%1.png").arg(i));
        // A missing image still fills its slot with a texture that has no GL object; drawIcons
        // tests isCreated and binds texture 0 instead. Loaded images are mirrored because QImage
        // starts at the top row and GL at the bottom one.
        iconTextures[size_t(i - 1)] = image.isNull() ? new QOpenGLTexture(QOpenGLTexture::Target2D)
                                                     : new QOpenGLTexture(image.mirrored());
        const float y0 = float(viewcamera::kIconMargin + viewcamera::kIconPitch * (i - 1));
        const float y1 = y0 + float(viewcamera::kIconSize);
        const float left = -float(viewcamera::kIconMargin + viewcamera::kIconSize);
        const float right = -float(viewcamera::kIconMargin);
        const float slot = float(i - 1);
        // Six floats per corner: position, then u, v and the slot number. The corners run round
        // the quad, as the triangle fan in drawIcons needs.
        const float quad[4 * kIconVertexFloats] = {left, y0, 1, 0, 0, slot, right, y0, 1, 1, 0, slot,
                                                   right, y1, 1, 1, 1, slot, left, y1, 1, 0, 1, slot};
        glBindVertexArray(iconVaos[size_t(i - 1)]);
        GLuint buffer = 0;
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(quad), quad, GL_STATIC_DRAW);
        constexpr int stride = kIconVertexFloats * int(sizeof(float));
        // Takes the buffer from the current GL_ARRAY_BUFFER binding and records it in the bound
        // vertex array, so both binds come first. With 4-byte floats the stride is 24 bytes and
        // texCoord starts at 12.
        iconProgram->setAttributeBuffer("vertex", GL_FLOAT, 0, 3, stride);
        iconProgram->setAttributeBuffer("texCoord", GL_FLOAT, 3 * int(sizeof(float)), 3, stride);
        iconProgram->enableAttributeArray("vertex");
        iconProgram->enableAttributeArray("texCoord");
        // Unbound before the delete: deleting a buffer while its vertex array is bound would
        // detach it, whereas now it lives on until the array goes.
        glBindVertexArray(0);
        glDeleteBuffers(1, &buffer);
    }
}
