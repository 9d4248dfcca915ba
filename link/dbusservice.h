#pragma once
// The instance service on the session bus: every instance registers a bus name, exports
// "/pelq/path" and keeps a list of the other instances it has heard of. Through it a
// container learns of its embedded children, and any instance can run a script on another
// one or read and write one of its parameter attributes.
#include <QDBusContext>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <functional>
#include <mutex>

class QTimer;
class QWidget;

// What the service needs of the levels above the link; the shell installs them at start-up.
// An empty hook does nothing (and reports failure where it has a result).
struct DBusHooks {
    // Queues a script run on interpreter1's form (`QtCustomForm::parser_signal`); false when
    // interpreter1 has no form.
    std::function<bool(int type, const QString &script)> requestScript;
    // Runs a script key on interpreter2 at once.
    std::function<void(const QString &key)> runContainerScript;
    // Removes the embedded child of that service name from the main form; true when found.
    std::function<bool(const QString &service)> closeChildInstance;
};
void setDBusHooks(DBusHooks hooks);

class DBusService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.pelq.public")
public:
    // `owner` is the main window (not owned); registers the name, exports the object,
    // subscribes to the two bus signals and announces the instance.
    explicit DBusService(QWidget *owner);
    ~DBusService() override;

    // Sends register_service with this instance's name, device id and address.
    void announceService();
    // Sends close_service with this instance's name.
    void announceClose();

    // Client operations. A target is a device id or address text (first match, ids first)
    // or a peer index. Unknown targets and failed calls give false, -1 and -1, without bus
    // traffic for the unknown ones. A negative index in remoteCallParse reaches every peer
    // that is not a container and gives true.
    bool remoteCallParse(const QVariant &target, int type, const QString &script);
    QVariant remoteGetParam(const QVariant &target, int number, int item, int attribute);
    int remoteSetParam(const QVariant &target, int number, int item, int attribute, const QVariant &value);

    // The Unix user of a bus connection, -1 when unknown; the bus daemon's answer unless a
    // test puts another source in place.
    using UidSource = std::function<qint64(const QString &connectionName)>;
    void setUidSource(UidSource source);

    // Held over every use of the session-bus connection: the connection keeps its last error
    // in one unguarded member that each call assigns, and the GUI thread and program threads
    // share it. Recursive, since a GUI-thread call serves incoming calls while it waits.
    static std::recursive_mutex &sessionBusMutex();

    QString serviceName;
    // Peer lists, parallel, in the order first heard of; changed on the GUI thread under
    // `peersMutex`, read under it by client operations on any thread.
    QStringList remoteServices;
    QStringList remoteIds;
    QStringList remoteAddresses;
    QPointer<QWidget> owner;

    // A copy of the three lists taken under the lock.
    struct Peers {
        QStringList services;
        QStringList ids;
        QStringList addresses;
    };
    Peers peers() const;

signals:
    // The bus signals, declared for the interface description; sent by announceService and
    // announceClose as bus messages.
    void register_service(const QString &service, const QString &id, const QString &address);
    void close_service(const QString &service);

public slots:
    void register_remote_service(const QString &service, const QString &id, const QString &address);
    void close_remote_service(const QString &service);
    bool call_parse(int type, const QString &script);
    int set_param(int number, int item, int attribute, const QVariantList &values);
    QVariantList get_param(int number, int item, int attribute);

private:
    void registerOnBus();
    bool callerAllowed();
    bool senderOwns(const QString &service);
    QString resolvePeer(const QVariant &target) const;
    QStringList callParseTargets(const QVariant &target) const;
    QVariantList callPeer(const QString &service, const QString &method, const QVariantList &arguments) const;
    void closeWhenMachineIdle();

    mutable std::mutex peersMutex;
    // Unique bus connection that owned each peer's name when it announced, same order; a
    // close_service counts only from that connection.
    QStringList remoteOwners;
    UidSource uidSource;
    qint64 ownUid = -1;  // asked of the bus daemon at the first check
    QTimer *closeTimer = nullptr;
    QElapsedTimer closeClock;
};

// The one bus service, set by the main function; null until then and in tests.
extern DBusService *dbusService;

