// vornv-ctrlsim's motion queue: batches executed in simulated time, the queue count, the
// controller's limit, and the faults a test can order (stall, held-back replies, cut
// connection, pause, homing and probing outcomes).
#include "machine/motionitems.h"
#include "simclient.h"
#include "support/simprocess.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using namespace motionitems;
using namespace simtest;
using vornvtest::waitFor;

namespace {

// Values of the "motion" line by name, e.g. "queue", "peak", "pulses" (the first of six).
struct MotionState {
    // Each name is followed by its numbers, so a value is found by its place after the name.
    QStringList words;
    qint64 value(const QString &name, int offset = 0) const
    {
        // Offset 1 after "pulses" reads channel 1. A missing name or too short a line gives -1, so
        // a wait for 0 or more cannot end on an empty answer.
        const int at = words.indexOf(name);
        return at >= 0 && at + 1 + offset < words.size() ? words.at(at + 1 + offset).toLongLong() : -1;
    }
};

MotionState motionState(vornvtest::SimProcess &sim)
{
    QStringList output;
    // EXPECT rather than ASSERT, since gtest allows ASSERT only in functions that return void; a
    // failed call still yields a state whose values read -1.
    EXPECT_TRUE(sim.control(QStringLiteral("motion"), &output));
    return MotionState{output.isEmpty() ? QStringList() : output.first().split(QLatin1Char(' '))};
}

QByteArray batchOf(const QList<MotionItemStruct> &items)
{
    QByteArray packet;
    packet.append(char(kBatchOpcode));
    // The item count takes one byte, so a batch must stay within 255 items.
    packet.append(char(items.size()));
    for (const MotionItemStruct &item : items)
        item.appendTo(packet);
    return frameOf(packet);
}

// `count` items of `pulses` on channel 0, each lasting periodS.
QList<MotionItemStruct> motionItems(int count, double pulses, double periodS, qint32 firstId)
{
    PulseSettings settings;
    settings.channelOfAxis[0] = 0;
    settings.gear[0] = 1.0;
    settings.maxSpeedUnitsPerMin = 6000.0;
    QList<MotionItemStruct> items;
    for (int k = 0; k < count; ++k) {
        // The period comes first, then the six channels; a gear of 1.0 makes the distance given
        // here come out as the same number of pulses.
        double step[7] = {periodS, pulses, 0, 0, 0, 0, 0};
        // The ids count up from firstId; the simulator shows the id of the item last executed as
        // "state".
        items.append(interpolatedItem(step, settings, 1, false, firstId + k));
    }
    return items;
}

// Asks over the same connection as the batches, so the answer also shows that the batches sent
// before it have been taken in. A missing or foreign reply gives 0xFFFF, which no expected count
// can match.
quint16 queueCount(Client &client)
{
    client.request(0x27);
    Reply reply;
    if (!client.next(reply) || reply.command != 0x27)
        return 0xFFFF;
    return u16At(reply.data, 0);
}

class SimBatches : public ::testing::Test {
protected:
    // A failed ASSERT here keeps gtest from running the test body, so the tests can rely on a
    // connected client.
    void SetUp() override
    {
        ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0));
        ASSERT_TRUE(client.connectTo(sim.tcpPort()));
    }
    // Declared before the client, so the client is destroyed first, while the simulator still
    // exists.
    vornvtest::SimProcess sim;
    Client client;
};

} // namespace

// Ten items of 20 ms move channel 0 by 10 pulses each; the dwell and the output item follow in
// order, and the state word names the segment last executed.
TEST_F(SimBatches, ExecutesItemsAtTheirPeriodsInOrder)
{
    QList<MotionItemStruct> items = motionItems(10, -10.0, 0.02, 1);
    items.append(dwellItem(100, 20));
    items.append(outputItem(0x5, 0x4, 0, 21));
    QElapsedTimer timer;
    timer.start();
    client.send(batchOf(items));
    // The queue counts batches, not items: the twelve items went out as one batch.
    EXPECT_EQ(queueCount(client), 1);
    // 21 is the id of the output item, the last of the batch, so motion and dwell are over by
    // then.
    ASSERT_TRUE(waitFor([&] { return motionState(sim).value(QStringLiteral("state")) == 21; }, 5s));
    // The batch lasts 10 * 20 + 100 = 300 ms; the bound leaves 50 ms of tolerance.
    EXPECT_GE(timer.elapsed(), 250) << "200 ms of motion and 100 ms of dwell";
    const MotionState state = motionState(sim);
    EXPECT_EQ(state.value(QStringLiteral("pulses")), -100);
    EXPECT_EQ(state.value(QStringLiteral("outputs")), 4);
    EXPECT_EQ(state.value(QStringLiteral("queue")), 0);
    EXPECT_EQ(queueCount(client), 0);
}

TEST_F(SimBatches, HoldsSixteenBatchesAndCountsWhatOverflows)
{
    // Stalling comes first; otherwise batches of 26 ms would leave the queue while it is being
    // filled.
    ASSERT_TRUE(sim.control(QStringLiteral("stall on")));
    for (int b = 0; b < 17; ++b)
        client.send(batchOf(motionItems(26, 1.0, 0.001, 100 * b)));
    // Besides checking the count, this waits until all 17 batches have been handled, so the state
    // read next is complete.
    EXPECT_EQ(queueCount(client), 16);
    MotionState state = motionState(sim);
    EXPECT_EQ(state.value(QStringLiteral("peak")), 16);
    // The seventeenth batch is counted here and not queued.
    EXPECT_EQ(state.value(QStringLiteral("overflow")), 1);
    EXPECT_EQ(state.value(QStringLiteral("largest")), 26);
    EXPECT_EQ(state.value(QStringLiteral("pulses")), 0) << "a stalled queue does not move";
    ASSERT_TRUE(sim.control(QStringLiteral("stall off")));
    ASSERT_TRUE(waitFor([&] { return motionState(sim).value(QStringLiteral("queue")) == 0; }, 5s));
    // 16 batches of 26 single pulses make 416; the batch that overflowed adds nothing.
    EXPECT_EQ(motionState(sim).value(QStringLiteral("pulses")), 16 * 26);
    // Opcode 20 empties the queue.
    ASSERT_TRUE(sim.control(QStringLiteral("stall on")));
    client.send(batchOf(motionItems(3, 1.0, 0.001, 1)));
    // The stall keeps the three items queued, so a count of 0 can only come from this opcode.
    client.send(frameOf(QByteArray(1, char(20))));
    EXPECT_EQ(queueCount(client), 0);
}

TEST_F(SimBatches, PauseStopsTheQueueAndReportsThePauseEvent)
{
    // 20 items of 50 ms last one second, long enough for the pause to arrive in the middle of the
    // motion.
    client.send(batchOf(motionItems(20, 1.0, 0.05, 1)));
    client.send(frameOf(QByteArray(1, char(17))));
    Reply reply;
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x0F);
    EXPECT_EQ(reply.data.toHex(), QByteArray("ff0010"));
    // Read only after the event has come, when the pause is in force.
    const qint64 held = motionState(sim).value(QStringLiteral("pulses"));
    QList<Reply> reports = client.takeReports();
    // Reports that came before this point are thrown away, so the ten awaited below span time
    // after the pause, in which an unpaused queue would have moved on.
    reports.clear();
    ASSERT_TRUE(waitFor([&] {
        reports += client.takeReports();
        return reports.size() >= 10;
    }));
    EXPECT_EQ(motionState(sim).value(QStringLiteral("pulses")), held);
    EXPECT_EQ(motionState(sim).value(QStringLiteral("paused")), 1);
}

// A reset ends the motion where it is and reports it by an event other than the pause event,
// which the program takes for the end of the run.
TEST_F(SimBatches, ResetStopsTheMotionAndReportsAnEvent)
{
    // Six little-endian 32-bit steps, channel 0 first.
    QByteArray steps(24, '\0');
    // A distance long enough for the reset to arrive well before its end.
    qToLittleEndian<qint32>(500000, steps.data());
    client.send(frameOf(QByteArray(1, '\x22') + steps));
    client.send(frameOf(QByteArray::fromHex("1d00")));
    Reply reply;
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x0F) << "no positioning reply, the event";
    // The bytes after ff are 01 00 here and 00 10 for a pause, which keeps the two events apart.
    EXPECT_EQ(reply.data.toHex(), QByteArray("ff0100"));
    const qint64 held = motionState(sim).value(QStringLiteral("pulses"));
    // Had the move reached its goal, the reset would have proved nothing.
    EXPECT_LT(held, 500000);
    QList<Reply> reports;
    ASSERT_TRUE(waitFor([&] {
        reports += client.takeReports();
        return reports.size() >= 10;
    }));
    EXPECT_EQ(motionState(sim).value(QStringLiteral("pulses")), held) << "the axis stays where the reset found it";
}

TEST_F(SimBatches, HeldBackRepliesAndOutcomesOfHomingAndProbing)
{
    Reply reply;
    QByteArray steps(24, '\0');
    qToLittleEndian<qint32>(300, steps.data());
    // Control lines take the opcode in decimal: 34 is 0x22, the positioning command sent below.
    ASSERT_TRUE(sim.control(QStringLiteral("skip 34")));
    client.send(frameOf(QByteArray(1, '\x22') + steps));
    EXPECT_FALSE(client.next(reply, 500ms)) << "the positioning reply is held back";
    client.send(frameOf(QByteArray(1, '\x22') + steps));
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x22) << "only the next one";

    ASSERT_TRUE(sim.control(QStringLiteral("homing fail")));
    // 0x20 orders homing and 0x04 is a channel mask: bit 2 selects channel 2.
    client.send(frameOf(QByteArray::fromHex("2004")));
    ASSERT_TRUE(client.next(reply));
    // The first byte is the channel, the second its state: 0 while homing, 3 for failed.
    EXPECT_EQ(reply.data.toHex(), QByteArray("0200"));
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.data.toHex(), QByteArray("0203")) << "channel 2 ends failed";
    ASSERT_TRUE(client.next(reply));
    // The homing command gets its closing reply even when the channel has failed.
    EXPECT_EQ(reply.command, 0x20);

    ASSERT_TRUE(sim.control(QStringLiteral("probe fail")));
    QByteArray probe(51, '\0');
    // Six bytes precede the six distances, so channel 1 lies at 6 + 4 = 10.
    qToLittleEndian<qint32>(-500, probe.data() + 6 + 4);
    client.send(frameOf(QByteArray(1, '\x13') + probe));
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x0F);
    EXPECT_EQ(reply.data.toHex(), QByteArray("ff0400")) << "a failed probing move is a controller event";
    // The failed probe runs its whole distance, as nothing stops it on the way.
    EXPECT_EQ(motionState(sim).value(QStringLiteral("pulses"), 1), -500);
}

TEST_F(SimBatches, CutsTheConnectionAfterTheOrderedBatches)
{
    ASSERT_TRUE(sim.control(QStringLiteral("cut 2")));
    client.send(batchOf(motionItems(2, 1.0, 0.001, 1)));
    EXPECT_EQ(client.socket.state(), QAbstractSocket::ConnectedState);
    client.send(batchOf(motionItems(2, 1.0, 0.001, 3)));
    EXPECT_TRUE(waitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }, 5s));
    // Lines with a value out of range are refused; 39 is 0x27, the queue count, which cannot be
    // skipped.
    EXPECT_FALSE(sim.control(QStringLiteral("cut 0")));
    EXPECT_FALSE(sim.control(QStringLiteral("skip 39")));
    EXPECT_FALSE(sim.control(QStringLiteral("timescale 0")));
}
