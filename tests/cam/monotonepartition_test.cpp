/*
 * Checks that a contour is cut into closed, counterclockwise pieces that are monotone in y and
 * together cover its area, and that unusable contours give no pieces. The pieces are judged by
 * these properties and not by a fixed list, so a different but valid cut still passes.
 */
#include "cam/monotonepartition.h"
#include "polygonfixtures.h"
#include "streamcapture.h"

#include <gtest/gtest.h>

using namespace camtest;

namespace {

// Every horizontal line through the piece meets its outline at most twice (strictly between
// vertex heights).
bool yMonotone(const Points &piece)
{
    for (const QVector3D &v : piece) {
        // A quarter above a vertex misses the other vertices, as these fixtures have whole-number
        // heights. For the uncut U, y = 5.25 meets four upright edges and fails.
        const double y = v.y() + 0.25;
        int crossings = 0;
        // Edges are taken from neighbouring entries, so the piece must repeat its first vertex or
        // its last edge goes uncounted.
        for (int i = 0; i + 1 < piece.size(); ++i) {
            const double a = piece[i].y();
            const double b = piece[i + 1].y();
            if ((a < y) != (b < y))
                ++crossings;
        }
        if (crossings > 2)
            return false;
    }
    return true;
}

// A U open at the top: 30 wide, 20 high, the slot 10 wide and 15 deep.
Points uShape()
{
    return {{0, 0, 0}, {30, 0, 0}, {30, 20, 0}, {20, 20, 0}, {20, 5, 0}, {10, 5, 0}, {10, 20, 0}, {0, 20, 0}};
}

} // namespace

TEST(MonotonePartitionTest, ConvexContourIsOneClosedPieceWithItsVertices)
{
    const QVector<Points> pieces = partitionMonotone(closed(rectangle(0, 0, 10, 5)));
    ASSERT_EQ(pieces.size(), 1);
    ASSERT_EQ(pieces[0].size(), 5);
    EXPECT_EQ(pieces[0].first(), pieces[0].last());
    const Points open = pieces[0].mid(0, 4);
    for (const QVector3D &p : rectangle(0, 0, 10, 5))
        EXPECT_EQ(open.count(p), 1);
}

TEST(MonotonePartitionTest, UShapeSplitsIntoMonotonePiecesOfTheSameArea)
{
    for (const Points &contour : {uShape(), reversed(uShape())}) {
        const QVector<Points> pieces = partitionMonotone(contour);
        ASSERT_GE(pieces.size(), 2);
        double area = 0.0;
        for (const Points &piece : pieces) {
            EXPECT_EQ(piece.first(), piece.last());
            EXPECT_TRUE(yMonotone(piece));
            EXPECT_GT(signedArea(piece), 0.0);
            area += signedArea(piece);
        }
        // The full 30 by 20 less the 10 by 15 slot; a lost or overlapping piece would shift the
        // sum.
        EXPECT_NEAR(area, 600.0 - 150.0, 1e-9);
    }
}

TEST(MonotonePartitionTest, ContourThatIsNotSimpleOrTooShortGivesNoPieces)
{
    StreamCapture errors(std::cerr);
    EXPECT_TRUE(partitionMonotone({{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}}).isEmpty());
    EXPECT_EQ(errors.text(), "输入多边形不是简单多边形！\n");
    EXPECT_TRUE(partitionMonotone({{0, 0, 0}, {1, 0, 0}}).isEmpty());
}
