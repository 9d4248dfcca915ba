/*
 * Checks shrinking a contour by a distance, and the path that strings the shrunken rings together,
 * on shapes whose results can be worked out by hand. Contours go in open or closed and come back
 * closed, so expected sizes count the first vertex twice. Where the start or direction is not at
 * issue, vertexSet reduces both sides to sets of x and y before comparing.
 */
#include "cam/inwardoffset.h"
#include "polygonfixtures.h"
#include "streamcapture.h"

#include <QSet>
#include <gtest/gtest.h>
#include <limits>

using namespace camtest;

namespace {

// Drops order, duplicates and z, so a closed ring equals its open form. Coordinates are compared
// as exact floats, which suits expected corners on whole numbers.
QSet<QPair<float, float>> vertexSet(const Points &points)
{
    QSet<QPair<float, float>> set;
    for (const QVector3D &p : points)
        set.insert({p.x(), p.y()});
    return set;
}

// Two 10 by 10 squares joined by a neck 2 high.
Points dumbbell()
{
    // The neck spans y = 4 to 6 between x = 10 and 20, so an inset of more than 1 pinches it shut.
    return {{0, 0, 0},   {10, 0, 0},  {10, 4, 0},  {20, 4, 0}, {20, 0, 0},  {30, 0, 0},
            {30, 10, 0}, {20, 10, 0}, {20, 6, 0},  {10, 6, 0}, {10, 10, 0}, {0, 10, 0}};
}

} // namespace

TEST(InwardOffsetTest, SquareShrinksToTheSquareInsideClosedAndAtZeroHeight)
{
    Points square = closed(rectangle(0, 0, 10, 10));
    for (QVector3D &p : square)
        p.setZ(7.0f);
    const Points result = offsetInward(square, 1.0);
    ASSERT_EQ(result.size(), 5);
    EXPECT_EQ(result.first(), result.last());
    EXPECT_EQ(vertexSet(result), vertexSet(rectangle(1, 1, 9, 9)));
    for (const QVector3D &p : result)
        EXPECT_EQ(p.z(), 0.0f);
}

TEST(InwardOffsetTest, OpenAndClosedContoursGiveTheSameOffset)
{
    const Points open = rectangle(0, 0, 10, 10);
    Points nearlyClosed = open;
    // Ends 5e-7 from the first vertex without being equal to it; it must still count as a closing
    // copy and not as a fifth corner.
    nearlyClosed.append(QVector3D(0.0000005f, 0.0f, 0.0f));
    EXPECT_EQ(offsetInward(open, 1.0), offsetInward(closed(open), 1.0));
    EXPECT_EQ(offsetInward(open, 1.0), offsetInward(nearlyClosed, 1.0));
}

TEST(InwardOffsetTest, NeckNarrowerThanTwiceTheDistanceLeavesOnePiece)
{
    // At 1.5 the neck is gone and each square keeps a side of 10 - 2 * 1.5 = 7, an area of 49. The
    // absolute value below leaves the direction of the result open.
    const Points result = offsetInward(dumbbell(), 1.5);
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(result.first(), result.last());
    // One of the two 7 by 7 squares, not both.
    EXPECT_NEAR(std::abs(signedArea(result)), 49.0, 1e-3);
}

TEST(InwardOffsetTest, BadInputGivesAnEmptyOrNormalisedResult)
{
    const Points square = rectangle(0, 0, 10, 10);
    const Points bowTie{{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}};
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Row {
        const char *name;
        Points contour;
        double d;
        bool empty;
    };
    // The square's inner radius is 5, so 5.5 leaves nothing. A repeated vertex inside the contour
    // is refused, unlike a closing copy at its end.
    const Row rows[] = {
        {"d = 0", square, 0.0, true},
        {"d < 0", square, -1.0, true},
        {"d NaN", square, nan, true},
        {"d infinite", square, inf, true},
        {"d beyond the inner radius", square, 5.5, true},
        {"self-intersecting", bowTie, 1.0, true},
        {"empty", {}, 1.0, true},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, 0.1, true},
        {"repeated vertex", {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 1.0, true},
        {"clockwise", reversed(square), 1.0, false},
    };
    for (const Row &row : rows) {
        Points result;
        EXPECT_NO_THROW(result = offsetInward(row.contour, row.d)) << row.name;
        EXPECT_EQ(result.isEmpty(), row.empty) << row.name;
    }
    // The table asks only that the clockwise square gives something; this checks that it gives the
    // right square.
    EXPECT_EQ(vertexSet(offsetInward(reversed(square), 1.0)), vertexSet(rectangle(1, 1, 9, 9)));
}

TEST(InwardOffsetTest, ConcentricRingsRunOutsideInOrInsideOut)
{
    const Points square = rectangle(0, 0, 10, 10);
    const Points path = concentricInwardPath(square, 2.0, false, false);
    // Rings at 0, 2 and 4; each later ring entered at its first vertex, which stands twice.
    ASSERT_EQ(path.size(), 5 + 6 + 6);
    EXPECT_EQ(vertexSet(path.mid(0, 5)), vertexSet(square));
    EXPECT_EQ(path[5], path[6]);
    EXPECT_EQ(vertexSet(path.mid(5, 6)), vertexSet(rectangle(2, 2, 8, 8)));
    EXPECT_EQ(vertexSet(path.mid(11, 6)), vertexSet(rectangle(4, 4, 6, 6)));

    const Points inward = concentricInwardPath(square, 2.0, false, true);
    ASSERT_EQ(inward.size(), path.size());
    EXPECT_EQ(vertexSet(inward.mid(0, 5)), vertexSet(rectangle(4, 4, 6, 6)));
    EXPECT_EQ(vertexSet(inward.mid(inward.size() - 5)), vertexSet(square));

    // The third argument reverses the run but keeps the start: the path begins and ends at
    // path[0], and its second point is path[15], the last but one of the 17.
    const Points back = concentricInwardPath(square, 2.0, true, false);
    ASSERT_EQ(back.size(), path.size());
    EXPECT_EQ(back.first(), path.first());
    EXPECT_EQ(back.last(), path.first());
    EXPECT_EQ(back[1], path[path.size() - 2]);
}

TEST(InwardOffsetTest, ConcentricPathReportsAContourThatIsNotSimple)
{
    StreamCapture errors(std::cerr);
    const Points bowTie{{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}};
    EXPECT_TRUE(concentricInwardPath(bowTie, 1.0, false, false).isEmpty());
    EXPECT_EQ(errors.text(), "输入轮廓不是简单多边形！\n");
    EXPECT_TRUE(concentricInwardPath(rectangle(0, 0, 10, 10), 0.0, false, false).isEmpty());
    EXPECT_TRUE(concentricInwardPath(rectangle(0, 0, 10, 10), -1.0, false, false).isEmpty());
}
