// The configuration packets of a new connection and of a parameter download, as the
// simulated controller receives them.
#include "link/support/linkfixture.h"
#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "param/paramwrite.h"
#include "support/tablebuilders.h"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using linktest::frameOf;
using vornvtest::setItem;
using vornvtest::waitFor;

namespace {

// Pairs one set of settings with the packets they must produce. The values differ from one another
// where they can, so a packet built from the wrong item shows up in the comparison.
class StartupSeries : public linktest::ControllerTest {
protected:
    // Settings whose packets are easy to read back; axis group i announces axis 5 - i.
    void setDistinctSettings()
    {
        setItem(342, 0, 5);
        setItem(342, 1, true);
        setItem(342, 2, false);
        // Each pair is an item of #1020 and its value. 300 is 0x12C and does not fit in a byte;
        // the packet expected for it is 31 2c, the low byte alone.
        const std::pair<int, QVariant> control[] = {{34, 7},  {13, 3},   {29, 4},   {30, 0.5},
                                                    {31, 6}, {32, 300}, {33, -2.5}};
        for (const auto &entry : control)
            setItem(1020, entry.first, entry.second);
        setItem(330, 46, 1.5);
        setItem(330, 47, 2.0);
        setItem(1024, 10, 9);
        setItem(1024, 12, 1);
        setItem(1024, 13, 2);
        setItem(319, 15, 1);
        setItem(338, 0, 2);
        setItem(338, 5, 3);
        setItem(338, 6, 1000);
        // 70000 is 0x11170, more than 16 bits hold. The expected packet is 29 70 11, that is
        // 0x1170 with the low byte first.
        setItem(338, 7, 70000);
        setItem(338, 8, 1);
        // Group 0 gets 5 and group 5 gets 0, so a packet with group and axis swapped fails at its
        // position.
        for (int group = 0; group < 6; ++group)
            setItem(1010 + group, 28, 5 - group);
    }

    static QByteArray axisBlock(int channel)
    {
        QByteArray packet;
        // The block is built from the current settings, not written out in hex, so call this only
        // after the settings are in place.
        machineSystem.appendAxisParams(channel, packet);
        return frameOf(packet);
    }

    static QList<QByteArray> frames(std::initializer_list<const char *> hexPayloads)
    {
        QList<QByteArray> out;
        // Each string is a bare payload, command byte first; frameOf adds the framing so that
        // whole frames can be compared.
        for (const char *hex : hexPayloads)
            out.append(frameOf(QByteArray::fromHex(hex)));
        return out;
    }

    // C1 .. C17 of the distinct settings; C14 and the spindle byte vary with the test.
    static QList<QByteArray> configurationSeries(const char *c14)
    {
        // Numbers travel low byte first: 1.5 is 0x3FC00000 and follows command 34 as 00 00 c0 3f.
        return frames({"33050100", "3707", "340000c03f", "3500000040", "1b03", "2e04", "2f0000003f", "3006", "312c",
                       "430001", "430102", "1700", "4109", c14, "297011", "2b0100", "32000020c0"});
    }

    QList<QByteArray> axisBlocks() const
    {
        QList<QByteArray> out;
        for (int channel = 0; channel < 6; ++channel)
            out.append(axisBlock(channel));
        return out;
    }
};

} // namespace

TEST_F(StartupSeries, ConnectionSendsThe32PacketsInOrderAndClearsTheFlags)
{
    setDistinctSettings();
    setItem(319, 3, false);
    setItem(319, 11, true);
    link = std::make_unique<linktest::LinkThread>();
    // 17 configuration packets, 6 axis assignments, 6 axis blocks and 3 closing packets make 32.
    ASSERT_TRUE(waitFor([&] { return receivedSeries(0).size() >= 32; }, 5s));

    // The base frequency of 1000 gives a period of 40000, which is 0x9C40 and travels as 40 9c 00
    // 00.
    QList<QByteArray> expected = configurationSeries("28409c0000");
    expected += frames({"360005", "360104", "360203", "360302", "360401", "360500"});
    expected += axisBlocks();
    expected += frames({"2c03", "03", "01"});
    const QList<QByteArray> received = receivedSeries(0).mid(0, 32);
    ASSERT_EQ(received.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(received.at(i).toHex(' '), expected.at(i).toHex(' ')) << "packet " << i + 1;
    EXPECT_EQ(linktest::item(319, 15).toInt(), 0);
    EXPECT_FALSE(linktest::item(319, 11).toBool()) << "no program runs: the simulation ends";
}

// A PWM base frequency of 0 sends a period of 0, axis indexes outside 0..5 and a spindle that
// is not a servo send "no channel", and a running program keeps the simulation flag.
TEST_F(StartupSeries, EdgeSettingsSendNoChannelAndNoDivisionByZero)
{
    setDistinctSettings();
    // These overrides must follow setDistinctSettings, which writes the same items.
    setItem(338, 6, 0);
    setItem(338, 0, 0);
    setItem(1010, 28, 9);
    setItem(1011, 28, -1);
    setItem(1012, 28, 200);
    setItem(319, 3, true);
    setItem(319, 11, true);
    link = std::make_unique<linktest::LinkThread>();
    ASSERT_TRUE(waitFor([&] { return receivedSeries(0).size() >= 32; }, 5s));

    const QList<QByteArray> received = receivedSeries(0);
    // Positions count from 0: C14 is at 13, the axis assignments at 17 to 22, the axis blocks at
    // 23 to 28 and the spindle at 29.
    EXPECT_EQ(received.at(13).toHex(' '), frameOf(QByteArray::fromHex("2800000000")).toHex(' '));
    EXPECT_EQ(received.at(17), frameOf(QByteArray::fromHex("3600ff")));
    EXPECT_EQ(received.at(18), frameOf(QByteArray::fromHex("3601ff")));
    EXPECT_EQ(received.at(19), frameOf(QByteArray::fromHex("3602ff")));
    EXPECT_EQ(received.at(29), frameOf(QByteArray::fromHex("2cff")));
    EXPECT_EQ(received.at(30), frameOf(QByteArray::fromHex("03")));
    EXPECT_EQ(received.at(31), frameOf(QByteArray::fromHex("01")));
    EXPECT_TRUE(linktest::item(319, 11).toBool()) << "a running program keeps the simulation flag";
}

TEST_F(StartupSeries, DownloadSendsThe30PacketsWithTheirPauses)
{
    setDistinctSettings();
    link = std::make_unique<linktest::LinkThread>();
    ASSERT_TRUE(waitFor([&] { return receivedSeries(0).size() >= 32; }, 5s));
    // The connection has already cleared this flag; setting it again lets the last check show that
    // the download clears it too.
    setItem(319, 15, 1);
    tcpTool = link->link;
    ParamItemStruct download;
    download.number = 1008;
    download.attribute = ParamAttrItem;
    download.itemIndex = 29;
    QVariant value(1);
    setParamAttribute(download, value, 0, 0);
    const bool arrived = waitFor([&] { return receivedSeries(0).size() >= 62; }, 5s);
    // Reset before the assertion, which may leave the test early and would leave the global
    // pointing at this test's link.
    tcpTool = nullptr;
    ASSERT_TRUE(arrived);

    // Unlike a connection, a download starts with the axis blocks and ends with the 17
    // configuration packets: 6 + 6 + 1 + 17 = 30.
    QList<QByteArray> expected = axisBlocks();
    expected += frames({"360005", "360104", "360203", "360302", "360401", "360500", "2c03"});
    expected += configurationSeries("28409c0000");
    const QList<QByteArray> received = receivedSeries(0).mid(32);
    ASSERT_EQ(received.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(received.at(i).toHex(' '), expected.at(i).toHex(' ')) << "download packet " << i + 1;
    EXPECT_EQ(linktest::item(319, 15).toInt(), 0);

    QList<double> times;
    for (const auto &frame : sim.frames()) {
        // Keep-alives run on their own timer and would shift the positions counted below.
        if (frame.transport == QLatin1String("tcp") && frame.command() != 0x02)
            times.append(frame.ms);
    }
    // Arrival times can bunch up on a loaded machine; the sum of the pauses cannot vanish:
    // 29 of 10 ms and one of 100 ms lie between the first and the last packet.
    times = times.mid(32);
    ASSERT_EQ(times.size(), 30);
    // The pauses add up to 390 ms, so 350 leaves 40 ms for late first arrivals.
    EXPECT_GE(times.last() - times.first(), 350.0);
    // Positions 0 to 5 are the axis blocks, so this gap ends at the first axis assignment.
    EXPECT_GE(times.at(6) - times.at(5), 80.0) << "the pause after the axis-parameter blocks";
}
