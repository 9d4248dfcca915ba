/*
 * Runs the start-up sequence on a blank parameter table and a temporary application folder, then
 * inspects the table and the files it leaves. Tests that need a previous run's state put it in the
 * table and save it with saveSettingsFiles before calling start, so start-up finds it on disk as
 * well. The table is process-wide, which is why SetUp blanks it and direct accesses hold
 * paramMutex. The mutex has to be free again when start is called.
 */
#include "app/environmentstartup.h"
#include "param/paramgroups.h"
#include "machine/vorn1system.h"
#include "script/qtexecute.h"
#include "param/runmode.h"
#include "param/settingsfiles.h"
#include "param/systemparam.h"
#include "param/parselist.h"
#include "support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Takes the lock itself, so a caller must not already hold paramMutex.
int itemCount(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return paramItemCount(systemParam[number]);
}

// Start-up on an empty table and an application folder of its own.
class EnvironmentStartupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Has to be set before start runs, because the paths checked below, such as #405 and the
        // parameter backup, lie under this folder.
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        runMode = kStandaloneMode;
        appClosing = false;
        std::lock_guard<std::mutex> lock(paramMutex);
        // Sizes or values left by an earlier test could otherwise satisfy this test's checks.
        for (SystemParamStruct &record : systemParam)
            record = SystemParamStruct();
    }
    void TearDown() override
    {
        // TearDown runs before the folder member is destroyed, so the link is stopped while its
        // folder still exists.
        stopLink();
        qunsetenv("VORNV_APP_DIR");
    }
    // The defaults stand for a start without an address on the command line.
    void start(const QString &address = QString(), int port = -1)
    {
        environmentStartup(address, port, QString(), vornvtest::uniqueShareMemKey());
    }

    vornvtest::TempAppFolder folder;
};

// The numbers are handed out as the objects are constructed, so machineSystem has to come before
// the three interpreters; another order would shift the numbers.
TEST(ProcessObjects, InterpreterNumbersFollowConstructionOrder)
{
    EXPECT_EQ(machineSystem.interpreterNumber(), 0);
    EXPECT_EQ(interpreter1.interpreterNumber(), 1);
    EXPECT_EQ(interpreter2.interpreterNumber(), 2);
    EXPECT_EQ(interpreter3.interpreterNumber(), 3);
}

TEST_F(EnvironmentStartupTest, FreshInstallationGrowsEveryGroupToItsCount)
{
    start();
    // #300 and #338 end at the sizes the machine interpreter's initialisation enforces.
    const struct {
        int number;
        int count;
    } groups[] = {{300, 57},  {338, 23},  {331, 35},  {344, 105}, {419, 25}, {1008, 30},
                  {1024, 18}, {1020, 52}, {1021, 21}, {1028, 32}, {9516, 5}, {9992, 4},
                  {9045, 7},  {9046, 30}, {9980, 7},  {9997, 2},  {1036, 6}, {9996, 500},
                  {8000, 0},  {8999, 0}};
    for (const auto &group : groups)
        EXPECT_EQ(itemCount(group.number), group.count) << "#" << group.number;

    // Taken only after the loop, since itemCount locks the same mutex on every call.
    std::lock_guard<std::mutex> lock(paramMutex);
    EXPECT_EQ(systemParam[0].description, QStringLiteral("B-2025-12-31-001"));
    // Index 29 is the last of the 30 items expected above, so this also shows that items at the
    // grown end get their title and type.
    EXPECT_EQ(systemParam[1008].itemtitle[29], QStringLiteral("Consul service addr:"));
    EXPECT_EQ(systemParam[1008].itemtype[29], 5);
    EXPECT_EQ(systemParam[9980].item[5], QVariant(100));
    EXPECT_EQ(systemParam[9980].item[6], QVariant(100000));
    EXPECT_EQ(systemParam[1036].itemtitle[5], QStringLiteral("A/D寄存器读取方式："));
    EXPECT_EQ(systemParam[1036].itemunit[5], QStringLiteral("输入寄存器<<保持寄存器"));
    EXPECT_EQ(systemParam[1036].item[5], QVariant(1));
    EXPECT_EQ(systemParam[9516].item[0], QVariant(1));
    EXPECT_EQ(systemParam[9994].value, QVariant(-1));
    EXPECT_EQ(systemParam[1026].value, QVariant(0));
    EXPECT_EQ(systemParam[405].value.toString(), folder.path() + QStringLiteral("/env/"));
    EXPECT_EQ(systemParam[8500].value, QVariant(-1));
    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("/parambackup.mprj"))));
}

TEST_F(EnvironmentStartupTest, CommandLineAddressIsStoredAfterTheBackups)
{
    start(QStringLiteral("10.1.2.3"), 6001);
    EXPECT_EQ(ParamHandle(1008, 9).toString(), QStringLiteral("10.1.2.3"));
    EXPECT_EQ(ParamHandle(1008, 16).value(), QVariant(6001));
}

TEST_F(EnvironmentStartupTest, ToolOffsetGroupsFollowTheToolTableAndHomedFlagsClear)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // Eight tools, with #353 already at that size and #354 two items short: start-up has to
        // add items 6 and 7 to #354.
        resizeParamGroup(310, 8);
        resizeParamGroup(353, 8);
        resizeParamGroup(354, 6);
        resizeParamGroup(314, 12);
        // Items 0 to 5 are the homed flags, all set, and each axis has its clear request six items
        // later. Item 7 is the only request set, so axis 1 (7 - 6) is the one that loses its flag.
        for (int j = 0; j < 12; ++j)
            systemParam[314].item[j] = j < 6 ? 1 : (j == 7 ? 1 : 0);
    }
    ASSERT_TRUE(saveSettingsFiles());
    start();
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int number : {353, 354}) {
        const SystemParamStruct &record = systemParam[number];
        ASSERT_EQ(record.item.size(), 8) << number;
        EXPECT_EQ(record.value, QVariant(1));
        EXPECT_EQ(record.item[7], QVariant(0.0));
        // Titles count from one, so item 0 is tool 1 and item 7 is tool 8.
        EXPECT_EQ(record.itemtitle[0], QStringLiteral("1号刀具:"));
        EXPECT_EQ(record.itemtitle[7], QStringLiteral("8号刀具:"));
        EXPECT_EQ(record.itemtype[3], 2);
    }
    EXPECT_EQ(systemParam[353].title, QStringLiteral("刀具X轴偏置"));
    EXPECT_EQ(systemParam[354].title, QStringLiteral("刀具Y轴偏置"));
    // Only the axis whose clear request is set loses its homed flag (the axis map may mark
    // an unused axis in the last items, so those are not looked at).
    for (int axis = 0; axis < 4; ++axis)
        EXPECT_EQ(systemParam[314].item[axis].toInt(), axis == 1 ? 0 : 1) << axis;
}

TEST_F(EnvironmentStartupTest, InterruptedRunIsPreparedForResumption)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        SystemParamStruct &flags = systemParam[319];
        resizeParamGroup(319, 23);
        // Item 3 with itemversion 1 marks a run that was interrupted. Start-up consumes this
        // marker and sets item 7 with itemversion 1 in its place.
        flags.item[3] = true;
        flags.itemversion[3] = 1;
        systemParam[403].value = QStringLiteral("/nc/part.nc");
        PARSELIST segment;
        // The positions 10, 20 up to 60 differ per axis, so a mixed-up index would show in items
        // 48 to 53 of #300.
        for (int axis = 0; axis < 6; ++axis)
            segment.block.blockPosition[axis] = 10.0 * (axis + 1);
        segment.block.line = 42;
        resizeParamGroup(332, 1);
        systemParam[332].item[0] = QVariant::fromValue(segment);
    }
    ASSERT_TRUE(saveSettingsFiles());
    start();

    EXPECT_TRUE(QFile::exists(folder.filePath(QStringLiteral("/exceptionBkp"))));
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &flags = systemParam[319];
    EXPECT_EQ(flags.itemversion[3], 0);
    EXPECT_FALSE(flags.item[3].toBool());
    EXPECT_TRUE(flags.item[7].toBool());
    EXPECT_EQ(flags.itemversion[7], 1);
    for (int axis = 0; axis < 6; ++axis)
        EXPECT_EQ(systemParam[300].item[48 + axis].toDouble(), 10.0 * (axis + 1)) << axis;
    // The resume point is kept in one record: the program path as its value and the line number,
    // 42, as its channel.
    EXPECT_EQ(systemParam[930].value.toString(), QStringLiteral("/nc/part.nc"));
    EXPECT_EQ(systemParam[930].channel, 42);
}

TEST_F(EnvironmentStartupTest, NoMarkerLeavesTheRunAlone)
{
    // The blank table holds no marker, so the backup made in the test above must not appear here.
    start();
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("/exceptionBkp"))));
}

} // namespace
