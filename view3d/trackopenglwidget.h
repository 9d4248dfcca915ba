#pragma once
// The 3D view of the machine models, the workpieces and the tool path. One view lives at a
// time; the machine object keeps a guarded pointer to it. The camera is not held here but in
// the machine object, so a view built anew continues with the previous camera.
#include "view3d/drawrecorder.h"
#include "view3d/framestate.h"
#include "view3d/trackpick.h"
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
class PartExpressions;
class PartCollision;
struct MACHINEMODELPART;
struct PartBox;
class QGestureEvent;
class QOpenGLShaderProgram;
class QOpenGLTexture;
class QPanGesture;
class QPinchGesture;
class QSwipeGesture;
class TrackGlBuffers;
class TrackStore;
struct SEQUENCETEMPLATE;
namespace machinepose {
struct PoseValues;
}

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

    // Brings the part list in line with the MACHINEMODELPART records of `items`, the item list
    // of a parameter (kept as the part source): parts whose "name|modelFile" key is gone are
    // unloaded back to front, new keys are loaded and appended in record order. No repaint.
    void syncParts(QVector<QVariant> *items);

    // The view's own form-expression evaluator (the forms' operator table, held by the view).
    QList<QVariant> parseExpressionList(const QString &text) const;
    static QVariant formatBinding(QVariant expression, int itemBase, int numberBase, int mode);

    // Scene primitives. drawBox: a wire box with the tool-path program, the soft travel limits
    // when min > max on any axis; colour red for state 1, else green, or the pick index
    // state / 255. drawArrow: one arrow along +X of `matrix`, which is left at the tip.
    // drawAxisTriad: arrows X, Z, Y (pick indices 1, 2, 3), red where `highlight` names them,
    // with letters on request; `matrix` is left turned to the last arrow.
    void drawBox(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax, bool picking, int state);
    void drawArrow(QMatrix4x4 &matrix, float shaftRed, float shaftGreen, float shaftBlue, float tipRed,
                   float tipGreen, float tipBlue);
    void drawAxisTriad(QMatrix4x4 &matrix, bool picking, int highlight, bool letters);
    void drawPointGrid(float x0, float y0, float z0, float x1, float y1, float z1, float step);

    // The built-in machine and the pick passes.
    void applyTableRotation(QMatrix4x4 &m);
    void drawTableParts(QMatrix4x4 m);
    void drawSpindleHead(QMatrix4x4 m, bool picking, bool toolSelected);
    void drawRotaryLinks(QMatrix4x4 m, bool picking, bool toolSelected);
    void drawArmAndTool(QMatrix4x4 m, bool picking, bool toolSelected);
    void pickScene();
    void pickTrack(const Vec3d &toolPosition);

    // Set by tests: receives every draw of the frames that follow.
    DrawRecorder *drawRecorder = nullptr;
    // Cleared by tests to draw the frame's tool paths as segment pairs only.
    bool trackStrips = true;
    // The follow mode's kinematics: the machine's forward kinematics, frame type 2, flag 0.
    FollowKinematics followKinematics;
    // The current frame's parameter copy and shared values, for its steps and the pick passes.
    FrameParams frameParams;
    FrameValues frame;
    ViewCameraState frameCamera;
    // Full build: the transform of each part as last placed, and the parts found colliding in
    // this frame (drawn red).
    QVector<QMatrix4x4> partTransforms;
    QVector<bool> partColliding;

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

    // The camera as the machine object holds it now.
    static ViewCameraState machineCamera();
    // The frame's steps.
    void runPendingPicks(const Vec3d &toolPosition);
    void followTool();
    void beginFrame();
    void setLights();
    void drawCornerTriad();
    void drawBuiltInMachine();
    void drawUnitOrCustomModel();
    void drawParts();
    void drawPartsOnePass(const QVector<QVariant> &records);
    void drawPartsTwoPasses(const QVector<QVariant> &records);
    void collisionPass();
    // Full build: the collision data of the part list, kept in line by syncParts.
    void syncCollisionParts(const QVector<int> &removed, const QVector<Model *> &added,
                            const QVector<MACHINEMODELPART> &records);
    void drawCollisionBoxes();
    void drawWireBox(const PartBox &box, const QMatrix4x4 &mvp, const QVector3D &colour, float width);
    void drawPart(Model *model, const QMatrix4x4 &transform, const QVector3D &colour, float factor, bool transparent);
    void drawWorkpieceTriads();
    void drawOriginCubeAndTravelBox();
    void drawToolPaths();
    void drawTrackChunk(const TrackChunk &chunk, int sequence, int chunkIndex, int line, bool &highlightOn,
                        bool inView);
    void drawTrackRange(const TrackChunk &chunk, int sequence, int chunkIndex, int first, int end,
                        bool strips = false);
    void drawWorkpieceBoxes();
    void drawHints();
    void drawIcons();
    // Work offset of the chunk's recorded coordinate system plus its recorded G52 offset.
    QMatrix4x4 chunkOffset(const TrackChunk &chunk) const;

    // The built-in machine's pieces.
    void drawModelAt(Model *model, const QMatrix4x4 &matrix);
    void drawTableTriad(const QMatrix4x4 &matrix, bool transparent);
    void beginHead();
    void endHead();
    void drawPrimitiveTool(const QMatrix4x4 &m, double l, bool picking, bool toolSelected);
    void drawShafts(const QMatrix4x4 &m, const Vec3d &offset, int pattern, bool plainColours);
    void drawToolRack(const QMatrix4x4 &m, int changer, int active, double k, double lower, bool inch);
    void drawSpindles(const QMatrix4x4 &m, int changer, int active, double k, bool inch);
    void drawSingleSpindle(const QMatrix4x4 &m, int changer, int active, double k, const machinepose::PoseValues &pose);

    // The pick passes' pieces.
    void beginPickPass(float lineWidth);
    double pickPixelRatio() const;
    trackpick::Block readPickBlock(bool singlePixel);
    void showPickedLineText(const SEQUENCETEMPLATE &record, int w, int line);
    void showToolTip(const QString &text);
    void offerProgramStart(const SEQUENCETEMPLATE &record, int sequence, int line);

    // Uniforms and GL state go through these, so the recorder sees what GL gets. A matrix
    // that is not finite is never handed to GL: the draws that would use it are skipped.
    void setModelMatrix(const QMatrix4x4 &matrix);
    void setVertColour(const QVector3D &colour);
    void setModelColouring(const QMatrix4x4 &colourMatrix, const QMatrix4x4 &selectMatrix);
    void litColouring();
    void flatColouring();
    void setTrackMatrix(const QMatrix4x4 &matrix);
    void setTrackColourMatrix(const QMatrix4x4 &colourMatrix);
    void setIndexMatrix(const QMatrix4x4 &indexMatrix);
    void setTransparent(bool transparent);
    void setLineWidth(float width);
    void setDepthTest(bool on);
    void drawModel(Model *model, int mesh = -1);
    void record(DrawRecord::Kind kind, DrawRecord &&entry);
    void noteStep(const char *step);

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

    // What GL holds now, as set through the helpers above.
    struct GlDrawState {
        QMatrix4x4 modelMatrix;
        QVector3D vertColour;
        QMatrix4x4 modelColourMatrix;
        QMatrix4x4 selectMatrix;
        QMatrix4x4 trackMatrix;
        QMatrix4x4 trackColourMatrix;
        QMatrix4x4 indexMatrix;
        bool modelMatrixFinite = true;
        bool trackMatrixFinite = true;
        bool blend = false;
        bool depthWrite = true;
        bool depthTest = false;
        float lineWidth = 1.0f;
    } drawState;
    std::unique_ptr<PartExpressions> partExpressions;
    QVector<QVector3D> partColours;  // per frame, from the placing to the drawing pass
    QVector<float> partFactors;
    QVector<int> partRecords;        // record index per part this frame, -1 not placed
    std::unique_ptr<PartCollision> partCollision;  // full build only
    std::unique_ptr<QOpenGLShaderProgram> wireBoxProgram;
    GLuint wireBoxVao = 0;
    GLuint wireBoxBuffer = 0;
    int wireBoxMatrixLocation = -1;
    int wireBoxColourLocation = -1;

    std::unique_ptr<TrackGlBuffers> trackBuffers;
    std::unique_ptr<TrackStore> trackStore;
    bool glReleased = false;
};
