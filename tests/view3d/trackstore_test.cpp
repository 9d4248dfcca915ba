/*
 * Feeds batches of segments to TrackStore and checks how they are cut into tracks and chunks. A
 * batch holds two vertices for each segment; append sorts the segments by sequence into tracks,
 * opens a chunk when the key changes or 2048 segments are in, and writes pick colours into the
 * caller's vertices. RecordingBuffers takes the place of the GL side, so the tests can compare the
 * store's lists with the vertices held under a chunk's vbo. Layouts reach the store through a
 * callback that reads the fixture's map.
 */
#include "view3d/trackstore.h"
#include "viewtestsupport.h"

#include <gtest/gtest.h>
#include <cmath>
#include <map>

using viewtest::makeBatch;

namespace {

// Stands in for the GL buffers: names every chunk and keeps what was uploaded where.
class RecordingBuffers : public TrackBuffers {
public:
    // Both names come from one counter that never goes back, so a deleted chunk's name is not
    // reused. The buffer gets its full size at once, which lets uploadVertices catch writes past
    // its end.
    void createChunk(TrackChunk &chunk) override
    {
        chunk.vao = ++lastName;
        chunk.vbo = ++lastName;
        contents[chunk.vbo].resize(kChunkBytes / int(sizeof(TrackVertex)));
        ++created;
    }
    void uploadVertices(const TrackChunk &chunk, int byteOffset, const TrackVertex *first, int vertexCount) override
    {
        // An offset inside a vertex would be hidden by the division below.
        ASSERT_EQ(byteOffset % int(sizeof(TrackVertex)), 0);
        const int firstVertex = byteOffset / int(sizeof(TrackVertex));
        ASSERT_LE(firstVertex + vertexCount, contents[chunk.vbo].size()) << "upload past the chunk's buffer";
        std::copy(first, first + vertexCount, contents[chunk.vbo].begin() + firstVertex);
        ++uploads;
    }
    void deleteChunk(TrackChunk &chunk) override
    {
        contents.erase(chunk.vbo);
        ++deleted;
    }
    quint32 lastName = 0;
    int created = 0;
    int uploads = 0;
    int deleted = 0;
    std::map<quint32, QVector<TrackVertex>> contents;
};

// Turns the colour back into an id. The channels hold byte / 255 as floats, so rounding is needed
// to recover the byte; green 8 alone gives 8 x 256 = 2048.
int pickIdOf(const TrackVertex &vertex)
{
    return qRound(vertex.index[0] * 255) | qRound(vertex.index[1] * 255) << 8 | qRound(vertex.index[2] * 255) << 16;
}

class TrackStoreTest : public ::testing::Test {
protected:
    // Takes the batch by value, so the pick colours go into a copy. Tests that look at the
    // coloured vertices call store.append themselves.
    void append(viewtest::Batch batch, int chunkLimit = 1000)
    {
        store.append(batch.vertices, batch.segments, chunkLimit);
    }
    const WorkpieceTrack &track(int sequence) const { return store.workpieceTracks().at(sequence); }

    RecordingBuffers buffers;
    std::map<int, WorkpieceLayout> layouts;
    // Declared after buffers and layouts, which it refers to, and so destroyed before them. The
    // callback reads the map when it is called, so a test may change a layout between two appends.
    TrackStore store{buffers, [this](int sequence, WorkpieceLayout *layout) {
                         auto found = layouts.find(sequence);
                         if (found == layouts.end())
                             return false;
                         *layout = found->second;
                         return true;
                     }};
};

} // namespace

TEST_F(TrackStoreTest, FullChunkSpillsIntoTheNextWithTheSameKey)
{
    TrackKey key;
    key.workCoordinateSystem = 2;
    // Segment 2048 is the first that does not fit. Its id goes on counting across chunks, 1 x 2048
    // + 0, and both its vertices carry it.
    viewtest::Batch batch = makeBatch(2049, 0, key);
    store.append(batch.vertices, batch.segments, 1000);
    const WorkpieceTrack &stored = track(0);
    ASSERT_EQ(stored.chunks.size(), 2);
    EXPECT_EQ(stored.chunks[0].segmentCount(), 2048);
    EXPECT_EQ(stored.chunks[1].segmentCount(), 1);
    EXPECT_EQ(stored.chunks[1].key.workCoordinateSystem, 2);
    EXPECT_EQ(pickIdOf(batch.vertices[2 * 2048]), 2048) << "the caller's vertices carry their pick colours";
    const QVector<TrackVertex> &second = buffers.contents[stored.chunks[1].vbo];
    EXPECT_EQ(pickIdOf(second[0]), 2048);
    EXPECT_EQ(pickIdOf(second[1]), 2048);
    EXPECT_FLOAT_EQ(second[0].index[3], 1.0f / 255.0f) << "alpha carries sequence + 1";
    EXPECT_EQ(stored.chunks[1].lines, QVector<int>{2048});
    EXPECT_FLOAT_EQ(stored.chunks[1].infos[0].end[0], 2049.0f);
}

TEST_F(TrackStoreTest, ExactlyFullChunkLeavesAnEmptyOpenChunk)
{
    TrackKey key;
    key.lengthCompNumber = 7;
    // 2000 + 48 fill the chunk exactly, and the next one is opened at once with the same key,
    // before any segment needs it.
    append(makeBatch(2000, 0, key));
    append(makeBatch(48, 0, key, 2000));
    const WorkpieceTrack &stored = track(0);
    ASSERT_EQ(stored.chunks.size(), 2);
    EXPECT_EQ(stored.chunks[0].segmentCount(), 2048) << "equal keys keep filling the same chunk";
    EXPECT_EQ(stored.chunks[1].segmentCount(), 0);
    EXPECT_EQ(stored.chunks[1].key.lengthCompNumber, 7);
    const QVector<TrackVertex> &first = buffers.contents[stored.chunks[0].vbo];
    EXPECT_EQ(pickIdOf(first[2 * 2047]), 2047) << "the second call wrote behind the first";
    // makeBatch starts each batch at x = 0, so the second one ends at 48, not at 2048.
    EXPECT_FLOAT_EQ(first[2 * 2047 + 1].pos[0], 48.0f);
}

TEST_F(TrackStoreTest, KeyChangesOpenChunksWithinTolerance)
{
    struct Row {
        const char *name;
        double toolOffsetChange;
        int chunks;
    } rows[] = {{"1e-10 keeps the chunk", 1e-10, 1}, {"1e-8 opens one", 1e-8, 2}, {"NaN opens one", std::nan(""), 2}};
    for (const Row &row : rows) {
        RecordingBuffers rowBuffers;
        TrackStore rowStore(rowBuffers);
        TrackKey key;
        key.toolOffset[2] = 5.0;
        viewtest::Batch batch = makeBatch(3, 0, key);
        // Only the third segment differs. Ordered comparisons with NaN are false, so a plain
        // "difference > tolerance" test would miss the last row.
        batch.segments[2].key.toolOffset[2] += row.toolOffsetChange;
        rowStore.append(batch.vertices, batch.segments, 1000);
        EXPECT_EQ(rowStore.workpieceTracks().at(0).chunks.size(), row.chunks) << row.name;
    }
}

TEST_F(TrackStoreTest, NewKeyOnANewCallOpensAChunkDespiteRoom)
{
    append(makeBatch(5));
    TrackKey other;
    other.g52Offset[0] = 1.0;
    append(makeBatch(1, 0, other));
    ASSERT_EQ(track(0).chunks.size(), 2);
    EXPECT_EQ(track(0).chunks[1].segmentCount(), 1);
}

TEST_F(TrackStoreTest, ChunkLimitDropsTheOldestAndKeepsIds)
{
    // 4106 segments need three chunks. The dropped count is added to a chunk's index, so the first
    // remaining chunk keeps id (1 + 0) x 2048 and agrees with the colours already uploaded.
    append(makeBatch(2048 + 2048 + 10), 2);
    const WorkpieceTrack &stored = track(0);
    ASSERT_EQ(stored.chunks.size(), 2) << "a third chunk drops the first";
    EXPECT_EQ(stored.droppedChunks, 1);
    EXPECT_EQ(buffers.deleted, 1);
    EXPECT_EQ(stored.chunks[0].lines.first(), 2048);
    EXPECT_EQ(segmentPickId(stored, 0, 0), 2048);
    EXPECT_EQ(pickIdOf(buffers.contents[stored.chunks[1].vbo][0]), 4096);

    // The equal key joins the open chunk at position 10. The limit of 0 drops the other chunk, yet
    // the open one's ids still start at (2 + 0) x 2048 = 4096.
    append(makeBatch(1, 0, {}, 9999), 0);
    EXPECT_EQ(track(0).chunks.size(), 1) << "a limit below 1 still keeps the open chunk";
    EXPECT_EQ(track(0).droppedChunks, 2);
    EXPECT_EQ(pickIdOf(buffers.contents[track(0).chunks[0].vbo][2 * 10]), 4096 + 10);
}

TEST_F(TrackStoreTest, SequenceOnEmptyStoreCreatesEntriesUpToIt)
{
    // A track's index is its sequence, so 0 to 2 must exist, empty, for 3 to have its place.
    layouts[3] = WorkpieceLayout{{1.0, 2.0, 3.0}, {4.0, 5.0}, 30.0};
    append(makeBatch(2, 3));
    ASSERT_EQ(store.workpieceTracks().size(), 4);
    for (int sequence = 0; sequence < 3; ++sequence)
        EXPECT_TRUE(track(sequence).chunks.isEmpty()) << sequence;
    EXPECT_EQ(track(3).sequence, 3);
    EXPECT_EQ(track(3).chunks[0].segmentCount(), 2);
    EXPECT_DOUBLE_EQ(track(3).layoutOffset[2], 3.0);
    EXPECT_DOUBLE_EQ(track(3).layoutCentre[1], 5.0);
    EXPECT_DOUBLE_EQ(track(3).layoutAngle, 30.0);
    EXPECT_FLOAT_EQ(buffers.contents[track(3).chunks[0].vbo][0].index[3], 4.0f / 255.0f);
}

TEST_F(TrackStoreTest, LowerSequenceWritesIntoItsOwnTrack)
{
    append(makeBatch(4, 1));
    append(makeBatch(3, 2));
    layouts[1] = WorkpieceLayout{{7.0, 0.0, 0.0}, {0.0, 0.0}, 0.0};
    // Key and room would let the old chunk go on; going back from sequence 2 to 1 is what opens a
    // new one.
    append(makeBatch(2, 1, {}, 100));
    EXPECT_EQ(track(2).chunks.last().segmentCount(), 3) << "the later workpiece's path is untouched";
    ASSERT_EQ(track(1).chunks.size(), 2) << "the earlier workpiece's track restarts";
    EXPECT_EQ(track(1).chunks[1].lines, (QVector<int>{100, 101}));
    EXPECT_DOUBLE_EQ(track(1).layoutOffset[0], 7.0) << "layout copied again";

    append(makeBatch(1, 1, {}, 102));
    EXPECT_EQ(track(1).chunks.size(), 2) << "the same sequence again continues its chunk";
}

TEST_F(TrackStoreTest, MixedSequencesInOneCallAreSplit)
{
    viewtest::Batch batch = makeBatch(5, 0);
    // Segments 2 to 4 move to sequence 1, where the first of them is chunk 0, position 0, id 0.
    for (int k = 2; k < 5; ++k)
        batch.segments[k].sequence = 1;
    store.append(batch.vertices, batch.segments, 1000);
    EXPECT_EQ(track(0).chunks[0].lines, (QVector<int>{0, 1}));
    EXPECT_EQ(track(1).chunks[0].lines, (QVector<int>{2, 3, 4}));
    EXPECT_EQ(pickIdOf(batch.vertices[2 * 2]), 0) << "ids count within the segment's own track";
}

TEST_F(TrackStoreTest, BadBatchesAreCutNotFollowed)
{
    viewtest::Batch batch = makeBatch(4);
    batch.vertices.resize(5);  // vertices for two whole segments only
    batch.segments[0].sequence = -1;
    store.append(batch.vertices, batch.segments, 1000);
    ASSERT_EQ(store.workpieceTracks().size(), 1);
    EXPECT_EQ(track(0).chunks[0].lines, QVector<int>{1}) << "negative sequence and segments without vertices dropped";
}

TEST_F(TrackStoreTest, ClearFreesEveryChunk)
{
    store.clear();
    EXPECT_EQ(buffers.deleted, 0);
    append(makeBatch(3, 0));
    // Sequence 2 also creates an empty track 1, so clear meets a track without chunks.
    append(makeBatch(3, 2));
    store.clear();
    EXPECT_TRUE(store.workpieceTracks().isEmpty());
    EXPECT_EQ(buffers.deleted, buffers.created);
    EXPECT_TRUE(buffers.contents.empty());
    append(makeBatch(1, 0));
    EXPECT_EQ(track(0).chunks.size(), 1) << "a cleared store starts over";
}
