// The client side of the instance service: a target resolved to a peer, then a method call
// to that peer's name. Runs on the caller's thread; the peer lists are read under their lock.
#include "link/dbusservice.h"

#include <mutex>

#include "link/texts.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QThread>

using namespace bustexts;

namespace {

constexpr int kFailed = -1;

bool holdsText(const QVariant &target) { return target.userType() == QMetaType::QString; }

// The first variant of an "av" reply argument; invalid when the array is empty.
QVariant firstArrayVariant(const QVariant &argument)
{
    if (argument.canConvert<QDBusArgument>()) {
        const QDBusArgument array = argument.value<QDBusArgument>();
        QVariant value;
        array.beginArray();
        if (!array.atEnd()) {
            QDBusVariant element;
            array >> element;
            value = element.variant();
        }
        array.endArray();
        return value;
    }
    return argument.toList().value(0);
}

} // namespace

// A text names a device id first, then an address; anything else is a peer index. The
// peer's service name, empty when nothing matches.
QString DBusService::resolvePeer(const QVariant &target) const
{
    std::lock_guard<std::mutex> lock(peersMutex);
    int index = kFailed;
    if (holdsText(target)) {
        const QString text = target.toString();
        index = remoteIds.indexOf(text);
        if (index < 0)
            index = remoteAddresses.indexOf(text);
    } else {
        index = target.toInt();
    }
    return index >= 0 && index < remoteServices.size() ? remoteServices[index] : QString();
}

// A negative index reaches every peer that is not a container.
QStringList DBusService::callParseTargets(const QVariant &target) const
{
    if (!holdsText(target) && target.toInt() < 0) {
        std::lock_guard<std::mutex> lock(peersMutex);
        QStringList services;
        for (int i = 0; i < remoteServices.size(); ++i) {
            if (remoteIds.value(i) != QLatin1String(kContainerDeviceId))
                services << remoteServices[i];
        }
        return services;
    }
    const QString service = resolvePeer(target);
    if (service.isEmpty())
        return {};
    return {service};
}

// The GUI thread keeps serving its own slots while it waits (a peer may call back); other
// threads have no event loop to spin and simply wait. An error reply gives no arguments.
QVariantList DBusService::callPeer(const QString &service, const QString &method, const QVariantList &arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, QLatin1String(kObjectPath), QLatin1String(kInterface),
                                                       method);
    call.setArguments(arguments);
    const bool guiThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    std::lock_guard<std::recursive_mutex> lock(DBusService::sessionBusMutex());
    QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(call);
    if (guiThread) {
        // Not the library's own waiting-with-events call: a reply that comes before it starts
        // to listen leaves it waiting for ever. The watcher signals a finished call in any case,
        // through the event queue, so the loop cannot miss it; the call's own time limit ends
        // it when the peer never answers.
        QDBusPendingCallWatcher watcher(pending);
        QEventLoop loop;
        QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
        if (!watcher.isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    pending.waitForFinished();
    const QDBusMessage reply = pending.reply();
    if (reply.type() != QDBusMessage::ReplyMessage)
        return {};
    return reply.arguments();
}

bool DBusService::remoteCallParse(const QVariant &target, int type, const QString &script)
{
    const QStringList services = callParseTargets(target);
    const QVariantList arguments{type, script};
    if (!holdsText(target) && target.toInt() < 0) {
        for (const QString &service : services)
            callPeer(service, QLatin1String(kCallParseMethod), arguments);
        return true;
    }
    if (services.isEmpty())
        return false;
    const QVariantList reply = callPeer(services.first(), QLatin1String(kCallParseMethod), arguments);
    return !reply.isEmpty() && reply.first().toBool();
}

QVariant DBusService::remoteGetParam(const QVariant &target, int number, int item, int attribute)
{
    const QString service = resolvePeer(target);
    if (service.isEmpty())
        return QVariant(kFailed);
    const QVariantList reply = callPeer(service, QLatin1String(kGetParamMethod), {number, item, attribute});
    const QVariant value = reply.isEmpty() ? QVariant() : firstArrayVariant(reply.first());
    return value.isValid() ? value : QVariant(kFailed);
}

int DBusService::remoteSetParam(const QVariant &target, int number, int item, int attribute, const QVariant &value)
{
    const QString service = resolvePeer(target);
    if (service.isEmpty())
        return kFailed;
    const QVariantList reply =
        callPeer(service, QLatin1String(kSetParamMethod), {number, item, attribute, QVariantList{value}});
    return reply.isEmpty() ? kFailed : reply.first().toInt();
}
