/*
 * Checks the two functions that request a program run, ncParser() and startMachineProgram(), and
 * the three script runners. A request stores its path in record 404 or 403 and sets items of the
 * kRunFlagsParam group; item 3 is set by a request and also blocks the next one. The script
 * runners execute a file below the application folder and are held off by the busy mark of their
 * interpreter instead.
 */
#include "param/paramgroups.h"
#include "script/qtexecute.h"
#include "script/runners.h"
#include "param/systemparam.h"
#include "support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {


class RunnersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[403] = SystemParamStruct();
        systemParam[404] = SystemParamStruct();
        systemParam[kRunFlagsParam] = SystemParamStruct();
        // The reset above drops the items, so the group is sized again before the flags get a
        // definite false.
        resizeParamGroup(kRunFlagsParam, 23);
        for (QVariant &flag : systemParam[kRunFlagsParam].item)
            flag = false;
    }
    static bool flag(int item) { return ParamHandle(kRunFlagsParam, item).toBool(); }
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
    // The old path tells an untouched record from a rewritten one; 403 stays without a value for
    // the same purpose.
    ParamHandle(404).store(QStringLiteral("/old.nc"));
    ParamHandle(kRunFlagsParam, 3).store(true);
    EXPECT_EQ(ncParser(QStringLiteral("/new.nc")), 0);
    EXPECT_EQ(startMachineProgram(QStringLiteral("/new.nc")), 0);
    EXPECT_EQ(ParamHandle(404).toString(), QStringLiteral("/old.nc"));
    EXPECT_FALSE(ParamHandle(403).value().isValid());
    EXPECT_FALSE(flag(10));
}

TEST_F(RunnersTest, MachineProgramClearsMdiPauseAndSync)
{
    // SetUp() leaves these flags false, so without setting them first the checks below would pass
    // even if nothing was cleared.
    for (int item : {7, 8, 10})
        ParamHandle(kRunFlagsParam, item).store(true);
    EXPECT_EQ(startMachineProgram(QStringLiteral("/nc/part.nc")), 1);
    EXPECT_EQ(ParamHandle(403).toString(), QStringLiteral("/nc/part.nc"));
    EXPECT_FALSE(flag(7));
    EXPECT_FALSE(flag(8));
    EXPECT_FALSE(flag(10));
    EXPECT_TRUE(flag(3));
}

// Each script runner runs application folder + key on its own interpreter, and refuses
// without running while that interpreter is inside a script.
TEST(ScriptRunnersTest, RunKeyOnOwnInterpreterUnlessBusy)
{
    struct Case {
        const char *name;
        int (*runner)(const QString &);
        // A reference, so that setting busy below reaches the global object the runner uses.
        QTExecute &interpreter;
    };
    const Case cases[] = {
        {"interpreter1", &runInterpreter1, interpreter1},
        {"interpreter2", &runInterpreter2, interpreter2},
        {"interpreter3", &runInterpreter3, interpreter3},
    };
    vornvtest::TempAppFolder folder;
    qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
    folder.writeFile(QStringLiteral("/env/count"), "#500=#500+1\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ParamHandle(500).store(0);
        EXPECT_EQ(c.runner(QStringLiteral("/env/count")), 1);
        EXPECT_EQ(ParamHandle(500).toInt(), 1);
        // Set by hand to stand for a script in progress. It must be put back, because the
        // interpreter outlives this test. The count staying at 1 shows that the refused call did
        // not run the script.
        c.interpreter.busy = true;
        EXPECT_EQ(c.runner(QStringLiteral("/env/count")), 0);
        c.interpreter.busy = false;
        EXPECT_EQ(ParamHandle(500).toInt(), 1);
    }
    qunsetenv("VORNV_APP_DIR");
}

} // namespace
