/*
 * Checks the order in which contours are visited and how paths are split at corners. orderContours
 * begins at a given contour, goes on to the nearest free end, turns a contour round when its last
 * point is nearer, and then exchanges stops where that saves enough travel. orderPointLists does
 * the same for bare point lists. splitAtCorners cuts a path where its heading turns by more than a
 * threshold and stores the heading in degrees in z.
 */
#include "cam/contourordering.h"

#include <gtest/gtest.h>

namespace {

using Path = QVector<QVector3D>;

ContourStruct contour(const Path &points, int index)
{
    // The braces fill the struct by position, so a change to its field order has to be followed
    // here.
    return {{}, points, index};
}

QVector<int> indexes(const QVector<ContourStruct> &contours)
{
    // The index travels with its contour, so the result tells which input contour ended up at each
    // place.
    QVector<int> out;
    for (const ContourStruct &c : contours)
        out.append(c.index);
    return out;
}

} // namespace

TEST(ContourOrderingTest, NearerEndIsEnteredAndRecorded)
{
    const QVector<ContourStruct> input{
        contour({{0, 0, 0}, {10, 0, 0}}, 0),    // A, the start
        contour({{30, 0, 0}, {11, 0, 0}}, 1),   // B: its last point is nearest
        contour({{50, 5, 0}, {60, 5, 0}}, 2),   // C
    };
    // From (10, 0) the end (11, 0) is 1 away and (30, 0) is 20 away, so contour 1 is entered at
    // its last point and reversed.
    const QVector<ContourStruct> ordered = orderContours(input, 0, 0.001);
    ASSERT_EQ(indexes(ordered), QVector<int>({0, 1, 2}));
    EXPECT_EQ(ordered[1].points, Path({{11, 0, 0}, {30, 0, 0}}));
    // The end points are recorded after the reversal: entry first, exit second.
    EXPECT_EQ(ordered[1].endPoints, Path({{11, 0, 0}, {30, 0, 0}}));
    EXPECT_EQ(ordered[0].endPoints, Path({{0, 0, 0}, {10, 0, 0}}));
    EXPECT_EQ(input[1].points.first(), QVector3D(30, 0, 0));  // the input is untouched

    // Both ends equally far: not reversed.
    const QVector<ContourStruct> even = orderContours(
        {contour({{0, 0, 0}}, 0), contour({{0, 5, 0}, {0, -5, 0}}, 1)}, 0, 0.001);
    EXPECT_EQ(even[1].points.first(), QVector3D(0, 5, 0));
}

TEST(ContourOrderingTest, TiesGoToTheEarlierAndSwapsMustBeatTheMargin)
{
    // From 0 the greedy route takes 1, then ties -2 and 4 at 3 and takes -2 (earlier), then 4:
    // travel 10. Exchanging the second and third stop gives 8, a gain of exactly 2.
    const QVector<ContourStruct> input{
        contour({{0, 0, 0}}, 0), contour({{1, 0, 0}}, 1), contour({{-2, 0, 0}}, 2),
        contour({{4, 0, 0}}, 3)};
    // The gain has to exceed the margin, so a gain of 2 against a margin of 2 changes nothing.
    EXPECT_EQ(indexes(orderContours(input, 0, 2.0)), QVector<int>({0, 1, 2, 3}));
    // The stops 0, -2, 1, 4 cost 2 + 3 + 3 = 8.
    EXPECT_EQ(indexes(orderContours(input, 0, 1.999)), QVector<int>({0, 2, 1, 3}));

    QVector<Path> lists;
    for (const ContourStruct &c : input)
        lists.append(c.points);
    EXPECT_EQ(orderPointLists(lists, 0, 1.999),
              QVector<Path>({lists[0], lists[2], lists[1], lists[3]}));
}

TEST(ContourOrderingTest, EdgeCases)
{
    const QVector<ContourStruct> input{contour({{0, 0, 0}, {1, 0, 0}}, 0), contour({}, 1),
                                       contour({{2, 0, 0}, {3, 0, 0}}, 2)};
    // The start is a position in the input, here 0 to 2.
    EXPECT_TRUE(orderContours(input, 3, 0.001).isEmpty());
    EXPECT_TRUE(orderContours(input, -1, 0.001).isEmpty());
    EXPECT_TRUE(orderContours({}, 0, 0.001).isEmpty());
    // An empty start contour has no end to travel from.
    EXPECT_TRUE(orderContours(input, 1, 0.001).isEmpty());
    // Contours without points drop out.
    EXPECT_EQ(indexes(orderContours(input, 0, 0.001)), QVector<int>({0, 2}));
    // A single contour has no travel but still gets its end points.
    const QVector<ContourStruct> single = orderContours({input[0]}, 0, 0.001);
    ASSERT_EQ(single.size(), 1);
    EXPECT_EQ(single[0].endPoints, Path({{0, 0, 0}, {1, 0, 0}}));
}

TEST(ContourOrderingTest, SplitAtCornersTable)
{
    // A point carries the heading of the step that leaves it, and the last point repeats the one
    // before. A corner belongs to both pieces: (10, 0) ends the first with 0 and starts the second
    // with 90. Headings count from 0 up to 360, so straight down is 270. A single point has no
    // step and keeps its z.
    struct Row {
        const char *name;
        Path points;
        float threshold;
        QVector<Path> pieces;
    } rows[] = {
        {"square: each piece starts at its corner",
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}},
         10.0f,
         {{{0, 0, 0}, {10, 0, 0}}, {{10, 0, 90}, {10, 10, 90}}, {{10, 10, 180}, {0, 10, 180}}}},
        {"turn of exactly the threshold keeps one piece",
         {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}},
         90.0f,
         {{{0, 0, 0}, {10, 0, 90}, {10, 10, 90}}}},
        {"short step has heading 0",
         {{0, 10, 0}, {0, 20, 0}, {0.00005f, 20, 0}},
         10.0f,
         {{{0, 10, 90}, {0, 20, 90}}, {{0, 20, 0}, {0.00005f, 20, 0}}}},
        {"two points", {{0, 0, 7}, {0, -1, 7}}, 10.0f, {{{0, 0, 270}, {0, -1, 270}}}},
        {"one point", {{1, 2, 3}}, 10.0f, {{{1, 2, 3}}}},
        {"no points", {}, 10.0f, {{}}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(splitAtCorners(row.points, row.threshold), row.pieces) << row.name;

    // A gentle turn: one piece, z 0 then about 5.7 twice.
    const QVector<Path> gentle = splitAtCorners({{0, 0, 0}, {10, 0, 0}, {20, 1, 0}}, 10.0f);
    // The heading turns by atan(1 / 10), about 5.71 degrees, which is below the threshold of 10.
    ASSERT_EQ(gentle.size(), 1);
    ASSERT_EQ(gentle[0].size(), 3);
    EXPECT_EQ(gentle[0][0].z(), 0.0f);
    EXPECT_NEAR(gentle[0][1].z(), 5.71, 0.01);
    EXPECT_EQ(gentle[0][2].z(), gentle[0][1].z());
}
