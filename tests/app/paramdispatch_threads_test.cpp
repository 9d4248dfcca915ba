#include "machine/recordinglink.h"

#include "param/paramwrite.h"
#include "param/runmode.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <gtest/gtest.h>
#include <thread>

using namespace machinetest;

namespace {

constexpr int kWritesPerThread = 200;
constexpr auto kDeadline = std::chrono::seconds(20);

void writeItem(int number, int item, QVariant value)
{
    ParamItemStruct ref;
    ref.number = number;
    ref.attribute = ParamAttrItem;
    ref.itemIndex = item;
    setParamAttribute(ref, value, 0, 0);
}

// A link thread that serves the packet hand-over itself (no Qt event loop, so every
// hand-over between threads goes through std primitives) and, between packets, writes
// parameters as the link does for the controller's parameter messages.
class WritingLinkThread : public QThread {
public:
    explicit WritingLinkThread(int writes) : writes(writes) { setObjectName(QStringLiteral("link")); }
    std::atomic<bool> stop{false};
    std::atomic<int> written{0};
    RecordingLink link;

protected:
    void run() override
    {
        while (!stop) {
            machineSystem.linkHandover.waitForPending(std::chrono::milliseconds(1));
            machineSystem.linkHandover.drain();
            if (written < writes) {
                writeItem(1023, written % 4, written % 2 == 0);
                ++written;
            }
        }
        machineSystem.linkHandover.drain();
    }

private:
    const int writes;
};

// A deadlock would hang the test program; end it with a failure instead.
void requireFinished(std::future<void> &done, const char *what)
{
    if (done.wait_for(kDeadline) == std::future_status::ready)
        return;
    std::fprintf(stderr, "deadlock: %s did not finish\n", what);
    std::fflush(stderr);
    std::_Exit(1);
}

struct LinkThreadRun {
    explicit LinkThreadRun(int linkWrites) : thread(linkWrites)
    {
        runMode = kStandaloneMode;
        setUpMachineTable();
        RecordingLink *link = &thread.link;
        machineSystem.attachLinkThread(&thread, [link](const QByteArray &p) { link->SendData(p); }, nullptr);
        thread.start();
    }
    ~LinkThreadRun()
    {
        thread.stop = true;
        thread.wait();
        machineSystem.linkHandover.detach();
    }
    WritingLinkThread thread;
};

} // namespace

// A worker-thread write hands its packets to the link thread while the link thread itself
// writes parameters. The worker must not wait for the link under the table lock, and the
// link thread must not wait for itself.
TEST(ParamDispatchThreads, WriterAndLinkThreadWriteWithoutDeadlock)
{
    LinkThreadRun run(kWritesPerThread);
    std::future<void> workerDone = std::async(std::launch::async, [] {
        for (int i = 0; i < kWritesPerThread; ++i)
            writeItem(1020, 21, double(i + 1));
    });
    requireFinished(workerDone, "worker writes");
    std::future<void> linkDone = std::async(std::launch::async, [&run] {
        while (run.thread.written < kWritesPerThread)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    requireFinished(linkDone, "link-thread writes");

    int outputs = 0, rates = 0;
    for (int opcode : run.thread.link.opcodes()) {
        outputs += opcode == 37;
        rates += opcode == 36;
    }
    EXPECT_EQ(outputs, kWritesPerThread);
    EXPECT_EQ(rates, kWritesPerThread);
    for (QThread *receiver : run.thread.link.receivingThreads())
        ASSERT_EQ(receiver, &run.thread);
}

// The packets of one writer reach the link in the order they were made.
TEST(ParamDispatchThreads, PacketsOfOneWriterKeepTheirOrder)
{
    LinkThreadRun run(0);
    std::future<void> done = std::async(std::launch::async, [] {
        for (int i = 0; i < 50; ++i)
            writeItem(1020, 29, i);
    });
    requireFinished(done, "ordered writes");
    const auto packets = run.thread.link.received();
    ASSERT_EQ(packets.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(quint8(packets[i].at(1)), i);
}
