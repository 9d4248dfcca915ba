// The control channel: one line per command, one handler per command name.
#include "sim/simcontroller.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <cctype>

namespace {

// "AA 02 00" or "AA0200": hex bytes, spaces optional. Empty on a malformed text.
bool parseHex(const QStringList &words, QByteArray &out)
{
    const QByteArray text = words.join(QString()).toLatin1();
    if (text.size() % 2 != 0)
        return false;
    for (char c : text) {
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    }
    out = QByteArray::fromHex(text);
    return true;
}

bool parseSwitch(const QStringList &args, bool &value)
{
    if (args.size() != 1 || (args.first() != QLatin1String("on") && args.first() != QLatin1String("off")))
        return false;
    value = args.first() == QLatin1String("on");
    return true;
}

} // namespace

QStringList SimController::runControlLine(const QString &line)
{
    QStringList words = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return {};
    const QString name = words.takeFirst();
    const auto handler = controlHandlers.find(name);
    if (handler == controlHandlers.end())
        return {QStringLiteral("error unknown command %1").arg(name)};
    QStringList output;
    if (!handler->second(words, output))
        return output << QStringLiteral("error %1: bad arguments").arg(name);
    return output << QStringLiteral("ok %1").arg(name);
}

void SimController::registerControls()
{
    // Raw bytes to the program over TCP, exactly as given: frames, garbage or halves. Parts
    // separated by "|" go out as separate writes with nothing of ours between them (a
    // keep-alive answer between two halves of a frame would break it).
    controlHandlers[QStringLiteral("send")] = [this](const QStringList &args, QStringList &) {
        QList<QByteArray> parts{QByteArray()};
        QStringList words;
        for (int i = 0; i <= args.size(); ++i) {
            if (i < args.size() && args.at(i) != QLatin1String("|")) {
                words.append(args.at(i));
                continue;
            }
            if (!parseHex(words, parts.last()))
                return false;
            if (i < args.size())
                parts.append(QByteArray());
            words.clear();
        }
        if (!client)
            return false;
        for (const QByteArray &part : parts) {
            client->write(part);
            client->flush();
        }
        return true;
    };
    // A well-formed frame (command, then data bytes) through the reply path and its faults.
    controlHandlers[QStringLiteral("frame")] = [this](const QStringList &args, QStringList &) {
        QByteArray bytes;
        if (!parseHex(args, bytes) || bytes.isEmpty() || !client)
            return false;
        reply(Received{Transport::Tcp, QHostAddress(), 0, 0, {}}, quint8(bytes.at(0)), bytes.mid(1));
        return true;
    };
    // Closes the program's connection; the server keeps listening, so the program reconnects.
    controlHandlers[QStringLiteral("close")] = [this](const QStringList &, QStringList &) {
        if (client)
            client->disconnectFromHost();
        return true;
    };
    // Closes the connection and stops listening until "listen".
    controlHandlers[QStringLiteral("refuse")] = [this](const QStringList &, QStringList &) {
        server->close();
        if (client)
            client->disconnectFromHost();
        logLine(QStringLiteral("event refusing"));
        return true;
    };
    controlHandlers[QStringLiteral("listen")] = [this](const QStringList &, QStringList &) {
        const bool listening = listen();
        if (listening)
            logLine(QStringLiteral("event listening"));
        return listening;
    };
    controlHandlers[QStringLiteral("delay")] = [this](const QStringList &args, QStringList &) {
        bool ok = false;
        const int ms = args.size() == 1 ? args.first().toInt(&ok) : -1;
        if (!ok || ms < 0)
            return false;
        replyDelayMs = ms;
        return true;
    };
    controlHandlers[QStringLiteral("drop")] = [this](const QStringList &args, QStringList &) {
        return parseSwitch(args, dropReplies);
    };
    controlHandlers[QStringLiteral("corrupt")] = [this](const QStringList &, QStringList &) {
        corruptNext = true;
        return true;
    };
    // Silent: frames are still received and logged, nothing at all is sent back.
    controlHandlers[QStringLiteral("silent")] = [this](const QStringList &args, QStringList &) {
        return parseSwitch(args, silent);
    };
    controlHandlers[QStringLiteral("dump")] = [this](const QStringList &, QStringList &output) {
        for (const QString &frame : qAsConst(receivedFrames))
            output << QStringLiteral("frame ") + frame;
        return true;
    };
    controlHandlers[QStringLiteral("stats")] = [this](const QStringList &, QStringList &output) {
        output << QStringLiteral("stats frames %1 bad %2 connected %3")
                      .arg(goodFrames)
                      .arg(tcpParser.errorCount() + udpParser.errorCount())
                      .arg(client && client->state() == QAbstractSocket::ConnectedState ? 1 : 0);
        return true;
    };
}
