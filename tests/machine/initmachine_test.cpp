/*
 * Checks the second start-up phase, initMachine(), on a parameter table filled by hand. A test
 * lets the fixture construct a machine, writes marked groups over the ones the constructor
 * defined, calls init() and compares a copy of each record with what should have been kept, added
 * or rewritten. loadGroup() writes the marks that keptLoaded() looks for, so the two have to
 * change together. The table is shared by the whole process and construct() empties it, so groups
 * must be loaded after construct() and before init().
 */
#include "param/paramgroups.h"
#include "param/runmode.h"
#include "param/settingsfiles.h"
#include "param/systemparam.h"
#include "machine/vorn1system.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Settings as an older version stored them: every item distinguishable from a default.
void loadGroup(int number, int count)
{
    // Held over the reset, the resize and the fill, so no other thread that takes paramMutex sees
    // a half-loaded group.
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[number];
    // Starting from an empty record drops what the constructor put there. #361 has 7 items after
    // construction, yet loadGroup(361, 4) has to leave only the 4 loaded ones.
    record = SystemParamStruct();
    record.title = QStringLiteral("loaded group");
    record.classify = 5;
    record.value = 17;
    resizeParamGroup(number, count);
    // Value and title carry the index, so an item that moved is noticed: item 12 holds 1012 and is
    // titled "loaded 12". Type 3, limits -5 to 5 and version 7 are the same throughout the group.
    for (int i = 0; i < count; ++i) {
        record.item[i] = 1000 + i;
        record.itemtitle[i] = QStringLiteral("loaded %1").arg(i);
        record.itemtype[i] = 3;
        record.itemunit[i] = QStringLiteral("u");
        record.itemmin[i] = -5.0;
        record.itemmax[i] = 5.0;
        record.itemversion[i] = 7;
    }
}

// Takes paramMutex itself, so the caller must not hold it. The item must already exist, which
// means loadGroup() comes first.
void setTitle(int number, int item, const QString &title)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number].itemtitle[item] = title;
}

// Returns a copy made under the lock. The checks can then run without it, but they don't see later
// changes to the table, so call this after init().
SystemParamStruct recordOf(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number];
}

// Unit and limits are not compared here; tests that depend on them check them separately. at()
// needs an index inside the lists, which is why callers assert the size first.
bool keptLoaded(const SystemParamStruct &record, int i)
{
    return record.item.at(i) == QVariant(1000 + i) && record.itemtitle.at(i) == QStringLiteral("loaded %1").arg(i)
           && record.itemtype.at(i) == 3 && record.itemversion.at(i) == 7;
}

// A machine interpreter of its own per test, so each runs the one-time initialisation. As in
// the process, the constructor defines the groups, the settings are loaded over them, then
// the second phase runs.
class InitMachineTest : public ::testing::Test {
protected:
    void SetUp() override { construct(); }
    // Runs while the machine still exists; the unique_ptr frees it when the fixture is destroyed.
    void TearDown() override { vornvtest::resetParamTable(); }
    void construct()
    {
        vornvtest::resetParamTable();
        // On a repeated construct() the new machine is built before the assignment destroys the
        // previous one, so two exist for a moment.
        machine = std::make_unique<VORN1System>();
    }
    // The worker threads are stopped at once: these tests look at the table only.
    void init()
    {
        machine->initMachine();
        machine->stopWorkerThreads();
    }
    std::unique_ptr<VORN1System> machine;
};

struct ItemRow {
    int item;
    const char *title;
    // The stored type counts as well as the number: 0.0 makes a double and 0 an int, and the rows
    // are compared by userType() too.
    QVariant value;
    int type;
    const char *unit;  // nullptr: the loaded unit stays
    double min;
    double max;
    int version;
};

// Loads 70 items and expects 77. The result mixes three kinds of item: loaded ones left alone,
// loaded ones redefined by initMachine(), and new ones from 70 on. The rows sample the last two
// kinds.
TEST_F(InitMachineTest, OlderMotionSettingsGetTheExtensionItems)
{
    loadGroup(330, 70);
    init();
    const SystemParamStruct record = recordOf(330);
    ASSERT_EQ(record.item.size(), 77);
    ASSERT_EQ(paramItemCount(record), 77);
    for (int i = 0; i < 77; ++i) {
        if (i < 50 || (i >= 55 && i <= 62))
            EXPECT_TRUE(keptLoaded(record, i)) << "item " << i;
    }
    // The first two positions past the loaded length come from the growth alone and get no value,
    // title or type.
    for (int i : {70, 71}) {
        EXPECT_FALSE(record.item[i].isValid()) << i;
        EXPECT_TRUE(record.itemtitle[i].isEmpty()) << i;
        EXPECT_EQ(record.itemtype[i], 0) << i;
    }
    // The version column shows what happened to an item: 7 is the loaded mark still in place, 1
    // was written by initMachine(), and 0 belongs to an item that did not exist before. Item 53
    // has a new title, value, type and unit, but keeps limits -5 to 5 and version 7.
    const ItemRow rows[] = {
        {50, "摆轴X轴心偏距:", 0.0, 2, "u", -1000.0, 1000.0, 1},
        {52, "摆轴Z轴心偏距:", 0.0, 2, "u", -1000.0, 1000.0, 1},
        {53, "刀轴", 2, 4, "X轴<<Y轴<<Z轴", -5.0, 5.0, 7},
        {54, "刀轴方向", 0, 4, "正向<<负向", -5.0, 5.0, 7},
        {63, "G00连结G00路径允许混合", 0, 4, "关闭<<启用", -5.0, 5.0, 7},
        {66, "路径混合过渡距离", 0.0, 2, "u", 0.0, 1000.0, 7},
        {67, "G0段线加速度:", 300.0, 2, "u", 0.0, 0.0, 7},
        {69, "G0段转折加速度:", 0.0, 2, "u", 0.0, 0.0, 7},
        {72, "RTCP速度(F)规划模式:", 0, 4, "各轴合成速度<<刀尖切削速度(当刀尖没有运动量时，采用默认进给速度)", 0.0,
         0.0, 0},
        {73, "普通四轴/五轴路径速度(F)规划模式:", 0, 4, "各轴合成速度<<刀尖切削速度", 0.0, 0.0, 0},
        {74, "转折角度大于预设值时停顿", 0, 4, "关闭<<开启", 0.0, 0.0, 0},
        {75, "转折角度", 90, 2, "度", 0.0, 180.0, 0},
        {76, "停顿时间", 300, 3, "毫秒", 0.0, 0.0, 0},
    };
    for (const ItemRow &row : rows) {
        const int i = row.item;
        EXPECT_EQ(record.itemtitle[i], QString::fromUtf8(row.title)) << i;
        // QVariant equality converts between numeric types, so an int 0 would pass for a double
        // 0.0 without this check.
        EXPECT_EQ(record.item[i].userType(), row.value.userType()) << i;
        EXPECT_EQ(record.item[i], row.value) << i;
        EXPECT_EQ(record.itemtype[i], row.type) << i;
        EXPECT_EQ(record.itemunit[i], QString::fromUtf8(row.unit)) << i;
        EXPECT_EQ(record.itemmin[i], row.min) << i;
        EXPECT_EQ(record.itemmax[i], row.max) << i;
        EXPECT_EQ(record.itemversion[i], row.version) << i;
    }
}

// Groups already at this version's length are not touched, whatever they hold.
TEST_F(InitMachineTest, GroupsOfThisVersionKeepEveryItem)
{
    // Apart from #310 these are the lengths that initMachine() grows a shorter group to. #310
    // keeps the length it was loaded with: 16 here, 8 in the empty-table test.
    const struct {
        int number;
        int count;
    } groups[] = {{300, 57}, {319, 23}, {330, 77}, {338, 23}, {361, 7}, {324, 15}, {310, 16}};
    for (const auto &group : groups)
        loadGroup(group.number, group.count);
    init();
    for (const auto &group : groups) {
        const SystemParamStruct record = recordOf(group.number);
        ASSERT_EQ(record.item.size(), group.count) << "#" << group.number;
        EXPECT_EQ(record.title, QStringLiteral("loaded group")) << "#" << group.number;
        EXPECT_EQ(record.classify, 5) << "#" << group.number;
        for (int i = 0; i < group.count; ++i) {
            // These two flags are cleared at any group length, so they are the one exception to
            // "every item kept".
            const bool clearedRunFlag = group.number == 319 && (i == 3 || i == 8);
            if (!clearedRunFlag)
                EXPECT_TRUE(keptLoaded(record, i)) << "#" << group.number << " item " << i;
        }
    }
}

// The title of item 54 decides whether the titles from 24 on are written again. A group of 54
// items ends at index 53, so growth creates item 54 without a title and the rewrite follows.
TEST_F(InitMachineTest, CoordinateTitlesAreRewrittenOnlyWithoutTheEulerTitle)
{
    const struct {
        const char *name;
        int count;
        bool emptyEulerTitle;
        bool rewritten;
    } cases[] = {
        {"57 items, item 54 titled", 57, false, false},
        {"57 items, item 54 untitled", 57, true, true},
        {"54 items as start-up grows them", 54, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // initMachine() does its work once per machine, so each case needs a new one. This also
        // empties the table, hence the load comes after it.
        construct();
        loadGroup(300, c.count);
        if (c.emptyEulerTitle)
            setTitle(300, 54, QString());
        init();
        const SystemParamStruct record = recordOf(300);
        ASSERT_EQ(record.item.size(), 57);
        // Items 0 to 23 lie below the rewritten range and must survive in all three cases.
        for (int i = 0; i < 24; ++i)
            EXPECT_TRUE(keptLoaded(record, i)) << i;
        if (!c.rewritten) {
            for (int i = 24; i < 57; ++i)
                EXPECT_EQ(record.itemtitle[i], QStringLiteral("loaded %1").arg(i)) << i;
            continue;
        }
        const struct {
            int item;
            const char *title;
        } titles[] = {
            {24, "X轴: 关节坐标偏置"},   {29, "C轴: 关节坐标偏置"},   {30, "X轴:轴机床坐标(显示)"},
            {35, "C轴:轴机床坐标(显示)"}, {37, "Y轴:轴工件坐标(显示)"}, {45, "A轴:轴RTCP坐标(显示)"},
            {48, "X轴:轴暂停时编程坐标"}, {53, "C轴:轴暂停时编程坐标"}, {54, "欧拉角I"},
            {55, "欧拉角J"},             {56, "欧拉角K"},
        };
        for (const auto &t : titles)
            EXPECT_EQ(record.itemtitle[t.item], QString::fromUtf8(t.title)) << t.item;
        // Covers the titles that the list above does not name: none in the range may still carry
        // the loaded text.
        for (int i = 24; i < 57; ++i)
            EXPECT_FALSE(record.itemtitle[i].startsWith(QStringLiteral("loaded"))) << i;
        // The rewrite concerns titles only, so the last loaded item still has its value, 1000 +
        // 53.
        if (c.count == 54)
            EXPECT_EQ(record.item[53], QVariant(1053));
    }
}

TEST_F(InitMachineTest, RunRequestAndSyncFlagsAreClearedAndTheBlockGrown)
{
    loadGroup(319, 17);
    // Item 7 serves as the control: it is set like 3 and 8 but must stay true, which shows that
    // the clearing picks out single flags and not a range.
    for (int i : {3, 7, 8})
        ParamHandle(319, i).store(true);
    init();
    const SystemParamStruct record = recordOf(319);
    ASSERT_EQ(record.item.size(), 23);
    EXPECT_EQ(record.item[3], QVariant(false));
    EXPECT_EQ(record.item[8], QVariant(false));
    EXPECT_EQ(record.item[7], QVariant(true));
    EXPECT_TRUE(keptLoaded(record, 16));
    // Item 17 is the first one added by the growth from 17 to 23, and it has no value yet.
    EXPECT_FALSE(record.item[17].isValid());
}

// Unlike the groups that grow, a #361 with fewer than 7 items is replaced as a whole: title, class
// and value change too, and item 0 becomes 90.0 instead of keeping 1000.
TEST_F(InitMachineTest, ShortModelAdjustmentGroupIsSetUpWhole)
{
    loadGroup(361, 4);
    init();
    const SystemParamStruct record = recordOf(361);
    EXPECT_EQ(record.title, QStringLiteral("机床模型调节"));
    EXPECT_EQ(record.classify, 1);
    EXPECT_EQ(record.value, QVariant(0));
    ASSERT_EQ(record.item.size(), 7);
    const char *const titles[] = {"XY轴夹角", "XZ轴夹角", "YZ轴夹角", "第五轴夹角1",
                                  "第五轴夹角2", "第四轴夹角1", "第四轴夹角2"};
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(record.itemtitle[i], QString::fromUtf8(titles[i])) << i;
        EXPECT_EQ(record.itemtype[i], 2) << i;
        EXPECT_EQ(record.item[i].userType(), int(QMetaType::Double)) << i;
        EXPECT_EQ(record.item[i].toDouble(), i < 3 ? 90.0 : 0.0) << i;
    }
}

TEST_F(InitMachineTest, SpindleGroupGetsTheCodeModeItem)
{
    loadGroup(338, 22);
    init();
    const SystemParamStruct record = recordOf(338);
    ASSERT_EQ(record.item.size(), 23);
    // Item 21 is the last loaded one, right beside the added item 22, so an off-by-one in the
    // growth would show here.
    EXPECT_TRUE(keptLoaded(record, 21));
    EXPECT_EQ(record.itemtitle[22], QStringLiteral("主轴M代码解析方式"));
    EXPECT_EQ(record.itemtype[22], 4);
    EXPECT_EQ(record.itemunit[22], QStringLiteral("NC定制代码(由slib-m.nc内子程序定义)<<内置代码"));
    EXPECT_EQ(record.item[22].userType(), int(QMetaType::Int));
    EXPECT_EQ(record.item[22], QVariant(0));
    EXPECT_EQ(record.itemversion[22], 0);
}

// Settings that left the table without any record: every group the interpreter reads by item
// gets at least those items.
TEST_F(InitMachineTest, EmptyTableGetsEveryReferencedGroup)
{
    // Also removes the groups the constructor defined in SetUp(), so whatever is found later was
    // made by initMachine() or loaded below.
    vornvtest::resetParamTable();
    // The eight items are what toolCount() has to report at the end.
    loadGroup(310, 8);
    init();
    const struct {
        int number;
        int count;
    } groups[] = {{300, 57}, {301, 6},  {307, 6},  {308, 12}, {309, 6},  {310, 8},  {313, 16}, {353, 16},
                  {354, 16}, {314, 12}, {315, 6},  {318, 6},  {319, 23}, {320, 6},  {321, 12}, {322, 18},
                  {323, 6},  {324, 15}, {325, 6},  {329, 6},  {330, 77}, {331, 19}, {333, 13}, {336, 25},
                  {337, 7},  {338, 23}, {339, 4},  {340, 4},  {341, 7},  {342, 3},  {361, 7}};
    for (const auto &group : groups) {
        const SystemParamStruct record = recordOf(group.number);
        EXPECT_EQ(record.item.size(), group.count) << "#" << group.number;
        EXPECT_EQ(paramItemCount(record), group.count) << "#" << group.number;
    }
    // These groups get a single item, while #334 below gets none.
    for (int number : {332, 357})
        EXPECT_EQ(recordOf(number).item.size(), 1) << "#" << number;
    EXPECT_EQ(recordOf(331).value, QVariant(0));
    EXPECT_EQ(recordOf(334).item.size(), 0);
    EXPECT_EQ(machine->toolCount(), 8);
    EXPECT_EQ(machine->runFlagsParameter(), 319);
}

// The segment groups keep their field titles beside the one value.
TEST_F(InitMachineTest, SegmentGroupKeepsItsFieldTitles)
{
    vornvtest::resetParamTable();
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(332, 185);
        // Empties the values but leaves the 185 titles. The two lists then differ in length, and a
        // resize that cut the titles to the item count would fail the last check.
        systemParam[332].item.clear();
    }
    init();
    const SystemParamStruct record = recordOf(332);
    EXPECT_EQ(record.item.size(), 1);
    EXPECT_EQ(record.itemtitle.size(), 185);
}

// The whole path of a start with the settings files of an older version: the constructor's
// groups, the files read over them, then the second phase. Every loaded item keeps its
// value, type and limits; only the titles of #300 from item 24 on are written again (the
// older group has no Euler-angle title).
TEST_F(InitMachineTest, OlderSettingsFilesGrowWithoutLosingLoadedItems)
{
    vornvtest::TempAppFolder folder;
    qputenv("VORNV_APP_DIR", folder.path().toUtf8());
    runMode = kStandaloneMode;
    const struct {
        int number;
        int olderCount;
        int count;
    } groups[] = {{300, 54, 57}, {319, 17, 23}, {330, 50, 77}, {331, 5, 19}, {338, 22, 23}, {324, 12, 15}};
    // This table exists only to be saved as the older files; no initMachine() runs on it.
    vornvtest::resetParamTable();
    for (const auto &group : groups)
        loadGroup(group.number, group.olderCount);
    ASSERT_TRUE(saveSettingsFiles());

    // Empties the table and defines the constructor's groups again, so the marked values seen
    // later can only have come from the files.
    construct();
    ASSERT_EQ(recordOf(361).item.size(), 7);
    ASSERT_TRUE(loadSettingsFiles(QString()));
    ASSERT_EQ(recordOf(361).item.size(), 0);  // the older files hold an empty group
    init();
    qunsetenv("VORNV_APP_DIR");

    for (const auto &group : groups) {
        SCOPED_TRACE(group.number);
        const SystemParamStruct record = recordOf(group.number);
        EXPECT_EQ(record.item.size(), group.count);
        EXPECT_EQ(paramItemCount(record), group.count);
        for (int i = 0; i < group.olderCount; ++i) {
            if (group.number == 319 && (i == 3 || i == 8))
                continue;  // the run request and sync flags are cleared
            EXPECT_EQ(record.item.at(i), QVariant(1000 + i)) << i;
            EXPECT_EQ(record.itemtype.at(i), 3) << i;
            EXPECT_EQ(record.itemmin.at(i), -5.0) << i;
            EXPECT_EQ(record.itemversion.at(i), 7) << i;
            if (group.number != 300 || i < 24)
                EXPECT_EQ(record.itemtitle.at(i), QStringLiteral("loaded %1").arg(i)) << i;
        }
    }
    // Only items 0 to 49 were loaded, so item 53 is new here and takes its title from the growth.
    EXPECT_EQ(recordOf(330).itemtitle.at(53), QStringLiteral("刀轴"));
    EXPECT_EQ(recordOf(361).item.size(), 7);
}

// Undoes two results of the first call, then calls again. A second full run would clear the flag
// in #319 and grow #330 from 60 back to 77 items.
TEST_F(InitMachineTest, SecondCallChangesNothing)
{
    init();
    ParamHandle(319, 3).store(true);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(330, 60);
    }
    machine->initMachine();
    EXPECT_EQ(ParamHandle(319, 3).value(), QVariant(true));
    EXPECT_EQ(recordOf(330).item.size(), 60);
}

} // namespace
