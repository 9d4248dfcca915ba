// vornv-ctrlsim as a separate process: its answers, its control lines and its robustness.
#include "simclient.h"
#include "support/simprocess.h"
#include "support/testsupport.h"

#include <QElapsedTimer>
#include <QTcpSocket>
#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace std::chrono_literals;
using vornvtest::waitFor;
using namespace simtest;

TEST(SimController, AnswersDeviceInformationNetworkConfigurationQueueCountAndDiscovery)
{
    vornvtest::SimProcess sim;
    // Port 0 leaves the choice to the system, so test runs do not collide; tcpPort() tells the
    // port chosen.
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0, {QStringLiteral("--model"), QStringLiteral("MAVR6 bench")}));
    Client client;
    ASSERT_TRUE(client.connectTo(sim.tcpPort()));
    Reply reply;

    client.request(0x01);
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x01);
    ASSERT_EQ(reply.data.size(), 34);
    // The model name fills 20 bytes from byte 6: its 11 characters are followed by nine zeros.
    EXPECT_EQ(reply.data.mid(6, 20), QByteArray("MAVR6 bench").leftJustified(20, '\0'));

    client.request(0x03);
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x03);
    ASSERT_EQ(reply.data.size(), 26);
    EXPECT_EQ(u32At(reply.data, 0), 0x0100007Fu);  // 127.0.0.1, first part lowest
    // The last two of the 26 bytes hold the TCP port, low byte first.
    EXPECT_EQ(u16At(reply.data, 24), sim.tcpPort());

    client.request(0x27);
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x27);
    // No batch has been sent yet, so the count is zero.
    EXPECT_EQ(reply.data, QByteArray(2, '\0'));

    // Discovery and queue count by UDP come back by unicast to the asking socket.
    QUdpSocket udp;
    // Binding to a free port on the loopback address gives the simulator a sender address to
    // answer to.
    ASSERT_TRUE(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));
    udp.writeDatagram(frameOf(QByteArray(1, char(0xFF))), QHostAddress::LocalHost, sim.udpPort());
    ASSERT_TRUE(waitFor([&] { return udp.hasPendingDatagrams(); }));
    const QByteArray datagram = udp.receiveDatagram().data();
    // The answer repeats 0xFF, then gives the TCP port with its low byte first and a zero byte:
    // port 5000, or 0x1388, would read 88 13 00.
    EXPECT_EQ(datagram, frameOf(QByteArray("\xFF", 1) + QByteArray(1, char(sim.tcpPort() & 0xFF))
                                + QByteArray(1, char(sim.tcpPort() >> 8)) + QByteArray(1, '\0')));
}

TEST(SimController, ControlLinesBreakHoldBackAndSpoilReplies)
{
    vornvtest::SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0));
    Client client;
    ASSERT_TRUE(client.connectTo(sim.tcpPort()));
    // connectTo() can succeed before the simulator has accepted the connection, and control lines
    // travel by another way than the frames. Waiting for the logged event keeps the first line
    // from overtaking the connection.
    ASSERT_TRUE(waitFor([&] { return !sim.eventTimes(QStringLiteral("connected")).isEmpty(); }));
    Reply reply;

    // Spoils one reply only: the queue count is lost, the device information after it arrives
    // intact.
    ASSERT_TRUE(sim.control(QStringLiteral("corrupt")));
    client.request(0x27);
    client.request(0x01);
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x01) << "the spoilt queue count must fail its checksum";
    // The client drops the spoilt frame and counts it, so next() goes straight on to the good one.
    EXPECT_EQ(client.faults(), 1u);

    // Each request is logged (so handled) before the switch changes again.
    ASSERT_TRUE(sim.control(QStringLiteral("drop on")));
    client.request(0x27);
    // Two frames came from the step before, so the dropped request is the third. Without this wait
    // "drop off" could take effect before the request was read.
    ASSERT_TRUE(waitFor([&] { return sim.frames().size() == 3; }));
    ASSERT_TRUE(sim.control(QStringLiteral("drop off")));
    ASSERT_TRUE(sim.control(QStringLiteral("silent on")));
    client.request(0x27);
    // The fourth frame is the request made while silent; it is logged although it gets no answer.
    ASSERT_TRUE(waitFor([&] { return sim.frames().size() == 4; }));
    ASSERT_TRUE(sim.control(QStringLiteral("silent off")));
    ASSERT_TRUE(sim.control(QStringLiteral("delay 300")));
    QElapsedTimer elapsed;
    elapsed.start();
    client.request(0x03);
    ASSERT_TRUE(client.next(reply));
    // Replies keep their order, so a late answer to either 0x27 request would have shown up here
    // first.
    EXPECT_EQ(reply.command, 0x03) << "held-back replies were sent";
    // 50 ms below the ordered delay, to allow for timer tolerance.
    EXPECT_GE(elapsed.elapsed(), 250);
    ASSERT_TRUE(sim.control(QStringLiteral("delay 0")));

    // The bytes go out as given, so they must form a whole frame: start AA, command 05, length 01
    // 00, data 07, checksum, end 55. The checksum is the low byte of the sum before it: AA + 05 +
    // 01 + 00 + 07 = B7.
    ASSERT_TRUE(sim.control(QStringLiteral("send AA 05 01 00 07 B7 55")));
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x05);
    EXPECT_EQ(reply.data, QByteArray(1, '\x07'));

    QStringList dump;
    ASSERT_TRUE(sim.control(QStringLiteral("dump"), &dump));
    // The log holds received frames, whether answered or not: 0x27, 0x01, 0x27, 0x27 and 0x03. The
    // frame sent by the control line is not among them.
    EXPECT_EQ(dump.size(), 5);
    EXPECT_EQ(dump.first(), QStringLiteral("frame tcp 127.0.0.1 AA 27 00 00 D1 55"));

    // This both ends the present connection and turns new ones away until "listen".
    ASSERT_TRUE(sim.control(QStringLiteral("refuse")));
    ASSERT_TRUE(waitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }));
    Client refused;
    EXPECT_FALSE(refused.connectTo(sim.tcpPort()));
    ASSERT_TRUE(sim.control(QStringLiteral("listen")));
    Client again;
    EXPECT_TRUE(again.connectTo(sim.tcpPort()));
    // An unknown word or a delay that is no number is refused.
    EXPECT_FALSE(sim.control(QStringLiteral("bogus")));
    EXPECT_FALSE(sim.control(QStringLiteral("delay soon")));
}

// Random bytes, cut frames and frames with every framing fault, between good frames: the
// simulator counts the faults, keeps running and logs every good frame in order.
TEST(SimController, MalformedAndRandomBytesNeverStopIt)
{
    // A fixed default seed makes each run send the same bytes; another seed can be tried without a
    // rebuild.
    const unsigned seed = qEnvironmentVariableIsSet("VORNV_SEED") ? qEnvironmentVariableIntValue("VORNV_SEED") : 2212u;
    SCOPED_TRACE(testing::Message() << "seed " << seed << " (VORNV_SEED overrides)");
    std::mt19937 random(seed);
    vornvtest::SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0));
    Client client;
    ASSERT_TRUE(client.connectTo(sim.tcpPort()));
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress(QHostAddress::LocalHost), 0));

    const QByteArray malformed[] = {
        QByteArray::fromHex("AA10FFFF"),            // length too large
        QByteArray::fromHex("AA020000AD55"),        // bad checksum
        QByteArray::fromHex("AA020000AC56"),        // bad end byte
        QByteArray::fromHex("AA10020001"),          // cut short, then filled below
    };
    // Zeros cannot start a frame, and there are more of them than the longest frame holds, so
    // whatever is left open by noise or a cut frame ends inside them and cannot swallow the good
    // frame.
    const QByteArray flush(qvtframe::kMaxFrameBytes + 8, '\0');  // ends any frame a stray 0xAA began
    QList<QByteArray> good;
    for (int round = 0; round < 40; ++round) {
        // Noise of 0 to 599 bytes, so some rounds may have hardly any.
        QByteArray noise(int(random() % 600), '\0');
        for (char &byte : noise)
            byte = char(random());
        QByteArray payload(1 + int(random() % 40), '\0');
        for (char &byte : payload)
            byte = char(random());
        // Rounds 0 to 39 give the commands 0x80 to 0xA7, so good frames differ from each other and
        // draw no replies.
        payload[0] = char(0x80 + round);  // no command the simulator answers
        good.append(frameOf(payload));
        // Each of the four malformed frames is used in ten of the 40 rounds, always between two
        // runs of zeros.
        client.send(noise + flush + malformed[round % 4] + flush + good.last());
        // The same noise goes out as a single datagram, to try the UDP side as well.
        udp.writeDatagram(noise, QHostAddress::LocalHost, sim.udpPort());
    }
    // The noise may happen to contain a valid frame, so there can be more frames than good ones.
    ASSERT_TRUE(waitFor([&] { return sim.frames().size() >= good.size(); }, 10s));
    QList<QByteArray> logged;
    // Only TCP frames are compared, since the good ones were sent that way.
    for (const auto &frame : sim.frames()) {
        if (frame.transport == QLatin1String("tcp"))
            logged.append(frame.bytes);
    }
    int found = 0;
    // Moves on only when the next expected frame turns up, passing over any others. Reaching the
    // full count therefore proves that all good frames came, and in order.
    for (const QByteArray &frame : logged)
        found += found < good.size() && frame == good.at(found) ? 1 : 0;
    EXPECT_EQ(found, good.size());

    QStringList stats;
    ASSERT_TRUE(sim.control(QStringLiteral("stats"), &stats));
    ASSERT_EQ(stats.size(), 1);
    // The fifth word is the number of faults; each of the 40 rounds carries at least one malformed
    // frame.
    EXPECT_GE(stats.first().section(QLatin1Char(' '), 4, 4).toInt(), 40) << qPrintable(stats.first());
    EXPECT_TRUE(sim.running());
    Reply reply;
    // The connection that carried the noise must still answer.
    client.request(0x01);
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x01);
}

namespace {

// Positions start at byte 8 with four bytes per channel, so channel 5 is read at 8 + 20 = 28. The
// cast restores the sign: a position of -200 arrives as 0xFFFFFF38.
qint32 pulsesOf(const Reply &report, int channel) { return qint32(u32At(report.data, 8 + 4 * channel)); }
quint16 statusBitsOf(const Reply &report) { return u16At(report.data, 34); }

// Waits for `count` more reports and returns them.
QList<Reply> nextReports(Client &client, int count)
{
    QList<Reply> reports;
    // The result of the wait is not passed on: after 5 s the list may be short or empty, so
    // callers check it. It may also be longer than asked, as each take is added whole.
    waitFor([&] {
        reports += client.takeReports();
        return reports.size() >= count;
    }, 5s);
    return reports;
}

// `count` reports from the first that shows what a control line changed: reports already on
// their way when the line was obeyed are skipped.
QList<Reply> reportsFrom(Client &client, const std::function<bool(const Reply &)> &first, int count)
{
    QList<Reply> reports;
    waitFor([&] {
        // Only the first report has to match; those after it are kept untested, so that a later
        // wrong report reaches the caller's checks instead of being filtered out. If none matches
        // in time, the list is empty.
        for (const Reply &report : client.takeReports()) {
            if (!reports.isEmpty() || first(report))
                reports.append(report);
        }
        return reports.size() >= count;
    }, 5s);
    return reports;
}

} // namespace

TEST(SimController, StreamsReportsWithRisingTimeAndHeldOrMovingPositions)
{
    vornvtest::SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0));
    Client client;
    ASSERT_TRUE(client.connectTo(sim.tcpPort()));
    ASSERT_TRUE(sim.control(QStringLiteral("pulses 100 -200 0 0 0 0x7fffffff")));
    // Set after the pulses, so a report that shows this state word already carries the new
    // positions.
    ASSERT_TRUE(sim.control(QStringLiteral("report state 0x12345678")));
    const QList<Reply> held =
        reportsFrom(client, [](const Reply &r) { return u32At(r.data, 4) == 0x12345678u; }, 20);
    // Ends the test here on a timeout; the median below needs at least one step.
    ASSERT_GE(held.size(), 20);
    QList<quint32> steps;
    for (int i = 0; i < held.size(); ++i) {
        const Reply &report = held.at(i);
        ASSERT_EQ(report.data.size(), 42);
        EXPECT_EQ(pulsesOf(report, 0), 100);
        EXPECT_EQ(pulsesOf(report, 1), -200);
        EXPECT_EQ(pulsesOf(report, 5), 0x7fffffff);
        EXPECT_EQ(u32At(report.data, 4), 0x12345678u);
        EXPECT_EQ(statusBitsOf(report), 0);
        if (i > 0) {
            const quint32 step = u32At(report.data, 0) - u32At(held.at(i - 1).data, 0);
            EXPECT_GE(step, 1u) << "controller time must rise";
            steps.append(step);
        }
    }
    // A few late reports on a busy machine do not shift the median, as they would an average. With
    // 20 reports there are 19 steps, and index 9 is the middle one.
    std::sort(steps.begin(), steps.end());
    // 300 ticks of 0.1 ms are 30 ms.
    EXPECT_LE(steps.at(steps.size() / 2), 300u) << "median step of 0.1 ms ticks";

    // The six numbers are added to the positions for each report, hence the steady difference of
    // 10 checked below.
    ASSERT_TRUE(sim.control(QStringLiteral("move 10 0 0 0 0 0")));
    const QList<Reply> moving = reportsFrom(client, [](const Reply &r) { return statusBitsOf(r) != 0; }, 5);
    ASSERT_GE(moving.size(), 5);
    for (int i = 1; i < moving.size(); ++i) {
        EXPECT_EQ(pulsesOf(moving.at(i), 0) - pulsesOf(moving.at(i - 1), 0), 10);
        // Bit 0 stands for channel 0 and 0x40 for busy; a move of channel 1 gives 0x42.
        EXPECT_EQ(statusBitsOf(moving.at(i)), 0x41) << "channel 0 moving, busy";
    }
    ASSERT_TRUE(sim.control(QStringLiteral("hold")));
    // Waits for the status to clear, as moving reports may still be on their way after "hold".
    const QList<Reply> stopped = reportsFrom(client, [](const Reply &r) { return statusBitsOf(r) == 0; }, 3);
    ASSERT_GE(stopped.size(), 3);
    EXPECT_EQ(pulsesOf(stopped.at(1), 0), pulsesOf(stopped.at(2), 0));
    // "move" needs a number for each of the six channels.
    EXPECT_FALSE(sim.control(QStringLiteral("move 1 2 3")));
    EXPECT_FALSE(sim.control(QStringLiteral("report speed 3")));
}

// Positioning and homing answer when their motion has ended; the motion shows in the
// reports, and homing adds the axis states "homing" and "homed".
TEST(SimController, AnswersPositioningAndHomingWhenTheirMotionEnds)
{
    vornvtest::SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0));
    Client client;
    ASSERT_TRUE(client.connectTo(sim.tcpPort()));
    // Puts channel 0 away from zero, so that homing has a way to go.
    ASSERT_TRUE(sim.control(QStringLiteral("pulses 3000 0 0 0 0 0")));
    QByteArray steps(24, '\0');
    // Byte 4 is where the step of channel 1 starts.
    qToLittleEndian<qint32>(5000, steps.data() + 4);
    client.send(frameOf(QByteArray(1, '\x22') + steps));
    Reply reply;
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x22);
    // Taken after the answer, these are the reports that came before it; the last must already
    // show the goal.
    QList<Reply> reports = client.takeReports();
    ASSERT_FALSE(reports.isEmpty());
    EXPECT_EQ(pulsesOf(reports.last(), 1), 5000) << "the answer comes once the channel has arrived";
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(), [](const Reply &r) { return statusBitsOf(r) == 0x42; }))
        << "channel 1 reported moving on its way";

    // 0x20 orders homing with a channel mask; bit 0 selects channel 0.
    client.send(frameOf(QByteArray::fromHex("2001")));
    ASSERT_TRUE(client.next(reply));
    // Axis states come as command 0x1F with the channel and its state: 00 00 for homing, then 00
    // 01 for homed. The reply to the order itself comes last.
    EXPECT_EQ(reply.command, 0x1F);
    EXPECT_EQ(reply.data, QByteArray::fromHex("0000"));
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.data, QByteArray::fromHex("0001"));
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x20);
    const QList<Reply> after = nextReports(client, 1);
    ASSERT_FALSE(after.isEmpty());
    // Only the last report counts, since those taken with it may date from the motion. Homing has
    // brought the 3000 pulses back to zero.
    EXPECT_EQ(pulsesOf(after.last(), 0), 0);
}

TEST(SimController, KeepsFramAndFlashAndAnswersTheFactoryPassword)
{
    vornvtest::SimProcess sim;
    // Without the report stream, the closing check that no report ever came is meaningful.
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0, {QStringLiteral("--no-stream")}));
    Client client;
    ASSERT_TRUE(client.connectTo(sim.tcpPort()));
    Reply reply;

    // Writes three bytes at FRAM address 0x0010; address and length have their low byte first. The
    // write gets no reply.
    client.send(frameOf(QByteArray::fromHex("3f" "1000" "0300" "a1b2c3")));
    // Reads one byte before and one after the three written, to show that the write stayed within
    // its bounds.
    client.send(frameOf(QByteArray::fromHex("40" "0f00" "0500")));
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x40);
    EXPECT_EQ(reply.data.toHex(), QByteArray("0f000500" "00a1b2c300"));
    client.send(frameOf(QByteArray::fromHex("40" "fe1f" "0800")));  // past the end of 8 KB
    ASSERT_TRUE(client.next(reply));
    // 0x1FFE plus 8 would pass the end at 0x2000, so the reply is cut to two bytes and states the
    // shortened length.
    EXPECT_EQ(reply.data.toHex(), QByteArray("fe1f0200" "0000"));

    // Flash is written in two steps: 0x49 hands over bytes at offset 4 without naming a page, and
    // 0x4a then puts them into page 2.
    client.send(frameOf(QByteArray::fromHex("49" "0400" "0200" "5a5b")));
    client.send(frameOf(QByteArray::fromHex("4a" "0200")));
    client.send(frameOf(QByteArray::fromHex("48" "02200000" "0400")));  // page 2, offset 2
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0x48);
    // Page 2 starts at 0x2000, so the read begins at offset 2: two untouched bytes read ff, then
    // come the two written at offset 4.
    EXPECT_EQ(reply.data.toHex(), QByteArray("02200000" "0400" "ffff5a5b"));
    client.send(frameOf(QByteArray::fromHex("48" "00000000" "0200")));  // blank flash
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.data.toHex(), QByteArray("00000000" "0200" "ffff"));

    client.send(frameOf(QByteArray(1, '\xF5') + QByteArray(16, 'a')));
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.command, 0xF5);
    EXPECT_EQ(reply.data, QByteArray(1, '\x01'));
    ASSERT_TRUE(sim.control(QStringLiteral("factory 0")));
    client.send(frameOf(QByteArray(1, '\xF5') + QByteArray(16, 'a')));
    ASSERT_TRUE(client.next(reply));
    // The same 16 bytes were accepted before, so it is the control line that decides the answer.
    EXPECT_EQ(reply.data, QByteArray(1, '\x00'));
    EXPECT_TRUE(client.takeReports().isEmpty()) << "--no-stream sends no reports";

    QStringList series;
    ASSERT_TRUE(sim.control(QStringLiteral("series"), &series));
    // Nine requests were sent: one FRAM write, two FRAM reads, two flash write steps, two flash
    // reads and two passwords.
    ASSERT_EQ(series.size(), 9);
    const QByteArray framWrite = frameOf(QByteArray::fromHex("3f" "1000" "0300" "a1b2c3"));
    // The line may begin with other details, so only its end is compared with the frame in spaced
    // upper-case hex.
    EXPECT_TRUE(series.first().endsWith(QString::fromLatin1(framWrite.toHex(' ').toUpper())))
        << qPrintable(series.first());
}

// "flashclose N": N flash reads are answered, the next one breaks the connection.
TEST(SimController, FlashCloseBreaksTheConnectionAtTheChosenRead)
{
    vornvtest::SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0, {QStringLiteral("--no-stream")}));
    EXPECT_FALSE(sim.control(QStringLiteral("flashclose x")));
    // Set before connecting, so that the count covers the very first read.
    ASSERT_TRUE(sim.control(QStringLiteral("flashclose 1")));
    Client client;
    ASSERT_TRUE(client.connectTo(sim.tcpPort()));
    Reply reply;
    const QByteArray read = frameOf(QByteArray::fromHex("48" "00000000" "0200"));
    client.send(read);
    ASSERT_TRUE(client.next(reply));
    EXPECT_EQ(reply.data.toHex(), QByteArray("00000000" "0200" "ffff"));
    client.send(read);
    // This is the second read: the one allowed has been used up.
    EXPECT_TRUE(waitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }, 5s));

    // The fault fires once: the next connection's reads are answered again.
    Client second;
    ASSERT_TRUE(second.connectTo(sim.tcpPort()));
    second.send(read);
    ASSERT_TRUE(second.next(reply));
    EXPECT_EQ(reply.command, 0x48);
}
