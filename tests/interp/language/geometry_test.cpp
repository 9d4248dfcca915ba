// Probing geometry: least-squares sphere, polygon centroid, quadrilateral offset, the solver.
#include "interp/language/gcode_geometry.h"

#include "interp/language/gcode_driver.h"
#include "support/languagetestsupport.h"

#include <cmath>
#include <gtest/gtest.h>
#include <mutex>

namespace {

constexpr int kPointsParam = 8711;  // scratch record for the point lists

// Replaces the whole list, so the item count is exactly the number of values given; the tests rely
// on this for their too-short and odd lists.
void setItems(const QVector<double> &values)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    QVector<QVariant> items;
    for (double v : values)
        items << QVariant(v);
    systemParam[kPointsParam].item = items;
}

class Geometry : public ::testing::Test {
protected:
    langtest::ParamRecordGuard guard{kPointsParam};
    gcode_driver driver;
};

TEST_F(Geometry, SphereThroughFourPointsAndTheItemCountRules)
{
    // The outputs start at 9, so the zeros expected for the centre must have been written by the
    // fit.
    double x = 9, y = 9, z = 9, r = 9;
    // Four points, three items each, on the unit sphere around the origin: two on the X axis, one
    // on Y and one on Z.
    setItems({1, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 1});
    ASSERT_EQ(driver.SphereLeastFit(kPointsParam, x, y, z, r), 1);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    EXPECT_NEAR(z, 0, 1e-12);
    EXPECT_NEAR(r, 1, 1e-12);

    setItems({1, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, 1, 77});  // a thirteenth item is ignored
    ASSERT_EQ(driver.SphereLeastFit(kPointsParam, x, y, z, r), 1);
    EXPECT_NEAR(r, 1, 1e-12);

    // On failure x, y and r are set to 0 but z is not touched; the 5 makes that visible.
    z = 5;
    setItems({1, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0});  // eleven items: too few
    EXPECT_EQ(driver.SphereLeastFit(kPointsParam, x, y, z, r), 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(z, 5);

    setItems({0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});  // all in one plane: singular
    EXPECT_EQ(driver.SphereLeastFit(kPointsParam, x, y, z, r), 0);
    EXPECT_EQ(r, 0);
}

TEST_F(Geometry, CentroidOfPolygonsInEitherOrientation)
{
    double x = -1, y = -1;
    setItems({0, 0, 2, 0, 2, 2, 0, 2});
    ASSERT_EQ(driver.getGravityPoint(kPointsParam, x, y), 1);
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
    // The same square the other way round: its signed area is negative, and the centroid must not
    // change sign with it.
    setItems({0, 0, 0, 2, 2, 2, 2, 0});
    ASSERT_EQ(driver.getGravityPoint(kPointsParam, x, y), 1);
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);
    // The odd seventh item is dropped. The triangle's centroid is the mean of its corners: (0 + 3
    // + 0) / 3 = 1 on both axes.
    setItems({0, 0, 3, 0, 0, 3, 99});  // seven items: three points
    ASSERT_EQ(driver.getGravityPoint(kPointsParam, x, y), 1);
    EXPECT_NEAR(x, 1, 1e-12);
    EXPECT_NEAR(y, 1, 1e-12);

    x = y = -7;
    // Five items make only two whole points, one short of a polygon.
    setItems({0, 0, 1, 0, 2});  // five items
    EXPECT_EQ(driver.getGravityPoint(kPointsParam, x, y), 0);
    setItems({0, 0, 1, 1, 2, 2});  // zero area: no centroid, outputs untouched
    EXPECT_EQ(driver.getGravityPoint(kPointsParam, x, y), 0);
    EXPECT_EQ(x, -7);
    EXPECT_EQ(y, -7);
}

TEST_F(Geometry, SolverUsesFullPivotingAndDetectsSingularSystems)
{
    // The rows read 2b = 4, a = 5 and 3c = 9. The first diagonal element is 0, so rows or columns
    // must be exchanged, and the solution must still come out in the order a, b, c.
    double m[9] = {0, 2, 0, 1, 0, 0, 0, 0, 3};  // needs a pivot off the diagonal
    double r[3] = {4, 5, 9};
    double x[3] = {};
    ASSERT_EQ(driver.solveLinearSystem(m, r, 3, x), 1);
    EXPECT_NEAR(x[0], 5, 1e-12);
    EXPECT_NEAR(x[1], 2, 1e-12);
    EXPECT_NEAR(x[2], 3, 1e-12);
    // The second row is twice the first, so there is no unique solution even though the right-hand
    // sides agree.
    double s[9] = {1, 2, 3, 2, 4, 6, 1, 1, 1};
    double rs[3] = {1, 2, 3};
    EXPECT_EQ(driver.solveLinearSystem(s, rs, 3, x), 0);
}

TEST(ShrinkQuad, UnitSquareShrinksAndGrows)
{
    // Corners as x, y pairs, counterclockwise. The last argument of shrinkQuad() chooses the
    // direction: 0 moves each side inwards by 0.1, 1 moves it outwards.
    const double square[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    double out[8];
    EXPECT_EQ(shrinkQuad(square, out, 0.1, 0), 1);
    const double inner[8] = {0.1, 0.1, 0.9, 0.1, 0.9, 0.9, 0.1, 0.9};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], inner[i], 1e-12) << i;
    EXPECT_EQ(shrinkQuad(square, out, 0.1, 1), 1);
    const double outer[8] = {-0.1, -0.1, 1.1, -0.1, 1.1, 1.1, -0.1, 1.1};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out[i], outer[i], 1e-12) << i;
    const double degenerate[8] = {0, 0, 1, 0, 2, 0, 0, 1};  // corner 1 between parallel sides
    shrinkQuad(degenerate, out, 0.1, 0);
    // The shifted sides next to corner 1 are parallel and have no single crossing point, so its
    // coordinates are NaN. isnan() is needed because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(out[2]) && std::isnan(out[3]));
}

} // namespace
