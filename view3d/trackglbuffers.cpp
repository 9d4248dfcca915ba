/*
 * Keeps each tool-path chunk in GL twice: as the segment pairs handed in, and as line strips in
 * which a segment starting at the last one's end shares its vertex. An upload fills the pair
 * buffer, widens the chunk's box and, if it continues exactly where the previous one stopped,
 * extends the strips; the first that does not fit turns strips off for that chunk for good.
 * Drawing picks the runs covering the wanted segments, or returns false before touching GL.
 * Per-chunk state is hashed by the pair buffer's name.
 */
#include "view3d/trackglbuffers.h"

#include "view3d/constants.h"

#include <QOpenGLContext>
#include <QOpenGLShaderProgram>
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace {

bool sameBits(const float *a, const float *b, int count)
{
    return std::memcmp(a, b, size_t(count) * sizeof(float)) == 0;
}

} // namespace

TrackGlBuffers::TrackGlBuffers(QOpenGLShaderProgram *trackProgram) : program(trackProgram)
{
    initializeOpenGLFunctions();
    indexAttrLocation = program->attributeLocation("indexAttr");
    // Qt's extra functions lack this call, so it is looked up by name; if it stays null,
    // drawStrips issues one glDrawArrays per run.
    if (QOpenGLContext *context = QOpenGLContext::currentContext())
        multiDrawArrays = reinterpret_cast<decltype(multiDrawArrays)>(context->getProcAddress("glMultiDrawArrays"));
}

// Allocated once at full size: appending only fills sub-ranges and never copies old segments.
// The strip buffer has room for two vertices a segment, its size when no segment joins the last.
void TrackGlBuffers::createChunk(TrackChunk &chunk)
{
    // A vertex array over a new buffer of `bytes`, with position and colour attributes bound.
    const auto makeArray = [this](GLuint &vao, GLuint &vbo, GLsizeiptr bytes, int stride, int posOffset,
                                  int colourOffset) {
        glGenVertexArrays(1, &vao);
        glBindVertexArray(vao);
        glGenBuffers(1, &vbo);
        glBindBuffer(GL_ARRAY_BUFFER, vbo);
        glBufferData(GL_ARRAY_BUFFER, bytes, nullptr, GL_STATIC_DRAW);
        program->setAttributeBuffer("posAttr", GL_FLOAT, posOffset, 3, stride);
        program->setAttributeBuffer("colAttr", GL_FLOAT, colourOffset, 3, stride);
        program->enableAttributeArray("posAttr");
        program->enableAttributeArray("colAttr");
    };

    GLuint vao = 0;
    GLuint vbo = 0;
    constexpr int stride = int(sizeof(TrackVertex));
    makeArray(vao, vbo, kChunkBytes, stride, int(offsetof(TrackVertex, pos)), int(offsetof(TrackVertex, colour)));
    // Applies to the pair array, which makeArray left bound, so it must come before the strip
    // array is made. The strip array has no indexAttr array; drawStrips sets that input as a
    // constant.
    program->setAttributeBuffer("indexAttr", GL_FLOAT, int(offsetof(TrackVertex, index)), 4, stride);
    program->enableAttributeArray("indexAttr");

    ChunkGl gl;
    GLuint stripVao = 0;
    GLuint stripVbo = 0;
    makeArray(stripVao, stripVbo, kChunkSegments * kVerticesPerSegment * GLsizeiptr(sizeof(StripVertex)),
              int(sizeof(StripVertex)), int(offsetof(StripVertex, pos)), int(offsetof(StripVertex, colour)));
    glBindVertexArray(0);
    gl.stripVao = stripVao;
    gl.stripVbo = stripVbo;

    chunk.vao = vao;
    chunk.vbo = vbo;
    chunks.insert(vbo, gl);
}

void TrackGlBuffers::uploadVertices(const TrackChunk &chunk, int byteOffset, const TrackVertex *first,
                                    int vertexCount)
{
    glBindVertexArray(chunk.vao);
    glBindBuffer(GL_ARRAY_BUFFER, chunk.vbo);
    glBufferSubData(GL_ARRAY_BUFFER, byteOffset, vertexCount * GLsizeiptr(sizeof(TrackVertex)), first);
    glBindVertexArray(0);
    const auto gl = chunks.find(chunk.vbo);
    if (gl == chunks.end())
        return;
    for (int k = 0; k < vertexCount; ++k)
        gl->bounds.add(first[k].pos);
    constexpr int segmentBytes = kVerticesPerSegment * int(sizeof(TrackVertex));
    // Strips grow only at their end and by whole segments. With 10 segments held, an upload must
    // begin at segment 10: at 9 it would rewrite a vertex that may be shared, at 11 it would leave
    // a gap.
    if (byteOffset % segmentBytes != 0 || vertexCount % kVerticesPerSegment != 0
        || byteOffset / segmentBytes != gl->segments)
        gl->stripsValid = false;
    if (gl->stripsValid)
        appendStrips(*gl, byteOffset / segmentBytes, first, vertexCount / kVerticesPerSegment);
}

// A segment whose start has the bits of the last vertex (position and colour) continues the
// run with its end alone; any other starts a run. Equal bits give the shader equal inputs, so
// the shared vertex comes out exactly as either of the two it stands for.
void TrackGlBuffers::appendStrips(ChunkGl &gl, int firstSegment, const TrackVertex *first, int segmentCount)
{
    if (firstSegment == 0 && segmentCount > 0)
        gl.pickSequence = first[0].index[3];
    QVector<StripVertex> added;
    added.reserve(kVerticesPerSegment * segmentCount);
    auto stripVertex = [](const TrackVertex &v) {
        StripVertex s;
        std::copy(v.pos, v.pos + 3, s.pos);
        std::copy(v.colour, v.colour + 3, s.colour);
        return s;
    };
    for (int k = 0; k < segmentCount; ++k) {
        const TrackVertex &start = first[kVerticesPerSegment * k];
        const TrackVertex &end = first[kVerticesPerSegment * k + 1];
        // Strips get one pick value for the whole chunk, so a vertex with another value rules them
        // out. Runs and last may be partly advanced by then, but stripsValid keeps later appends
        // and draws from using them.
        if (!sameBits(&start.index[3], &gl.pickSequence, 1) || !sameBits(&end.index[3], &gl.pickSequence, 1)) {
            gl.stripsValid = false;
            return;
        }
        // For the chunk's very first segment, last is all zeros and stands for no stored vertex;
        // without the count check a black path starting at the origin would join it.
        const bool joins = gl.segments + k > 0 && sameBits(start.pos, gl.last.pos, 3)
                           && sameBits(start.colour, gl.last.colour, 3);
        if (!joins) {
            // Segments A-B, B-C and D-E in one colour store A B C D E with the runs {0, 0} and {2,
            // 3}: the second run starts at segment 2, vertex 3.
            gl.runs.append({firstSegment + k, gl.stripVertices + added.size()});
            added.append(stripVertex(start));
        }
        gl.last = stripVertex(end);
        added.append(gl.last);
    }
    glBindBuffer(GL_ARRAY_BUFFER, gl.stripVbo);
    glBufferSubData(GL_ARRAY_BUFFER, gl.stripVertices * GLsizeiptr(sizeof(StripVertex)),
                    added.size() * GLsizeiptr(sizeof(StripVertex)), added.constData());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    gl.stripVertices += added.size();
    gl.segments += segmentCount;
}

void TrackGlBuffers::deleteChunk(TrackChunk &chunk)
{
    GLuint vao = chunk.vao;
    GLuint vbo = chunk.vbo;
    const auto gl = chunks.find(vbo);
    if (gl != chunks.end()) {
        GLuint stripVao = gl->stripVao;
        GLuint stripVbo = gl->stripVbo;
        glDeleteBuffers(1, &stripVbo);
        glDeleteVertexArrays(1, &stripVao);
        chunks.erase(gl);
    }
    // GL detaches a deleted buffer only from the vertex array bound at that moment, so the chunk's
    // array is bound first.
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
    const auto gl = chunks.constFind(chunk.vbo);
    if (gl != chunks.constEnd())
        return gl->bounds;
    trackdraw::Bounds unbounded;
    unbounded.bounded = false;
    return unbounded;
}

bool TrackGlBuffers::drawStrips(const TrackChunk &chunk, int first, int end)
{
    const auto gl = chunks.constFind(chunk.vbo);
    if (gl == chunks.constEnd() || !gl->stripsValid || indexAttrLocation < 0 || first < 0 || end > gl->segments
        || first >= end)
        return false;
    const QVector<StripRun> &runs = gl->runs;
    // Runs ascend by segment, so the one holding `first` precedes the first run that starts after
    // it. With runs at 0 and 2, first = 1 finds the run at 2 and steps back to 0.
    auto run = std::upper_bound(runs.begin(), runs.end(), first,
                                [](int segment, const StripRun &r) { return segment < r.firstSegment; });
    if (run == runs.begin())
        return false;
    --run;
    drawFirsts.clear();
    drawCounts.clear();
    for (; run != runs.end() && run->firstSegment < end; ++run) {
        const int runEnd = run + 1 != runs.end() ? (run + 1)->firstSegment : gl->segments;
        const int from = std::max(first, run->firstSegment);
        const int to = std::min(end, runEnd);
        // Within a run, segments and vertices advance together, and n segments take n + 1
        // vertices. A run {4, 7} cut to segments 6 up to but excluding 9 gives first vertex 9 and
        // count 4.
        drawFirsts.push_back(run->firstVertex + (from - run->firstSegment));
        drawCounts.push_back(to - from + 1);
        // Checked per piece, so a badly broken range is given up early. Were the minimum 4, three
        // pieces over 10 segments would give 12 > 10 and stop.
        if (int(drawFirsts.size()) * view3d::kMinAverageStripRun > end - first)
            return false;
    }
    glVertexAttrib4f(GLuint(indexAttrLocation), 0.0f, 0.0f, 0.0f, gl->pickSequence);
    glBindVertexArray(gl->stripVao);
    if (multiDrawArrays) {
        multiDrawArrays(GL_LINE_STRIP, drawFirsts.data(), drawCounts.data(), GLsizei(drawFirsts.size()));
    } else {
        for (size_t k = 0; k < drawFirsts.size(); ++k)
            glDrawArrays(GL_LINE_STRIP, drawFirsts[k], drawCounts[k]);
    }
    glBindVertexArray(0);
    // Back to GL's initial value, which the boxes and grids read while no array feeds the input.
    glVertexAttrib4f(GLuint(indexAttrLocation), 0.0f, 0.0f, 0.0f, 1.0f);
    return true;
}
