// Sockets, frame log and the reply path of the simulated controller.
#include "sim/simcontroller.h"

#include "sim/simconstants.h"

#include <QDateTime>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>
#include <cstdio>

namespace {

// Carries frames between the sockets and the registered handlers. start() opens the log, the TCP
// server and the UDP sockets; received bytes then go through readClient or readDatagrams into
// feed, which logs each complete frame and calls the handler for its command. Handlers answer
// through reply, which applies the fault switches before writeOut picks the socket. The current
// client, the parsers and the switches are shared members, so a switch set between two frames
// affects the next answer.
const char *errorName(QvtParser::ParseError error)
{
    switch (error) {
    case QvtParser::BufferOverflow: return "BufferOverflow";
    case QvtParser::LengthTooLarge: return "LengthTooLarge";
    case QvtParser::ChecksumMismatch: return "ChecksumMismatch";
    case QvtParser::BadEndByte: return "BadEndByte";
    }
    return "Unknown";
}

} // namespace

SimController::SimController(const SimOptions &simOptions, QObject *parent)
    : QObject(parent), options(simOptions)
{
    // Log times count from construction, not from start().
    clock.start();
    registerReplies();
    registerControls();
}

SimController::~SimController()
{
    log.close();
}

// The log opens first so that everything after it can be recorded; an earlier log at the same path
// is emptied.
bool SimController::start()
{
    log.setFileName(options.logPath);
    if (!log.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        std::fprintf(stderr, "vornv-ctrlsim: cannot write the log %s\n", qPrintable(options.logPath));
        return false;
    }
    tcpParser.setErrorHandler([this](QvtParser::ParseError e) { logLine(QStringLiteral("fault tcp ") + errorName(e)); });
    udpParser.setErrorHandler([this](QvtParser::ParseError e) { logLine(QStringLiteral("fault udp ") + errorName(e)); });

    server = new QTcpServer(this);
    connect(server, &QTcpServer::newConnection, this, &SimController::acceptClient);
    if (!listen())
        return false;

    // Sharing lets the wildcard socket and the one bound to the listening address use the same
    // port side by side.
    const auto reuse = QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint;
    udpAny = new QUdpSocket(this);
    if (!udpAny->bind(QHostAddress::AnyIPv4, options.udpPort, reuse)) {
        std::fprintf(stderr, "vornv-ctrlsim: cannot bind UDP port %u: %s\n", unsigned(options.udpPort),
                     qPrintable(udpAny->errorString()));
        return false;
    }
    connect(udpAny, &QUdpSocket::readyRead, this, [this] { readDatagrams(udpAny); });
    // When TCP already listens on all addresses there is no single address to reply from, so one
    // UDP socket is enough.
    if (options.listenAddress != QHostAddress::AnyIPv4 && options.listenAddress != QHostAddress::Any) {
        udpOwn = new QUdpSocket(this);
        if (udpOwn->bind(options.listenAddress, options.udpPort, reuse))
            connect(udpOwn, &QUdpSocket::readyRead, this, [this] { readDatagrams(udpOwn); });
        else
            udpOwn = nullptr;  // replies then leave from the wildcard socket
    }
    logLine(QStringLiteral("event listening %1:%2").arg(options.listenAddress.toString()).arg(tcpPort()));
    return true;
}

// May be called again at any time: it does nothing while the server is listening. A first call
// with port 0 stores the port the system gave, and tcpPort() reports that from then on.
bool SimController::listen()
{
    if (server->isListening())
        return true;
    if (server->listen(options.listenAddress, options.tcpPort)) {
        options.tcpPort = server->serverPort();  // a later listen keeps the same port
        return true;
    }
    std::fprintf(stderr, "vornv-ctrlsim: cannot listen on %s:%u: %s\n", qPrintable(options.listenAddress.toString()),
                 unsigned(options.tcpPort), qPrintable(server->errorString()));
    return false;
}

quint16 SimController::tcpPort() const
{
    return options.tcpPort;
}

quint16 SimController::udpPort() const
{
    return udpAny ? udpAny->localPort() : options.udpPort;
}

// One controller connection at a time: a newcomer replaces the previous one.
void SimController::acceptClient()
{
    while (QTcpSocket *next = server->nextPendingConnection()) {
        if (client) {
            // Must come before abort(), which emits disconnected: the old connection's handler
            // would otherwise log a disconnect. As that handler also does the deleteLater, it is
            // done by hand here.
            client->disconnect(this);
            client->abort();
            client->deleteLater();
        }
        client = next;
        // A new parser drops any half-received frame of the old connection, which would otherwise
        // swallow the first bytes of the new one. The assignment replaces the error handler as
        // well, so it has to be set again first.
        QvtParser fresh;
        fresh.setErrorHandler([this](QvtParser::ParseError e) { logLine(QStringLiteral("fault tcp ") + errorName(e)); });
        tcpParser = fresh;
        connectionFrames.clear();
        logLine(QStringLiteral("event connected %1:%2").arg(next->peerAddress().toString()).arg(next->peerPort()));
        connect(next, &QTcpSocket::readyRead, this, &SimController::readClient);
        connect(next, &QTcpSocket::disconnected, this, [this, next] {
            logLine(QStringLiteral("event disconnected"));
            next->deleteLater();
        });
    }
}

void SimController::readClient()
{
    // The pointer is a QPointer and turns null by itself once the socket is deleted.
    if (!client)
        return;
    const QByteArray bytes = client->readAll();
    feed(tcpParser, Transport::Tcp, client->peerAddress(), client->peerPort(), bytes.constData(), bytes.size());
}

void SimController::readDatagrams(QUdpSocket *udp)
{
    while (udp->hasPendingDatagrams()) {
        // pendingDatagramSize() returns -1 when there is nothing to report; qMax keeps that from
        // becoming the buffer's size.
        QByteArray datagram(int(qMax<qint64>(udp->pendingDatagramSize(), 0)), Qt::Uninitialized);
        QHostAddress sender;
        quint16 senderPort = 0;
        const qint64 size = udp->readDatagram(datagram.data(), datagram.size(), &sender, &senderPort);
        if (size < 0)
            return;
        feed(udpParser, Transport::Udp, sender, senderPort, datagram.constData(), size);
    }
}

// Works on a byte stream: one call may complete several frames or none, and the parser keeps a
// partial frame for the next call.
void SimController::feed(QvtParser &parser, Transport transport, const QHostAddress &sender, quint16 senderPort,
                         const char *bytes, qint64 count)
{
    for (qint64 i = 0; i < count; ++i) {
        if (!parser.feedByte(quint8(bytes[i])))
            continue;
        const int length = parser.dataLength();
        const QByteArray frame(reinterpret_cast<const char *>(parser.buffer()),
                               length + qvtframe::kHeaderBytes + qvtframe::kTrailerBytes);
        const QString line = QStringLiteral("%1 %2 %3").arg(transportName(transport), sender.toString(), hex(frame));
        receivedFrames.append(line);
        if (transport == Transport::Tcp && parser.command() != sim::kKeepAlive)
            connectionFrames.append(line);
        ++goodFrames;
        logLine(line);
        // The data is copied out of the parser's buffer, so a handler may keep the record after
        // the parser has moved on.
        const Received received{transport, sender, senderPort, parser.command(),
                                QByteArray(reinterpret_cast<const char *>(parser.data()), length)};
        // A command without a handler is logged and counted but gets no answer.
        const auto handler = frameHandlers.find(received.command);
        if (handler != frameHandlers.end())
            handler->second(received);
    }
}

// Silent and drop are tested first, so a reply they hold back does not use up a pending
// corruptNext. That switch spoils one reply and then clears itself.
void SimController::reply(const Received &to, quint8 command, const QByteArray &data)
{
    if (silent || dropReplies)
        return;
    quint8 frame[qvtframe::kMaxFrameBytes];
    const int length = QvtParser::motionDataToFrame(QByteArray(1, char(command)) + data, frame);
    if (length == 0)
        return;
    QByteArray bytes(reinterpret_cast<const char *>(frame), length);
    if (corruptNext) {
        // Flipping all bits guarantees a wrong value: 0x3C becomes 0xC3. In a 10-byte frame this
        // is index 8, just before the end byte.
        bytes[length - 2] = char(bytes.at(length - 2) ^ 0xFF);  // the checksum
        corruptNext = false;
    }
    if (replyDelayMs <= 0) {
        writeOut(to.transport, to.sender, to.senderPort, bytes);
        return;
    }
    // The frame and the address are captured by value because the caller's are gone when the timer
    // fires. Silent is tested again then, so switching it on also stops replies already waiting;
    // dropReplies does not.
    QTimer::singleShot(replyDelayMs, this, [this, to, bytes] {
        if (!silent)
            writeOut(to.transport, to.sender, to.senderPort, bytes);
    });
}

void SimController::writeOut(Transport transport, const QHostAddress &to, quint16 toPort, const QByteArray &frame)
{
    // The address is ignored for TCP: the frame goes to whichever client is connected now, which
    // after a delay may be a newer one. Without a connected client it is discarded.
    if (transport == Transport::Tcp) {
        if (client && client->state() == QAbstractSocket::ConnectedState)
            client->write(frame);
        return;
    }
    QUdpSocket *udp = udpOwn ? udpOwn : udpAny;
    udp->writeDatagram(frame, to, toPort);
}

void SimController::logLine(const QString &text)
{
    if (!log.isOpen())
        return;
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    QTextStream out(&log);
    out << QString::number(ms, 'f', 3) << ' ' << text << '\n';
    // Two flushes are needed: the first moves the text from the stream to the file object, the
    // second from there to the system, so a test can read the line at once.
    out.flush();
    log.flush();
}

QString SimController::hex(const QByteArray &bytes)
{
    // Bytes 0x0A and 0xFF become "0A FF".
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

QString SimController::transportName(Transport transport)
{
    return transport == Transport::Tcp ? QStringLiteral("tcp") : QStringLiteral("udp");
}
