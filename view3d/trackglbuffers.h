#pragma once
// The tool-path store's buffers in the view's GL context: one vertex array and one buffer per
// chunk, laid out for the tool-path program's three vertex inputs.
#include "view3d/trackdrawplan.h"
#include "view3d/trackstore.h"

#include <QHash>
#include <QOpenGLExtraFunctions>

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

private:
    QOpenGLShaderProgram *program;
    QHash<quint32, trackdraw::Bounds> chunkBounds;  // by buffer name
};
