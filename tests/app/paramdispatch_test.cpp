/*
 * Writes parameters through the normal write path and checks what each change sets off: packets
 * given to a recording link, values mirrored into other parameters, key signals to the form, and
 * the state of the 3D view. setItem and setUpGroup prepare the table without sending anything,
 * writeParam triggers the dispatch, and opcodes and packets read back what was recorded. A packet
 * starts with its opcode byte and its numbers are little-endian. Recorded packets add up until the
 * link is cleared, so loops clear it for each row.
 */
#include "machine/recordinglink.h"

#include "app/paramdispatch_table.h"
#include "param/paramdispatch.h"
#include "param/paramsharemem.h"
#include "param/paramtype.h"
#include "param/paramwrite.h"
#include "param/runmode.h"
#include "link/modbusservice.h"
#include "link/tcptool.h"
#include "view3d/model.h"
#include "script/qtexecute.h"
#include "view3d/trackopenglwidget.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QSharedMemory>
#include <QtEndian>
#include <array>
#include <QWidget>
#include <cstring>
#include <gtest/gtest.h>
#include <thread>

using namespace machinetest;

namespace {

// A negative item selects the parameter's own value, so writeParam(1004, -1, 2) writes #1004
// itself.
ParamItemStruct itemRef(int number, int item)
{
    ParamItemStruct ref;
    ref.number = number;
    ref.attribute = item < 0 ? ParamAttrValue : ParamAttrItem;
    ref.itemIndex = item;
    return ref;
}

// The dispatch may replace the value while storing it, so the copy is returned: writing 5 to
// #9045, for example, gives back 1.
QVariant writeParam(int number, int item, QVariant value)
{
    setParamAttribute(itemRef(number, item), value, 0, 0);
    return value;
}

float floatAt(const QByteArray &packet, int offset)
{
    float f;
    // The offsets can be odd, such as 3, so the bytes are copied instead of read through a float
    // pointer.
    std::memcpy(&f, packet.constData() + offset, sizeof f);
    return f;
}

// The machine table at its defaults with the recording link on its own thread.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set for every test, since some of them leave runMode in container or child mode.
        runMode = kStandaloneMode;
        setUpMachineTable();
    }
    std::vector<QByteArray> packets() const { return fixture.link.received(); }
    std::vector<int> opcodes() const { return fixture.link.opcodes(); }
    LinkThreadFixture fixture;
};

// A main form that records the external keys it is handed.
class KeyForm : public QWidget {
    Q_OBJECT
public:
    KeyForm()
    {
        connect(this, &KeyForm::ext_key_signal, this,
                [this](int group, int item, int value) { keys.push_back({group, item, value}); });
    }
    std::vector<std::array<int, 3>> keys;
signals:
    // Has the same name and arguments as the main form's signal, so this widget can take the
    // form's place.
    void ext_key_signal(int group, int item, int value);
};

} // namespace

TEST_F(DispatchTest, RotaryReconfigurationSendsThirteenPacketsInOrder)
{
    setItem(1013, 28, 3);
    writeParam(330, 36, 9);
    // Six packets of opcode 54, one per axis, then six of opcode 24, then a single 44, which makes
    // 13.
    std::vector<int> expected(6, 54);
    expected.insert(expected.end(), 6, 24);
    expected.push_back(44);
    ASSERT_EQ(opcodes(), expected);
    const auto sent = packets();
    EXPECT_EQ(sent[3].toHex(), QByteArray("360305"));  // axis A announces its channel 5
    EXPECT_EQ(sent[6].size(), 155);
    // With #338 at its defaults the last byte is ff; the next test sets items 0 and 5 there and
    // gets 04.
    EXPECT_EQ(sent[12].toHex(), QByteArray("2cff"));
    EXPECT_EQ(machineSystem.axisMap[3].load(), 5);
    EXPECT_EQ(itemOf(330, 36).toInt(), 9);
}

TEST_F(DispatchTest, RotaryReconfigurationIsEmittedOfflineAndCarriesServoChannel)
{
    // Clearing item 12 of #324 takes the link offline. This reconfiguration must go out all the
    // same, unlike the writes in NothingIsSentWhileOffline.
    setItem(324, 12, false);
    setItem(338, 0, 2);
    setItem(338, 5, 3);
    writeParam(330, 36, 2);
    ASSERT_EQ(packets().size(), 13u);
    EXPECT_EQ(packets().back().toHex(), QByteArray("2c04"));
}

TEST_F(DispatchTest, CardControlAxisCommandSendsScaledItemsFirst)
{
    setItem(1021, 10, 50.0);
    for (int k = 11; k <= 16; ++k)
        setItem(1011, k, double(k));
    writeParam(1020, 3, 1);
    // The six axis items have to arrive before the axis command, opcode 26, that relies on them.
    std::vector<int> expected(6, 25);
    expected.push_back(26);
    ASSERT_EQ(opcodes(), expected);
    const auto sent = packets();
    for (int k = 11; k <= 16; ++k) {
        SCOPED_TRACE(k);
        // Byte 1 is the axis, byte 2 the item number, and the float starts at byte 3. With the
        // scale item at 50 the stored value is divided by 0.25, so item 11, holding 11, is sent as
        // 44.
        EXPECT_EQ(quint8(sent[k - 11].at(1)), 1);
        EXPECT_EQ(quint8(sent[k - 11].at(2)), k);
        EXPECT_FLOAT_EQ(floatAt(sent[k - 11], 3), float(k) / 0.25f);
    }
    EXPECT_EQ(sent.back().toHex(), QByteArray("1a010001"));
}

TEST_F(DispatchTest, CardControlTable)
{
    struct Row {
        const char *name;
        int item;
        QVariant value;
        std::function<void()> prepare;
        std::vector<int> opcodes;
    };
    // An empty opcode list means that the write sends nothing. With a scale of 0 the six scaled
    // packets are left out, and only the command goes out. Items 20 and 51 are linked when
    // itemversion 20 is 1; then writing either one sends 35 before 71.
    const Row rows[] = {
        {"axis command off sends only 26", 3, 0, nullptr, {26}},
        {"zero scale sends no inf or NaN", 3, 1, [] { setItem(1021, 10, 0); }, {26}},
        {"item 50 sends stored 47 to 49", 50, 99, [] { setItem(1020, 47, 1); setItem(1020, 48, 2); }, {62}},
        {"item 47 alone sends nothing", 47, 5, nullptr, {}},
        {"item 20 unlinked", 20, 10.0, nullptr, {35}},
        {"item 20 linked", 20, 10.0, [] { std::lock_guard<std::mutex> l(paramMutex); systemParam[1020].itemversion[20] = 1; }, {35, 71}},
        {"item 51 unlinked", 51, 10.0, nullptr, {71}},
        {"item 51 linked", 51, 10.0, [] { std::lock_guard<std::mutex> l(paramMutex); systemParam[1020].itemversion[20] = 1; }, {35, 71}},
        {"homing request false", 15, false, nullptr, {}},
        {"homing request true", 15, true, nullptr, {30}},
        {"item 46 without channel", 46, 5.0, [] { machineSystem.axisMap[5] = -1; }, {}},
        {"item 0", 0, 3, nullptr, {8}},
        {"item 35 empties 1027 then 56", 35, 1, nullptr, {56}},
        {"item 40", 40, 7, nullptr, {61}},
        {"item 22 override pwm", 22, 80.0, nullptr, {}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setUpMachineTable();
        if (row.prepare)
            row.prepare();
        // Cleared after the preparation, so only packets caused by the write itself are compared.
        fixture.link.clear();
        writeParam(1020, row.item, row.value);
        EXPECT_EQ(opcodes(), row.opcodes);
    }
    // Each row starts by resetting the table, so this check works only while the item 22 row stays
    // last.
    EXPECT_EQ(itemOf(1021, 11).toDouble(), 80.0);  // the override is kept for the PWM output
}

TEST_F(DispatchTest, AxisGroupItemsMirrorIntoPerAxisParameters)
{
    struct Row {
        int item;
        int parameter;
        int mirroredItem;  // for logical axis 2
    };
    // The target parameters keep blocks of six items, one item per axis. For axis 2 the first
    // block gives item 2, the second 6 + 2 = 8 and the third 12 + 2 = 14.
    const Row rows[] = {{0, 325, 2}, {19, 321, 2}, {20, 321, 8}, {22, 322, 2}, {23, 322, 8}, {24, 322, 14}, {52, 323, 2}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.item);
        fixture.link.clear();
        writeParam(1012, row.item, 7);
        EXPECT_EQ(itemOf(row.parameter, row.mirroredItem).toInt(), 7);
        ASSERT_EQ(opcodes(), (std::vector<int>{25}));
        EXPECT_EQ(quint8(packets()[0].at(2)), row.item);
    }
}

TEST_F(DispatchTest, AxisGroupSpecialItems)
{
    writeParam(1012, 27, 1);
    EXPECT_TRUE(packets().empty());
    // Item 28 goes out as opcode 54, the channel announcement, not as the 25 used for ordinary
    // axis items such as item 5.
    writeParam(1012, 28, 4);
    EXPECT_EQ(opcodes(), (std::vector<int>{54}));
    fixture.link.clear();
    writeParam(1012, 5, 1.5);
    EXPECT_EQ(opcodes(), (std::vector<int>{25}));

    // #1013 is logical axis 3, so its state appears in #1021 at item 3 + 3 = 6 and its homed flag
    // in #314 at item 3.
    writeParam(1013, 36, 0);
    EXPECT_EQ(itemOf(1021, 6).toInt(), 4);
    EXPECT_EQ(itemOf(314, 3).toInt(), 4);
    setItem(314, 9, 1);  // a pending clear request keeps the homed flag
    // Item 9 is the clear request of axis 3 (3 + 6), so the flag zeroed here must still be 0 after
    // the write.
    setItem(314, 3, 0);
    writeParam(1013, 36, 1);
    EXPECT_EQ(itemOf(1021, 6).toInt(), 0);
    EXPECT_EQ(itemOf(314, 3).toInt(), 0);
}

TEST_F(DispatchTest, ReturnToZeroClearsHomedFlag)
{
    setItem(314, 2, 1);
    setItem(1021, 5, 2);
    // Item 8 is the request of axis 2 (2 + 6). It resets that axis's homed flag, item 2, and its
    // state in #1021, item 2 + 3 = 5.
    writeParam(314, 8, 1);
    EXPECT_EQ(itemOf(314, 2).toInt(), 0);
    EXPECT_EQ(itemOf(1021, 5).toInt(), 0);
}

TEST_F(DispatchTest, NothingIsSentWhileOffline)
{
    // Other tests show some of these writes sending while online, such as opcode 26 for #1020 item
    // 3, so the silence here comes from this flag.
    setItem(324, 12, false);
    writeParam(1020, 3, 1);
    writeParam(1020, 21, 5.0);
    writeParam(338, 6, 2000);
    writeParam(1023, 2, true);
    writeParam(1012, 5, 1.0);
    writeParam(1024, 11, 3);
    writeParam(319, 2, true);
    EXPECT_TRUE(packets().empty());
}

TEST_F(DispatchTest, RunFlagsRespectSimulation)
{
    writeParam(319, 2, false);
    EXPECT_TRUE(packets().empty());
    // Item 11 is the simulation flag; while it is set, run flags do not reach the controller.
    setItem(319, 11, true);
    writeParam(319, 2, true);
    writeParam(319, 1, 1);
    EXPECT_TRUE(packets().empty());
    setItem(319, 11, false);
    // The same value was written under simulation above, yet this write sends: the dispatch does
    // not wait for a change here.
    writeParam(319, 2, true);
    EXPECT_EQ(opcodes(), (std::vector<int>{17}));
}

TEST_F(DispatchTest, SpindleMpgResetAndKeyPackets)
{
    struct Row {
        const char *name;
        int number, item;
        QVariant value;
        const char *hex;  // all packets concatenated
    };
    // The numbers show the byte order: 258 is 0x0102 and goes out as 02 01, while the float 2.0
    // goes out as 00 00 00 40. The 2000 Hz row sends 20 4e 00 00, which is 20000.
    const Row rows[] = {
        {"pwm 2000 Hz", 338, 6, 2000, "28204e0000"},
        {"pwm 0 Hz sends nothing", 338, 6, 0, ""},
        {"pwm adjust rate", 338, 7, 258, "290201"},
        {"external reset stores ahead", 342, 1, true, "33000100"},
        {"key 0 never sends", 1028, 0, true, ""},
        {"key 3 on", 1028, 3, true, "440301"},
        {"output port", 1023, 4, 1, "250401"},
        {"mpg 10 with linked items", 1024, 10, 9, "430000" "430100" "4109"},
        {"mpg 13", 1024, 13, 2, "430102"},
        {"decel rate", 330, 46, 2.0, "3400000040"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        fixture.link.clear();
        writeParam(row.number, row.item, row.value);
        QByteArray all;
        // Joining the packets lets one comparison cover both their content and their order.
        for (const QByteArray &p : packets())
            all += p;
        EXPECT_EQ(all.toHex(), QByteArray(row.hex));
    }
}

TEST_F(DispatchTest, SpindleSpeedFollowsStoredCode)
{
    setItem(338, 0, 2);
    setItem(324, 13, 4);
    writeParam(338, 21, 1000.0);
    ASSERT_EQ(opcodes(), (std::vector<int>{45}));
    // Byte 04 is the code stored in #324 item 13. The rest is 1000.0 as a float, 0x447a0000,
    // lowest byte first.
    EXPECT_EQ(packets()[0].toHex(), QByteArray("2d0400007a44"));
}

TEST_F(DispatchTest, ShareMemMirrorWritesOnlyInsideTheSegment)
{
    QSharedMemory segment(vornvtest::uniqueShareMemKey());
    ASSERT_TRUE(segment.create(kShareMemSizeBytes));
    std::memset(segment.data(), 0, kShareMemSizeBytes);
    setParamShareMemory(&segment);
    // One item more than the mirror has room for: item 499 starts at byte 3992, while item 500
    // would start at byte 4000.
    setUpGroup(9996, 501, 0.0);
    writeParam(9996, 499, 2.5);
    writeParam(9996, 500, 7.0);
    double last;
    std::memcpy(&last, static_cast<const char *>(segment.constData()) + 499 * sizeof(double), sizeof last);
    EXPECT_EQ(last, 2.5);
    // The segment is a local object, so the mirror must let go of it before the test returns.
    setParamShareMemory(nullptr);
}

TEST_F(DispatchTest, ScriptKeyChangesReachTheFormOncePerChange)
{
    KeyForm form;
    interpreter1.form = &form;
    setUpGroup(1029, 8, 0);
    writeParam(1029, 3, 1);
    writeParam(1029, 3, 1);  // the stored value is 1 by now: no second change
    EXPECT_TRUE(vornvtest::waitFor([&form] { return form.keys.size() >= 1; }));
    // Gives a wrongly queued second signal the chance to arrive before the count is checked.
    QCoreApplication::processEvents();
    ASSERT_EQ(form.keys.size(), 1u);
    EXPECT_EQ(form.keys[0], (std::array<int, 3>{1029, 3, 1}));
    interpreter1.form = nullptr;
}

TEST_F(DispatchTest, ExtKeyToADeletedFormIsDropped)
{
    auto *form = new KeyForm;
    interpreter1.form = form;
    emitExtKey(1022, 1, 1);
    // The form is gone before the event loop runs, so a call still queued for it must vanish, and
    // the interpreter's pointer has to read null without being reset by hand.
    delete form;
    QCoreApplication::processEvents();
    EXPECT_TRUE(interpreter1.form.isNull());
}

TEST_F(DispatchTest, DiscoverySelectionCopiesAddressAndRebinds)
{
    TCPTool link;
    tcpTool = &link;
    int rebinds = 0;
    QObject::connect(&link, &TCPTool::UdpRebindSignal, [&rebinds] { ++rebinds; });
    setUpGroup(1004, 2, QStringLiteral("10.0.0.1"));
    setItem(1004, 1, QStringLiteral("10.0.0.2"));
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[1004].itemversion[1] = 77;
    }
    setUpGroup(1008, 30, QString());
    // The value is an index into the two discovered addresses, so 2 is just past the end: it must
    // neither copy an address nor rebind.
    writeParam(1004, -1, 2);
    EXPECT_EQ(rebinds, 0);
    EXPECT_TRUE(itemOf(1008, 9).toString().isEmpty());
    writeParam(1004, -1, 1);
    EXPECT_EQ(rebinds, 1);
    EXPECT_EQ(itemOf(1008, 9).toString(), QStringLiteral("10.0.0.2"));
    // The itemversion of the selected entry travels along with its address.
    EXPECT_EQ(itemOf(1008, 20).toInt(), 77);
    runMode = kContainerMode;
    writeParam(1004, -1, 0);
    EXPECT_EQ(rebinds, 1);
    tcpTool = nullptr;
}

// A host name may take seconds to resolve: the write resolves it after releasing the table,
// where the lookup is allowed (under the lock it is refused and the word would read 0).
TEST_F(DispatchTest, NetworkConfigResolvesHostNamesOutsideTheLock)
{
    setUpGroup(1008, 30, QString());
    setItem(1008, 9, QStringLiteral("localhost"));
    setItem(1008, 10, QStringLiteral("10.1.2.3"));
    writeParam(1008, 17, 1);
    ASSERT_TRUE(vornvtest::waitFor([this] { return !packets().empty(); }));
    const QByteArray packet = packets().back();
    // One opcode byte and two words of four bytes make 9, so the reads below stay inside the
    // packet.
    ASSERT_GE(packet.size(), 9);
    EXPECT_EQ(quint8(packet.at(0)), quint8(machine::kOpNetworkConfig));
    EXPECT_EQ(qFromLittleEndian<quint32>(packet.constData() + 1), 0x0100007Fu);  // 127.0.0.1
    EXPECT_EQ(qFromLittleEndian<quint32>(packet.constData() + 5), 0x0302010Au);  // 10.1.2.3
}

TEST_F(DispatchTest, ModbusSettingsConnectAndStoreTheResult)
{
    TCPTool link;
    link.modbusService = new ModBusService();
    link.modbusService->moveToThread(fixture.thread.loopThread);
    tcpTool = &link;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[9045] = SystemParamStruct();
        systemParam[9045].type = ParamTypeInt;
    }
    // The result of the connection attempt replaces the written number, both in the returned value
    // and in the table.
    EXPECT_EQ(writeParam(9045, -1, 5).toInt(), 1);
    EXPECT_EQ(ParamHandle(9045).toInt(), 1);
    EXPECT_EQ(writeParam(9045, -1, 0).toInt(), 0);
    EXPECT_EQ(ParamHandle(9045).toInt(), 0);

    runMode = kChildMode;
    writeParam(9045, -1, 5);
    EXPECT_EQ(ParamHandle(9045).toInt(), 5);  // stored as given, nothing dispatched
    writeParam(9044, -1, 3);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[9044].version, 0);
    }

    tcpTool = nullptr;
    // A QObject can be moved only from the thread it lives on, so the move back is run there. The
    // blocking call makes sure it is finished before link is destroyed.
    QMetaObject::invokeMethod(link.modbusService, [&link] { link.modbusService->moveToThread(qApp->thread()); },
                              Qt::BlockingQueuedConnection);
}

TEST_F(DispatchTest, CustomModelWithoutViewStoresNothingAhead)
{
    setUpGroup(419, 1, false);
    QVariant value = QStringLiteral("/models/x.stl");
    // Calls the dispatch without the store that normally follows, so the path could get into #419
    // only through the dispatch itself.
    dispatchParamChange(419, -1, value);
    EXPECT_FALSE(ParamHandle(419).value().toString().contains(QStringLiteral("x.stl")));
}

TEST_F(DispatchTest, ViewSettingsMoveTheMachineViewState)
{
    setUpGroup(331, 40, 0);
    writeParam(331, 23, 1.5);
    writeParam(331, 25, -40.0);
    writeParam(331, 28, 3.0);
    // The written numbers are exact as floats, so a plain comparison is enough.
    EXPECT_EQ(machineSystem.viewPan[0].load(), 1.5f);
    EXPECT_EQ(machineSystem.viewDistance.load(), -40.0f);
    EXPECT_EQ(machineSystem.viewOrigin[2].load(), 3.0f);
}

TEST_F(DispatchTest, LiveViewFollowsPresetsAndModel)
{
    trackOpenGLwidget view;
    machineSystem.setTrackView(&view);
    setUpGroup(331, 40, 0);
    // Starts away from zero so that the preset's reset of the pan can be seen.
    machineSystem.viewPan[0] = 5.0f;
    machineSystem.viewRotation = QQuaternion();
    writeParam(331, 31, 1);
    const QQuaternion presetOne = QQuaternion::fromAxisAndAngle(QVector3D(1, 0, 0), -90);
    EXPECT_TRUE(qFuzzyCompare(machineSystem.viewRotation, presetOne));
    EXPECT_EQ(machineSystem.viewPan[0].load(), 0.0f);

    // The write comes from another thread, so the view may change later, and the test waits for
    // the new colour mode.
    std::thread writer([] { writeParam(331, 32, 1); });
    writer.join();
    EXPECT_TRUE(vornvtest::waitFor([&view] { return view.trackColorMode == 1; }));

    vornvtest::TempAppFolder folder;
    const QString modelPath = folder.writeFile(QStringLiteral("models/x.stl"),
        "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
        "endloop\nendfacet\nendsolid x\n");
    setUpGroup(419, 1, false);
    writeParam(419, -1, modelPath);
    ASSERT_NE(view.customModel, nullptr);
    EXPECT_EQ(view.customModel->path, modelPath);
    EXPECT_EQ(view.customModel->meshes.size(), 1);
    // Writing false to item 0 removes the custom model again.
    QVariant off = false;
    EXPECT_EQ(writeParamAttribute(itemRef(419, 0), off, 0, 0), ParamWriteStatus::Stored);
    EXPECT_EQ(view.customModel, nullptr);
    machineSystem.setTrackView(nullptr);
}

TEST_F(DispatchTest, ShapingToleranceSetsRunFlag)
{
    setUpGroup(331, 40, 0);
    // A tolerance above zero switches item 12 of #319 on, and zero switches it off.
    writeParam(330, 17, 0.01);
    EXPECT_TRUE(itemOf(319, 12).toBool());
    writeParam(330, 17, 0.0);
    EXPECT_FALSE(itemOf(319, 12).toBool());
}

namespace {

// Lines near the origin of the machine interpreter's line grid; -1 when none or no grid.
std::pair<int, int> machineLinesAtOrigin()
{
    // -7 is neither a marked line nor the -1 of an empty place, so a lookup that writes nothing
    // would be noticed.
    std::pair<int, int> lines{-7, -7};
    machineSystem.lookupLineGrid(0.0f, 0.0f, &lines.first, &lines.second);
    return lines;
}

void markMachineLineAtOrigin(int line)
{
    PARSELIST segment;
    segment.segmentType = SegmentStraight;
    segment.subtype = SubtypeFeed;
    segment.block.line = line;
    machineSystem.rasterizeSegment(&segment);
}

} // namespace

TEST_F(DispatchTest, SoftLimitAndProgramPathWritesReachTheLineGrid)
{
    setUpGroup(403, 1, QString());
    for (int axis = 0; axis < 2; ++axis) {
        // Items 22, 23 and 24 switch the soft limit on and set its lower and upper bound; X and Y
        // together give the grid its area.
        writeParam(1010 + axis, 22, 1);
        writeParam(1010 + axis, 23, -10.0);
        writeParam(1010 + axis, 24, 10.0);
    }
    // Item 24 is mirrored to #322 at 12 + axis, which is item 12 for X.
    EXPECT_EQ(itemOf(322, 12).toDouble(), 10.0);
    markMachineLineAtOrigin(7);
    EXPECT_EQ(machineLinesAtOrigin(), std::make_pair(7, 7));

    writeParam(1012, 24, 30.0);  // the Z limit leaves the grid alone
    EXPECT_EQ(machineLinesAtOrigin(), std::make_pair(7, 7));
    writeParam(1010, 24, 12.0);  // a new X bound rebuilds it empty
    EXPECT_EQ(machineLinesAtOrigin(), std::make_pair(-1, -1));

    // Marked again because the rebuild left the grid empty, and the new program path needs
    // something to clear.
    markMachineLineAtOrigin(7);
    writeParam(403, -1, QStringLiteral("/udisk/a.nc"));
    EXPECT_EQ(machineLinesAtOrigin(), std::make_pair(-1, -1));
    markMachineLineAtOrigin(8);
    writeParam(403, -1, QStringLiteral("/udisk/a.nc"));  // the same program keeps its lines
    EXPECT_EQ(machineLinesAtOrigin(), std::make_pair(8, 8));
}

#include "paramdispatch_test.moc"
