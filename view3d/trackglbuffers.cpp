#include "view3d/trackglbuffers.h"

#include <QOpenGLShaderProgram>
#include <cstddef>

TrackGlBuffers::TrackGlBuffers(QOpenGLShaderProgram *trackProgram) : program(trackProgram)
{
    initializeOpenGLFunctions();
}

// Allocated once at full size: appending only fills sub-ranges and never copies old segments.
void TrackGlBuffers::createChunk(TrackChunk &chunk)
{
    GLuint vao = 0;
    GLuint vbo = 0;
    glGenVertexArrays(1, &vao);
    glBindVertexArray(vao);
    glGenBuffers(1, &vbo);
    glBindBuffer(GL_ARRAY_BUFFER, vbo);
    glBufferData(GL_ARRAY_BUFFER, kChunkBytes, nullptr, GL_STATIC_DRAW);
    constexpr int stride = int(sizeof(TrackVertex));
    program->setAttributeBuffer("posAttr", GL_FLOAT, int(offsetof(TrackVertex, pos)), 3, stride);
    program->setAttributeBuffer("colAttr", GL_FLOAT, int(offsetof(TrackVertex, colour)), 3, stride);
    program->setAttributeBuffer("indexAttr", GL_FLOAT, int(offsetof(TrackVertex, index)), 4, stride);
    program->enableAttributeArray("posAttr");
    program->enableAttributeArray("colAttr");
    program->enableAttributeArray("indexAttr");
    chunk.vao = vao;
    chunk.vbo = vbo;
    chunkBounds.insert(vbo, trackdraw::Bounds());
}

void TrackGlBuffers::uploadVertices(const TrackChunk &chunk, int byteOffset, const TrackVertex *first,
                                    int vertexCount)
{
    glBindVertexArray(chunk.vao);
    glBindBuffer(GL_ARRAY_BUFFER, chunk.vbo);
    glBufferSubData(GL_ARRAY_BUFFER, byteOffset, vertexCount * GLsizeiptr(sizeof(TrackVertex)), first);
    const auto box = chunkBounds.find(chunk.vbo);
    if (box == chunkBounds.end())
        return;
    for (int k = 0; k < vertexCount; ++k)
        box->add(first[k].pos);
}

void TrackGlBuffers::deleteChunk(TrackChunk &chunk)
{
    GLuint vao = chunk.vao;
    GLuint vbo = chunk.vbo;
    chunkBounds.remove(vbo);
    glBindVertexArray(vao);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(1, &vbo);
    glDeleteVertexArrays(1, &vao);
    glBindVertexArray(0);
    chunk.vao = 0;
    chunk.vbo = 0;
}

trackdraw::Bounds TrackGlBuffers::bounds(const TrackChunk &chunk) const
{
    trackdraw::Bounds unbounded;
    unbounded.bounded = false;
    return chunkBounds.value(chunk.vbo, unbounded);
}
