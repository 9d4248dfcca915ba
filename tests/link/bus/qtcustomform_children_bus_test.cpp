// A container form with fake children: real windows embedded in tabs, removed again when the
// child announces its close on the bus; the last one resets and closes the container.
#include "busfixture.h"

#include "forms/childprogram.h"
#include "forms/constants.h"
#include "forms/formfixture.h"
#include "link/dbusservice.h"
#include "view3d/viewbuildswitches.h"

#include <QLabel>
#include <QTabWidget>
#include <QWindow>

using namespace bustest;
using namespace formtest;

namespace {

using ::kCloseRequestParam;
using ::kDevicePortsParam;
using ::kDeviceStatesParam;

// Runs a container form whose children are real fake-instance processes.
// startDeviceTableChild(row) starts the program for that row and embeds its window as a tab; a
// "close" written to the child then makes it announce its end on the bus, upon which the form
// drops the tab, process, window id and container. Row n takes its address, port and state from
// item n of three parameter groups. The owner widget of the service stands for the container's
// main window, so its hiding shows that the container has closed.
const QString kNotConnected = QStringLiteral("未联机");
const QString kConnected = QStringLiteral("联机");
constexpr int kMainForm = 1;  // the main form of interpreter1

class ContainerTest : public FormTest {
protected:
    void SetUp() override
    {
        VORNV_REQUIRE_SESSION_BUS();
        FormTest::SetUp();
        runMode = kContainerMode;
        defineGroup(kDiscoveredParam, 3, QString());
        defineGroup(kDevicePortsParam, 3, QString());
        // Starting from the not-connected text lets a test see the state change for a row whose
        // child came up.
        defineGroup(kDeviceStatesParam, 3, kNotConnected);
        // The address is also the fake's first argument, so row 2 yields a child that exits at
        // once.
        const QStringList addresses{QStringLiteral("10.0.0.1"), QStringLiteral("10.0.0.2"), QStringLiteral("exit-now")};
        for (int row = 0; row < 3; ++row) {
            ParamHandle(kDiscoveredParam, row).store(addresses[row]);
            ParamHandle(kDevicePortsParam, row).store(QString::number(5000 + row));
        }
        // The script counts its runs in #500: 0 while a child remains, 1 once the last has left.
        folder.writeFile(QStringLiteral("/env_container/reset"), "#500=#500+1\n");
        ParamHandle(500).store(0);
        // The form would otherwise start its regular program. This has to be set before any child
        // is started, and TearDown puts ownExecutablePath back.
        setChildProgramPath([] { return QStringLiteral(VORNV_FAKE_INSTANCE); });

        form = makeForm(kMainForm, {{QStringLiteral("QTableWidget"), QStringLiteral("deviceTable"), QString(),
                                         QStringLiteral("<property name=\"rowCount\"><number>3</number></property>"
                                                        "<property name=\"columnCount\"><number>2</number></property>")},
                                        {QStringLiteral("QTabWidget"), QStringLiteral("appContainer"), QString(), QString()}});
        // The table takes ownership of the labels.
        for (int row = 0; row < 3; ++row)
            form->deviceTable->setCellWidget(row, 0, new QLabel(addresses[row]));
        interpreter1.form = form;
        owner = std::make_unique<QWidget>();
        owner->show();
        service = std::make_unique<DBusService>(owner.get());
        dbusService = service.get();
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. A null service then means that the base
        // fixture was not set up either, so there is nothing to undo.
        if (!service)
            return;
        dbusService = nullptr;
        service.reset();
        owner.reset();
        interpreter1.form = nullptr;
        setChildProgramPath(ownExecutablePath);
        runMode = kStandaloneMode;
        FormTest::TearDown();
    }
    // Tells the child of tab `tab` to announce its close and end.
    void closeChild(int tab) { form->childProcesses.value(tab)->write("close\n"); }
    // Waits for the exact count, unlike the wait in the service tests, because peers also leave
    // here.
    bool waitForPeers(int count)
    {
        return vornvtest::waitFor([this, count] { return service->peers().services.size() == count; }, 10s);
    }

    QtCustomForm *form = nullptr;
    std::unique_ptr<QWidget> owner;
    std::unique_ptr<DBusService> service;
};

TEST_F(ContainerTest, ChildrenAreEmbeddedAndLeaveWithTheirCloseAnnouncement)
{
    form->startDeviceTableChild(0);
    form->startDeviceTableChild(1);
    // No wait is needed before this check: startDeviceTableChild returns only after the child is
    // embedded.
    ASSERT_EQ(form->appContainer->count(), 2);
    EXPECT_EQ(form->appContainer->tabText(0), QStringLiteral("10.0.0.1"));
    EXPECT_EQ(form->appContainer->tabText(1), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(form->appContainer->currentIndex(), 1);
    EXPECT_EQ(ParamHandle(kDeviceStatesParam, 0).toString(), kConnected);
    ASSERT_EQ(form->childWindowIds.size(), 2);
    ASSERT_EQ(form->childContainers.size(), 2);
    ASSERT_TRUE(waitForPeers(2));
    // The bus name is built from the child's window id; an id of 42, for example, gives
    // "com.pelq42.service". This ties each tab to its peer.
    const QString second = QStringLiteral("com.pelq%1.service").arg(form->childWindowIds[1]);
    EXPECT_TRUE(service->peers().services.contains(second));
    // Kept to show that the same container widget moves from index 1 to index 0, and is not
    // rebuilt, when the first child leaves.
    QWidget *secondContainer = form->childContainers[1];

    closeChild(0);
    ASSERT_TRUE(vornvtest::waitFor([this] { return form->appContainer->count() == 1; }, 10s));
    EXPECT_EQ(service->peers().services, QStringList{second});
    EXPECT_EQ(form->appContainer->tabText(0), QStringLiteral("10.0.0.2"));
    EXPECT_EQ(form->childContainers.value(0).data(), secondContainer);
    EXPECT_EQ(form->childProcesses.size(), 1);
    // One child is left, so the container must stay open and the reset script must not have run.
    EXPECT_TRUE(owner->isVisible());
    EXPECT_EQ(ParamHandle(500).toInt(), 0);

    // The lists have closed up, so index 0 now means the second child.
    closeChild(0);
    // Closing comes at the end of the sequence, so the script count and the empty lists can be
    // checked without further waits.
    ASSERT_TRUE(vornvtest::waitFor([this] { return !owner->isVisible(); }, 10s));
    EXPECT_EQ(ParamHandle(500).toInt(), 1);
    EXPECT_EQ(form->appContainer->count(), 0);
    EXPECT_TRUE(form->childWindowIds.isEmpty());
}

// The reset script may start a machine program; the container closes once it has stopped.
TEST_F(ContainerTest, LastChildClosesTheContainerOnceTheMachineIsIdle)
{
    defineGroup(kRunFlagsParam, 23, false);
    // The run request is set directly, since the reset script here only counts. It must be on
    // before the child leaves.
    ParamHandle(kRunFlagsParam, kRunRequestItem).store(true);
    form->startDeviceTableChild(0);
    ASSERT_EQ(form->appContainer->count(), 1);
    ASSERT_TRUE(waitForPeers(1));
    closeChild(0);
    ASSERT_TRUE(vornvtest::waitFor([this] { return form->appContainer->count() == 0; }, 10s));
    // This wait is meant to time out: the tab is gone, yet for 300 ms of running events the owner
    // has to stay visible.
    EXPECT_FALSE(vornvtest::waitFor([this] { return !owner->isVisible(); }, 300ms));
    // Nothing else is triggered after this store, so the container has to notice the cleared
    // request by itself.
    ParamHandle(kRunFlagsParam, kRunRequestItem).store(false);
    EXPECT_TRUE(vornvtest::waitFor([this] { return !owner->isVisible(); }, 5s));
}

TEST_F(ContainerTest, ChildThatEndsAtOnceLeavesTheRowNotConnected)
{
    QElapsedTimer clock;
    clock.start();
    form->startDeviceTableChild(2);
    // Shows that the start gives up on a child that has already exited instead of waiting on for
    // its window.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(ParamHandle(kDeviceStatesParam, 2).toString(), kNotConnected);
    EXPECT_EQ(form->appContainer->count(), 0);
    // A failed start must leave no entry behind, because the lists are indexed in step with the
    // tabs.
    EXPECT_TRUE(form->childProcesses.isEmpty());
    EXPECT_TRUE(form->childWindowIds.isEmpty());
}

} // namespace
