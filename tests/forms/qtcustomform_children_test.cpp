// Embedded child instances on the offscreen platform: the child is a shell script that records
// its arguments and writes "ID.ini" like a real instance, or a program that fails or ends at
// once. Real windows and the bus are exercised by the bus tests (tests/link/bus).
#include "formfixture.h"

#include "forms/childinstancebuiltins.h"
#include "forms/childprogram.h"
#include "forms/constants.h"
#include "platform/messagebox.h"
#include "script/hostfunctiontable.h"
#include "view3d/viewbuildswitches.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLayout>
#include <QTabWidget>

using namespace formtest;

namespace {

using ::kCloseRequestParam;
using ::kDevicePortsParam;
using ::kDeviceStatesParam;

const QString kNotConnected = QStringLiteral("未联机");
const QString kConnected = QStringLiteral("联机");
constexpr int kMainForm = 1;  // the main form of interpreter1

// Records its arguments, writes the window id 4242 and stays until it is closed.
const QByteArray kScriptChild = "#!/bin/sh\n"
                                "printf '%s\\n' \"$@\" > child-args.txt\n"
                                "printf '[General]\\nT1=4242\\n' > ID.ini\n"
                                "exec sleep 60\n";

QList<UiWidget> containerScreen()
{
    return {{QStringLiteral("QTableWidget"), QStringLiteral("deviceTable"), QString(),
             QStringLiteral("<property name=\"rowCount\"><number>3</number></property>"
                            "<property name=\"columnCount\"><number>2</number></property>")},
            {QStringLiteral("QTabWidget"), QStringLiteral("appContainer"), QString(), QString()}};
}

class ChildInstanceTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        runMode = kContainerMode;
        defineGroup(kDiscoveredParam, 3, QString());
        defineGroup(kDevicePortsParam, 3, QString());
        defineGroup(kDeviceStatesParam, 3, kNotConnected);
        for (int row = 0; row < 3; ++row) {
            setItem(kDiscoveredParam, row, QStringLiteral("10.0.0.%1").arg(row + 1));
            setItem(kDevicePortsParam, row, QString::number(5000 + row));
        }
        scriptChild = folder.writeFile(QStringLiteral("/child.sh"), kScriptChild);
        QFile::setPermissions(scriptChild, QFile::permissions(scriptChild) | QFileDevice::ExeUser);
        useChild(scriptChild);
    }
    void TearDown() override
    {
        setChildProgramPath(ownExecutablePath);
        setMessageBoxResponder({});
        runMode = kStandaloneMode;
        FormTest::TearDown();
    }
    void useChild(const QString &program)
    {
        setChildProgramPath([this, program] {
            ++starts;
            return program;
        });
    }
    static void setItem(int number, int item, const QVariant &value) { ParamHandle(number, item).store(value); }
    static QString state(int row) { return ParamHandle(kDeviceStatesParam, row).toString(); }

    QtCustomForm *makeContainer(bool labels = true)
    {
        QtCustomForm *form = makeForm(kMainForm, containerScreen());
        if (labels) {
            for (int row = 0; row < 3; ++row)
                form->deviceTable->setCellWidget(row, 0, new QLabel(QStringLiteral("10.0.0.%1").arg(row + 1)));
        }
        return form;
    }
    QString childArguments() const
    {
        QFile file(folder.filePath(QStringLiteral("child-args.txt")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    QString scriptChild;
    int starts = 0;
};

// The offscreen platform wraps no foreign window, so the start ends as a failed one here; the
// bus tests embed a real window.
TEST_F(ChildInstanceTest, DeviceTableStartRunsTheChildWithAddressAndPort)
{
    QtCustomForm *form = makeContainer();
    form->startDeviceTableChild(1);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(childArguments(), QStringLiteral("10.0.0.2\n5001\n"));
    EXPECT_EQ(state(1), kNotConnected);
    EXPECT_TRUE(form->childProcesses.isEmpty());
    EXPECT_EQ(form->appContainer->count(), 0);
}

// A row already connected only shows its tab; the tab text may carry a suffix.
TEST_F(ChildInstanceTest, ConnectedRowSwitchesToItsTabWithoutStartingAChild)
{
    QtCustomForm *form = makeContainer();
    form->appContainer->addTab(new QWidget, QStringLiteral("10.0.0.1"));
    form->appContainer->addTab(new QWidget, QStringLiteral("10.0.0.2(ready)"));
    form->appContainer->setCurrentIndex(0);
    setItem(kDeviceStatesParam, 1, kConnected);
    setItem(kDeviceStatesParam, 2, kConnected);

    form->startDeviceTableChild(1);
    EXPECT_EQ(form->appContainer->currentIndex(), 1);
    form->startDeviceTableChild(2);  // no tab of that address
    EXPECT_EQ(form->appContainer->currentIndex(), 1);
    EXPECT_EQ(starts, 0);
}

TEST_F(ChildInstanceTest, StartNeedsALabelInColumnZero)
{
    QtCustomForm *form = makeContainer(false);
    form->startDeviceTableChild(0);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(state(0), kNotConnected);
    EXPECT_EQ(form->appContainer->count(), 0);
}

// A child that fails to start or ends before it names its window leaves no entry, no tab and
// the row not connected, without waiting for the limit.
TEST_F(ChildInstanceTest, ChildWithoutWindowLeavesNothingAndTheRowNotConnected)
{
    const struct {
        const char *name;
        QString program;
    } rows[] = {
        {"missing program", folder.filePath(QStringLiteral("no-such-program"))},
        {"ends at once", QStringLiteral("/bin/true")},
        {"fails at once", QStringLiteral("/bin/false")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QtCustomForm *form = makeContainer();
        useChild(row.program);
        QElapsedTimer clock;
        clock.start();
        form->startDeviceTableChild(0);
        EXPECT_LT(clock.elapsed(), 10000);
        EXPECT_EQ(state(0), kNotConnected);
        EXPECT_EQ(form->appContainer->count(), 0);
        EXPECT_TRUE(form->childWindowIds.isEmpty());
        EXPECT_TRUE(form->childProcesses.isEmpty());
        EXPECT_TRUE(form->childContainers.isEmpty());
    }
}

// Three children; the close of the second removes entry 1 and tab 1 and keeps the others in step.
TEST_F(ChildInstanceTest, CloseChildInstanceRemovesOnlyTheNamedChild)
{
    QtCustomForm *form = makeContainer();
    for (int j = 0; j < 3; ++j) {
        auto *page = new QWidget;
        form->childWindowIds.append(quint64(100 + j));
        form->childProcesses.append(QPointer<QProcess>());
        form->childContainers.append(page);
        form->appContainer->addTab(page, QStringLiteral("child %1").arg(j));
    }
    QWidget *third = form->childContainers[2];

    EXPECT_FALSE(form->closeChildInstance(QStringLiteral("com.pelq999.service")));
    EXPECT_EQ(form->childWindowIds.size(), 3);
    EXPECT_TRUE(form->closeChildInstance(QStringLiteral("com.pelq101.service")));
    EXPECT_EQ(form->childWindowIds, (QList<quint64>{100, 102}));
    ASSERT_EQ(form->childContainers.size(), 2);
    EXPECT_EQ(form->childContainers[1].data(), third);
    ASSERT_EQ(form->appContainer->count(), 2);
    EXPECT_EQ(form->appContainer->widget(1), third);
    EXPECT_EQ(form->childProcesses.size(), 2);
}

// The close button only posts a request; outside the container nothing is asked.
TEST_F(ChildInstanceTest, AppClosePostsTheRequestOnYesOnlyInTheContainer)
{
    const struct {
        const char *name;
        int mode;
        QMessageBox::StandardButton answer;
        int items;
        bool asked;
        QVariant index;
        QVariant posted;
    } rows[] = {
        {"standalone", kStandaloneMode, QMessageBox::Yes, 2, false, 0, 0},
        {"child", kChildMode, QMessageBox::Yes, 2, false, 0, 0},
        {"container, No", kContainerMode, QMessageBox::No, 2, true, 0, 0},
        {"container, Yes", kContainerMode, QMessageBox::Yes, 2, true, 2, 1},
        {"container, too few items", kContainerMode, QMessageBox::Yes, 1, true, 0, QVariant()},
    };
    QtCustomForm *form = makeContainer();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        runMode = row.mode;
        defineGroup(kCloseRequestParam, row.items, 0);
        int asked = 0;
        setMessageBoxResponder([&asked, &row](MessageBoxKind, const QString &, const QString &text) {
            ++asked;
            EXPECT_EQ(text, QStringLiteral("Are you sure you want to quit?"));
            return row.answer;
        });
        form->AppClose(2);
        EXPECT_EQ(asked, row.asked ? 1 : 0);
        EXPECT_EQ(ParamHandle(kCloseRequestParam, 0).value(), row.index);
        EXPECT_EQ(ParamHandle(kCloseRequestParam, 1).value(), row.posted);
    }
}

// "app" starts the child with every evaluated argument, "addSlaveCard" with all but the first,
// which names the page that becomes current; a child instance starts nothing.
TEST_F(ChildInstanceTest, WidgetMethodsStartTheChildWithTheirArguments)
{
    QtCustomForm *form = makeContainer();
    auto *first = new QWidget;
    form->appContainer->addTab(first, QStringLiteral("a"));
    form->appContainer->addTab(new QWidget, QStringLiteral("b"));

    HostCall call;
    call.form = form;
    call.widget = form->appContainer;
    call.widgetParam = QStringLiteral("1<<\"10.0.0.9\"<<6001");
    QVariant result(-1);
    tabWidgetAddSlaveCard(call, result);
    EXPECT_EQ(result, QVariant(-1));
    EXPECT_EQ(childArguments(), QStringLiteral("10.0.0.9\n6001\n"));
    EXPECT_EQ(form->appContainer->currentIndex(), 1);

    call.widget = first;
    call.widgetParam = QStringLiteral("\"10.0.0.8\"<<6000+2<<\"/env/main-x\"");
    result = 0;
    widgetAppMethod(call, result);
    EXPECT_EQ(result, QVariant(0));
    EXPECT_EQ(childArguments(), QStringLiteral("10.0.0.8\n6002\n/env/main-x\n"));

    call.widget = form->appContainer;
    call.widgetParam = QStringLiteral("7<<10.0.0.7<<6003");  // no such page
    tabWidgetAddSlaveCard(call, result);
    runMode = kChildMode;
    call.widgetParam = QStringLiteral("0<<10.0.0.7<<6003");
    tabWidgetAddSlaveCard(call, result);
    EXPECT_EQ(starts, 2);
    EXPECT_EQ(form->appContainer->currentIndex(), 1);
}

} // namespace
