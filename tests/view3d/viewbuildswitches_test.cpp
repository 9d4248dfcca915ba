/*
 * Installs the three switch sets in turn and reads each back through viewBuildSwitches() and
 * ownExecutablePath(). The active set is shared state, so a set left installed would reach later
 * tests.
 */
#include "view3d/viewbuildswitches.h"
#include "viewtestsupport.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

TEST(ViewBuildSwitchesTest, ThreeNamedSets)
{
    struct Row {
        const ViewBuildSwitches &set;
        const char *program;
        bool collision, toolSetter, toolMesh;
        float zoomLimit, nearPlane;
    } rows[] = {
        {ViewBuildSwitches::full, "vornv-check", true, true, true, -0.01f, 0.008f},
        {ViewBuildSwitches::tool, "vornv-tool", false, true, true, -0.01f, 0.008f},
        {ViewBuildSwitches::operator_, "vornv", false, false, false, -0.001f, 0.00008f},
    };
    for (const Row &row : rows) {
        // The guard lives for one pass of the loop: it installs the row's set and puts the full
        // set back when the pass ends, which the check after the loop relies on.
        viewtest::SwitchSet installed(row.set);
        const ViewBuildSwitches &active = viewBuildSwitches();
        EXPECT_STREQ(active.name, row.program);
        EXPECT_EQ(active.collisionCheck, row.collision) << row.program;
        EXPECT_EQ(active.toolSetter, row.toolSetter) << row.program;
        EXPECT_EQ(active.toolMesh, row.toolMesh) << row.program;
        EXPECT_FLOAT_EQ(active.zoomLimit, row.zoomLimit) << row.program;
        EXPECT_FLOAT_EQ(active.nearPlane, row.nearPlane) << row.program;
        // Each build starts its own executable beside itself, never another build's.
        EXPECT_EQ(ownExecutablePath(), QCoreApplication::applicationDirPath() + "/" + row.program);
    }
    EXPECT_STREQ(viewBuildSwitches().name, "vornv-check") << "the full set until a program installs its own";
}
