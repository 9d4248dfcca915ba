/*
 * Checks how ncParser and startMachineProgram turn a program path into parameters. Either call
 * returns 1, stores its path (404 or 403) and raises run flag 3, or returns 0 and writes nothing
 * when that flag is already up. All tests share the global parameter table, so the fixture resets
 * it before each one.
 */
#include "app/paramgroups.h"
#include "app/runners.h"
#include "app/systemparam.h"

#include <gtest/gtest.h>

namespace {

constexpr int kRunFlags = 319;

class RunnersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[403] = SystemParamStruct();
        systemParam[404] = SystemParamStruct();
        systemParam[kRunFlags] = SystemParamStruct();
        resizeParamGroup(kRunFlags, 23);
        for (QVariant &flag : systemParam[kRunFlags].item)
            flag = false;
    }
    static bool flag(int item) { return ParamHandle(kRunFlags, item).toBool(); }
};

TEST_F(RunnersTest, MdiRequestStoresPathAndFlags)
{
    EXPECT_EQ(ncParser(QStringLiteral("/tmp/mdi.nc")), 1);
    EXPECT_EQ(ParamHandle(404).toString(), QStringLiteral("/tmp/mdi.nc"));
    EXPECT_TRUE(flag(10));
    EXPECT_TRUE(flag(3));
}

TEST_F(RunnersTest, RequestWhileRunningChangesNothing)
{
    ParamHandle(404).store(QStringLiteral("/old.nc"));
    ParamHandle(kRunFlags, 3).store(true);
    EXPECT_EQ(ncParser(QStringLiteral("/new.nc")), 0);
    EXPECT_EQ(startMachineProgram(QStringLiteral("/new.nc")), 0);
    EXPECT_EQ(ParamHandle(404).toString(), QStringLiteral("/old.nc"));
    // SetUp left 403 without a value, so an invalid value shows that the refused start never wrote
    // its path.
    EXPECT_FALSE(ParamHandle(403).value().isValid());
    EXPECT_FALSE(flag(10));
}

TEST_F(RunnersTest, MachineProgramClearsMdiPauseAndSync)
{
    // Raised first, so that the false values below come from the call and not from SetUp. Flag 3
    // stays down, or the start would be refused.
    for (int item : {7, 8, 10})
        ParamHandle(kRunFlags, item).store(true);
    EXPECT_EQ(startMachineProgram(QStringLiteral("/nc/part.nc")), 1);
    EXPECT_EQ(ParamHandle(403).toString(), QStringLiteral("/nc/part.nc"));
    EXPECT_FALSE(flag(7));
    EXPECT_FALSE(flag(8));
    EXPECT_FALSE(flag(10));
    EXPECT_TRUE(flag(3));
}

} // namespace
