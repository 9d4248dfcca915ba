#pragma once
// The Modbus test server (tests/support/modbusserver.c) as a separate process: its port and
// the requests it received.
#include <QProcess>
#include <QStringList>

namespace vornvtest {

class ModbusServerProcess {
public:
    // One request as the server logged it.
    struct Request {
        int slave = 0;
        int function = 0;
        int address = 0;
        int count = 0;
        QList<int> values;  // writes only
    };

    ModbusServerProcess() = default;
    ~ModbusServerProcess();

    // Starts the server with its arguments (tables, --silent, --delay MS) and waits until it
    // listens; false when it did not come up.
    bool start(const QStringList &arguments);
    quint16 port() const { return listenPort; }
    // Every request logged so far, in order.
    QList<Request> requests();

private:
    QProcess process;
    quint16 listenPort = 0;
    QList<Request> received;
    QByteArray pending;  // output after the last complete line
};

} // namespace vornvtest
