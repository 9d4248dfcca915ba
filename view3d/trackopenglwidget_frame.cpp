// One frame of the 3D view. The frame takes one copy of the parameter items it reads, computes
// its shared values from it (tool position, scene scale, matrices, table frame) and draws in a
// fixed order: picks, follow mode, lights, corner triad, built-in machine, unit or custom
// model, machine-model parts, workpiece triads, origin cube and travel box, tool paths,
// workpiece boxes, hints and icons.
#include "view3d/trackopenglwidget.h"

#include "machine/vorn1system.h"
#include "view3d/constants.h"
#include "view3d/model.h"
#include "view3d/trackdrawplan.h"

#include <QOpenGLShaderProgram>
#include <cmath>

namespace {

// Draws the 3D view from values fixed at the start of each frame. paintGL captures frameParams,
// serves waiting picks and lets followTool move the view origin; only then does it read the camera
// and compute frame, which the draw methods share. Drawing then runs in two halves, first with
// modelProgram bound and then with trackProgram, because the uniform setters act on the bound
// program. Matrices and colouring persist from one draw to the next, so a method that needs other
// values sets them itself.
QMatrix4x4 diagonal(float x, float y, float z, float w)
{
    return QMatrix4x4(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, w);
}

} // namespace

// Copies the camera out of machineSystem, so that later changes there do not move the view between
// two draws of one frame.
ViewCameraState trackOpenGLwidget::machineCamera()
{
    ViewCameraState camera;
    camera.pan = QVector2D(machineSystem.viewPan[0].load(), machineSystem.viewPan[1].load());
    camera.distance = machineSystem.viewDistance.load();
    camera.origin = QVector3D(machineSystem.viewOrigin[0].load(), machineSystem.viewOrigin[1].load(),
                              machineSystem.viewOrigin[2].load());
    camera.rotation = machineSystem.viewRotation;
    return camera;
}

void trackOpenGLwidget::paintGL()
{
    // Without all three programs nothing is drawn or cleared, and waiting picks stay pending for a
    // later frame.
    if (!modelProgram || !trackProgram || !iconProgram)
        return;
    // Must come first: the tool position, the follow origin and the frame values are all computed
    // from this copy.
    frameParams = FrameParams::capture();
    const Vec3d tool = framestate::toolPosition(frameParams);
    runPendingPicks(tool);
    followTool();
    beginFrame();
    QMatrix4x4 tableRotation;
    applyTableRotation(tableRotation);
    // Read after followTool, which may just have written a new origin and pan; read earlier, the
    // view would trail the tool by a frame.
    frameCamera = machineCamera();
    frame = framestate::frameValues(frameParams, frameCamera, projection, tableRotation);

    modelProgram->bind();
    setLights();
    drawCornerTriad();
    // The corner triad used its own matrix and flat colouring, so the scene matrix and the lights
    // are set again for the machine.
    setModelMatrix(frame.sceneMatrix);
    litColouring();
    drawBuiltInMachine();
    {
        // The lock covers just the unit or custom model and the parts, and is released before the
        // triads and paths are drawn.
        std::lock_guard<std::mutex> meshLock(meshMutex);
        drawUnitOrCustomModel();
        drawParts();
    }
    flatColouring();
    drawWorkpieceTriads();
    modelProgram->release();

    trackProgram->bind();
    trackProgram->setUniformValue(projMatrixLocation, projection);
    setTrackColourMatrix(QMatrix4x4());
    setIndexMatrix(diagonal(0, 0, 0, 1));
    drawOriginCubeAndTravelBox();
    // The cube and travel box leave their own track matrix behind; the paths need the plain view
    // matrix again.
    setTrackMatrix(frame.viewMatrix);
    drawToolPaths();
    drawWorkpieceBoxes();
    trackProgram->release();

    drawHints();
    drawIcons();
}

// The passes draw into the frame buffer before this frame clears it.
void trackOpenGLwidget::runPendingPicks(const Vec3d &toolPosition)
{
    if (scenePickPending) {
        pickScene();
        // Cleared after the pass, so one request gives one pick.
        scenePickPending = false;
    }
    if (trackPickPending) {
        pickTrack(toolPosition);
        trackPickPending = false;
        pickIsClick = 0;
    }
}

// While the tool is selected the scene origin sits on the tool tip and the pan is zero.
void trackOpenGLwidget::followTool()
{
    // Selection 0 stands for the tool. While it lasts, each frame overwrites the origin and pan in
    // machineSystem, so a pan made elsewhere does not hold.
    if (selectedWorkpiece != 0)
        return;
    const QVector3D origin = framestate::followOrigin(frameParams, followKinematics);
    for (int k = 0; k < 3; ++k)
        machineSystem.viewOrigin[k] = origin[k];
    machineSystem.viewPan[0] = 0.0f;
    machineSystem.viewPan[1] = 0.0f;
}

// The clear colour set here takes effect at the next clear. Depth writes are on before the
// clear, or the depth buffer would keep the last frame.
void trackOpenGLwidget::beginFrame()
{
    setTransparent(false);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    setDepthTest(true);
    glClearColor(float(clearColor.redF()), float(clearColor.greenF()), float(clearColor.blueF()),
                 float(clearColor.alphaF()));
    setLineWidth(1.0f);
}

void trackOpenGLwidget::setLights()
{
    // modelProgram must be bound here, since the values go to the current program.
    const FrameLights lights = framestate::lights(frameParams);
    modelProgram->setUniformValue("ambientIntensity", lights.ambient);
    modelProgram->setUniformValue("keyLightIntensity", lights.key);
    modelProgram->setUniformValue("fillLightIntensity", lights.fill);
    modelProgram->setUniformValue("specularIntensity", lights.specular);
    modelProgram->setUniformValue("lightPos1", lights.keyPosition);
    modelProgram->setUniformValue("lightPos2", lights.fillPosition);
}

// Near the lower-left corner, 0.08 of the view height in size, turned with the camera.
void trackOpenGLwidget::drawCornerTriad()
{
    flatColouring();
    QMatrix4x4 triad = overlayProjection;
    // Vertices are turned first, then scaled, then moved. Only the camera's rotation is used, so
    // pan and distance leave the triad in its corner.
    triad.translate(view3d::kCornerTriadPlace, view3d::kCornerTriadPlace, view3d::kCornerTriadPlace);
    triad.scale(view3d::kCornerTriadPlace);
    triad.rotate(frameCamera.rotation);
    // The subtraction turns the selected axis into an offset from the X axis, so X itself gives 0.
    drawAxisTriad(triad, false, selectedAxis - view3d::kAxisX, true);
}

void trackOpenGLwidget::drawBuiltInMachine()
{
    // This one flag hides the table, head, links and tool together.
    if (frameParams.flag(view3d::kLayoutParam, view3d::kHideMachineItem))
        return;
    const bool toolSelected = selectedWorkpiece == 0;
    drawTableParts(frame.sceneMatrix);
    drawSpindleHead(frame.sceneMatrix, false, toolSelected);
    drawRotaryLinks(frame.sceneMatrix, false, toolSelected);
    drawArmAndTool(frame.sceneMatrix, false, toolSelected);
}

// Tool-changer kind 5 shows the unit model (when #419 item 0 is 1) and never the custom one.
void trackOpenGLwidget::drawUnitOrCustomModel()
{
    const FrameParams &p = frameParams;
    QMatrix4x4 place = frame.tableFrame;
    if (p.integer(view3d::kToolChangerParam, 0) == view3d::kUnitModelChanger) {
        if (p.integer(view3d::kCustomModelParam, view3d::kModelShowItem) != 1)
            return;
        const bool blended = p.flag(view3d::kLayoutParam, view3d::kUnitBlendItem);
        // Has to be undone before returning: blending also turns depth writes off, and the parts
        // drawn next would then not hide one another correctly.
        if (blended)
            setTransparent(true);
        // An item equal to the divisor gives scale 1. The scale is applied after the table frame,
        // so it stretches the model along its own axes and does not shift its place.
        place.scale(float(p.real(view3d::kLayoutParam, view3d::kUnitScaleFirstItem) / view3d::kUnitScaleDivisor),
                    float(p.real(view3d::kLayoutParam, view3d::kUnitScaleFirstItem + 1) / view3d::kUnitScaleDivisor),
                    float(p.real(view3d::kLayoutParam, view3d::kUnitScaleFirstItem + 2) / view3d::kUnitScaleDivisor));
        setVertColour(QVector3D(0.8f, 0.8f, 0.0f));
        setModelMatrix(frame.sceneMatrix * place);
        drawModel(unitModel);
        if (blended)
            setTransparent(false);
        return;
    }
    if (!customModel || p.integer(view3d::kCustomModelParam, view3d::kCustomShowItem) != 1)
        return;
    const int orientation = p.integer(view3d::kCustomModelParam, view3d::kCustomOrientationItem);
    // Orientation 0 keeps the model as it is, and 1 turns it by -90 degrees about Z, so its X axis
    // points along -Y. Any other value takes the last branch, where the Y turn reaches the
    // vertices before the X turn: model X ends up on Y, Y on Z and Z on X.
    if (orientation == 1) {
        place.rotate(-90.0f, 0.0f, 0.0f, 1.0f);
    } else if (orientation != 0) {
        place.rotate(90.0f, 1.0f, 0.0f, 0.0f);
        place.rotate(90.0f, 0.0f, 1.0f, 0.0f);
    }
    // The item is a percentage: 150 gives 1.5, which scales the three colour channels and leaves
    // the fourth at 1.
    const float brightness = float(p.real(view3d::kCustomModelParam, view3d::kCustomBrightnessItem) / 100.0);
    QMatrix4x4 colourMatrix;
    colourMatrix.scale(brightness);
    setModelColouring(colourMatrix, drawState.selectMatrix);
    setVertColour(QVector3D(p.realF(view3d::kCustomModelParam, view3d::kCustomColourFirstItem) / 255.0f,
                            p.realF(view3d::kCustomModelParam, view3d::kCustomColourFirstItem + 1) / 255.0f,
                            p.realF(view3d::kCustomModelParam, view3d::kCustomColourFirstItem + 2) / 255.0f));
    setModelMatrix(frame.sceneMatrix * place);
    drawModel(customModel);
}

// The table origin, and the selected workpiece's own layout frame.
void trackOpenGLwidget::drawWorkpieceTriads()
{
    const QVector<SEQUENCETEMPLATE> &records = frameParams.sequences();
    // Workpieces count from 1, so selection 3 reads record 2. The tool (0) and a number beyond the
    // list draw no triads.
    if (selectedWorkpiece <= 0 || selectedWorkpiece > records.size())
        return;
    const SEQUENCETEMPLATE &record = records.at(selectedWorkpiece - 1);
    QMatrix4x4 table = frame.sceneMatrix * framestate::translation(frame.centreAndToolOffset) * frame.tableRotation;
    // The scale goes on a copy; scaling table itself would also shrink or stretch the layout
    // offset applied below.
    QMatrix4x4 triad = table;
    triad.scale(view3d::kWorkpieceTriadScale);
    drawAxisTriad(triad, false, view3d::kNoHighlight, false);
    if (trackdraw::layoutApplies(record)) {
        // The rotation is multiplied in after the move, so it acts in the workpiece's own
        // coordinates, about the centre given there.
        table.translate(float(record.initialPosition[0]), float(record.initialPosition[1]),
                        float(record.initialPosition[2]));
        table *= trackdraw::rotationAbout(record.rotationCentreX, record.rotationCentreY, record.rotationAngle);
    }
    triad = table;
    triad.scale(view3d::kWorkpieceTriadScale);
    drawAxisTriad(triad, false, -1, false);
}

void trackOpenGLwidget::drawOriginCubeAndTravelBox()
{
    QMatrix4x4 cube = frame.viewMatrix;
    cube.translate(frameCamera.origin);
    setTrackMatrix(cube);
    const float distance = std::fabs(frameCamera.distance);
    // Beyond the near distance the cube has a fixed size. At or below it the half size falls in
    // proportion to the distance, so the cube does not fill the view when zoomed in.
    const float half = distance > view3d::kOriginCubeNearDistance ? view3d::kOriginCubeHalf
                                                                  : view3d::kOriginCubeNearFactor * distance;
    drawBox(-half, half, -half, half, -half, half, false, 1);

    const FrameParams &p = frameParams;
    QMatrix4x4 travel = frame.viewMatrix;
    // For this changer the box moves along Z against the current tool vector: a Z component of 50
    // lowers it by 50.
    if (p.integer(view3d::kToolChangerParam, 0) == view3d::kMultiSpindleChanger)
        travel.translate(0.0f, 0.0f, -p.realF(view3d::kMotionStatusParam, ::kCurrentToolVectorItem + 2));
    setTrackMatrix(travel);
    if (!p.flag(view3d::kLayoutParam, view3d::kHideTravelBoxItem)) {
        // Limits are passed as lower then upper for X, Y and Z, the order drawBox also gets for
        // the cube.
        drawBox(p.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitLowerFirstItem),
                p.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitUpperFirstItem),
                p.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitLowerFirstItem + 1),
                p.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitUpperFirstItem + 1),
                p.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitLowerFirstItem + 2),
                p.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitUpperFirstItem + 2), false, 0);
    }
}
