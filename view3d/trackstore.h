#pragma once
// The tool-path store: segments kept per workpiece sequence in fixed-size chunks, a new chunk
// wherever the recorded coordinate state changes. It holds no GL state of its own: the
// buffers are made, filled and freed through a TrackBuffers given by the view, so the
// store's rules run without a GL context.
#include "view3d/trackrecords.h"

#include <functional>

// The GL side of the store. Every call happens with the view's context current.
class TrackBuffers {
public:
    virtual ~TrackBuffers() = default;
    // Names the chunk's vertex array and buffer, allocated at kChunkBytes without data.
    virtual void createChunk(TrackChunk &chunk) = 0;
    // Copies `vertexCount` vertices to byte `byteOffset` of the chunk's buffer.
    virtual void uploadVertices(const TrackChunk &chunk, int byteOffset, const TrackVertex *first,
                                int vertexCount) = 0;
    virtual void deleteChunk(TrackChunk &chunk) = 0;
};

// Layout of a workpiece's record in the machining file set; false when there is none.
struct WorkpieceLayout {
    double offset[3] = {};
    double centre[2] = {};
    double angle = 0.0;
};
using LayoutLookup = std::function<bool(int sequence, WorkpieceLayout *layout)>;

class TrackStore {
public:
    explicit TrackStore(TrackBuffers &buffers, LayoutLookup layoutOf = {});

    // Appends segment k with vertices 2k and 2k + 1, filling their pick colours. Consecutive
    // segments of one sequence go to that sequence's track; a sequence other than the one
    // written last restarts its track (new chunk, layout copied again). `chunkLimit` bounds
    // the chunks of the newest track: at most one old chunk is dropped per call.
    void append(QVector<TrackVertex> &vertices, const QVector<TrackSegment> &segments, int chunkLimit);
    // Frees every chunk and empties the store.
    void clear();

    void beginWorkpieceTrack(const TrackSegment &segment);
    void newTrackChunk(WorkpieceTrack &track, const TrackSegment &segment);

    const QVector<WorkpieceTrack> &workpieceTracks() const { return tracks; }

private:
    void appendSequenceRun(QVector<TrackVertex> &vertices, const QVector<TrackSegment> &segments,
                           int first, int end);
    void storeKeyRun(WorkpieceTrack &track, QVector<TrackVertex> &vertices,
                     const QVector<TrackSegment> &segments, int first, int end);
    void applyChunkLimit(int chunkLimit);

    TrackBuffers &buffers;
    LayoutLookup layoutOf;
    QVector<WorkpieceTrack> tracks;
    int currentSequence = -1;  // the sequence written last; -1 while empty
};
