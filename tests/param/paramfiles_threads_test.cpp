#include "param/exchangefiles.h"
#include "param/projectfiles.h"
#include "param/settingsfiles.h"
#include "paramfilefixture.h"

#include <atomic>
#include <thread>

namespace {

using namespace paramfiletest;

class ParamFilesThreadsTest : public ParamFileTest {};

// The program and link threads keep writing records while the GUI thread saves and loads
// files: every record copy and store must be one locked step (ThreadSanitizer checks this run).
TEST_F(ParamFilesThreadsTest, FilesAndConcurrentWritersDoNotRace)
{
    fillTable(1);
    setRecord(300, sampleRecord(300, 1, 40));
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        for (int k = 0; !stop.load(); ++k) {
            ParamHandle(300, k % 40).store(QVariant(k));
            {
                std::lock_guard<std::mutex> lock(paramMutex);
                systemParam[1010].item.resize(3 + k % 5);
                systemParam[9000].title = QString::number(k);
            }
            writes.fetch_add(1);
        }
    });
    ASSERT_TRUE(vornvtest::waitFor([&] { return writes.load() > 10; }));
    for (int round = 0; round < 3; ++round) {
        EXPECT_TRUE(saveParamBak(round % 2 == 1));
        EXPECT_TRUE(saveAsMotionParamTo(path("/a.motion")));
        EXPECT_TRUE(readMotionParamFrom(path("/a.motion")));
        EXPECT_TRUE(writeMultParamItemFile(path("/m.item"), {"300", "1010", "9000"}));
        EXPECT_TRUE(readMultParamItemFile(path("/m.item")));
        EXPECT_TRUE(saveBreakTo(false, path("/p.mprj")));
    }
    EXPECT_TRUE(restoreParamBak());
    EXPECT_TRUE(readBreakFrom(false, path("/p.mprj")));
    stop = true;
    writer.join();
}

} // namespace
