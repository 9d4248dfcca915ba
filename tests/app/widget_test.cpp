/*
 * Drives the main window one tick at a time and checks what a tick does with form requests,
 * backups and closing. A test writes a small form file, raises formRequest on an interpreter or on
 * machineSystem, and calls timerTimeOut, which builds the form through the fake form access and
 * shows it in the window or a dialog. Message boxes go to a responder that returns a preset
 * answer, so no test waits for a user. The interpreters, systemParam, runMode and appClosing are
 * globals that outlive a test, so SetUp gives them a known start.
 */
#include "param/paramgroups.h"
#include "script/hostfunctiontable.h"
#include "script/loadingdialog.h"
#include "script/qtexecute.h"
#include "param/runmode.h"
#include "param/settingsfiles.h"
#include "param/systemparam.h"
#include "app/widget.h"
#include "machine/vorn1system.h"
#include "platform/messagebox.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Forms of the tests: the ".ui" file holds "title|policy|width|height|children", and the
// form's root widget carries them.
RuntimeFormAccess testForms()
{
    RuntimeFormAccess access;
    access.create = [](int, const QString &uiFile, WId, QWidget *parent) -> QWidget * {
        QFile file(uiFile);
        // A file that cannot be opened gives a null form; the tests for a missing form rely on
        // this by naming none.ui.
        if (!file.open(QIODevice::ReadOnly))
            return nullptr;
        const QStringList fields = QString::fromUtf8(file.readAll()).split(QLatin1Char('|'));
        auto *form = new QWidget(parent);
        // The root is a child of the form, so findChild reaches it by name and it is destroyed
        // along with the form.
        auto *root = new QWidget(form);
        root->setObjectName(QStringLiteral("root"));
        root->setWindowTitle(fields.value(0));
        const auto policy = fields.value(1) == QLatin1String("fixed") ? QSizePolicy::Fixed : QSizePolicy::Expanding;
        root->setSizePolicy(policy, policy);
        // The defaults apply when the file has fewer fields: "main|expanding" gives 400 by 300,
        // "main|fixed|800|600" gives 800 by 600.
        root->resize(fields.value(2, QStringLiteral("400")).toInt(), fields.value(3, QStringLiteral("300")).toInt());
        // The flag travels as a dynamic property that hasEmbeddedChildren reads back; a file
        // without a fifth field means no children.
        form->setProperty("children", fields.value(4) == QLatin1String("1"));
        return form;
    };
    access.rootWidget = [](QWidget *form) { return form ? form->findChild<QWidget *>(QStringLiteral("root")) : nullptr; };
    access.hasEmbeddedChildren = [](QWidget *form) { return form && form->property("children").toBool(); };
    return access;
}

// Qt delivers deferred deletes from a running event loop, which these tests do not have, so the
// events are pushed through by hand.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Fixture whose temporary folder serves as both application folder and working directory, so form
// files, backups and ID.ini stay inside it.
class WidgetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        runMode = kStandaloneMode;
        appClosing = false;
        {
            // The block ends the lock before a window exists. resizeParamGroup is called with
            // paramMutex held, so it must not lock that non-recursive mutex itself.
            std::lock_guard<std::mutex> lock(paramMutex);
            for (SystemParamStruct &record : systemParam)
                record = SystemParamStruct();
            // The loop above emptied the records, so these groups need their items back before a
            // test indexes them, as with itemversion[3] of record 319.
            resizeParamGroup(9992, 4);
            resizeParamGroup(9980, 7);
            resizeParamGroup(319, 23);
            systemParam[0].title = QStringLiteral("零号参数");
            systemParam[1008].title = QStringLiteral("网络配置");
        }
        // A request left raised by an earlier test would be served by the first tick of the next
        // one.
        for (QTExecute *interpreter : {&interpreter1, &interpreter2, &interpreter3}) {
            interpreter->formRequest = false;
            interpreter->form = nullptr;
        }
        setRuntimeFormAccess(testForms());
        // The lambda ignores the kind of box, so questions counts message boxes of whatever kind.
        setMessageBoxResponder([this](MessageBoxKind, const QString &, const QString &) {
            ++questions;
            return answer;
        });
    }
    void TearDown() override
    {
        // The responder holds a pointer to this fixture and must be gone before the fixture is.
        setMessageBoxResponder({});
        setRuntimeFormAccess({});
        flushDeletes();
        // The process leaves the temporary folder before the folder member is destroyed.
        QDir::setCurrent(previousFolder);
        qunsetenv("VORNV_APP_DIR");
    }

    // A window whose ticks the test drives itself.
    std::unique_ptr<Widget> makeWindow()
    {
        // Stopping the timer makes tick counts exact. The constructor must have created a child
        // timer named tickTimer, or the dereference fails.
        auto window = std::make_unique<Widget>(nullptr);
        window->findChild<QTimer *>(QStringLiteral("tickTimer"))->stop();
        return window;
    }
    void request(QTExecute &interpreter, const QString &name, const QByteArray &content)
    {
        interpreter.formPath = folder.writeFile(name, content);
        interpreter.formRequest = true;
    }

    vornvtest::TempAppFolder folder;
    QString previousFolder;
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    int questions = 0;
};

TEST_F(WidgetTest, TickStateOfTheFirstNineTicks)
{
    // Expected state after ticks 1 to 9. The value starts with a run of two ones and then changes
    // after every third tick; the version flips on each tick, starting at 1.
    const int values[] = {1, 1, 0, 0, 0, 1, 1, 1, 0};
    const int versions[] = {1, 0, 1, 0, 1, 0, 1, 0, 1};
    auto window = makeWindow();
    for (int tick = 0; tick < 9; ++tick) {
        window->timerTimeOut();
        // The lock ends with the iteration, so the next tick runs without the test holding
        // paramMutex.
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[9990].value, QVariant(values[tick])) << "tick " << tick + 1;
        EXPECT_EQ(systemParam[9990].version, versions[tick]) << "tick " << tick + 1;
        EXPECT_GE(systemParam[9990].channel, 0);
    }
}

TEST_F(WidgetTest, BackupsAtTicks49And99OutsideTheContainer)
{
    const QStringList backups = paramBackupNames(kStandaloneMode, QString());
    ASSERT_EQ(backups.size(), 2);
    auto window = makeWindow();
    // Stopping one tick short shows that the first backup is not there after tick 48, which pins
    // its write to tick 49.
    for (int tick = 1; tick <= 48; ++tick)
        window->timerTimeOut();
    EXPECT_FALSE(QFile::exists(folder.filePath(backups[0])));
    window->timerTimeOut();
    EXPECT_TRUE(QFile::exists(folder.filePath(backups[0])));
    EXPECT_FALSE(QFile::exists(folder.filePath(backups[1])));
    for (int tick = 50; tick <= 99; ++tick)
        window->timerTimeOut();
    EXPECT_TRUE(QFile::exists(folder.filePath(backups[1])));
}

TEST_F(WidgetTest, ContainerWritesNoBackups)
{
    runMode = kContainerMode;
    auto window = makeWindow();
    for (int tick = 1; tick <= 99; ++tick)
        window->timerTimeOut();
    EXPECT_TRUE(QDir(folder.path()).entryList({QStringLiteral("setting-bak*")}).isEmpty());
}

TEST_F(WidgetTest, OneRequestPerTickInOrder)
{
    auto window = makeWindow();
    window->show();
    // The tool request is raised before the aux request, so the order in which they are served
    // later cannot come from the order of the calls.
    request(interpreter3, QStringLiteral("/env/tool.ui"), "tool|expanding");
    request(interpreter2, QStringLiteral("/env/aux.ui"), "aux|expanding");
    window->timerTimeOut();
    // No main form yet: the aux request waits and holds back the tool request.
    EXPECT_TRUE(interpreter2.formRequest);
    EXPECT_TRUE(interpreter3.formRequest);
    EXPECT_EQ(window->auxDialogWidget(), nullptr);

    // With three requests pending, the next three ticks serve main, aux and tool in turn; after
    // each tick the test checks that the following dialog is not there yet.
    request(interpreter1, QStringLiteral("/env/main.ui"), "main|fixed|800|600");
    window->timerTimeOut();
    ASSERT_NE(window->mainFormWidget(), nullptr);
    EXPECT_EQ(interpreter1.form.data(), window->mainFormWidget());
    EXPECT_FALSE(interpreter1.formRequest);
    // A main form of fixed size passes its own size on to the window.
    EXPECT_EQ(window->size(), QSize(800, 600));
    EXPECT_EQ(window->auxDialogWidget(), nullptr);

    window->timerTimeOut();
    ASSERT_NE(window->auxDialogWidget(), nullptr);
    EXPECT_FALSE(interpreter2.formRequest);
    EXPECT_TRUE(interpreter3.formRequest);
    EXPECT_EQ(window->toolDialogWidget(), nullptr);

    window->timerTimeOut();
    ASSERT_NE(window->toolDialogWidget(), nullptr);
    EXPECT_FALSE(interpreter3.formRequest);
    EXPECT_NE(interpreter3.form.data(), nullptr);
}

TEST_F(WidgetTest, DialogTitles)
{
    // Each row gives a form's window title and the dialog title it must lead to. A number selects
    // the record of that number, and in an aux form the text after "<<" is used. The remaining
    // rows, including "a<<b" in a tool form, end up with the title of record 0.
    const struct {
        const char *name;
        bool aux;
        const char *formTitle;
        QString dialogTitle;
    } rows[] = {
        {"aux with two texts", true, "Spindle<<主轴", QStringLiteral("主轴")},
        {"aux with a record number", true, "1008", QStringLiteral("网络配置")},
        {"aux with plain text", true, "plain", QStringLiteral("零号参数")},
        {"tool with two texts", false, "a<<b", QStringLiteral("零号参数")},
        {"tool with a record number", false, "1008", QStringLiteral("网络配置")},
    };
    auto window = makeWindow();
    window->show();
    // The main form has to be loaded first, because an aux request waits for it and holds back the
    // tool request.
    request(interpreter1, QStringLiteral("/env/main.ui"), "main|expanding");
    window->timerTimeOut();
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QTExecute &interpreter = row.aux ? interpreter2 : interpreter3;
        request(interpreter, QStringLiteral("/env/dialog.ui"), QByteArray(row.formTitle) + "|expanding");
        window->timerTimeOut();
        QDialog *dialog = row.aux ? window->auxDialogWidget() : window->toolDialogWidget();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), row.dialogTitle);
        dialog->done(0);
        // Pending deletes are delivered here, so the next row starts without the old dialog or its
        // form.
        flushDeletes();
        EXPECT_EQ(row.aux ? window->auxDialogWidget() : window->toolDialogWidget(), nullptr);
        EXPECT_EQ(interpreter.form.data(), nullptr);
    }
}

TEST_F(WidgetTest, ClosedResizableAuxDialogStoresItsGeometry)
{
    auto window = makeWindow();
    window->show();
    request(interpreter1, QStringLiteral("/env/main.ui"), "main|expanding");
    window->timerTimeOut();
    request(interpreter2, QStringLiteral("/env/aux.ui"), "aux|expanding");
    window->timerTimeOut();
    ASSERT_NE(window->auxDialogWidget(), nullptr);
    // The geometry is read before done, since the dialog may not outlive the close. Item 1 of
    // record 9992 belongs to the aux dialog; the main window uses item 0.
    const QRect geometry = window->auxDialogWidget()->geometry();
    window->auxDialogWidget()->done(1);
    EXPECT_EQ(ParamHandle(9992, 1).value().toRect(), geometry);
}

// The machine interpreter's form shows in the sys dialog; its close answers the waiting
// program with the dialog's result. A form that does not exist is answered as a refusal.
TEST_F(WidgetTest, MachineFormRequestIsAnsweredWhenTheSysDialogCloses)
{
    auto window = makeWindow();
    window->show();
    request(interpreter1, QStringLiteral("/env/main.ui"), "main|expanding");
    window->timerTimeOut();
    for (int result : {1, 0}) {
        // The answer starts as the opposite of the expected one, so a close that wrote nothing
        // would fail: for result 1 it starts false and must become true.
        machineSystem.formResult = result == 0;
        machineSystem.formPath = folder.writeFile(QStringLiteral("/env/sys.ui"), "sys|expanding");
        machineSystem.formRequest = true;
        window->timerTimeOut();
        ASSERT_NE(window->sysDialogWidget(), nullptr);
        EXPECT_NE(machineSystem.form.data(), nullptr);
        // Unlike the requests of interpreter1 to interpreter3, this one stays raised while the
        // dialog is up, because the flag is what the program waits on.
        EXPECT_TRUE(machineSystem.formRequest) << "open until the operator closes it";
        window->sysDialogWidget()->done(result);
        EXPECT_FALSE(machineSystem.formRequest);
        EXPECT_EQ(machineSystem.formResult.load(), result != 0);
        // No deferred delete has been pushed through yet, so the close itself has to clear the
        // form pointer.
        EXPECT_EQ(machineSystem.form.data(), nullptr);
        flushDeletes();
    }
    // Starting from true shows that the refusal really writes false.
    machineSystem.formResult = true;
    machineSystem.formPath = folder.filePath(QStringLiteral("/env/none.ui"));
    machineSystem.formRequest = true;
    window->timerTimeOut();
    EXPECT_FALSE(machineSystem.formRequest);
    EXPECT_FALSE(machineSystem.formResult.load());
    EXPECT_EQ(window->sysDialogWidget(), nullptr);
}

TEST_F(WidgetTest, MissingMainFormClosesTheWindow)
{
    // With No as the answer the window stays visible, so what the missing form leaves behind is
    // one question and a lowered request flag.
    answer = QMessageBox::No;
    auto window = makeWindow();
    window->show();
    interpreter1.formPath = folder.filePath(QStringLiteral("/env/none.ui"));
    interpreter1.formRequest = true;
    window->timerTimeOut();
    EXPECT_FALSE(interpreter1.formRequest);
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->mainFormWidget(), nullptr);
}

TEST_F(WidgetTest, StandaloneCloseAsksFirst)
{
    auto window = makeWindow();
    window->show();
    answer = QMessageBox::No;
    EXPECT_FALSE(window->close());
    EXPECT_FALSE(appClosing);
    EXPECT_EQ(questions, 1);

    answer = QMessageBox::Yes;
    // A geometry set just before closing shows that the close stores the current one. The check
    // compares with what the window reports, as the platform may adjust the requested rectangle.
    window->setGeometry(40, 50, 640, 480);
    EXPECT_TRUE(window->close());
    EXPECT_TRUE(appClosing);
    EXPECT_EQ(ParamHandle(9992, 0).value().toRect(), window->geometry());
}

TEST_F(WidgetTest, ContainerClosesAtOnceWithoutChildren)
{
    runMode = kContainerMode;
    auto window = makeWindow();
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(questions, 0);
}

TEST_F(WidgetTest, ContainerWithChildrenOnlyRaisesTheCloseRequest)
{
    runMode = kContainerMode;
    auto window = makeWindow();
    window->show();
    // The trailing 1 makes the form report embedded children, which is what separates this case
    // from the container that closes at once.
    request(interpreter1, QStringLiteral("/env/main.ui"), "main|expanding|400|300|1");
    window->timerTimeOut();
    EXPECT_FALSE(window->close());
    EXPECT_EQ(questions, 1);
    // The answer is Yes, yet the window stays open: the close is refused and leaves -1 and 1 in
    // record 9993 as the request.
    EXPECT_EQ(ParamHandle(9993, 0).value(), QVariant(-1));
    EXPECT_EQ(ParamHandle(9993, 1).value(), QVariant(1));
    EXPECT_FALSE(appClosing);
}

TEST_F(WidgetTest, ChildClosesWithoutQuestionAndMarksAnOrderlyEnd)
{
    runMode = kChildMode;
    {
        // The mark is set beforehand, so finding 0 after the close proves that the close cleared
        // it.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[319].itemversion[3] = 1;
    }
    auto window = makeWindow();
    window->show();
    EXPECT_TRUE(window->close());
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(appClosing);
    std::lock_guard<std::mutex> lock(paramMutex);
    EXPECT_EQ(systemParam[319].itemversion[3], 0);
}

TEST_F(WidgetTest, IdFileHoldsTheWindowId)
{
    // The id is copied out because the window is already destroyed when the file is read.
    quint64 id = 0;
    {
        auto window = makeWindow();
        id = quint64(window->winId());
    }
    QSettings ids(folder.filePath(QStringLiteral("ID.ini")), QSettings::IniFormat);
    EXPECT_EQ(ids.value(QStringLiteral("T1")).toULongLong(), id);
    // A missing key would read as 0, so a zero id could match by accident.
    EXPECT_NE(id, 0u);
}

// Only interpreter2's latest wait box is closed by a main-form load; a later load calls it
// again on the hidden box, which does no harm.
TEST_F(WidgetTest, MainFormLoadClosesTheLatestWaitBoxOfInterpreter2)
{
    // Each call makes a new box and waitDialog keeps the latest, so the test has to save the first
    // pointer to be able to check and delete it.
    hostFunctionTable().call(interpreter2, QStringLiteral("waitBox"), QString(), QString(), QVariant());
    LoadingDialog *first = interpreter2.waitDialog;
    hostFunctionTable().call(interpreter2, QStringLiteral("waitBox"), QString(), QString(), QVariant());
    LoadingDialog *second = interpreter2.waitDialog;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, first);
    int cancels = 0;
    // Counts the close calls that reach the second box: one from each main form load, so 2 at the
    // end although the box is hidden after the first.
    QObject::connect(second, &LoadingDialog::cancelWaiting, [&cancels] { ++cancels; });

    auto window = makeWindow();
    window->show();
    request(interpreter1, QStringLiteral("/env/main.ui"), "main|expanding");
    window->timerTimeOut();
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(second->result(), -1);
    request(interpreter1, QStringLiteral("/env/main.ui"), "main|expanding");
    window->timerTimeOut();
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(cancels, 2);

    // interpreter2 is global, so its pointer is cleared before the boxes are deleted and later
    // tests cannot reach a dead one.
    interpreter2.waitDialog = nullptr;
    delete first;
    delete second;
}

} // namespace
