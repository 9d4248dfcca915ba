/*
 * Sets up the 3D view's GL side and takes it down again. initializeGL builds the three shader
 * programs, loads the models and creates the tool-path buffers with the store on top; resizeGL
 * derives the projections and icon corners from the widget's size. releaseGl undoes the set-up,
 * triggered by the context's end or by the destructor, whichever comes first, and nulls the
 * pointers so that initializeGL can run again on a new context. The part list is read and emptied
 * under partMutex.
 */
#include "view3d/trackopenglwidget.h"

#include "machine/vorn1system.h"
#include "param/systemparam.h"
#include "view3d/constants.h"
#include "view3d/model.h"
#include "view3d/partcollision.h"
#include "view3d/partplacement.h"
#include "view3d/shaders.h"
#include "view3d/trackglbuffers.h"
#include "view3d/trackstore.h"
#include "view3d/viewbuildswitches.h"
#include "view3d/viewcamera.h"
#include "view3d/workpiecelayout.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGestureEvent>
#include <QOpenGLContext>
#include <QOpenGLShader>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>

namespace {

QString imagePath(const char *fileName)
{
    return QCoreApplication::applicationDirPath() + QLatin1String("/images/") + QLatin1String(fileName);
}

} // namespace

trackOpenGLwidget::trackOpenGLwidget(QWidget *parent) : QOpenGLWidget(parent)
{
    operatorPrecedence = {{"[", 0},  {"]", 0},  {"(", 0},  {")", 0},  {"&&", 2}, {"||", 2},
                          {"==", 3}, {"!=", 3}, {">", 3},  {"<", 3},  {">=", 3}, {"<=", 3},
                          {"=", 4},  {"+", 5},  {"-", 5},  {"*", 6},  {"/", 6},  {".", 7}};
    partExpressions = std::make_unique<PartExpressions>(operatorPrecedence);
    if (viewBuildSwitches().collisionCheck)
        partCollision = std::make_unique<PartCollision>();
    followKinematics = [](float pose[3], const float angles[3]) {
        machineSystem.Forwardkinematics(pose, angles, view3d::kFollowFrameType, 0);
    };
    restoreHints();
    // Automatic: a signal raised on the GUI thread reloads at once, one from another thread
    // (the parameter writer's) is queued to the GUI thread.
    connect(this, &trackOpenGLwidget::loadmodelsignal, this, &trackOpenGLwidget::loadmodel);
    setAttribute(Qt::WA_MouseTracking);
}

trackOpenGLwidget::~trackOpenGLwidget()
{
    // Called here and not left to the context's signal: by the time the base class drops the
    // context, this class's members are gone.
    releaseGl();
    // The context dies after this part of the object: its signal must not reach it.
    if (QOpenGLContext *glContext = context())
        disconnect(glContext, nullptr, this, nullptr);
}

void trackOpenGLwidget::grabGestures(const QList<Qt::GestureType> &gestures)
{
    for (Qt::GestureType gesture : gestures)
        grabGesture(gesture);
}

void trackOpenGLwidget::initializeGL()
{
    initializeOpenGLFunctions();
    // Released while the context still exists, also when it goes before the widget.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, &trackOpenGLwidget::releaseGl,
            Qt::UniqueConnection);
    // Qt calls initializeGL again when the widget gets a new context. Without this reset, the next
    // releaseGl would return at once and leave the objects made below unreleased.
    glReleased = false;
    buildTrackProgram();
    buildModelProgram();
    buildIconProgram();
    loadFixedModels();
    // TrackGlBuffers looks up an attribute location as it is built, so the track program must be
    // linked by now. The store works through *trackBuffers, hence buffers first here and store
    // first in releaseGl.
    trackBuffers = std::make_unique<TrackGlBuffers>(trackProgram);
    trackStore = std::make_unique<TrackStore>(*trackBuffers, [](int sequence, WorkpieceLayout *layout) {
        return readWorkpieceLayout(sequence, layout);
    });
}

void trackOpenGLwidget::buildTrackProgram()
{
    trackProgram = new QOpenGLShaderProgram(this);
    trackProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, viewshaders::kTrackVertex);
    trackProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, viewshaders::kTrackFragment);
    trackProgram->link();
    posAttrLocation = trackProgram->attributeLocation("posAttr");
    colAttrLocation = trackProgram->attributeLocation("colAttr");
    indexAttrLocation = trackProgram->attributeLocation("indexAttr");
    projMatrixLocation = trackProgram->uniformLocation("projMatrix");
    colMatrixLocation = trackProgram->uniformLocation("colMatrix");
    indexMatrixLocation = trackProgram->uniformLocation("indexMatrix");
    matrixLocation = trackProgram->uniformLocation("matrix");
}

void trackOpenGLwidget::buildModelProgram()
{
    modelProgram = new QOpenGLShaderProgram(this);
    modelProgram->addShaderFromSourceCode(QOpenGLShader::Vertex, viewshaders::kModelVertex);
    modelProgram->addShaderFromSourceCode(QOpenGLShader::Fragment, viewshaders::kModelFragment);
    modelProgram->link();
    mvMatrixLocation = modelProgram->uniformLocation("mvMatrix");
    modelColMatrixLocation = modelProgram->uniformLocation("colMatrix");
    selectMatrixLocation = modelProgram->uniformLocation("selectMatrix");
    vertColorLocation = modelProgram->uniformLocation("vertColor");
    modelProgram->bind();
    modelProgram->setUniformValue(vertColorLocation, QVector3D(0.0f, 0.0f, 1.0f));
    modelProgram->release();
}

void trackOpenGLwidget::buildIconProgram()
{
    auto *vertexShader = new QOpenGLShader(QOpenGLShader::Vertex, this);
    vertexShader->compileSourceCode(viewshaders::kIconVertex);
    auto *fragmentShader = new QOpenGLShader(QOpenGLShader::Fragment, this);
    fragmentShader->compileSourceCode(viewshaders::kIconFragment);
    iconProgram = new QOpenGLShaderProgram(this);
    iconProgram->addShader(vertexShader);
    iconProgram->addShader(fragmentShader);
    // Attribute bindings take effect only at the next link, so both come before it.
    iconProgram->bindAttributeLocation("vertex", 0);
    iconProgram->bindAttributeLocation("texCoord", 1);
    iconProgram->link();
    iconColMatrixLocation = iconProgram->uniformLocation("colMatrix");
    iconProgram->bind();
    iconProgram->setUniformValue("texture", 0);
    initSideIcons();
    iconProgram->release();
}

// Missing files give empty models; the machine part is then simply not drawn.
void trackOpenGLwidget::loadFixedModels()
{
    const std::pair<Model **, const char *> fixedModels[] = {
        {&fontModel, "cartoon-font.fbx"}, {&supportModel, "support.stl"},   {&diskModel, "disk.stl"},
        {&tableModel, "table.stl"},       {&spindleModel, "spindle.stl"},   {&toolModel, "tool.stl"},
        {&clipModel, "clip.stl"},         {&hiltModel, "hilt.stl"},         {&carrierModel, "carrier.stl"},
        {&carrierabModel, "carrierab.stl"}, {&carriercModel, "carrierc.stl"}, {&armModel, "arm.stl"},
        {&linkageModel, "linkage.stl"},   {&linkagecModel, "linkagec.stl"}, {&platcModel, "platc.stl"},
        {&supportcModel, "supportc.stl"}, {&coneModel, "cone.stl"},         {&cylinderModel, "cylinder.stl"},
    };
    // Only empty slots are filled. releaseGl sets them to null, so a new context gets freshly
    // loaded models, while a model already there is kept.
    for (const auto &[member, fileName] : fixedModels) {
        if (!*member)
            *member = new Model(imagePath(fileName));
    }
    if (!customModel)
        customModel = new Model(ParamHandle(view3d::kCustomModelParam).toString());
    if (!unitModel)
        unitModel = new Model(imagePath("1unit.stl"));
    if (!quillettoolModel)
        quillettoolModel = new Model(imagePath("quillettool.stl"));
    if (viewBuildSwitches().toolSetter && !toolSetterModel)
        toolSetterModel = new Model(imagePath("toolSetter.stl"));
}

void trackOpenGLwidget::resizeGL(int width, int height)
{
    // A height of 0 counts as 1 to avoid dividing by zero: 800 x 0 gives an aspect of 800.
    const float aspect = float(width) / float(height > 0 ? height : 1);
    projection.setToIdentity();
    projection.perspective(view3d::kFieldOfViewDegrees, aspect, viewBuildSwitches().nearPlane, view3d::kFarPlane);
    iconProjection.setToIdentity();
    // In pixels, with the origin at the bottom right corner: x runs from -width to 0 and y
    // upwards, so the point (-10, 10) keeps its distance from that corner at any size.
    iconProjection.ortho(float(-width), 0.0f, 0.0f, float(height), -1.0f, 1.0f);
    overlayProjection.setToIdentity();
    // One unit is the view's height in both directions, so shapes are not stretched: 1600 x 800
    // gives x from 0 to 2 and y from 0 to 1.
    overlayProjection.ortho(0.0f, aspect, 0.0f, 1.0f, -1.0f, 1.0f);
    for (int icon = 0; icon < viewcamera::kIconCount; ++icon)
        iconRects[size_t(icon)] = viewcamera::iconCorners(icon, width, height);
}

void trackOpenGLwidget::releaseGl()
{
    // Both the context's aboutToBeDestroyed signal and the destructor lead here; the flag lets the
    // first of them do the work.
    if (glReleased)
        return;
    glReleased = true;
    // There is no context if the view was never initialised; the models and lists are still freed,
    // but the direct GL calls are skipped.
    const bool haveContext = context() != nullptr;
    if (haveContext)
        makeCurrent();
    // The store was built on *trackBuffers, so it is emptied and destroyed before them, and both
    // go before the program the buffers point to.
    if (trackStore)
        trackStore->clear();
    trackStore.reset();
    trackBuffers.reset();
    for (QOpenGLTexture *&texture : iconTextures) {
        if (texture)
            texture->destroy();
        delete texture;
        texture = nullptr;
    }
    if (haveContext && iconVaos[0] != 0)
        glDeleteVertexArrays(GLsizei(iconVaos.size()), iconVaos.data());
    iconVaos.fill(0);
    if (haveContext && wireBoxVao != 0) {
        glDeleteVertexArrays(1, &wireBoxVao);
        glDeleteBuffers(1, &wireBoxBuffer);
    }
    wireBoxVao = wireBoxBuffer = 0;
    wireBoxProgram.reset();
    // Deleting a program also removes it from this widget's children, so Qt does not delete it a
    // second time.
    for (QOpenGLShaderProgram **program : {&trackProgram, &modelProgram, &iconProgram}) {
        delete *program;
        *program = nullptr;
    }
    for (Model **member : {&customModel, &fontModel, &supportModel, &diskModel, &tableModel, &spindleModel,
                           &toolModel, &clipModel, &hiltModel, &carrierModel, &carrierabModel, &carriercModel,
                           &armModel, &linkageModel, &linkagecModel, &platcModel, &supportcModel, &coneModel,
                           &cylinderModel, &unitModel, &quillettoolModel, &toolSetterModel}) {
        delete *member;
        *member = nullptr;
    }
    QVector<Model *> parts;
    {
        // Swapping under the lock takes the whole list away in one step: partAt and partCount see
        // either the old list or an empty one.
        QMutexLocker lock(&partMutex);
        parts.swap(partModels);
        partNames.clear();
    }
    // Outside the part lock: a model takes meshMutex as it goes, and meshMutex comes first.
    qDeleteAll(parts);
    if (haveContext)
        doneCurrent();
}

void trackOpenGLwidget::loadmodel(bool load)
{
    // With the context current, so the textures of the new model belong to the view's context.
    const bool haveContext = context() != nullptr;
    if (haveContext)
        makeCurrent();
    // The file name is read from the parameter on each load, so a changed name takes effect here.
    // With load false the pointer stays null.
    delete customModel;
    customModel = load ? new Model(ParamHandle(view3d::kCustomModelParam).toString()) : nullptr;
    if (haveContext)
        doneCurrent();
    update();
}

void trackOpenGLwidget::timerTimeOut() {}

bool trackOpenGLwidget::event(QEvent *event)
{
    if (event->type() == QEvent::Gesture)
        return gestureEvent(static_cast<QGestureEvent *>(event));
    // The GL widget's own handling first: it rebuilds its context when the view is re-parented.
    return QOpenGLWidget::event(event);
}

// Qt's default hands a double click on to mousePressEvent; this empty override keeps the second
// press from counting as another one.
void trackOpenGLwidget::mouseDoubleClickEvent(QMouseEvent *) {}

int trackOpenGLwidget::partCount()
{
    QMutexLocker lock(&partMutex);
    return partModels.size();
}

Model *trackOpenGLwidget::partAt(int index)
{
    QMutexLocker lock(&partMutex);
    // An index outside the list gives null. The lock covers the lookup only; the model still
    // belongs to the view, which deletes it in releaseGl at the latest.
    return index >= 0 && index < partModels.size() ? partModels[index] : nullptr;
}
