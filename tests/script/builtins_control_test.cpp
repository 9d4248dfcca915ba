/*
 * Checks the built-ins that start scripts and programs, reload the library folder and send key
 * events. To see which interpreter runs a script, the fixture gives the "vibrate" host function a
 * body that appends the number of its interpreter to a shared list, and writes a one-line script
 * that calls it. Tests start built-ins through sysFunc and then compare that list, the recorded
 * program requests, a parameter or the events a widget received. The host function table, the run
 * mode and the interpreters are shared between tests, so what a test changes has to be put back.
 */
#include "builtinsfixture.h"

#include "param/paramgroups.h"
#include "param/runmode.h"
#include "script/constants.h"

#include <QKeyEvent>
#include <QWidget>

namespace {

using builtinstest::BuiltinsTest;
using builtinstest::mdiRequests;

// Scripts report the interpreter that runs them through a row no script-level body uses.
const QString kProbe = QStringLiteral("vibrate");

class ControlTest : public BuiltinsTest {
protected:
    void SetUp() override
    {
        BuiltinsTest::SetUp();
        // The list is static and outlives a test, so entries of the previous one must go first.
        ranOn().clear();
        hostFunctionTable().setBody(kProbe, [](const HostCall &call, QVariant &) {
            ranOn() << call.interpreter->interpreterNumber();
        });
        appFolder.writeFile(QStringLiteral("/env/probe"), "widgetFunc[\"vibrate\",\"\",\"\",0]\n");
    }
    void TearDown() override
    {
        // An empty body takes the probe out of the shared table, and the run mode goes back
        // because the reload test changes it.
        hostFunctionTable().setBody(kProbe, HostBody());
        runMode = kStandaloneMode;
        BuiltinsTest::TearDown();
    }
    static QList<int> &ranOn()
    {
        // A function-local static lets the captureless lambda in SetUp reach the list without a
        // fixture pointer.
        static QList<int> numbers;
        return numbers;
    }
    static QTExecute &interpreter(int number)
    {
        // Any number other than 1 and 2 selects interpreter3.
        return number == 1 ? interpreter1 : number == 2 ? interpreter2 : interpreter3;
    }
};

TEST_F(ControlTest, ParserTargetMatrix)
{
    const struct {
        int running;
        const char *target;
        int ranOn;
    } rows[] = {
        {1, "", 2}, {2, "", 1}, {3, "", 1},     // the partner
        {2, "2", 1}, {1, "1", 2},               // own number: the partner
        {1, "2", 2}, {2, "1", 1}, {1, "3", 3},  // another number
        {1, "7", 3}, {2, "0", 3}, {1, "x", 3},  // anything else: interpreter3
    };
    // Running on 1 with target "1" names the caller itself, so the script goes to partner 2;
    // target "7" names no interpreter and ends at 3. The list must hold exactly one entry, so a
    // second run would fail too.
    for (const auto &row : rows) {
        ranOn().clear();
        EXPECT_EQ(sysFunc(QStringLiteral("parser"), QString::fromUtf8(row.target), QStringLiteral("/env/probe"),
                          interpreter(row.running)),
                  QVariant(0));
        EXPECT_EQ(ranOn(), QList<int>{row.ranOn}) << row.running << " '" << row.target << "'";
    }
}

TEST_F(ControlTest, ParserRunsNothingOnABusyTargetOrOutsideTheFolder)
{
    // With an empty target, interpreter 1 hands the script to its partner 2, which is marked busy
    // here.
    interpreter2.busy = true;
    sysFunc(QStringLiteral("parser"), QString(), QStringLiteral("/env/probe"), interpreter1);
    // Released before the next step; otherwise the script outside the folder could be skipped
    // merely because its target is busy.
    interpreter2.busy = false;
    EXPECT_TRUE(ranOn().isEmpty());

    // The same probe script is placed in another folder, so the refusal does not rest on a missing
    // file. The key climbs one level and names that folder, which reaches the script as long as
    // both folders share a parent.
    workingFolder.writeFile(QStringLiteral("/probe"), "widgetFunc[\"vibrate\",\"\",\"\",0]\n");
    const QString outside = QStringLiteral("/../") + QFileInfo(workingFolder.path()).fileName() + QStringLiteral("/probe");
    sysFunc(QStringLiteral("parser"), QString(), outside, interpreter1);
    EXPECT_TRUE(ranOn().isEmpty());
}

TEST_F(ControlTest, NcParserRequestsTheProgram)
{
    EXPECT_EQ(sysFunc(QStringLiteral("ncParser"), QString(), QStringLiteral("/p/x.nc")), QVariant(0));
    // The path arrives in the request just as it was passed in.
    EXPECT_EQ(mdiRequests(), QStringList{QStringLiteral("/p/x.nc")});
}

TEST_F(ControlTest, ReloadSystemLibSetsTheLibraryFolder)
{
    const struct {
        int mode;
        const char *folder;
    } rows[] = {{kStandaloneMode, "/env/"}, {kContainerMode, "/env_container/"}};
    for (const auto &row : rows) {
        runMode = row.mode;
        // The marker shows that each call really stores a folder, since the value of the previous
        // row would otherwise remain.
        ParamHandle(::kLibraryPathParam).store(QStringLiteral("before"));
        EXPECT_EQ(sysFunc(QStringLiteral("ReloadSystemLib")), QVariant(0));
        EXPECT_EQ(ParamHandle(::kLibraryPathParam).value(),
                  QVariant(appFolder.path() + QString::fromUtf8(row.folder)));
    }
}

TEST_F(ControlTest, ReloadSystemLibIsRefusedWhileARunIsRequested)
{
    {
        // The inner block ends the lock before the parameter and the built-in are used below;
        // std::mutex must not be locked twice by one thread. The group is resized first so that
        // the flag's index exists.
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(kRunFlagsParam, script::kRunFlagCount);
        systemParam[kRunFlagsParam].item[kRunRequestItem] = true;
    }
    ParamHandle(::kLibraryPathParam).store(QStringLiteral("before"));
    EXPECT_EQ(sysFunc(QStringLiteral("ReloadSystemLib")), QVariant(0));
    // The call still returns 0, so the untouched marker is the only sign of the refusal.
    EXPECT_EQ(ParamHandle(::kLibraryPathParam).value(), QVariant(QStringLiteral("before")));
}

// Stores type, key and text of each key event in order of arrival, and does not pass the events on
// to QWidget.
class KeyRecorder : public QWidget {
public:
    QList<std::tuple<QEvent::Type, int, QString>> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << std::make_tuple(event->type(), event->key(), event->text()); }
    void keyReleaseEvent(QKeyEvent *event) override
    {
        keys << std::make_tuple(event->type(), event->key(), event->text());
    }
};

TEST_F(ControlTest, KeysReachTheFocusWidget)
{
    KeyRecorder widget;
    widget.setFocusPolicy(Qt::StrongFocus);
    widget.show();
    QApplication::setActiveWindow(&widget);
    widget.setFocus();
    // Focus may arrive only after events have been processed; keys sent earlier would miss the
    // widget.
    ASSERT_TRUE(vornvtest::waitFor([&widget] { return QApplication::focusWidget() == &widget; }));

    sysFunc(QStringLiteral("keyPress"), QStringLiteral("Ctrl+S"), QStringLiteral("s"));
    sysFunc(QStringLiteral("keyRelease"), QStringLiteral("Ctrl+S"), QStringLiteral("s"));
    sysFunc(QStringLiteral("keyPress"), QStringLiteral("no such key"), QString());
    ASSERT_EQ(widget.keys.size(), 3);
    // The modifier is part of the key value itself: Qt::CTRL (0x04000000) joined with Key_S (0x53)
    // gives 0x04000053.
    EXPECT_EQ(widget.keys[0], std::make_tuple(QEvent::KeyPress, int(Qt::CTRL | Qt::Key_S), QStringLiteral("s")));
    EXPECT_EQ(widget.keys[1], std::make_tuple(QEvent::KeyRelease, int(Qt::CTRL | Qt::Key_S), QStringLiteral("s")));
    // A name that is no key still produces an event, with key code 0.
    EXPECT_EQ(std::get<1>(widget.keys[2]), 0);
}

TEST_F(ControlTest, KeysWithoutFocusOrFormGoNowhere)
{
    // The two ASSERTs below establish that there is neither a focus widget nor a form to receive
    // the key; the call must still return 0.
    QApplication::setActiveWindow(nullptr);
    ASSERT_EQ(QApplication::focusWidget(), nullptr);
    ASSERT_EQ(interpreter1.form.data(), nullptr);
    EXPECT_EQ(sysFunc(QStringLiteral("keyPress"), QStringLiteral("F5"), QString()), QVariant(0));
}

} // namespace
