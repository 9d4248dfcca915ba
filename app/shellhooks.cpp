#include "app/shellhooks.h"

#include "app/dxfviewsink.h"
#include "app/machinebuiltinhooks.h"
#include "app/paramdispatch_table.h"
#include "app/trackviewfeed.h"
#include "cam/dxfhostfunctions.h"
#include "cam/closedcontourbuiltins.h"
#include "cam/surfacebuiltins.h"
#include "forms/childprogram.h"
#include "forms/qtcustomform.h"
#include "forms/trackviewhook.h"
#include "link/dbusservice.h"
#include "forms/widgetbuiltins.h"
#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "param/paramhooks.h"
#include "script/builtins.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "script/runners.h"
#include "view3d/trackopenglwidget.h"
#include "view3d/viewbuildswitches.h"
#include "view3d/viewhostfunctions.h"

#include <QThread>

namespace {

void updateSequenceLayout(int recordIndex)
{
    machineSystem.updateSequenceLayout(recordIndex);
}

// Widget work binds the widget again, which reads parameters through the locked reads: it
// runs on the GUI thread, with the values just stored.
void applyWidgetText(const QString &widgetName, const QString &text, bool description)
{
    auto apply = [widgetName, text, description] {
        if (description)
            interpreter1.setWidgetDescription(widgetName, text);
        else
            interpreter1.setWidgetStyleSheet(widgetName, text);
    };
    if (QThread::currentThread() == interpreter1.thread())
        apply();
    else
        // Writer thread (program, link) -> GUI thread; not waited for.
        QMetaObject::invokeMethod(&interpreter1, apply, Qt::QueuedConnection);
}

ViewStateBlock readMachineViewState()
{
    ViewStateBlock view;
    view.viewPan = QVector2D(machineSystem.viewPan[0].load(), machineSystem.viewPan[1].load());
    view.viewDistance = machineSystem.viewDistance.load();
    view.viewOrigin = QVector3D(machineSystem.viewOrigin[0].load(), machineSystem.viewOrigin[1].load(),
                                machineSystem.viewOrigin[2].load());
    view.viewRotation = machineSystem.viewRotation;
    return view;
}

void writeMachineViewState(const ViewStateBlock &view)
{
    machineSystem.viewPan[0].store(view.viewPan.x());
    machineSystem.viewPan[1].store(view.viewPan.y());
    machineSystem.viewDistance.store(view.viewDistance);
    for (int k = 0; k < 3; ++k)
        machineSystem.viewOrigin[k].store(view.viewOrigin[k]);
    machineSystem.viewRotation = view.viewRotation;
}

void rebindFormWidget(QWidget *form, QWidget *widget)
{
    if (auto *custom = qobject_cast<QtCustomForm *>(form))
        custom->bindWidgetTree(widget, true);
}

// A flash read waits on interpreter1's condition whichever interpreter runs it; a lost
// connection wakes it so the reader can see that no reply will come.
void wakeFlashReaders()
{
    std::lock_guard<std::mutex> lock(interpreter1.flashMutex);
    interpreter1.flashReady.notify_all();
}

// Flash-read replies go to interpreter1's buffer whichever interpreter asked.
void appendFlashData(const QByteArray &bytes)
{
    std::lock_guard<std::mutex> lock(interpreter1.flashMutex);
    interpreter1.flashBuffer.append(bytes);
    interpreter1.flashReady.notify_all();
}

// The process's one 3D view, handed to the machine interpreter, taking touch and gestures.
QWidget *makeTrackView(QWidget *parent)
{
    auto *view = new trackOpenGLwidget(parent);
    machineSystem.setTrackView(view);
    view->setAttribute(Qt::WA_AcceptTouchEvents);
    view->grabGestures({Qt::PanGesture, Qt::PinchGesture, Qt::SwipeGesture});
    return view;
}

// The bus service reaches the main form (interpreter1's form) and interpreter2.
DBusHooks busHooks()
{
    DBusHooks hooks;
    hooks.requestScript = [](int type, const QString &script) {
        auto *form = qobject_cast<QtCustomForm *>(interpreter1.form.data());
        if (form)
            emit form->parser_signal(type, script);
        return form != nullptr;
    };
    hooks.runContainerScript = [](const QString &key) { runInterpreter2(key); };
    hooks.closeChildInstance = [](const QString &service) {
        auto *form = qobject_cast<QtCustomForm *>(interpreter1.form.data());
        return form && form->closeChildInstance(service);
    };
    return hooks;
}

} // namespace

void installShellHooks()
{
    ParamHooks hooks;
    hooks.dispatchChange = paramdispatch::dispatchChange;
    hooks.sequencePathChanged = updateSequenceLayout;
    hooks.widgetTextChanged = applyWidgetText;
    hooks.readViewState = readMachineViewState;
    hooks.writeViewState = writeMachineViewState;
    installParamHooks(hooks);
    QTExecute::setWidgetRebinder(rebindFormWidget);
    linkhooks::wakeFlashReaders = wakeFlashReaders;
    linkhooks::appendFlashData = appendFlashData;
    linkhooks::emitExtKey = emitExtKey;
    formhooks::setTrackViewMaker(makeTrackView);
    registerScriptBuiltins(hostFunctionTable());
    registerViewHostFunctions();
    registerDxfBuiltins();
    installDxfViewSink();
    installMachineTrackFeed();
    registerClosedContourBuiltins();
    registerSurfaceBuiltins();
    setDBusHooks(busHooks());
    setChildProgramPath(ownExecutablePath);
    registerWidgetBuiltins(hostFunctionTable());
    installMachineBuiltinHooks();
}
