#include "cam/surfacemesh.h"

#include "warningcapture.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SurfaceMeshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        buildSurfaceMesh({});
        resetSurfaceOutsideWarning();
    }
    void TearDown() override { buildSurfaceMesh({}); }

    QString write(const QByteArray &text)
    {
        const QString path = dir.filePath(QStringLiteral("points%1.txt").arg(++files));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QTemporaryDir dir;
    int files = 0;
};

} // namespace

TEST_F(SurfaceMeshTest, ThreePointsGiveOneTriangleAndTheBorderHeightOutside)
{
    ASSERT_EQ(bulidMeshFromFile(write("0,0,1\n10,0,1\n0,10,1\n")), 1);
    EXPECT_EQ(measuredSurfaceFaceCount(), 1);
    EXPECT_DOUBLE_EQ(surfaceHeightAt(2, 2, 1000.0), 1.0);
    camtest::WarningCapture log;
    EXPECT_DOUBLE_EQ(surfaceHeightAt(20, 20, 1000.0), 1.0);
    EXPECT_DOUBLE_EQ(surfaceHeightAt(-5, 3, 1000.0), 1.0);
    EXPECT_EQ(log.warnings.size(), 1);  // once per run
    resetSurfaceOutsideWarning();
    surfaceHeightAt(20, 20, 1000.0);
    EXPECT_EQ(log.warnings.size(), 2);
}

TEST_F(SurfaceMeshTest, OutsideHeightIsInterpolatedAlongTheNearestBorderEdge)
{
    buildSurfaceMesh({{0, 0, 0}, {10, 0, 2}, {10, 10, 2}, {0, 10, 0}});
    EXPECT_NEAR(surfaceHeightAt(5, -3, 1000.0), 1.0, 1e-9);   // below the edge (0,0,0)-(10,0,2)
    EXPECT_NEAR(surfaceHeightAt(15, 5, 1000.0), 2.0, 1e-9);   // beside the edge at x = 10
    EXPECT_NEAR(surfaceHeightAt(-4, -4, 1000.0), 0.0, 1e-9);  // nearest the corner (0,0)
    EXPECT_NEAR(surfaceHeightAt(5, 5, 1000.0), 1.0, 1e-9);    // inside: the plane z = x / 5
}

TEST_F(SurfaceMeshTest, FileLinesAreReadAsThePartSays)
{
    camtest::WarningCapture log;
    ASSERT_EQ(bulidMeshFromFile(write("  0,0,1  \n\n1,2\n1,a,3\n10,0,1\n1,,2,3\n0,10,1\n")), 1);
    ASSERT_EQ(log.warnings.size(), 2);
    EXPECT_EQ(log.warnings[0], QStringLiteral("无效的数据行： \"1,2\""));
    EXPECT_EQ(log.warnings[1], QStringLiteral("数据转换失败： \"1,a,3\""));
    // (1, 2, 3) was accepted: the surface has a vertex at height 3 inside the triangle.
    EXPECT_EQ(measuredSurfaceFaceCount(), 3);
    EXPECT_DOUBLE_EQ(surfaceHeightAt(1, 2, 1000.0), 3.0);
}

TEST_F(SurfaceMeshTest, EdgeCasesOfTheSurface)
{
    // Same (x, y) twice: the first point fixes the height there.
    buildSurfaceMesh({{0, 0, 1}, {10, 0, 1}, {0, 10, 1}, {0, 0, 5}});
    EXPECT_DOUBLE_EQ(surfaceHeightAt(0.1, 0.1, 1000.0), 1.0);
    // The ray starts at z and points down: a surface above it is not found.
    EXPECT_DOUBLE_EQ(surfaceHeightAt(2, 2, 0.5), 0.0);
    // A file that cannot be read keeps the surface.
    EXPECT_EQ(bulidMeshFromFile(dir.filePath(QStringLiteral("missing.txt"))), 0);
    EXPECT_DOUBLE_EQ(surfaceHeightAt(2, 2, 1000.0), 1.0);
    // An empty file empties it; collinear points give no triangle.
    EXPECT_EQ(bulidMeshFromFile(write("")), 1);
    EXPECT_EQ(measuredSurfaceFaceCount(), 0);
    EXPECT_DOUBLE_EQ(surfaceHeightAt(2, 2, 1000.0), 0.0);
    buildSurfaceMesh({{0, 0, 1}, {1, 1, 1}, {2, 2, 1}});
    EXPECT_EQ(measuredSurfaceFaceCount(), 0);
    EXPECT_DOUBLE_EQ(surfaceHeightAt(1, 1, 1000.0), 0.0);
}
