/*
 * Checks the plane and circle fit against rings of points whose centre, radius and plane are known
 * beforehand. fitPlane takes samples that pair an angle with a position, fitPlanePoints takes bare
 * points, and both are given the index of a nominal axis. The expected values cover the geometry,
 * the spread of the sample angles, and the flag that depends on the plane residual and that
 * spread.
 */
#include "cam/planefit.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace {

// The ring is centred on (3, -2, z) and does not repeat its first point. The stored angle is i *
// angleStep, independent of the position on the ring, and a count of 0 gives an empty list.
QVector<PlaneFitSample> circleSamples(double radius, double z, int count, double angleStep)
{
    QVector<PlaneFitSample> samples;
    for (int i = 0; i < count; ++i) {
        const double a = 2 * M_PI * i / count;
        samples.append({i * angleStep, float(3 + radius * std::cos(a)), float(-2 + radius * std::sin(a)),
                        float(z)});
    }
    return samples;
}

} // namespace

TEST(PlaneFitTest, CircleInAHorizontalPlaneAboutZ)
{
    const PlaneFitResult fit = fitPlane(circleSamples(50.0, 10.0, 36, 1.0), 2);
    EXPECT_NEAR(fit.normal.z(), 1.0, 1e-6);
    EXPECT_NEAR(fit.angle1, 0.0, 1e-6);
    EXPECT_NEAR(fit.angle2, 0.0, 1e-6);
    EXPECT_EQ(fit.angle1Name, "rollX");
    EXPECT_EQ(fit.angle2Name, "pitchY");
    // Coordinates are stored as float, hence the wider tolerances on radius and centre.
    EXPECT_NEAR(fit.radius, 50.0, 1e-3);
    EXPECT_NEAR(fit.centre.x(), 3.0, 1e-3);
    EXPECT_NEAR(fit.centre.y(), -2.0, 1e-3);
    EXPECT_NEAR(fit.centre.z(), 10.0, 1e-4);
    EXPECT_NEAR(fit.planeResidual, 0.0, 1e-9);
    EXPECT_LT(fit.circleResidual, 1e-3);
    EXPECT_TRUE(fit.flag);
    EXPECT_NEAR((fit.axisPoint - fit.centre).length(), 0.0, 1e-4);
    // 36 samples one unit apart carry the angles 0 to 35, so the spread is 35.
    EXPECT_DOUBLE_EQ(fit.angleSpread, 35.0);
}

TEST(PlaneFitTest, AnglesThatAreAllNaNLeaveTheFlagToTheResidual)
{
    QVector<PlaneFitSample> samples = circleSamples(50.0, 10.0, 12, 0.0);
    for (PlaneFitSample &s : samples)
        s.angle = std::numeric_limits<double>::quiet_NaN();
    const PlaneFitResult flat = fitPlane(samples, 2);
    EXPECT_TRUE(std::isnan(flat.angleSpread));
    EXPECT_TRUE(flat.flag);
    // A bent ring: the residual is far above 0.002 and the NaN spread fails its test.
    for (int i = 0; i < samples.size(); i += 2)
        samples[i].z += 5.0f;
    // Alternate points now stand at 15 and 10, each 2.5 from the middle plane z = 12.5.
    const PlaneFitResult bent = fitPlane(samples, 2);
    EXPECT_GT(bent.planeResidual, 0.002);
    EXPECT_FALSE(bent.flag);
}

TEST(PlaneFitTest, TwoSamplesOrFewerGiveTheClearedRecordWithTheAxis)
{
    for (int count = 0; count <= 2; ++count) {
        const PlaneFitResult fit = fitPlane(circleSamples(50.0, 10.0, count, 1.0), 1);
        EXPECT_EQ(fit.axis, 1);
        EXPECT_EQ(fit.normal, QVector3D());
        EXPECT_EQ(fit.radius, 0.0);
        EXPECT_FALSE(fit.flag);
        EXPECT_TRUE(fit.angle1Name.isEmpty());
    }
}

TEST(PlaneFitTest, NormalIsTurnedToTheNominalAxisWithItsNamedAngles)
{
    // Points in the plane x = 5, listed so that the fitted normal may point either way.
    QVector<QVector3D> points;
    for (int i = 0; i < 8; ++i)
        points.append(QVector3D(5, float(std::cos(i * M_PI / 4) * 20), float(std::sin(i * M_PI / 4) * 20)));
    const PlaneFitResult fit = fitPlanePoints(points, 0);
    EXPECT_NEAR(fit.normal.x(), 1.0, 1e-6);
    EXPECT_EQ(fit.angle1Name, "pitchY");
    EXPECT_EQ(fit.angle2Name, "yawZ");
    EXPECT_NEAR(fitAxisX(points).radius, 20.0, 1e-3);
}
