/*
 * Computes the matrices and draw ranges for a frame's tool paths and workpiece boxes, leaving the
 * drawing to the caller. Colour matrices act on (r, g, b, 1), so a translation adds to the
 * channels and a scale multiplies them. Bounds collects vertex positions for outsideView(), which
 * rejects a box only when it is surely out of sight, and planChunk() splits a chunk into plain and
 * highlighted segments, carrying its flag from chunk to chunk.
 */
#include "view3d/trackdrawplan.h"

#include "param/paramconvert.h"
#include "view3d/constants.h"

#include <algorithm>
#include <cmath>

namespace trackdraw {

namespace {

// Adding 2 to a channel saturates it at 1 in the frame buffer.
constexpr float kSaturate = 2.0f;
// Relative to the size of the terms of a clip coordinate; single precision rounds at 6e-8.
constexpr double kViewMargin = 1e-4;

} // namespace

QMatrix4x4 pathColourMatrix(int mode)
{
    QMatrix4x4 matrix;
    if (mode == 1) {
        // The scale acts first, then the shift: green g becomes 1 - g.
        matrix.translate(0.0f, 1.0f, 0.0f);
        matrix.scale(1.0f, -1.0f, 1.0f);
    } else if (mode == 2) {
        matrix.translate(kSaturate, kSaturate, kSaturate);
    }
    return matrix;
}

QMatrix4x4 boxColourMatrix(int mode)
{
    QMatrix4x4 matrix;
    if (mode == 1)
        matrix.translate(1.0f, 0.0f, 0.0f);
    else if (mode == 2)
        matrix.translate(1.0f, 0.0f, 1.0f);
    return matrix;
}

QMatrix4x4 highlightColourMatrix(int indexInRun)
{
    QMatrix4x4 matrix;
    // The scale stands left of the shift, so it acts last and wipes out the 2 just added to green.
    // In the opposite order green would stay saturated.
    matrix.scale(1.0f, 0.0f, indexInRun % 2 == 0 ? 0.0f : 1.0f);
    matrix.translate(kSaturate, kSaturate, kSaturate);
    return matrix;
}

bool layoutApplies(const SEQUENCETEMPLATE &record)
{
    return record.toolPathType == view3d::kEditableLayoutType
           || record.toolPathType > view3d::kProgramParamLayoutType;
}

QMatrix4x4 rotationAbout(double centreX, double centreY, double degrees)
{
    QMatrix4x4 matrix;
    matrix.translate(float(centreX), float(centreY), 0.0f);
    matrix.rotate(float(degrees), 0.0f, 0.0f, 1.0f);
    matrix.translate(-float(centreX), -float(centreY), 0.0f);
    return matrix;
}

QMatrix4x4 layoutMatrix(const SEQUENCETEMPLATE &record, const WorkpieceTrack &track)
{
    QMatrix4x4 matrix;
    if (!layoutApplies(record))
        return matrix;
    matrix.translate(float(record.initialPosition[0]), float(record.initialPosition[1]),
                     float(record.initialPosition[2]));
    // Read from the right: the recorded offset and rotation are undone first, then the current
    // ones applied. With an unchanged centre, a path recorded at 30 degrees and now at 45 turns by
    // 15.
    matrix *= rotationAbout(record.rotationCentreX, record.rotationCentreY, record.rotationAngle);
    matrix *= rotationAbout(track.layoutCentre[0], track.layoutCentre[1], -track.layoutAngle);
    matrix.translate(-float(track.layoutOffset[0]), -float(track.layoutOffset[1]), -float(track.layoutOffset[2]));
    return matrix;
}

void Bounds::add(const float point[3])
{
    for (int axis = 0; axis < 3; ++axis) {
        // std::min and std::max called this way keep the old bound when the point is NaN, so the
        // flag is what records such a point.
        if (!std::isfinite(point[axis]))
            bounded = false;
        low[axis] = std::min(low[axis], point[axis]);
        high[axis] = std::max(high[axis], point[axis]);
    }
}

bool outsideView(const QMatrix4x4 &clip, const Bounds &box)
{
    if (!box.bounded)
        return false;
    for (int axis = 0; axis < 3; ++axis) {
        // An empty box still has its low bounds at +infinity and its high ones at -infinity.
        if (!(box.low[axis] <= box.high[axis]))
            return false;
    }
    const float *m = clip.constData();  // column-major
    // Planes x = w, x = -w, y = w, y = -w, z = w, z = -w: still true while every corner so far
    // lies beyond that plane.
    bool beyond[6] = {true, true, true, true, true, true};
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of `corner` pick the bounds: 5 is binary 101, so high x, low y, high z.
        const double point[4] = {(corner & 1) ? box.high[0] : box.low[0], (corner & 2) ? box.high[1] : box.low[1],
                                 (corner & 4) ? box.high[2] : box.low[2], 1.0};
        double c[4] = {};
        double size[4] = {};
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column) {
                const double term = double(m[4 * column + row]) * point[column];
                c[row] += term;
                // Large terms may cancel to a small coordinate while their rounding error stays,
                // so the margin follows the sum of magnitudes.
                size[row] += std::fabs(term);
            }
        }
        for (int axis = 0; axis < 3; ++axis) {
            const double margin = kViewMargin * (size[axis] + size[3]);
            // Comparing with w avoids a divide, so corners with zero or negative w need no special
            // case.
            beyond[2 * axis] = beyond[2 * axis] && c[axis] - c[3] > margin;
            beyond[2 * axis + 1] = beyond[2 * axis + 1] && c[axis] + c[3] < -margin;
        }
    }
    return std::any_of(beyond, beyond + 6, [](bool b) { return b; });
}

QVector<DrawRange> planChunk(QVector<int> lines, int line, bool &highlightOn)
{
    QVector<DrawRange> ranges;
    const int n = lines.size();
    if (n == 0)
        return ranges;
    const bool none = line == -1;
    // The line lies outside this chunk's span. The flag stays as it is, since another chunk may
    // hold the line.
    if ((!none && lines.first() > line) || lines.last() < line) {
        ranges.append({0, n, false});
        return ranges;
    }
    if (lines.first() < line || (lines.last() > line && !none)) {
        int a = findSortedInt(line, lines, true);
        if (a < 0)
            a = 0;
        // The line falls between two entries. Clearing the caller's flag also turns off the
        // highlight in the chunks planned after this one.
        if (lines.at(a) != line) {
            ranges.append({0, n, false});
            highlightOn = false;
            return ranges;
        }
        if (a > 0)
            ranges.append({0, a, false});
        const int b = findSortedInt(line, lines, false);
        ranges.append({a, b + 1, highlightOn});
        if (b + 1 < n)
            ranges.append({b + 1, n, false});
        return ranges;
    }
    // Either the whole chunk belongs to the line, or no line is chosen (-1) and the flag decides
    // for all its segments.
    ranges.append({0, n, highlightOn});
    return ranges;
}

} // namespace trackdraw
