// The hooks of the run control through a GExecute pointer: a script interpreter reaches the
// defaults, the machine interpreter its own overrides.
#include "machine/vorn1system.h"
#include "script/qtexecute.h"
#include "param/parselist.h"
#include "param/paramnumbers.h"
#include "support/paramtable.h"

#include <QDir>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

class InterpreterHooks : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        machineSystem.defineMachineGroups();
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());  // the layout file goes beside the program
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        vornvtest::resetParamTable();
    }
    QTemporaryDir folder;
    QString previous;
};

TEST_F(InterpreterHooks, ScriptKeepsTheDefaultsAndTheMachineOverridesWin)
{
    GExecute *script = &interpreter1;
    GExecute *machine = &machineSystem;
    PARSELIST segment;
    double step[7] = {};
    machineSystem.controllerStateWord = 77;
    const struct {
        const char *name;
        std::function<QVariant(GExecute *)> call;
        QVariant scriptResult;
        QVariant machineResult;
    } rows[] = {
        // Offline, as here, the machine is at rest and a frame segment waits for the controller.
        {"isMachineIdle", [](GExecute *g) { return QVariant(g->isMachineIdle()); }, true, true},
        {"controllerState", [](GExecute *g) { return QVariant(g->controllerState()); }, 0, 77},
        {"sendDirectPositioning", [&](GExecute *g) { return QVariant(g->sendDirectPositioning(&segment, step)); },
         0, 0},
        {"sendToolSegment", [&](GExecute *g) { return QVariant(g->sendToolSegment(&segment)); }, 0, 1},
        {"sendOtherSegment", [&](GExecute *g) { return QVariant(g->sendOtherSegment(&segment)); }, 0, 0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.call(script), row.scriptResult);
        EXPECT_EQ(row.call(machine), row.machineResult);
    }

    // The layout store of the machine marks the layout as known or not; the default does nothing.
    const ParamHandle layoutKnown(331, 1);
    script->saveLayoutInfo();
    EXPECT_FALSE(layoutKnown.value().isValid());
    machine->saveLayoutInfo();
    EXPECT_EQ(layoutKnown.value().userType(), int(QMetaType::Bool));
}

// The status refresh clears the planner's sync flag only while the machine is idle: always in
// simulation or offline, else while the controller's busy bit is clear.
TEST_F(InterpreterHooks, MachineIsIdleUnlessTheOnlineControllerIsBusy)
{
    const struct {
        bool simulating, online, busy, idle;
    } rows[] = {
        {false, false, true, true},
        {true, true, true, true},
        {false, true, false, true},
        {false, true, true, false},
    };
    for (const auto &row : rows) {
        ParamHandle(kRunFlagsParam, kSimulationItem).store(row.simulating);
        ParamHandle(kMotionStatusParam, ::kControllerOnlineItem).store(row.online);
        machineSystem.cardStatusBits = row.busy ? quint16(machine::kCardBusyBit) : quint16(0);
        EXPECT_EQ(machineSystem.isMachineIdle(), row.idle) << row.simulating << row.online << row.busy;
    }
    machineSystem.cardStatusBits = 0;
}

} // namespace
