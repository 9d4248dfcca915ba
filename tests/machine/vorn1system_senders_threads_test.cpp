// Senders of the machine interpreter that need no controller answer, the spindle, coolant and
// lubrication, and the run state from the controller's events, with a recording link on its
// own thread and a stand-in for the link's status reports.
#include "machine/machineparams.h"
#include "machine/motionitems.h"
#include "machine/vorn1system.h"
#include "param/runmode.h"
#include "recordinglink.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <atomic>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace machinetest;
using namespace motionitems;
using namespace std::chrono_literals;

namespace {

// What the link does with every motion status report, every 5 ms.
class StatusPump {
public:
    // Starts reporting as soon as it is constructed: each pass sets the reply flag, raises the
    // report count, then sleeps, so the first report does not wait 5 ms. The thread is started in
    // the body, when both members already exist, because the lambda reads `stop` through `this`.
    StatusPump()
    {
        worker = std::thread([this] {
            while (!stop.load()) {
                machineSystem.statusReplyFlag = 1;
                ++machineSystem.statusReportCount;
                std::this_thread::sleep_for(5ms);
            }
        });
    }
    ~StatusPump()
    {
        // The order matters: a join before the flag is set would wait forever, and destroying a
        // thread that is still joinable ends the process. The worker sees the flag after its
        // current sleep, so this takes about one period.
        stop = true;
        worker.join();
    }

private:
    std::atomic<bool> stop{false};
    std::thread worker;
};

// The tests act on the global `machineSystem` and the global parameter table, so whatever one test
// leaves there would reach the next. SetUp therefore rebuilds the table and resets the members the
// tests change. Sent packets are collected by `links` and read back through packets().
class Senders : public ::testing::Test {
protected:
    void SetUp() override
    {
        registerParseListMetaType();
        vornvtest::resetParamTable();
        setUpMachineTable(true);
        setUpGroup(kSpindleParam, 23, 0);
        setItem(kSpindleParam, kSpindleCodeModeItem, 1);
        setUpGroup(::kCoolantParam, 4, 0);
        setUpGroup(::kLubricationParam, 4, 0);
        // A single item holding an empty QVariant: the place where a programmed stop stores its
        // PARSELIST, which DwellsAndProgrammedStops reads back.
        setUpGroup(kCurrentSegmentParam, 1, QVariant());
        setUpGroup(9049, 100, QString());
        setItem(9049, machine::kErrorControllerTimeout, QStringLiteral("timeout"));
        setItem(1021, ::kCardSpindleRateItem, 100);
        // These live in `machineSystem`, not in the parameter table, so resetParamTable() does not
        // cover them. The ready limit is among them because one test shortens it to 300 ms.
        machineSystem.cardStatusBits = 0;
        machineSystem.cardEventWord = 0;
        machineSystem.batchesUnconfirmed = false;
        machineSystem.auxActionDelay = 0.0;
        machineSystem.spindleReadyLimitMs = machine::kSpindleReadyLimitMs;
    }
    void TearDown() override
    {
        // SpindleInterfaces ends in container mode, where setSpindle sends nothing; left in place,
        // that would silence the spindle tests that follow.
        runMode = kStandaloneMode;
        vornvtest::resetParamTable();
    }
    // Selects by the first byte, the opcode, and keeps the order of the link's list, so first()
    // and last() follow the sending order. The cast to quint8 keeps opcodes from 0x80 up from
    // comparing as negative numbers where char is signed; an empty packet is skipped because it
    // has no first byte to read.
    QList<QByteArray> packets(int opcode) const
    {
        QList<QByteArray> out;
        for (const QByteArray &packet : links.link.received()) {
            if (!packet.isEmpty() && quint8(packet.at(0)) == opcode)
                out.append(packet);
        }
        return out;
    }
    // The item starts two bytes into a batch packet, so this decodes just the first item. The
    // caller must pass a batch that holds at least one.
    static MotionItemStruct itemOf(const QByteArray &batch) { return MotionItemStruct::fromBytes(batch.constData() + 2); }
    bool flag(int item) const { return ParamHandle(kRunFlagsParam, item).toBool(); }
    LinkThreadFixture links;
};

// Builds a ready segment whose M code groups are all -1, since 0 would read as the code M0; a test
// then fills in the one group it needs. Tests chain segments by the addresses of these local
// copies, so the copies have to outlive the send calls.
PARSELIST actionSegment(int type, int id)
{
    PARSELIST s;
    s.segmentType = type;
    s.id = id;
    s.ready = true;
    for (int group = 0; group < kMCodeGroupCount; ++group)
        s.block.mCodes[group] = -1;
    return s;
}

} // namespace

// Coolant with 2 s, then lubrication with 0.5 s, then a line: only the last action of the run
// sends the dwell, with the longest delay.
TEST_F(Senders, ConsecutiveActionsSendOneDwellOfTheLongestDelay)
{
    StatusPump pump;
    setItem(::kCoolantParam, machine::kSwitchPortItem, 5);
    setItem(::kCoolantParam, machine::kSwitchLevelItem, 1);
    setItem(::kCoolantParam, machine::kSwitchOnDelayItem, 2.0);
    setItem(::kLubricationParam, machine::kSwitchPortItem, 6);
    setItem(::kLubricationParam, machine::kSwitchOnDelayItem, 0.5);
    PARSELIST coolant = actionSegment(SegmentCoolant, 1);
    PARSELIST lubrication = actionSegment(SegmentLubrication, 2);
    PARSELIST line = actionSegment(SegmentStraight, 3);
    coolant.block.mCodes[MGroupCoolant] = 8;
    lubrication.block.mCodes[MGroupLubrication] = 10;
    coolant.next = &lubrication;
    lubrication.next = &line;
    EXPECT_EQ(machineSystem.sendAuxActions(&coolant), 0);
    EXPECT_TRUE(packets(kBatchOpcode).isEmpty()) << "an action follows: nothing yet";
    // The first call left its 2.0 s pending. This one brings 0.5 s and is followed by a line, so
    // the dwell goes out now: the longer 2.0 s as 2000 ms, under id 2 of the segment that closes
    // the run.
    EXPECT_EQ(machineSystem.sendAuxActions(&lubrication), 0);
    ASSERT_EQ(packets(kBatchOpcode).size(), 1);
    EXPECT_EQ(itemOf(packets(kBatchOpcode).first()), dwellItem(2000, 2));
    // Opcode 0x25, then the port counted from 0, then the level: port 5 with level 1 gives 25 04
    // 01. Lubrication on port 6 has level 0 from the fixture, so switching it on sends 25 05 00.
    EXPECT_EQ(packets(machine::kOpOutput).first().toHex(), QByteArray("250401"));
    EXPECT_EQ(packets(machine::kOpOutput).last().toHex(), QByteArray("250500")) << "level 0 is active low";
    EXPECT_EQ(machineSystem.auxActionDelay, 0.0);

    // With port 0 and no M code, the 2.0 s switch-on delay still in the table is not applied. The
    // pending delay was set back to 0 by the dwell above, so the earlier run does not leak into
    // this segment either.
    PARSELIST off = actionSegment(SegmentCoolant, 4);
    setItem(::kCoolantParam, machine::kSwitchPortItem, 0);
    EXPECT_EQ(machineSystem.sendAuxActions(&off), 0);
    EXPECT_EQ(itemOf(packets(kBatchOpcode).last()), markerItem(4)) << "no delay: a marker";
}

TEST_F(Senders, ActionRefusedOnAPendingResetOrPauseRequest)
{
    StatusPump pump;
    PARSELIST coolant = actionSegment(SegmentCoolant, 1);
    setItem(kRunFlagsParam, kPauseRequestItem, true);
    // A return of 1 means the segment was not taken. The request is turned into the pause itself
    // and cleared, so it takes effect once.
    EXPECT_EQ(machineSystem.sendAuxActions(&coolant), 1);
    EXPECT_TRUE(flag(kPauseItem));
    EXPECT_FALSE(flag(kPauseRequestItem));
    // Cleared by hand so that the reset request is tested alone and not on top of a pause.
    setItem(kRunFlagsParam, kPauseItem, false);
    setItem(kRunFlagsParam, kResetRequestItem, true);
    EXPECT_EQ(machineSystem.sendAuxActions(&coolant), 1);
    EXPECT_TRUE(flag(kRunTerminatedItem));
    EXPECT_TRUE(packets(kBatchOpcode).isEmpty());
}

TEST_F(Senders, DwellsAndProgrammedStops)
{
    PARSELIST dwell = actionSegment(SegmentDwell, 5);
    dwell.block.words[WordP] = 1500.0;
    EXPECT_EQ(machineSystem.sendDwellOrStop(&dwell), 0);
    // P is in milliseconds, so 1500 becomes a dwell of 1500. P = 0 still sends an item, with
    // header 0x0400, so the segment's place in the stream is kept.
    dwell.block.words[WordP] = 0.0;
    EXPECT_EQ(machineSystem.sendDwellOrStop(&dwell), 0);
    ASSERT_EQ(packets(kBatchOpcode).size(), 2);
    EXPECT_EQ(itemOf(packets(kBatchOpcode).at(0)), dwellItem(1500, 5));
    EXPECT_EQ(itemOf(packets(kBatchOpcode).at(1)).header, 0x0400);

    PARSELIST stop = actionSegment(SegmentDwell, 6);
    stop.block.words[WordP] = -1.0;
    stop.block.fileLine = 41;
    stop.block.displayLine = 7;
    setItem(kRunFlagsParam, kMdiItem, true);
    EXPECT_EQ(machineSystem.sendDwellOrStop(&stop), 0);
    EXPECT_FALSE(flag(kPauseItem)) << "a programmed stop does nothing in MDI";
    setItem(kRunFlagsParam, kMdiItem, false);
    EXPECT_EQ(machineSystem.sendDwellOrStop(&stop), 0);
    EXPECT_TRUE(flag(kPauseItem));
    const PARSELIST stored = ParamHandle(kCurrentSegmentParam, 0).value().value<PARSELIST>();
    EXPECT_EQ(stored.id, 6);
    EXPECT_EQ(stored.block.fileLine, 42) << "the resume starts after the stop";
    EXPECT_EQ(machineSystem.scanLineRecord, 7);
    EXPECT_EQ(packets(kBatchOpcode).size(), 2);
}

// A rapid after streamed motion: status reports that left the controller before the batch
// reached it show the machine at rest. The positioning waits until the queue count asked after
// the batch reads 0; a reply to a query asked before the batch does not count.
TEST_F(Senders, PositioningAfterABatchWaitsForAQueueCountNewerThanTheBatch)
{
    StatusPump staleReports;  // the machine at rest in every report
    // Plays the link's answer to a queue count query. The reply counter is raised last, so a
    // sender that sees a new reply also finds the count that belongs to it.
    const auto reply = [](int queued) {
        machineSystem.cardQueueCount = queued;
        machineSystem.sentBatchCount = 0;
        ++machineSystem.queueCountReplies;
    };
    setItem(kGearRatioParam, 2, 1000.0);
    machineSystem.sendCommand20();
    // Level counters are the starting point: the query sent next leaves replies exactly one behind
    // queries, so the first reply given later belongs to a question older than the batch.
    machineSystem.queueCountReplies = machineSystem.queueCountQueries.load();  // every earlier query answered
    machineSystem.sendQueueCountQuery();  // still unanswered when the batch leaves
    PARSELIST plunge = actionSegment(SegmentStraight, 2);
    plunge.subtype = SubtypeFeed;
    double step[7] = {0.001, 0.0, 0.0, -0.05, 0.0, 0.0, 0.0};
    machineSystem.sendInterpolatedPoint(step, &plunge);
    machineSystem.flushMotionBatch(false);
    ASSERT_EQ(packets(kBatchOpcode).size(), 1);

    PARSELIST rapid = actionSegment(SegmentStraight, 3);
    rapid.axisDelta[2] = 8.0;
    double rapidStep[7] = {};
    std::atomic<int> result{-1};
    // The positioning blocks until its answers arrive, so it runs on its own thread while this one
    // plays the controller. `result` stays at -1 until the call returns, which lets the loop below
    // notice an early refusal.
    std::thread sender([&] { result = machineSystem.sendDirectPositioning(&rapid, rapidStep); });
    const auto positioningSent = [this] { return !packets(machine::kOpDirectPositioning).isEmpty(); };
    // The second query is the sender's own, asked after the batch. Replying before it is out would
    // not tell an old answer from a new one.
    ASSERT_TRUE(vornvtest::waitFor([this] { return packets(machine::kOpQueueCountQuery).size() >= 2; }, 5s));
    reply(0);  // the answer to the query before the batch
    EXPECT_FALSE(vornvtest::waitFor(positioningSent, 300ms)) << "a count older than the batch was taken";
    reply(1);  // the batch is still running
    EXPECT_FALSE(vornvtest::waitFor(positioningSent, 300ms));
    // A count of 1 does not end the wait; the sender has to ask again, which shows as a third
    // query.
    EXPECT_TRUE(vornvtest::waitFor([this] { return packets(machine::kOpQueueCountQuery).size() >= 3; }, 5s));
    // The sender may have asked more than once, so zero counts are repeated until the positioning
    // packet appears or the call has returned.
    while (!positioningSent() && result.load() < 0) {
        reply(0);
        vornvtest::waitFor(positioningSent, 100ms);
    }
    EXPECT_TRUE(positioningSent());
    {
        // Once sent, the positioning waits for a sync reply. Raising the counter under
        // `replyMutex` keeps the notification from falling between the waiter's check and its
        // sleep, where it would be lost.
        std::lock_guard<std::mutex> lock(machineSystem.replyMutex);
        ++machineSystem.syncReplyCount;
    }
    machineSystem.replyWait.notify_all();
    sender.join();
    EXPECT_EQ(result.load(), 0);
    EXPECT_FALSE(machineSystem.batchesUnconfirmed.load());
}

TEST_F(Senders, FrameSegmentsSendAMarkerOnlineAndWaitOffline)
{
    PARSELIST offset = actionSegment(SegmentWorkOffset, 8);
    EXPECT_EQ(machineSystem.sendWorkOffsetSegment(&offset), 0);
    EXPECT_EQ(machineSystem.sendToolSegment(&offset), 0);
    EXPECT_EQ(packets(kBatchOpcode).size(), 2);
    // Offline the segment is reported as not taken, with 1, so the caller has to offer it again.
    setItem(kMotionStatusParam, kControllerOnlineItem, false);
    EXPECT_EQ(machineSystem.sendShiftSegment(&offset), 1);
}

// The pause event 0x1000 pauses and is acknowledged; any other bit terminates; the word is
// cleared either way. Offline outside simulation every check pauses.
TEST_F(Senders, ControllerEventsBecomeTheRunState)
{
    machineSystem.cardEventWord = 0x1000;
    EXPECT_TRUE(machineSystem.checkRunState());
    EXPECT_TRUE(flag(kPauseItem));
    EXPECT_EQ(machineSystem.cardEventWord.load(), 0);
    ASSERT_EQ(packets(machine::kOpNetMessage).size(), 1);
    EXPECT_EQ(packets(machine::kOpNetMessage).first().mid(1, 4).toHex(), QByteArray("00000000"));

    machineSystem.cardEventWord = 0x0004;
    EXPECT_TRUE(machineSystem.checkRunState());
    EXPECT_TRUE(flag(kRunTerminatedItem));
    EXPECT_FALSE(flag(kPauseItem));
    EXPECT_EQ(machineSystem.cardEventWord.load(), 0);
    // The terminated flag was set just above, yet the result is false: with the event word cleared
    // there is nothing new to report.
    EXPECT_FALSE(machineSystem.checkRunState());

    machineSystem.cardStatusBits = 0x40;
    machineSystem.controllerStateWord = 1234;
    EXPECT_FALSE(machineSystem.isMachineIdle());
    EXPECT_EQ(machineSystem.controllerState(), 1234);
    // Status bit 0x40 is still set, so it is being offline that makes the machine count as idle
    // here.
    setItem(kMotionStatusParam, kControllerOnlineItem, false);
    EXPECT_TRUE(machineSystem.isMachineIdle());
    setItem(kRunFlagsParam, kPauseItem, false);
    EXPECT_TRUE(machineSystem.checkRunState());
    EXPECT_TRUE(flag(kPauseItem));
}

// A sender refused for an event offers its segment again unless the run has stopped: the run
// state must be set before the event word is cleared, or the request could go out twice.
TEST_F(Senders, AnEventWordIsClearedOnlyAfterItsRunStateIsSet)
{
    for (const quint16 event : {quint16(0x1000), quint16(0x0004)}) {
        SCOPED_TRACE(event);
        // The gap between the two writes would be very short, so one round could easily miss a
        // wrong order; 200 rounds make a hit likely.
        for (int round = 0; round < 200; ++round) {
            setItem(kRunFlagsParam, kPauseItem, false);
            setItem(kRunFlagsParam, kRunTerminatedItem, false);
            // Set before the watcher starts: a zero word beside two cleared flags is exactly the
            // state it reports.
            machineSystem.cardEventWord = event;
            std::atomic<bool> watching{false};
            std::atomic<bool> done{false};
            std::atomic<bool> seenNeither{false};
            std::thread sender([&] {
                while (!done.load()) {
                    watching = true;
                    // The word must be read before the flags. Read the other way round, both flags
                    // could be seen clear, checkRunState could then finish, and the zero word read
                    // afterwards would raise a false alarm.
                    if (machineSystem.cardEventWord.load() == 0 && !flag(kPauseItem) && !flag(kRunTerminatedItem))
                        seenNeither = true;
                }
            });
            // Without this wait checkRunState could be over before the watcher has looked even
            // once, and the round would prove nothing.
            while (!watching.load())
                std::this_thread::yield();
            EXPECT_TRUE(machineSystem.checkRunState());
            done = true;
            sender.join();
            ASSERT_FALSE(seenNeither.load()) << "round " << round;
        }
    }
}

TEST_F(Senders, SpindleInterfaces)
{
    // PWM: 2000 Hz, 24000 rpm at most, 12000 wanted: half the 20000-tick period.
    setItem(kSpindleParam, machine::kPwmFrequencyItem, 2000);
    setItem(kSpindleParam, machine::kSpindleMaxSpeedItem, 24000.0);
    // The 150 ms start running before the timer does, so the elapsed time can come out a little
    // shorter; the check therefore asks for just 100 ms.
    std::thread ready([] {
        std::this_thread::sleep_for(150ms);
        machineSystem.spindleReadyFlag = 1;
    });
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(machineSystem.setSpindle(3, 12000.0), 0.0) << "no direction port: no delay";
    ready.join();
    EXPECT_GE(timer.elapsed(), 100) << "waits for the adjusted PWM";
    ASSERT_EQ(packets(machine::kOpPwmDuty).size(), 1);
    // After opcode 0x2a comes the duty as a little-endian 32-bit number: 10 27 00 00 is 0x2710, or
    // 10000 of the 20000 ticks.
    EXPECT_EQ(packets(machine::kOpPwmDuty).first().toHex(), QByteArray("2a10270000"));
    EXPECT_TRUE(packets(machine::kOpOutput).isEmpty());
    links.link.clear();

    // Multi-step, four outputs: 12000 of 24000 is level 8, only the fourth output on.
    setItem(kSpindleParam, kSpindleInterfaceItem, machine::kMultiStepSpindleInterface);
    setItem(kSpindleParam, machine::kMultiStepCountItem, 4);
    for (int i = 0; i < 4; ++i)
        setItem(kSpindleParam, machine::kMultiStepPort1Item + i, 10 + i);
    setItem(kSpindleParam, machine::kMultiStepLevelItem, 1);
    setItem(kSpindleParam, machine::kSpindleStartDelayItem, 1.5);
    setItem(kSpindleParam, machine::kClockwisePortItem, 3);
    setItem(kSpindleParam, machine::kClockwiseLevelItem, 1);
    EXPECT_EQ(machineSystem.setSpindle(3, 12000.0), 1.5);
    QList<QByteArray> outputs = packets(machine::kOpOutput);
    // One direction output and four level outputs. Level 8 is binary 1000 with the lowest bit on
    // the first port, so ports 10 to 12 go out as 09 to 0b with 0 and port 13 as 0c with 1.
    ASSERT_EQ(outputs.size(), 5);
    EXPECT_EQ(outputs.at(0).toHex(), QByteArray("250201")) << "clockwise on";
    EXPECT_EQ(outputs.at(1).toHex(), QByteArray("250900"));
    EXPECT_EQ(outputs.at(4).toHex(), QByteArray("250c01"));
    links.link.clear();

    // Servo: M5 sends code 5 and speed 0 and returns the stop delay.
    setItem(kSpindleParam, kSpindleInterfaceItem, machine::kServoSpindleInterface);
    setItem(kSpindleParam, machine::kSpindleStopDelayItem, 0.75);
    EXPECT_EQ(machineSystem.setSpindle(5, 9000.0), 0.75);
    EXPECT_EQ(packets(machine::kOpServoSpindle).first().toHex(), QByteArray("2d0500000000"));
    EXPECT_EQ(ParamHandle(kSpindleParam, machine::kSpindleSpeedItem).toDouble(), 0.0);

    runMode = kContainerMode;
    links.link.clear();
    EXPECT_EQ(machineSystem.setSpindle(3, 1000.0), 0.0);
    EXPECT_TRUE(links.link.received().empty());
}

TEST_F(Senders, SpindleThatNeverReportsReadyEndsTheRunWithAnError)
{
    // Shortened so that the test need not sit out the normal limit; SetUp puts that back for the
    // next test.
    machineSystem.spindleReadyLimitMs = 300;
    machineSystem.spindleReadyFlag = 0;
    QElapsedTimer timer;
    timer.start();
    machineSystem.setSpindle(3, 1000.0);
    EXPECT_GE(timer.elapsed(), 300);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_TRUE(flag(kRunTerminatedItem));
    EXPECT_EQ(ParamHandle(kLastErrorParam).value().toString(), QStringLiteral("timeout"));

    // The terminated flag is cleared so that the pause alone can end the second wait. The bound of
    // 250 ms lies below the 300 ms limit, so running into the limit would fail the check.
    setItem(kRunFlagsParam, kRunTerminatedItem, false);
    setItem(kRunFlagsParam, kPauseItem, true);
    timer.restart();
    machineSystem.setSpindle(3, 1000.0);
    EXPECT_LT(timer.elapsed(), 250) << "a pause ends the wait at once";
}

TEST_F(Senders, CoolantAndOutputMirror)
{
    setItem(::kCoolantParam, machine::kSwitchPortItem, 5);
    setItem(::kCoolantParam, machine::kSwitchLevelItem, 1);
    setItem(::kCoolantParam, machine::kSwitchOnDelayItem, 1.25);
    setItem(::kCoolantParam, machine::kSwitchOffDelayItem, 0.5);
    EXPECT_EQ(machineSystem.setCoolant(true), 1.25);
    EXPECT_EQ(machineSystem.setCoolant(false), 0.5);
    // Both switchings address port 5, sent as 04. On sends the configured level 1 and off its
    // opposite, each with its own delay as the return value.
    EXPECT_EQ(packets(machine::kOpOutput).at(0).toHex(), QByteArray("250401"));
    EXPECT_EQ(packets(machine::kOpOutput).at(1).toHex(), QByteArray("250400"));

    setUpGroup(kIoCommandParam, 4, 0);
    setUpGroup(kIoRepeatParam, 6, 0);
    machineSystem.setOutputBits(5, 4, 1);
    EXPECT_EQ(machineParamRecord(kIoCommandParam).channel, 3);
    EXPECT_EQ(ParamHandle(kIoCommandParam).value().toInt(), 1);
    // Bit 31 is recorded as channel 32: channels count from 1, which leaves 0 free to mean that no
    // bit was given, as the last call shows for both records.
    machineSystem.setOutputBits(0, 0x80000000, 0);
    EXPECT_EQ(machineParamRecord(kIoRepeatParam).channel, 32);
    EXPECT_EQ(ParamHandle(kIoRepeatParam).value().toInt(), 0);
    machineSystem.setOutputBits(0, 0, 0);
    EXPECT_EQ(machineParamRecord(kIoCommandParam).channel, 0);
    EXPECT_EQ(machineParamRecord(kIoRepeatParam).channel, 0);
}
