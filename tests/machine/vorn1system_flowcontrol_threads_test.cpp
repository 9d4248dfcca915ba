// The motion batch and its flow control, with a recording link on its own thread: when a batch
// leaves, what goes out on its own, and the wait for room in the controller's queue.
#include "machine/motionitems.h"
#include "machine/vorn1system.h"
#include "recordinglink.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace machinetest;
using namespace motionitems;
using namespace std::chrono_literals;

namespace {

// Drives the shared machineSystem against a link that records the packets it is given, so a test
// can count what left and read the bytes. The machine object outlives a test, so its batch, queue
// counts, reply limit and last error are put back before the next one.
class FlowControl : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        setUpMachineTable(true);
        setUpGroup(kNetworkParam, 30, 0);
        setUpGroup(9049, 100, QString());
        setItem(9049, machine::kErrorControllerTimeout, QStringLiteral("timeout"));
        // With 100 counts per unit on six axes, a step of 0.1 becomes 10 counts.
        for (int axis = 0; axis < 6; ++axis)
            setItem(kGearRatioParam, axis, 100.0);
        setItem(kMotionParam, machine::kMaxSpeedItem, 6000.0);
        segment.id = 12;
        segment.subtype = 1;
        machineSystem.resetMotionBatch();
        machineSystem.cardQueueCount = 0;
        machineSystem.sentBatchCount = 0;
        machineSystem.queueReplyLimitMs = machine::kQueueReplyLimitMs;
        machineSystem.clearLastErrorCode();
    }
    void TearDown() override { vornvtest::resetParamTable(); }
    // Adds items one at a time. The call can block: the item that fills the batch waits inside it
    // while the queue has no room.
    void appendItems(int count)
    {
        for (int k = 0; k < count; ++k) {
            double step[7] = {0.001, 0.1, 0, 0, 0, 0, 0};
            machineSystem.sendInterpolatedPoint(step, &segment);
        }
    }
    // Skips empty packets because at(0) needs at least one byte. The list grows over a test, so
    // later checks count the earlier batches too.
    std::vector<QByteArray> batches() const
    {
        std::vector<QByteArray> out;
        for (const QByteArray &packet : links.link.received()) {
            if (!packet.isEmpty() && quint8(packet.at(0)) == kBatchOpcode)
                out.push_back(packet);
        }
        return out;
    }
    int queries() const
    {
        int count = 0;
        for (int opcode : links.link.opcodes())
            count += opcode == machine::kOpQueueCountQuery;
        return count;
    }
    LinkThreadFixture links;
    PARSELIST segment;
};

} // namespace

TEST_F(FlowControl, TheTwentySixthItemSendsTheBatch)
{
    appendItems(25);
    EXPECT_TRUE(batches().empty());
    appendItems(1);
    ASSERT_EQ(batches().size(), 1u);
    const QByteArray batch = batches().front();
    EXPECT_EQ(batch.size(), 2 + 26 * kItemBytes);
    EXPECT_EQ(quint8(batch.at(1)), 26);
    // The batch is open again with its two leading bytes alone: the opcode 0x10 and an item count
    // of zero.
    EXPECT_EQ(machineSystem.motionBatch.toHex(), QByteArray("1000"));
    EXPECT_EQ(machineSystem.sentBatchCount.load(), 1);
    const MotionItemStruct first = MotionItemStruct::fromBytes(batch.constData() + 2);
    EXPECT_EQ(first.segmentId, 12);
    EXPECT_EQ(first.counts[0], 10);
}

TEST_F(FlowControl, FlushSendsWhatIsPendingAndNothingWhenEmpty)
{
    machineSystem.flushMotionBatch(false);
    EXPECT_TRUE(batches().empty());
    appendItems(1);
    // With true the single pending item stays where it is; the following call with false sends
    // that same item, hence a count of 1.
    machineSystem.flushMotionBatch(true);
    EXPECT_TRUE(batches().empty());
    machineSystem.flushMotionBatch(false);
    ASSERT_EQ(batches().size(), 1u);
    EXPECT_EQ(quint8(batches().front().at(1)), 1);

    setItem(kRunFlagsParam, kSimulationItem, true);
    // 30 items pass the limit of 26 without a send, so in simulation the batch just keeps growing.
    appendItems(30);
    machineSystem.flushMotionBatch(false);
    EXPECT_EQ(batches().size(), 1u) << "nothing leaves while simulating";
    EXPECT_EQ(quint8(machineSystem.motionBatch.at(1)), 30);
}

// Markers and dwells leave at once on their own, even while the queue is full.
TEST_F(FlowControl, MarkersAndDwellsGoOutsideTheBatchAndTheFlowControl)
{
    // 20 is over the limit of 14, so a full batch would have to wait here. The three points stay
    // pending while a marker and two dwells leave as three batches of one item.
    machineSystem.cardQueueCount = 20;
    appendItems(3);
    machineSystem.sendBlockMarker(&segment);
    machineSystem.sendDwell(500, 12);
    machineSystem.sendDwell(0, 12);
    const std::vector<QByteArray> sent = batches();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(MotionItemStruct::fromBytes(sent[0].constData() + 2), markerItem(12));
    EXPECT_EQ(MotionItemStruct::fromBytes(sent[1].constData() + 2), dwellItem(500, 12));
    EXPECT_EQ(MotionItemStruct::fromBytes(sent[2].constData() + 2).header, 0x0400);
    EXPECT_EQ(quint8(machineSystem.motionBatch.at(1)), 3) << "the open batch is kept";
    EXPECT_EQ(queries(), 0);
}

// Controller count 10 and 5 batches since: the query goes out every 55 ms until a reply
// lowers the sum to 14.
TEST_F(FlowControl, FullQueueAsksForTheCountUntilThereIsRoom)
{
    // 10 + 5 = 15 is one over the limit. The first 25 items do not fill the batch, so they can be
    // added on this thread; the 26th blocks and needs a thread of its own.
    machineSystem.cardQueueCount = 10;
    machineSystem.sentBatchCount = 5;
    appendItems(25);
    std::atomic<bool> sent{false};
    std::thread consumer([&] {
        appendItems(1);
        sent = true;
    });
    ASSERT_TRUE(vornvtest::waitFor([&] { return queries() >= 3; }, 2s));
    EXPECT_FALSE(sent.load());
    EXPECT_TRUE(batches().empty());
    machineSystem.cardQueueCount = 9;
    machineSystem.sentBatchCount = 0;
    // The reply counter moves last, so a wait that goes by it finds the new sum 9 + 0 = 9 and lets
    // the batch go.
    ++machineSystem.queueCountReplies;
    ASSERT_TRUE(vornvtest::waitFor([&] { return sent.load(); }, 2s));
    consumer.join();
    EXPECT_EQ(batches().size(), 1u);
    EXPECT_EQ(machineSystem.sentBatchCount.load(), 1);
}

TEST_F(FlowControl, QueueWaitEndsOnPauseAndGivesUpOnASilentController)
{
    machineSystem.cardQueueCount = 15;
    appendItems(25);
    std::thread paused([&] { appendItems(1); });
    ASSERT_TRUE(vornvtest::waitFor([&] { return queries() >= 1; }, 2s));
    setItem(kRunFlagsParam, kPauseItem, true);
    paused.join();
    EXPECT_TRUE(batches().empty()) << "the batch of a paused run is dropped";
    EXPECT_EQ(machineSystem.motionBatch.toHex(), QByteArray("1000"));

    setItem(kRunFlagsParam, kPauseItem, false);
    machineSystem.queueReplyLimitMs = 300;
    QElapsedTimer timer;
    timer.start();
    // Can run on the test's own thread because the reply limit ends the wait: the count is still
    // 15, no reply comes for 300 ms, and the run is terminated with the timeout text.
    appendItems(26);
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(batches().empty());
    EXPECT_TRUE(ParamHandle(kRunFlagsParam, kRunTerminatedItem).toBool());
    EXPECT_EQ(ParamHandle(kLastErrorParam).value().toString(), QStringLiteral("timeout"));
}

TEST_F(FlowControl, QueueCountGoesOverUdpWhenAsked)
{
    std::atomic<int> udpQueries{0};
    machineSystem.setUdpQueueCountQuery([&udpQueries] { ++udpQueries; });
    setItem(kNetworkParam, ::kUdpQueueCountItem, 1);
    machineSystem.sendQueueCountQuery();
    EXPECT_EQ(udpQueries.load(), 1);
    EXPECT_EQ(queries(), 0);
    setItem(kNetworkParam, ::kUdpQueueCountItem, 0);
    machineSystem.sendQueueCountQuery();
    EXPECT_EQ(queries(), 1);
    // The callback refers to the local counter while machineSystem lives on, so it must be removed
    // before the test returns.
    machineSystem.setUdpQueueCountQuery(nullptr);
}
