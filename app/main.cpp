// Entry point of the three programs; they differ only by the 3D view's build switch.
#include "platform/applicationfolder.h"
#include "app/environmentstartup.h"
#include "app/globalapplication.h"
#include "app/myeventfilter.h"
#include "app/shellhooks.h"
#include "param/runmode.h"
#include "script/runners.h"
#include "app/singleinstance.h"
#include "app/startuptexts.h"
#include "app/widget.h"
#include "link/dbusservice.h"
#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "platform/busdaemon.h"
#include "platform/crashhandler.h"
#include "view3d/variant/programviewswitches.h"

#include <QFileInfo>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTextCodec>

namespace {

void setApplicationAttributes()
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QCoreApplication::setOrganizationName(QLatin1String(startuptexts::kOrganisationName));
    QCoreApplication::setApplicationName(QLatin1String(startuptexts::kApplicationName));
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    QNetworkProxyFactory::setUseSystemConfiguration(false);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

} // namespace

int main(int argc, char *argv[])
{
    // The program path is known before the application object exists.
    installCrashHandler(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath(),
                        {startuptexts::kCrashTitle, startuptexts::kCrashTextHead, startuptexts::kCrashTextPath,
                         startuptexts::kCrashTextTail});
    installProgramViewSwitches();
    setApplicationAttributes();
    GlobalApplication application(argc, argv);
    installShellHooks();

    const StartupArguments startupArguments = parseStartupArguments(QCoreApplication::arguments().mid(1));
    runMode = startupArguments.runMode;
    BusDaemon busDaemon;
    if (startupArguments.singleInstance()) {
        if (!guardSingleInstance(QLatin1String(startuptexts::kShareMemKey)))
            return 1;
        busDaemon.start(applicationFolder());
    }
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    environmentStartup(startupArguments.controllerAddress, startupArguments.controllerPort,
                       startupArguments.mainScript);

    auto *window = new Widget(nullptr);
    if (runMode != kChildMode)
        window->show();
    MyEventFilter keyFilter(window);
    application.installEventFilter(&keyFilter);
    // A container has no sockets: the broadcast only resets the discovery lists.
    if (runMode == kContainerMode)
        tcpTool->BroadcastGetIpCommand(false);
    dbusService = new DBusService(window);
    if (runMode == kContainerMode)
        runInterpreter2(QLatin1String(startuptexts::kContainerMdiScript));
    // A child announces once more once its window and service are both in place.
    if (runMode == kChildMode)
        dbusService->announceService();

    const int exitCode = application.exec();
    delete window;
    // The worker threads hand packets to the link, so they end before it does.
    machineSystem.stopWorkerThreads();
    stopLink();
    return exitCode;
}
