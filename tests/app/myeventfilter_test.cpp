// The application's key filter hands every key to the main form's key handlers; external keys
// from the controller become those keys, end to end from the simulated controller's key report.
#include "app/myeventfilter.h"

#include "app/paramdispatch_table.h"
#include "app/widget.h"
#include "forms/formfixture.h"
#include "link/tcptool.h"
#include "support/simprocess.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>

using namespace formtest;

namespace {

// Counters in the parameter table. The bound scripts add 1 to them, so a test can tell how often a
// press or a release binding ran.
constexpr int kPressed = 1000;
constexpr int kReleased = 1001;

// Builds a real main window whose form holds one line edit, and installs the filter on the whole
// application. The window's and the form's timers are stopped, so nothing ticks between the steps
// of a test.
class KeyFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        previousFolder = QDir::currentPath();
        QDir::setCurrent(folder.path());
        runMode = 0;
        // The sizes matter to the tests: #1022 needs 32 items for its item 30, while #1028 has
        // only 8, which puts item 9 out of range.
        for (const std::pair<int, int> &group : {std::pair<int, int>{9992, 4}, {9980, 7}, {319, 23}, {1022, 32}, {1028, 8}})
            defineGroup(group.first, group.second);
        setValue(kKeyCaptureParam, -1);
        setValue(kPressed, 0);
        setValue(kReleased, 0);
        // The scripts spell out the counter numbers, so they have to change together with kPressed
        // and kReleased.
        folder.writeFile(QStringLiteral("/env/down"), "#1000=#1000+1\n");
        folder.writeFile(QStringLiteral("/env/up"), "#1001=#1001+1\n");
        // The interpreters outlive each test, so a form or busy flag left by the previous one is
        // cleared first.
        for (QTExecute *interpreter : {&interpreter1, &interpreter2, &interpreter3}) {
            interpreter->form = nullptr;
            interpreter->busy = false;
        }
        window = std::make_unique<Widget>(nullptr);
        window->findChild<QTimer *>(QStringLiteral("tickTimer"))->stop();
        interpreter1.formPath = folder.writeFile(QStringLiteral("/env/main.ui"),
                                                 screenXml({{"QLineEdit", "edit", "-T(#1002)", ""}}));
        interpreter1.formRequest = true;
        // One tick by hand turns the request into the main form; path and request flag have to be
        // set before it.
        window->timerTimeOut();
        form = qobject_cast<QtCustomForm *>(window->mainFormWidget());
        // A fatal failure here skips the test body but still runs TearDown, which copes with a
        // filter that was never created.
        ASSERT_NE(form, nullptr);
        form->formTimer->stop();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        QApplication::setActiveWindow(window.get());
        filter = std::make_unique<MyEventFilter>(window.get());
        qApp->installEventFilter(filter.get());
    }
    void TearDown() override
    {
        // The filter was given the window, so it goes first; destroying it also takes it off the
        // application.
        filter.reset();
        window.reset();
        interpreter1.form = nullptr;
        // No event loop runs between tests, so objects waiting in deleteLater are deleted here,
        // before the folder goes away.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QDir::setCurrent(previousFolder);
        qunsetenv("VORNV_APP_DIR");
    }
    // Press and release bindings of the main form's root widget for one key text.
    void bindKey(const QString &keyText)
    {
        WidgetAttributeStruct record;
        // A single arg call fills both places of %1, so the press and the release binding get the
        // same key.
        form->parseWidgetAttributes(QStringLiteral("-A(keyPressEvent.\"%1\":/env/down[0])"
                                                   "-A(keyReleaseEvent.\"%1\":/env/up[0])")
                                        .arg(keyText),
                                    &record);
        // The property is replaced as a whole, so after a second bindKey only the new key is
        // bound.
        form->formWidget->setProperty("WidgetAttributeStruct", QVariant::fromValue(record));
    }
    // The item's version decides how a report becomes keys. With 1 the key follows the level,
    // pressed on 1 and released on 0; with 2 every report gives a press and a release, or just a
    // press for Return. An item without a version is ignored.
    static void setItemVersion(int group, int item, int level)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[group].itemversion[item] = level;
    }
    static int pressed() { return ParamHandle(kPressed).toInt(); }
    static int released() { return ParamHandle(kReleased).toInt(); }

    vornvtest::TempAppFolder folder;
    QString previousFolder;
    std::unique_ptr<Widget> window;
    std::unique_ptr<MyEventFilter> filter;
    QtCustomForm *form = nullptr;
};

TEST_F(KeyFilterTest, ControllerKeyIsShiftWithAFunctionKey)
{
    // Item n stands for function key F13 + n, so item 2 is F15, and group 1028 adds Shift.
    bindKey(QStringLiteral("Shift+F15"));
    setItemVersion(1028, 2, 1);
    emit form->ext_key_signal(1028, 2, 1);
    EXPECT_EQ(pressed(), 1);
    EXPECT_EQ(released(), 0);
    emit form->ext_key_signal(1028, 2, 0);
    EXPECT_EQ(released(), 1);

    setItemVersion(1028, 2, 2);
    emit form->ext_key_signal(1028, 2, 0);
    EXPECT_EQ(pressed(), 2) << "a pulse key presses and releases on every report";
    EXPECT_EQ(released(), 2);

    // Item 9 lies past the 8 items of #1028, 20000 is a group this test never sets up, and -1 is
    // no item at all.
    emit form->ext_key_signal(1028, 9, 1);
    emit form->ext_key_signal(20000, 0, 1);
    emit form->ext_key_signal(1028, -1, 1);
    EXPECT_EQ(pressed(), 2) << "an item without a version is ignored";
}

TEST_F(KeyFilterTest, ModifiersByGroup)
{
    defineGroup(1029, 4);
    struct Row {
        int group;
        const char *keyText;
    };
    const Row rows[] = {{1022, "F14"}, {1028, "Shift+F14"}, {1029, "Ctrl+F14"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.keyText);
        bindKey(QLatin1String(row.keyText));
        setItemVersion(row.group, 1, 2);
        // Reset for each row, so every group has to deliver exactly one press of its own.
        setValue(kPressed, 0);
        emit form->ext_key_signal(row.group, 1, 1);
        EXPECT_EQ(pressed(), 1);
    }
}

TEST_F(KeyFilterTest, ReturnItemPressesOnlyAndYieldsToAFocusedEditor)
{
    bindKey(QStringLiteral("Return"));
    setItemVersion(1022, 30, 2);
    auto *edit = form->findChild<QLineEdit *>(QStringLiteral("edit"));
    // The first report must find no editor focused, or it would be dropped like the second one.
    edit->clearFocus();
    emit form->ext_key_signal(1022, 30, 1);
    EXPECT_EQ(pressed(), 1);
    EXPECT_EQ(released(), 0) << "Return and Escape items send a press only";

    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    emit form->ext_key_signal(1022, 30, 1);
    EXPECT_EQ(pressed(), 1) << "dropped while an editor has the focus";

    // The editor still has the focus here, which is what makes this press meaningful.
    bindKey(QStringLiteral("F13"));
    setItemVersion(1022, 0, 2);
    emit form->ext_key_signal(1022, 0, 1);
    EXPECT_EQ(pressed(), 2) << "function keys pass the focus test";
}

TEST_F(KeyFilterTest, KeysOfEveryWindowReachTheMainFormFirst)
{
    bindKey(QStringLiteral("F5"));
    QDialog dialog;
    auto *button = new QPushButton(QStringLiteral("ok"), &dialog);
    (new QVBoxLayout(&dialog))->addWidget(button);
    bool buttonSawKey = false;
    QObject::connect(button, &QPushButton::clicked, [&] { buttonSawKey = true; });
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // The key goes to a button in another window, so only a filter on the whole application can
    // bring it to the main form.
    QTest::keyClick(button, Qt::Key_F5);
    EXPECT_EQ(pressed(), 1);
    EXPECT_EQ(released(), 1);

    bindKey(QStringLiteral("A"));
    auto *edit = form->findChild<QLineEdit *>(QStringLiteral("edit"));
    // The dialog had become the active window, and the editor gets the keyboard focus only once
    // its own window is active again.
    QApplication::setActiveWindow(window.get());
    edit->setFocus();
    edit->clear();
    QTest::keyClick(edit, Qt::Key_A);
    EXPECT_EQ(pressed(), 1) << "typing into the main form's editor stays the editor's";
    EXPECT_EQ(edit->text(), QStringLiteral("a"));
    EXPECT_FALSE(buttonSawKey);
}

TEST_F(KeyFilterTest, NoMainFormNoKeys)
{
    MyEventFilter lonely(nullptr);
    QKeyEvent key(QEvent::KeyPress, Qt::Key_F5, Qt::NoModifier);
    // Returning false lets Qt deliver the event as usual, which is expected without a main window
    // and for events that are not keys.
    EXPECT_FALSE(lonely.eventFilter(form, &key));
    QEvent other(QEvent::Show);
    EXPECT_FALSE(filter->eventFilter(form, &other));
}

// The simulated controller reports controller key 2 down (command 68); the link stores it and
// hands it over, and the main form's binding runs.
TEST_F(KeyFilterTest, ControllerKeyReportRunsTheBindingEndToEnd)
{
    vornvtest::SimProcess sim;
    ASSERT_TRUE(sim.start(QStringLiteral("127.0.0.1"), 0, {QStringLiteral("--no-stream")}));
    for (const std::pair<int, int> &group : {std::pair<int, int>{324, 16}, {1008, 30}, {1021, 24}})
        defineGroup(group.first, group.second);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[1008].item[9] = QStringLiteral("127.0.0.1");
        // The simulator was started with port 0, so its real port is known only now.
        systemParam[1008].item[16] = int(sim.tcpPort());
        systemParam[1004].item.clear();
    }
    bindKey(QStringLiteral("Shift+F15"));
    setItemVersion(1028, 2, 1);
    const auto savedHook = linkhooks::emitExtKey;
    linkhooks::emitExtKey = emitExtKey;

    QThread linkThread;
    auto *link = new TCPTool;
    // Moved before the thread starts, so that initLink, called through the started signal, runs on
    // the link's own thread.
    link->moveToThread(&linkThread);
    QObject::connect(&linkThread, &QThread::started, link, &TCPTool::initLink);
    linkThread.start();
    // Waits for the connected flag, so the key report is not sent before there is a connection.
    // These checks are EXPECTs because an early return would destroy the QThread while it is still
    // running.
    EXPECT_TRUE(vornvtest::waitFor([] { return ParamHandle(324, 12).toBool(); }, std::chrono::seconds(10)));
    // In the frame, 44 is hexadecimal for command 68, 02 is the key and 01 means down.
    EXPECT_TRUE(sim.control(QStringLiteral("frame 440201")));
    EXPECT_TRUE(vornvtest::waitFor([] { return ParamHandle(kPressed).toInt() == 1; }));
    EXPECT_EQ(ParamHandle(1028, 2).toInt(), 1);

    // The link is deleted on its own thread while that thread's event loop still runs; after quit
    // nothing would carry out the call. The hook is restored only once the thread has ended.
    QMetaObject::invokeMethod(link, [link] { delete link; }, Qt::BlockingQueuedConnection);
    linkThread.quit();
    linkThread.wait();
    linkhooks::emitExtKey = savedHook;
}

} // namespace
