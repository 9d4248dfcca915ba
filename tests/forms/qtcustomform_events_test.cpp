// Form events: the dispatcher's mode table, the value and button slots (write first, then
// fire), the press-and-repeat of held buttons, the menu, tool-bar and line-edit action
// handlers, the queued script request and the layout teardown.
#include "formfixture.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

using namespace formtest;

namespace {

constexpr int kCounter = 1000;   // incremented by every counting script
constexpr int kSeen = 1001;      // what the script saw of the bound value
constexpr int kBound = 1002;     // the bound value
constexpr int kArgument = 7;     // set by the arguments of a binding

// Shared ground of the event tests. The scripts leave their traces in parameters, so a test learns
// from #1000 whether one ran, from #1001 which bound value it saw and from #1003 which value #7
// had at that moment.
class EventsTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        defineGroup(kRunFlagsParam, 23, false);
        defineGroup(9980, 7);
        for (int number : {kCounter, kSeen, kBound, kArgument})
            setValue(number, 0);
        // Each script counts its run and copies the bound value and the argument parameter.
        for (const char *key : {"/env/a", "/env/b", "/env/v"})
            folder.writeFile(QLatin1String(key), "#1000=#1000+1\n#1001=#1002\n#1003=#7\n");
    }
    static int counter() { return ParamHandle(kCounter).toInt(); }
    // Only `free` of the three script interpreters may run a script.
    static void onlyFree(QTExecute *free)
    {
        // A null pointer matches none of the three, so it marks all of them busy.
        for (QTExecute *interpreter : {&interpreter1, &interpreter2, &interpreter3})
            interpreter->busy = interpreter != free;
    }
    static void allFree() { interpreter1.busy = interpreter2.busy = interpreter3.busy = false; }
    QVariant record(QtCustomForm *form, const QString &description)
    {
        // The form's own parser builds the record, so a test hands the handlers the same type that
        // they look for in the QVariant.
        WidgetAttributeStruct attributes;
        form->parseWidgetAttributes(description, &attributes);
        return QVariant::fromValue(attributes);
    }
};

// ---- The dispatcher.

TEST_F(EventsTest, DispatchRunsTheFirstBindingOfTheNameOnItsTarget)
{
    struct Row {
        const char *what;
        const char *description;
        QTExecute *free;           // the one interpreter not busy; null: all busy
        bool handed;               // dispatchFormEvent's result
        int runs;                  // of the counting scripts
        int argument;              // #7 afterwards
        const char *mdiPath;       // #404 afterwards
    };
    // The number in square brackets is the mode: 0, 1 and 3 go to interpreter1, interpreter2 and
    // interpreter3. A true result means that a binding took the event, not that its script ran:
    // /env/a[1] with only interpreter1 free returns true and leaves #1000 at 0. Mode 2 needs no
    // free interpreter and puts its argument text into #404.
    const Row rows[] = {
        {"mode 0 runs on interpreter1", "-A(clickedEvent:/env/a[0])", &interpreter1, true, 1, 0, ""},
        {"mode 1 runs on interpreter2", "-A(clickedEvent:/env/a[1])", &interpreter2, true, 1, 0, ""},
        {"mode 3 runs on interpreter3", "-A(clickedEvent:/env/a[3])", &interpreter3, true, 1, 0, ""},
        {"mode 1 never reaches interpreter1", "-A(clickedEvent:/env/a[1])", &interpreter1, true, 0, 0, ""},
        {"only the first binding of the name runs",
         "-A(clickedEvent:/env/a[0])-A(clickedEvent:/env/b[1])", &interpreter1, true, 1, 0, ""},
        {"a busy target takes the key and the second binding does not run",
         "-A(clickedEvent:/env/a[0])-A(clickedEvent:/env/b[1])", &interpreter2, true, 0, 0, ""},
        {"mode 2 with an empty key requests the argument text",
         "-A(clickedEvent[2](\"/udisk/part.nc\"))", nullptr, true, 0, 0, "/udisk/part.nc"},
        {"arguments run before the script", "-A(clickedEvent:/env/a[0](#7=1))", &interpreter1, true, 1, 1, ""},
        {"mode 5 still runs the arguments and nothing else", "-A(clickedEvent:/env/a[5](#7=1))", &interpreter1,
         false, 0, 1, ""},
        {"a key-less binding is skipped, the next one runs",
         "-A(clickedEvent[0])-A(clickedEvent:/env/b[0])", &interpreter1, true, 1, 0, ""},
        {"another name runs nothing", "-A(dblClickedEvent:/env/a[0])", &interpreter1, false, 0, 0, ""},
        {"an empty key and no arguments run nothing", "-A(clickedEvent:[0])", &interpreter1, false, 0, 0, ""},
    };
    QtCustomForm *form = makeForm(1, {});
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one form and one table, so the traces of the row before are wiped first.
        setValue(kCounter, 0);
        setValue(kArgument, 0);
        setValue(404, QString());
        onlyFree(row.free);
        EXPECT_EQ(form->dispatchFormEvent(record(form, QString::fromUtf8(row.description)),
                                          QStringLiteral("clickedEvent")),
                  row.handed);
        EXPECT_EQ(counter(), row.runs);
        EXPECT_EQ(ParamHandle(kArgument).toInt(), row.argument);
        EXPECT_EQ(ParamHandle(404).toString(), QString::fromUtf8(row.mdiPath));
        // Only a script writes #1003, so after a row without a run it still holds what an earlier
        // row left there.
        if (row.runs) {
            EXPECT_EQ(ParamHandle(1003).toInt(), row.argument) << "the script saw the argument's effect";
        }
    }
}

TEST_F(EventsTest, DispatchIgnoresWhatIsNotABindingRecord)
{
    QtCustomForm *form = makeForm(1, {});
    // The string holds a valid description, yet it is refused like the others: the dispatcher
    // wants a parsed record and does not parse text itself.
    for (const QVariant &bad : {QVariant(), QVariant(QStringLiteral("-A(clickedEvent:/env/a[0])")), QVariant(3),
                                QVariant::fromValue(ParamItemStruct())}) {
        EXPECT_FALSE(form->dispatchFormEvent(bad, QStringLiteral("clickedEvent")));
    }
    // An empty event name matches no binding even in a valid record.
    EXPECT_FALSE(form->dispatchFormEvent(record(form, QStringLiteral("-A(clickedEvent:/env/a[0])")), QString()));
    EXPECT_EQ(counter(), 0);
}

TEST_F(EventsTest, ScriptRequestsRunByType)
{
    QtCustomForm *form = makeForm(1, {});
    form->ScriptParser(7, QStringLiteral("/env/a"));
    form->ScriptParser(-1, QStringLiteral("/env/a"));
    EXPECT_EQ(counter(), 0);
    // The count is checked right after the call, so type 3 has to run its script before
    // ScriptParser returns. Type 4 instead puts the path into #403 and raises run flag 3.
    form->ScriptParser(3, QStringLiteral("/env/a"));
    EXPECT_EQ(counter(), 1);
    form->ScriptParser(4, QStringLiteral("/udisk/job.nc"));
    EXPECT_EQ(ParamHandle(403).toString(), QStringLiteral("/udisk/job.nc"));
    EXPECT_TRUE(ParamHandle(kRunFlagsParam, 3).toBool());
}

// ---- Value slots: the write comes first, so the event's script sees the new value.

TEST_F(EventsTest, ValueSlotsWriteThenFire)
{
    QtCustomForm *form = makeForm(
        2, {{"QSlider", "slider", "-T(#1002)-A(SliderChanged:/env/v[0])", ""},
            {"QScrollBar", "scrollBar", "-T(#1002)-A(ScrollBarChanged:/env/v[0])", ""},
            {"QDial", "dial", "-T(#1002)-A(DialChanged:/env/v[0])", ""},
            {"QSpinBox", "spinBox", "-T(#1002)-A(SpinBoxChanged:/env/v[0])", ""},
            {"QListWidget", "list", "-T(#1002)-A(listWidgetChanged:/env/v[0])", ""}});
    struct Row {
        const char *name;
        std::function<void(QWidget *)> change;
        int expected;
    };
    const Row rows[] = {
        {"slider", [](QWidget *w) { static_cast<QSlider *>(w)->setValue(42); }, 42},
        {"scrollBar", [](QWidget *w) { static_cast<QScrollBar *>(w)->setValue(17); }, 17},
        {"dial", [](QWidget *w) { static_cast<QDial *>(w)->setValue(9); }, 9},
        {"spinBox", [](QWidget *w) { static_cast<QSpinBox *>(w)->setValue(5); }, 5},
        {"list", [](QWidget *w) {
             // Row 2 exists only after the three entries were added. What gets written is the row
             // number, not the text c.
             auto *list = static_cast<QListWidget *>(w);
             list->addItems({"a", "b", "c"});
             list->setCurrentRow(2);
         }, 2},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Starting from 0 makes the order visible: a script that ran before the write would copy 0
        // into #1001 instead of, say, the slider's 42.
        setValue(kBound, 0);
        setValue(kCounter, 0);
        row.change(form->findChild<QWidget *>(QLatin1String(row.name)));
        EXPECT_EQ(ParamHandle(kBound).toInt(), row.expected);
        EXPECT_EQ(ParamHandle(kSeen).toInt(), row.expected);
        EXPECT_GE(counter(), 1);
    }
}

TEST_F(EventsTest, DoubleSpinBoxSlotActsWhenConnected)
{
    QtCustomForm *form = makeForm(2, {{"QDoubleSpinBox", "spin", "-T(#1002)-A(DoubleSpinBoxChanged:/env/v[0])", ""}});
    auto *spin = child<QDoubleSpinBox>(form, "spin");
    spin->setValue(1.5);
    EXPECT_EQ(counter(), 0) << "the form connects nothing to it";
    QObject::connect(spin, QOverload<double>::of(&QDoubleSpinBox::valueChanged), form,
                     &QtCustomForm::DoubleSpinBoxChanged);
    // The value has to differ from the 1.5 set before, because setValue emits nothing for an
    // unchanged value.
    spin->setValue(2.25);
    EXPECT_DOUBLE_EQ(ParamHandle(kBound).toDouble(), 2.25);
    EXPECT_EQ(counter(), 1);
}

TEST_F(EventsTest, LineEditRejectedByItsValidatorWritesNothingButFires)
{
    setValue(kBound, 7);
    QtCustomForm *form = makeForm(2, {{"QLineEdit", "edit", "-T(#1002)-A(lineeditFinished:/env/v[0])", ""}});
    auto *edit = child<QLineEdit>(form, "edit");
    QObject::connect(edit, &QLineEdit::editingFinished, form, &QtCustomForm::lineeditFinished);
    edit->setValidator(new QIntValidator(0, 100, edit));
    for (const auto &row : {std::pair<const char *, int>{"250", 7}, {"42", 42}}) {
        SCOPED_TRACE(row.first);
        setValue(kCounter, 0);
        // setText does not consult the validator, so 250 gets into the edit although the range
        // ends at 100. The signal is then emitted by hand, as QLineEdit holds it back for text its
        // validator rejects.
        edit->setText(QLatin1String(row.first));
        emit edit->editingFinished();
        EXPECT_EQ(ParamHandle(kBound).toInt(), row.second);
        EXPECT_EQ(counter(), 1);
    }
}

TEST_F(EventsTest, RadioButtonFiresOnlyWhenChecked)
{
    setValue(kBound, true);
    QtCustomForm *form = makeForm(2, {{"QRadioButton", "radio", "-T(#1002)-A(radioButtonToggled:/env/v[0])", ""}});
    auto *radio = child<QRadioButton>(form, "radio");
    ASSERT_TRUE(radio->isChecked());
    // Building the form checked the button from #1002, which may have run the script already, so
    // counting starts here.
    setValue(kCounter, 0);
    // Qt does not let the checked button of an auto-exclusive group be unchecked, so this is
    // switched off before the button is cleared.
    radio->setAutoExclusive(false);
    radio->setChecked(false);
    EXPECT_FALSE(ParamHandle(kBound).toBool());
    EXPECT_EQ(counter(), 0);
    radio->setChecked(true);
    EXPECT_TRUE(ParamHandle(kBound).toBool());
    EXPECT_EQ(counter(), 1);
}

TEST_F(EventsTest, CheckBoxWritesOneForAnyCheckedState)
{
    QtCustomForm *form = makeForm(2, {{"QCheckBox", "check", "-T(#1002)-A(checkBoxChanged:/env/v[0])", ""}});
    auto *check = child<QCheckBox>(form, "check");
    check->setTristate(true);
    // As numbers these states are 1, 0 and 2, so the 1 expected for Qt::Checked shows that the
    // slot does not store the raw enum value. Each state differs from the one before, so each step
    // fires and the count ends at 3.
    for (const auto &row : {std::pair<Qt::CheckState, int>{Qt::PartiallyChecked, 1}, {Qt::Unchecked, 0},
                            {Qt::Checked, 1}}) {
        check->setCheckState(row.first);
        EXPECT_EQ(ParamHandle(kBound).toInt(), row.second) << row.first;
    }
    EXPECT_EQ(counter(), 3);
}

TEST_F(EventsTest, ComboTabAndSplitterSlots)
{
    QtCustomForm *form = makeForm(
        2, {{"QComboBox", "combo", "-T(#1002<<\"a\"<<\"b\"<<\"c\")-A(comboBoxChanged:/env/v[0])", ""},
            {"QTabWidget", "tabs", "-T(#1006)-A(TabWidgetChanged:/env/b[0])",
             "<widget class=\"QWidget\" name=\"p0\"/><widget class=\"QWidget\" name=\"p1\"/>"},
            {"QSplitter", "splitter", "-T(#1004)",
             "<widget class=\"QLabel\" name=\"l0\"/><widget class=\"QLabel\" name=\"l1\"/>"}});
    child<QComboBox>(form, "combo")->setCurrentIndex(2);
    EXPECT_EQ(ParamHandle(kBound).toInt(), 2);
    EXPECT_EQ(ParamHandle(kSeen).toInt(), 2);
    EXPECT_EQ(counter(), 1);

    // With two tabs no index can be 55, so finding it again proves that the slot wrote nothing.
    setValue(1006, 55);
    child<QTabWidget>(form, "tabs")->setCurrentIndex(1);
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(ParamHandle(1006).toInt(), 55) << "the tab index is not written";

    auto *splitter = child<QSplitter>(form, "splitter");
    // The position and handle number in the signal are not what is stored; the slot saves the
    // splitter's whole state as a byte array.
    emit splitter->splitterMoved(10, 1);
    EXPECT_EQ(ParamHandle(1004).value().toByteArray(), splitter->saveState());
}

// ---- Push buttons.

TEST_F(EventsTest, PushButtonSlotsClickPressAndRelease)
{
    // Releases count in #1005, apart from #1000, so that they cannot be mistaken for clicks.
    folder.writeFile(QStringLiteral("/env/release"), "#1005=#1005+1\n");
    setValue(1005, 0);
    QtCustomForm *form = makeForm(2, {{"QPushButton", "plain", "-A(clickedEvent:/env/a[0])-A(MouseButtonRelease:/env/release[0])", ""}});
    auto *button = child<QPushButton>(form, "plain");
    // With both slots connected, pressed and clicked each run clickedEvent: the press brings the
    // count to 1, the click to 2.
    QObject::connect(button, &QPushButton::clicked, form, &QtCustomForm::pushButtonClicked);
    QObject::connect(button, &QPushButton::pressed, form, &QtCustomForm::pushButtonPressed);
    QObject::connect(button, &QPushButton::released, form, &QtCustomForm::pushButtonReleased);
    emit button->pressed();
    EXPECT_EQ(counter(), 1) << "a press without a loop binding fires clickedEvent";
    emit button->released();
    EXPECT_EQ(ParamHandle(1005).toInt(), 1);
    emit button->clicked();
    EXPECT_EQ(counter(), 2);
    EXPECT_EQ(form->repeatTimer, nullptr);
}

// Times of the counter's changes while the loop runs.
QList<qint64> countChanges(const std::function<bool(qint64)> &until)
{
    QList<qint64> times;
    QElapsedTimer clock;
    clock.start();
    int seen = ParamHandle(kCounter).toInt();
    // The first slot stands for a run made before the clock started: 0 if there was one, otherwise
    // -1. Runs seen later then follow from index 1 on.
    times.append(seen > 0 ? 0 : -1);
    while (!until(clock.elapsed())) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        const int now = ParamHandle(kCounter).toInt();
        // One entry per run even if several came in a single slice, so index and run number stay
        // in step.
        for (; seen < now; ++seen)
            times.append(clock.elapsed());
    }
    return times;
}

TEST_F(EventsTest, HeldButtonRepeatsAfterHalfASecondThenEvery50Ms)
{
    folder.writeFile(QStringLiteral("/env/release"), "#1005=#1005+1\n");
    setValue(1005, 0);
    QtCustomForm *form = makeForm(
        2, {{"QPushButton", "loop", "-A(clickedLoopEvent:/env/a[0])-A(MouseButtonRelease:/env/release[0])", ""}});
    auto *button = child<QPushButton>(form, "loop");
    bool buttonSawPress = false;
    QObject::connect(button, &QPushButton::pressed, [&] { buttonSawPress = true; });

    // The press goes through the event filter and is left without a release, so the button counts
    // as held.
    QTest::mousePress(button, Qt::LeftButton);
    EXPECT_FALSE(buttonSawPress) << "the filter consumes the press";
    // The wait ends at four runs or after 3 seconds, so a repeat that never starts fails at the
    // size check instead of hanging.
    const QList<qint64> times = countChanges([](qint64 ms) { return ParamHandle(kCounter).toInt() >= 4 || ms > 3000; });
    ASSERT_GE(times.size(), 4);
    EXPECT_EQ(times.at(0), 0) << "the first run comes with the press";
    // The second run is due 500 ms after the press and later ones 50 ms apart. The clock starts
    // just after the press was handled, so a run may seem a little early, hence the 5 ms; the 150
    // ms leave room for a slow machine.
    const qint64 expected[] = {0, 500, 550, 600};
    for (int i = 1; i < 4; ++i) {
        EXPECT_GE(times.at(i), expected[i] - 5) << "run " << i;
        EXPECT_LE(times.at(i), expected[i] + 150) << "run " << i;
    }
    QTest::mouseRelease(button, Qt::LeftButton);
    EXPECT_EQ(ParamHandle(1005).toInt(), 1);
    const int afterRelease = counter();
    QTest::qWait(200);
    EXPECT_EQ(counter(), afterRelease) << "the release stops the repeat";
    ASSERT_NE(form->repeatTimer, nullptr);
    EXPECT_FALSE(form->repeatTimer->isActive());

    // The slot does the same; a new press replaces the timer.
    QTimer *previous = form->repeatTimer;
    QObject::connect(button, &QPushButton::pressed, form, &QtCustomForm::pushButtonPressed);
    QObject::connect(button, &QPushButton::released, form, &QtCustomForm::pushButtonReleased);
    setValue(kCounter, 0);
    // Emitting the signal skips the event filter, so this run and the new timer come from the
    // slot.
    emit button->pressed();
    EXPECT_EQ(counter(), 1);
    // previous is compared as an address and not followed, since the press may have deleted that
    // timer.
    EXPECT_NE(form->repeatTimer, previous);
    EXPECT_TRUE(vornvtest::waitFor([] { return ParamHandle(kCounter).toInt() >= 2; }));
    emit button->released();
    EXPECT_EQ(ParamHandle(1005).toInt(), 2);
}

// ---- Action handlers.

QAction *actionWith(QObject *owner, const QVariant &data)
{
    auto *action = new QAction(owner);
    action->setData(data);
    return action;
}

TEST_F(EventsTest, PopupEntryChoosesItsInterpreterByFormAndBusyState)
{
    struct Row {
        int formMode;
        int entryMode;
        std::array<bool, 3> busy;  // interpreter1 to interpreter3
        int type;
    };
    // On form 1, entry mode 1 gives type 0 while interpreter1 is free and 1 when it is busy. Mode
    // 2 gives 1 and mode 3 gives 3, and each falls back to 0 when interpreter2 or interpreter3,
    // respectively, is busy. Mode 0 gives 2 in either form that has a row for it.
    const Row rows[] = {
        {1, 0, {false, false, false}, 2}, {1, 1, {false, false, false}, 0}, {1, 1, {true, false, false}, 1},
        {1, 2, {false, false, false}, 1}, {1, 2, {false, true, false}, 0}, {1, 3, {false, false, false}, 3},
        {1, 3, {false, false, true}, 0},  {1, 7, {false, false, false}, 0}, {1, 7, {true, false, false}, 1},
        {2, 0, {false, true, false}, 2},  {2, 2, {false, true, false}, 0}, {2, 1, {false, true, false}, 0},
        {3, 2, {false, false, true}, 1},  {3, 3, {false, false, true}, 0}, {3, 7, {false, false, true}, 3},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(testing::Message() << "form " << row.formMode << " entry " << row.entryMode << " busy "
                                        << row.busy[0] << row.busy[1] << row.busy[2]);
        QtCustomForm *form = makeForm(row.formMode, {}, false);
        QSignalSpy spy(form, &QtCustomForm::parser_signal);
        interpreter1.busy = row.busy[0];
        interpreter2.busy = row.busy[1];
        interpreter3.busy = row.busy[2];
        const QString description = QStringLiteral("-A(entry[%1](\"/env/a\"<<#7=3))").arg(row.entryMode);
        form->popupActionTriggered(actionWith(form, record(form, description)));
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), row.type);
        EXPECT_EQ(spy.at(0).at(1).toString(), QStringLiteral("/env/a"));
        EXPECT_EQ(ParamHandle(kArgument).toInt(), 3) << "the arguments ran for their effect";
        setValue(kArgument, 0);
    }
    allFree();
}

TEST_F(EventsTest, PopupEntryRunsAfterTheHandlerReturned)
{
    QtCustomForm *form = makeForm(1, {}, false);
    form->popupActionTriggered(actionWith(form, record(form, QStringLiteral("-A(entry[3](\"/env/a\"))"))));
    // Still 0 on return: the request waits for the event loop, which waitFor runs.
    EXPECT_EQ(counter(), 0);
    EXPECT_TRUE(vornvtest::waitFor([] { return ParamHandle(kCounter).toInt() == 1; }));

    QSignalSpy spy(form, &QtCustomForm::parser_signal);
    // The last record names /env/a as its key, but a popup entry takes its script from the
    // arguments, so it asks for nothing.
    for (const QVariant &data : {QVariant(), QVariant(5), record(form, QStringLiteral("-T(#1)")),
                                 record(form, QStringLiteral("-A(entry:/env/a[0])"))})
        form->popupActionTriggered(actionWith(form, data));
    form->popupActionTriggered(nullptr);
    EXPECT_TRUE(spy.isEmpty()) << "no record, no event or no arguments: nothing";
}

TEST_F(EventsTest, ToolBarActionRunsAtOnce)
{
    QtCustomForm *mainForm = makeForm(1, {}, false);
    QtCustomForm *dialogForm = makeForm(3, {}, false);
    onlyFree(&interpreter2);
    // No event loop runs between the call and the check, unlike with a popup entry. With
    // interpreter2 the only free one, the count also tells where the script ran.
    mainForm->toolBarActionTriggered(actionWith(mainForm, record(mainForm, QStringLiteral("-A(x[1](\"/env/a\"))"))));
    EXPECT_EQ(counter(), 1) << "the main form's tool bar runs on interpreter2";
    onlyFree(&interpreter1);
    dialogForm->toolBarActionTriggered(actionWith(dialogForm, record(dialogForm, QStringLiteral("-A(x[3](\"/env/a\"))"))));
    EXPECT_EQ(counter(), 2) << "a dialog's tool bar runs on interpreter1";
    // Mode 0 hands the text to #404 as a request instead of running a script.
    dialogForm->toolBarActionTriggered(actionWith(dialogForm, record(dialogForm, QStringLiteral("-A(x[0](\"/udisk/t.nc\"))"))));
    EXPECT_EQ(ParamHandle(404).toString(), QStringLiteral("/udisk/t.nc"));
    allFree();
}

TEST_F(EventsTest, LineEditActionButtonRunsItsKeyOnTheNamedTarget)
{
    setValue(kBound, 4);
    // After the bound #1002 come the icon, the target number 3, the script, the hint and an extra
    // expression.
    QtCustomForm *form =
        makeForm(2, {{"QLineEdit", "edit", "-T(#1002<<\"run.png\"<<3<<\"/env/a\"<<\"tip\"<<#7=2)", ""}});
    auto *edit = child<QLineEdit>(form, "edit");
    auto *button = edit->findChild<QToolButton *>();
    ASSERT_NE(button, nullptr);
    edit->setFocus();
    onlyFree(&interpreter3);
    button->click();
    EXPECT_EQ(counter(), 1);
    EXPECT_EQ(ParamHandle(kArgument).toInt(), 2) << "every expression was evaluated first";
    EXPECT_FALSE(edit->hasFocus());
    allFree();
}

TEST_F(EventsTest, RangeTipShowsTheValidatorsRange)
{
    defineGroup(kMotionParam, 12, false);
    QtCustomForm *form = makeForm(2, {{"QLineEdit", "edit", "-T(#1002)", ""}});
    auto *edit = child<QLineEdit>(form, "edit");
    edit->setValidator(new QDoubleValidator(-1.5, 2.25, 3, edit));
    QTest::keyClick(edit, Qt::Key_1);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("range:[-1.500 ~ 2.250]"));
    // With the items false the range shows three decimals, with all twelve true it shows four:
    // -1.5 turns from -1.500 into -1.5000. The validator's own 3 decimals stay the same
    // throughout.
    setField(kMotionParam, &SystemParamStruct::item, QVector<QVariant>(12, true));
    QTest::keyClick(edit, Qt::Key_2);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("range:[-1.5000 ~ 2.2500]"));
    edit->setValidator(new QIntValidator(0, 100, edit));
    // Starting from an empty text makes 3 a valid entry; added to the digits typed before it could
    // exceed 100.
    edit->clear();
    QTest::keyClick(edit, Qt::Key_3);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("range:[0 ~ 100]"));
}

TEST_F(EventsTest, ClearLayoutDeletesNestedLayoutsAndTheirWidgets)
{
    QtCustomForm *form = makeForm(2, {}, false);
    auto *host = new QWidget(form);
    auto *outer = new QVBoxLayout(host);
    auto *inner = new QHBoxLayout;
    // A QPointer becomes null when its object is deleted, so the check below does not touch freed
    // memory.
    QPointer<QLabel> top = new QLabel(QStringLiteral("top"));
    QPointer<QLabel> nested = new QLabel(QStringLiteral("nested"));
    outer->addWidget(top);
    outer->addLayout(inner);
    inner->addWidget(nested);
    // The stretch is an item with neither widget nor layout, which the teardown has to cope with
    // too.
    inner->addStretch();
    form->clearLayout(outer);
    EXPECT_TRUE(top.isNull());
    EXPECT_TRUE(nested.isNull());
    // outer itself is gone as well, so neither it nor inner may be used from here on.
    EXPECT_EQ(host->layout(), nullptr);
    form->clearLayout(nullptr);
}

} // namespace
