/*
 * Stores batches of segments in chunks and writes each segment's pick colour into its vertices
 * before they are uploaded. append cuts a batch into runs of one sequence, appendSequenceRun cuts
 * those into runs of one key, and storeKeyRun fills the chunks. A track that has been written ends
 * in an open chunk with room, which the next call relies on. currentSequence carries over between
 * calls and decides whether a batch continues its track or restarts it.
 */
#include "view3d/trackstore.h"

#include <QDebug>
#include <cmath>

bool keysDiffer(const TrackKey &a, const TrackKey &b)
{
    if (a.lengthCompCode != b.lengthCompCode || a.lengthCompNumber != b.lengthCompNumber
        || a.lengthCompPlane != b.lengthCompPlane || a.workCoordinateSystem != b.workCoordinateSystem)
        return true;
    for (int axis = 0; axis < 6; ++axis) {
        // Written so that a NaN also counts as a difference.
        if (!(std::fabs(a.toolOffset[axis] - b.toolOffset[axis]) <= kKeyTolerance)
            || !(std::fabs(a.g52Offset[axis] - b.g52Offset[axis]) <= kKeyTolerance))
            return true;
    }
    return false;
}

TrackStore::TrackStore(TrackBuffers &trackBuffers, LayoutLookup lookup)
    : buffers(trackBuffers), layoutOf(std::move(lookup))
{
}

void TrackStore::append(QVector<TrackVertex> &vertices, const QVector<TrackSegment> &segments, int chunkLimit)
{
    int count = segments.size();
    // Five vertices for three segments lower count to 2, so the loops below never read past the
    // vertices.
    if (vertices.size() < kVerticesPerSegment * count) {
        qWarning("tool path: %d vertices for %d segments; the segments without vertices are dropped",
                 vertices.size(), count);
        count = vertices.size() / kVerticesPerSegment;
    }
    // Split by sequence, so a producer that mixes workpieces in one batch loses nothing.
    int first = 0;
    while (first < count) {
        int end = first + 1;
        while (end < count && segments[end].sequence == segments[first].sequence)
            ++end;
        // The sequence is used as an index into tracks, so a negative one must not get through.
        if (segments[first].sequence >= 0)
            appendSequenceRun(vertices, segments, first, end);
        else
            qWarning("tool path: segments of sequence %d dropped", segments[first].sequence);
        first = end;
    }
    applyChunkLimit(chunkLimit);
}

void TrackStore::appendSequenceRun(QVector<TrackVertex> &vertices, const QVector<TrackSegment> &segments,
                                   int first, int end)
{
    const int sequence = segments[first].sequence;
    // A batch with sequences 0, 1, 0 starts track 0 again at its third segment. The call also
    // makes sure that tracks[sequence] exists and has an open chunk, which the code below takes
    // for granted.
    if (sequence != currentSequence || sequence >= tracks.size() || tracks[sequence].chunks.isEmpty())
        beginWorkpieceTrack(segments[first]);
    currentSequence = sequence;
    // The reference is taken only now because beginWorkpieceTrack may resize tracks and move its
    // elements.
    WorkpieceTrack &track = tracks[sequence];
    int run = first;
    while (run < end) {
        int runEnd = run + 1;
        // Each segment is compared with the first of the run, not with its neighbour, so small
        // differences within the tolerance cannot add up along a run.
        while (runEnd < end && !segmentKeyDiffers(segments[runEnd], segments[run]))
            ++runEnd;
        // Only the first run may continue the open chunk; every later one has another key.
        if (run > first || chunkKeyDiffers(track.chunks.last(), segments[run]))
            newTrackChunk(track, segments[run]);
        storeKeyRun(track, vertices, segments, run, runEnd);
        run = runEnd;
    }
}

// Fills the open chunk and opens the next one with the same key whenever it becomes full, so
// the open chunk always has room.
void TrackStore::storeKeyRun(WorkpieceTrack &track, QVector<TrackVertex> &vertices,
                             const QVector<TrackSegment> &segments, int first, int end)
{
    // Adding 1 keeps sequence 0 apart from alpha 0, which the pick code reads as no segment.
    const float pickSequence = float((segments[first].sequence + 1) & 0xFF) / 255.0f;
    int next = first;
    while (next < end) {
        // Fetched anew in each pass, since newTrackChunk appends to the vector and can invalidate
        // the reference.
        TrackChunk &chunk = track.chunks.last();
        const int chunkIndex = track.chunks.size() - 1;
        const int stored = chunk.segmentCount();
        // With 2000 segments stored and 100 to add, this pass takes 48 and the next one puts 52
        // into a new chunk.
        const int count = std::min(kChunkSegments - stored, end - next);
        TrackVertex *written = vertices.data() + kVerticesPerSegment * next;
        for (int k = 0; k < count; ++k) {
            // Position 5 of chunk 1 with nothing dropped gets id 2053, stored low byte first as 5,
            // 8, 0. Both ends of the segment carry the same bytes, so the colour is constant along
            // the line.
            const int id = segmentPickId(track, chunkIndex, stored + k);
            const float index[4] = {float(id & 0xFF) / 255.0f, float((id >> 8) & 0xFF) / 255.0f,
                                    float((id >> 16) & 0xFF) / 255.0f, pickSequence};
            TrackVertex &start = written[2 * k];
            TrackVertex &finish = written[2 * k + 1];
            std::copy(index, index + 4, start.index);
            std::copy(index, index + 4, finish.index);
            TrackSegmentInfo info;
            std::copy(start.pos, start.pos + 3, info.start);
            std::copy(finish.pos, finish.pos + 3, info.end);
            info.tag = segments[next + k].tag;
            chunk.lines.append(segments[next + k].line);
            chunk.infos.append(info);
        }
        buffers.uploadVertices(chunk, stored * kVerticesPerSegment * int(sizeof(TrackVertex)), written,
                               count * kVerticesPerSegment);
        next += count;
        if (chunk.segmentCount() == kChunkSegments)
            newTrackChunk(track, segments[first]);
    }
}

void TrackStore::applyChunkLimit(int chunkLimit)
{
    if (tracks.isEmpty())
        return;
    WorkpieceTrack &newest = tracks.last();
    // The second test keeps the open chunk even when the limit is 0 or negative.
    if (newest.chunks.size() > chunkLimit && newest.chunks.size() > 1) {
        buffers.deleteChunk(newest.chunks.first());
        newest.chunks.removeFirst();
        // Counting the drop keeps the uploaded ids valid: the chunk that moves from index 1 to 0
        // is still encoded as 1.
        ++newest.droppedChunks;
    }
}

void TrackStore::beginWorkpieceTrack(const TrackSegment &segment)
{
    const int sequence = segment.sequence;
    // Skipped sequences get empty tracks, which appendSequenceRun recognises by their lack of
    // chunks.
    if (tracks.size() <= sequence)
        tracks.resize(sequence + 1);
    WorkpieceTrack &track = tracks[sequence];
    track.sequence = sequence;
    // A restarted track keeps its dropped count, so the ids of its stored segments stay unique.
    const bool fresh = track.chunks.isEmpty();
    // fresh has to be read before this call, which adds a chunk.
    newTrackChunk(track, segment);
    WorkpieceLayout layout;
    // Without a lookup or a record, the track keeps the layout values it had.
    if (layoutOf && layoutOf(sequence, &layout)) {
        std::copy(layout.offset, layout.offset + 3, track.layoutOffset);
        std::copy(layout.centre, layout.centre + 2, track.layoutCentre);
        track.layoutAngle = layout.angle;
        if (fresh)
            track.droppedChunks = 0;
    }
}

void TrackStore::newTrackChunk(WorkpieceTrack &track, const TrackSegment &segment)
{
    TrackChunk chunk;
    chunk.key = segment.key;
    // The buffers are created before the append, so the copy put into the track holds their GL
    // names.
    buffers.createChunk(chunk);
    track.chunks.append(chunk);
}

void TrackStore::clear()
{
    // The buffers are freed first, because their names are lost once tracks is emptied.
    for (WorkpieceTrack &track : tracks)
        for (TrackChunk &chunk : track.chunks)
            buffers.deleteChunk(chunk);
    tracks.clear();
    currentSequence = -1;
}
