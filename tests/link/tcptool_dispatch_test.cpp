// The inbound dispatcher: frames sent by the simulated controller and what they change.
#include "link/support/linkfixture.h"
#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "param/machinemodelpart.h"
#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "script/qtexecute.h"
#include "support/tablebuilders.h"

#include <QDataStream>
#include <QThreadPool>
#include <QVariant>
#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace std::chrono_literals;
using linktest::item;
using vornvtest::setItem;
using vornvtest::waitFor;

namespace {

// Sends frames from the simulated controller through the real link thread and checks what each
// leaves behind in the parameter table, the machine's flags, the last error code and the link's
// signals. Single-frame cases are table rows run in order over one connection, so values left by
// one row are still there for the next. inject returns once the link has handled the frame, so
// most results can be read at once. Key tasks run on the global thread pool instead, so their
// calls are collected under a mutex and waited for.
QByteArray hex(const char *text) { return QByteArray::fromHex(text); }

// Reply 70: address, length, then one QVariant as the default data stream writes it.
QByteArray netMessage(int number, int itemIndex, int attribute, const QVariant &value)
{
    // The value is serialized first because its size goes into the header. Address and length are
    // sent low byte first: group 1020, item 5, attribute 13 give 0x03FC050D, sent as 0d 05 fc 03,
    // then two length bytes, then the QVariant stream with its own type tag.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    const quint32 address = quint32(number) << 16 | quint32(itemIndex) << 8 | quint32(attribute);
    QByteArray data;
    for (int k = 0; k < 4; ++k)
        data.append(char((address >> (8 * k)) & 0xFF));
    data.append(char(bytes.size() & 0xFF)).append(char(bytes.size() >> 8));
    return data + bytes;
}

// Tests tell two idle values apart: 0 is what clearLastErrorCode leaves, and -1 is what a frame
// stores when it clears the alarm. A row expecting 0 therefore shows that its frame did not touch
// the code at all.
int errorCode() { return machineSystem.lastErrorCode.load(); }

// Puts a recorder in place of the key hook and counts three link signals. The hook is global, so
// it is saved in SetUp and put back in TearDown; otherwise later tests would call into a destroyed
// fixture.
class Dispatcher : public linktest::ControllerTest {
protected:
    void SetUp() override
    {
        linktest::ControllerTest::SetUp();
        savedExtKey = linkhooks::emitExtKey;
        // Installed before connectLink so that key tasks caused by the first frames of the
        // connection also end up here. It is called from pool threads while the test thread reads
        // the list, hence the lock.
        linkhooks::emitExtKey = [this](int group, int index, int value) {
            std::lock_guard<std::mutex> lock(keysMutex);
            keys.append({group, index, value});
        };
        connectLink();
        // The connections come after connectLink, so signals raised while the link starts are not
        // counted. A lambda without a receiver object runs directly in the emitting thread, which
        // is why the counters are atomic.
        QObject::connect(link->link, &TCPTool::m_netlink_signal, [this] { ++netlink; });
        QObject::connect(link->link, &TCPTool::m_extrst_signal, [this] { ++extrst; });
        QObject::connect(link->link, &TCPTool::m_ygoto_signal, [this] { ++ygoto; });
        machineSystem.clearLastErrorCode();
    }
    void TearDown() override
    {
        // The order matters: the base class ends the connection first, then the pool is drained,
        // and only then is the hook exchanged. Restoring it earlier would change a std::function
        // that a running task may be calling.
        linktest::ControllerTest::TearDown();
        QThreadPool::globalInstance()->waitForDone();  // key tasks still call into this fixture
        linkhooks::emitExtKey = savedExtKey;
    }
    // Hands over the recorded calls and leaves the list empty, so the next check sees just the
    // calls made after this one. The swap under the lock keeps a call from being lost between
    // copying and clearing.
    QList<std::array<int, 3>> takeKeys()
    {
        std::lock_guard<std::mutex> lock(keysMutex);
        QList<std::array<int, 3>> taken;
        taken.swap(keys);
        return taken;
    }

    std::atomic<int> netlink{0};
    std::atomic<int> extrst{0};
    std::atomic<int> ygoto{0};
    std::mutex keysMutex;
    QList<std::array<int, 3>> keys;

private:
    std::function<void(int, int, int)> savedExtKey;
};

// One frame with its preparation and its checks. setUp may be nullptr, which makes an empty
// std::function that the loops skip; check must be set because it is called without a test.
struct Row {
    const char *name;
    std::function<void()> setUp;
    quint8 command;
    QByteArray data;
    std::function<void()> check;
};

} // namespace

// Identity, network and rates: each row is one frame and the items it writes.
TEST_F(Dispatcher, RepliesWriteTheControllerItems)
{
    const double infinity = std::numeric_limits<double>::infinity();
    const Row rows[] = {
        {"device information of a MAVR4", nullptr, 1,
         hex("0100ab00ffff") + QByteArray("xMAVR4 y").leftJustified(20, '\0') + hex("0102030405060708"), [&] {
             // The first three words arrive low byte first and are stored as four hex digits: 01
             // 00 becomes 0001 and ab 00 becomes 00ab. The 20-byte text is stored without its zero
             // padding, and the model is found although the name stands in the middle of the text.
             EXPECT_EQ(item(1008, 2).toString(), QStringLiteral("0001"));
             EXPECT_EQ(item(1008, 3).toString(), QStringLiteral("00ab"));
             EXPECT_EQ(item(1008, 4).toString(), QStringLiteral("ffff"));
             EXPECT_EQ(item(1008, 0).toString(), QStringLiteral("xMAVR4 y"));
             EXPECT_EQ(item(1008, 1).toString(), QStringLiteral("01:02:03:04:05:06:07:08"));
             std::lock_guard<std::mutex> lock(paramMutex);
             EXPECT_EQ(systemParam[1022].max, 16.0);
             EXPECT_EQ(systemParam[1023].max, 12.0);
             EXPECT_EQ(systemParam[1008].channel, 4);
             // The first channel entries of itemmax are 1 and the rest 0, so four channels give 1,
             // 1, 1, 1, 0, 0.
             EXPECT_EQ(systemParam[1008].itemmax.mid(0, 6), (QVector<double>{1, 1, 1, 1, 0, 0}));
         }},
        {"the first model in table order wins", nullptr, 1, hex("000000000000") + QByteArray("MAVR3+VORN_QZR1.5"),
         [&] {
             // The text holds two model names, so the result must come from a single table entry.
             // The second limit and the channel count differ from the row before (11 for 12, 6 for
             // 4), which shows that they were written again.
             std::lock_guard<std::mutex> lock(paramMutex);
             EXPECT_EQ(systemParam[1022].max, 16.0);
             EXPECT_EQ(systemParam[1023].max, 11.0);
             EXPECT_EQ(systemParam[1008].channel, 6);
         }},
        {"a short device information reads zeros", nullptr, 1, hex("0200"), [&] {
             // The frame ends after its first word. Missing fields read as zero or empty text, and
             // with no model name both the channel count and the input limit drop to 0 instead of
             // keeping the values of the row before.
             EXPECT_EQ(item(1008, 3).toString(), QStringLiteral("0000"));
             EXPECT_EQ(item(1008, 0).toString(), QString());
             EXPECT_EQ(item(1008, 1).toString(), QStringLiteral("00:00:00:00:00:00:00:00"));
             std::lock_guard<std::mutex> lock(paramMutex);
             EXPECT_EQ(systemParam[1008].channel, 0);
             EXPECT_EQ(systemParam[1022].max, 0.0);
         }},
        {"keep-alive answer", nullptr, 2, hex("cd5f0100" "000a0310" "d2040000" "63000000" "01"), [&] {
             EXPECT_EQ(item(1008, 8).toString(), QStringLiteral("01:01:01"));  // 90061 s wraps at 24 h
             // The clock word is 0x10030a00, or 268634624 Hz, cut to whole megahertz; rounding
             // would show 269.
             EXPECT_EQ(item(1008, 5).toString(), QStringLiteral("268MHz"));
             // Both values are divided by 100 and cut: 0x04d2 is 1234 and gives 12, while 0x63 is
             // 99 and gives 0.
             EXPECT_EQ(item(1008, 6).toInt(), 12);
             EXPECT_EQ(item(1008, 7).toInt(), 0);
             EXPECT_EQ(item(1008, 20).toInt(), 1);
         }},
        {"network configuration", nullptr, 3,
         hex("c0a80001" "ffffff00" "0a000001" "00000000" "0211223344ff" "01" "02" "3412"), [&] {
             // Address bytes are taken in reading order, unlike the last word, where 34 12 means
             // 0x1234. Item order is not frame order either: item 13 comes from the byte after the
             // hardware address, which itself goes to item 14.
             EXPECT_EQ(item(1008, 9).toString(), QStringLiteral("192.168.0.1"));
             EXPECT_EQ(item(1008, 10).toString(), QStringLiteral("255.255.255.0"));
             EXPECT_EQ(item(1008, 13).toInt(), 1);
             EXPECT_EQ(item(1008, 14).toString(), QStringLiteral("02:11:22:33:44:ff"));
             EXPECT_EQ(item(1008, 15).toInt(), 2);
             EXPECT_EQ(item(1008, 16).toInt(), 0x1234);
         }},
        {"command 8", nullptr, 8, hex("2a"), [&] { EXPECT_EQ(item(1021, 0).toInt(), 42); }},
        {"rate 35", nullptr, 35, hex("d0070000"), [&] {
             // The rate is 2e9 divided by the 32-bit value, so 0x07d0, which is 2000, gives 1e6.
             // The same number is stored in both groups.
             EXPECT_DOUBLE_EQ(item(1021, 9).toDouble(), 1e6);
             EXPECT_DOUBLE_EQ(item(1020, 20).toDouble(), 1e6);
         }},
        {"rate 36 of no rate is 0", nullptr, 36, hex("ffffffffff"), [&] {
             // 0xffffffff marks a missing rate and is handled apart: dividing by it would give
             // about 0.47, not 0.
             EXPECT_EQ(item(1021, 10).toDouble(), 0.0);
             EXPECT_EQ(item(1020, 21).toDouble(), 0.0);
         }},
        {"rate 36 of 0 is infinite", nullptr, 36, hex("ff00000000"),
         [&] { EXPECT_EQ(item(1021, 10).toDouble(), infinity); }},
        {"rate 36 of the servo spindle", [] { setItem(338, 0, 2); setItem(338, 5, 2); }, 36, hex("02e8030000"),
         [&] {
             // With items 0 and 5 of group 338 both set to 2, the frame's leading byte 2 selects
             // items 11 and 22 instead of the 10 and 21 used for ff. The value 0x03e8 is 1000, so
             // the rate is 2e9 / 1000 = 2e6.
             EXPECT_DOUBLE_EQ(item(1021, 11).toDouble(), 2e6);
             EXPECT_DOUBLE_EQ(item(1020, 22).toDouble(), 2e6);
         }},
        {"rate 36 of an axis outside the path", [] { setItem(338, 0, 0); setItem(1013, 29, true); }, 36,
         hex("03e8030000"), [&] { EXPECT_DOUBLE_EQ(item(1020, 44).toDouble(), 2e6); }},
        {"rate 71", nullptr, 71, hex("01000000"), [&] {
             EXPECT_DOUBLE_EQ(item(1021, 20).toDouble(), 2e9);
             EXPECT_DOUBLE_EQ(item(1020, 51).toDouble(), 2e9);
         }},
        {"queue count", [] { machineSystem.sentBatchCount = 5; }, 39, hex("0700"), [&] {
             // inject follows a reply 39 with a reply 8 as its marker, so the count of 7 is not
             // overwritten before it is read. The reply also sets the count of sent batches back
             // to 0, whatever it was.
             EXPECT_EQ(machineSystem.cardQueueCount.load(), 7);
             EXPECT_EQ(machineSystem.sentBatchCount.load(), 0);
         }},
        {"hand-wheel guide", nullptr, 23, hex("01"), [&] { EXPECT_EQ(item(319, 15).toInt(), 1); }},
        {"command 58", nullptr, 58, hex("3412"), [&] { EXPECT_EQ(item(1027, -1).toInt(), 0x1234); }},
        {"command 65", nullptr, 65, hex("ff"), [&] { EXPECT_EQ(item(1024, 10).toInt(), -1); }},
        {"hand-wheel information", nullptr, 69, hex("efbeadde" "3485"), [&] {
             // Read as unsigned because 0xdeadbeef does not fit a signed 32-bit int.
             EXPECT_EQ(item(1024, 14).toUInt(), 0xdeadbeefu);
             EXPECT_EQ(item(1024, 15).toInt(), 0x34);
             // The last byte is split: 0x85 gives 0x05 from its low seven bits and 1 from its top
             // bit, which goes to item 17.
             EXPECT_EQ(item(1024, 16).toInt(), 0x05);
             EXPECT_EQ(item(1024, 17).toInt(), 1);
             std::lock_guard<std::mutex> lock(paramMutex);
             EXPECT_EQ(systemParam[1024].itemdesc.value(14), QStringLiteral("0xdeadbeef"));
         }},
        {"a short hand-wheel information reads zeros", nullptr, 69, hex("0100"), [&] {
             EXPECT_EQ(item(1024, 14).toUInt(), 1u);
             EXPECT_EQ(item(1024, 17).toInt(), 0);
         }},
        {"an unknown command changes nothing", [] { setItem(1021, 0, 5); }, 100, hex("0102"),
         [&] { EXPECT_EQ(item(1021, 0).toInt(), 5); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.setUp)
            row.setUp();
        inject(row.command, row.data);
        row.check();
    }
    // Three rows send command 1, and each must raise the signal once. The code started at 0, so -1
    // here was stored by a frame.
    EXPECT_EQ(netlink.load(), 3) << "each device information raises the link signal";
    EXPECT_EQ(errorCode(), -1) << "and clears the alarm line";
}

// Status bits, alarms and axis states, with the edge rows of the inbound table.
TEST_F(Dispatcher, StatusAndAlarmFramesSetStatesAndReportCodes)
{
    // Rows depend on their order where a value is not prepared: the external reset count is 0 in
    // the 0x21 row and 1 one reset later, and the row without a servo alarm clears the state that
    // the 0x40 row set on axis 2.
    const Row rows[] = {
        {"card status", [] { setItem(341, 6, 0); machineSystem.statusReplyFlag = 0; }, 9, hex("4500"), [&] {
             // 0x45 has bits 0, 2 and 6 set. Bit 2 appears in item 15, bits 0 and 6 in items 12
             // and 13, and item 14 stays 0 because its bit is clear. Item 6 of group 341 moves
             // from 0 to 1, while the next row shows that a 2 there is left alone.
             EXPECT_EQ(machineSystem.cardStatusBits.load(), 0x45);
             EXPECT_EQ(item(1021, 12).toInt(), 1);
             EXPECT_EQ(item(1021, 13).toInt(), 1);
             EXPECT_EQ(item(1021, 14).toInt(), 0);
             EXPECT_EQ(item(1021, 15).toInt(), 1);
             EXPECT_EQ(item(341, 6).toInt(), 1);
             EXPECT_EQ(machineSystem.statusReplyFlag.load(), 1);
         }},
        {"card status 0 keeps the reset state", [] { setItem(341, 6, 2); }, 9, hex("0000"),
         [&] { EXPECT_EQ(item(341, 6).toInt(), 2); }},
        {"alarm 0x21 reports only 81", [] { setItem(319, 3, false); setItem(319, 6, false); setItem(341, 6, 0); },
         11, hex("2100"), [&] {
             // 0x21 sets bits 0 and 5 together. Bit 0 alone reports 78 and raises the reset
             // signal, as the external reset row shows; with bit 5 present, 81 takes its place and
             // the signal is not raised.
             EXPECT_EQ(errorCode(), 81);
             EXPECT_TRUE(item(319, 6).toBool());
             EXPECT_EQ(item(341, 6).toInt(), 2);
             EXPECT_EQ(extrst.load(), 0);
         }},
        {"alarm 0 clears", nullptr, 11, hex("0000"), [&] {
             EXPECT_EQ(errorCode(), -1);
             EXPECT_FALSE(item(319, 6).toBool());
             EXPECT_EQ(item(341, 6).toInt(), 0);
         }},
        {"external reset", [] { for (int i = 0; i < 6; ++i) setItem(314, i, 1); }, 11, hex("0100"), [&] {
             EXPECT_EQ(errorCode(), 78);
             EXPECT_EQ(extrst.load(), 1);
             for (int i = 0; i < 6; ++i)
                 EXPECT_EQ(item(314, i).toInt(), 0) << "axis " << i;
         }},
        {"a running program keeps its abort flag", [] { setItem(319, 3, true); setItem(319, 6, false); }, 11,
         hex("0200"), [&] {
             // Item 3 of group 319 is the running flag. While it is set the alarm is still
             // reported, but item 6 stays false; in the 0x21 row, with the flag off, item 6 became
             // true.
             EXPECT_EQ(errorCode(), 79);
             EXPECT_FALSE(item(319, 6).toBool());
         }},
        {"bit 0x08 keeps the lamp", [] { setItem(319, 3, false); setItem(341, 6, 1); }, 11, hex("0c00"), [&] {
             // 0x0c is 0x04 and 0x08 together. The lamp is prepared as 1, so a change to 2, as
             // alarm 0x21 makes, would show.
             EXPECT_EQ(errorCode(), 80);
             EXPECT_EQ(item(341, 6).toInt(), 1);
         }},
        {"servo alarm 0x40 on axis 2", nullptr, 12, hex("024000"), [&] {
             // The first byte is the axis and the next two the alarm word, low byte first: axis 2
             // with 0x0040. The axis state and the reported code are both chosen by the word, so
             // 0x0100 in the next row gives 3 and 49 instead of 1 and 56.
             EXPECT_EQ(item(1025, 2).toInt(), 1);
             EXPECT_EQ(errorCode(), 56);
         }},
        {"servo alarm 0x100 clears the homed flag", [] { setItem(314, 1, 1); }, 12, hex("010001"), [&] {
             EXPECT_EQ(item(1025, 1).toInt(), 3);
             EXPECT_EQ(item(314, 1).toInt(), 0);
             EXPECT_EQ(errorCode(), 49);
         }},
        {"servo alarm on channel 7 changes nothing", [] { machineSystem.clearLastErrorCode(); }, 12, hex("074000"),
         [&] { EXPECT_EQ(errorCode(), 0); }},
        {"no servo alarm", nullptr, 12, hex("020000"), [&] {
             EXPECT_EQ(item(1025, 2).toInt(), 0);
             EXPECT_EQ(errorCode(), -1);
         }},
        {"controller-wide event", nullptr, 15, hex("ff0010"),
         [&] { EXPECT_EQ(machineSystem.cardEventWord.load(), 0x1000); }},
        {"axis event", nullptr, 15, hex("030800"), [&] { EXPECT_EQ(machineSystem.axisEventWords[3].load(), 8); }},
        {"axis state", [] { setItem(1012, 36, 1); setItem(314, 8, 0); }, 31, hex("0201"), [&] {
             EXPECT_EQ(item(1021, 5).toInt(), 1);
             EXPECT_EQ(item(314, 2).toInt(), 1);
         }},
        {"axis state of an axis not in use", [] { setItem(1012, 36, 0); setItem(314, 8, 1); setItem(314, 2, 7); }, 31,
         hex("0201"), [&] {
             // The 7 prepared in item 2 of group 314 is a value the frame does not carry, so
             // finding it again proves that the state was not written. Item 5 of group 1021
             // becomes 4 instead of the state 1 that was sent.
             EXPECT_EQ(item(1021, 5).toInt(), 4);
             EXPECT_EQ(item(314, 2).toInt(), 7);
         }},
        {"axis direction", nullptr, 33, hex("0401"), [&] {
             EXPECT_EQ(item(320, 4).toInt(), 1);
             EXPECT_EQ(item(1014, 21).toInt(), 1);
         }},
        {"hand-wheel state", nullptr, 13, hex("ea02"), [&] {
             // bits 1, 3, 5, 6, 7, 9: step 2; the first clear bit of 3..8 is bit 4: channel 1,
             // logical axis 1, shown as 2
             EXPECT_EQ(item(1021, 2).toInt(), 2);
             EXPECT_EQ(item(1021, 1).toInt(), 2);
             // Items 0 to 5 are bits 3 to 8 of 0x02ea in order: 1, 0, 1, 1, 1, 0.
             const int expected[6] = {1, 0, 1, 1, 1, 0};
             for (int i = 0; i < 6; ++i)
                 EXPECT_EQ(item(1024, i).toInt(), expected[i]) << "axis " << i;
             EXPECT_EQ(item(1024, 6).toInt(), 1);
             EXPECT_EQ(item(1024, 7).toInt(), 1);
             EXPECT_EQ(item(1024, 8).toInt(), 0);
             EXPECT_EQ(item(1024, 9).toInt(), 1);
         }},
        {"factory password refused", [] { machineSystem.clearLastErrorCode(); }, 245, hex("00"),
         [&] { EXPECT_EQ(errorCode(), 88); }},
        {"factory password accepted", [] { machineSystem.clearLastErrorCode(); }, 245, hex("01"),
         [&] { EXPECT_EQ(errorCode(), 0); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        if (row.setUp)
            row.setUp();
        inject(row.command, row.data);
        row.check();
    }
}

TEST_F(Dispatcher, PortsAndKeysChangeOnlyOnChangeAndStartKeyTasks)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[1022].max = 16;
        // A fractional limit still admits output 11, because 11 lies below 11.5; the loop over
        // twelve outputs further down relies on this.
        systemParam[1023].max = 11.5;
    }
    inject(14, hex("5a5a5a5a"));
    inject(37, hex("5a5a5a5a"));
    // Bit 1 of 0x5a is set, so item 1 would have become 1 if the word had been applied.
    EXPECT_EQ(item(1022, 1).toInt(), 0) << "a first word equal to the start word changes nothing";
    EXPECT_EQ(item(1023, 1).toInt(), 0);

    inject(14, hex("05000100"));  // bits 0, 2 and 16 (beyond the 16 inputs)
    // The tasks may run after inject has returned, so the test waits for both calls. Just two are
    // expected although the first byte also differs from 0x5a in bits 1, 3, 4 and 6: those items
    // were already 0, and bit 16 is beyond the limit.
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(keysMutex);
        return keys.size() >= 2;
    }));
    EXPECT_EQ(item(1022, 0).toInt(), 1);
    EXPECT_EQ(item(1022, 2).toInt(), 1);
    QList<std::array<int, 3>> started = takeKeys();
    // Pool threads may finish in either order, so the calls are sorted before they are compared.
    std::sort(started.begin(), started.end());
    EXPECT_EQ(started, (QList<std::array<int, 3>>{{1022, 0, 1}, {1022, 2, 1}}));
    // A task that never starts cannot be waited for. The key frame sent after the repeated word
    // starts one that can, and the list must then hold that call alone.
    inject(14, hex("05000100"));
    inject(68, hex("0301"));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(keysMutex);
        return !keys.isEmpty();
    }));
    EXPECT_EQ(takeKeys(), (QList<std::array<int, 3>>{{1028, 3, 1}})) << "a repeated input word starts nothing";
    EXPECT_EQ(item(1028, 3).toInt(), 1);
    inject(68, hex("0301"));
    inject(68, hex("0900"));  // no item 9

    inject(37, hex("ff0f0000"));
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(item(1023, i).toInt(), 1) << "output " << i;
    inject(37, hex("00000000"));
    EXPECT_EQ(item(1023, 11).toInt(), 0);
    EXPECT_TRUE(takeKeys().isEmpty()) << "outputs and repeated keys start no task";
}

// Rows of six positions by gear ratio and backlash; the list holds the rows of the last
// reply, and an axis with gear ratio 0 keeps its default.
TEST_F(Dispatcher, AxisRowsFramAndFlashData)
{
    for (int i = 0; i < 6; ++i)
        setItem(325, i, 1000.0);
    setItem(325, 5, 0.0);
    // Axis 1 gets a backlash of 0.25 (item 7 is 6 plus the axis) with direction 0, which adds it:
    // 2000 / 1000 + 0.25 = 2.25. The other axes show the plain quotient.
    setItem(321, 1, true);
    setItem(321, 7, 0.25);
    setItem(320, 1, 0);
    QByteArray rows = hex("0100");
    // The bytes are copied from memory as they lie, so this matches the frame's low-byte-first
    // order on a little-endian host.
    for (quint32 value : {1000u, 2000u, 3000u, 4000u, 5000u, 6000u})
        rows += QByteArray(reinterpret_cast<const char *>(&value), 4);
    inject(59, rows);
    inject(59, rows);
    ASSERT_EQ(linktest::itemCount(1027), 6) << "sized to the rows, not grown by every reply";
    EXPECT_DOUBLE_EQ(item(1027, 0).toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(item(1027, 1).toDouble(), 2.25);
    EXPECT_DOUBLE_EQ(item(1027, 4).toDouble(), 5.0);
    // 6000 divided by the gear ratio 0 would be infinite.
    EXPECT_FALSE(std::isinf(item(1027, 5).toDouble()));
    // The size follows the values that arrived: the header promises twelve, two come, and the
    // group shrinks from six items to two.
    inject(59, hex("0200") + rows.mid(2, 8));  // two rows announced, two values sent
    EXPECT_EQ(linktest::itemCount(1027), 2);

    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // This value selects how the next reply 64 is stored. With 0, each byte becomes one signed
        // item, so ff, 7f and 80 read as -1, 127 and -128; with 2, set below, the bytes become the
        // description text and version holds how many arrived.
        systemParam[9989].value = 0;
    }
    inject(64, hex("3412" "0300" "ff7f80"));
    EXPECT_EQ(linktest::itemCount(9989), 3);
    EXPECT_EQ(item(9989, 0).toInt(), -1);
    EXPECT_EQ(item(9989, 1).toInt(), 127);
    EXPECT_EQ(item(9989, 2).toInt(), -128);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[9989].channel, 0x1234);
        systemParam[9989].value = 2;
    }
    inject(64, hex("0000" "0800" "414243"));  // eight announced, three arrived
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[9989].version, 3);
        EXPECT_EQ(systemParam[9989].description, QStringLiteral("ABC"));
    }

    {
        // The lock is released before inject, which waits for the link thread; holding it across
        // the call could leave both threads waiting for each other.
        std::lock_guard<std::mutex> lock(interpreter1.flashMutex);
        interpreter1.flashBuffer.clear();
    }
    inject(72, hex("00100000" "0400" "01020304"));
    // The two addresses are 0x1000 and 0x1400, yet the buffer ends up with six bytes in a row:
    // data is appended in order of arrival, with no gap, and the announced length of 4 adds no
    // padding to the two bytes sent.
    inject(72, hex("00140000" "0400" "0506"));
    std::lock_guard<std::mutex> lock(interpreter1.flashMutex);
    EXPECT_EQ(interpreter1.flashBuffer, hex("010203040506"));
}

TEST_F(Dispatcher, HomingAndPositioningRepliesWakeTheRequester)
{
    for (quint8 command : {quint8(32), quint8(34)}) {
        SCOPED_TRACE(int(command));
        quint64 noted = 0;
        {
            // The count is noted before the frame is sent and compared inside the wait. A reply
            // that arrives before the requester starts waiting is therefore still seen, and a
            // spurious wake-up does not end the wait.
            std::lock_guard<std::mutex> lock(machineSystem.replyMutex);
            noted = machineSystem.syncReplyCount;
        }
        std::atomic<bool> woken{false};
        std::thread requester([&] {
            std::unique_lock<std::mutex> lock(machineSystem.replyMutex);
            machineSystem.replyWait.wait(lock, [&] { return machineSystem.syncReplyCount != noted; });
            woken = true;
        });
        inject(command, QByteArray());
        EXPECT_TRUE(waitFor([&] { return woken.load(); }));
        requester.join();
    }
}

// The controller may write parameters, but only plain values, and never the texts of the
// widget registry.
TEST_F(Dispatcher, NetMessagesWritePlainValuesOnly)
{
    setItem(1020, 5, 0);
    inject(70, netMessage(1020, 5, 13, 2.5));
    EXPECT_DOUBLE_EQ(item(1020, 5).toDouble(), 2.5);

    // Writing item 7 of group 299 has a side effect beyond the table: it raises the ygoto signal,
    // once for this one message.
    inject(70, netMessage(299, 7, 13, 11));
    EXPECT_EQ(item(299, 7).toInt(), 11);
    EXPECT_EQ(ygoto.load(), 1);

    linktest::MessageLog log;
    inject(70, netMessage(1020, 5, 13, QVariant::fromValue(MACHINEMODELPART())));
    EXPECT_DOUBLE_EQ(item(1020, 5).toDouble(), 2.5) << "a user type is refused";
    {
        // The widget entry is filled directly in the table, since messages to it are what the test
        // expects to be refused. Attribute 14 addresses its title and 13 its item.
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(9800, 2);
        systemParam[9800].item[0] = QStringLiteral("button");
        systemParam[9800].itemtitle[0] = QStringLiteral("clickedEvent");
    }
    inject(70, netMessage(9800, 0, 14, QStringLiteral("/env/other")));
    inject(70, netMessage(9800, 0, 13, QStringLiteral("otherButton")));
    inject(70, netMessage(1020, 5, 13, QVariant()));  // an invalid value
    std::lock_guard<std::mutex> lock(paramMutex);
    EXPECT_EQ(systemParam[9800].itemtitle.value(0), QStringLiteral("clickedEvent"));
    EXPECT_EQ(systemParam[9800].item.value(0).toString(), QStringLiteral("button"));
    // The four refusals are the user type, the title, the item text and the invalid value. The log
    // was created after the two accepted writes.
    EXPECT_EQ(log.messages().filter(QStringLiteral("NetMessage: refused")).size(), 4);
}
