// Generated figures of the 3D view: wire boxes, arrows, the axis triad and the point lattice.
// Each builds its vertices on the call, uploads them into GL objects made for the call and
// deletes those again before it returns; they are small and drawn a few times per frame.
#include "view3d/trackopenglwidget.h"

#include "view3d/constants.h"
#include "view3d/model.h"
#include "view3d/primitivegeometry.h"

#include <QOpenGLShaderProgram>

namespace {

constexpr int kFloatsPerPoint = 3;
// Six floats of four bytes give 24 bytes from one point to the next.
constexpr int kGridStride = 6 * int(sizeof(float));  // position and colour

const QVector3D kXAxis(1.0f, 0.0f, 0.0f);
const QVector3D kYAxis(0.0f, 1.0f, 0.0f);
const QVector3D kZAxis(0.0f, 0.0f, 1.0f);

const QVector3D kTriadXColour(0.25f, 0.8f, 1.0f);
const QVector3D kTriadYColour(1.0f, 1.0f, 0.0f);
const QVector3D kTriadZColour(0.0f, 1.0f, 0.0f);
const QVector3D kWhite(1.0f, 1.0f, 1.0f);
const QVector3D kRed(1.0f, 0.0f, 0.0f);

// Meshes of the letters in the font model.
constexpr int kLetterXMesh = 23;
constexpr int kLetterYMesh = 24;
constexpr int kLetterZMesh = 25;
constexpr float kLetterScale = 0.01f;
// The Y and Z letters are turned about x = 1.2, not about the origin: shift by -1.2, turn, shift
// back.
constexpr float kLetterPivot = 1.2f;

// Pick indices of the arrows, in the red channel.
constexpr int kPickX = 1;
// These must match the cases in pickScene. The order is X, Z, Y, the order in which drawAxisTriad
// draws the arrows.
constexpr int kPickZ = 2;
constexpr int kPickY = 3;

// The last call acts first on a vertex. The mesh origin moves to (300, 0, -90), shrinks to (3, 0,
// -0.9) and is turned to (3, -0.9, 0).
QMatrix4x4 letterX()
{
    QMatrix4x4 l;
    l.rotate(-90.0f, kXAxis);
    l.scale(kLetterScale);
    l.translate(300.0f, 0.0f, -90.0f);
    return l;
}

QMatrix4x4 letterZ()
{
    QMatrix4x4 l;
    // Acts last and swings the letter, laid out along X, onto the Z axis. The mesh origin ends at
    // (0, -0.8, 0.3).
    l.rotate(-90.0f, kYAxis);
    l.translate(kLetterPivot, 0.0f, 0.0f);
    l.rotate(-90.0f, kXAxis);
    l.rotate(90.0f, kYAxis);
    l.translate(-kLetterPivot, 0.0f, 0.0f);
    l.scale(kLetterScale);
    l.translate(200.0f, 0.0f, -90.0f);
    return l;
}

QMatrix4x4 letterY()
{
    QMatrix4x4 l;
    // This turn carries the letter's place from X to Y. The opposite turn about the pivot cancels
    // it for the orientation, so the letter stands like the X letter; the mesh origin ends at
    // (1.3, 0.3, 0).
    l.rotate(90.0f, kZAxis);
    l.translate(kLetterPivot, 0.0f, 0.0f);
    l.rotate(-90.0f, kZAxis);
    l.rotate(-90.0f, kXAxis);
    l.translate(-kLetterPivot, 0.0f, 0.0f);
    l.scale(kLetterScale);
    l.translate(250.0f, 0.0f, -90.0f);
    return l;
}

} // namespace

void trackOpenGLwidget::drawBox(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax, bool picking,
                                int state)
{
    // One inverted pair is enough to replace all six bounds by the soft limits, even if the other
    // pairs are valid. Equal bounds are kept and give a flat box.
    if (xMin > xMax || yMin > yMax || zMin > zMax) {
        xMin = frameParams.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitLowerFirstItem);
        xMax = frameParams.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitUpperFirstItem);
        yMin = frameParams.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitLowerFirstItem + 1);
        yMax = frameParams.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitUpperFirstItem + 1);
        zMin = frameParams.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitLowerFirstItem + 2);
        zMax = frameParams.realF(view3d::kAxisSoftLimitParam, ::kSoftLimitUpperFirstItem + 2);
    }
    // With a track matrix that is not finite, nothing is drawn and no draw record is made.
    if (!drawState.trackMatrixFinite)
        return;
    // When picking, state is the index: state 3 gives 3/255 in red, which an 8-bit channel returns
    // as 3. Otherwise state 1 means red and any other value green.
    const QVector3D colour = picking ? QVector3D(float(state) / 255.0f, 0.0f, 0.0f)
                                     : state == 1 ? kRed : QVector3D(0.0f, 1.0f, 0.0f);
    DrawRecord entry;
    const float bounds[6] = {xMin, xMax, yMin, yMax, zMin, zMax};
    // The record holds the bounds after any replacement by the soft limits.
    std::copy(bounds, bounds + 6, entry.bounds);
    entry.colour = colour;
    entry.picking = picking;
    entry.state = state;
    record(DrawRecord::Kind::Box, std::move(entry));

    const QVector<float> corners = primitivegeometry::boxCorners(xMin, xMax, yMin, yMax, zMin, zMax);
    const int vertexCount = corners.size() / kFloatsPerPoint;
    QVector<float> colours;
    colours.reserve(corners.size());
    for (int i = 0; i < vertexCount; ++i)
        colours << colour.x() << colour.y() << colour.z();
    GLuint vao = 0;
    GLuint buffers[2] = {0, 0};
    glGenVertexArrays(1, &vao);
    // The vertex array is bound before the attributes are set, as it stores their layout.
    // setAttributeBuffer refers to the buffer bound at that moment, so each glBindBuffer must
    // precede its own call.
    glBindVertexArray(vao);
    glGenBuffers(2, buffers);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, corners.size() * GLsizeiptr(sizeof(float)), corners.constData(), GL_STATIC_DRAW);
    trackProgram->setAttributeBuffer(posAttrLocation, GL_FLOAT, 0, kFloatsPerPoint, kFloatsPerPoint * sizeof(float));
    trackProgram->enableAttributeArray(posAttrLocation);
    glBindBuffer(GL_ARRAY_BUFFER, buffers[1]);
    glBufferData(GL_ARRAY_BUFFER, colours.size() * GLsizeiptr(sizeof(float)), colours.constData(), GL_STATIC_DRAW);
    // Both inputs take three floats per vertex, so one array serves either. The caller must have
    // trackProgram bound with its matrices set, since nothing here does that.
    const int colourInput = picking ? indexAttrLocation : colAttrLocation;
    trackProgram->setAttributeBuffer(colourInput, GL_FLOAT, 0, kFloatsPerPoint, kFloatsPerPoint * sizeof(float));
    trackProgram->enableAttributeArray(colourInput);
    // Each face is a closed loop of its own, so the corners have to be stored face after face.
    for (int face = 0; face < primitivegeometry::kBoxFaces; ++face)
        glDrawArrays(GL_LINE_LOOP, face * primitivegeometry::kBoxFaceCorners, primitivegeometry::kBoxFaceCorners);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
}

// Draws an arrow along +X of the given matrix and leaves that matrix moved and scaled to the tip.
// Callers that need it afterwards must pass a copy.
void trackOpenGLwidget::drawArrow(QMatrix4x4 &matrix, float shaftRed, float shaftGreen, float shaftBlue,
                                  float tipRed, float tipGreen, float tipBlue)
{
    QMatrix4x4 shaft;
    // Turns the mesh's Z axis onto X. With meshes one unit long from their base, the shaft covers
    // 0 to 0.8 and the tip the remaining 0.2.
    shaft.rotate(90.0f, kYAxis);
    shaft.scale(0.08f, 0.08f, 0.8f);
    setVertColour(QVector3D(shaftRed, shaftGreen, shaftBlue));
    setModelMatrix(matrix * shaft);
    drawModel(cylinderModel);
    matrix.translate(0.8f, 0.0f, 0.0f);
    matrix.rotate(90.0f, kYAxis);
    matrix.scale(0.15f, 0.15f, 0.2f);
    setVertColour(QVector3D(tipRed, tipGreen, tipBlue));
    setModelMatrix(matrix);
    drawModel(coneModel);
}

// Draws the optional letters and then the three arrows. The caller's matrix comes back turned by
// the steps between the arrows.
void trackOpenGLwidget::drawAxisTriad(QMatrix4x4 &matrix, bool picking, int highlight, bool letters)
{
    if (letters && fontModel) {
        const struct {
            int mesh;
            QVector3D colour;
            QMatrix4x4 place;
        } glyphs[] = {{kLetterXMesh, kTriadXColour, letterX()},
                      {kLetterZMesh, kTriadZColour, letterZ()},
                      {kLetterYMesh, kTriadYColour, letterY()}};
        for (const auto &glyph : glyphs) {
            if (glyph.mesh >= fontModel->meshes.size())
                continue;
            setVertColour(glyph.colour);
            // The letters need the matrix as it was passed in, so they are drawn before the loop
            // below turns it.
            setModelMatrix(matrix * glyph.place);
            drawModel(fontModel, glyph.mesh);
        }
    }
    // Arrow k: its pick index, shaft colour and the highlight values that turn it red.
    const struct {
        int pick;
        QVector3D shaft;
        int highlight;
    } arrows[] = {{kPickX, kTriadXColour, 0}, {kPickZ, kTriadZColour, 2}, {kPickY, kTriadYColour, 1}};
    setModelMatrix(matrix);
    for (int k = 0; k < 3; ++k) {
        // The turns add up. The first takes the arrow from X to Z; the second, about the already
        // turned frame's own Z, brings it to Y.
        if (k == 1)
            matrix.rotate(-90.0f, kYAxis);
        else if (k == 2)
            matrix.rotate(90.0f, kZAxis);
        if (k > 0)
            setModelMatrix(matrix);
        QVector3D shaft = arrows[k].shaft;
        QVector3D tip = kWhite;
        // Picking comes before any highlight, and shaft and tip share one index, so a hit on
        // either selects the axis. Outside picking, -1 highlights all three arrows.
        if (picking)
            shaft = tip = QVector3D(float(arrows[k].pick) / 255.0f, 0.0f, 0.0f);
        else if (highlight == -1 || highlight == arrows[k].highlight)
            shaft = tip = kRed;
        // drawArrow alters its matrix, so it gets a copy and the next turn starts from the
        // unscaled frame.
        QMatrix4x4 arrow = matrix;
        drawArrow(arrow, shaft.x(), shaft.y(), shaft.z(), tip.x(), tip.y(), tip.z());
    }
}

void trackOpenGLwidget::drawPointGrid(float x0, float y0, float z0, float x1, float y1, float z1, float step)
{
    const QVector<float> points = primitivegeometry::pointGrid(x0, y0, z0, x1, y1, z1, step);
    if (points.isEmpty() || !drawState.trackMatrixFinite)
        return;
    // A point takes six floats, position then colour, so 12 floats make 2 points.
    const int pointCount = points.size() / 6;
    DrawRecord entry;
    const float corners[6] = {x0, y0, z0, x1, y1, z1};
    std::copy(corners, corners + 6, entry.bounds);
    // Here first carries the number of points, not a start index.
    entry.first = pointCount;
    record(DrawRecord::Kind::PointGrid, std::move(entry));

    GLuint vao = 0;
    GLuint buffer = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &buffer);
    glBindBuffer(GL_ARRAY_BUFFER, buffer);
    glBufferData(GL_ARRAY_BUFFER, points.size() * GLsizeiptr(sizeof(float)), points.constData(), GL_STATIC_DRAW);
    trackProgram->setAttributeBuffer(posAttrLocation, GL_FLOAT, 0, kFloatsPerPoint, kGridStride);
    // The colour starts 12 bytes into each point, behind the three position floats in the same
    // buffer.
    trackProgram->setAttributeBuffer(colAttrLocation, GL_FLOAT, kFloatsPerPoint * int(sizeof(float)),
                                     kFloatsPerPoint, kGridStride);
    trackProgram->enableAttributeArray(posAttrLocation);
    trackProgram->enableAttributeArray(colAttrLocation);
    glDrawArrays(GL_POINTS, 0, pointCount);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &buffer);
    glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
}
