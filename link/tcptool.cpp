#include "link/tcptool.h"

#include "machine/vorn1system.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "link/constants.h"
#include "link/modbusservice.h"
#include "link/texts.h"
#include "machine/commandpacket.h"
#include "machine/machineparams.h"

#include <QThread>

TCPTool::TCPTool(QObject *parent) : QObject(parent) {}

TCPTool::~TCPTool()
{
    // Makers waiting for this link are released; later packets find no receiver.
    machineSystem.linkHandover.detachOwner(this);
    delete modbusService;
}

void TCPTool::initLink()
{
    if (runMode == kContainerMode)
        return;
    modbusService = new ModBusService();
    connect(this, &TCPTool::loaddown_param_sig, this, &TCPTool::setParam);
    connect(this, &TCPTool::UdpRebindSignal, this, &TCPTool::UdpRebind);
    // Emitting thread (GUI, program, link) -> link thread, where the service lives.
    connect(this, &TCPTool::modbus_sig, modbusService, &ModBusService::opModbus, Qt::QueuedConnection);
}

void TCPTool::SendData(QByteArray packet)
{
    sendFrame(packet);
}

bool TCPTool::sendFrame(const QByteArray &packet)
{
    if (packet.isEmpty() || !machineParam(machine::kMotionStatusParam, machine::kOnlineItem).toBool())
        return false;
    if (packet.size() > link::kMaxFrameDataBytes) {
        qWarning("%s", linktexts::kPayloadTooLarge);
        return false;
    }
    // The frame codec and the controller socket belong to the transport; without a
    // connection there is nowhere to write.
    return false;
}

void TCPTool::BroadcastGetIpCommand(bool rebind)
{
    Q_UNUSED(rebind)
    if (runMode == kContainerMode) {
        resizeMachineParamGroup(link::kDiscoveredParam, link::kContainerDeviceRows);
        resizeMachineParamGroup(link::kContainerDevicesParam, link::kContainerDeviceRows);
        return;
    }
    resizeMachineParamGroup(link::kDiscoveredParam, 0);
}

void TCPTool::setParam()
{
    machineSystem.updateAxisMap();
    for (int channel = 0; channel < machine::kAxisCount; ++channel) {
        QByteArray packet;
        machineSystem.appendAxisParams(channel, packet);
        sendFrame(packet);
        QThread::msleep(link::kDownloadPacketPauseMs);
    }
    QThread::msleep(link::kDownloadSeriesPauseMs);
    const int base = controllerGroupNumber(machine::kAxisGroupBaseItem);
    for (int axis = 0; axis < machine::kAxisCount; ++axis) {
        const int channel = machineSystem.physicalChannel(machineParam(base + axis, 28).toInt());
        sendFrame(CommandPacket(machine::kOpCommand54).u8(axis)
                      .u8(channel < 0 ? machine::kNoChannel : channel).data());
    }
}

void TCPTool::UdpRebind()
{
    BroadcastGetIpCommand(true);
}
