/*
 * Turns a cursor position into the device pixels to read, and the bytes read back into a hit.
 * Rectangles from pixelUnder or blockAround can be cut to the viewport by clipTo. sceneHit and
 * firstSegmentPixel scan a block, and decodeTrackPixel looks one pixel up in the stored tracks. No
 * state is kept between calls.
 */
#include "view3d/trackpick.h"

#include <algorithm>

namespace trackpick {

namespace {

constexpr int kHalfBlock = 2;
// Shift and mask undo segmentPickId and must match kChunkSegments = 2048: id 5000 gives chunk 2
// and position 904.
constexpr int kChunkShift = 11;
constexpr int kPositionMask = 0x7FF;

} // namespace

Rect pixelUnder(float x, float y, double dpr, int viewportHeight)
{
    return {int(double(x) * dpr), int(double(viewportHeight) - double(y) * dpr), 1, 1};
}

Rect blockAround(float x, float y, double dpr, int viewportHeight)
{
    // Widget y runs down and the rectangle's y runs up, so its bottom edge comes from y + 2. At
    // dpr 1, y = 100 in a height of 600 gives 498.
    return {int(double(x - kHalfBlock) * dpr), int(double(viewportHeight) - double(y + kHalfBlock) * dpr),
            kBlockSide, kBlockSide};
}

Rect clipTo(const Rect &rect, const int viewport[4])
{
    const int x0 = std::max(rect.x, viewport[0]);
    const int y0 = std::max(rect.y, viewport[1]);
    const int x1 = std::min(rect.x + rect.width, viewport[0] + viewport[2]);
    const int y1 = std::min(rect.y + rect.height, viewport[1] + viewport[3]);
    if (x1 <= x0 || y1 <= y0)
        return {x0, y0, 0, 0};
    return {x0, y0, x1 - x0, y1 - y0};
}

int sceneHit(const Block &block)
{
    for (const Pixel &pixel : block) {
        if (pixel[0] != 0)
            return pixel[0];
    }
    return 0;
}

bool showsSegment(const Pixel &pixel)
{
    return pixel[3] >= 1 && pixel[3] <= 254;
}

int firstSegmentPixel(const Block &block)
{
    for (int i = 0; i < kBlockPixels; ++i) {
        if (showsSegment(block[size_t(i)]))
            return i;
    }
    return -1;
}

bool decodeTrackPixel(const Pixel &pixel, const QVector<WorkpieceTrack> &tracks, int recordCount, TrackHit *hit)
{
    if (!showsSegment(pixel))
        return false;
    const int w = pixel[3];
    const int n = w - 1;
    if (n >= recordCount || n >= tracks.size())
        return false;
    const WorkpieceTrack &track = tracks.at(n);
    const int id = pixel[2] * 65536 + pixel[1] * 256 + pixel[0];
    // The id counts dropped chunks too; a negative result means the segment's chunk has since been
    // removed.
    const int chunk = (id >> kChunkShift) - track.droppedChunks;
    if (chunk < 0 || chunk >= track.chunks.size())
        return false;
    const int position = id & kPositionMask;
    const TrackChunk &stored = track.chunks.at(chunk);
    if (position >= stored.lines.size() || position >= stored.infos.size())
        return false;
    hit->w = w;
    hit->sequence = n;
    hit->chunk = chunk;
    hit->position = position;
    hit->line = stored.lines.at(position);
    return true;
}

} // namespace trackpick
