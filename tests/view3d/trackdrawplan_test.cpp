/*
 * Checks the planning functions behind the tool-path drawing on plain values, without a GL
 * context. They split a chunk of segments into plain and highlighted ranges, recolour a path
 * through a matrix, move a recorded path to its workpiece's present layout and decide whether a
 * bounding box can be left out of a frame. The highlight flag is state that passes from one chunk
 * to the next, so its value after the call is checked along with the ranges.
 */
#include "view3d/trackdrawplan.h"

#include <gtest/gtest.h>
#include <limits>

using trackdraw::DrawRange;

namespace {

// The fourth component is 1, so the last column of the matrix can add a constant to a colour.
// Clamping to 0..1 gives the value a normalised colour buffer would keep, so a matrix may
// overshoot and still pass.
QVector3D shade(const QMatrix4x4 &matrix, const QVector3D &colour)
{
    const QVector4D out = matrix * QVector4D(colour, 1.0f);
    auto clamp = [](float v) { return std::max(0.0f, std::min(v, 1.0f)); };
    return QVector3D(clamp(out.x()), clamp(out.y()), clamp(out.z()));
}

} // namespace

TEST(TrackDrawPlanTest, HighlightRangesAroundTheLine)
{
    struct Row {
        const char *name;
        QVector<int> lines;
        int line;
        bool flagIn;
        QVector<DrawRange> ranges;
        bool flagOut;
    } rows[] = {
        {"line inside, flag on", {10, 11, 11, 12, 13}, 11, true,
         {{0, 1, false}, {1, 3, true}, {3, 5, false}}, true},
        {"line inside, flag off", {10, 11, 11, 12, 13}, 11, false,
         {{0, 1, false}, {1, 3, false}, {3, 5, false}}, false},
        {"line between two segments", {10, 12}, 11, true, {{0, 2, false}}, false},
        {"chunk after the line", {20, 21}, 11, true, {{0, 2, false}}, true},
        {"chunk before the line", {1, 2}, 11, true, {{0, 2, false}}, true},
        {"every segment carries the line", {11, 11}, 11, true, {{0, 2, true}}, true},
        {"no line, flag on: whole chunk", {3, 4, 5}, -1, true, {{0, 3, true}}, true},
        {"no line, flag off", {3, 4, 5}, -1, false, {{0, 3, false}}, false},
        {"line first", {11, 12}, 11, true, {{0, 1, true}, {1, 2, false}}, true},
        {"line last", {10, 11}, 11, true, {{0, 1, false}, {1, 2, true}}, true},
        {"empty chunk", {}, 11, true, {}, true},
    };
    for (const Row &row : rows) {
        // planChunk changes the flag through its argument, so it gets a copy and the row keeps its
        // input.
        bool flag = row.flagIn;
        EXPECT_EQ(trackdraw::planChunk(row.lines, row.line, flag), row.ranges) << row.name;
        EXPECT_EQ(flag, row.flagOut) << row.name;
    }
}

TEST(TrackDrawPlanTest, ColourMatrices)
{
    // The argument picks the colour scheme. Pure red and pure green go in, so a result shows one
    // column of the matrix plus its constant part.
    const QVector3D red(1, 0, 0), green(0, 1, 0);
    EXPECT_EQ(shade(trackdraw::pathColourMatrix(0), red), red);
    EXPECT_EQ(shade(trackdraw::pathColourMatrix(1), red), QVector3D(1, 1, 0)) << "red turns yellow";
    EXPECT_EQ(shade(trackdraw::pathColourMatrix(1), green), QVector3D(0, 0, 0)) << "green turns black";
    EXPECT_EQ(shade(trackdraw::pathColourMatrix(2), green), QVector3D(1, 1, 1));
    EXPECT_EQ(shade(trackdraw::highlightColourMatrix(0), green), red);
    EXPECT_EQ(shade(trackdraw::highlightColourMatrix(1), green), QVector3D(1, 0, 1));
    EXPECT_EQ(shade(trackdraw::highlightColourMatrix(2), green), red);
    EXPECT_EQ(shade(trackdraw::boxColourMatrix(1), green), QVector3D(1, 1, 0));
    EXPECT_EQ(shade(trackdraw::boxColourMatrix(2), green), QVector3D(1, 1, 1));
    EXPECT_EQ(shade(trackdraw::boxColourMatrix(2), red), QVector3D(1, 0, 1));
}

TEST(TrackDrawPlanTest, LayoutMatrixMovesAPathWithItsWorkpiece)
{
    WorkpieceTrack track;
    track.layoutOffset[0] = 5;
    SEQUENCETEMPLATE record;
    record.initialPosition[0] = 15;
    record.rotationAngle = 90;
    record.toolPathType = 0;
    // With type 0 the result is the identity although both the offset (5 against 15) and the
    // rotation (90) differ from the recording.
    EXPECT_TRUE(trackdraw::layoutMatrix(record, track).isIdentity()) << "field 13 = 0: where it was recorded";
    record.toolPathType = 6001;
    EXPECT_FALSE(trackdraw::layoutMatrix(record, track).isIdentity());
    record.toolPathType = 1;
    // Recorded at offset 5: a point at x 5 + 1 sits 1 right of the old origin; the new layout
    // puts it 1 along +Y (turned by 90 degrees) from offset 15.
    const QVector3D moved = trackdraw::layoutMatrix(record, track).map(QVector3D(6, 0, 0));
    EXPECT_NEAR(moved.x(), 15.0f, 1e-5f);
    EXPECT_NEAR(moved.y(), 1.0f, 1e-5f);

    // The pivot is (10, 0), so a point 1 to its right ends 1 above it, at (10, 1).
    const QVector3D turned = trackdraw::rotationAbout(10, 0, 90).map(QVector3D(11, 0, 0));
    EXPECT_NEAR(turned.x(), 10.0f, 1e-5f);
    EXPECT_NEAR(turned.y(), 1.0f, 1e-5f);
}

TEST(TrackDrawPlanTest, OutsideViewOnlyBeyondOnePlaneOfTheViewVolume)
{
    // The camera of this matrix looks along -Z with planes at 0.1 and 100, so positive z lies
    // behind it and z -200 beyond the far plane.
    QMatrix4x4 perspective;
    perspective.perspective(45.0f, 1.0f, 0.1f, 100.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row {
        const char *name;
        QMatrix4x4 clip;
        QVector<QVector3D> points;
        bool outside;
    } rows[] = {
        {"inside", QMatrix4x4(), {{-0.5f, -0.5f, -0.5f}, {0.5f, 0.5f, 0.5f}}, false},
        {"right of the view", QMatrix4x4(), {{2, 0, 0}, {3, 0.5f, 0}}, true},
        {"below the view", QMatrix4x4(), {{-3, -3, 0}, {3, -2, 0}}, true},
        {"reaching into the view", QMatrix4x4(), {{0.5f, 0, 0}, {3, 0, 0}}, false},
        {"on the edge", QMatrix4x4(), {{1, 0, 0}, {2, 0, 0}}, false},
        {"across a corner, beyond two planes", QMatrix4x4(), {{0.9f, 0.9f, 0}, {3, 3, 0}}, false},
        {"in front of the camera", perspective, {{-1, -1, -5}, {1, 1, -4}}, false},
        {"behind the camera", perspective, {{-1, -1, 1}, {1, 1, 2}}, true},
        {"beyond the far plane", perspective, {{-1, -1, -300}, {1, 1, -200}}, true},
        {"no point", QMatrix4x4(), {}, false},
        {"a point that is not finite", QMatrix4x4(), {{2, 0, 0}, {nan, 0, 0}}, false},
    };
    for (const Row &row : rows) {
        // The box grows with each added point; with none added it stays empty, and an empty box
        // must not be reported as outside.
        trackdraw::Bounds box;
        for (const QVector3D &point : row.points) {
            const float xyz[3] = {point.x(), point.y(), point.z()};
            box.add(xyz);
        }
        EXPECT_EQ(trackdraw::outsideView(row.clip, box), row.outside) << row.name;
    }
    // With a sound identity matrix the point at x 5 would count as outside, so the false result
    // can come just from the NaN entry. Drawing too much is the harmless side to err on.
    QMatrix4x4 broken;
    broken(0, 0) = nan;
    trackdraw::Bounds box;
    const float far[3] = {5, 0, 0};
    box.add(far);
    EXPECT_FALSE(trackdraw::outsideView(broken, box)) << "a matrix that is not finite decides nothing";
}
