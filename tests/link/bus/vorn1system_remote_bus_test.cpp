// The machine interpreter's remote calls between real processes on a private session bus:
// unregistered targets fail, and a call made while the run is being paused still goes out.
#include "busfixture.h"

#include "interp/language/support/programrunfixture.h"
#include "link/dbusservice.h"
#include "machine/vorn1system.h"
#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFile>
#include <QWidget>
#include <memory>

using namespace bustest;

namespace {

// Checks the remote calls of machineSystem, which pass through the global dbusService to a peer on
// the bus. SetUp builds the machine's parameter groups and a service in this process; only the
// pause test adds a fake instance as the peer. machineSystem outlives each test, so what a test
// queues in it has to be cleared in TearDown.
constexpr int kDeviceIdItem = 1;
constexpr int kAddressItem = 9;
constexpr int kItemAttribute = 13;

class MachineRemote : public ::testing::Test {
protected:
    void SetUp() override
    {
        VORNV_REQUIRE_SESSION_BUS();
        // The reset comes first, because the calls after it fill the table that the tests use.
        vornvtest::resetParamTable();
        machineSystem.defineMachineGroups();
        programrun::configureParameters();
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        runMode = kStandaloneMode;
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            // Thirty items make the device id (1) and the address (9) valid indexes. The lock ends
            // with this block, before the store below.
            resizeParamGroup(kNetworkParam, 30);
        }
        ParamHandle(kNetworkParam, kAddressItem).store(QStringLiteral("10.0.0.100"));
        owner = std::make_unique<QWidget>();
        owner->resize(200, 100);
        owner->show();
        service = std::make_unique<DBusService>(owner.get());
        dbusService = service.get();
    }
    void TearDown() override
    {
        // Takes back the planning state and the queued marker of the pause test, which would
        // otherwise reach the next test. The table reset at the end does the same for the pause
        // flag.
        machineSystem.planningActive = false;
        machineSystem.clearSegments();
        fake.reset();
        dbusService = nullptr;
        service.reset();
        owner.reset();
        QDir::setCurrent(previousFolder);
        qunsetenv("VORNV_APP_DIR");
        vornvtest::resetParamTable();
    }

    vornvtest::TempAppFolder folder;
    QString previousFolder;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<DBusService> service;
    std::unique_ptr<FakeInstance> fake;
};

TEST_F(MachineRemote, UnregisteredTargetsFail)
{
    // Failure has two forms: -1 for reading and writing, 0 for a script call.
    EXPECT_EQ(machineSystem.getRemoteParam({QStringLiteral("nobody"), kNetworkParam, kAddressItem, kItemAttribute}),
              QVariant(-1));
    EXPECT_EQ(machineSystem.setRemoteParam({QStringLiteral("nobody"), kNetworkParam, kAddressItem, kItemAttribute, 1}),
              -1);
    EXPECT_EQ(machineSystem.callRemoteParser({QStringLiteral("nobody"), 0, QStringLiteral("/env/none")}), 0);
    EXPECT_EQ(machineSystem.callRemoteParser({-1, 0, QStringLiteral("/env/none")}), 1) << "every peer, none here";
}

TEST_F(MachineRemote, CallWhileTheRunIsBeingPausedStillGoesOut)
{
    fake = std::make_unique<FakeInstance>(QStringList{QStringLiteral("10.0.0.1"), QStringLiteral("5000"),
                                                      QStringLiteral("dev-a")});
    ASSERT_TRUE(fake->waitReady());
    // "dev-a" is looked up in the service's peer list, so the call below would fail if it came
    // before the announcement.
    ASSERT_TRUE(vornvtest::waitFor([this] { return service->peers().services.size() >= 1; }, 10s));
    // A queued block marker and a pause: the planner synchronisation reports the pause.
    machineSystem.planningActive = true;
    PARSELIST *marker = machineSystem.appendSegment();
    ASSERT_NE(marker, nullptr);
    marker->segmentType = 2;
    vornvtest::setItem(kRunFlagsParam, kPauseItem, true);
    // Confirms the precondition: with the marker queued and the pause flag set, synchronising
    // reports -2. Without this check the calls below could pass with no pause in effect.
    ASSERT_EQ(machineSystem.flushSmallSegments(true), -2);

    // The result must be 0 although the run is pausing, so the call may not be given up because of
    // that -2.
    EXPECT_EQ(machineSystem.setRemoteParam({QStringLiteral("dev-a"), kNetworkParam, kDeviceIdItem, kItemAttribute,
                                            QStringLiteral("dev-c")}),
              0);
    // Reads through index 0, the only peer, and so proves that the value arrived in the other
    // process and was not merely reported as sent.
    EXPECT_EQ(machineSystem.getRemoteParam({0, kNetworkParam, kDeviceIdItem, kItemAttribute}),
              QVariant(QStringLiteral("dev-c")));
}

} // namespace
