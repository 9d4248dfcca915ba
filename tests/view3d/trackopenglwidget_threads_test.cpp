/*
 * Calls the view from worker threads and checks on the test's own thread what arrives. The first
 * fixture clears the parameter table, gives #331 its items and registers a widget with
 * machineSystem; its test then writes an item or calls the widget from a worker, joins it and
 * polls with waitFor until the change shows. The pick test is the reverse: picks run here while a
 * worker polls systemParam[9048].version under paramMutex.
 */
#include "view3d/trackopenglwidget.h"

#include "param/paramwrite.h"
#include "machine/vorn1system.h"
#include "support/paramtable.h"
#include "support/testsupport.h"
#include "view3d/viewcamera.h"
#include "pickfixture.h"
#include "viewtestsupport.h"

#include <gtest/gtest.h>
#include <atomic>
#include <thread>

namespace {

void writeItem(int number, int item, QVariant value)
{
    ParamItemStruct ref;
    ref.number = number;
    ref.attribute = ParamAttrItem;
    ref.itemIndex = item;
    setParamAttribute(ref, value, 0, 0);
}

class ViewThreadsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        // Forty items cover item 31, the one the first test writes.
        viewtest::setUpGroup(331, 40, 0);
        machineSystem.viewRotation = QQuaternion();
        machineSystem.setTrackView(&view);
    }
    // The fixture destroys view only after TearDown, so machineSystem lets go of the pointer while
    // the widget still exists.
    void TearDown() override { machineSystem.setTrackView(nullptr); }
    trackOpenGLwidget view;
};

} // namespace

// Only the GUI thread writes the rotation: a write from a worker is carried out there later.
TEST_F(ViewThreadsTest, PresetWrittenOnAWorkerTurnsTheViewOnTheGuiThread)
{
    const QQuaternion presetThree = viewcamera::presetRotation(3, false);
    std::thread writer([] { writeItem(331, 31, 3); });
    writer.join();
    EXPECT_TRUE(qFuzzyCompare(machineSystem.viewRotation, QQuaternion())) << "nothing before the GUI thread runs";
    EXPECT_TRUE(vornvtest::waitFor([&] { return qFuzzyCompare(machineSystem.viewRotation, presetThree); }));

    // The view stands at preset 3 here, so reaching the identity rotation of preset 2 proves that
    // a second turn took place.
    std::thread caller([this] {
        view.setViewPreset(2);
        view.setTrackColorMode(2);
    });
    caller.join();
    EXPECT_TRUE(vornvtest::waitFor(
        [&] { return qFuzzyCompare(machineSystem.viewRotation, QQuaternion()) && view.trackColorMode == 2; }));
}

// Hover picks write the highlighted line on the GUI thread while a worker reads it: each
// write and each read is one locked access.
class PickThreadsTest : public viewtest::PickFixture {};

TEST_F(PickThreadsTest, HoverPicksWriteTheLineWhileAWorkerReadsIt)
{
    std::atomic<bool> stop{false};
    std::atomic<int> reads{0};
    std::atomic<int> strange{0};
    std::thread reader([&] {
        while (!stop.load()) {
            int line = 0;
            {
                std::lock_guard<std::mutex> lock(paramMutex);
                line = systemParam[9048].version;
            }
            if (line != -1 && line != 57 && line != 58)
                strange.fetch_add(1);
            reads.fetch_add(1);
        }
    });
    for (int round = 0; round < 20; ++round) {
        // The line alternates between 57 and 58; round 19 is the last and leaves 58 for the final
        // check.
        segment(2, 57 + round % 2);
        pick(200.0f, 150.0f, false);
    }
    // Without this the reader's loop never ends and join blocks.
    stop = true;
    reader.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(strange.load(), 0);
    std::lock_guard<std::mutex> lock(paramMutex);
    EXPECT_EQ(systemParam[9048].version, 58);
}
