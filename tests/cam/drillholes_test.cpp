/*
 * Collects the circles of a drawing as drill holes, filtered by comparing the radius with a limit.
 * The type number selects the comparison, and each hole gets a centre, an index and a closed
 * outline.
 */
#include "cam/drillholes.h"
#include "dxfdrawing.h"
#include "dxfreading.h"

#include <gtest/gtest.h>

using namespace camtest;

TEST(DrillHolesTest, CirclesPassTheRadiusComparison)
{
    DxfDrawing d;
    // Only circles count, so the arc and the polyline give no hole. The circle of radius 3 appears
    // because its block is inserted; the one of radius 1 sits in a block that is not.
    d.layerTable({"0"}).beginSection("BLOCKS").beginBlock("UNUSED", 0, 0).circle(0, 0, 1)
        .endBlock().beginBlock("PLACED", 0, 0).circle(0, 0, 3).endBlock().endSection()
        .beginSection("ENTITIES").circle(1, 2, 2).arc(0, 0, 5, 0, 90).lwpolyline({{0, 0}, {1, 0}}, 1)
        .circle(-4, 5, 20).insert("PLACED", 50, 50, 1, 1, 0).endSection();
    const auto handler = readDrawing(d.finish());

    // Type 0 ignores the limit. At limit 3, type 2 leaves out the radius 3 and type 4 keeps it.
    struct Row {
        double limit;
        unsigned type;
        QVector<double> radii;
    } rows[] = {
        {10, 0, {2, 20, 3}}, {10, 1, {2, 3}}, {2, 3, {2}}, {3, 2, {20}},
        {3, 4, {20, 3}},     {10, 5, {}},
    };
    for (const Row &row : rows) {
        const QVector<DrillHoleStruct> holes = collectDrillHoles(*handler, row.limit, row.type);
        QVector<double> radii;
        for (int i = 0; i < holes.size(); ++i) {
            radii.append(holes[i].radius);
            // Holes are numbered after filtering, without gaps.
            EXPECT_EQ(holes[i].index, i);
        }
        EXPECT_EQ(radii, row.radii) << "type " << row.type << " limit " << row.limit;
    }

    const QVector<DrillHoleStruct> holes = collectDrillHoles(*handler, 10, 0);
    EXPECT_EQ(holes[0].center, QVector3D(1, 2, 0));
    EXPECT_EQ(holes[2].center, QVector3D(50, 50, 0));
    // 72 steps of 5 degrees and the first point again.
    ASSERT_EQ(holes[0].outline.size(), 73);
    EXPECT_EQ(holes[0].outline.first(), QVector3D(3, 2, 0));
    EXPECT_EQ(holes[0].outline.last(), holes[0].outline.first());
    EXPECT_NEAR(holes[0].outline[18].x(), 1, 1e-6);  // 90 degrees after 18 steps of 5
    EXPECT_NEAR(holes[0].outline[18].y(), 4, 1e-6);
}

TEST(DrillHolesTest, DrawingWithoutCirclesHasNoHoles)
{
    DxfDrawing d;
    d.beginSection("ENTITIES").line(0, 0, 1, 1).endSection();
    EXPECT_TRUE(collectDrillHoles(*readDrawing(d.finish()), 10, 0).isEmpty());
    // Type 7 lies outside the 0 to 5 used above and gives false.
    EXPECT_FALSE(radiusPasses(2, 10, 7));
}
