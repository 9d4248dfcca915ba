// The instance service between real processes on a private session bus: announcements and
// answers, the methods as gdbus calls them, the client operations and the peer checks.
#include "busfixture.h"

#include "link/dbusservice.h"
#include "param/paramgroups.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "script/qtexecute.h"
#include "support/paramtable.h"
#include "support/testsupport.h"
#include "forms/qtcustomform.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QWidget>
#include <memory>

using namespace bustest;

namespace {

// Runs one DBusService inside the test process against FakeInstance processes and checks both
// ends: the peer lists kept here, and those the fakes report over their standard output. SetUp
// prepares the parameter table and a temporary folder; each test then calls startService and
// startFake in the order it needs. The global dbusService has to point at the running service,
// because the interpreters' remote hooks go through it. Signals from the fakes arrive
// asynchronously, so a test waits for the expected peers, or syncs a SignalRecorder, before it
// compares anything.
constexpr int kDeviceIdItem = 1;
constexpr int kAddressItem = 9;
constexpr int kScratchParam = 100;
constexpr int kItemAttribute = 13;

// Resizes the group and overwrites every item under one hold of paramMutex. The mutex is not
// recursive, so a caller must not hold it already. Single items are stored after this call, since
// the fill would overwrite them.
void defineGroup(int number, int count, const QVariant &fill)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(number, count);
    for (QVariant &item : systemParam[number].item)
        item = fill;
}

class DBusServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORNV_REQUIRE_SESSION_BUS();
        vornvtest::resetParamTable();
        previousFolder = QDir::currentPath();
        // The fakes inherit this working directory, so the relative "ID.ini" they write lands in
        // the temporary folder. They must therefore be started after this point.
        QDir::setCurrent(folder.path());
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        runMode = kStandaloneMode;
        // Thirty empty items cover both the device id (item 1) and the address (item 9). The id
        // stays unset, which is why ownEntry expects the all-zero id.
        defineGroup(kNetworkParam, 30, QVariant());
        ParamHandle(kNetworkParam, kAddressItem).store(QStringLiteral("10.0.0.100"));
    }
    void TearDown() override
    {
        // The order matters: each fake's destructor ends its process while the service still
        // exists, the global pointer is cleared before its target is deleted, and the owner widget
        // goes last because the service was built on a raw pointer to it.
        fakes.clear();
        dbusService = nullptr;
        service.reset();
        owner.reset();
        interpreter1.form = nullptr;
        QDir::setCurrent(previousFolder);
        qunsetenv("VORNV_APP_DIR");
    }
    // Replaces the owner widget as well, so an earlier service must already be gone when this is
    // called a second time in one test.
    DBusService &startService()
    {
        owner = std::make_unique<QWidget>();
        owner->resize(200, 100);
        owner->show();
        service = std::make_unique<DBusService>(owner.get());
        dbusService = service.get();
        return *service;
    }
    // Returns once the fake has printed its name. That says nothing about this process having
    // handled its announcement, so callers follow with waitForPeers. The reference stays valid
    // when more fakes are added, because the vector holds pointers. Without an id the argument is
    // left out and the fake announces the all-zero id.
    FakeInstance &startFake(const QString &address, const QString &id = QString())
    {
        QStringList arguments{address, QStringLiteral("5000")};
        if (!id.isEmpty())
            arguments << id;
        fakes.push_back(std::make_unique<FakeInstance>(arguments));
        EXPECT_TRUE(fakes.back()->waitReady());
        return *fakes.back();
    }
    QStringList peerServices() const { return service->peers().services; }
    // A surplus of peers also satisfies this wait, so the tests compare the exact lists
    // afterwards.
    bool waitForPeers(int count)
    {
        return vornvtest::waitFor([this, count] { return service->peers().services.size() >= count; }, 10s);
    }
    // A fake's lists, once it has heard of `count` peers.
    QStringList fakePeers(FakeInstance &fake, int count)
    {
        // Asks the fake again on each poll, because its list grows only as signals reach it. After
        // a timeout the last answer is still returned, so a failed comparison shows what the fake
        // did know.
        QStringList peers;
        vornvtest::waitFor(
            [&] {
                peers = fake.peers();
                return peers.size() >= count;
            },
            10s);
        return peers;
    }
    // Has the form of a FakeInstance::peers entry, "SERVICE ID ADDRESS", and needs a running
    // service for the name.
    QString ownEntry() const { return service->serviceName + QStringLiteral(" 00:00:00:00:00:00:00:00 10.0.0.100"); }

    vornvtest::TempAppFolder folder;
    QString previousFolder;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<DBusService> service;
    std::vector<std::unique_ptr<FakeInstance>> fakes;
};

TEST_F(DBusServiceTest, TwoInstancesLearnEachOtherOnceWhoeverStartsFirst)
{
    for (const bool serviceFirst : {true, false}) {
        SCOPED_TRACE(serviceFirst ? "service first" : "fake first");
        FakeInstance *fake = nullptr;
        if (serviceFirst) {
            startService();
            fake = &startFake(QStringLiteral("10.0.0.1"), QStringLiteral("dev-a"));
        } else {
            fake = &startFake(QStringLiteral("10.0.0.1"), QStringLiteral("dev-a"));
            startService();
        }
        ASSERT_TRUE(waitForPeers(1));
        // The fake announces itself twice, so a list of exactly one entry on each side also shows
        // that a repeat adds no duplicate.
        EXPECT_EQ(fakePeers(*fake, 1), QStringList{ownEntry()});
        const DBusService::Peers peers = service->peers();
        EXPECT_EQ(peers.services, QStringList{fake->serviceName});
        EXPECT_EQ(peers.ids, QStringList{QStringLiteral("dev-a")});
        EXPECT_EQ(peers.addresses, QStringList{QStringLiteral("10.0.0.1")});
        // TearDown runs only after both rounds, so the first round's fake and service are removed
        // here. Otherwise the second round would begin with a service already present.
        fakes.clear();
        dbusService = nullptr;
        service.reset();
    }
}

TEST_F(DBusServiceTest, ThirdInstanceIsAnsweredByBoth)
{
    startService();
    FakeInstance &first = startFake(QStringLiteral("10.0.0.1"));
    // Waiting for the first peer before starting the next fixes the list order that the last check
    // relies on.
    ASSERT_TRUE(waitForPeers(1));
    FakeInstance &third = startFake(QStringLiteral("10.0.0.3"));
    ASSERT_TRUE(waitForPeers(2));
    // The third instance started after both others had announced themselves, so it can know them
    // only through their answers to its own announcement.
    const QStringList thirdKnows = fakePeers(third, 2);
    EXPECT_EQ(thirdKnows.size(), 2);
    EXPECT_TRUE(thirdKnows.contains(ownEntry()));
    EXPECT_TRUE(thirdKnows.contains(first.serviceName + QStringLiteral(" 00:00:00:00:00:00:00:00 10.0.0.1")));
    EXPECT_EQ(fakePeers(first, 2).size(), 2);
    EXPECT_EQ(peerServices(), (QStringList{first.serviceName, third.serviceName}));
}

// A known peer's new announcement replaces its id in place and is not answered.
TEST_F(DBusServiceTest, RepeatedAnnouncementUpdatesInPlaceWithoutAnswer)
{
    // Created before the service, so that it hears the service's announcements from the first one
    // on.
    SignalRecorder recorder;
    startService();
    FakeInstance &first = startFake(QStringLiteral("10.0.0.1"), QStringLiteral("dev-a"));
    startFake(QStringLiteral("10.0.0.2"), QStringLiteral("dev-b"));
    ASSERT_TRUE(waitForPeers(2));
    // The marker follows whatever the service has already sent, so the count taken next is a
    // complete baseline.
    ASSERT_TRUE(recorder.sync());
    const int answers = recorder.announcers.count(service->serviceName);

    EXPECT_EQ(first.command(QStringLiteral("id dev-z")), QStringList{QStringLiteral("ok")});
    // The fake's "ok" only says that the signal was sent. The changed id shows that the service
    // has handled it, and the sync after it would bring in an answer if one had been sent.
    ASSERT_TRUE(vornvtest::waitFor([this] { return service->peers().ids.value(0) == QLatin1String("dev-z"); }, 10s));
    ASSERT_TRUE(recorder.sync());
    EXPECT_EQ(recorder.announcers.count(service->serviceName), answers);
    // The new id stands at index 0, where "dev-a" was, and the second peer keeps its place. Index
    // targets depend on such stable positions.
    EXPECT_EQ(service->peers().ids, (QStringList{QStringLiteral("dev-z"), QStringLiteral("dev-b")}));
    EXPECT_EQ(service->peers().services.value(0), first.serviceName);
}

TEST_F(DBusServiceTest, GdbusReadsAndWritesParameterAttributes)
{
    startService();
    // Four items give the valid indexes 0 to 3, so item 50 below lies outside the group.
    defineGroup(kScratchParam, 4, 0.0);
    const QString name = service->serviceName;
    const auto item = [](int index) { return QString::number(index); };
    const QString attribute = QString::number(kItemAttribute);

    // gdbus prints the reply as a tuple holding an array of variants, so even a single value comes
    // back wrapped in brackets.
    EXPECT_EQ(gdbusCall(name, QStringLiteral("get_param"), {QString::number(kNetworkParam), item(kAddressItem), attribute}),
              QStringLiteral("([<'10.0.0.100'>],)"));
    // An item that does not exist reads as an invalid value, which comes back as 0.
    EXPECT_EQ(gdbusCall(name, QStringLiteral("get_param"), {QString::number(kScratchParam), item(50), attribute}),
              QStringLiteral("([<0>],)"));

    // The value travels as an array of variants too: "[<1.5>]" stores 1.5 in item 2.
    EXPECT_EQ(gdbusCall(name, QStringLiteral("set_param"),
                        {QString::number(kScratchParam), item(2), attribute, QStringLiteral("[<1.5>]")}),
              QStringLiteral("(0,)"));
    EXPECT_DOUBLE_EQ(ParamHandle(kScratchParam, 2).toDouble(), 1.5);
    // An empty array needs the "@av" prefix, because gdbus cannot infer an element type from "[]".
    // The call still answers 0 and the item reads 0.0 afterwards.
    EXPECT_EQ(gdbusCall(name, QStringLiteral("set_param"),
                        {QString::number(kScratchParam), item(3), attribute, QStringLiteral("@av []")}),
              QStringLiteral("(0,)"));
    EXPECT_DOUBLE_EQ(ParamHandle(kScratchParam, 3).toDouble(), 0.0);
}

// The script runs from the form's queued signal after the call has returned; a key outside the
// application folder runs nothing.
TEST_F(DBusServiceTest, CallParseAnswersBeforeTheScriptRuns)
{
    folder.writeFile(QStringLiteral("/env/remote"), "#500=#500+1\n");
    QtCustomForm form(1, QString(), WId(0), nullptr);
    // Keeps the form's own timer work out of the test while the event loop spins.
    form.formTimer->stop();
    interpreter1.form = &form;
    ParamHandle(500).store(0);
    startService();

    // A direct call spins no event loop in between, so #500 must still be 0 on return. The wait
    // lets the queued signal through and the script raises it to 1; the gdbus call below raises it
    // to 2.
    EXPECT_TRUE(service->call_parse(0, QStringLiteral("/env/remote")));
    EXPECT_EQ(ParamHandle(500).toInt(), 0);
    ASSERT_TRUE(vornvtest::waitFor([] { return ParamHandle(500).toInt() == 1; }));

    EXPECT_EQ(gdbusCall(service->serviceName, QStringLiteral("call_parse"), {QStringLiteral("0"), QStringLiteral("'/env/remote'")}),
              QStringLiteral("(true,)"));
    ASSERT_TRUE(vornvtest::waitFor([] { return ParamHandle(500).toInt() == 2; }));

    // The first key climbs out of the folder and the second lacks the leading slash. Over the bus
    // both come back as errors, not as a plain false.
    for (const QString &key : {QStringLiteral("/../escaped"), QStringLiteral("env/remote")})
        EXPECT_TRUE(gdbusCall(service->serviceName, QStringLiteral("call_parse"), {QStringLiteral("0"), "'" + key + "'"})
                        .startsWith(QLatin1String("error:")))
            << key.toStdString();
    EXPECT_FALSE(service->call_parse(3, QStringLiteral("/../escaped")));
    // Gives a script queued by mistake the chance to run, so that the unchanged 2 means something.
    QCoreApplication::processEvents();
    EXPECT_EQ(ParamHandle(500).toInt(), 2);
}

// Targets: a device id first, then an address, or an index; unknown ones fail without a call.
TEST_F(DBusServiceTest, ClientOperationsResolveTheirTargets)
{
    startService();
    // The target -1 stands for every peer and succeeds even when there are none, whereas index 0
    // fails on an empty list.
    EXPECT_TRUE(service->remoteCallParse(-1, 0, QStringLiteral("/env/none")));
    EXPECT_FALSE(service->remoteCallParse(0, 0, QStringLiteral("/env/none")));
    startFake(QStringLiteral("10.0.0.1"), QStringLiteral("dev-a"));
    startFake(QStringLiteral("dev-a"), QStringLiteral("dev-b"));  // its address is the other's id
    ASSERT_TRUE(waitForPeers(2));

    const struct {
        QVariant target;
        QVariant address;  // #1008 item 9 of the peer reached, or -1
    } rows[] = {
        {QStringLiteral("dev-a"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("dev-b"), QStringLiteral("dev-a")},
        {QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.1")},
        {QStringLiteral("nobody"), -1},
        {1, QStringLiteral("dev-a")},
        {2, -1},
        {-1, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.target.toString().toStdString());
        EXPECT_EQ(service->remoteGetParam(row.target, kNetworkParam, kAddressItem, kItemAttribute), row.address);
    }

    // Writes through the address and reads back through index 0, so both kinds of target must lead
    // to the same fake.
    EXPECT_EQ(service->remoteSetParam(QStringLiteral("10.0.0.1"), kNetworkParam, kDeviceIdItem, kItemAttribute,
                                      QStringLiteral("dev-c")),
              0);
    EXPECT_EQ(service->remoteGetParam(0, kNetworkParam, kDeviceIdItem, kItemAttribute), QVariant(QStringLiteral("dev-c")));
    EXPECT_EQ(service->remoteSetParam(2, kNetworkParam, kDeviceIdItem, kItemAttribute, 1), -1);
    // Unlike a script call, a write to -1 is refused.
    EXPECT_EQ(service->remoteSetParam(-1, kNetworkParam, kDeviceIdItem, kItemAttribute, 1), -1);
    EXPECT_TRUE(service->remoteCallParse(QStringLiteral("dev-b"), 0, QStringLiteral("/env/none")));
    EXPECT_TRUE(service->remoteCallParse(-1, 0, QStringLiteral("/env/none")));
    EXPECT_FALSE(service->remoteCallParse(QStringLiteral("nobody"), 0, QStringLiteral("/env/none")));

    // The script interpreters' remote hooks are these operations.
    EXPECT_EQ(interpreter1.getRemoteParam({QStringLiteral("dev-b"), kNetworkParam, kAddressItem, kItemAttribute}),
              QVariant(QStringLiteral("dev-a")));
    // The hooks take the target and the arguments as one list. Script calls report 1 or 0 where
    // the service reports true or false; a failed write stays -1.
    EXPECT_EQ(interpreter1.setRemoteParam({QStringLiteral("nobody"), kNetworkParam, 0, 0, 1}), -1);
    EXPECT_EQ(interpreter1.callRemoteParser({-1, 0, QStringLiteral("/env/none")}), 1);
}

TEST_F(DBusServiceTest, RemoteHooksWithoutTheServiceFail)
{
    dbusService = nullptr;
    // With the service present and no peers, the target -1 would succeed. Without the service it
    // fails like the rest.
    EXPECT_EQ(interpreter2.callRemoteParser({-1, 0, QStringLiteral("/env/none")}), 0);
    EXPECT_EQ(interpreter2.setRemoteParam({0, kScratchParam, -1, 0, 1}), -1);
    EXPECT_EQ(interpreter2.getRemoteParam({0, kScratchParam, -1, 0}), QVariant(-1));
}

// Announcements count only from the connection that owns the announced name.
TEST_F(DBusServiceTest, SignalsForANameTheSenderDoesNotOwnChangeNothing)
{
    startService();
    FakeInstance &fake = startFake(QStringLiteral("10.0.0.1"));
    ASSERT_TRUE(waitForPeers(1));

    const QString intruderName = QStringLiteral("intruder");
    {
        // A separate connection has a unique bus name of its own and owns neither of the names it
        // announces below.
        QDBusConnection intruder = QDBusConnection::connectToBus(QDBusConnection::SessionBus, intruderName);
        QDBusMessage close = QDBusMessage::createSignal(QStringLiteral("/pelq/path"), QStringLiteral("com.pelq.public"),
                                                        QStringLiteral("close_service"));
        // If this were accepted, the live fake would vanish from the peer list; the second signal
        // would add a peer that does not exist.
        close << fake.serviceName;
        intruder.send(close);
        QDBusMessage impostor = QDBusMessage::createSignal(
            QStringLiteral("/pelq/path"), QStringLiteral("com.pelq.public"), QStringLiteral("register_service"));
        impostor << QStringLiteral("com.pelq1.service") << QStringLiteral("dev-x") << QStringLiteral("10.9.9.9");
        intruder.send(impostor);
        // The daemon has routed both signals once it answers a later call.
        intruder.interface()->isServiceRegistered(fake.serviceName);
    }
    // The inner block has dropped its reference by now, so the connection really closes here.
    QDBusConnection::disconnectFromBus(intruderName);
    SignalRecorder recorder;
    // The forged signals were routed before this marker, so after the sync and one round of events
    // the service has had them.
    ASSERT_TRUE(recorder.sync());
    QCoreApplication::processEvents();
    EXPECT_EQ(peerServices(), QStringList{fake.serviceName});

    // The counterpart: the same close signal sent by the name's owner does remove the peer.
    EXPECT_EQ(fake.command(QStringLiteral("close")), QStringList{QStringLiteral("closed")});
    EXPECT_TRUE(vornvtest::waitFor([this] { return peerServices().isEmpty(); }, 10s));
}

TEST_F(DBusServiceTest, CallersOfAnotherUserAreRefused)
{
    // Makes each caller appear to belong to user 987654, and is installed before any fake starts.
    // The test relies on not running as that user itself.
    startService().setUidSource([](const QString &) { return qint64(987654); });
    EXPECT_TRUE(gdbusCall(service->serviceName, QStringLiteral("get_param"), {QStringLiteral("1008"), QStringLiteral("9"), QStringLiteral("13")})
                    .startsWith(QLatin1String("error:")));
    FakeInstance &fake = startFake(QStringLiteral("10.0.0.1"));
    // The fake has now announced itself at start and once more here, and neither announcement may
    // add it.
    EXPECT_EQ(fake.command(QStringLiteral("id dev-q")), QStringList{QStringLiteral("ok")});
    SignalRecorder recorder;
    ASSERT_TRUE(recorder.sync());
    QCoreApplication::processEvents();
    EXPECT_TRUE(peerServices().isEmpty());
}

} // namespace
