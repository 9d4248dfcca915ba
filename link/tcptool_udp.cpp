// Controller discovery and the UDP queries of the link.
#include "link/tcptool.h"

#include "param/paramgroups.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "link/constants.h"
#include "link/texts.h"
#include "machine/constants.h"
#include "machine/machineparams.h"

#include <QNetworkInterface>
#include <QTcpSocket>
#include <QThread>
#include <QUdpSocket>
#include <QtDebug>
#include <cstring>

namespace {

// One item per reply: the sender's address, its in-use flag in itemversion at the same
// index. Written whole under one lock, so no reader sees an item without its flag.
void appendDiscoveredController(const QString &address, int inUse)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    const int index = paramItemCount(systemParam[link::kDiscoveredParam]);
    resizeParamGroup(link::kDiscoveredParam, index + 1);
    SystemParamStruct &record = systemParam[link::kDiscoveredParam];
    if (index < record.item.size())
        record.item[index] = address;
    if (index < record.itemversion.size())
        record.itemversion[index] = inUse;
}

} // namespace

void TCPTool::openUdpSockets()
{
    const quint16 port = quint16(machineParam(machine::kNetworkParam, ::kControllerPortItem).toUInt());
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || address.isLoopback())
            continue;
        localAddresses.append(address);
        auto *udp = new QUdpSocket(this);
        udp->bind(address, port, QAbstractSocket::ShareAddress);  // a failed bind keeps the socket
        connect(udp, &QUdpSocket::readyRead, this, &TCPTool::processPengingDatagram);
        udpSockets.append(udp);
    }
}

void TCPTool::BroadcastGetIpCommand(bool rebind)
{
    if (QThread::currentThread() != thread()) {
        // Caller's thread (GUI, a parameter writer) -> link thread, which owns the sockets.
        QMetaObject::invokeMethod(this, [this, rebind] { BroadcastGetIpCommand(rebind); }, Qt::QueuedConnection);
        return;
    }
    rebindRequested = rebind;
    quint8 frame[qvtframe::kMaxFrameBytes];
    const int length = QvtParser::motionDataToFrame(QByteArray(1, char(link::kDiscoveryCommand)), frame);
    if (length == 0) {
        qWarning("%s", linktexts::kBroadcastPackingFailed);
        return;
    }
    selectedUdpSocket = -1;
    if (runMode == kContainerMode) {
        resizeMachineParamGroup(::kDevicePortsParam, link::kContainerDeviceRows);
        resizeMachineParamGroup(link::kDiscoveredParam, link::kContainerDeviceRows);
    } else {
        resizeMachineParamGroup(link::kDiscoveredParam, 0);
    }
    for (QUdpSocket *udp : qAsConst(udpSockets))
        udp->writeDatagram(reinterpret_cast<const char *>(frame), length, QHostAddress::Broadcast,
                           link::kDiscoveryPort);
}

void TCPTool::UdpRebind()
{
    socket->abort();
    BroadcastGetIpCommand(true);
}

void TCPTool::GetMqCountCommand()
{
    if (QThread::currentThread() != thread()) {
        // Machine interpreter's thread -> link thread, which owns the sockets.
        QMetaObject::invokeMethod(this, [this] { GetMqCountCommand(); }, Qt::QueuedConnection);
        return;
    }
    sendDatagram(linktexts::kQueueCountPackingFailed, QByteArray(1, char(link::kQueueCountCommand)),
                 deviceAddress);
}

void TCPTool::SendLineDataCommand(QByteArray payload)
{
    if (QThread::currentThread() != thread()) {
        // Caller's thread -> link thread, which owns the sockets.
        QMetaObject::invokeMethod(this, [this, payload] { SendLineDataCommand(payload); }, Qt::QueuedConnection);
        return;
    }
    sendDatagram(linktexts::kLineDataPackingFailed, payload, deviceAddress);
}

// On the socket of the last discovery reply, or on every socket when there is none.
void TCPTool::sendDatagram(const char *warning, const QByteArray &payload, const QHostAddress &to)
{
    quint8 frame[qvtframe::kMaxFrameBytes];
    const int length = QvtParser::motionDataToFrame(payload, frame);
    if (length == 0) {
        qWarning("%s", warning);
        return;
    }
    for (int i = 0; i < udpSockets.size(); ++i) {
        if (selectedUdpSocket == -1 || selectedUdpSocket == i)
            udpSockets.at(i)->writeDatagram(reinterpret_cast<const char *>(frame), length, to, link::kDiscoveryPort);
    }
}

void TCPTool::processPengingDatagram()
{
    for (int i = 0; i < udpSockets.size(); ++i) {
        QUdpSocket *udp = udpSockets.at(i);
        while (udp->hasPendingDatagrams()) {
            QByteArray datagram(int(qMax<qint64>(udp->pendingDatagramSize(), 0)), Qt::Uninitialized);
            QHostAddress sender;
            const qint64 size = udp->readDatagram(datagram.data(), datagram.size(), &sender);
            if (size < 0)
                break;
            datagram.truncate(int(size));
            handleDatagram(i, datagram, sender);
        }
    }
}

// Only the connected controller may reach the dispatcher by UDP: it writes parameters and
// raises alarms, which no other host on the network may do.
void TCPTool::handleDatagram(int socketIndex, const QByteArray &datagram, const QHostAddress &sender)
{
    for (const char byte : datagram) {
        if (!udpParser.feedByte(quint8(byte)))
            continue;
        if (udpParser.command() == link::kDiscoveryCommand) {
            handleDiscoveryReply(socketIndex, sender);
        } else if (!deviceAddress.isNull()
                   && sender.isEqual(deviceAddress, QHostAddress::ConvertV4MappedToIPv4)) {
            dispatchFrame(link::kUdpSource, udpParser.command(), udpParser.data(), udpParser.dataLength());
        }
    }
}

// The first free controller that answers while offline becomes the connect target; with a
// rebind request the chosen controller only updates its port and in-use flag.
void TCPTool::handleDiscoveryReply(int socketIndex, const QHostAddress &sender)
{
    selectedUdpSocket = socketIndex;
    // A short reply reads its missing bytes as 0, like every inbound record.
    quint8 reply[link::kDiscoveryReplyBytes] = {};
    std::memcpy(reply, udpParser.data(), qMin<size_t>(udpParser.dataLength(), sizeof reply));
    const quint16 port = quint16(reply[0] | (reply[1] << 8));
    const int inUse = reply[2];
    const QString address = sender.toString();
    appendDiscoveredController(address, inUse);

    if (rebindRequested
        && address == machineParam(machine::kNetworkParam, machine::kControllerAddressItem).toString()) {
        storeMachineParam(machine::kNetworkParam, ::kControllerPortItem, int(port));
        storeMachineParam(machine::kNetworkParam, ::kInUseItem, inUse);
        rebindUdpSocket(socketIndex, port);
        return;
    }
    if (isOnline() || inUse != 0)
        return;
    storeMachineParam(machine::kNetworkParam, machine::kControllerAddressItem, address);
    storeMachineParam(machine::kNetworkParam, ::kControllerPortItem, int(port));
    storeMachineParam(machine::kNetworkParam, ::kInUseItem, 0);
    rebindUdpSocket(socketIndex, port);
}

void TCPTool::rebindUdpSocket(int socketIndex, quint16 port)
{
    QUdpSocket *udp = udpSockets.at(socketIndex);
    udp->close();
    udp->bind(localAddresses.at(socketIndex), port, QAbstractSocket::ShareAddress);
}
