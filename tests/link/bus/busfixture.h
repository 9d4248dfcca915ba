#pragma once
// Shared set-up of the bus tests: fake instances as separate processes (fakeinstance.cpp), a
// recorder of bus signals on a connection of its own, and gdbus calls.
#include "support/testsupport.h"

#include <QDBusConnection>
#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace bustest {

using namespace std::chrono_literals;

// Skips the test unless a private session bus was given (run the program through
// dbus-run-session, as ctest does).
#define VORNV_REQUIRE_SESSION_BUS()                                                      \
    do {                                                                                 \
        if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")                      \
            || !QDBusConnection::sessionBus().isConnected())                             \
            GTEST_SKIP() << "no session bus";                                            \
    } while (false)

// A fake instance: a window, "ID.ini", the bus service in run mode 2, and a line protocol on
// its standard input and output.
class FakeInstance {
public:
    explicit FakeInstance(const QStringList &arguments)
    {
        process.start(QStringLiteral(VORNV_FAKE_INSTANCE), arguments);
    }
    ~FakeInstance()
    {
        process.closeWriteChannel();
        if (!process.waitForFinished(3000))
            process.kill();
        process.waitForFinished(3000);
    }
    // Waits for "ready NAME"; the name is kept.
    bool waitReady()
    {
        const QString line = readLine();
        if (!line.startsWith(QLatin1String("ready ")))
            return false;
        serviceName = line.mid(6);
        return true;
    }
    // One line, spinning the event loop meanwhile so that this process keeps serving the bus.
    QString readLine()
    {
        vornvtest::waitFor([this] { return process.canReadLine() || process.state() == QProcess::NotRunning; },
                           10s);
        return QString::fromUtf8(process.readLine()).trimmed();
    }
    // Sends a command and collects its answer lines up to and including the last one.
    QStringList command(const QString &line)
    {
        process.write(line.toUtf8() + '\n');
        QStringList lines;
        for (;;) {
            const QString answer = readLine();
            lines << answer;
            if (answer.isEmpty() || !answer.startsWith(QLatin1String("peer ")))
                return lines;
        }
    }
    // "SERVICE ID ADDRESS" per peer, in list order.
    QStringList peers()
    {
        QStringList lines = command(QStringLiteral("peers"));
        lines.removeLast();
        for (QString &line : lines)
            line = line.mid(5);
        return lines;
    }

    QProcess process;
    QString serviceName;
};

// Counts the register_service signals of each sender name and a marker signal, on a bus
// connection of its own: when the marker sent after a signal arrives, that signal has too.
class SignalRecorder : public QObject {
    Q_OBJECT
public:
    SignalRecorder();
    ~SignalRecorder() override;
    // Sends the marker on the session bus and waits for it here.
    bool sync();
    QStringList announcers;

public slots:
    void registered(const QString &service, const QString &id, const QString &address);
    void marked();

private:
    QDBusConnection connection;
    int markers = 0;
};

// Runs gdbus against a service's object; returns its standard output, or "error: ..." .
QString gdbusCall(const QString &service, const QString &method, const QStringList &arguments);

} // namespace bustest
