/*
 * Checks the float arrays returned by the geometry builders without a window or a GL context. The
 * point grid is read as six floats per point, position then colour, and the box as three floats
 * per corner, four corners per face. The grid's three point groups differ by colour, so counting
 * colours shows how many points each group added, while checks on single indices pin the order.
 */
#include "view3d/primitivegeometry.h"

#include <QVector3D>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// Points of the lattice counted by colour.
struct Counts {
    int yellow = 0, red = 0, green = 0;
};

// A point of another colour is counted nowhere; the size check in the test, 6 + 4 + 12 = 22
// points, is what would reveal it.
Counts countColours(const QVector<float> &points)
{
    Counts counts;
    for (int i = 0; i + 5 < points.size(); i += 6) {
        const QVector3D colour(points[i + 3], points[i + 4], points[i + 5]);
        if (colour == QVector3D(1, 1, 0))
            ++counts.yellow;
        else if (colour == QVector3D(1, 0, 0))
            ++counts.red;
        else if (colour == QVector3D(0, 1, 0))
            ++counts.green;
    }
    return counts;
}

} // namespace

TEST(PrimitiveGeometryTest, PointGridCountsAndPlaces)
{
    // With step 10, x takes the values 0 and 10, y takes 0, 10 and 20, and z just 0.
    const QVector<float> points = primitivegeometry::pointGrid(0, 0, 0, 10, 20, 0, 10);
    const Counts counts = countColours(points);
    EXPECT_EQ(counts.yellow, 6) << "2 x 3 at x 0 and x 10 for each y";
    EXPECT_EQ(counts.red, 4) << "2 x 2 at y 0 and y 20 for each x";
    EXPECT_EQ(counts.green, 12) << "3 x 2 x 2 at z 0, both ends coincide";
    EXPECT_EQ(points.size(), 22 * 6);
    // Index 6 is the x of the second record and index 13 (2 * 6 + 1) the y of the third, so both x
    // ends are written before y advances.
    EXPECT_EQ(points[6], 10.0f) << "the second yellow point is the x 10 end";
    EXPECT_EQ(points[13], 10.0f) << "the third lies at y 10";
}

TEST(PrimitiveGeometryTest, PointGridRefusesStepsAndCountsItCannotDraw)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The last row asks for about 1e12 steps along x, more than an int can count, so the refusal
    // has to come before any storage is sized.
    struct Row {
        const char *name;
        float x1, step;
    } rows[] = {
        {"zero step", 10, 0},       {"negative step", 10, -1}, {"NaN step", 10, nan},
        {"infinite corner", inf, 10}, {"NaN corner", nan, 10},  {"too many points", 1e9f, 1e-3f},
    };
    for (const Row &row : rows)
        EXPECT_TRUE(primitivegeometry::pointGrid(0, 0, 0, row.x1, 10, 10, row.step).isEmpty()) << row.name;
}

TEST(PrimitiveGeometryTest, BoxFacesInOrder)
{
    // The arguments come in min, max pairs per axis: x 1 to 2, y 3 to 4, z 5 to 6.
    const QVector<float> corners = primitivegeometry::boxCorners(1, 2, 3, 4, 5, 6);
    ASSERT_EQ(corners.size(), 24 * 3);
    // Face f starts at corner 4 * f, so corner 8 opens face 2 and corner 20 opens face 5.
    for (int corner = 0; corner < 4; ++corner) {
        EXPECT_EQ(corners[corner * 3 + 2], 5.0f) << "face 0 lies at z min";
        EXPECT_EQ(corners[(4 + corner) * 3 + 2], 6.0f) << "face 1 at z max";
        EXPECT_EQ(corners[(8 + corner) * 3], 1.0f) << "face 2 at x min";
        EXPECT_EQ(corners[(20 + corner) * 3 + 1], 4.0f) << "face 5 at y max";
    }
}
