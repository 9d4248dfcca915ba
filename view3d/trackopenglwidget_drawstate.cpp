// Uniforms and GL state of the 3D view's draws, set through one place each so that the draw
// recorder sees exactly what GL gets, and so that no matrix that is not finite reaches GL.
#include "view3d/trackopenglwidget.h"

#include "view3d/model.h"

#include <QFileInfo>
#include <QOpenGLShaderProgram>

namespace {

QMatrix4x4 diagonal(float x, float y, float z, float w)
{
    return QMatrix4x4(x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, w);
}

} // namespace

void trackOpenGLwidget::setModelMatrix(const QMatrix4x4 &matrix)
{
    drawState.modelMatrix = matrix;
    drawState.modelMatrixFinite = framestate::isFinite(matrix);
    if (drawState.modelMatrixFinite)
        modelProgram->setUniformValue(mvMatrixLocation, matrix);
}

void trackOpenGLwidget::setVertColour(const QVector3D &colour)
{
    drawState.vertColour = colour;
    modelProgram->setUniformValue(vertColorLocation, colour);
}

void trackOpenGLwidget::setModelColouring(const QMatrix4x4 &colourMatrix, const QMatrix4x4 &selectMatrix)
{
    drawState.modelColourMatrix = colourMatrix;
    drawState.selectMatrix = selectMatrix;
    modelProgram->setUniformValue(modelColMatrixLocation, colourMatrix);
    modelProgram->setUniformValue(selectMatrixLocation, selectMatrix);
}

// The lit colour of the lights, vertColor adding nothing.
void trackOpenGLwidget::litColouring()
{
    setModelColouring(QMatrix4x4(), diagonal(0, 0, 0, 1));
}

// vertColor as it is, without the lights.
void trackOpenGLwidget::flatColouring()
{
    setModelColouring(diagonal(0, 0, 0, 1), QMatrix4x4());
}

void trackOpenGLwidget::setTrackMatrix(const QMatrix4x4 &matrix)
{
    drawState.trackMatrix = matrix;
    drawState.trackMatrixFinite = framestate::isFinite(matrix);
    if (drawState.trackMatrixFinite)
        trackProgram->setUniformValue(matrixLocation, matrix);
}

void trackOpenGLwidget::setTrackColourMatrix(const QMatrix4x4 &colourMatrix)
{
    drawState.trackColourMatrix = colourMatrix;
    trackProgram->setUniformValue(colMatrixLocation, colourMatrix);
}

void trackOpenGLwidget::setIndexMatrix(const QMatrix4x4 &indexMatrix)
{
    drawState.indexMatrix = indexMatrix;
    trackProgram->setUniformValue(indexMatrixLocation, indexMatrix);
}

// Transparent: blended over what is drawn, without hiding what comes later.
void trackOpenGLwidget::setTransparent(bool transparent)
{
    if (transparent) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }
    drawState.blend = transparent;
    drawState.depthWrite = !transparent;
}

void trackOpenGLwidget::setLineWidth(float width)
{
    drawState.lineWidth = width;
    glLineWidth(width);
}

void trackOpenGLwidget::setDepthTest(bool on)
{
    if (on) {
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LESS);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    drawState.depthTest = on;
}

// One model, or one mesh of it, at the current model matrix and colours. A model that did
// not load has no meshes and draws nothing.
void trackOpenGLwidget::drawModel(Model *model, int mesh)
{
    if (!drawState.modelMatrixFinite)
        return;
    DrawRecord entry;
    entry.model = model;
    entry.name = model ? QFileInfo(model->path).fileName() : QString();
    entry.first = mesh;
    record(DrawRecord::Kind::Model, std::move(entry));
    if (!model)
        return;
    if (mesh < 0)
        model->draw(modelProgram, this);
    else
        model->drawMesh(modelProgram, this, mesh);
}

void trackOpenGLwidget::record(DrawRecord::Kind kind, DrawRecord &&entry)
{
    if (!drawRecorder)
        return;
    entry.kind = kind;
    if (kind == DrawRecord::Kind::Model) {
        entry.matrix = drawState.modelMatrix;
        entry.colour = drawState.vertColour;
        entry.colourMatrix = drawState.modelColourMatrix;
        entry.selectMatrix = drawState.selectMatrix;
    } else if (kind != DrawRecord::Kind::Icon && kind != DrawRecord::Kind::Text) {
        entry.matrix = drawState.trackMatrix;
        entry.colourMatrix = drawState.trackColourMatrix;
        entry.selectMatrix = drawState.indexMatrix;
    }
    entry.blend = drawState.blend;
    entry.depthWrite = drawState.depthWrite;
    entry.depthTest = drawState.depthTest;
    entry.lineWidth = drawState.lineWidth;
    drawRecorder->records.append(std::move(entry));
}

void trackOpenGLwidget::noteStep(const char *step)
{
    if (drawRecorder)
        drawRecorder->steps.append(QLatin1String(step));
}
