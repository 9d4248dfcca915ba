// The machine status text of #299: 41 values in their formats, sent only while online, and
// the run-time pacing of the simulated interpolation.
#include "machine/recordinglink.h"

#include "machine/vorn1system.h"
#include "param/paramnumbers.h"
#include "support/paramtable.h"

#include <QTime>
#include <functional>
#include <gtest/gtest.h>

using namespace machinetest;

namespace {

// The link is connected directly, without a link thread, so a test can look at the received
// packets as soon as statusPass() returns.
class StatusText : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        setUpMachineTable();
        setUpGroup(kCoordinatesParam, 57, 0.0);
        machineSystem.connectLink(&link);
    }
    void TearDown() override
    {
        // `machineSystem` outlives the fixture, so it must let go of `link` before that member is
        // destroyed. The type is spelled out because nullptr gives the template nothing to deduce
        // it from.
        machineSystem.connectLink<RecordingLink>(nullptr);
        vornvtest::resetParamTable();
    }
    // For the record fields beside the items, such as `unit`, `channel` or `itemmax`. The callback
    // runs with `paramMutex` held, so it must not take that lock itself.
    static void setRecordField(int number, const std::function<void(SystemParamStruct &)> &change)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        change(systemParam[number]);
    }
    RecordingLink link;
};

TEST_F(StatusText, FortyOneValuesInTheirFormats)
{
    setItem(kCoordinatesParam, 0, 1.0);
    setItem(kCoordinatesParam, 1, -2.5);
    setItem(kCoordinatesParam, kWorkShownItem, 1.23456);
    // Rounds to zero at three decimals but keeps its sign, so the expected text has -0.000 here.
    setItem(kCoordinatesParam, kWorkShownItem + 5, -0.0004);
    // Mixes a bool with integers on purpose: true on axis 0 and 1 on axis 2 must both be written
    // as 1.
    for (int axis = 0; axis < 6; ++axis)
        setItem(kHomedParam, axis, axis == 0 ? QVariant(true) : QVariant(axis == 2 ? 1 : 0));
    setItem(1021, 0, 7);
    setItem(945, 0, 3);
    setItem(kRunFlagsParam, kRunRequestItem, true);
    setItem(kRunFlagsParam, kPauseItem, true);
    setRecordField(kLastErrorParam, [](SystemParamStruct &r) {
        r.value = QStringLiteral("[a.nc:3]:错误");
        r.unit = QStringLiteral("u");
    });
    setItem(kMotionStatusParam, kCurrentLineTextItem, QStringLiteral("12:G1 X1"));
    setRecordField(kProgramLinkParam, [](SystemParamStruct &r) { r.unit = QStringLiteral("mm"); });
    setRecordField(kProgramLineParam, [](SystemParamStruct &r) {
        r.channel = 41;
        r.permission = 2;
    });
    // The value 2 is an index into the items and picks 1234567.0, which is written with six
    // significant digits as 1.23457e+06.
    setRecordField(1000, [](SystemParamStruct &r) {
        r.value = 2;
        r.item = {1.5, 2.5, 1234567.0};
    });
    // These are cut toward zero, not rounded: 2.9 gives 2, -2.9 gives -2 and -0.5 gives 0 without
    // a sign. 1e9 is written out in full, without an exponent.
    setRecordField(912, [](SystemParamStruct &r) { r.itemmax = {2.9, -2.9, 0.0, 5.0, 1e9, -0.5}; });
    setItem(kMotionStatusParam, kCurrentSpeedItem, 1500);
    setItem(kMotionStatusParam, kCurrentSpindleSpeedItem, 8000.0);
    setItem(1020, 13, 1);

    // Each row is one group of fields: 6 + 6 + 6 + 6 + 6 + 2 + 6 + 3 = 41. A new or moved field
    // shifts the positions that other tests address by number.
    const QString expected = QStringLiteral(
        "1.000<<-2.500<<0.000<<0.000<<0.000<<0.000<<"
        "1.235<<0.000<<0.000<<0.000<<0.000<<-0.000<<"
        "1<<0<<1<<0<<0<<0<<"
        "7<<3<<1<<0<<1<<0<<"
        "[a.nc:3]:错误<<u<<12:G1 X1<<mm<<41<<2<<"
        "2<<1.23457e+06<<"
        "2<<-2<<0<<5<<1000000000<<0<<"
        "1500<<8000<<1");
    EXPECT_EQ(machineSystem.machineStatusText().toStdString(), expected.toStdString());
    EXPECT_EQ(expected.split(QStringLiteral("<<")).size(), 41);
}

// Sources that are missing, and an index of #1000 outside its items, still give 41 fields;
// a text holding the separator is not escaped.
TEST_F(StatusText, MissingSourcesKeepTheFieldsAndSeparatorsInTextsPassThrough)
{
    vornvtest::resetParamTable();
    EXPECT_EQ(machineSystem.machineStatusText().split(QStringLiteral("<<")).size(), 41);
    setRecordField(1000, [](SystemParamStruct &r) { r.value = 9; });
    // Counting from 0, field 30 is the index itself and field 31 the item it picks; index 9 has no
    // item, so 0 stands in its place.
    EXPECT_EQ(machineSystem.machineStatusText().split(QStringLiteral("<<")).at(31), QStringLiteral("0"));
    setRecordField(kLastErrorParam, [](SystemParamStruct &r) { r.value = QStringLiteral("a<<b"); });
    // The separator inside the error text splits that field in two, which makes 42.
    EXPECT_EQ(machineSystem.machineStatusText().split(QStringLiteral("<<")).size(), 42);
}

TEST_F(StatusText, APassSendsTheTextOnlyWhileOnlineButAlwaysStoresIt)
{
    setItem(kMotionStatusParam, kCurrentSpeedItem, 100);
    machineSystem.statusPass();
    const QString stored = ParamHandle(kMachineStatusTextParam).toString();
    EXPECT_EQ(stored, machineSystem.machineStatusText());
    ASSERT_EQ(link.received().size(), 1u);
    const QByteArray packet = link.received().front();
    EXPECT_EQ(quint8(packet.at(0)), 70);
    EXPECT_EQ(packet.mid(1, 4).toHex(), QByteArray("00ff2b01"));  // 299 << 16 | 255 << 8, little-endian

    // Item 12 is the online flag. The speed changes along with it so that the stored text must
    // differ, which shows that the pass still ran although the packet count stays at 1.
    setItem(kMotionStatusParam, 12, false);
    setItem(kMotionStatusParam, kCurrentSpeedItem, 200);
    machineSystem.statusPass();
    EXPECT_EQ(link.received().size(), 1u);
    EXPECT_NE(ParamHandle(kMachineStatusTextParam).toString(), stored);
    EXPECT_TRUE(ParamHandle(kMachineStatusTextParam).toString().contains(QStringLiteral("<<200<<")));
}

// With the simulation rate at 50 the interpolation pauses once per 500 ms of run time; at 100
// only every two minutes.
TEST_F(StatusText, InterpolationTimePacingFollowsTheSimulationRate)
{
    const double step[7] = {0.001, 0, 0, 0, 0, 0, 0};
    // Sets the run time, feeds one step and returns the flag as that step left it. The calls build
    // on each other through the mark and the flag, so their order is part of the test.
    const auto at = [&](int ms) {
        setItem(kMotionStatusParam, kRunTimeItem, QTime::fromMSecsSinceStartOfDay(ms));
        machineSystem.onInterpolationTime(step);
        return machineSystem.interpolationTimeFlag;
    };
    setItem(kRunFlagsParam, kSimulationRateItem, 50.0);
    machineSystem.interpolationTimeMarkMs = -1;
    machineSystem.interpolationTimeFlag = false;
    EXPECT_FALSE(at(400));
    EXPECT_TRUE(at(600));
    EXPECT_FALSE(at(650));  // the pause: the mark moves to 650
    EXPECT_EQ(machineSystem.interpolationTimeMarkMs, 650);
    EXPECT_FALSE(at(1100));
    // 1200 is 550 ms past the mark at 650, while 1100 was just 450 ms past it. The call after this
    // one takes the pause and moves the mark to 1200.
    EXPECT_TRUE(at(1200));
    at(1200);
    setItem(kRunFlagsParam, kSimulationRateItem, 100.0);
    EXPECT_FALSE(at(100000));
    // 121201 is 120001 ms past the mark at 1200, just over two minutes; 100000 was still under it.
    EXPECT_TRUE(at(121201));
    // The mark and the flag belong to the global object, which TearDown does not reset, so they
    // are put back here.
    machineSystem.interpolationTimeMarkMs = -1;
    machineSystem.interpolationTimeFlag = false;
}

} // namespace
