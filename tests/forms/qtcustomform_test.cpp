/*
 * Exercises QtCustomForm as a whole: loading a .ui file, the periodic tick and its scripts, the
 * shared track view, child processes, dialog buttons, the simulated jog and the compiling of
 * descriptions. The base fixture brings parameters, run mode, interpreters, current folder and
 * track view to a known state before a test, because forms share them. Its makeForm stops the
 * form's own timer, so that the test decides when timerTimeOut runs. Results are mostly read back
 * from parameters that a script or the tick has written. Two derived fixtures add counting scripts
 * and the axis parameters of the jog.
 */
#include "param/paramgroups.h"
#include "machine/vorn1system.h"
#include "script/qtexecute.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "app/widget.h"
#include "forms/qtcustomform.h"
#include "support/paramtable.h"
#include "support/testsupport.h"
#include "view3d/trackopenglwidget.h"
#include "support/tablebuilders.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <gtest/gtest.h>
#include <cmath>
#include <memory>

namespace {

// The build has to define VORNV_TEST_DATA as a string literal, since QStringLiteral needs one.
const QString kDataFolder = QStringLiteral(VORNV_TEST_DATA);

QString dataFile(const char *name) { return kDataFolder + QLatin1Char('/') + QLatin1String(name); }

// deleteLater merely queues an event. This delivers the queued deletions at once, so a test can
// check the result without running the event loop.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A parameter with `count` items, all holding `fill`.
void defineGroup(int number, int count, const QVariant &fill = QVariant(0))
{
    // One lock covers both resizing and filling, so no thread that takes the mutex sees new items
    // without their value.
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(number, count);
    for (QVariant &item : systemParam[number].item)
        item = fill;
}

using vornvtest::setItem;
double itemValue(int number, int item) { return ParamHandle(number, item).toDouble(); }
double paramValue(int number) { return ParamHandle(number).toDouble(); }

class QtCustomFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        // This variable and the current folder both point at the temporary folder, so script keys
        // such as /env/timer and the relative name ID.ini lead to files that the test wrote.
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        runMode = kStandaloneMode;
        dropTrackView();
        // The interpreters are global, so a busy flag or form request left by one test would
        // change the ticks of the next.
        for (QTExecute *interpreter : {&interpreter1, &interpreter2, &interpreter3}) {
            interpreter->formRequest = false;
            interpreter->form = nullptr;
            interpreter->busy = false;
        }
    }
    void TearDown() override
    {
        // Forms go first because one of them may be the parent of the track view. Deletions they
        // leave queued are delivered before the view is dropped and the folder is switched back.
        forms.clear();
        flushDeletes();
        dropTrackView();
        runMode = kStandaloneMode;
        QDir::setCurrent(previousFolder);
        qunsetenv("VORNV_APP_DIR");
    }
    static void dropTrackView()
    {
        // The pointer is copied before the shared one is set to null. Deleting null does nothing,
        // so this may be called when there is no view.
        trackOpenGLwidget *view = machineSystem.trackView.data();
        machineSystem.setTrackView(nullptr);
        delete view;
    }

    // A form whose ticks the test drives itself.
    QtCustomForm *makeForm(int mode, const QString &uiFile)
    {
        // Mode 1 is the main form, 2 an aux dialog, 3 a tool dialog and 0 a sys dialog.
        forms.push_back(std::make_unique<QtCustomForm>(mode, uiFile, WId(0), nullptr));
        QtCustomForm *form = forms.back().get();
        // A running timer would add ticks of its own whenever a test processes events, and the
        // counted runs would no longer match.
        form->formTimer->stop();
        return form;
    }
    // Scripts that count their runs in the value of a parameter.
    void writeCountingScript(const char *key, int counterParam)
    {
        // For parameter 1000 the script reads #1000=#1000+1, so starting from 0 the value equals
        // the number of runs.
        setItemValue(counterParam, 0);
        folder.writeFile(QLatin1String(key), QByteArray("#") + QByteArray::number(counterParam) + "=#"
                                                  + QByteArray::number(counterParam) + "+1\n");
    }
    static void setItemValue(int number, const QVariant &value) { ParamHandle(number).store(value); }

    vornvtest::TempAppFolder folder;
    QString previousFolder;
    // Owns the forms: clearing or erasing here destroys them and leaves the raw pointers from
    // makeForm dangling.
    std::vector<std::unique_ptr<QtCustomForm>> forms;
};

TEST_F(QtCustomFormTest, LoadsTheScreenAndShowsItsWidgets)
{
    // The sound file is looked up while the form is built, so it must exist by then. The four
    // bytes are there to make the file exist, not to be played.
    folder.writeFile(QStringLiteral("/images/key.wav"), QByteArray("RIFF"));
    QtCustomForm *form = makeForm(2, dataFile("screen.ui"));
    ASSERT_NE(form->formWidget, nullptr);
    EXPECT_EQ(form->formWidget->objectName(), QStringLiteral("screen"));
    EXPECT_EQ(form->formWidget->windowTitle(), QStringLiteral("主界面"));
    EXPECT_EQ(form->formWidget->parentWidget(), form);
    EXPECT_EQ(form->formWidget->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    EXPECT_EQ(form->layout()->count(), 1);

    // A child widget reports isVisible as false until the window it belongs to is shown.
    form->show();
    auto *label = form->findChild<QLabel *>(QStringLiteral("statusLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QStringLiteral("就绪"));
    EXPECT_TRUE(label->isVisible());
    auto *button = form->findChild<QPushButton *>(QStringLiteral("startButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isVisible());

    EXPECT_EQ(form->buttonBox.data(), form->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox")));
    EXPECT_NE(form->buttonBox, nullptr);
    EXPECT_NE(form->deviceTable, nullptr);
    EXPECT_EQ(form->appContainer.data(), form->findChild<QTabWidget *>(QStringLiteral("appContainer")));
    EXPECT_EQ(form->operatorPrecedence.size(), 18);
    EXPECT_EQ(form->operatorPrecedence.value(QStringLiteral(".")), 7);
    EXPECT_TRUE(form->formTimer != nullptr);
    EXPECT_EQ(form->repeatTimer, nullptr);
    EXPECT_FALSE(form->mainInitDone);
    EXPECT_FALSE(form->rebindPending);
    EXPECT_TRUE(form->keySound.source().toLocalFile().endsWith(QStringLiteral("/images/key.wav")));
    QFile::remove(folder.path() + QStringLiteral("/images/key.wav"));
    EXPECT_TRUE(makeForm(2, dataFile("screen.ui"))->keySound.source().isEmpty()) << "no file, nothing to load";
}

TEST_F(QtCustomFormTest, MainFormHasNoMarginsDialogsKeepTheStyleMargins)
{
    QtCustomForm *mainForm = makeForm(1, dataFile("screen.ui"));
    QtCustomForm *dialogForm = makeForm(3, dataFile("screen.ui"));
    EXPECT_EQ(mainForm->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    // Holds with a style whose default layout margins are not all zero.
    EXPECT_NE(dialogForm->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
}

TEST_F(QtCustomFormTest, ScreenThatCannotBeLoadedGivesAnEmptyFormThatStillTicks)
{
    const struct {
        const char *name;
        QString path;
    } rows[] = {
        {"missing file", folder.filePath(QStringLiteral("/env/none.ui"))},
        {"malformed XML", dataFile("malformed.ui")},
        {"not a form", dataFile("notaform.ui")},
        {"empty path", QString()},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        QtCustomForm *form = makeForm(2, row.path);
        EXPECT_EQ(form->formWidget, nullptr);
        EXPECT_EQ(form->layout()->count(), 0);
        EXPECT_EQ(form->buttonBox, nullptr);
        EXPECT_EQ(form->deviceTable, nullptr);
        EXPECT_EQ(form->appContainer, nullptr);
        // The search is recursive, so this also rules out remains of a half-built screen.
        EXPECT_TRUE(form->findChildren<QWidget *>().isEmpty());
        // Nothing is checked afterwards: the tick and show just have to get through without a
        // screen widget.
        form->timerTimeOut();
        form->show();
    }
}

TEST_F(QtCustomFormTest, OnlyTheMainFormEmptiesTheWidgetRegistry)
{
    // Two old items in each group from 9800 to 9816 make it visible whether a new form has emptied
    // them.
    for (int number = 9800; number <= 9816; ++number)
        defineGroup(number, 2, QStringLiteral("old"));
    makeForm(2, dataFile("screen.ui"));
    makeForm(0, dataFile("screen.ui"));
    {
        // The scope releases paramMutex before the main form is built, because building it
        // rewrites these groups and would otherwise wait for this thread's own lock.
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[9803].item.size(), 2);
        EXPECT_EQ(systemParam[9803].classify, 0);
    }
    makeForm(1, dataFile("screen.ui"));
    std::lock_guard<std::mutex> lock(paramMutex);
    // Only the screen's own table is published again.
    EXPECT_EQ(systemParam[9801].item, QVector<QVariant>{QStringLiteral("deviceTable")});
    for (int number = 9800; number <= 9816; ++number) {
        if (number == 9801)
            continue;
        EXPECT_TRUE(systemParam[number].item.isEmpty()) << number;
        EXPECT_TRUE(systemParam[number].itemdesc.isEmpty()) << number;
        EXPECT_EQ(systemParam[number].classify, 2) << number;
    }
}

// Counters: #1000 timer, #1001 mainInit, #1002 timer-slave, #1003 mainInit-slave.
class PeriodicScriptTest : public QtCustomFormTest {
protected:
    void SetUp() override
    {
        QtCustomFormTest::SetUp();
        writeCountingScript("/env/timer", 1000);
        writeCountingScript("/env/mainInit", 1001);
        writeCountingScript("/env/timer-slave", 1002);
        writeCountingScript("/env/mainInit-slave", 1003);
    }
    static QVector<double> counts() { return {paramValue(1000), paramValue(1001), paramValue(1002), paramValue(1003)}; }
};

TEST_F(PeriodicScriptTest, MainFormRunsTimerThenMainInitOnce)
{
    const struct {
        const char *name;
        int runMode;
        int formMode;
        // Same order as counts(). {2, 1, 0, 0} means that the timer script ran on both ticks and
        // mainInit once. Container and child mode give the same pattern with the slave scripts,
        // and dialogs run none of the four.
        QVector<double> afterTwoTicks;
    } rows[] = {
        {"main form, standalone", kStandaloneMode, 1, {2, 1, 0, 0}},
        {"main form, container", kContainerMode, 1, {0, 0, 2, 1}},
        {"main form, child", kChildMode, 1, {0, 0, 2, 1}},
        {"aux dialog", kStandaloneMode, 2, {0, 0, 0, 0}},
        {"tool dialog", kStandaloneMode, 3, {0, 0, 0, 0}},
        {"sys dialog", kStandaloneMode, 0, {0, 0, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The counters outlive the form of the previous row, so they are set back before the next
        // one ticks.
        for (int number = 1000; number <= 1003; ++number)
            setItemValue(number, 0);
        // Set before the form is built, so that its construction and both ticks see the same run
        // mode.
        runMode = row.runMode;
        QtCustomForm *form = makeForm(row.formMode, dataFile("screen.ui"));
        form->timerTimeOut();
        form->timerTimeOut();
        EXPECT_EQ(counts(), row.afterTwoTicks);
        EXPECT_EQ(form->mainInitDone, row.formMode == 1);
        forms.clear();
    }
}

TEST_F(PeriodicScriptTest, MainInitSkippedByABusyInterpreterIsNotRepeated)
{
    QtCustomForm *form = makeForm(1, dataFile("screen.ui"));
    // A busy interpreter1 costs the first tick its mainInit but not the timer script, which still
    // reaches 2. mainInitDone records the attempt, not a completed run, so the second tick does
    // not try again.
    interpreter1.busy = true;
    form->timerTimeOut();
    interpreter1.busy = false;
    form->timerTimeOut();
    EXPECT_EQ(counts(), (QVector<double>{2, 0, 0, 0}));
    EXPECT_TRUE(form->mainInitDone);
}

TEST_F(PeriodicScriptTest, TimerScriptRunsBeforeMainInit)
{
    // Replaces the counting script by one that stores #1000 + 10. The timer script has raised
    // #1000 to 1 by then, which gives 11; in the opposite order the result would be 10.
    folder.writeFile(QStringLiteral("/env/mainInit"), "#1001=#1000+10\n");
    makeForm(1, dataFile("screen.ui"))->timerTimeOut();
    EXPECT_EQ(paramValue(1001), 11.0);
}

TEST_F(PeriodicScriptTest, TheTimerTicksEvery40Ms)
{
    // Built without makeForm, which would stop the very timer under test.
    forms.push_back(std::make_unique<QtCustomForm>(1, dataFile("screen.ui"), WId(0), nullptr));
    EXPECT_EQ(forms.back()->formTimer->interval(), 40);
    EXPECT_TRUE(forms.back()->formTimer->isActive());
    EXPECT_TRUE(vornvtest::waitFor([] { return paramValue(1000) >= 3; }));
    EXPECT_EQ(paramValue(1001), 1.0);
}

TEST_F(QtCustomFormTest, TickAfterARebindSkipsTheRefreshOnce)
{
    QtCustomForm *form = makeForm(2, dataFile("screen.ui"));
    // The list entry turns null when the label is deleted, and a refresh removes such entries. The
    // size therefore tells whether a refresh ran: still 1 after the first tick, which just clears
    // the flag, and 0 after the second.
    auto *gone = new QLabel;
    form->refreshList.append(gone);
    delete gone;
    form->rebindPending = true;
    form->timerTimeOut();
    EXPECT_FALSE(form->rebindPending);
    EXPECT_EQ(form->refreshList.size(), 1);
    form->timerTimeOut();
    EXPECT_TRUE(form->refreshList.isEmpty());
}

TEST_F(QtCustomFormTest, WindowIdOfIdIniInStandaloneModeOnly)
{
    const struct {
        const char *name;
        int runMode;
        bool writeFile;
        // An empty list and {0} are different results: standalone mode adds an entry even without
        // the file, with the value 0, while container and child mode add none.
        QList<quint64> ids;
    } rows[] = {
        {"standalone with ID.ini", kStandaloneMode, true, {123456789012ULL}},
        {"standalone without ID.ini", kStandaloneMode, false, {0}},
        {"container", kContainerMode, true, {}},
        {"child", kChildMode, true, {}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // The file of an earlier row would still lie in the current folder and be read again.
        QFile::remove(QStringLiteral("ID.ini"));
        // The number does not fit into 32 bits, so an identifier cut to that size would fail the
        // comparison.
        if (row.writeFile)
            folder.writeFile(QStringLiteral("ID.ini"), "[General]\nT1=123456789012\n");
        runMode = row.runMode;
        EXPECT_EQ(makeForm(2, dataFile("screen.ui"))->childWindowIds, row.ids);
    }
}

TEST_F(QtCustomFormTest, DestructionClosesTheChildProcessesStillThere)
{
    QtCustomForm *form = makeForm(1, dataFile("screen.ui"));
    auto *running = new QProcess;
    running->start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(running->waitForStarted());
    auto *deleted = new QProcess;
    // The entry that is about to be deleted stands first, so the destructor has to get past it to
    // reach the running process.
    form->childProcesses = {deleted, running};
    delete deleted;
    forms.clear();
    // The command sleeps for 30 seconds, so a process that has stopped by now was ended by the
    // form's destructor.
    EXPECT_EQ(running->state(), QProcess::NotRunning);
    // The form ends the process but does not delete the object, which stays with the test.
    delete running;
}

TEST_F(QtCustomFormTest, OnlyTheFirstTrackFrameGetsTheSharedView)
{
    QtCustomForm *first = makeForm(2, dataFile("track.ui"));
    auto *frame = first->findChild<QFrame *>(QStringLiteral("track"));
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(machineSystem.trackView, nullptr);
    EXPECT_EQ(machineSystem.trackView->parentWidget(), frame);
    EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(0, 0, 0, 0));
    EXPECT_TRUE(machineSystem.trackView->testAttribute(Qt::WA_AcceptTouchEvents));

    // The view exists once for the whole program, so while the first form holds it the second
    // form's frame stays without one.
    QtCustomForm *second = makeForm(2, dataFile("track.ui"));
    EXPECT_TRUE(second->findChildren<trackOpenGLwidget *>().isEmpty());
    EXPECT_EQ(machineSystem.trackView->window(), first);

    // The view is a child of the first form's frame and is destroyed with it, which also clears
    // the shared pointer and lets the next form create a new view.
    forms.clear();
    EXPECT_TRUE(machineSystem.trackView.isNull());

    QtCustomForm *third = makeForm(2, dataFile("track.ui"));
    ASSERT_NE(machineSystem.trackView, nullptr) << "a new view once the first is gone";
    EXPECT_EQ(machineSystem.trackView->window(), third);
    EXPECT_TRUE(machineSystem.trackView->testAttribute(Qt::WA_AcceptTouchEvents));
    forms.clear();
}

TEST_F(QtCustomFormTest, ButtonBoxClosesTheDialogThatShowsTheForm)
{
    QDialog dialog;
    // The dialog is the parent and destroys the form, so the form must not be put into forms as
    // well.
    auto *form = new QtCustomForm(2, dataFile("screen.ui"), WId(0), &dialog);
    dialog.show();
    emit form->buttonBox->accepted();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.isVisible());
    // Accepting has hidden the dialog, so it is opened again for the second button.
    dialog.show();
    emit form->buttonBox->rejected();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(QtCustomFormTest, ScriptRequestRunsAfterTheEmittingCallReturns)
{
    writeCountingScript("/env/request", 1000);
    QtCustomForm *form = makeForm(1, dataFile("screen.ui"));
    // Reading 0 right after the emit shows that the script has only been queued; it runs once
    // waitFor processes events. The form's timer is stopped, so the run cannot come from a tick.
    emit form->parser_signal(0, QStringLiteral("/env/request"));
    EXPECT_EQ(paramValue(1000), 0.0);
    EXPECT_TRUE(vornvtest::waitFor([] { return paramValue(1000) == 1.0; }));
}

// The simulated jog: card-control group #1020, axis groups #1010 to #1015.
class SimulatedJogTest : public QtCustomFormTest {
protected:
    void SetUp() override
    {
        QtCustomFormTest::SetUp();
        defineGroup(319, 23, false);
        defineGroup(337, 7);
        // #337 holds the numbers of other groups: item 0 names the first axis group and item 1 the
        // card-control group, so the tick finds both by way of this table.
        setItem(337, 0, 1010);
        setItem(337, 1, 1020);
        // Items 1 and 2 are the negative and positive keys of axis X, item 6 is the positive key
        // of Z, and item 13 chooses between low and high speed.
        defineGroup(1020, 14);
        for (int axis = 0; axis < 6; ++axis) {
            defineGroup(1010 + axis, 4);
            // Item 2 is the low speed and item 3 the high one, per minute. A tick of 40 ms moves
            // 600 / 60 * 0.04 = 0.4 or 3000 / 60 * 0.04 = 2.0, the travels expected in the tests.
            setItem(1010 + axis, 2, 600.0);
            setItem(1010 + axis, 3, 3000.0);
        }
        defineGroup(300, 48, 0.0);
        for (int number = 301; number <= 307; ++number)
            defineGroup(number, 6, 0.0);
        defineGroup(308, 12, 0.0);
        defineGroup(309, 6, 0.0);
        defineGroup(324, 8);
        // The ratio sets the step of the displayed values: 1000 rounds them to thousandths, 3 to
        // thirds.
        defineGroup(325, 6, 1000.0);
        // Turns simulation on for the tests of this fixture; a table row may turn it off again.
        setItem(319, 11, true);
    }
};

TEST_F(SimulatedJogTest, HeldKeysMoveTheMachineCoordinatesInSimulationOnly)
{
    const struct {
        const char *name;
        int runMode;
        bool simulating;
        bool started;
        int speedChoice;
        int negativeKey;
        int positiveKey;
        double travel;  // of axis X in one tick
    } rows[] = {
        {"negative key, low speed", kStandaloneMode, true, false, 0, 1, 0, -0.4},
        {"both keys: negative wins", kStandaloneMode, true, false, 0, 1, 1, -0.4},
        {"positive key", kStandaloneMode, true, false, 0, 0, 1, 0.4},
        {"high speed", kStandaloneMode, true, false, 1, 0, 1, 2.0},
        {"no key", kStandaloneMode, true, false, 0, 0, 0, 0.0},
        {"child instance", kChildMode, true, false, 0, 1, 0, -0.4},
        {"not simulating", kStandaloneMode, false, false, 0, 1, 0, 0.0},
        {"program running", kStandaloneMode, true, true, 0, 1, 0, 0.0},
        {"container", kContainerMode, true, false, 0, 1, 0, 0.0},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        runMode = row.runMode;
        setItem(319, 11, row.simulating);
        setItem(319, 3, row.started);
        setItem(1020, 13, row.speedChoice);
        setItem(1020, 1, row.negativeKey);
        setItem(1020, 2, row.positiveKey);
        // Put back to 10 for each row, so that the expected value does not depend on what earlier
        // rows moved.
        setItem(300, 0, 10.0);
        QtCustomForm *form = makeForm(2, dataFile("screen.ui"));
        form->timerTimeOut();
        EXPECT_NEAR(itemValue(300, 0), 10.0 + row.travel, 1e-12);
        forms.clear();
    }
}

TEST_F(SimulatedJogTest, OneStepPerTickHoweverManyFormsAreOpen)
{
    setItem(1020, 6, 1);  // axis Z, positive
    // The dialog is older than the main form, yet the main form makes the step. If both moved the
    // axis, Z would read 0.8 instead of 0.4.
    QtCustomForm *dialogForm = makeForm(3, dataFile("screen.ui"));
    QtCustomForm *mainForm = makeForm(1, dataFile("screen.ui"));
    mainForm->timerTimeOut();
    dialogForm->timerTimeOut();
    EXPECT_NEAR(itemValue(300, 2), 0.4, 1e-12);
    EXPECT_EQ(ParamHandle(300, 2).value().userType(), QMetaType::Double);

    // Without a main form the oldest dialog jogs; a lone dialog still does.
    forms.erase(forms.begin() + 1);
    // The erased entry was the main form, which was added second, so dialogForm is now the oldest.
    // The later dialog ticks first and must add nothing: one step brings Z to 0.8, two would give
    // 1.2.
    QtCustomForm *laterDialog = makeForm(2, dataFile("screen.ui"));
    laterDialog->timerTimeOut();
    dialogForm->timerTimeOut();
    EXPECT_NEAR(itemValue(300, 2), 0.8, 1e-12);
    // Removes dialogForm. The remaining dialog, idle until now, takes over and adds the third step
    // of 0.4.
    forms.erase(forms.begin());
    laterDialog->timerTimeOut();
    EXPECT_NEAR(itemValue(300, 2), 1.2, 1e-12);
}

TEST_F(SimulatedJogTest, DerivedBlocksFollowTheMachineCoordinates)
{
    // Selects the work system whose offsets stand in #302.
    setItem(324, 4, 1);  // G54
    const double machine[6] = {100.0, 50.0, -20.0, 30.0, 45.0, 0.0};
    for (int j = 0; j < 6; ++j) {
        setItem(300, j, machine[j]);
        setItem(302, j, 10.0 * (j + 1));  // G54 offsets
        setItem(309, j, 1.0);             // G52
        setItem(308, j, 0.5);             // rotary-centre offsets
        setItem(308, 6 + j, 0.25);        // tool offsets
    }
    setItem(325, 0, 3.0);                 // X shows whole thirds
    QtCustomForm *form = makeForm(2, dataFile("screen.ui"));
    form->timerTimeOut();
    // Group #300 is made of blocks of six: machine values from item 0, work values from 6, joint
    // values from 18, the offsets between joint and work from 24, the machine display from 30 and
    // the work display from 36.
    for (int j = 0; j < 6; ++j) {
        SCOPED_TRACE(j);
        // For X this is 100 - 0.5 - 0.25 - 10 - 1 = 88.25, and for the fourth axis 30 - 0.5 - 0.25
        // - 40 - 1 = -11.75.
        const double joint = machine[j] - 0.5 - 0.25 - 10.0 * (j + 1) - 1.0;
        EXPECT_NEAR(itemValue(300, 18 + j), joint, 1e-9);
        // The rotary work values are the joint values; the joint offsets there are the frame's angles.
        EXPECT_NEAR(itemValue(300, 6 + j), j < 3 ? joint - itemValue(300, 24 + j) : joint, 1e-9);
        if (j >= 3) {
            EXPECT_NEAR(itemValue(300, 12 + j), joint, 1e-9);
            // The displayed rotary value leaves out the G52 offset of 1: the fourth axis shows 30
            // - 40 - 0.75 = -10.75, while its work value is -11.75.
            EXPECT_NEAR(itemValue(300, 36 + j), std::round((machine[j] - 10.0 * (j + 1) - 0.75) * 1000) / 1000, 1e-9);
        }
    }
    // 100 is a whole number of thirds, so the ratio of 3 does not change it.
    EXPECT_NEAR(itemValue(300, 30), 100.0, 1e-9);
    EXPECT_NEAR(itemValue(300, 30 + 3), 30.0, 1e-9);
    // X work display: q(work - tool) with ratio 3, the nearest third.
    const double workX = itemValue(300, 6);
    // A work value of 88.2, for example, would show as round(264.6) / 3 = 265 / 3, about 88.333.
    EXPECT_NEAR(itemValue(300, 36), std::round(workX * 3.0) / 3.0, 1e-9);
}

TEST_F(SimulatedJogTest, UnusableSettingsKeepNumbersOutOfTheCoordinates)
{
    setItem(1020, 1, 1);
    setItem(1010, 2, std::nan(""));  // speed of X is not a number
    setItem(325, 1, 0.0);            // Y has no gear ratio
    setItem(300, 0, 5.0);
    setItem(300, 1, 7.123456);
    QtCustomForm *form = makeForm(2, dataFile("screen.ui"));
    form->timerTimeOut();
    // The negative key is held, but a step computed from NaN must not be added, since the
    // coordinate would then stay NaN from that tick on.
    EXPECT_EQ(itemValue(300, 0), 5.0);
    // Without a ratio the value is passed on unrounded; the default ratio of 1000 would show
    // 7.123.
    EXPECT_EQ(itemValue(300, 31), 7.123456);

    setItem(324, 4, 9);  // no such work system: the derived blocks stay as they are
    // A marker in the joint block: if the tick recomputed the block, the -1 would be overwritten.
    setItem(300, 19, -1.0);
    setItem(1010, 2, 600.0);
    form->timerTimeOut();
    // 5.0 - 0.4: with a usable speed the jog moves the axis even though the derived blocks are
    // left alone.
    EXPECT_NEAR(itemValue(300, 0), 4.6, 1e-12);
    EXPECT_EQ(itemValue(300, 19), -1.0);
}

TEST_F(QtCustomFormTest, MainWindowBuildsRunTimeForms)
{
    defineGroup(9992, 4);
    defineGroup(9980, 7);
    defineGroup(319, 23, false);
    Widget window(nullptr);
    // With its timer stopped, the window handles form requests in the explicit timerTimeOut calls
    // alone.
    window.findChild<QTimer *>(QStringLiteral("tickTimer"))->stop();
    window.show();
    interpreter1.formPath = dataFile("screen.ui");
    // The next tick of the window picks up this request and reads formPath, so the path is set
    // first.
    interpreter1.formRequest = true;
    window.timerTimeOut();
    auto *mainForm = qobject_cast<QtCustomForm *>(window.mainFormWidget());
    ASSERT_NE(mainForm, nullptr);
    EXPECT_EQ(mainForm->mode, 1);
    EXPECT_EQ(mainForm->hostWindow, window.winId());
    EXPECT_EQ(interpreter1.form.data(), mainForm);
    EXPECT_EQ(window.size(), QSize(640, 480));
    EXPECT_NE(mainForm->findChild<QLabel *>(QStringLiteral("statusLabel")), nullptr);

    // The same request from interpreter2 opens an aux dialog with a form of mode 2 inside it, and
    // leaves the main form in place.
    interpreter2.formPath = dataFile("screen.ui");
    interpreter2.formRequest = true;
    window.timerTimeOut();
    ASSERT_NE(window.auxDialogWidget(), nullptr);
    auto *auxForm = qobject_cast<QtCustomForm *>(interpreter2.form.data());
    ASSERT_NE(auxForm, nullptr);
    EXPECT_EQ(auxForm->mode, 2);
    EXPECT_EQ(auxForm->parent(), window.auxDialogWidget());
    emit auxForm->buttonBox->accepted();
    // Closing leaves the dialog to be deleted later, so this is needed before the window's pointer
    // can be null. The form is the dialog's child and goes with it, which clears
    // interpreter2.form.
    flushDeletes();
    EXPECT_EQ(window.auxDialogWidget(), nullptr);
    EXPECT_TRUE(interpreter2.form.isNull());
}

} // namespace

namespace {

// The form's description members run with the form's own operator table.
TEST_F(QtCustomFormTest, DescriptionsCompileWithTheFormsOperatorTable)
{
    QtCustomForm *form = makeForm(2, dataFile("screen.ui"));
    setItemValue(3, 0);
    setItemValue(4, 1);
    // With "=" in the table the condition is an assignment: it stores the 1 of #4 in #3, and its
    // value 1 selects the list with index 1, the one that holds #2.
    const QString text = QStringLiteral("-C,1(#3=#4)-T(#1)-T(#2)");
    WidgetAttributeStruct record;
    ParamListStruct list;
    int index = -1;
    ASSERT_TRUE(form->parseWidgetAttributes(text, &record));
    EXPECT_TRUE(form->selectParamList(record, list, &index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ParamHandle(3).value().toInt(), 1);
    EXPECT_EQ(form->firstParamItem(list.items.value(0)).value<ParamItemStruct>().number, 2);

    // Without "=" in the table the condition is the last reference of its text alone.
    setItemValue(3, 0);
    form->operatorPrecedence.remove(QStringLiteral("="));
    ASSERT_TRUE(form->parseWidgetAttributes(text, &record));
    ASSERT_EQ(record.conditions.size(), 1);
    EXPECT_EQ(record.conditions.at(0).expression.value<ParamItemStruct>().number, 4);
    EXPECT_TRUE(form->selectParamList(record, list, &index));
    // The bare reference to #4 also yields 1 and selects the same list, so the index cannot tell
    // the two cases apart. That #3 is still 0 shows that nothing was assigned this time.
    EXPECT_EQ(index, 1);
    EXPECT_EQ(ParamHandle(3).value().toInt(), 0);
}

} // namespace
