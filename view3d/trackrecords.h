#pragma once
// Records of the tool path: what producers hand over (TrackSegment with two TrackVertex
// records) and how the store keeps it (TrackChunk per buffer, WorkpieceTrack per sequence).
#include <QVector>
#include <QtGlobal>

struct TrackVertex {
    float pos[3] = {};
    float colour[3] = {};   // r, g, b in 0..1
    float index[4] = {};    // pick colour: id bytes and sequence; the store fills it
};
static_assert(sizeof(TrackVertex) == 40, "a track vertex is 40 bytes in the GL buffer");

// The coordinate state a segment was produced under. Chunks are cut where it changes so the
// frame can place each chunk by the offsets of its own segments.
struct TrackKey {
    qint32 lengthCompCode = 0;       // #324 item 6
    qint32 lengthCompNumber = 0;     // #324 item 7
    qint32 lengthCompPlane = 0;      // #324 item 5 (0 G17, 1 G18, 2 G19)
    qint32 workCoordinateSystem = 0; // #324 item 4 (0 G92, 1 G54 .. 6 G59)
    double toolOffset[6] = {};       // X..C, mm or degrees
    double g52Offset[6] = {};        // X..C, mm or degrees
};

struct TrackSegment {
    qint32 sequence = 0;   // workpiece sequence index
    qint32 line = 0;       // program line, or the producer's element number
    qint64 tag = -1;
    TrackKey key;
};

struct TrackSegmentInfo {
    float start[3] = {};
    float end[3] = {};
    qint64 tag = -1;
};

constexpr int kChunkSegments = 2048;
constexpr int kVerticesPerSegment = 2;
constexpr int kChunkBytes = kChunkSegments * kVerticesPerSegment * int(sizeof(TrackVertex));  // 163,840
constexpr double kKeyTolerance = 1e-9;

struct TrackChunk {
    quint32 vao = 0;   // GL names, owned by the view's context
    quint32 vbo = 0;
    QVector<int> lines;
    QVector<TrackSegmentInfo> infos;
    TrackKey key;

    int segmentCount() const { return lines.size(); }
};

struct WorkpieceTrack {
    QVector<TrackChunk> chunks;  // the last one is the open chunk
    int sequence = 0;
    double layoutOffset[3] = {};  // workpiece layout when the track (re)started
    double layoutCentre[2] = {};
    double layoutAngle = 0.0;     // degrees
    int droppedChunks = 0;        // removed from the front by the chunk limit
};

// Equal keys: the four integers equal and every double within 1e-9.
bool keysDiffer(const TrackKey &a, const TrackKey &b);
inline bool chunkKeyDiffers(const TrackChunk &chunk, const TrackSegment &segment)
{
    return keysDiffer(chunk.key, segment.key);
}
inline bool segmentKeyDiffers(const TrackSegment &a, const TrackSegment &b)
{
    return keysDiffer(a.key, b.key);
}

// Pick id of the segment at `position` of chunk `chunkIndex`; stable when front chunks drop.
inline int segmentPickId(const WorkpieceTrack &track, int chunkIndex, int position)
{
    return ((chunkIndex + track.droppedChunks) * kChunkSegments + position) & 0xFFFFFF;
}
