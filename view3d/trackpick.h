#pragma once
// Reading back the pick passes of the 3D view, as pure functions: where the pixel and the
// 5 x 5 block under the cursor lie in device pixels, how a block is clipped to the viewport,
// and how the pixels decode into an axis, the head or a tool-path segment.
#include "view3d/trackrecords.h"

#include <QtGlobal>
#include <array>

namespace trackpick {

constexpr int kBlockSide = 5;
constexpr int kBlockPixels = kBlockSide * kBlockSide;
using Pixel = std::array<quint8, 4>;           // R, G, B, A
using Block = std::array<Pixel, kBlockPixels>; // pixel i: row i / 5 from the bottom, column i % 5

struct Rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The device pixel under widget position (x, y); conversions truncate toward zero.
Rect pixelUnder(float x, float y, double dpr, int viewportHeight);
// The 5 x 5 block around widget position (x, y).
Rect blockAround(float x, float y, double dpr, int viewportHeight);
// The part of `rect` inside the viewport (x, y, width, height); empty when none.
Rect clipTo(const Rect &rect, const int viewport[4]);

// Scene pass: the first non-zero red byte in scan order, 0 when the block is empty.
int sceneHit(const Block &block);

// A tool-path pixel shows a segment when its alpha byte is 1 to 254.
bool showsSegment(const Pixel &pixel);
// Index of the first pixel that shows a segment, -1 when none does.
int firstSegmentPixel(const Block &block);

struct TrackHit {
    int w = 0;          // alpha byte
    int sequence = 0;   // N = w - 1
    int chunk = 0;      // k, among the track's chunks
    int position = 0;   // s, within the chunk
    int line = 0;       // L
};
// Decodes a tool-path pixel against the store; false when any part names nothing (alpha
// outside 1 to 254, no such record, track, chunk or segment).
bool decodeTrackPixel(const Pixel &pixel, const QVector<WorkpieceTrack> &tracks, int recordCount, TrackHit *hit);

} // namespace trackpick
