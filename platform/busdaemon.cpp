/*
 * Takes the bus address from the environment or launches a daemon, reads the address it prints and
 * exports it with qputenv(). Once exported, a later start() returns at its first check and
 * launches nothing. The child belongs to the BusDaemon object, whose destructor stops it.
 */
#include "platform/busdaemon.h"

#include "platform/constants.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QtDebug>
#include <csignal>
#include <sys/prctl.h>

namespace {
constexpr int kDaemonAddressWaitMs = 5000;

// The daemon ends with this process even when it is killed: a bus left behind would
// outlive every instance that could use it.
class DaemonProcess : public QProcess {
protected:
    // Runs in the child between fork and exec. The kernel sends the signal when the thread that
    // started the child ends, so start() belongs on a thread that lives as long as the bus is
    // needed.
    void setupChildProcess() override { ::prctl(PR_SET_PDEATHSIG, SIGTERM); }
};

constexpr int kDaemonStopWaitMs = 2000;

// The application folder's own daemon comes first, then the system search path.
QString daemonProgram(const QString &applicationFolder)
{
    const QFileInfo local(QDir(applicationFolder).filePath(QLatin1String(kBusDaemonProgram)));
    if (local.isFile() && local.isExecutable())
        return local.absoluteFilePath();
    return QStandardPaths::findExecutable(QLatin1String(kBusDaemonProgram));
}
} // namespace

BusDaemon::~BusDaemon()
{
    if (!daemon)
        return;
    daemon->terminate();
    // A daemon that ignores SIGTERM for two seconds is killed; the second wait collects it before
    // the delete.
    if (!daemon->waitForFinished(kDaemonStopWaitMs)) {
        daemon->kill();
        daemon->waitForFinished(kDaemonStopWaitMs);
    }
    delete daemon;
}

QString BusDaemon::start(const QString &applicationFolder)
{
    const QByteArray existing = qgetenv(kBusAddressVariable);
    if (!existing.isEmpty())
        return QString::fromLocal8Bit(existing);
    if (daemon)
        return QString();

    const QString program = daemonProgram(applicationFolder);
    const QString config =
        QFileInfo(QDir(applicationFolder).filePath(QLatin1String(kBusConfigFile))).absoluteFilePath();
    if (program.isEmpty()) {
        qWarning() << "bus daemon not found";
        return QString();
    }
    daemon = new DaemonProcess;
    daemon->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Without forking, the daemon stays the direct child, which terminate() and the parent-death
    // signal can reach. Descriptor 1 is the pipe read below.
    daemon->start(program, {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                            QStringLiteral("--config-file=") + config});
    QByteArray address;
    if (daemon->waitForStarted(kDaemonAddressWaitMs)) {
        // Output can arrive in pieces, so this waits for a whole line; an exit or a silent five
        // seconds ends the loop.
        while (!daemon->canReadLine() && daemon->waitForReadyRead(kDaemonAddressWaitMs)) {
        }
        address = daemon->readLine().trimmed();
    }
    if (address.isEmpty()) {
        qWarning() << "bus daemon did not start:" << program << config;
        delete daemon;  // QProcess ends a still running daemon on destruction
        daemon = nullptr;
        return QString();
    }
    qputenv(kBusAddressVariable, address);
    return QString::fromLocal8Bit(address);
}
