// The line grid resized by a parameter writer while the GUI thread marks it and the
// program thread looks lines up.
#include "support/languagetestsupport.h"

#include "interp/language/gexecute.h"
#include "param/parselist.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

// The writer thread changes this record throughout the test, holding paramMutex each time.
constexpr int kSoftLimitParam = 322;
constexpr int kMotionParam = 330;

TEST(LineGridThreads, ResizeWhileMarkingAndLookingUp)
{
    langtest::ParamRecordGuard limits(kSoftLimitParam);
    langtest::ParamRecordGuard motion(kMotionParam);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kSoftLimitParam].item = QVector<QVariant>(18, QVariant(0));
        systemParam[kSoftLimitParam].item[0] = true;
        systemParam[kSoftLimitParam].item[1] = true;
        systemParam[kMotionParam].item = QVector<QVariant>(80, QVariant(0.0));
    }
    GExecute grid;
    std::atomic<bool> stop{false};
    std::atomic<int> badLookups{0};

    std::thread writer([&] {
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard<std::mutex> lock(paramMutex);
                QVector<QVariant> &items = systemParam[kSoftLimitParam].item;
                // The half width runs from 20 to 80. The marked segment spans -30 to 30, so it
                // overruns the smaller grids but crosses the origin in each of them.
                const double half = 20.0 + (i % 7) * 10.0;
                items[6] = -half;
                items[7] = -half;
                items[12] = half;
                items[13] = half;
            }
            // Called after the lock scope has closed, so a resize may overlap with marking and
            // lookups.
            grid.resizeLineGrid();
            if (i % 5 == 0)
                grid.clearLineGrid(true);
        }
        // Ends the two other threads, which loop until the 400 resizes are done.
        stop = true;
    });
    std::thread marker([&] {
        PARSELIST segment;
        segment.subtype = SubtypeFeed;
        segment.startPosition[0] = -30.0;
        segment.axisDelta[0] = 60.0;
        // The only line number in use, so a lookup has just two valid answers, both -1 or both 5.
        segment.block.line = 5;
        while (!stop)
            grid.rasterizeFeedLine(&segment);
    });
    std::thread reader([&] {
        while (!stop) {
            // A pair of zeros is not a valid answer either, so a lookup that writes nothing is
            // counted as bad.
            int first = 0, last = 0;
            grid.lookupLineGrid(0.0f, 0.0f, &first, &last);
            // Marking and clearing are atomic per cell: never half of a pair.
            if (!((first == -1 && last == -1) || (first == 5 && last == 5)))
                ++badLookups;
        }
    });
    // The writer is joined first because the others wait for its stop flag; the count is read once
    // all three have ended.
    writer.join();
    marker.join();
    reader.join();
    EXPECT_EQ(badLookups.load(), 0);
}

} // namespace
