#include "machine/vorn1system.h"

#include "param/paramdispatch_deferred.h"
#include "machine/machineparams.h"

#include <QtDebug>
#include <atomic>

VORN1System::VORN1System(QObject *parent) : GExecute(parent) {}

VORN1System::~VORN1System() = default;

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

void VORN1System::emitPacket(const QByteArray &packet)
{
    runAfterParamUnlock([this, packet] { emit sig_con(packet); });
}

bool VORN1System::isOnline() const
{
    return machineParam(kMotionStatusParam, machine::kOnlineItem).toBool();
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

int VORN1System::groupNumber(int baseItem, int fallback) const
{
    const QVariant number = machineParam(kControllerGroupsParam, baseItem);
    return number.isValid() ? number.toInt() : fallback;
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

bool VORN1System::computeForwardKinematics(float[3], float, float, float, const double[3], const double[3], int)
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qWarning("VORN1System::computeForwardKinematics: the machine kinematics are not built; pose unchanged");
    return false;
}
