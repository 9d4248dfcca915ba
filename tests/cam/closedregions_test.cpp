/*
 * Turns small drawings into closed regions and cuts holes out of polygons, then judges the results
 * by point counts, closure, signed area and error text. Drawings are collected per layer and go
 * through extractClosedRegions with a tolerance of 0.001. Point loops become exact segments for
 * subtractHoles, while subtractIslands takes the point lists themselves. A positive signed area
 * means counterclockwise. Where a message is checked, the error stream must be captured before the
 * call that writes it.
 */
#include "cam/closedregions.h"
#include "polygonfixtures.h"
#include "streamcapture.h"

#include <gtest/gtest.h>

using namespace camtest;

namespace {

// A drawing built entity by entity, layer by layer.
class Drawing {
public:
    Drawing &line(const QString &layer, double x1, double y1, double x2, double y2)
    {
        layers[layer].append({layer, DL_LineData(x1, y1, 0, x2, y2, 0)});
        return *this;
    }
    Drawing &rectangle(const QString &layer, double x0, double y0, double x1, double y1)
    {
        // Each line starts on the exact end of the one before, so the loop closes without help
        // from the tolerance. With x0 < x1 and y0 < y1 it runs counterclockwise.
        return line(layer, x0, y0, x1, y0).line(layer, x1, y0, x1, y1).line(layer, x1, y1, x0, y1)
            .line(layer, x0, y1, x0, y0);
    }
    Drawing &circle(const QString &layer, double cx, double cy, double r)
    {
        layers[layer].append({layer, DL_CircleData(cx, cy, 0, r)});
        return *this;
    }
    QVector<ContourStruct> regions(QVector<QVector<Points>> *islands = nullptr) const
    {
        // A new handler for each call leaves the drawing unchanged, which is why this can be
        // const.
        MyDxfHandler handler;
        handler.layers = layers;
        return extractClosedRegions(handler, 0.001, 1.0, 1.0, islands);
    }

    QMap<QString, QVector<DxfEntityStruct>> layers;
};

std::vector<ExactSegment> segmentsOf(const QVector<Points> &loops)
{
    std::vector<ExactSegment> out;
    for (const Points &loop : loops) {
        for (int i = 0; i < loop.size(); ++i) {
            const QVector3D &a = loop[i];
            // The index wraps, so the last point is joined to the first. Loops must come without a
            // repeated first point, which would add a segment of length zero.
            const QVector3D &b = loop[(i + 1) % loop.size()];
            out.push_back({{a.x(), a.y()}, {b.x(), b.y()}});
        }
    }
    return out;
}

} // namespace

TEST(ClosedRegionsTest, FourLinesGiveOneCounterclockwiseClosedRegion)
{
    const QVector<ContourStruct> regions = Drawing().rectangle("0", 0, 0, 10, 5).regions();
    ASSERT_EQ(regions.size(), 1);
    const Points &outline = regions[0].points;
    // Four corners and the first one again.
    ASSERT_EQ(outline.size(), 5);
    EXPECT_EQ(outline.first(), outline.last());
    EXPECT_GT(signedArea(outline), 0.0);
    EXPECT_DOUBLE_EQ(signedArea(outline), 50.0);
    for (const QVector3D &p : outline)
        EXPECT_EQ(p.z(), 0.0f);
    EXPECT_EQ(regions[0].index, 0);
    EXPECT_TRUE(regions[0].endPoints.isEmpty());
}

TEST(ClosedRegionsTest, RegionCountsByDrawing)
{
    struct Row {
        const char *name;
        Drawing drawing;
        int regions;
        QVector<int> sizes;       // points of each region, when checked
        QVector<double> areas;    // area of each region, when checked
    };
    // Two 10 by 10 squares overlapping in 5 by 5 cover 100 + 100 - 25 = 175, and their union has 8
    // corners plus the closing point, 9 in all. A circle has 360 steps plus the closing point,
    // 361. An empty list leaves the sizes or areas of that row unchecked.
    Row rows[] = {
        {"crossing rectangles give their union", Drawing().rectangle("0", 0, 0, 10, 10).rectangle("0", 5, 5, 15, 15),
         1, {9}, {175.0}},
        {"circle inside a rectangle disappears into it", Drawing().rectangle("0", 0, 0, 100, 100).circle("0", 50, 50, 10),
         1, {5}, {10000.0}},
        {"circle on another layer is a region of its own",
         Drawing().rectangle("0", 0, 0, 100, 100).circle("1", 50, 50, 10), 2, {5, 361}, {}},
        {"open polyline encloses nothing", Drawing().line("0", 0, 0, 10, 0).line("0", 10, 0, 10, 10), 0, {}, {}},
        {"circle about (50, 50)", Drawing().circle("0", 50, 50, 10), 1, {361}, {}},
        {"circle about the origin", Drawing().circle("0", 0, 0, 10), 1, {361}, {}},
    };
    for (const Row &row : rows) {
        const QVector<ContourStruct> regions = row.drawing.regions();
        // Stops the test before the loops below can index regions that do not exist.
        ASSERT_EQ(regions.size(), row.regions) << row.name;
        for (int i = 0; i < row.sizes.size(); ++i)
            EXPECT_EQ(regions[i].points.size(), row.sizes[i]) << row.name << " region " << i;
        for (int i = 0; i < row.areas.size(); ++i)
            EXPECT_NEAR(signedArea(regions[i].points), row.areas[i], 1e-6) << row.name;
        for (int i = 0; i < regions.size(); ++i) {
            EXPECT_EQ(regions[i].index, i) << row.name;
            EXPECT_EQ(regions[i].points.first(), regions[i].points.last()) << row.name;
        }
    }
}

TEST(ClosedRegionsTest, LineEndingInsideARectangleRejectsItsFaceWithTheWarning)
{
    StreamCapture errors(std::cerr);
    // The line leaves the left edge and stops at x 4, so the boundary of the face runs out and
    // back along it and is not a simple polygon. The whole face is lost, not only the line.
    const QVector<ContourStruct> regions =
        Drawing().rectangle("0", 0, 0, 10, 10).line("0", 0, 5, 4, 5).regions();
    EXPECT_TRUE(regions.isEmpty());
    EXPECT_NE(errors.text().find("Warning: polygon is not simple after removing redundants.\n"),
              std::string::npos);
}

TEST(ClosedRegionsTest, IslandsStayBesideTheirRegionIncludingAnIslandInsideAnIsland)
{
    QVector<QVector<Points>> islands;
    const QVector<ContourStruct> regions = Drawing()
                                               .rectangle("0", 0, 0, 100, 100)
                                               .circle("0", 50, 50, 20)
                                               .circle("0", 50, 50, 5)
                                               .rectangle("1", 200, 0, 210, 10)
                                               .regions(&islands);
    ASSERT_EQ(regions.size(), 2);
    // The island lists run parallel to the regions, so the rectangle on layer 1 has an entry too,
    // an empty one. Both circles are listed flat under the first rectangle, although one lies
    // inside the other.
    ASSERT_EQ(islands.size(), 2);
    ASSERT_EQ(islands[0].size(), 2);
    EXPECT_TRUE(islands[1].isEmpty());
    for (const Points &island : islands[0]) {
        EXPECT_EQ(island.size(), 361);
        EXPECT_EQ(island.first(), island.last());
    }
}

TEST(ClosedRegionsTest, SquareWithAnIslandIsSplicedIntoOneKeyholeList)
{
    const QVector<Points> lists =
        subtractHoles(segmentsOf({rectangle(0, 0, 10, 10), rectangle(4, 4, 6, 6)}));
    ASSERT_EQ(lists.size(), 1);
    const Points &keyhole = lists[0];
    // The closed outline gives 5 points and the detour 6 more: M, three other island vertices, M
    // again and B again.
    ASSERT_EQ(keyhole.size(), 11);
    EXPECT_EQ(keyhole.first(), keyhole.last());
    // B, M, the island once round clockwise from M, M, B: no edge of the outline is lost.
    const auto onIsland = [](const QVector3D &p) {
        return (p.x() == 4 || p.x() == 6) && (p.y() == 4 || p.y() == 6);
    };
    // Starts at 1 so that keyhole[m - 1] exists.
    int m = 1;
    while (m < keyhole.size() && !onIsland(keyhole[m]))
        ++m;
    // Keeps the reads up to m + 5 inside the list; with 11 points m can be 5 at most.
    ASSERT_LE(m + 5, keyhole.size() - 1);
    const QVector3D b = keyhole[m - 1];
    EXPECT_TRUE((b.x() == 0 || b.x() == 10) && (b.y() == 0 || b.y() == 10));
    EXPECT_EQ(keyhole[m].x(), 6.0f);  // the island's rightmost vertex
    EXPECT_EQ(keyhole[m + 4], keyhole[m]);
    EXPECT_EQ(keyhole[m + 5], b);
    // B is the corner closest to M: (10, 0) for (6, 4) or (10, 10) for (6, 6), 4 away in both x
    // and y.
    EXPECT_EQ(std::hypot(b.x() - 6.0, b.y() - keyhole[m].y()), std::sqrt(16.0 + 16.0));
    const Points walk = keyhole.mid(m, 4);
    EXPECT_DOUBLE_EQ(signedArea(walk), -4.0);
    // The bridge between B and M is walked both ways and adds no area, so just the 2 by 2 island
    // is missing.
    EXPECT_NEAR(signedArea(keyhole), 100.0 - 4.0, 1e-6);
}

TEST(ClosedRegionsTest, SubtractHolesWithoutAnOuterRegionGivesOneEmptyList)
{
    StreamCapture errors(std::cerr);
    const QVector<Points> lists = subtractHoles(segmentsOf({}));
    // Empty input still gives one list, so emptiness shows in lists[0] and not in the number of
    // lists.
    ASSERT_EQ(lists.size(), 1);
    EXPECT_TRUE(lists[0].isEmpty());
    EXPECT_EQ(errors.text(), "No outer contour provided.\n");
}

TEST(ClosedRegionsTest, IslandsAreCutOutOfThePocketInPiecesWithoutHoles)
{
    const Points outline = closed(rectangle(0, 0, 100, 50));
    // One island is reversed and the other is not, so both directions have to be accepted.
    const QVector<Points> islands{reversed(closed(rectangle(20, 20, 30, 30))),
                                  closed(rectangle(60, 10, 70, 40))};
    const QVector<Points> pieces = subtractIslands(outline, islands);
    ASSERT_GE(pieces.size(), 3);
    double area = 0.0;
    for (const Points &piece : pieces) {
        EXPECT_EQ(piece.first(), piece.last());
        EXPECT_GT(signedArea(piece), 0.0);
        area += signedArea(piece);
        // A piece without holes holds no island point.
        EXPECT_FALSE(inside(QVector3D(25, 25, 0), piece));
        EXPECT_FALSE(inside(QVector3D(65, 25, 0), piece));
    }
    // The islands measure 10 by 10 and 10 by 30, which leaves 4600.
    EXPECT_NEAR(area, 5000.0 - 100.0 - 300.0, 1e-3);
}

TEST(ClosedRegionsTest, PocketOutlineThatIsNotSimpleGivesNoPieces)
{
    // The diagonals cross at (5, 5).
    const Points bowTie{{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}};
    EXPECT_TRUE(subtractIslands(bowTie, {}).isEmpty());
    // Captured only from here on, so the text compared below comes from the second call alone.
    StreamCapture errors(std::cerr);
    const QVector<Points> pieces = subtractIslands(closed(rectangle(0, 0, 10, 10)), {bowTie});
    // A bad island is reported and left out, and the pocket stays whole; a bad outline, as above,
    // gives nothing.
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_NEAR(signedArea(pieces[0]), 100.0, 1e-9);
    EXPECT_EQ(errors.text(), "Error: hole输入多边形不简单！\n");
}
