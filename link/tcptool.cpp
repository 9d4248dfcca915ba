// Link transport: connect and reconnect, keep-alive, the send path and the receive path.
#include "link/tcptool.h"

#include "param/runmode.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "link/constants.h"
#include "link/modbusservice.h"
#include "link/texts.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>
#include <QtDebug>

Q_LOGGING_CATEGORY(linkLog, "vornv.link")

std::function<void()> linkhooks::wakeFlashReaders;
std::function<void(const QByteArray &)> linkhooks::appendFlashData;
std::function<void(int, int, int)> linkhooks::emitExtKey;

TCPTool::TCPTool(QObject *parent) : QObject(parent)
{
    socket = new QTcpSocket(this);
    socket->abort();
    qRegisterMetaType<QSerialPort::SerialPortError>("SerialThread");
    qRegisterMetaType<QModbusDataUnit::RegisterType>();
    qRegisterMetaType<QList<quint16>>();
    qRegisterMetaType<QAbstractSocket::SocketError>();
}

TCPTool::~TCPTool()
{
    // Makers waiting for this link are released; later packets find no receiver.
    machineSystem.linkHandover.detachOwner(this);
    if (keepAliveTimer)
        keepAliveTimer->stop();
    if (reconnectTimer)
        reconnectTimer->stop();
    // The socket's own disconnected signal must not run the loss handling of a link that
    // is going away.
    socket->disconnect(this);
    socket->disconnectFromHost();
    delete modbusService;
}

void TCPTool::initLink()
{
    if (runMode == kContainerMode)
        return;
    keepAliveTimer = new QTimer(this);
    keepAliveTimer->setInterval(link::kKeepAlivePeriodMs);
    reconnectTimer = new QTimer(this);
    reconnectTimer->setInterval(link::kReconnectPeriodMs);
    connect(reconnectTimer, &QTimer::timeout, this, &TCPTool::TryConnectSlot);
    connect(keepAliveTimer, &QTimer::timeout, this, &TCPTool::tmrKeepAliveTimeout);
    connect(socket, &QTcpSocket::readyRead, this, &TCPTool::ReadMessage);
    connect(socket, &QTcpSocket::connected, this, &TCPTool::onConnected);
    connect(socket, &QTcpSocket::disconnected, this, &TCPTool::Disconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &TCPTool::onSocketError);
    // The script signals (m_netlink_signal ... m_extrst_signal) are connected by the shell,
    // which knows the script interpreters.
    connect(this, &TCPTool::loaddown_param_sig, this, &TCPTool::setParam);

    modbusService = new ModBusService();
    // Emitting thread (GUI, program, link) -> link thread, where the service lives.
    ModBusService *service = modbusService;
    connect(this, &TCPTool::modbus_sig, service, &ModBusService::opModbus, Qt::QueuedConnection);
    connect(this, &TCPTool::connnect_sig, service, &ModBusService::connectModbus, Qt::QueuedConnection);
    connect(this, &TCPTool::disconnnect_sig, service, &ModBusService::disconnnectModbus, Qt::QueuedConnection);
    connect(this, &TCPTool::modubs_wirtereg_sig, service, &ModBusService::onWriteReg, Qt::QueuedConnection);
    connect(this, &TCPTool::modubs_readreg_sig, service, &ModBusService::onReadReg, Qt::QueuedConnection);
    connect(this, &TCPTool::sigSetDefaultRtu, service, &ModBusService::slotSetDefaultRtu, Qt::QueuedConnection);
    connect(this, &TCPTool::sigSetDefaultTcp, service, &ModBusService::slotSetDefaultTcp, Qt::QueuedConnection);
    connect(this, &TCPTool::sigAddRtuEndpoint, service, &ModBusService::slotAddRtuEndpoint, Qt::QueuedConnection);
    connect(this, &TCPTool::sigAddTcpEndpoint, service, &ModBusService::slotAddTcpEndpoint, Qt::QueuedConnection);

    setOnline(false);
    connect(this, &TCPTool::UdpRebindSignal, this, &TCPTool::UdpRebind);
    openUdpSockets();
    reconnectTimer->start();
}

void TCPTool::TryConnectSlot()
{
    QString host = machineParam(machine::kNetworkParam, machine::kControllerAddressItem).toString();
    const quint16 port = quint16(machineParam(machine::kNetworkParam, ::kControllerPortItem).toUInt());
    // Four dotted parts go to the socket as they are, host names of four labels included.
    if (host.split(QLatin1Char('.'), Qt::KeepEmptyParts).size() != 4) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (!info.addresses().isEmpty())
            host = info.addresses().first().toString();
    }
    connectToController(host, port);
}

// Every tick aborts a pending attempt: a controller that does not accept within one period
// is asked again from the start.
bool TCPTool::connectToController(const QString &host, quint16 port)
{
    if (!socket) {
        setOnline(false);
        return false;
    }
    if (socket->state() == QAbstractSocket::ConnectedState) {
        const bool valid = socket->isValid();
        setOnline(valid);
        if (valid)
            resetParsers();
        return valid;
    }
    socket->abort();
    socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
    return true;
}

void TCPTool::onConnected()
{
    setOnline(true);
    resetParsers();
    keepAliveTimer->start();
    reconnectTimer->stop();
    sendStartupFrames();
    BroadcastGetIpCommand(false);
    deviceAddress = socket->peerAddress();
}

void TCPTool::Disconnected()
{
    machineSystem.reportError(link::kLinkLostAlarm, -1, -1, QString());
    setOnline(false);
    storeMachineParam(machine::kRunFlagsParam, machine::kSimulationItem, true);
    if (machineParam(machine::kRunFlagsParam, machine::kRunRequestItem).toBool())
        storeMachineParam(machine::kRunFlagsParam, kPauseItem, true);
    releaseWaiters();
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        QVector<qint32> &versions = systemParam[machine::kRunFlagsParam].itemversion;
        if (kPauseItem < versions.size())
            versions[kPauseItem] =
                paramHandleBoolLocked(ParamHandle(machine::kRunFlagsParam, kPauseItem)) ? 1 : 0;
        paramHandleStoreLocked(ParamHandle(::kCardStatusParam, 0), 0);
    }
    resetParsers();
    if (socket->state() != QAbstractSocket::UnconnectedState)
        socket->waitForDisconnected(link::kDisconnectWaitMs);
    if (reconnectTimer && !reconnectTimer->isActive())
        reconnectTimer->start();
}

// Each wake holds its own mutex only: a waiter checks the online flag and gives up.
void TCPTool::releaseWaiters()
{
    {
        std::lock_guard<std::mutex> lock(machineSystem.replyMutex);
        machineSystem.replyWait.notify_all();
    }
    {
        std::lock_guard<std::mutex> lock(machineSystem.statusMutex);
        machineSystem.statusArrived.notify_all();
    }
    if (linkhooks::wakeFlashReaders)
        linkhooks::wakeFlashReaders();
}

void TCPTool::tmrKeepAliveTimeout()
{
    sendFrame(QByteArray(1, char(link::kKeepAliveCommand)));
}

void TCPTool::SendData(QByteArray packet)
{
    sendFrame(packet);
}

// No queue and no retry: a packet made while offline is gone, so a reconnect starts with
// the configuration series and not with stale commands.
bool TCPTool::sendFrame(QByteArray packet)
{
    if (!isOnline() || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    quint8 frame[qvtframe::kMaxFrameBytes];
    const int length = QvtParser::motionDataToFrame(packet, frame);
    if (length == 0)
        return false;
    socket->write(reinterpret_cast<const char *>(frame), length);
    socket->flush();
    return true;
}

// Each completed frame is handled before the next byte is parsed: the parser's buffer
// holds it only until then.
void TCPTool::ReadMessage()
{
    char chunk[link::kReadChunkBytes];
    for (;;) {
        const qint64 count = socket->read(chunk, sizeof chunk);
        if (count <= 0)
            return;
        for (qint64 i = 0; i < count; ++i) {
            if (tcpParser.feedByte(quint8(chunk[i])))
                dispatchFrame(link::kTcpSource, tcpParser.command(), tcpParser.data(), tcpParser.dataLength());
        }
    }
}

void TCPTool::onSocketError(QAbstractSocket::SocketError socketError)
{
    qWarning() << linktexts::kSocketError << socketError << socket->errorString();
}

void TCPTool::setOnline(bool online)
{
    storeMachineParam(machine::kMotionStatusParam, ::kControllerOnlineItem, online);
}

bool TCPTool::isOnline() const
{
    return machineParam(machine::kMotionStatusParam, ::kControllerOnlineItem).toBool();
}

void TCPTool::resetParsers()
{
    tcpParser = QvtParser();
    udpParser = QvtParser();
}

QString formatIpv4(quint32 word)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(word & 0xFF).arg((word >> 8) & 0xFF).arg((word >> 16) & 0xFF).arg((word >> 24) & 0xFF);
}

qint64 pulsePeriodTicks(double feed, double pulsesPerUnit)
{
    return qint64(2e7 / (feed * pulsesPerUnit) * 2 * 60);
}
