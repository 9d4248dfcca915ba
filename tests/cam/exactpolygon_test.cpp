/*
 * Checks the clean-up, orienting and circle building of exact CGAL polygons by sending small
 * shapes through them and reading the vertices back as doubles. polygonOf turns coordinate pairs
 * into a polygon and verticesOf turns it back, so an expectation is a plain list compared in
 * order. The clean-up and boundary functions edit their polygon in place, which is why the table
 * loops work on a copy of the row's input.
 */
#include "cam/exactpolygon.h"
#include "streamcapture.h"

#include <gtest/gtest.h>

using namespace camtest;

namespace {

CgalPolygon polygonOf(std::initializer_list<std::pair<double, double>> points)
{
    CgalPolygon polygon;
    for (const auto &p : points)
        polygon.push_back(CgalPoint(p.first, p.second));
    return polygon;
}

std::vector<std::pair<double, double>> verticesOf(const CgalPolygon &polygon)
{
    std::vector<std::pair<double, double>> out;
    for (auto v = polygon.vertices_begin(); v != polygon.vertices_end(); ++v)
        out.emplace_back(CGAL::to_double(v->x()), CGAL::to_double(v->y()));
    return out;
}

} // namespace

TEST(ExactPolygonTest, RemoveRedundantVerticesTable)
{
    using V = std::vector<std::pair<double, double>>;
    struct Row {
        const char *name;
        CgalPolygon input;
        V expected;
    };
    // Vertices are compared exactly and in order. In the 1e-12 row the third vertex lies about
    // 1e-13 from the second, so it goes and the earlier one stays at exactly x = 1. Four equal
    // vertices leave nothing, while a lone vertex stays.
    const Row rows[] = {
        {"repeated first", polygonOf({{0, 0}, {0, 0}, {1, 0}, {1, 1}}), V{{0, 0}, {1, 0}, {1, 1}}},
        // The first vertex goes, erased against the wrapped-around last.
        {"closing copy", polygonOf({{0, 0}, {1, 0}, {1, 1}, {0, 0}}), V{{1, 0}, {1, 1}, {0, 0}}},
        {"all coincident", polygonOf({{2, 2}, {2, 2}, {2, 2}, {2, 2}}), V{}},
        {"within 1e-12", polygonOf({{0, 0}, {1, 0}, {1 + 1e-13, 0}, {1, 1}}), V{{0, 0}, {1, 0}, {1, 1}}},
        {"single vertex kept", polygonOf({{3, 4}}), V{{3, 4}}},
        {"distinct kept", polygonOf({{0, 0}, {1, 0}, {0, 1}}), V{{0, 0}, {1, 0}, {0, 1}}},
    };
    for (const Row &row : rows) {
        CgalPolygon polygon = row.input;
        removeRedundantVertices(polygon, 1e-12);
        EXPECT_EQ(verticesOf(polygon), row.expected) << row.name;
    }
}

TEST(ExactPolygonTest, BoundariesAreOrientedWithTheirFirstVertexKept)
{
    CgalPolygon outer = polygonOf({{0, 0}, {0, 1}, {1, 1}, {1, 0}});  // clockwise
    ASSERT_TRUE(prepareOuterBoundary(outer));
    EXPECT_EQ(outer.orientation(), CGAL::COUNTERCLOCKWISE);
    // Turning the order round must not move the start: (0, 0), (0, 1), (1, 1), (1, 0) has to
    // become (0, 0), (1, 0), (1, 1), (0, 1).
    EXPECT_EQ(verticesOf(outer).front(), std::make_pair(0.0, 0.0));

    CgalPolygon hole = polygonOf({{0, 0}, {1, 0}, {1, 1}, {0, 1}});  // counterclockwise
    ASSERT_TRUE(prepareHoleBoundary(hole));
    EXPECT_EQ(hole.orientation(), CGAL::CLOCKWISE);
    EXPECT_EQ(verticesOf(hole).front(), std::make_pair(0.0, 0.0));
}

TEST(ExactPolygonTest, BoundariesThatAreNotSimpleOrTooSmallAreRejectedWithTheWarning)
{
    struct Row {
        const char *name;
        CgalPolygon input;
        bool outer;
        const char *warning;
    };
    // In the bow tie the edges (0, 0)-(1, 1) and (1, 0)-(0, 1) cross at (0.5, 0.5). The last row
    // starts with two vertices and is refused silently, whereas three that shrink to two bring the
    // warning.
    const Row rows[] = {
        {"bow tie outer", polygonOf({{0, 0}, {1, 1}, {1, 0}, {0, 1}}), true,
         "Warning: polygon is not simple after removing redundants.\n"},
        {"bow tie hole", polygonOf({{0, 0}, {1, 1}, {1, 0}, {0, 1}}), false, "Warning: hole not simple.\n"},
        // Cleaning leaves two vertices: nothing is enclosed, so no orientation is asked for.
        {"two left outer", polygonOf({{0, 0}, {1, 0}, {1, 1e-13}}), true,
         "Warning: polygon is not simple after removing redundants.\n"},
        {"two left hole", polygonOf({{0, 0}, {1, 0}, {1, 1e-13}}), false, "Warning: hole not simple.\n"},
        {"outer of two", polygonOf({{0, 0}, {1, 0}}), true, ""},
    };
    for (const Row &row : rows) {
        CgalPolygon polygon = row.input;
        StreamCapture errors(std::cerr);
        const bool accepted = row.outer ? prepareOuterBoundary(polygon) : prepareHoleBoundary(polygon);
        EXPECT_FALSE(accepted) << row.name;
        EXPECT_EQ(errors.text(), row.warning) << row.name;
    }
}

TEST(ExactPolygonTest, CirclePolygonStartsAtTheRadiusOnXInTheAskedOrientation)
{
    const CgalPolygon ccw = makeCirclePolygon(2.0, 32);
    ASSERT_EQ(ccw.size(), 32u);
    EXPECT_EQ(verticesOf(ccw).front(), std::make_pair(2.0, 0.0));
    EXPECT_EQ(ccw.orientation(), CGAL::COUNTERCLOCKWISE);
    const CgalPolygon cw = makeCirclePolygon(2.0, 32, true);
    // Same start as the counterclockwise circle: the third argument changes the direction, not the
    // first vertex.
    EXPECT_EQ(verticesOf(cw).front(), std::make_pair(2.0, 0.0));
    EXPECT_EQ(cw.orientation(), CGAL::CLOCKWISE);
}
