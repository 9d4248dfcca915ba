#include "cam/surfacemesh.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A program thread queries while the GUI thread rebuilds: every height is the old or the new
// surface's, never a mix.
TEST(SurfaceMeshThreads, RebuildsDuringQueriesGiveOldOrNewHeights)
{
    const auto plane = [](float z) { return QVector<QVector3D>{{0, 0, z}, {10, 0, z}, {10, 10, z}, {0, 10, z}}; };
    buildSurfaceMesh(plane(1.0f));
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::thread program([&] {
        while (!done) {
            const double h = surfaceHeightAt(3.0, 4.0, 1000.0);
            if (h != 1.0 && h != 2.0)
                ++wrong;
        }
    });
    for (int i = 0; i < 40; ++i)
        buildSurfaceMesh(plane(i % 2 ? 1.0f : 2.0f));
    done = true;
    program.join();
    EXPECT_EQ(wrong, 0);
    buildSurfaceMesh({});
}
