#pragma once
// The controller link: carries the machine interpreter's command packets to the controller.
#include <QByteArray>
#include <QObject>

class ModBusService;

class TCPTool : public QObject {
    Q_OBJECT
public:
    explicit TCPTool(QObject *parent = nullptr);
    ~TCPTool() override;

    // Resets the discovery lists and sends the discovery request on every UDP socket; runs
    // on the link thread (callers elsewhere queue it there).
    void BroadcastGetIpCommand(bool rebind);
    // Frames one command packet and writes it while the controller is online; drops it
    // otherwise, and drops one that does not fit a frame. Returns whether it was passed on.
    bool sendFrame(const QByteArray &packet);

    // Created by initLink on the link thread; null before and in run mode 1.
    ModBusService *modbusService = nullptr;

signals:
    void UdpRebindSignal();
    void loaddown_param_sig();
    void modbus_sig();

public slots:
    void initLink();
    void SendData(QByteArray packet);
    // Parameter download: axis map, six axis-parameter packets, then the axis announcements.
    void setParam();
    void UdpRebind();
};

// The one link object, set by environment start-up; lives on the link thread.
extern TCPTool *tcpTool;
