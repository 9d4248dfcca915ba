/*
 * Checks the order in which holes are drilled. Modes 0 and 1 sort the holes into rows, mode 2 goes
 * to the nearest neighbour from a start hole, mode 3 gives an improved route, and another number
 * keeps the input order. Holes are numbered by input position, so an expected order is a list of
 * those numbers. rowOrderLess and improveDrillRoute are also tested alone, and a random grid
 * checks that no hole is lost or repeated.
 */
#include "cam/drillordering.h"

#include <QRandomGenerator>
#include <QSet>
#include <gtest/gtest.h>

namespace {

QVector<DrillHoleStruct> holesAt(const QVector<QPointF> &centres)
{
    QVector<DrillHoleStruct> holes;
    for (int i = 0; i < centres.size(); ++i) {
        DrillHoleStruct hole;
        hole.center = QVector3D(float(centres[i].x()), float(centres[i].y()), 0);
        hole.index = i;
        holes.append(hole);
    }
    return holes;
}

QVector<int> indexes(const QVector<DrillHoleStruct> &holes)
{
    QVector<int> out;
    for (const DrillHoleStruct &h : holes)
        out.append(h.index);
    return out;
}

// Mode 0 takes equal x as a row: 0, 1 and then 2, 3. Mode 1 takes equal y: 0, 2 and then 1, 3.
// Serpentine turns the second row round.
const QVector<DrillHoleStruct> kGrid = holesAt({{0, 0}, {0, 10}, {5, 0}, {5, 10}});

} // namespace

TEST(DrillOrderingTest, OrderTable)
{
    // In the chain row the x values 0, 0.0008 and 0.0016 form one row because each gap is below
    // 0.001, although the ends are further apart, and y then decides. With the bad start, a route
    // from hole 0 would be 0, 2, 3, 1, so the expected 0, 1, 2, 3 is the unchanged input.
    struct Row {
        const char *name;
        QVector<DrillHoleStruct> holes;
        int mode;
        int start;
        bool serpentine;
        double tolerance;
        QVector<int> order;
    } rows[] = {
        {"rows along x", kGrid, 0, 0, false, 0.001, {0, 1, 2, 3}},
        {"rows along x, serpentine", kGrid, 0, 0, true, 0.001, {0, 1, 3, 2}},
        {"rows along y, serpentine", kGrid, 1, 0, true, 0.001, {0, 2, 3, 1}},
        {"input order does not matter", holesAt({{5, 10}, {0, 10}, {5, 0}, {0, 0}}), 0, 0, false,
         0.001, {3, 1, 2, 0}},
        {"a row is a chain", holesAt({{0.0016, 2}, {0, 0}, {0.0008, 1}}), 0, 0, false, 0.001,
         {1, 2, 0}},
        {"a gap of exactly the tolerance opens a row", holesAt({{0.5, 0}, {0, 5}}), 0, 0, false,
         0.5, {1, 0}},
        {"nearest neighbour from 1", holesAt({{0, 0}, {10, 0}, {11, 0}, {20, 0}}), 2, 1, false,
         0.001, {1, 2, 3, 0}},
        {"nearest neighbour tie: earlier first", holesAt({{0, 0}, {0, 5}, {5, 0}}), 2, 0, false,
         0.001, {0, 1, 2}},
        {"nearest neighbour, bad start", kGrid, 2, 4, false, 0.001, {0, 1, 2, 3}},
        {"improved route of three", holesAt({{0, 0}, {3, 0}, {1, 0}}), 3, 0, false, 0.001,
         {0, 2, 1}},
        {"other mode keeps the order", holesAt({{5, 5}, {0, 0}, {9, 1}}), 7, 0, false, 0.001,
         {0, 1, 2}},
        {"empty", {}, 0, 0, false, 0.001, {}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(indexes(orderDrillHoles(row.holes, row.mode, row.start, row.serpentine,
                                          row.tolerance)),
                  row.order)
            << row.name;
}

TEST(DrillOrderingTest, RowComparisonUsesTheSecondaryWithinTheTolerance)
{
    const QVector<DrillHoleStruct> h = holesAt({{0, 5}, {0.0005, 1}, {1, 0}});
    // x differs by 0.0005, within the tolerance, so y decides: 1 comes before 5.
    EXPECT_TRUE(rowOrderLess(h[1], h[0], 0, 0.001));
    // x differs by 1, so x decides although y is larger. The comparison holds for a pair, not
    // along a chain: (0, 2) comes after (0.0008, 1) and that after (0.0016, 0), yet the first
    // comes before the third.
    EXPECT_TRUE(rowOrderLess(h[0], h[2], 0, 0.001));
    EXPECT_FALSE(rowOrderLess(h[2], h[1], 0, 0.001));
}

TEST(DrillOrderingTest, ImprovementKeepsTheEndsAndUntanglesACrossing)
{
    // A route that crosses itself twice; the exchanges leave 10 + 10 + 10 + 11.18.
    const QVector<DrillHoleStruct> route = holesAt({{0, 0}, {10, 10}, {10, 0}, {0, 10}, {20, 5}});
    const QVector<DrillHoleStruct> improved = improveDrillRoute(route, 1000);
    // Holes 0 and 4 keep their places at the ends; only the stops between them move.
    EXPECT_EQ(indexes(improved), QVector<int>({0, 3, 1, 2, 4}));
    // With a limit of 0 no exchange is made and the route comes back as it was.
    EXPECT_EQ(indexes(improveDrillRoute(route, 0)), indexes(route));
}

// Holes jittered around a grid whose spacing is close to the row tolerance: every hole must
// come out exactly once, whatever rows form.
TEST(DrillOrderingTest, ThousandHolesNearTheRowToleranceComeOutOnce)
{
    // The seed can be set from the environment and is printed on failure, so a failing run can be
    // repeated.
    const quint32 seed = qEnvironmentVariableIsSet("VORNV_SEED")
                             ? quint32(qEnvironmentVariableIntValue("VORNV_SEED"))
                             : 4242u;
    QRandomGenerator random(seed);
    QVector<QPointF> centres;
    // 40 columns and 25 rows, 0.001 apart, each coordinate shifted by up to 0.0002. Neighbours are
    // thus 0.0006 to 0.0014 apart, on both sides of the tolerance.
    for (int i = 0; i < 1000; ++i)
        centres.append({(i % 40) * 0.001 + random.bounded(0.0004) - 0.0002,
                        (i / 40) * 0.001 + random.bounded(0.0004) - 0.0002});
    const QVector<DrillHoleStruct> holes = holesAt(centres);
    for (const int mode : {0, 1}) {
        for (const bool serpentine : {false, true}) {
            const QVector<int> order = indexes(orderDrillHoles(holes, mode, 0, serpentine, 0.001));
            // The size alone would miss one hole lost and another repeated; together with the set
            // of distinct numbers below it shows that each hole comes out once.
            ASSERT_EQ(order.size(), 1000) << "seed " << seed;
            EXPECT_EQ(QSet<int>(order.begin(), order.end()).size(), 1000)
                << "seed " << seed << " mode " << mode;
        }
    }
}
