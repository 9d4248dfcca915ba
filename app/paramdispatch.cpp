/*
 * Routes a parameter change to the handler of its group and gives the handlers their access to the
 * table. dispatchChange picks one handler by number; the handlers read and write further items
 * through the small accessors, which rely on the caller holding paramMutex. Work for the GUI goes
 * through runOnGuiThread and starts after the unlock. emitExtKey stands apart from this path and
 * posts a key to the main form.
 */
#include "param/paramdispatch.h"

#include "param/paramdispatch_deferred.h"
#include "app/paramdispatch_table.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"
#include "script/qtexecute.h"
#include "param/systemparam.h"

#include <QCoreApplication>
#include <QThread>

namespace paramdispatch {

QVariant item(int number, int index)
{
    return paramHandleValueLocked(ParamHandle(number, index));
}

void storeItem(int number, int index, const QVariant &value)
{
    paramHandleStoreLocked(ParamHandle(number, index), value);
}

// Numbers may come from a lookup and lie outside the table, so such a group counts as empty, and
// itemVersion likewise gives 0 for it.
int itemListSize(int number)
{
    return number >= 0 && number < kParamCount ? systemParam[number].item.size() : 0;
}

int itemVersion(int number, int index)
{
    if (number < 0 || number >= kParamCount)
        return 0;
    return systemParam[number].itemversion.value(index, 0);
}

int controllerGroup(int baseItem)
{
    return controllerGroupNumberLocked(baseItem);
}

void runOnGuiThread(std::function<void()> action)
{
    // Waiting for the unlock lets the action take paramMutex itself without a deadlock. On the GUI
    // thread it then runs directly. From another thread it is queued with machineSystem as its
    // context.
    runAfterParamUnlock([action] {
        QObject *guiContext = &machineSystem;
        if (QThread::currentThread() == guiContext->thread()) {
            action();
            return;
        }
        // Writer thread (program, link) -> GUI thread; not waited for.
        QMetaObject::invokeMethod(guiContext, action, Qt::QueuedConnection);
    });
}

// The first matching test decides; the order is fixed because the group numbers of #337
// may coincide with the fixed numbers below.
void dispatchChange(int number, int index, QVariant &value)
{
    if (number == kLayoutParam)
        return dispatchViewChange(index, value);
    if (number == kMotionParam)
        return dispatchMotionChange(index, value);
    if (number == kMachiningFileParam)
        return dispatchProgramPath(index, value);
    if (number == kCustomModelParam)
        return dispatchCustomModel(index, value);
    if (number == kRunFlagsParam && (index == 1 || index == 2 || index == 15))
        return dispatchRunFlag(index, value);
    const int axisBase = controllerGroup(kAxisGroupBaseItem);
    // The axis groups lie side by side: with a base of 400, number 402 is axis 2. The base is
    // tested for being negative first, since with -1 number 0 would pass for axis 1.
    if (axisBase >= 0 && number >= axisBase && number < axisBase + kAxisGroupCount)
        return dispatchAxisGroup(number - axisBase, index, value);
    if (number == kHomedParam)
        return dispatchHoming(index);
    if (number == controllerGroup(kCardControlBaseItem))
        return dispatchCardControl(number, index, value);
    if (number == controllerGroup(kMpgBaseItem))
        return dispatchMpg(number, index, value);
    switch (number) {
    case kFramParam:
    case kShareMemParam:
    case kModbusRequestParam:
    case kModbusConnectionParam:
        return dispatchServiceChange(number, index, value);
    case kDiscoveredParam:
    case kNetworkParam:
    case kOutputStatesParam:
    case kKeyStateParam:
    case kModbusInputsParam:
        return dispatchLinkChange(number, index, value);
    case kSpindleParam:
        return dispatchSpindleChange(index, value);
    case kExternalResetParam:
        return dispatchExternalReset(index, value);
    default:
        return;
    }
}

} // namespace paramdispatch

void emitExtKey(int group, int item, int value)
{
    // Any thread -> GUI thread, where interpreter1's form is read at delivery.
    QMetaObject::invokeMethod(&interpreter1, [group, item, value] {
        QWidget *form = interpreter1.form;
        if (!form)
            return;
        // The method is found by name at run time, so the form needs no particular C++ class. The
        // direct call is right because this lambda already runs on the thread of interpreter1.
        const bool delivered = QMetaObject::invokeMethod(form, "ext_key_signal", Qt::DirectConnection,
                                                         Q_ARG(int, group), Q_ARG(int, item), Q_ARG(int, value));
        if (!delivered)
            qWarning("emitExtKey: the main form has no ext_key_signal(int,int,int)");
    }, Qt::QueuedConnection);
}
