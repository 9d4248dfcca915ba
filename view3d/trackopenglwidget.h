#pragma once
// The 3D view of the machine models, the workpieces and the tool path. One view lives at a
// time; the machine object keeps a guarded pointer to it. The camera is not held here but in
// the machine object, so a view built anew continues with the previous camera.
#include "view3d/trackrecords.h"

#include <QColor>
#include <QMap>
#include <QMatrix4x4>
#include <QMutex>
#include <QOpenGLExtraFunctions>
#include <QOpenGLWidget>
#include <QString>
#include <QVector>
#include <array>
#include <functional>
#include <memory>

class Model;
class QGestureEvent;
class QOpenGLShaderProgram;
class QOpenGLTexture;
class QPanGesture;
class QPinchGesture;
class QSwipeGesture;
class TrackGlBuffers;
class TrackStore;
struct SEQUENCETEMPLATE;

class trackOpenGLwidget : public QOpenGLWidget, protected QOpenGLExtraFunctions {
    Q_OBJECT
public:
    explicit trackOpenGLwidget(QWidget *parent = nullptr);
    ~trackOpenGLwidget() override;

    // Grabs each gesture type with default flags.
    void grabGestures(const QList<Qt::GestureType> &gestures);

    // Preset 0..3 replaces the rotation and clears the pan; other values do nothing.
    // Carried out on the GUI thread when called from another thread.
    void setViewPreset(int preset);
    // Colour scheme 0..2 of the tool path; queued to the GUI thread like setViewPreset.
    void setTrackColorMode(int mode);

    // Appends segment k with vertices 2k and 2k + 1 (their pick colours are overwritten).
    // Dropped before the GL set-up.
    void appendTrack(QVector<TrackVertex> &vertices, QVector<TrackSegment> &segments);
    void clearTrack();
    const QVector<WorkpieceTrack> &workpieceTracks() const;

    QVector3D mapToSphere(int x, int y) const;
    int partCount();
    Model *partAt(int index);

    // The models; null before the GL set-up.
    Model *customModel = nullptr;
    Model *fontModel = nullptr;
    Model *supportModel = nullptr;
    Model *diskModel = nullptr;
    Model *tableModel = nullptr;
    Model *spindleModel = nullptr;
    Model *toolModel = nullptr;
    Model *clipModel = nullptr;
    Model *hiltModel = nullptr;
    Model *unitModel = nullptr;
    Model *quillettoolModel = nullptr;
    Model *carrierModel = nullptr;
    Model *carrierabModel = nullptr;
    Model *carriercModel = nullptr;
    Model *armModel = nullptr;
    Model *linkageModel = nullptr;
    Model *linkagecModel = nullptr;
    Model *platcModel = nullptr;
    Model *supportcModel = nullptr;
    Model *coneModel = nullptr;
    Model *cylinderModel = nullptr;
    Model *toolSetterModel = nullptr;  // only in builds with the tool setter
    QVector<Model *> partModels;
    QVector<QString> partNames;
    QVector<QVariant> *partSource = nullptr;
    QMutex partMutex;
    QMap<QString, int> operatorPrecedence;

    // Programs and their cached locations; children of the view, built by initializeGL.
    QOpenGLShaderProgram *trackProgram = nullptr;
    int posAttrLocation = 0;
    int colAttrLocation = 0;
    int indexAttrLocation = 0;
    int projMatrixLocation = 0;
    int colMatrixLocation = 0;
    int indexMatrixLocation = 0;
    int matrixLocation = 0;
    int trackColorMode = 0;
    QOpenGLShaderProgram *modelProgram = nullptr;
    int mvMatrixLocation = 0;
    int vertColorLocation = 0;
    int modelColMatrixLocation = 0;
    int selectMatrixLocation = 0;
    QMatrix4x4 projection;
    QMatrix4x4 overlayProjection;
    QOpenGLShaderProgram *iconProgram = nullptr;
    std::array<GLuint, 7> iconVaos{};
    std::array<QOpenGLTexture *, 7> iconTextures{};
    QColor clearColor = Qt::black;
    QMatrix4x4 iconProjection;
    std::array<std::array<std::array<int, 3>, 4>, 7> iconRects{};
    int activeIcon = -1;
    int activeIconPressed = 0;
    int iconColMatrixLocation = 0;

    // Interaction state, read by the frame and the pick passes.
    int selectedAxis = -1;       // 3 X, 4 Y, 5 Z, -1 none
    int selectedWorkpiece = -1;  // -1 none, 0 the tool (follow mode), n workpiece n
    bool trackPickPending = false;
    bool scenePickPending = false;
    float pickPos[2] = {0.0f, 0.0f};
    int pickIsClick = 0;
    QString hintTexts[4];
    float lastMousePos[2] = {0.0f, 0.0f};
    bool leftClickPending = false;
    bool rightClickPending = false;
    double lastPinchFactor = 1.0;

signals:
    void loadmodelsignal(bool load);

public slots:
    bool event(QEvent *event) override;
    void timerTimeOut();
    void wheelEvent(QWheelEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    // true: replace the custom model by the file named by #419's value; false: drop it.
    void loadmodel(bool load);

protected:
    void initializeGL() override;
    void resizeGL(int width, int height) override;
    void paintGL() override;

private:
    void buildTrackProgram();
    void buildModelProgram();
    void buildIconProgram();
    void loadFixedModels();
    void initSideIcons();
    void releaseGl();

    void restoreHints();
    void setWorkpieceHints();
    bool gestureEvent(QGestureEvent *event);
    void panTriggered(QPanGesture *gesture);
    void pinchTriggered(QPinchGesture *gesture);
    void swipeTriggered(QSwipeGesture *gesture);
    void pressIcon(int icon);
    void hoverIcons(int x, int y);
    void leftDrag(float dx, float dy, int rx, int ry, int x, int y);
    void rightDrag(float dx, float dy, int rx, int ry);
    void moveAxisOrigin(float step);
    enum class LayoutHint { Offset, Centre };
    bool editWorkpieceLayout(const std::function<void(SEQUENCETEMPLATE &)> &edit, LayoutHint hint, bool g54Base);

    std::unique_ptr<TrackGlBuffers> trackBuffers;
    std::unique_ptr<TrackStore> trackStore;
    bool glReleased = false;
};
