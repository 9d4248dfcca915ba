#include "machine/vorn1system.h"

#include "machine/machinegroups.h"
#include "param/paramdispatch_deferred.h"
#include "machine/machineparams.h"

#include <QtDebug>
#include <atomic>

// Runs during static initialisation for the process's machine interpreter, before any
// settings file is read: what it writes is the layout the code relies on and the factory
// defaults of a table without settings.
VORN1System::VORN1System(QObject *parent) : GExecute(parent)
{
    defineMachineGroups();
    bindMachineItems();
}

void VORN1System::defineMachineGroups()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    machinegroups::defineMachineGroupsLocked(interpreterNumber());
}

// Everything is addressed by (number, item), so a binding outlives a settings load that
// replaces the groups; second-phase initialisation binds again all the same.
void VORN1System::bindMachineItems()
{
    bindPlannerSettings(machine::kRunFlagsParam);
    bindFrameParameters();
    onlineFlag = ParamHandle(machine::kMotionStatusParam, ::kControllerOnlineItem);
    for (int i = 0; i < machine::kControllerGroupItems; ++i)
        controllerGroupBases[i] = ParamHandle(machine::kControllerGroupsParam, i);
}

// A thread still running (an exit that did not stop them first) must not outlive the object.
VORN1System::~VORN1System()
{
    stopWorkerThreads();
}

// sig_con stays the one exit of every packet; its receiver is the hand-over.
bool VORN1System::connectPacketSignal()
{
    bool connected = true;
    std::call_once(packetSignalConnected, [this, &connected] {
        connected = bool(connect(this, &VORN1System::sig_con, this,
                                 [this](const QByteArray &packet) { linkHandover.deliver(packet); },
                                 Qt::DirectConnection));
    });
    return connected;
}

bool VORN1System::attachLinkThread(QThread *linkThread, LinkHandover::Send send, std::function<void()> wake,
                                   const void *owner)
{
    linkHandover.attach(linkThread, std::move(send), std::move(wake), owner);
    return connectPacketSignal();
}

void VORN1System::wakeLinkThread()
{
    emit linkWakeUp();
}

void VORN1System::emitPacket(const QByteArray &packet)
{
    runAfterParamUnlock([this, packet] { emit sig_con(packet); });
}

bool VORN1System::isOnline() const
{
    return machineParam(kMotionStatusParam, ::kControllerOnlineItem).toBool();
}

bool VORN1System::isSimulating() const
{
    return machineParam(kRunFlagsParam, kSimulationItem).toBool();
}

int VORN1System::physicalChannel(int axis) const
{
    if (axis < 0 || axis >= machine::kAxisCount)
        return -1;
    const int channel = axisMap[axis].load();
    return channel >= 0 && channel < machine::kAxisCount ? channel : -1;
}

QWidget *VORN1System::trackViewWidget() const
{
    return trackView.isNull() ? nullptr : qobject_cast<QWidget *>(trackViewObject);
}

void VORN1System::watchTrackView(QObject *view)
{
    trackViewObject = view;
    trackViewSet = view != nullptr;
    if (!view)
        return;
    // Compared as QObject: during destruction the view is no longer a trackOpenGLwidget.
    connect(view, &QObject::destroyed, this, [this](QObject *gone) {
        if (trackView.isNull() || trackViewObject == gone)
            trackViewSet = false;
    });
}

bool VORN1System::trackViewLive() const
{
    if (QThread::currentThread() == thread())
        return !trackView.isNull();
    return trackViewSet.load();
}
