#pragma once
// The controller link: one TCP connection to the controller for command packets and its
// reports, one UDP socket per local IPv4 address for discovery and queue-count queries.
// Every slot, socket, timer and parser lives on the link thread.
#include "link/motionstatus.h"
#include "link/qvtparser.h"

#include <QAbstractSocket>
#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QModbusDataUnit>
#include <QObject>
#include <QString>
#include <functional>

class ModBusService;
class QTcpSocket;
class QTimer;
class QUdpSocket;

class TCPTool : public QObject {
    Q_OBJECT
public:
    explicit TCPTool(QObject *parent = nullptr);
    ~TCPTool() override;

    // Thread-start set-up on the link thread: timers, socket connections, Modbus service,
    // UDP sockets, then the first connect attempt within 200 ms. Nothing in run mode 1.
    void initLink();
    // Starts a connect attempt, aborting a pending one; true when one was started or the
    // socket is already connected and valid.
    bool connectToController(const QString &host, quint16 port);

    // One UDP socket per non-loopback local IPv4 address, bound to the controller port.
    void openUdpSockets();
    // Empties the discovery list and broadcasts the discovery request on every UDP socket.
    // From another thread it is carried out on the link thread.
    void BroadcastGetIpCommand(bool rebind);
    // Asks the controller's queue count over UDP (reply 39); from another thread it is
    // carried out on the link thread.
    void GetMqCountCommand();
    // Frames any payload and sends it like the queue-count query.
    void SendLineDataCommand(QByteArray payload);

    // The 32 packets of a new connection, without pauses: the configuration series, the axis
    // announcements, the axis-parameter blocks, the spindle axis, then the requests for the
    // network configuration and the device information.
    void sendStartupFrames();
    // Turns one received frame into its effects; source 0 TCP, 1 UDP.
    void dispatchFrame(int source, quint8 command, const quint8 *data, quint16 length);
    // One motion status report into the positions of #300, the speeds, the spindle and the
    // controller state; only the state part while the machine simulates.
    void processMotionStatus(const MotionStatusStruct &report);

    QTcpSocket *socket = nullptr;
    // Created by initLink on the link thread; null before and in run mode 1.
    ModBusService *modbusService = nullptr;
    bool rebindRequested = false;
    QTimer *keepAliveTimer = nullptr;
    QTimer *reconnectTimer = nullptr;
    QList<QUdpSocket *> udpSockets;
    QList<QHostAddress> localAddresses;  // same order as udpSockets
    int selectedUdpSocket = -1;          // socket of the last discovery reply; -1 all
    QHostAddress deviceAddress;          // the controller, from the TCP peer
    QvtParser tcpParser;                 // also encodes every outgoing frame
    QvtParser udpParser;
    // The last input and output port words reported: a repeated word changes nothing, and
    // so does a first report of the word they start with.
    static constexpr quint32 kPortsWordUnset = 0x5A5A5A5A;
    quint32 inputPortsWord = kPortsWordUnset;
    quint32 outputPortsWord = kPortsWordUnset;
    MotionStatusMemory statusMemory;

signals:
    void TryConnectSignal();
    void UdpRebindSignal();
    void m_netlink_signal();
    void m_xgoto_signal();
    void m_ygoto_signal();
    void m_zgoto_signal();
    void m_agoto_signal();
    void m_bgoto_signal();
    void m_cgoto_signal();
    void m_extrst_signal();
    void m_spindlectrl_signal();
    void modbus_sig();
    void modubs_wirtereg_sig(int, QModbusDataUnit::RegisterType, int, QList<quint16>);
    void modubs_readreg_sig(int, QModbusDataUnit::RegisterType, int, int);
    void connnect_sig();
    void disconnnect_sig();
    void loaddown_param_sig();
    void sigSetDefaultRtu(QString port, int slave, int baud, int dataBits, int parity, int stopBits);
    void sigSetDefaultTcp(QString host, int port, int slave);
    void sigAddRtuEndpoint(QString port, int slaveId, int baudRate, int dataBits, int parity, int stopBits,
                           int ioCfgTab, int adInCfgTab, int daOutCfgTab, int ioInDataTab, int ioOutDataTab,
                           int adInDataTab, int daOutDataTab);
    void sigAddTcpEndpoint(QString ip, int port, int slaveId, int ioCfgTab, int adInCfgTab, int daOutCfgTab,
                           int ioInDataTab, int ioOutDataTab, int adInDataTab, int daOutDataTab);

public slots:
    void Disconnected();
    void ReadMessage();
    void TryConnectSlot();
    void tmrKeepAliveTimeout();
    void SendData(QByteArray packet);
    // Frames one command packet and writes it while the controller is online; drops it
    // otherwise, and drops one the codec refuses. Returns whether it was written.
    bool sendFrame(QByteArray packet);
    void processPengingDatagram();
    void UdpRebind();
    // Parameter download: axis map, the axis-parameter blocks, the axis announcements, the
    // spindle axis and the configuration series, 10 ms after each packet.
    void setParam();
    void onConnected();
    void onSocketError(QAbstractSocket::SocketError socketError);

private:
    void setOnline(bool online);
    bool isOnline() const;
    void resetParsers();
    void sendDatagram(const char *warning, const QByteArray &payload, const QHostAddress &to);
    void handleDatagram(int socketIndex, const QByteArray &datagram, const QHostAddress &sender);
    void handleDiscoveryReply(int socketIndex, const QHostAddress &sender);
    void rebindUdpSocket(int socketIndex, quint16 port);
    void releaseWaiters();
};

// The one link object, set by environment start-up; lives on the link thread.
extern TCPTool *tcpTool;

// "a.b.c.d" from an IPv4 word whose lowest byte is the first part.
QString formatIpv4(quint32 word);
// 40 MHz timer ticks per pulse at feed a with b pulses per unit.
qint64 pulsePeriodTicks(double feed, double pulsesPerUnit);

// Reaches the levels above the link; installed with the shell hooks at start-up.
namespace linkhooks {
// Wakes every thread waiting for flash-read data, so none waits on a lost connection.
extern std::function<void()> wakeFlashReaders;
// Appends the bytes of a flash-read reply to the flash buffer and wakes its readers.
extern std::function<void(const QByteArray &)> appendFlashData;
// Hands a changed controller input or key to the main form as a key event.
extern std::function<void(int group, int item, int value)> emitExtKey;
} // namespace linkhooks
