// Variables of the machine interpreter: call-frame records per program number, globals in the
// parameter table behind a planner synchronisation, the "Debug" value and the I/O triggers.
#include "machine/vorn1system.h"

#include "interp/language/support/programrunfixture.h"

#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"

#include <gtest/gtest.h>
#include <mutex>

namespace {

// Five leading items followed by the hundred locals #0 to #99. Local #n therefore sits at item 5 +
// n, and #99 at item 104, the last one.
constexpr int kFrameItems = 105;

// Returns a copy taken under the lock, so the checks can read it without holding paramMutex.
SystemParamStruct recordOf(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number];
}

// Builds a reference whose kind stays at its default; tests of indirect access set it to 1
// themselves. An itemIndex of 0 or more addresses an item of the parameter and switches the
// attribute to 13, while -1 means the parameter itself.
MacroReference direct(int number, int program = 1, int itemIndex = -1)
{
    MacroReference ref;
    ref.number = number;
    ref.program = program;
    ref.itemIndex = itemIndex;
    ref.attribute = itemIndex >= 0 ? 13 : 0;
    return ref;
}

class MachineVariables : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        machineSystem.defineMachineGroups();
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int number = kCallFrameFirstParam; number < kCallFrameFirstParam + 1000; ++number)
            systemParam[number].value = int(-1);  // free, as the start-up leaves them
        // The template for new frames. Its numbered texts t0, d0 and so on let a test tell copied
        // titles and descriptions from those openCallFrame writes itself.
        SystemParamStruct &model = systemParam[kCallFrameTemplateParam];
        model.title = QStringLiteral("号程序局部变量");
        resizeParamGroup(kCallFrameTemplateParam, kFrameItems);
        for (int i = 0; i < kFrameItems; ++i) {
            model.itemtitle[i] = QStringLiteral("t%1").arg(i);
            model.itemdesc[i] = QStringLiteral("d%1").arg(i);
        }
    }
    // The index, the queue and the two run flags live in the global machine object, so resetting
    // the table alone would leak them into the next test.
    void TearDown() override
    {
        machineSystem.clearProgramIndex();
        machineSystem.clearSegments();
        machineSystem.planningActive = false;
        machineSystem.realRun = true;
        vornvtest::resetParamTable();
    }
    VORN1System &m = machineSystem;
};

TEST_F(MachineVariables, OneFrameRecordPerProgramNumber)
{
    EXPECT_EQ(m.openCallFrame(1, 40, 3, QStringLiteral("main.nc")), kCallFrameFirstParam);
    SystemParamStruct frame = recordOf(kCallFrameFirstParam);
    EXPECT_EQ(frame.value, QVariant(1));
    EXPECT_EQ(frame.classify, 20);
    EXPECT_EQ(frame.title, QStringLiteral("1号程序局部变量"));
    ASSERT_EQ(paramItemCount(frame), kFrameItems);
    EXPECT_EQ(frame.item.at(0), QVariant(QStringLiteral("main.nc")));
    EXPECT_EQ(frame.item.at(1), QVariant(40));
    EXPECT_EQ(frame.item.at(2), QVariant(3));
    EXPECT_EQ(frame.itemtitle.at(2), QStringLiteral("t2"));
    // Items 0 to 4 keep the template's titles; from item 5 on they are replaced by the local's
    // name, so item 5 reads "#0:" and item 104 "#99:".
    EXPECT_EQ(frame.itemtitle.at(5), QStringLiteral("#0:"));
    EXPECT_EQ(frame.itemtitle.at(104), QStringLiteral("#99:"));
    EXPECT_TRUE(frame.itemdesc.at(6).isEmpty()) << "a plain program gets no argument descriptions";

    // The same program again (a recursive call, a second index pass): the same record, kept.
    m.setLocalVariable(kCallFrameFirstParam, 1, 5.0);
    // The record is found by its program number, so the new file name and positions are ignored
    // and the local set above survives.
    EXPECT_EQ(m.openCallFrame(1, 99, 9, QStringLiteral("other.nc")), kCallFrameFirstParam);
    EXPECT_EQ(m.getLocalVariable(kCallFrameFirstParam, 1), QVariant(5.0));
    EXPECT_EQ(recordOf(kCallFrameFirstParam).item.at(0), QVariant(QStringLiteral("main.nc")));

    // A macro program shows what its arguments mean.
    EXPECT_EQ(m.openCallFrame(9100, 0, 0, QStringLiteral("slib.nc")), kCallFrameFirstParam + 1);
    EXPECT_EQ(recordOf(kCallFrameFirstParam + 1).itemdesc.at(6), QStringLiteral("d6"));
}

TEST_F(MachineVariables, LocalsReachOnlyTheirOwnItems)
{
    const int frame = m.openCallFrame(7, 0, 0, QStringLiteral("p.nc"));
    const QVariant run[3] = {1, 2, 3};
    // Writes #97, #98 and #99, a run that ends exactly on the last item, 5 + 99 = 104.
    m.setLocalVariables(frame, 97, run, 3);
    EXPECT_EQ(m.getLocalVariable(frame, 99), QVariant(3));
    // Handles that are none, and indexes outside #0..#99, touch nothing.
    m.setLocalVariable(0, 1, 9);
    m.setLocalVariable(-1, 1, 9);
    // Without a range check, -5 would land on item 5 - 5 = 0 and overwrite the file name, and 100
    // on item 105, one past the end.
    m.setLocalVariable(frame, -5, 9);
    m.setLocalVariable(frame, 100, 9);
    const SystemParamStruct record = recordOf(frame);
    EXPECT_EQ(record.item.at(0), QVariant(QStringLiteral("p.nc")));
    EXPECT_EQ(record.item.size(), kFrameItems);
    EXPECT_FALSE(m.getLocalVariable(0, 1).isValid());
    EXPECT_FALSE(m.getLocalVariable(frame, 100).isValid());
}

TEST_F(MachineVariables, ProgramsBeyondTheFrameRecordsLoseTheirLocals)
{
    {
        // The inner block ends the lock before the machine is called. The slots then hold 20000 to
        // 20999, so none is free and none belongs to program 5.
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int slot = 0; slot < 1000; ++slot)
            systemParam[kCallFrameFirstParam + slot].value = 20000 + slot;
    }
    EXPECT_EQ(m.openCallFrame(5, 0, 0, QStringLiteral("p.nc")), -1);
    m.addProgramBlock(5, 0, 0, QStringLiteral("p.nc"));
    QVariant value;
    // Without a frame, writing and reading a local still return 0: the value is dropped and the
    // read gives an invalid QVariant, so the program is not stopped.
    ASSERT_EQ(m.setVariable(direct(1, 5), 4.0), 0);
    ASSERT_EQ(m.getVariable(direct(1, 5), value), 0);
    EXPECT_FALSE(value.isValid());
}

TEST_F(MachineVariables, ReferencesNameLocalsGlobalsOrNothing)
{
    // These two globals serve as pointers for the indirect rows: #160 leads to global 150, and
    // #161 leads to 3, which is a local of the calling program.
    ParamHandle(160).store(150);
    ParamHandle(161).store(3);
    const struct {
        const char *name;
        MacroReference target;
        int writtenNumber;  // -1 none in the table
        int writtenLocal;   // -1 none in program 1's frame
    } rows[] = {
        {"direct global", direct(150), 150, -1},
        {"indirect global", [] { MacroReference r = direct(160); r.kind = 1; return r; }(), 150, -1},
        {"indirect local", [] { MacroReference r = direct(161); r.kind = 1; return r; }(), -1, 3},
        {"direct local", direct(2), -1, 2},
        {"past the table", direct(10000), -1, -1},
        {"negative", direct(-1), -1, -1},
        {"no kind", [] { MacroReference r = direct(150); r.kind = 4; return r; }(), -1, -1},
    };
    // Program 1 takes the first frame record because all of them are free, which is why the loop
    // looks for the locals there.
    m.addProgramBlock(1, 0, 0, QStringLiteral("main.nc"));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        ParamHandle(150).store(QVariant());
        for (int k = 0; k < 4; ++k)
            m.setLocalVariable(kCallFrameFirstParam, k, QVariant());
        // The result is 0 in every row, even when the reference names nothing, so only the checks
        // below tell where the value went.
        EXPECT_EQ(m.setVariable(row.target, 8.5), 0);
        EXPECT_EQ(ParamHandle(150).value(), row.writtenNumber == 150 ? QVariant(8.5) : QVariant());
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(m.getLocalVariable(kCallFrameFirstParam, k), k == row.writtenLocal ? QVariant(8.5) : QVariant()) << k;
        // A marker value separates a read that leaves its output alone from one that returns an
        // empty variable.
        QVariant read = QStringLiteral("untouched");
        EXPECT_EQ(m.getVariable(row.target, read), 0);
        if (row.writtenNumber < 0 && row.writtenLocal < 0)
            EXPECT_EQ(read, QVariant(QStringLiteral("untouched")));
        else
            EXPECT_EQ(read, QVariant(8.5));
    }
}

// A queued block marker keeps the planner's synchronisation waiting; a paused run ends it.
TEST_F(MachineVariables, OnlyUnexemptGlobalsWaitForThePlanner)
{
    programrun::configureParameters();
    m.planningActive = true;
    PARSELIST *marker = m.appendSegment();
    ASSERT_NE(marker, nullptr);
    marker->segmentType = 2;
    // The pause is set before the assignment, since nothing in this test takes the marker off the
    // queue and the wait would have no other end.
    ParamHandle(kRunFlagsParam, kPauseItem).store(true);

    EXPECT_EQ(m.setVariable(direct(100), 1.0), -2) << "the wait ends on the pause";
    EXPECT_FALSE(ParamHandle(100).value().isValid()) << "the paused assignment is not made";
    QVariant read = QStringLiteral("untouched");
    EXPECT_EQ(m.getVariable(direct(100), read), -2);
    EXPECT_EQ(read, QVariant(QStringLiteral("untouched")));
    // The first, a middle and the last number of each exempt range, 500 to 599 and 7000 to 7999.
    // They succeed although the marker is still queued and the pause is still set.
    for (int exempt : {500, 550, 599, 7000, 7050, 7999}) {
        EXPECT_EQ(m.setVariable(direct(exempt), 2.0), 0) << exempt;
        EXPECT_EQ(ParamHandle(exempt).value(), QVariant(2.0)) << exempt;
    }
    // Pause and marker stay as they were, so the simulation flag alone makes the same assignment
    // go through.
    ParamHandle(kRunFlagsParam, kSimulationItem).store(true);
    EXPECT_EQ(m.setVariable(direct(100), 1.0), 0) << "simulation never waits";
    EXPECT_EQ(ParamHandle(100).value(), QVariant(1.0));
}

TEST_F(MachineVariables, DebugValueIsStoredUnchanged)
{
    EXPECT_EQ(m.setDebugValue(QStringLiteral("点 1")), 0);
    EXPECT_EQ(ParamHandle(kDebugValueParam).value(), QVariant(QStringLiteral("点 1")));
}

TEST_F(MachineVariables, IoTriggersOnlyStoreWhileSeekingOrOnOtherItems)
{
    ParamHandle(kRunFlagsParam, kSimulationItem).store(true);
    {
        // Both groups get six items, so the item numbers 2 and 3 written below exist.
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(kIoCommandParam, 6);
        resizeParamGroup(kIoRepeatParam, 6);
    }
    // With realRun off, writing the trigger item only stores the value.
    m.realRun = false;
    EXPECT_EQ(m.setVariable(direct(kIoCommandParam, 1, kIoCommandTriggerItem), 1), 0);
    EXPECT_EQ(ParamHandle(kIoCommandParam, kIoCommandTriggerItem).value(), QVariant(1));
    // In a real run the writes go to items other than the trigger, and these are still plain
    // stores.
    m.realRun = true;
    EXPECT_EQ(m.setVariable(direct(kIoCommandParam, 1, 2), 7), 0);
    EXPECT_EQ(m.setVariable(direct(kIoRepeatParam, 1, 3), 7), 0);
    EXPECT_EQ(ParamHandle(kIoRepeatParam, 3).value(), QVariant(7));
}

} // namespace
