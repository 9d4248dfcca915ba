#pragma once
// A program-side connection to the simulated controller that decodes what comes back.
#include "link/qvtparser.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>
#include <QtEndian>
#include <chrono>

namespace simtest {

inline QByteArray frameOf(const QByteArray &payload)
{
    quint8 frame[qvtframe::kMaxFrameBytes];
    const int length = QvtParser::motionDataToFrame(payload, frame);
    return QByteArray(reinterpret_cast<const char *>(frame), length);
}

struct Reply {
    quint8 command = 0;
    QByteArray data;
};

// A program-side connection to the simulator that decodes what comes back.
class Client {
public:
    bool connectTo(quint16 port)
    {
        socket.connectToHost(QHostAddress::LocalHost, port);
        return socket.waitForConnected(5000);
    }
    void send(const QByteArray &bytes)
    {
        socket.write(bytes);
        socket.flush();
    }
    void request(quint8 command) { send(frameOf(QByteArray(1, char(command)))); }
    // Waits for the next decoded frame.
    bool next(Reply &reply, std::chrono::milliseconds deadline = std::chrono::milliseconds(5000))
    {
        const bool arrived = vornvtest::waitFor([&] {
            receive();
            return !replies.isEmpty();
        }, deadline);
        if (arrived)
            reply = replies.takeFirst();
        return arrived;
    }
    quint32 faults() const { return parser.errorCount(); }
    // The status reports received so far, taken out.
    QList<Reply> takeReports()
    {
        receive();
        QList<Reply> taken;
        taken.swap(reports);
        return taken;
    }

    QTcpSocket socket;

private:
    // Motion status reports stream all the time: they are kept apart from the answers.
    void receive()
    {
        for (char byte : socket.readAll()) {
            if (!parser.feedByte(quint8(byte)))
                continue;
            const Reply frame{parser.command(),
                              QByteArray(reinterpret_cast<const char *>(parser.data()), parser.dataLength())};
            (frame.command == 0x07 ? reports : replies).append(frame);
        }
    }
    QvtParser parser;
    QList<Reply> replies;
    QList<Reply> reports;
};

inline quint16 u16At(const QByteArray &data, int offset) { return qFromLittleEndian<quint16>(data.constData() + offset); }
inline quint32 u32At(const QByteArray &data, int offset) { return qFromLittleEndian<quint32>(data.constData() + offset); }


} // namespace simtest
