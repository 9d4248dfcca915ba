// A stand-in for a child instance in the bus tests: a real top-level window, "ID.ini" with its
// window id, the instance service in run mode 2 announced twice, and a few commands on its
// standard input, each answered by one line (a list ends with "end"):
//   peers        the peer lists, one "peer SERVICE ID ADDRESS" line each
//   id TEXT      takes TEXT as the controller's device id and announces again
//   close        announces the close and ends
// Arguments: address, port and optionally a device id; the address "exit-now" ends at once.
// The end of its input ends it too.
#include "link/constants.h"
#include "link/dbusservice.h"
#include "param/paramgroups.h"
#include "param/runmode.h"
#include "param/systemparam.h"

#include <QApplication>
#include <QFile>
#include <QSettings>
#include <QSocketNotifier>
#include <QWidget>
#include <cstdio>

namespace {

constexpr int kNetworkItems = 30;

void reply(const QString &line)
{
    std::fputs(line.toUtf8().constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void setNetworkItem(int item, const QVariant &value) { ParamHandle(kNetworkParam, item).store(value); }

void handleCommand(const QString &line)
{
    const QString command = line.section(QLatin1Char(' '), 0, 0);
    const QString argument = line.section(QLatin1Char(' '), 1);
    if (command == QLatin1String("peers")) {
        const DBusService::Peers peers = dbusService->peers();
        for (int i = 0; i < peers.services.size(); ++i)
            reply(QStringLiteral("peer %1 %2 %3").arg(peers.services[i], peers.ids[i], peers.addresses[i]));
        reply(QStringLiteral("end"));
    } else if (command == QLatin1String("id")) {
        setNetworkItem(link::kDeviceIdItem, argument);
        dbusService->announceService();
        reply(QStringLiteral("ok"));
    } else if (command == QLatin1String("close")) {
        dbusService->announceClose();
        reply(QStringLiteral("closed"));
        QCoreApplication::quit();
    } else {
        reply(QStringLiteral("error ") + line);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.value(0) == QLatin1String("exit-now"))
        return 3;
    runMode = kChildMode;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(kNetworkParam, kNetworkItems);
    }
    setNetworkItem(kControllerAddressItem, arguments.value(0));
    if (arguments.size() > 2)
        setNetworkItem(link::kDeviceIdItem, arguments.value(2));

    QWidget window;
    window.resize(320, 240);
    window.show();
    {
        QSettings idFile(QStringLiteral("ID.ini"), QSettings::IniFormat);
        idFile.setValue(QStringLiteral("T1"), quint64(window.winId()));
    }
    dbusService = new DBusService(&window);
    dbusService->announceService();
    reply(QStringLiteral("ready ") + dbusService->serviceName);

    QFile input;
    input.open(stdin, QIODevice::ReadOnly | QIODevice::Unbuffered);
    QByteArray pending;
    QSocketNotifier notifier(input.handle(), QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[1024];
        const qint64 count = input.read(buffer, sizeof buffer);
        if (count <= 0) {
            notifier.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, int(count));
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end)).trimmed();
            pending.remove(0, end + 1);
            handleCommand(line);
        }
    });
    const int code = application.exec();
    delete dbusService;
    dbusService = nullptr;
    return code;
}
