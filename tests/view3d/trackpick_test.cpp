// Reading back the pick passes: where the pixel and the block lie, clipping to the viewport,
// and the decoding of the scene and tool-path pixels.
#include "view3d/trackpick.h"

#include <gtest/gtest.h>

using trackpick::Pixel;

namespace {

// Tracks 0..n with `chunks` chunks of `segments` segments each; line = 100 * chunk + position.
QVector<WorkpieceTrack> tracks(int count, int chunks, int segments, int dropped = 0)
{
    QVector<WorkpieceTrack> result(count);
    for (int t = 0; t < count; ++t) {
        result[t].sequence = t;
        result[t].droppedChunks = dropped;
        for (int c = 0; c < chunks; ++c) {
            TrackChunk chunk;
            for (int s = 0; s < segments; ++s) {
                chunk.lines.append(100 * c + s);
                chunk.infos.append(TrackSegmentInfo());
            }
            result[t].chunks.append(chunk);
        }
    }
    return result;
}

// Packs the id with its lowest byte in red: 6149 = 24 x 256 + 5 gives red 5, green 24, blue 0.
Pixel pixelOf(int id, int alpha)
{
    return {quint8(id & 0xFF), quint8((id >> 8) & 0xFF), quint8((id >> 16) & 0xFF), quint8(alpha)};
}

} // namespace

TEST(TrackPickTest, DecodesTheSegmentAfterDroppedChunks)
{
    const QVector<WorkpieceTrack> store = tracks(3, 2, 10, 3);
    trackpick::TrackHit hit;
    // A track that lost 3 chunks: position 5 of its first remaining chunk carries 3 x 2048 + 5.
    ASSERT_TRUE(trackpick::decodeTrackPixel(pixelOf(6149, 3), store, 3, &hit));
    EXPECT_EQ(hit.w, 3);
    EXPECT_EQ(hit.sequence, 2);
    EXPECT_EQ(hit.chunk, 0);
    EXPECT_EQ(hit.position, 5);
    EXPECT_EQ(hit.line, 5);
    ASSERT_TRUE(trackpick::decodeTrackPixel(pixelOf(4 * 2048 + 9, 1), store, 3, &hit));
    EXPECT_EQ(hit.line, 109);
}

TEST(TrackPickTest, PixelsThatNameNothingDecodeToNothing)
{
    // This store answers to alpha 1 to 3, chunk numbers 3 and 4 and positions 0 to 9. Each row
    // breaks one condition: alpha 4 asks for sequence 3, and its 10 records leave the absent track
    // as the only reason to refuse.
    const QVector<WorkpieceTrack> store = tracks(3, 2, 10, 3);
    const struct {
        const char *name;
        Pixel pixel;
        int records;
    } rows[] = {
        {"alpha 0, background", pixelOf(6149, 0), 3},
        {"alpha 255, the opaque clear colour", pixelOf(6149, 255), 3},
        {"no record for the sequence", pixelOf(6149, 3), 2},
        {"no track for the sequence", pixelOf(6149, 4), 10},
        {"a chunk already dropped", pixelOf(2 * 2048, 1), 3},
        {"a chunk beyond the track", pixelOf(5 * 2048, 1), 3},
        {"a position beyond the chunk", pixelOf(3 * 2048 + 10, 1), 3},
    };
    for (const auto &row : rows) {
        trackpick::TrackHit hit;
        EXPECT_FALSE(trackpick::decodeTrackPixel(row.pixel, store, row.records, &hit)) << row.name;
    }
}

TEST(TrackPickTest, Sequence254CannotBePickedAnd253Can)
{
    // With 300 tracks and 300 records, alpha alone decides: sequence 253 gives 254, but 254 gives
    // 255 and 255 wraps to 0, the values of opaque and background pixels.
    const QVector<WorkpieceTrack> store = tracks(300, 1, 1);
    // The store writes (sequence + 1) modulo 256 as alpha.
    trackpick::TrackHit hit;
    EXPECT_TRUE(trackpick::decodeTrackPixel(pixelOf(0, (253 + 1) % 256), store, 300, &hit));
    EXPECT_EQ(hit.sequence, 253);
    EXPECT_FALSE(trackpick::decodeTrackPixel(pixelOf(0, (254 + 1) % 256), store, 300, &hit));
    EXPECT_FALSE(trackpick::decodeTrackPixel(pixelOf(0, (255 + 1) % 256), store, 300, &hit));
}

TEST(TrackPickTest, BlockScansFindTheFirstHit)
{
    trackpick::Block block{};
    EXPECT_EQ(trackpick::sceneHit(block), 0);
    EXPECT_EQ(trackpick::firstSegmentPixel(block), -1);
    // Index 7 comes before index 12 in the scan, so red 4 wins over the smaller 1.
    block[7] = {4, 0, 0, 255};
    block[12] = {1, 0, 0, 255};
    EXPECT_EQ(trackpick::sceneHit(block), 4) << "scan order, not the smallest value";
    EXPECT_EQ(trackpick::firstSegmentPixel(block), -1) << "opaque pixels show no segment";
    block[9] = {0, 0, 0, 2};
    EXPECT_EQ(trackpick::firstSegmentPixel(block), 9);
}

TEST(TrackPickTest, ReadPlacesFollowTheCursorAndTheScreenRatio)
{
    // Rows count from the bottom: row 20 from the top of 300 is 300 - 1 - 20 = 279.
    const trackpick::Rect pixel = trackpick::pixelUnder(10.7f, 20.2f, 1.0, 300);
    EXPECT_EQ(pixel.x, 10);
    EXPECT_EQ(pixel.y, 279);
    // The expected corner has a margin of 2 taken before the ratio of 2: (10 - 2) x 2 = 16 and 600
    // - (20 + 2) x 2 = 556. The size is not scaled.
    const trackpick::Rect block = trackpick::blockAround(10.0f, 20.0f, 2.0, 600);
    EXPECT_EQ(block.x, 16);
    EXPECT_EQ(block.y, 556);
    EXPECT_EQ(block.width, 5);
    EXPECT_EQ(block.height, 5);
}

TEST(TrackPickTest, ReadsOutsideTheViewportAreClipped)
{
    // Clipping moves the corner and shortens the sides: x from -2 to 2 keeps 0 to 2, width 3, and
    // y from -3 to 1 keeps 0 and 1, height 2.
    const int viewport[4] = {0, 0, 400, 300};
    const struct {
        const char *name;
        trackpick::Rect wanted;
        trackpick::Rect clipped;
    } rows[] = {
        {"inside", {10, 10, 5, 5}, {10, 10, 5, 5}},
        {"over the left and bottom edges", {-2, -3, 5, 5}, {0, 0, 3, 2}},
        {"over the right and top edges", {398, 297, 5, 5}, {398, 297, 2, 3}},
        {"wholly outside", {500, 10, 5, 5}, {500, 10, 0, 0}},
    };
    for (const auto &row : rows) {
        const trackpick::Rect got = trackpick::clipTo(row.wanted, viewport);
        EXPECT_EQ(got.width, row.clipped.width) << row.name;
        EXPECT_EQ(got.height, row.clipped.height) << row.name;
        // For an empty result only the size is compared, as its corner places nothing.
        if (row.clipped.width > 0) {
            EXPECT_EQ(got.x, row.clipped.x) << row.name;
            EXPECT_EQ(got.y, row.clipped.y) << row.name;
        }
    }
}
