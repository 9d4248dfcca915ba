/*
 * Exercises the functions that turn DXF curves into point lists, without a drawing, a parameter
 * table or a sink. Two helpers build the spline and polyline records by hand, and the results are
 * checked for number of points, end points, direction and the handling of input that can't be
 * drawn. The step argument of arcs, circles, ellipses and bulges is in degrees, while splines take
 * a number of steps; either way n steps give n + 1 points.
 */
#include "cam/dxftessellation.h"

#include <QVector2D>
#include <cmath>
#include <gtest/gtest.h>

namespace {

DxfSplineStruct bspline(unsigned degree, const QVector<double> &knots,
                        const QVector<QVector3D> &controls)
{
    DxfSplineStruct spline;
    // The counts are taken from the lists themselves, so a mismatch reaches the function as a real
    // mismatch between knots and control points, not as a wrong header.
    spline.data = DL_SplineData(int(degree), knots.size(), controls.size(), 0, 8);
    spline.knots = knots;
    for (const QVector3D &p : controls)
        spline.controlPoints.append(DL_ControlPointData(p.x(), p.y(), p.z(), 1.0));
    return spline;
}

DxfPolylineStruct polyline(const QVector<DL_VertexData> &vertices)
{
    DxfPolylineStruct p;
    p.vertices = vertices;
    return p;
}

// A cubic over these four points needs 4 + 3 + 1 = 8 knots. With the end knots repeated four
// times, the curve starts at the first point and ends at the last.
const QVector<QVector3D> kCubicControls{{0, 0, 0}, {1, 2, 0}, {3, 2, 0}, {4, 0, 0}};

} // namespace

// Worked counts: 350 to 10 degrees is 20 steps, so 21 points; a circle at 5 degrees is 72 steps,
// so 73. A step of zero, below zero or NaN falls back to one step, which leaves just the two ends.
TEST(DxfTessellationTest, PointCountsAndEnds)
{
    const DL_CircleData unit(0, 0, 0, 1);
    struct Row {
        const char *name;
        QVector<QVector3D> points;
        int count;
        QVector3D first;
        QVector3D last;
    } rows[] = {
        {"arc across 0", tessellateArc(DL_ArcData(0, 0, 0, 1, 350, 10), 1.0), 21,
         QVector3D(float(std::cos(350 * M_PI / 180)), float(std::sin(350 * M_PI / 180)), 0),
         QVector3D(float(std::cos(10 * M_PI / 180)), float(std::sin(10 * M_PI / 180)), 0)},
        {"arc of no sweep", tessellateArc(DL_ArcData(0, 0, 0, 1, 90, 90), 1.0), 2,
         QVector3D(0, 1, 0), QVector3D(0, 1, 0)},
        {"arc step 0", tessellateArc(DL_ArcData(0, 0, 0, 1, 0, 90), 0.0), 2, QVector3D(1, 0, 0),
         QVector3D(0, 1, 0)},
        {"arc step negative", tessellateArc(DL_ArcData(0, 0, 0, 1, 0, 90), -1.0), 2,
         QVector3D(1, 0, 0), QVector3D(0, 1, 0)},
        {"arc step NaN", tessellateArc(DL_ArcData(0, 0, 0, 1, 0, 90), std::nan("")), 2,
         QVector3D(1, 0, 0), QVector3D(0, 1, 0)},
        {"circle step 5", tessellateCircle(unit, 5.0), 73, QVector3D(1, 0, 0), QVector3D(1, 0, 0)},
        {"circle step 0", tessellateCircle(unit, 0.0), 2, QVector3D(1, 0, 0), QVector3D(1, 0, 0)},
        {"ellipse half", tessellateEllipse(DL_EllipseData(0, 0, 0, 2, 0, 0, 0.5, 0, M_PI), 1.0),
         181, QVector3D(2, 0, 0), QVector3D(-2, 0, 0)},
        {"bulge 1 passes below", tessellateBulgePolyline(polyline({{0, 0, 0, 1}, {10, 0, 0, 0}}), 1.0),
         181, QVector3D(0, 0, 0), QVector3D(10, 0, 0)},
        {"bulge -1 passes above", tessellateBulgePolyline(polyline({{0, 0, 0, -1}, {10, 0, 0, 0}}), 1.0),
         181, QVector3D(0, 0, 0), QVector3D(10, 0, 0)},
        {"last bulge unused", tessellateBulgePolyline(polyline({{0, 0, 0, 0}, {10, 0, 0, 1}}), 1.0),
         2, QVector3D(0, 0, 0), QVector3D(10, 0, 0)},
        {"clamped cubic", tessellateSpline(bspline(3, {0, 0, 0, 0, 1, 1, 1, 1}, kCubicControls), 100),
         101, QVector3D(0, 0, 0), QVector3D(4, 0, 0)},
    };
    for (const Row &row : rows) {
        // Must stop here on a mismatch: first and last below need a non-empty list.
        ASSERT_EQ(row.points.size(), row.count) << row.name;
        EXPECT_NEAR(row.points.first().x(), row.first.x(), 1e-5) << row.name;
        EXPECT_NEAR(row.points.first().y(), row.first.y(), 1e-5) << row.name;
        EXPECT_NEAR(row.points.last().x(), row.last.x(), 1e-5) << row.name;
        EXPECT_NEAR(row.points.last().y(), row.last.y(), 1e-5) << row.name;
    }
}

TEST(DxfTessellationTest, WholeCirclesAndEllipsesEndExactlyOnTheirStart)
{
    // 7 doesn't divide 360, and the ellipse starts at 0.7 instead of 0. Computing the last point
    // from its angle could miss the start by a rounding error, so the comparison is exact on
    // purpose.
    for (const double step : {1.0, 5.0, 7.0, 0.3}) {
        const QVector<QVector3D> circle = tessellateCircle(DL_CircleData(3.3, -7.1, 2, 12.7), step);
        EXPECT_EQ(circle.first(), circle.last()) << step;
        const QVector<QVector3D> ellipse =
            tessellateEllipse(DL_EllipseData(1, 1, 0, 3, 4, 0, 0.3, 0.7, 0.7 + 6.283185307179586), step);
        EXPECT_EQ(ellipse.first(), ellipse.last()) << step;
    }
}

TEST(DxfTessellationTest, BulgedSegmentsRunTheRightWayRound)
{
    const QVector<QVector3D> below = tessellateBulgePolyline(polyline({{0, 0, 0, 1}, {10, 0, 0, 0}}), 1.0);
    const QVector<QVector3D> above = tessellateBulgePolyline(polyline({{0, 0, 0, -1}, {10, 0, 0, 0}}), 1.0);
    // A half circle in one-degree steps has its middle at index 90, directly below or above the
    // centre (5, 0).
    EXPECT_NEAR(below[90].y(), -5, 1e-4);
    EXPECT_NEAR(above[90].y(), 5, 1e-4);
    for (const QVector3D &p : below)
        EXPECT_NEAR(p.distanceToPoint(QVector3D(5, 0, 0)), 5, 1e-4);

    // A later arc repeats the point already at the end; straight vertices keep their z, arc
    // points take the z of the segment's end vertex.
    const QVector<QVector3D> path = tessellateBulgePolyline(
        polyline({{0, 0, 1, 0}, {10, 0, 2, 1}, {20, 0, 3, 0}}), 1.0);
    // Two straight vertices, then 180 steps and their starting point for the half circle.
    ASSERT_EQ(path.size(), 2 + 181);
    // Compared in x and y only, because the repeated point changes its z from 2 to 3.
    EXPECT_NEAR(QVector2D(path[1]).distanceToPoint(QVector2D(path[2])), 0, 1e-5);
    EXPECT_EQ(path[1].z(), 2.0f);
    EXPECT_EQ(path[2].z(), 3.0f);
    EXPECT_EQ(path[0].z(), 1.0f);
}

TEST(DxfTessellationTest, BulgeAngleOfAPointRightOfTheCentreIs360)
{
    // The positive x direction counts as 360, not 0. The arc checked below thus runs from 180 up
    // to 360; with 0 its end would lie before its start.
    EXPECT_DOUBLE_EQ(vectorAngle(1, 0), 360.0);
    EXPECT_DOUBLE_EQ(vectorAngle(0, 1), 90.0);
    // Rounding a cosine past 1 gives no NaN.
    EXPECT_FALSE(std::isnan(vectorAngle(1e308, 1e-300)));
    // A chord of 10 with bulge 1 is a diameter, hence centre x 5 and radius 5.
    const DL_ArcData arc = bulgeToArc(0, 0, 10, 0, 0, 1);
    EXPECT_DOUBLE_EQ(arc.cx, 5);
    EXPECT_DOUBLE_EQ(arc.radius, 5);
    EXPECT_DOUBLE_EQ(arc.angle1, 180);
    EXPECT_DOUBLE_EQ(arc.angle2, 360);
}

TEST(DxfTessellationTest, EllipseAxisCases)
{
    // A major axis of 5e-7 is too short to give a direction, so no points come back.
    EXPECT_TRUE(tessellateEllipse(DL_EllipseData(0, 0, 0, 5e-7, 0, 0, 1, 0, 1), 1.0).isEmpty());
    // Major axis along z: the minor axis lies at right angles to it.
    const QVector<QVector3D> upright =
        tessellateEllipse(DL_EllipseData(0, 0, 0, 0, 0, 2, 0.5, 0, M_PI / 2), 90.0);
    // A quarter turn in 90-degree steps is one step. The first point is the major axis end at z =
    // 2, the second the minor axis end at length 2 * 0.5 = 1.
    ASSERT_EQ(upright.size(), 2);
    EXPECT_NEAR(upright[0].z(), 2, 1e-6);
    EXPECT_NEAR(upright[1].length(), 1, 1e-6);
    EXPECT_NEAR(upright[1].z(), 0, 1e-6);
}

TEST(DxfTessellationTest, SplinesFromFitPointsOrSamples)
{
    // Without knots and control points the fit points are returned as they are, and the 100 steps
    // have no effect.
    DxfSplineStruct fitted = bspline(3, {}, {});
    fitted.fitPoints = {DL_FitPointData(1, 2, 0), DL_FitPointData(3, 4, 0)};
    EXPECT_EQ(tessellateSpline(fitted, 100), QVector<QVector3D>({{1, 2, 0}, {3, 4, 0}}));

    // A linear spline samples straight between its control points.
    const QVector<QVector3D> linear =
        tessellateSpline(bspline(1, {0, 0, 2, 4, 4}, {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}}), 4);
    // Four steps over the knots 0 to 4 sample at 0, 1, 2, 3 and 4. The middle knot is 2, so 1 lies
    // halfway along the first leg, at (1, 0), and 3 halfway along the second, at (2, 1).
    ASSERT_EQ(linear.size(), 5);
    EXPECT_EQ(linear[1], QVector3D(1, 0, 0));
    EXPECT_EQ(linear[2], QVector3D(2, 0, 0));
    EXPECT_EQ(linear[3], QVector3D(2, 1, 0));
    // Zero steps yield the last control point alone.
    EXPECT_EQ(tessellateSpline(bspline(1, {0, 0, 1, 1}, {{0, 0, 0}, {1, 1, 0}}), 0),
              QVector<QVector3D>({{1, 1, 0}}));
}

TEST(DxfTessellationTest, MalformedSplinesGiveNoPoints)
{
    // Degree 25 with 26 control points needs 26 + 25 + 1 = 52 knots, which is what the next lines
    // build. The counts fit, so the degree alone must cause the refusal.
    QVector<QVector3D> controls25(26, QVector3D(1, 1, 0));
    QVector<double> knots25(26 + 26, 0.0);
    for (int i = 26; i < knots25.size(); ++i)
        knots25[i] = 1.0;
    struct Row {
        const char *name;
        DxfSplineStruct spline;
    } rows[] = {
        {"too few knots", bspline(3, {0, 0, 0, 1, 1, 1, 1}, kCubicControls)},
        {"too many knots", bspline(3, {0, 0, 0, 0, 0.5, 1, 1, 1, 1}, kCubicControls)},
        {"degree 25", bspline(25, knots25, controls25)},
        {"degree 0", bspline(0, {0, 1, 2, 3}, kCubicControls)},
        {"last knot 0", bspline(3, {0, 0, 0, 0, 0, 0, 0, 0}, kCubicControls)},
        {"no control points", bspline(1, {0, 1}, {})},
        {"knots descending", bspline(3, {1, 1, 1, 1, 0.5, 0.5, 0.5, 0.5}, kCubicControls)},
    };
    // Descending knots, the last row, may still leave a single point; that row is held only to
    // this looser limit.
    for (const Row &row : rows)
        EXPECT_TRUE(tessellateSpline(row.spline, 100).size() <= 1) << row.name;
    // Covers the rows before the descending one by index, so a new row that must give nothing
    // belongs above it, with the bound raised.
    for (int r = 0; r < 6; ++r)
        EXPECT_TRUE(tessellateSpline(rows[r].spline, 100).isEmpty()) << rows[r].name;
}

TEST(DxfTessellationTest, QuadCornersCloseOnRequest)
{
    DL_TraceData triangle;
    // The fourth corner equals the third, the DXF way to store a triangle. It is dropped, which
    // leaves 3 points, or 4 when the first is repeated to close the outline.
    const double xs[4] = {0, 1, 0, 0}, ys[4] = {0, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        triangle.x[i] = xs[i];
        triangle.y[i] = ys[i];
    }
    EXPECT_EQ(tessellateQuad(triangle, false, 1e-6).size(), 3);
    EXPECT_EQ(tessellateQuad(triangle, true, 1e-6).size(), 4);
    // Moves the fourth corner away from the third: four corners and the closing point.
    triangle.y[3] = 2;
    EXPECT_EQ(tessellateQuad(triangle, true, 1e-6).size(), 5);
}

TEST(DxfTessellationTest, StepCountsBeyondAnyDrawingGiveNothing)
{
    // A billion one-degree steps, and 360 million on the next line, must be refused rather than
    // allocated.
    EXPECT_TRUE(tessellateArc(DL_ArcData(0, 0, 0, 1, 0, 1e9), 1.0).isEmpty());
    EXPECT_TRUE(tessellateCircle(DL_CircleData(0, 0, 0, 1), 1e-6).isEmpty());
    // A quotient far beyond the range of int gives one span, as does one below 1, so callers have
    // no zero to divide by; 72 passes through unchanged.
    EXPECT_EQ(tessellationSpans(1e300), 1);
    EXPECT_EQ(tessellationSpans(0.2), 1);
    EXPECT_EQ(tessellationSpans(72.0), 72);
}
