#pragma once
// The tool-path store's buffers in the view's GL context: one vertex array and one buffer per
// chunk, laid out for the tool-path program's three vertex inputs, and beside them a second
// pair that holds the chunk's segments as line strips for the frame.
#include "view3d/trackdrawplan.h"
#include "view3d/trackstore.h"

#include <QHash>
#include <QOpenGLExtraFunctions>
#include <QVector>
#include <vector>

class QOpenGLShaderProgram;

class TrackGlBuffers : public TrackBuffers, protected QOpenGLExtraFunctions {
public:
    // Resolves its GL functions from the current context; `program` is the tool-path program.
    explicit TrackGlBuffers(QOpenGLShaderProgram *program);

    void createChunk(TrackChunk &chunk) override;
    void uploadVertices(const TrackChunk &chunk, int byteOffset, const TrackVertex *first,
                        int vertexCount) override;
    void deleteChunk(TrackChunk &chunk) override;

    // The box around the positions uploaded to the chunk; unbounded for a chunk it does not hold.
    trackdraw::Bounds bounds(const TrackChunk &chunk) const;

    // Draws segments [first, end) of the chunk from its strip buffer with the bound tool-path
    // program, and gives the pick input its default value back. The pixels are those of the
    // segment pairs: every line is drawn from the very same vertex values in the same order,
    // and the pick colour, which the frame's index matrix reduces to alpha, is held at the
    // chunk's own pick sequence. False, with nothing drawn, where the range is not held as
    // strips or is so broken up that strips would not save work.
    bool drawStrips(const TrackChunk &chunk, int first, int end);

private:
    // A vertex of the strip buffer: what the frame reads of a segment end.
    struct StripVertex {
        float pos[3];
        float colour[3];
    };
    // Segments from `firstSegment` on, up to the next run, are drawn through consecutive
    // vertices from `firstVertex` on.
    struct StripRun {
        int firstSegment;
        int firstVertex;
    };
    struct ChunkGl {
        trackdraw::Bounds bounds;
        quint32 stripVao = 0;
        quint32 stripVbo = 0;
        QVector<StripRun> runs;
        int segments = 0;        // uploaded in order so far
        int stripVertices = 0;
        bool stripsValid = true; // false once an upload could not be followed as strips
        float pickSequence = 0.0f;
        StripVertex last{};
    };
    void appendStrips(ChunkGl &gl, int firstSegment, const TrackVertex *first, int segmentCount);

    QOpenGLShaderProgram *program;
    int indexAttrLocation = -1;
    void (QOPENGLF_APIENTRYP multiDrawArrays)(GLenum, const GLint *, const GLsizei *, GLsizei) = nullptr;
    QHash<quint32, ChunkGl> chunks;  // by buffer name
    std::vector<GLint> drawFirsts;   // kept between draws to spare allocations
    std::vector<GLsizei> drawCounts;
};
