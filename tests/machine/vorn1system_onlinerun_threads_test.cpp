// Part programs run online against the simulated controller: motion batches under flow
// control, direct positioning, homing and probing with their outcomes, controller events,
// motion-synchronous outputs, and a controller that holds back a reply or drops the link.
#include "onlinerun.h"

#include <QElapsedTimer>
#include <cmath>

using namespace onlinerun;
using motionitems::MotionItemStruct;

namespace {

QString lastErrorText() { return ParamHandle(kLastErrorParam).value().toString(); }

// Every item of every batch the simulator received, in order.
QList<MotionItemStruct> receivedItems(const QList<QByteArray> &batches)
{
    QList<MotionItemStruct> items;
    for (const QByteArray &batch : batches) {
        const int count = quint8(batch.at(1));
        for (int k = 0; k < count && 2 + (k + 1) * motionitems::kItemBytes <= batch.size(); ++k)
            items.append(MotionItemStruct::fromBytes(batch.constData() + 2 + k * motionitems::kItemBytes));
    }
    return items;
}

// Time of the first logged frame with `opcode` after `fromMs`, or -1.
double frameTime(const QList<vornvtest::SimProcess::LoggedFrame> &frames, quint8 opcode, double fromMs)
{
    for (const auto &frame : frames) {
        if (frame.transport == QLatin1String("tcp") && frame.command() == opcode && frame.ms > fromMs)
            return frame.ms;
    }
    return -1.0;
}

} // namespace

// Lines, an arc, a rapid, a dwell, spindle and coolant: every pulse arrives, batches stay
// within 26 items and the queue is kept full without ever overflowing.
TEST_F(OnlineRun, PartProgramReachesItsEndPointUnderFlowControl)
{
    const QByteArray program = "G21 G90 G94\n"
                               "G0 X10 Y5\n"
                               "M3 S12000\n"
                               "M8\n"
                               "G1 X110 Y5 F6000\n"
                               "G3 X130 Y25 I0 J20\n"
                               "G4 P100\n"
                               "G1 Z-5 F3000\n"
                               "M9\n"
                               "M5\n"
                               "G1 X50.5 Y30.25 F6000\n";
    ASSERT_TRUE(run(program)) << lastErrorText().toStdString();
    EXPECT_FALSE(runFlag(kRunTerminatedItem)) << lastErrorText().toStdString();
    EXPECT_FALSE(runFlag(kPauseItem));
    EXPECT_EQ(motion(QStringLiteral("pulses"), 0), 50500);
    EXPECT_EQ(motion(QStringLiteral("pulses"), 1), 30250);
    EXPECT_EQ(motion(QStringLiteral("pulses"), 2), -5000);
    EXPECT_EQ(motion(QStringLiteral("overflow")), 0);
    EXPECT_LE(motion(QStringLiteral("largest")), 26);
    EXPECT_GE(motion(QStringLiteral("peak")), 12) << "flow control keeps the controller's queue near its limit";
    EXPECT_GE(motion(QStringLiteral("batches")), 60);
    // #300 shows the end point once the run has ended.
    EXPECT_NEAR(ParamHandle(kCoordinatesParam, 0).toDouble(), 50.5, 1.0 / kGear);
    EXPECT_NEAR(ParamHandle(kCoordinatesParam, 1).toDouble(), 30.25, 1.0 / kGear);
    EXPECT_NEAR(ParamHandle(kCoordinatesParam, 2).toDouble(), -5.0, 1.0 / kGear);
    // M8 then M9 on output port 5 (packet port 4); the dwell is one item of 100 ms.
    const QList<QByteArray> outputs = received(machine::kOpOutput);
    ASSERT_GE(outputs.size(), 2);
    EXPECT_EQ(outputs.first().toHex(), QByteArray("250401"));
    EXPECT_EQ(outputs.last().toHex(), QByteArray("250400"));
    const QList<MotionItemStruct> items = receivedItems(received(motionitems::kBatchOpcode));
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const MotionItemStruct &item) {
        return item.header == motionitems::kTimedKind && item.counts[0] == 100 && item.period == 40000;
    }));
}

// A rapid move goes to the controller as one synchronous request, in this order: marker,
// directions, request, reply at the end of the motion, then opcode 20.
TEST_F(OnlineRun, RapidByDirectPositioningKeepsTheSynchronousOrder)
{
    ASSERT_TRUE(run("G0 X20 Y-10\n")) << lastErrorText().toStdString();
    EXPECT_FALSE(runFlag(kRunTerminatedItem)) << lastErrorText().toStdString();
    const QList<QByteArray> requests = received(machine::kOpDirectPositioning);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.first().toHex(), QByteArray("22" "204e0000" "f0d8ffff" "00000000" "00000000" "00000000"
                                                   "00000000"));
    const auto frames = sim.frames();
    double request = -1.0;
    double marker = -1.0;
    for (const auto &frame : frames) {
        if (frame.command() == machine::kOpDirectPositioning)
            request = frame.ms;
    }
    for (const auto &frame : frames) {
        const QByteArray payload = payloadOf(frame);
        if (frame.command() == motionitems::kBatchOpcode && frame.ms < request && payload.size() == 40
            && MotionItemStruct::fromBytes(payload.constData() + 2).header == motionitems::kMarkerKind)
            marker = frame.ms;
    }
    const double directions = frameTime(frames, machine::kOpAxisDirections, marker);
    const QList<double> ended = sim.eventTimes(QStringLiteral("positioning"));
    ASSERT_EQ(ended.size(), 1);
    const double restart = frameTime(frames, machine::kOpCommand20, ended.first());
    EXPECT_GT(marker, 0.0);
    EXPECT_GT(directions, marker);
    EXPECT_GT(request, directions);
    EXPECT_GT(ended.first(), request);
    EXPECT_GT(restart, ended.first()) << "opcode 20 only after the motion has ended";
    EXPECT_EQ(motion(QStringLiteral("pulses"), 0), 20000);
    EXPECT_EQ(motion(QStringLiteral("pulses"), 1), -10000);
}

// Homing and probing end in success, termination or pause by what the controller reports;
// a pause event is acknowledged with the parameter message of address 0.
TEST_F(OnlineRun, HomingAndProbingOutcomes)
{
    const struct {
        const char *name;
        const char *control;
        const char *program;
        bool terminated;
        bool paused;
    } rows[] = {
        {"homing ok", "homing ok", "G128 X1 Z1\n", false, false},
        {"homing failed", "homing fail", "G128 X1 Z1\n", true, false},
        {"homing paused", "homing pause", "G128 X1 Z1\n", false, true},
        {"probing ok", "probe ok", "G91 G31 X-5 F600\n", false, false},
        {"probing failed", "probe fail", "G91 G31 X-5 F600\n", true, false},
        {"probing paused", "probe pause", "G91 G31 X-5 F600\n", false, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ParamHandle(kRunFlagsParam, kRunTerminatedItem).store(false);
        ParamHandle(kRunFlagsParam, kPauseItem).store(false);
        ASSERT_TRUE(sim.control(QString::fromLatin1(row.control)));
        const int acknowledgementsBefore = received(machine::kOpNetMessage).size();
        ASSERT_TRUE(run(row.program)) << lastErrorText().toStdString();
        EXPECT_EQ(runFlag(kRunTerminatedItem), row.terminated) << lastErrorText().toStdString();
        EXPECT_EQ(runFlag(kPauseItem), row.paused);
        if (row.paused && QByteArray(row.control).startsWith("probe")) {
            // Among the status texts the machine sends, the acknowledgement has address 0.
            const QList<QByteArray> messages = received(machine::kOpNetMessage).mid(acknowledgementsBefore);
            EXPECT_TRUE(std::any_of(messages.begin(), messages.end(), [](const QByteArray &m) {
                return m.mid(1, 4) == QByteArray(4, '\0');
            })) << "the pause event is acknowledged";
        }
    }
    const QList<QByteArray> homing = received(machine::kOpHoming);
    ASSERT_FALSE(homing.isEmpty());
    EXPECT_EQ(homing.first().toHex(), QByteArray("2005")) << "X on channel 0 and Z on channel 2";
    EXPECT_EQ(received(machine::kOpProbeMove).size(), 3);
}

// A reply the controller never sends ends the run with the controller error within the bound;
// the next run works.
TEST_F(OnlineRun, HeldBackReplyEndsTheRunWithAnErrorWithinTheBound)
{
    machineSystem.replyAfterMotionLimitMs = 500;
    ASSERT_TRUE(sim.control(QStringLiteral("skip 34")));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(run("G0 X20\n", 10s));
    const qint64 endedMs = timer.elapsed();
    EXPECT_TRUE(runFlag(kRunTerminatedItem));
    EXPECT_EQ(lastErrorText(), QStringLiteral("E%1").arg(machine::kErrorControllerTimeout));
    EXPECT_LT(endedMs, 5000) << "20 mm of motion, then at most the bound";
    std::printf("held-back reply: run ended after %lld ms\n", (long long)endedMs);

    // The consumer may still hold the first run's segments: it must not see the flags cleared.
    machineSystem.stopWorkerThreads();
    ParamHandle(kRunFlagsParam, kRunTerminatedItem).store(false);
    ParamHandle(kLastErrorParam).store(QString());
    ASSERT_TRUE(run("G0 X0\n"));
    EXPECT_FALSE(runFlag(kRunTerminatedItem)) << lastErrorText().toStdString();
    EXPECT_EQ(motion(QStringLiteral("pulses"), 0), 0);
}

// The controller drops the link in the middle of the motion: the run ends with the link's
// error, nothing hangs, and after the reconnect the next run goes through.
TEST_F(OnlineRun, LinkLostMidRunEndsTheRunAndTheNextRunWorks)
{
    ASSERT_TRUE(sim.control(QStringLiteral("cut 10")));
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(run("G1 X200 F6000\n", 15s));
    EXPECT_LT(timer.elapsed(), 10000);
    EXPECT_TRUE(runFlag(kPauseItem) || runFlag(kRunTerminatedItem));
    EXPECT_FALSE(lastErrorText().isEmpty());
    // The consumer may still hold the cut run's segments: stopped before the flags are cleared,
    // they cannot go out on the next connection.
    machineSystem.stopWorkerThreads();
    // A connection made while the run still stood keeps the simulation on: connect afresh,
    // and wait for the simulator to accept the new connection, so the old one's flags are
    // not taken for the new one's.
    ASSERT_TRUE(vornvtest::waitFor(online, 5s));
    const int connections = sim.eventTimes(QStringLiteral("connected")).size();
    ASSERT_TRUE(sim.control(QStringLiteral("close")));
    ASSERT_TRUE(vornvtest::waitFor(
        [&] { return sim.eventTimes(QStringLiteral("connected")).size() > connections; }, 5s));
    ASSERT_TRUE(vornvtest::waitFor([] { return online() && !runFlag(kSimulationItem); }, 5s));

    ParamHandle(kRunFlagsParam, kPauseItem).store(false);
    ParamHandle(kRunFlagsParam, kRunTerminatedItem).store(false);
    const qint64 before = motion(QStringLiteral("items"));
    ASSERT_TRUE(sim.control(QStringLiteral("pulses 0 0 0 0 0 0")));
    ASSERT_TRUE(vornvtest::waitFor([] { return std::abs(ParamHandle(kCoordinatesParam, 0).toDouble()) < 1e-9; }));
    ASSERT_TRUE(run("G90 G1 X5 F6000\n"));
    EXPECT_FALSE(runFlag(kRunTerminatedItem)) << lastErrorText().toStdString();
    EXPECT_FALSE(runFlag(kPauseItem));
    EXPECT_GT(motion(QStringLiteral("items")), before)
        << "simulating " << runFlag(kSimulationItem) << " error " << lastErrorText().toStdString();
}

// Writes of #7100 item 3 and #7101 item 5 travel as output items in the motion batches, and
// the shown segments mirror the switched output into the parameter's channel and value.
TEST_F(OnlineRun, SynchronousOutputsTravelAsItemsOfTheBatch)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(kIoCommandParam, 4);
        resizeParamGroup(kIoRepeatParam, 6);
    }
    const QByteArray program = "G1 X5 F3000\n"
                               "#7100 item[0] = 5\n#7100 item[1] = 4\n#7100 item[2] = 0\n#7100 item[3] = 1\n"
                               "#7101 item[0] = 3\n#7101 item[1] = 3\n#7101 item[2] = 1000\n#7101 item[3] = 4\n"
                               "#7101 item[4] = 1\n#7101 item[5] = 1\n"
                               "G1 X10\n";
    ASSERT_TRUE(run(program)) << lastErrorText().toStdString();
    EXPECT_FALSE(runFlag(kRunTerminatedItem)) << lastErrorText().toStdString();
    const QList<MotionItemStruct> items = receivedItems(received(motionitems::kBatchOpcode));
    const auto single = std::find_if(items.begin(), items.end(),
                                     [](const MotionItemStruct &item) { return item.header & 0x4000; });
    const auto repeating = std::find_if(items.begin(), items.end(),
                                        [](const MotionItemStruct &item) { return item.header & 0x8000; });
    ASSERT_NE(single, items.end());
    ASSERT_NE(repeating, items.end());
    EXPECT_EQ(single->header, 0x4400);
    EXPECT_EQ(single->period, 40);
    EXPECT_EQ(QList<qint32>({single->counts[0], single->counts[1], single->counts[2], single->counts[3]}),
              QList<qint32>({0, 5, 4, 0}));
    EXPECT_EQ(repeating->header, 0xA800);
    EXPECT_EQ(repeating->period, 160);
    EXPECT_EQ(QList<qint32>({repeating->counts[0], repeating->counts[1], repeating->counts[2]}),
              QList<qint32>({250, 3, 3}));
    EXPECT_EQ(motion(QStringLiteral("outputs")), 7);
    EXPECT_EQ(motion(QStringLiteral("pulses"), 0), 10000);
}
