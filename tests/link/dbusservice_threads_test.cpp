// The bus service's peer lists change on the GUI thread while the machine interpreter's
// program thread resolves targets. No bus is reachable here, so every call that gets past
// the target fails, with the failure values.
#include "link/dbusservice.h"
#include "param/runmode.h"
#include "support/testsupport.h"

#include <QTemporaryDir>
#include <QWidget>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Both threads use the bus connection (announcements here, calls there), whose last error
// every use assigns.
TEST(DBusServiceThreadsTest, PeerListsChangeWhileAnotherThreadResolvesTargets)
{
    QTemporaryDir noBus;
    qputenv("DBUS_SESSION_BUS_ADDRESS", QFile::encodeName(QStringLiteral("unix:path=") + noBus.path() + "/bus"));
    runMode = kStandaloneMode;
    QWidget owner;
    DBusService service(&owner);

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> calls{0};
    std::thread reader([&] {
        while (!stop.load()) {
            failures += service.remoteGetParam(QStringLiteral("dev-1"), 1008, 9, 13) == QVariant(-1) ? 1 : 0;
            failures += service.remoteSetParam(0, 100, -1, 0, 1.5) == -1 ? 1 : 0;
            failures += service.remoteCallParse(QStringLiteral("10.0.0.1"), 0, QStringLiteral("/env/x")) ? 0 : 1;
            service.remoteCallParse(-1, 0, QStringLiteral("/env/x"));
            calls += 3;
        }
    });
    for (int round = 0; round < 400; ++round) {
        service.register_remote_service(QStringLiteral("com.peer%1.service").arg(round),
                                        QStringLiteral("dev-%1").arg(round % 3), QStringLiteral("10.0.0.1"));
        if (round % 2 == 1)
            service.close_remote_service(QStringLiteral("com.peer%1.service").arg(round - 1));
    }
    vornvtest::waitFor([&] { return calls.load() >= 30; });
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), calls.load());
    const DBusService::Peers peers = service.peers();
    EXPECT_EQ(peers.services.size(), 200);
    EXPECT_EQ(peers.ids.size(), 200);
    EXPECT_EQ(peers.addresses.size(), 200);
    EXPECT_EQ(peers.services.value(0), QStringLiteral("com.peer1.service"));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

} // namespace
