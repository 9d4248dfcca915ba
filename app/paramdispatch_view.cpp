// View, motion, program-path, machine-model and run-flag changes.
#include "param/paramdispatch_deferred.h"
#include "app/paramdispatch_table.h"
#include "machine/vorn1system.h"
#include "view3d/trackopenglwidget.h"

#include <cmath>

namespace paramdispatch {

namespace {

constexpr int kShapingRunFlag = 12;  // #319 item 12 "整形?:"

// The view is looked up when the action runs on the GUI thread, not when it is queued; if it is
// gone by then, the action is dropped. Actions must capture their values by copy, since the caller
// has returned.
void withLiveView(std::function<void(trackOpenGLwidget *)> action)
{
    runOnGuiThread([action] {
        if (trackOpenGLwidget *view = machineSystem.trackView.data())
            action(view);
    });
}

} // namespace

void resizeMachineLineGrid()
{
    machineSystem.resizeLineGrid();
}

void dispatchViewChange(int index, const QVariant &value)
{
    switch (index) {
    // Items 0, 3 and 4 are triggers: true does the work, false does nothing.
    case 0: if (value.toBool()) machineSystem.refreshToolPathPanel(); return;
    case 3: if (value.toBool()) machineSystem.saveLayoutInfo(); return;
    case 4: if (value.toBool()) machineSystem.resetLayoutStatistics(); return;
    // The item number gives the array slot: 23 and 24 become pan 0 and 1, and 26 to 28 below
    // become origin 0 to 2.
    case 23: case 24: machineSystem.viewPan[index - 23] = value.toFloat(); return;
    case 25: machineSystem.viewDistance = value.toFloat(); return;
    case 26: case 27: case 28: machineSystem.viewOrigin[index - 26] = value.toFloat(); return;
    case 31: {
        const int preset = value.toInt();
        withLiveView([preset](trackOpenGLwidget *view) { view->setViewPreset(preset); });
        return;
    }
    case 32: {
        const int mode = value.toInt();
        withLiveView([mode](trackOpenGLwidget *view) { view->setTrackColorMode(mode); });
        return;
    }
    default: return;
    }
}

void dispatchMotionChange(int index, const QVariant &value)
{
    switch (index) {
    case 17: {
        const double tolerance = value.toDouble();
        // The tolerance doubles as the on/off switch: 0.05 sets the flag, 0 clears it, and NaN
        // counts as set.
        storeItem(kRunFlagParam, kShapingRunFlag, std::isnan(tolerance) || tolerance != 0.0);
        return;
    }
    case machine::kRotaryConfigItem:
        // The order matters: the map update and the send take no arguments, so the table must hold
        // the new configuration before either runs.
        storeItem(kMotionParamNumber, index, value);
        machineSystem.updateAxisMap();
        machineSystem.sendAxisReconfiguration();
        return;
    case machine::kPauseDecelItem: machineSystem.sendPauseDecelRate(float(value.toDouble())); return;
    case machine::kFaultDecelItem: machineSystem.sendFaultDecelRate(float(value.toDouble())); return;
    default: return;
    }
}

void dispatchProgramPath(int index, const QVariant &value)
{
    // Writing the path that is already stored keeps the line grid; only a different one clears it.
    if (index == -1 && value.toString() != item(kProgramPathParam, -1).toString())
        machineSystem.clearLineGrid(true);
}

void dispatchCustomModel(int index, const QVariant &value)
{
    if (!machineSystem.trackViewLive())
        return;
    if (index == -1) {
        // The signal carries only a flag, so the new value is stored before the load is queued.
        storeItem(kCustomModelParam, -1, value);
        withLiveView([](trackOpenGLwidget *view) { emit view->loadmodelsignal(true); });
    } else if (index == 0) {
        const bool load = value.toBool();
        withLiveView([load](trackOpenGLwidget *view) { emit view->loadmodelsignal(load); });
    }
}

void dispatchRunFlag(int index, const QVariant &value)
{
    // While simulating, none of these flags is sent to the machine.
    if (machineSystem.isSimulating())
        return;
    // Pause acts only on true, whereas reset passes its number on, 0 included, and the handwheel
    // guide sends both states.
    if (index == 2 && value.toBool())
        machineSystem.sendPause();
    else if (index == 1)
        machineSystem.sendReset(value.toInt());
    else if (index == 15)
        machineSystem.sendHandwheelGuide(value.toBool());
}

} // namespace paramdispatch
