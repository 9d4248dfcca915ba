#pragma once
// A controller for tests and demonstrations: it listens on TCP and UDP, logs every frame it
// receives, answers the frames that have a handler, and obeys control lines that let a test
// break the connection, hold back or spoil replies and send any bytes.
#include "link/qvtparser.h"
#include "machine/motionitems.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QMap>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

struct SimOptions {
    QHostAddress listenAddress = QHostAddress::LocalHost;
    quint16 tcpPort = 0;  // 0: any free port
    quint16 udpPort = 4000;
    QString logPath;
    QString model;
    bool inUse = false;   // what discovery and keep-alive answers report
    bool stream = true;   // motion status reports while a program is connected
};

class SimController : public QObject {
    Q_OBJECT
public:
    enum class Transport { Tcp, Udp };

    // One received frame and where it came from; replies go back the same way.
    struct Received {
        Transport transport;
        QHostAddress sender;
        quint16 senderPort;
        quint8 command;
        QByteArray data;
    };
    using FrameHandler = std::function<void(const Received &)>;
    // A control line's words after the command name; appends its output lines.
    using ControlHandler = std::function<bool(const QStringList &args, QStringList &output)>;

    explicit SimController(const SimOptions &options, QObject *parent = nullptr);
    ~SimController() override;

    // Opens the log and the sockets; false with a message on stderr when one fails.
    bool start();
    quint16 tcpPort() const;
    quint16 udpPort() const;
    // Runs one control line; the output ends with "ok <command>" or "error <reason>".
    QStringList runControlLine(const QString &line);

    // Answers a received frame: through the fault switches (silent, drop, delay, corrupt).
    void reply(const Received &to, quint8 command, const QByteArray &data);

    // Frame handlers by command and control commands by name: later behaviours plug in here.
    std::map<quint8, FrameHandler> frameHandlers;
    std::map<QString, ControlHandler> controlHandlers;

private:
    void registerReplies();
    void registerMemoryReplies();
    void registerFlashFaults();
    void registerMotion();
    void registerControls();
    void registerMotionControls();
    // Motion batches: queued on receipt, executed in simulated time (simcontroller_batches.cpp).
    void registerBatches();
    void registerBatchControls();
    void executeQueue();
    void completeItem(const motionitems::MotionItemStruct &item);
    void clearQueue();
    void sendEvent(quint8 channel, quint16 bits);
    // Sends reply `command` unless a "skip" line holds it back.
    void sendSyncReply(quint8 command);
    void finishHoming();
    // Sends a frame of our own (not an answer) to the connected program, unless silent.
    void sendToClient(quint8 command, const QByteArray &data);
    // One motion status report: time, positions and moving bits advanced first.
    void streamStatus();
    void advanceMotion();
    QByteArray statusReport() const;
    void acceptClient();
    void readClient();
    void readDatagrams(QUdpSocket *udp);
    void feed(QvtParser &parser, Transport transport, const QHostAddress &sender, quint16 senderPort,
              const char *bytes, qint64 count);
    void writeOut(Transport transport, const QHostAddress &to, quint16 toPort, const QByteArray &frame);
    bool listen();
    void logLine(const QString &text);
    static QString hex(const QByteArray &bytes);
    static QString transportName(Transport transport);

    SimOptions options;
    QTcpServer *server = nullptr;
    QPointer<QTcpSocket> client;
    QUdpSocket *udpAny = nullptr;   // receives broadcasts
    QUdpSocket *udpOwn = nullptr;   // bound to the listening address: replies leave from it
    QvtParser tcpParser;
    QvtParser udpParser;
    QFile log;
    QElapsedTimer clock;
    QStringList receivedFrames;
    QStringList connectionFrames;  // TCP frames of the current connection, keep-alives left out
    quint64 goodFrames = 0;

    // Motion: channel positions in pulses, either moving by `velocity` per report or, during
    // a positioning or homing, toward `target`.
    QTimer *statusTimer = nullptr;
    quint32 statusTicks = 0;       // controller time of the last report, 0.1 ms
    qint32 pulses[6] = {};
    qint32 velocity[6] = {};
    qint32 target[6] = {};
    quint8 movingMask = 0;         // channels on their way to `target`
    quint8 homingMask = 0;         // channels whose arrival ends a homing
    quint32 stateWord = 0;
    quint16 extraStatusBits = 0;   // status bits set by the control channel
    quint16 loadWord = 0;
    qint32 spindleWord = 0;
    quint16 auxWord = 0;

    // Memories: FRAM bytes, the flash page buffer and the committed flash pages.
    QByteArray fram;
    QByteArray flashPageBuffer;
    QMap<int, QByteArray> flashPages;
    quint8 factoryPasswordResult = 1;

    // Motion queue: batches of 38-byte items, the front one being executed.
    std::deque<std::vector<motionitems::MotionItemStruct>> batchQueue;
    size_t itemIndex = 0;             // in the front batch
    qint64 itemDoneTicks = 0;         // 40 MHz ticks of the current item already executed
    double tickBudget = 0.0;          // ticks of simulated time not yet spent
    qint64 lastExecuteNs = -1;
    double timeScale = 1.0;           // simulated time per real time
    quint8 queueMovingMask = 0;       // channels moved by the queue since the last report
    int queuePeak = 0;
    int queueOverflows = 0;
    quint64 batchesReceived = 0;
    quint64 itemsReceived = 0;
    int largestBatch = 0;
    bool queueStalled = false;
    bool motionPaused = false;        // after opcode 17 until 20 or 29
    quint32 outputWord = 0;
    int cutAfterBatches = 0;          // > 0: the connection is cut after that many batches
    std::map<quint8, int> skippedReplies;
    bool positioningPending = false;
    bool probing = false;
    int homingOutcome = 1;            // axis state at the end of homing: 1 homed, 2 paused, 3 failed
    quint16 probeOutcome = 0;         // card event at the end of a probing move, 0 none
    bool pwmHold = false;

    // Fault switches of the control channel.
    bool silent = false;
    bool dropReplies = false;
    bool corruptNext = false;
    int replyDelayMs = 0;
};
