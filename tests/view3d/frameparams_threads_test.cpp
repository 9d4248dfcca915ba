#include "view3d/frameparams.h"

#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "support/paramtable.h"
#include "view3d/framestate.h"
#include "viewtestsupport.h"

#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

// The program and link threads write positions and settings while the GUI thread draws: each
// frame's copy is taken under the table's lock and stays whole while writers go on, also when
// a group is resized under it.
TEST(FrameParamsThreadsTest, CopiesStayWholeWhileOtherThreadsWrite)
{
    vornvtest::resetParamTable();
    viewtest::setUpGroup(300, 57, 0.0);
    viewtest::setUpGroup(322, 18, 0.0);
    std::atomic<bool> stop{false};
    std::thread writer([&stop] {
        for (int round = 0; !stop.load(); ++round) {
            const double limit = 100.0 + round % 50;
            ParamHandle(322, 6).store(-limit);
            ParamHandle(322, 12).store(limit);
            ParamHandle(300, 30).store(QString::number(round));  // a text where a number belongs
            if (round % 100 == 0) {
                std::lock_guard<std::mutex> lock(paramMutex);
                resizeParamGroup(300, round % 200 == 0 ? 40 : 57);
            }
        }
    });
    int frames = 0;
    for (; frames < 2000; ++frames) {
        const FrameParams params = FrameParams::capture();
        const double lower = params.real(322, 6);
        const double upper = params.real(322, 12);
        // A writer between the two stores leaves one frame with limits of two rounds; each
        // value is still one the writer stored.
        ASSERT_GE(upper, 0.0);
        ASSERT_LE(lower, 0.0);
        const QVector3D origin = framestate::followOrigin(params, {});
        ASSERT_TRUE(std::isfinite(origin.x()));
        ASSERT_GE(framestate::sceneScale(params), 1.0f);
    }
    stop = true;
    writer.join();
    EXPECT_EQ(frames, 2000);
    vornvtest::resetParamTable();
}
