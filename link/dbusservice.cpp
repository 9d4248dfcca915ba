// The served side of the instance service: name, object, the two bus signals and the five
// methods. The client side is in dbusservice_client.cpp.
#include "link/dbusservice.h"

#include "link/constants.h"
#include "link/texts.h"
#include "param/paramitemstruct.h"
#include "param/paramread.h"
#include "param/paramwrite.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "platform/applicationfolder.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QTimer>
#include <QWidget>

using namespace bustexts;

namespace {

DBusHooks installedHooks;

using BusLock = std::lock_guard<std::recursive_mutex>;

const char kBusDaemonService[] = "org.freedesktop.DBus";
const char kBusDaemonPath[] = "/org/freedesktop/DBus";
const char kBusDaemonInterface[] = "org.freedesktop.DBus";

// The bus daemon always answers at once; waiting without an event loop keeps the slots from
// being entered again while a peer check runs.
QVariant askBusDaemon(const char *method, const QString &argument)
{
    QDBusMessage query = QDBusMessage::createMethodCall(QLatin1String(kBusDaemonService), QLatin1String(kBusDaemonPath),
                                                       QLatin1String(kBusDaemonInterface), QLatin1String(method));
    query << argument;
    BusLock lock(DBusService::sessionBusMutex());
    const QDBusMessage reply = QDBusConnection::sessionBus().call(query, QDBus::Block);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return QVariant();
    return reply.arguments().first();
}

qint64 busConnectionUid(const QString &connectionName)
{
    const QVariant uid = askBusDaemon("GetConnectionUnixUser", connectionName);
    return uid.isValid() ? qint64(uid.toUInt()) : -1;
}

QString busNameOwner(const QString &service) { return askBusDaemon("GetNameOwner", service).toString(); }

bool machineInterpreterStarted() { return ParamHandle(kRunFlagsParam, kRunRequestItem).toBool(); }

ParamItemStruct directReference(int number, int item, int attribute)
{
    ParamItemStruct ref;
    ref.kind = ParamRefDirect;
    ref.number = number;
    ref.attribute = attribute;
    ref.itemMode = ParamItemDirect;
    ref.itemIndex = item;
    return ref;
}

// Keys of the script interpreters are joined to the application folder as they are: one
// that does not start with "/" or climbs out of the folder runs nothing.
bool scriptKeyInsideApplication(int type, const QString &script)
{
    const bool interpreterKey = type == 0 || type == 1 || type == 3;
    if (!interpreterKey)
        return true;
    return script.startsWith(QLatin1Char('/')) && !applicationFilePath(script).isEmpty();
}

} // namespace

std::recursive_mutex &DBusService::sessionBusMutex()
{
    static std::recursive_mutex mutex;
    return mutex;
}

void setDBusHooks(DBusHooks hooks) { installedHooks = std::move(hooks); }

DBusService::DBusService(QWidget *ownerWindow) : QObject(nullptr), owner(ownerWindow)
{
    if (runMode == kContainerMode)
        serviceName = QLatin1String(kContainerServiceName);
    else
        serviceName = QString::fromLatin1(kInstanceServiceName).arg(quint64(ownerWindow ? ownerWindow->winId() : 0));
    registerOnBus();
    announceService();
}

DBusService::~DBusService()
{
    BusLock lock(DBusService::sessionBusMutex());
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.disconnect(QString(), QLatin1String(kObjectPath), QLatin1String(kInterface), QLatin1String(kRegisterSignal),
                   this, SLOT(register_remote_service(QString, QString, QString)));
    bus.disconnect(QString(), QLatin1String(kObjectPath), QLatin1String(kInterface), QLatin1String(kCloseSignal), this,
                   SLOT(close_remote_service(QString)));
    bus.unregisterObject(QLatin1String(kObjectPath));
    bus.unregisterService(serviceName);
}

// A name left behind by an earlier run of the same window id is dropped first; only a
// container reports a name it cannot have.
void DBusService::registerOnBus()
{
    bool registered = false;
    {
        BusLock lock(DBusService::sessionBusMutex());
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (runMode != kContainerMode)
            bus.unregisterService(serviceName);
        registered = bus.registerService(serviceName);
        bus.registerObject(QLatin1String(kObjectPath), this,
                           QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals);
        const bool registerConnected = bus.connect(QString(), QLatin1String(kObjectPath), QLatin1String(kInterface),
                                                   QLatin1String(kRegisterSignal), this,
                                                   SLOT(register_remote_service(QString, QString, QString)));
        const bool closeConnected = bus.connect(QString(), QLatin1String(kObjectPath), QLatin1String(kInterface),
                                                QLatin1String(kCloseSignal), this, SLOT(close_remote_service(QString)));
        if (bus.isConnected() && (!registerConnected || !closeConnected))
            qWarning("DBusService: the bus signals could not be subscribed");
    }
    if (!registered && runMode == kContainerMode && installedHooks.runContainerScript)
        installedHooks.runContainerScript(QLatin1String(kRegistrationFailedScript));
}

void DBusService::announceService()
{
    QString id;
    QString address;
    if (runMode == kContainerMode) {
        id = QLatin1String(kContainerDeviceId);
        address = QLatin1String(kContainerAddress);
    } else {
        const QVariant deviceId = ParamHandle(kNetworkParam, link::kDeviceIdItem).value();
        id = deviceId.isNull() ? QString::fromLatin1(kUnknownDeviceId) : deviceId.toString();
        address = ParamHandle(kNetworkParam, kControllerAddressItem).toString();
    }
    QDBusMessage signal = QDBusMessage::createSignal(QLatin1String(kObjectPath), QLatin1String(kInterface),
                                                     QLatin1String(kRegisterSignal));
    signal << serviceName << id << address;
    BusLock lock(DBusService::sessionBusMutex());
    QDBusConnection::sessionBus().send(signal);
}

// The daemon has passed on every message of this connection before it answers a later call,
// so the close announcement is out even when the process ends right after it.
void DBusService::announceClose()
{
    QDBusMessage signal =
        QDBusMessage::createSignal(QLatin1String(kObjectPath), QLatin1String(kInterface), QLatin1String(kCloseSignal));
    signal << serviceName;
    BusLock lock(DBusService::sessionBusMutex());
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.send(signal))
        busNameOwner(serviceName);
}

void DBusService::setUidSource(UidSource source) { uidSource = std::move(source); }

DBusService::Peers DBusService::peers() const
{
    std::lock_guard<std::mutex> lock(peersMutex);
    return {remoteServices, remoteIds, remoteAddresses};
}

// Calls and signals that come over the bus are taken only from connections of our own user
// (the daemon knows it for our own connection too); a refused method call gets an error reply.
bool DBusService::callerAllowed()
{
    if (!calledFromDBus())
        return true;
    const QString caller = message().service();
    if (ownUid < 0) {
        BusLock lock(DBusService::sessionBusMutex());
        ownUid = busConnectionUid(QDBusConnection::sessionBus().baseService());
    }
    const qint64 uid = uidSource ? uidSource(caller) : busConnectionUid(caller);
    if (ownUid >= 0 && uid == ownUid)
        return true;
    if (message().type() == QDBusMessage::MethodCallMessage) {
        BusLock lock(DBusService::sessionBusMutex());
        sendErrorReply(QDBusError::AccessDenied, QLatin1String(kRefusedCaller));
    }
    return false;
}

// An announcement counts only from the connection that owns the announced name.
bool DBusService::senderOwns(const QString &service)
{
    if (!calledFromDBus())
        return true;
    return busNameOwner(service) == message().service();
}

// A newcomer is answered with our own announcement; a known peer's repeated one only updates
// its entry, so announcements never bounce.
void DBusService::register_remote_service(const QString &service, const QString &id, const QString &address)
{
    if (service == serviceName || !callerAllowed() || !senderOwns(service))
        return;
    const QString ownerConnection = calledFromDBus() ? message().service() : QString();
    bool newcomer = false;
    {
        std::lock_guard<std::mutex> lock(peersMutex);
        const int index = remoteServices.indexOf(service);
        if (index >= 0) {
            remoteIds[index] = id;
            remoteAddresses[index] = address;
            remoteOwners[index] = ownerConnection;
        } else {
            remoteServices.append(service);
            remoteIds.append(id);
            remoteAddresses.append(address);
            remoteOwners.append(ownerConnection);
            newcomer = true;
        }
    }
    if (newcomer)
        announceService();
}

// In a container the child's tab goes with it; when no peer is left the container resets
// and closes.
void DBusService::close_remote_service(const QString &service)
{
    if (service == serviceName)
        return;
    int remaining = 0;
    {
        std::lock_guard<std::mutex> lock(peersMutex);
        const int index = remoteServices.indexOf(service);
        if (index < 0)
            return;
        if (calledFromDBus() && message().service() != remoteOwners[index])
            return;
        remoteServices.removeAt(index);
        remoteIds.removeAt(index);
        remoteAddresses.removeAt(index);
        remoteOwners.removeAt(index);
        remaining = remoteServices.size();
    }
    if (runMode != kContainerMode || !installedHooks.closeChildInstance)
        return;
    if (!installedHooks.closeChildInstance(service) || remaining > 0)
        return;
    if (installedHooks.runContainerScript)
        installedHooks.runContainerScript(QLatin1String(kContainerResetScript));
    closeWhenMachineIdle();
}

// The reset script may have started a machine program; the window closes once it has
// stopped, or after the limit, without blocking the GUI thread meanwhile.
void DBusService::closeWhenMachineIdle()
{
    if (!machineInterpreterStarted()) {
        if (owner)
            owner->close();
        return;
    }
    if (!closeTimer) {
        closeTimer = new QTimer(this);
        closeTimer->setInterval(link::kContainerCloseCheckMs);
        connect(closeTimer, &QTimer::timeout, this, [this] {
            if (machineInterpreterStarted() && !closeClock.hasExpired(link::kContainerCloseLimitMs))
                return;
            closeTimer->stop();
            if (owner)
                owner->close();
        });
    }
    closeClock.start();
    closeTimer->start();
}

// The script runs later through the form's queued signal, never inside the bus call.
bool DBusService::call_parse(int type, const QString &script)
{
    if (!callerAllowed())
        return false;
    if (!scriptKeyInsideApplication(type, script)) {
        if (calledFromDBus()) {
            BusLock lock(DBusService::sessionBusMutex());
            sendErrorReply(QDBusError::InvalidArgs, QLatin1String(kRefusedScript));
        }
        return false;
    }
    if (installedHooks.requestScript)
        installedHooks.requestScript(type, script);
    return true;
}

int DBusService::set_param(int number, int item, int attribute, const QVariantList &values)
{
    if (!callerAllowed())
        return -1;
    if (values.isEmpty())
        return 0;
    QVariant value = values.first();
    return setParamAttribute(directReference(number, item, attribute), value, 0, 0);
}

// The bus cannot carry an invalid value: it becomes the int 0.
QVariantList DBusService::get_param(int number, int item, int attribute)
{
    if (!callerAllowed())
        return {};
    const QVariant value = getParamAttribute(directReference(number, item, attribute), 0, 0, ParamFormatRaw);
    return {value.isValid() ? value : QVariant(0)};
}
