#pragma once
// The Modbus master for peripheral I/O boards; lives on the link thread. It keeps a list of
// endpoints (a TCP client or an RTU serial master, a slave address and seven parameter
// tables), polls one endpoint per 100 ms tick so the tables mirror the boards, and carries out
// the synchronous single requests of the scripts.
#include <condition_variable>
#include <mutex>
#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QModbusClient>
#include <QModbusDataUnit>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVector>
#include <QWaitCondition>
#include <atomic>
#include <functional>

class QModbusReply;
class QTimer;
class TCPTool;

// Every new endpoint starts from these values.
struct ModbusEndpointStruct {
    bool isTcp = false;
    QString host = QStringLiteral("127.0.0.1");
    int port = 502;
    QString serialPort;
    int baudRate = 115200;
    int dataBits = 8;             // QSerialPort::DataBits
    int parity = 0;               // QSerialPort::Parity
    int stopBits = 1;             // QSerialPort::StopBits
    QModbusClient *client = nullptr;
    quint8 busy = 0;              // a request of this endpoint is outstanding
    int pollPhase = 0;            // next poll phase, 0 .. 3
    int replyKind = 0;            // kind of the last request sent
    int slaveId = 1;              // every read replaces it with its own address
    int ioCfgTab = -1;            // parameter numbers of the tables; -1 unset
    int adInCfgTab = -1;
    int daOutCfgTab = -1;
    int ioInDataTab = -1;
    int ioOutDataTab = -1;
    int adInDataTab = -1;
    int daOutDataTab = -1;
    quint8 phaseMask = 0;         // bits 0 .. 3: poll phases enabled
    QElapsedTimer sent;           // restarted when a request is sent
};

// Settings of endpoint 0 as an RTU master, read from #9045's items and the usable ports.
struct ModbusRtuSettings {
    QString portName;
    int baudRate = 9600;
    int dataBits = 8;
    int parity = 0;
    int stopBits = 1;
    int timeoutMs = 1000;
    int retries = 0;
};
ModbusRtuSettings modbusRtuSettings(const QVector<QVariant> &items, const QStringList &ports);

class ModBusService : public QObject {
    Q_OBJECT
public:
    explicit ModBusService(QObject *parent = nullptr);
    ~ModBusService() override;

    // Configuration of the endpoints (link thread).
    void ensureDefaultEndpoint();
    void setDefaultTcp(const QString &host, int port, int slave);
    void setDefaultRtu(const QString &port, int slave, int baud, int dataBits, int parity, int stopBits);
    void addTcpEndpoint(const QString &host, int port, int slaveId, int ioCfgTab, int adInCfgTab, int daOutCfgTab,
                        int ioInDataTab, int ioOutDataTab, int adInDataTab, int daOutDataTab);
    int addRtuEndpoint(const QString &port, int slaveId, int baudRate, int dataBits, int parity, int stopBits,
                       int ioCfgTab, int adInCfgTab, int daOutCfgTab, int ioInDataTab, int ioOutDataTab,
                       int adInDataTab, int daOutDataTab);
    // Refreshes `serialPorts` and #9045's port list.
    void probeSerialPorts();
    void updateAllPollMasks();
    void updatePollMask(ModbusEndpointStruct &endpoint);
    // Sends at most one poll request for the endpoint; true when one was sent.
    bool pollEndpoint(ModbusEndpointStruct &endpoint);

    // The waiting side of a synchronous request on endpoint 0, for any thread but the
    // service's: emits the link's request signal and waits for this request's own reply, at
    // most the client time-out plus a margin. A disconnect or a rebuild of the clients ends
    // the wait, and so does `cancelled` turning true (polled every few ms). False (and no
    // values) on failure.
    using CancelCheck = std::function<bool()>;
    bool readRegisters(TCPTool &link, int slave, QModbusDataUnit::RegisterType type, int start, int count,
                       QList<quint16> *values, const CancelCheck &cancelled = nullptr);
    bool writeRegisters(TCPTool &link, int slave, QModbusDataUnit::RegisterType type, int start,
                        const QList<quint16> &values, const CancelCheck &cancelled = nullptr);

    // Lock and condition of the synchronous requests; the outcome of the last one.
    std::mutex replyMutex;
    std::condition_variable replyWait;
    bool lastResult = false;
    QList<quint16> readValues;

    QVector<ModbusEndpointStruct> endpoints;  // element 0 is the default endpoint
    int pollIndex = 0;
    QTimer *pollTimer = nullptr;
    QStringList serialPorts;                  // ports that opened at the last probe

public slots:
    void slotSetDefaultRtu(QString port, int slave, int baud, int dataBits, int parity, int stopBits);
    void slotSetDefaultTcp(QString host, int port, int slave);
    void slotAddRtuEndpoint(QString port, int slaveId, int baudRate, int dataBits, int parity, int stopBits,
                            int ioCfgTab, int adInCfgTab, int daOutCfgTab, int ioInDataTab, int ioOutDataTab,
                            int adInDataTab, int daOutDataTab);
    void slotAddTcpEndpoint(QString ip, int port, int slaveId, int ioCfgTab, int adInCfgTab, int daOutCfgTab,
                            int ioInDataTab, int ioOutDataTab, int adInDataTab, int daOutDataTab);
    void slotConnectAll();
    // One poll tick now; clears #9044's pending mark.
    void opModbus();
    // Rebuilds and connects every endpoint's client and returns 1. From another thread it
    // runs on the service's thread and the caller waits for it.
    int connectModbus();
    void disconnnectModbus();
    void ioTimeout();
    void onWriteReg(int slaveId, QModbusDataUnit::RegisterType type, int startAddress, QList<quint16> values);
    void onReadReg(int slaveId, QModbusDataUnit::RegisterType type, int startAddress, int size);
    void onReplyFinished();

private:
    // A synchronous request between its emit and its reply, under replyMutex.
    struct PostedRequest {
        quint64 ticket = 0;
        bool write = false;
        int slave = 0;
        int type = 0;
        int start = 0;
        int size = 0;             // reads: the count asked for
        QList<quint16> values;    // writes
        bool abandoned = false;   // its waiter has gone: the request is not sent
    };
    struct SyncOutcome {
        bool ok = false;
        QList<quint16> values;
    };

    bool waitForRequest(PostedRequest request, const std::function<void()> &emitRequest,
                        QList<quint16> *values, const CancelCheck &cancelled);
    // The posted request matching a slot call, taken off the queue: its ticket (0 none, also
    // when nobody waits) and whether its waiter has gone.
    quint64 takePostedRequest(const PostedRequest &call, bool *abandoned);
    // Records the outcome of a synchronous request and wakes its waiter.
    void finishSync(quint64 ticket, bool ok, const QList<quint16> *values);
    // Ends every synchronous wait with a failure.
    void endAllWaits();
    void releaseClient(ModbusEndpointStruct &endpoint);
    QModbusClient *makeClient(int index, const ModbusEndpointStruct &endpoint);
    int rebuildClients();
    bool sendRead(ModbusEndpointStruct &endpoint, int slave, QModbusDataUnit::RegisterType type, int start,
                  int count, int kind, quint64 ticket = 0);
    bool sendWrite(ModbusEndpointStruct &endpoint, int slave, QModbusDataUnit::RegisterType type, int start,
                   const QList<quint16> &values, bool synchronous, quint64 ticket = 0);
    bool tryPhase(ModbusEndpointStruct &endpoint, int phase);
    bool pollOutputs(ModbusEndpointStruct &endpoint);
    bool pollInputs(ModbusEndpointStruct &endpoint);
    bool pollAnalogInputs(ModbusEndpointStruct &endpoint);
    bool pollAnalogOutputs(ModbusEndpointStruct &endpoint);
    void finishReply(QModbusReply *reply);
    void storeDigitalInputs(const ModbusEndpointStruct &endpoint, int kind, const QModbusDataUnit &unit);
    void storeAnalogInputs(const ModbusEndpointStruct &endpoint, const QModbusDataUnit &unit);
    void raiseAlarm(const QModbusReply &reply, int slave);
    ModbusEndpointStruct *endpointOf(const QModbusReply &reply);

    // Under replyMutex.
    QList<PostedRequest> postedRequests;
    QSet<quint64> waitingTickets;             // sent, and their waiter still waits
    QHash<quint64, SyncOutcome> finishedRequests;
    quint64 lastTicket = 0;
    // Bound of a synchronous wait; written on the service's thread at each rebuild.
    std::atomic<int> syncWaitMs{0};
};
