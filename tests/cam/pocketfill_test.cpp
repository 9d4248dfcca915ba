#include "cam/pocketfill.h"
#include "polygonfixtures.h"
#include "streamcapture.h"

#include <gtest/gtest.h>
#include <limits>

using namespace camtest;

TEST(PocketFillTest, RectangleFillsLineByLineAndEndsWithALoopFromTheLastLine)
{
    StreamCapture out(std::cout);
    const Points fill = zigzagPocketFill(rectangle(0, 0, 100, 35), 10.0);
    const Points expected{
        {0, 0, 0},    {100, 0, 0},  {100, 0, 0},  {100, 10, 0}, {100, 10, 0}, {0, 10, 0},
        {0, 20, 0},   {0, 20, 0},   {100, 20, 0}, {100, 30, 0}, {100, 30, 0}, {0, 30, 0},
        // the loop round the outline, from its point nearest to (0, 30)
        {0, 30, 0},   {0, 20, 0},   {0, 10, 0},   {0, 0, 0},    {100, 0, 0},  {100, 0, 0},
        {100, 10, 0}, {100, 20, 0}, {100, 30, 0}, {100, 35, 0}, {0, 35, 0},   {0, 30, 0}};
    EXPECT_EQ(fill, expected);
    // Only the line on the bottom edge meets the outline at other than two points.
    EXPECT_EQ(out.text(), "xxxx4\n");
    EXPECT_EQ(zigzagPocketFill(closed(rectangle(0, 0, 100, 35)), 10.0), fill);
}

TEST(PocketFillTest, LineThatFindsNoPairLeavesTheLaterLinesAtTheirOwnHeights)
{
    // Up here single precision has steps of 1/256: the crossing of the second scan line is
    // stored 0.0015 away from it and not found, the third and fourth are found.
    StreamCapture out(std::cout);
    const Points fill = zigzagPocketFill(rectangle(0, 40000, 100, 40035), 10.0015);
    EXPECT_EQ(out.text(), "xxxx4\nxxxx0\n");
    ASSERT_GE(fill.size(), 6);
    EXPECT_EQ(fill[0].y(), 40000.0f);
    const int second = fill.indexOf(QVector3D(0, float(40000.0 + 2 * 10.0015), 0));
    ASSERT_GE(second, 0);
    EXPECT_EQ(fill[second - 1], QVector3D(100, float(40000.0 + 2 * 10.0015), 0));
    // No line was cut at the height of the second scan line.
    for (int i = 1; i < fill.size(); ++i)
        EXPECT_FALSE(fill[i].y() == 40010.0f && fill[i - 1].y() == 40010.0f) << i;
}

TEST(PocketFillTest, FillOfAShapeStaysInsideAndReachesEveryLine)
{
    // A counterclockwise triangle: the first line stands at its single lowest vertex.
    const Points triangle{{0, 0, 0}, {40, 30, 0}, {-40, 30, 0}};
    StreamCapture out(std::cout);
    const Points fill = zigzagPocketFill(triangle, 10.0);
    ASSERT_GE(fill.size(), 2);
    EXPECT_EQ(fill[0], QVector3D(0, 0, 0));
    EXPECT_EQ(fill[1], QVector3D(0, 0, 0));
    for (const QVector3D &p : fill)
        EXPECT_TRUE(inside(p, triangle) || pathDistance(p, closed(triangle)) < 1e-4);
    // Lines at 0, 10, 20 and 30; the one at 30 lies on the top edge.
    EXPECT_EQ(out.text(), "xxxx3\n");
}

TEST(PocketFillTest, DegenerateInputGivesAnEmptyPath)
{
    const Points square = rectangle(0, 0, 10, 10);
    EXPECT_TRUE(zigzagPocketFill(square, 0.0).isEmpty());
    EXPECT_TRUE(zigzagPocketFill(square, -1.0).isEmpty());
    EXPECT_TRUE(zigzagPocketFill(square, std::numeric_limits<double>::quiet_NaN()).isEmpty());
    EXPECT_TRUE(zigzagPocketFill({{0, 0, 0}, {10, 0, 0}}, 1.0).isEmpty());
    EXPECT_TRUE(zigzagPocketFill({}, 1.0).isEmpty());
}

TEST(PocketFillTest, ClipInsertsTheCrossingsAndClosesTheResult)
{
    struct Row {
        const char *name;
        Points polyline;
        double y0;
        Points expected;
    };
    const Row rows[] = {
        {"one point", {{1, 1, 0}}, 1.0, {{1, 1, 0}}},
        {"triangle", closed({{0, 0, 0}, {10, 0, 0}, {5, 10, 0}}), 5.0,
         {{0, 0, 0}, {10, 0, 0}, {7.5, 5, 0}, {5, 10, 0}, {2.5, 5, 0}, {0, 0, 0}}},
        {"no crossing, closed on the way", {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}, 20.0,
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}},
        {"crossing at a vertex is not doubled", {{0, 0, 0}, {10, 5, 0}, {0, 10, 0}}, 5.0,
         {{0, 0, 0}, {10, 5, 0}, {0, 10, 0}, {0, 0, 0}}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(clipPolylineAt(row.polyline, row.y0, 0.001), row.expected) << row.name;
}

TEST(PocketFillTest, BoundaryPathTakesTheShorterWayAndTheForwardOneOnATie)
{
    const Points square = rectangle(0, 0, 10, 10);
    EXPECT_EQ(boundaryPathBetween(square, {0, 0, 0}, {10, 10, 0}),
              (Points{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}}));
    EXPECT_EQ(boundaryPathBetween(square, {0, 0, 0}, {0, 10, 0}),
              (Points{{0, 0, 0}, {0, 0, 0}, {0, 10, 0}}));
    // The ends are replaced by A and B themselves.
    EXPECT_EQ(boundaryPathBetween(square, {0.5, 0, 0}, {10, 9, 0}),
              (Points{{0.5, 0, 0}, {10, 0, 0}, {10, 9, 0}}));
    EXPECT_TRUE(boundaryPathBetween({}, {0, 0, 0}, {1, 1, 0}).isEmpty());
}
