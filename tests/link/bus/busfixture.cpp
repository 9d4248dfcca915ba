/*
 * Records service announcements from the session bus and calls bus methods through the external
 * gdbus tool. The recorder listens on a connection of its own, and its slots fill the list as
 * signals arrive. Calling sync() before reading that list sends a marker behind the earlier
 * signals and waits for it to come back.
 */
#include "busfixture.h"

#include <QDBusMessage>

namespace bustest {

namespace {
const char kRecorderConnection[] = "signal-recorder";
const char kMarkerPath[] = "/bustest/marker";
const char kMarkerInterface[] = "com.bustest.marker";
const char kMarkerSignal[] = "marker";
} // namespace

SignalRecorder::SignalRecorder()
    : connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QLatin1String(kRecorderConnection)))
{
    // The empty service name matches any sender, so announcements from other processes on the bus
    // are recorded too.
    connection.connect(QString(), QStringLiteral("/pelq/path"), QStringLiteral("com.pelq.public"),
                       QStringLiteral("register_service"), this, SLOT(registered(QString, QString, QString)));
    connection.connect(QString(), QLatin1String(kMarkerPath), QLatin1String(kMarkerInterface),
                       QLatin1String(kMarkerSignal), this, SLOT(marked()));
}

SignalRecorder::~SignalRecorder() { QDBusConnection::disconnectFromBus(QLatin1String(kRecorderConnection)); }

bool SignalRecorder::sync()
{
    // Fixed before sending, so markers of earlier syncs don't count: after two, this waits for the
    // third.
    const int wanted = markers + 1;
    // The bus keeps one sender's messages in order, so signals sent earlier on this connection
    // reach the recorder first.
    QDBusConnection::sessionBus().send(QDBusMessage::createSignal(
        QLatin1String(kMarkerPath), QLatin1String(kMarkerInterface), QLatin1String(kMarkerSignal)));
    return vornvtest::waitFor([this, wanted] { return markers >= wanted; }, 10s);
}

void SignalRecorder::registered(const QString &service, const QString &, const QString &) { announcers << service; }

void SignalRecorder::marked() { ++markers; }

QString gdbusCall(const QString &service, const QString &method, const QStringList &arguments)
{
    QProcess gdbus;
    gdbus.start(QStringLiteral("gdbus"), QStringList{QStringLiteral("call"), QStringLiteral("--session"),
                                                      QStringLiteral("--dest"), service, QStringLiteral("--object-path"),
                                                      QStringLiteral("/pelq/path"), QStringLiteral("--method"),
                                                      QStringLiteral("com.pelq.public.") + method}
                                             + arguments);
    // This process serves the call: its event loop runs while gdbus waits.
    if (!vornvtest::waitFor([&gdbus] { return gdbus.state() == QProcess::NotRunning; }, 20s)) {
        gdbus.kill();
        // Waits for the killed process to end before the local QProcess is destroyed.
        gdbus.waitForFinished();
        return QStringLiteral("error: gdbus did not finish");
    }
    // An exit code means something only after a normal exit, so a crash is checked first.
    if (gdbus.exitStatus() != QProcess::NormalExit || gdbus.exitCode() != 0)
        return QStringLiteral("error: ") + QString::fromUtf8(gdbus.readAllStandardError()).trimmed();
    return QString::fromUtf8(gdbus.readAllStandardOutput()).trimmed();
}

} // namespace bustest
