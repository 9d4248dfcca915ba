/*
 * Checks growing a contour outwards by a distance with corners rounded by a 32-sided disc,
 * including the case where a gap closes and leaves a hole. The result is one flat list: the
 * outline, then a hole's vertices, then a copy of the first point. Tests that need to tell these
 * apart take the outline alone from grownOuterBoundary and use its size to find where the hole
 * begins.
 */
#include "cam/outwardoffset.h"
#include "polygonfixtures.h"
#include "streamcapture.h"

#include <QSet>
#include <gtest/gtest.h>
#include <cmath>
#include <limits>

using namespace camtest;

namespace {

QSet<QPair<float, float>> vertexSet(const Points &points)
{
    QSet<QPair<float, float>> set;
    for (const QVector3D &p : points)
        set.insert({p.x(), p.y()});
    return set;
}

// A 30 by 30 square with a chamber 15 by 10 inside, open to the right by a mouth 2 high.
Points cShape()
{
    // The mouth lies between y = 14 and 16, so growing by more than 1 seals it while the chamber
    // behind stays partly open.
    return {{0, 0, 0},   {30, 0, 0},  {30, 14, 0}, {20, 14, 0}, {20, 10, 0}, {5, 10, 0},
            {5, 20, 0},  {20, 20, 0}, {20, 16, 0}, {30, 16, 0}, {30, 30, 0}, {0, 30, 0}};
}

} // namespace

TEST(OutwardOffsetTest, SquareGrowsByStraightSidesAndDiscCorners)
{
    const Points result = offsetOutward(closed(rectangle(0, 0, 10, 10)), 1.0);
    ASSERT_GT(result.size(), 4);
    EXPECT_EQ(result.first(), result.last());
    const QVector3D corners[] = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
    // Every vertex is a square corner plus a disc vertex at a multiple of 11.25 degrees.
    for (const QVector3D &p : result) {
        EXPECT_EQ(p.z(), 0.0f);
        bool onDisc = false;
        for (const QVector3D &c : corners) {
            const double dx = p.x() - c.x();
            const double dy = p.y() - c.y();
            // Too far from or too near this corner to be one of its disc vertices; matching one
            // corner is enough.
            if (std::abs(std::hypot(dx, dy) - 1.0) > 1e-5)
                continue;
            // The angle counted in steps of 11.25 degrees: 45 degrees gives 4, and anything off
            // the disc's vertices gives a fraction.
            double steps = std::atan2(dy, dx) / (2 * M_PI / 32);
            onDisc = onDisc || std::abs(steps - std::round(steps)) < 1e-4;
        }
        EXPECT_TRUE(onDisc) << p.x() << ", " << p.y();
    }
    // 4 corners of 9 disc vertices (0 to 90 degrees inclusive) each, and the closing copy.
    EXPECT_EQ(result.size(), 4 * 9 + 1);
    // The square (100), four side strips of 10 by 1 (40) and the quarter discs, which make one
    // disc of 32 triangles of 0.5 * sin(11.25°), about 3.12. The positive sign also fixes the
    // outline as counterclockwise.
    EXPECT_NEAR(signedArea(result), 100 + 40 + 32 * 0.5 * std::sin(2 * M_PI / 32), 1e-4);
}

TEST(OutwardOffsetTest, OpenAndClosedContoursAndTheSignOfTheDistanceGiveTheSameOutline)
{
    const Points open = rectangle(0, 0, 10, 10);
    const Points reference = offsetOutward(open, 1.0);
    EXPECT_EQ(offsetOutward(closed(open), 1.0), reference);
    EXPECT_EQ(offsetOutward(open, -1.0), reference);
    // For a reversed contour just the vertices have to agree; the starting point may differ.
    EXPECT_EQ(vertexSet(offsetOutward(reversed(open), 1.0)), vertexSet(reference));
}

TEST(OutwardOffsetTest, NarrowNotchBecomesAHoleListedAfterTheOutline)
{
    const Points result = offsetOutward(cShape(), 1.5);
    const Points outer = grownOuterBoundary(cShape(), 1.5);
    ASSERT_FALSE(outer.isEmpty());
    ASSERT_GT(result.size(), outer.size());
    // The outline comes first, then the enclosed notch, then the closing copy of the first.
    EXPECT_EQ(result.mid(0, outer.size() - 1), outer.mid(0, outer.size() - 1));
    EXPECT_EQ(result.last(), result.first());
    // outer ends with its own closing copy, so the hole starts at outer.size() - 1. With sizes 37
    // and 50, for example, it would be indices 36 to 48, leaving out the closing copy at 49.
    for (const QVector3D &p : result.mid(outer.size() - 1, result.size() - outer.size()))
        EXPECT_TRUE(p.x() > 5 && p.x() < 20 && p.y() > 10 && p.y() < 20)
            << p.x() << ", " << p.y();
}

TEST(OutwardOffsetTest, BadInputGivesAnEmptyResultWithItsMessage)
{
    const Points square = rectangle(0, 0, 10, 10);
    const Points bowTie{{0, 0, 0}, {10, 10, 0}, {10, 0, 0}, {0, 10, 0}};
    struct Row {
        const char *name;
        Points contour;
        double d;
        const char *message;
    };
    // An unusable contour brings a message, an unusable distance an empty result in silence.
    // Negative distances are absent because the sign is ignored.
    const Row rows[] = {
        {"two points", {{0, 0, 0}, {1, 0, 0}}, 1.0, "输入轮廓点数不足，无法构成多边形！\n"},
        {"self-intersecting", bowTie, 1.0, "输入多边形不简单！\n"},
        {"d = 0", square, 0.0, ""},
        {"d NaN", square, std::numeric_limits<double>::quiet_NaN(), ""},
        {"d infinite", square, std::numeric_limits<double>::infinity(), ""},
    };
    for (const Row &row : rows) {
        StreamCapture errors(std::cerr);
        Points result;
        EXPECT_NO_THROW(result = offsetOutward(row.contour, row.d)) << row.name;
        EXPECT_TRUE(result.isEmpty()) << row.name;
        EXPECT_EQ(errors.text(), row.message) << row.name;
    }
    // Three points are enough for a contour, one more than the refused two-point row.
    EXPECT_FALSE(offsetOutward({{0, 0, 0}, {10, 0, 0}, {5, 5, 0}}, 1.0).isEmpty());
}
