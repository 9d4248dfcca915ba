/*
 * Calls the packet builders of machineSystem and compares the bytes that reach a recording link
 * with fixed hex text. The fixture fills the parameter table and connects the link; a test then
 * changes table items or the axis map, calls a builder and reads what the link kept. Besides the
 * byte layouts, the tests check when a builder stays silent: offline, in simulation, or for an
 * axis without a channel. The axis map and the address conversion are checked without a link.
 */
#include "machine/recordinglink.h"

#include "machine/machineparams.h"
#include "machine/vorn1system.h"

#include <QDataStream>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <limits>

using namespace machinetest;

namespace {

// Packets handed to a link living on the test's own thread: they arrive directly.
class PacketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setUpMachineTable();
        machineSystem.connectLink(&link);
    }
    void TearDown() override
    {
        // machineSystem is shared by the tests and outlives the fixture, so it has to let go of
        // the link before this member is destroyed.
        machineSystem.connectLink<RecordingLink>(nullptr);
    }
    // With zero or several packets this gives a text that matches no expected bytes, so the
    // comparison fails and front() is not called on an empty list.
    QByteArray only()
    {
        const auto packets = link.received();
        return packets.size() == 1 ? packets.front() : QByteArray("<not one packet>");
    }
    RecordingLink link;
};

// prepare sets the table items the builder reads and may be null. The hex may hold spaces and a
// leading 0x, which fromHex() takes out.
struct GoldenRow {
    const char *name;
    std::function<void()> prepare;
    std::function<void()> send;
    const char *hex;  // empty: nothing is sent
};

// Outside the serialised net message value, numbers go out lowest byte first: 40000000 / 2000 =
// 20000 = 0x4e20 becomes 204e0000. Rate 50 becomes the period 0x02625a00 = 40000000, a tiny rate
// saturates at 0x7fffffff, and zero or NaN gives ffffffff. Item 26 is divided by 25 and cut
// towards zero, so -999 gives -39 (d9ff), while item 60 rounds 2.7 to 3. In the net message 0900
// is the length of a QVariant written by QDataStream: four bytes of type, a null flag and four
// bytes of value, highest byte first.
const GoldenRow kGoldenRows[] = {
    {"pwm frequency 2000 Hz", nullptr, [] { machineSystem.sendPwmFrequency(40000000 / 2000); }, "28204e0000"},
    {"rate 50 on all axes", nullptr, [] { machineSystem.sendCommand36All(50.0f); }, "24ff005a6202"},
    {"rate 0 is no period", nullptr, [] { machineSystem.sendCommand36All(0.0f); }, "24ffffffffff"},
    {"rate NaN is no period", nullptr,
     [] { machineSystem.sendCommand35(std::numeric_limits<float>::quiet_NaN()); }, "23ffffffff"},
    {"tiny rate saturates", nullptr, [] { machineSystem.sendCommand71(1e-8f); }, "47ffffff7f"},
    {"axis item 26 divided by 25", nullptr, [] { machineSystem.sendAxisParam(2, 26, 1000); }, "19021a2800"},
    {"axis item 26 negative truncates", nullptr, [] { machineSystem.sendAxisParam(2, 26, -999); }, "19021ad9ff"},
    {"axis item 5 as float", nullptr, [] { machineSystem.sendAxisParam(2, 5, 1.5); }, "0x19020500 00c03f"},
    {"axis item 21 as i16", nullptr, [] { machineSystem.sendAxisParam(0, 21, 1); }, "1900150100"},
    {"axis item 60 as i16", nullptr, [] { machineSystem.sendAxisParam(0, 60, 2.7); }, "19003c0300"},
    {"key index 3 on", nullptr, [] { machineSystem.sendCommand68(3, true); }, "440301"},
    {"key index 255 sends nothing", nullptr, [] { machineSystem.sendCommand68(255, true); }, ""},
    {"output port 4 on", nullptr, [] { machineSystem.sendOutput(4, true); }, "250401"},
    {"output port 255 sends nothing", nullptr, [] { machineSystem.sendOutput(255, true); }, ""},
    {"axis link to B", nullptr, [] { machineSystem.sendCommand54(1, 4); }, "360104"},
    {"axis link to nothing", nullptr, [] { machineSystem.sendCommand54(1, 9); }, "3601ff"},
    {"fram write of 950", nullptr, [] { machineSystem.sendFramWrite(950, QStringLiteral("ABC")); }, "3fb6030300414243"},
    {"fram read", nullptr, [] { machineSystem.sendFramRead(0x1234, 16); }, "4034121000"},
    {"net message address", nullptr, [] { machineSystem.sendNetMessage(299, 255, 0, 5); },
     "4600ff2b0109000000000200000000 05"},
    {"net message zero", nullptr, [] { machineSystem.sendNetMessage(0, 0, 0, 0); },
     "46000000000900000000020000000000"},
    {"net message invalid value", nullptr, [] { machineSystem.sendNetMessage(0, 0, 0, QVariant()); }, ""},
    {"factory code cut and padded", nullptr,
     [] { machineSystem.setFactoryPassword(QStringLiteral("0123456789"), QString()); },
     "f530313233343536370000000000000000"},
    {"axis directions identity", [] { for (int a : {0, 2, 5}) setItem(320, a, true); },
     [] { machineSystem.sendAxisDirections(1); }, "150101000100 0001"},
    {"command 8", nullptr, [] { machineSystem.sendCommand8(0x107); }, "0807"},
    {"pwm default level", nullptr, [] { machineSystem.sendPwmDefaultLevel(true); }, "2b0100"},
    {"command 62", nullptr, [] { machineSystem.sendCommand62(3, 4, 2.0f); }, "3e030400000040"},
    {"command 26", nullptr, [] { machineSystem.sendCommand26(1, 0, 0); }, "1a010000"},
    {"command 61 low 16 bits", nullptr, [] { machineSystem.sendCommand61(70000); }, "3d7011"},
    {"mpg 67 low byte", nullptr, [] { machineSystem.sendMpgCommand67(1, 300); }, "43012c"},
    {"mpg 66", nullptr, [] { machineSystem.sendMpgCommand66(-2); }, "42feff"},
    {"servo spindle channel", [] { setItem(338, 0, 2); setItem(338, 5, 4); },
     [] { machineSystem.sendServoSpindleAxis(); }, "2c04"},
    {"no servo spindle", [] { setItem(338, 5, 4); }, [] { machineSystem.sendServoSpindleAxis(); }, "2cff"},
    {"servo spindle speed", nullptr, [] { machineSystem.sendServoSpindle(3, 1000.0f); }, "2d0300007a44"},
    {"external reset", [] { setItem(342, 0, 5); setItem(342, 1, true); },
     [] { machineSystem.sendExternalResetConfig(); }, "330501 00"},
    {"pause decel", nullptr, [] { machineSystem.sendPauseDecelRate(1.0f); }, "340000803f"},
    {"fault decel", nullptr, [] { machineSystem.sendFaultDecelRate(-2.0f); }, "35000000c0"},
    {"pause", nullptr, [] { machineSystem.sendPause(); }, "11"},
    {"reset low byte", nullptr, [] { machineSystem.sendReset(258); }, "1d02"},
    {"handwheel guide", nullptr, [] { machineSystem.sendHandwheelGuide(true); }, "1701"},
    {"command 241", nullptr, [] { machineSystem.sendCommand241(); }, "f1"},
    {"spi flash read", nullptr, [] { machineSystem.sendSpiFlashRead(0x01020304u, 1024); }, "48040302010004"},
    {"spi flash write", nullptr, [] { machineSystem.sendSpiFlashWrite(1024, "xy", 2); }, "4900040200 7879"},
    {"spi flash commit", nullptr, [] { machineSystem.sendSpiFlashCommit(7); }, "4a0700"},
    {"network configuration",
     [] {
         setUpGroup(1008, 30, QStringLiteral("0.0.0.0"));
         setItem(1008, 9, QStringLiteral("10.1.2.3"));
         setItem(1008, 13, true);
         setItem(1008, 15, false);
         setItem(1008, 16, 6000);
     },
     [] { machineSystem.sendNetworkConfig(); },
     "04 0a010203 00000000 00000000 00000000 000000000000 01 00 7017"},
};

QByteArray fromHex(const char *hex)
{
    QByteArray text(hex);
    // QByteArray::fromHex skips the x as an invalid character but would keep the 0 as a digit,
    // adding a nibble to the packet.
    if (text.startsWith("0x"))
        text = text.mid(2);
    return QByteArray::fromHex(text.replace(' ', ""));
}

} // namespace

TEST_F(PacketTest, BuildersProduceGoldenBytes)
{
    for (const GoldenRow &row : kGoldenRows) {
        SCOPED_TRACE(row.name);
        // A fresh table keeps one row's items out of the next: the row without a servo spindle
        // sets only item 5 of #338 and must not find the 2 that the row before it put in item 0.
        setUpMachineTable();
        link.clear();
        if (row.prepare)
            row.prepare();
        row.send();
        const QByteArray expected = fromHex(row.hex);
        // Silent rows need their own check, since only() answers an empty list with its marker
        // text.
        if (expected.isEmpty())
            EXPECT_TRUE(link.received().empty());
        else
            EXPECT_EQ(only().toHex(' '), expected.toHex(' '));
    }
}

TEST_F(PacketTest, OfflineGatedBuildersSendNothingButUngatedOnesDo)
{
    setUpMachineTable(false);
    const std::function<void()> gated[] = {
        [] { machineSystem.sendPwmFrequency(20000); },  [] { machineSystem.sendCommand36All(1.0f); },
        [] { machineSystem.sendAxisParam(0, 5, 1.0); }, [] { machineSystem.sendCommand26(0, 0, 1); },
        [] { machineSystem.sendCommand8(1); },          [] { machineSystem.sendOutput(1, true); },
        [] { machineSystem.sendCommand56(); },          [] { machineSystem.sendFramWriteItems(); },
        [] { machineSystem.sendServoSpindleAxis(); },   [] { machineSystem.sendNetMessage(1, 1, 1, 1); },
        [] { machineSystem.sendMpgCommand65(1); },      [] { machineSystem.sendCommand62(1, 2, 3.0f); },
    };
    // Three items go in so that there is something to lose: the loop empties #1027 even though no
    // packet leaves.
    setUpGroup(1027, 3, 1.0);
    for (const auto &send : gated)
        send();
    EXPECT_TRUE(link.received().empty());
    EXPECT_EQ(itemOf(1027, 0), QVariant());  // emptied before the online test
    EXPECT_EQ(machineParamItemCount(1027), 0);

    machineSystem.sendCommand241();
    machineSystem.sendCommand36(0, 1.0f);  // gated by its channel only
    EXPECT_EQ(link.opcodes(), (std::vector<int>{241, 36}));
}

TEST_F(PacketTest, SimulationSuppressesMotionCommandsAndMirrorsCommand8)
{
    setItem(319, 11, true);
    setItem(1021, 0, 0);
    machineSystem.sendCommand26(0, 1, 1);
    machineSystem.sendCommand30(0);
    machineSystem.sendCommand8(9);
    EXPECT_EQ(link.opcodes(), (std::vector<int>{8}));
    EXPECT_EQ(itemOf(1021, 0).toInt(), 9);

    link.clear();
    // Going offline stops the packet, yet the mirror still follows: item 0 of #1021 changes from 9
    // to 4.
    setItem(324, 12, false);
    machineSystem.sendCommand8(4);
    EXPECT_TRUE(link.received().empty());
    EXPECT_EQ(itemOf(1021, 0).toInt(), 4);
}

TEST_F(PacketTest, AxisWithoutChannelSuppressesPerAxisPackets)
{
    // -1 marks an axis without a channel. The packet is dropped whole, because -1 sent as a byte
    // would be ff, which addresses all axes in the rate packet.
    machineSystem.axisMap[5] = -1;
    machineSystem.sendCommand36(5, 10.0f);
    machineSystem.sendCommand38(5, 1.0f);
    machineSystem.sendAxisParam(5, 1, 1.0);
    EXPECT_TRUE(link.received().empty());
}

// The block is an opcode, a channel and 153 payload bytes; the 2 + n offsets skip the first two.
// Item 19 at 76 leaves room for nineteen four-byte values, items 0 to 18.
TEST_F(PacketTest, AxisParameterBlockLayout)
{
    setItem(1013, 0, 5);                       // int held by a float item
    // Values are converted to the type of their field: the text true becomes the byte 1, 1000 / 25
    // = 40 becomes 2800, and 0x1FF keeps only its low byte 0xFF.
    setItem(1013, 19, QStringLiteral("true"));
    setItem(1013, 26, 1000);
    setItem(1013, 33, 0x1FF);
    setItem(1013, 59, 2.0);
    setItem(330, 36, 8);                       // channel 4 drives logical A under config 8
    machineSystem.updateAxisMap();
    QByteArray packet;
    machineSystem.appendAxisParams(4, packet);
    ASSERT_EQ(packet.size(), 155);
    EXPECT_EQ(packet.left(6).toHex(' '), QByteArray("18 04 00 00 a0 40"));
    EXPECT_EQ(quint8(packet.at(2 + 76)), 1);
    EXPECT_EQ(packet.mid(2 + 95, 2).toHex(), QByteArray("2800"));
    EXPECT_EQ(packet.mid(2 + 97, 10), QByteArray(10, '\0'));
    EXPECT_EQ(quint8(packet.at(2 + 111)), 0xFF);
    EXPECT_EQ(packet.right(4).toHex(), QByteArray("00000040"));
}

TEST(AxisMap, RotaryConfigurations)
{
    struct Row {
        int config;
        // Entries 0 to 5 give the channel of a logical axis, entries 6 to 11 the reverse. Under 18
        // axis 3 goes to channel 4, so entry 3 is 04 and entry 6 + 4 is 03.
        const char *map;   // twelve entries
        // A, B, C count as 0, 1, 2 for the axes on channels 3 and 4. Under 18 these are axes 5 and
        // 3, giving 2 and 0.
        int letter4, letter5;
        // This is the axis left on channel 5; under 18 it is axis 4.
        int unusedAxis;    // #314 item set to 4
    };
    const Row rows[] = {
        {0, "000102030405000102030405", 0, 1, 5},
        {9, "000102050403000102050403", 2, 1, 3},
        {18, "000102040503000102050304", 2, 0, 4},
        {15, "000102050304000102040503", 1, 2, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.config);
        setUpMachineTable();
        setItem(330, 36, row.config);
        machineSystem.updateAxisMap();
        QByteArray map;
        for (auto &entry : machineSystem.axisMap)
            map.append(char(entry.load()));
        EXPECT_EQ(map.toHex(), QByteArray(row.map));
        EXPECT_EQ(itemOf(9529, 4).toInt(), row.letter4);
        EXPECT_EQ(itemOf(9529, 5).toInt(), row.letter5);
        EXPECT_EQ(itemOf(314, row.unusedAxis).toInt(), 4);
    }
    // An unknown configuration keeps the map of the previous one.
    setItem(330, 36, 25);
    // The last row, 15, left entry 3 at 5. Configuration 0 has 3 there, so a fallback to the plain
    // map would show; a row with a changed entry 3 has to stay last.
    machineSystem.updateAxisMap();
    EXPECT_EQ(machineSystem.axisMap[3].load(), 5);
}

TEST(HostToIpv4, DottedTextIsLowestByteFirst)
{
    // With 10 in the lowest byte, writing the number lowest byte first gives 0a010203, the order
    // expected in the network configuration packet.
    EXPECT_EQ(hostToIpv4(QStringLiteral("10.1.2.3")), 0x0302010Au);
}
