// The form's event filter: clicks on labels, progress bars and buttons, line edits (keys,
// focus, drag and drop, smart input), the editors' save on focus loss without losing data,
// the program editor's zoom and save-as, spin and combo boxes, scroll bars and dials.
#include "formfixture.h"

#include "param/paramhooks.h"

#include <Qsci/qsciscintilla.h>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QTimer>
#include <QToolTip>
#include <QUrl>

using namespace formtest;

namespace {

constexpr int kCounter = 1000;
constexpr int kBound = 1002;
constexpr int kRoot = 1010;

// Writes that reach the change dispatcher, per parameter number.
std::map<int, int> writes;
// The map's operator[] adds a zero for an unknown number, so a test can read a parameter that was
// not written and gets 0.
void countWrite(int number, int, QVariant &) { ++writes[number]; }

// Adds to the form fixture a counter for parameter writes and a script for each event name. A test
// binds allEvents to a widget, sends it input and reads from fired which events ran; the writes
// map tells separately whether a value was written.
class FilterTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        savedHooks = paramHooks();
        // Starting from a copy of the current hooks replaces just dispatchChange; the rest keep
        // working, and TearDown puts the saved set back.
        ParamHooks hooks = savedHooks;
        hooks.dispatchChange = countWrite;
        installParamHooks(hooks);
        // The map is global and would otherwise carry the counts of the previous test.
        writes.clear();
        defineGroup(9980, 7, 0);
        setValue(kCounter, 0);
        setValue(kBound, 5);
        setField(kBound, &SystemParamStruct::type, qint32(ParamTypeInt));
        setValue(1003, 0.0);
        setField(1003, &SystemParamStruct::type, qint32(ParamTypeReal));
        setValue(kRoot, 0);
        // One script per event name: each counts in its own parameter, #2000 onwards.
        for (int i = 0; i < int(std::size(kEvents)); ++i) {
            setValue(2000 + i, 0);
            folder.writeFile(QStringLiteral("/env/e%1").arg(i), QByteArray("#") + QByteArray::number(2000 + i)
                                                                    + "=#" + QByteArray::number(2000 + i) + "+1\n");
        }
        folder.writeFile(QStringLiteral("/env/saveas"), "#1000=#1000+1\n");
    }
    void TearDown() override
    {
        // The hooks go back first, so what the base class does on its way out is no longer
        // counted.
        installParamHooks(savedHooks);
        FormTest::TearDown();
    }
    // Bindings of every event name, each to its own counting script.
    static QString allEvents()
    {
        QString text;
        for (int i = 0; i < int(std::size(kEvents)); ++i)
            text += QStringLiteral("-A(%1:/env/e%2[0])").arg(QLatin1String(kEvents[i])).arg(i);
        return text;
    }
    // How often each event fired since the last call, as "name=count" in event order.
    static QStringList fired()
    {
        // Reading also clears, so a call with its result ignored discards earlier events. Events
        // with a count of 0 are left out, and an empty list means that nothing fired.
        QStringList seen;
        for (int i = 0; i < int(std::size(kEvents)); ++i) {
            const int count = ParamHandle(2000 + i).toInt();
            if (count)
                seen << QStringLiteral("%1=%2").arg(QLatin1String(kEvents[i])).arg(count);
            setValue(2000 + i, 0);
        }
        return seen;
    }
    static void setRootBinding(QtCustomForm *form, const QString &description)
    {
        WidgetAttributeStruct record;
        form->parseWidgetAttributes(description, &record);
        // This replaces the root widget's whole record, so any binding it had before is gone.
        form->formWidget->setProperty("WidgetAttributeStruct", QVariant::fromValue(record));
    }
    // Answers the next modal box or file dialog from a timer.
    void answerNextModal(const std::function<void(QWidget *)> &answer)
    {
        // A modal box blocks the code that opens it in its own event loop, so the answer has to be
        // arranged before the box opens; the timer keeps ticking inside that loop.
        auto *poll = new QTimer;
        poll->setInterval(10);
        // Both captures are copies, since this function has returned by the time the timer fires.
        QObject::connect(poll, &QTimer::timeout, [poll, answer] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            // Stopping comes before the answer, which may run an event loop itself and must not be
            // called twice. The timer should not be deleted outright inside its own signal, hence
            // deleteLater.
            poll->stop();
            poll->deleteLater();
            answer(modal);
        });
        poll->start();
    }
    static void clickSave(QWidget *modal)
    {
        // If something other than a question box opened, it is rejected, so the test fails and
        // goes on instead of hanging in the dialog.
        auto *box = qobject_cast<QMessageBox *>(modal);
        EXPECT_NE(box, nullptr) << "expected the question box";
        if (box)
            box->button(QMessageBox::Save)->click();
        else
            static_cast<QDialog *>(modal)->reject();
    }
    static void focusOut(QWidget *widget)
    {
        // Sent straight to the widget, the event reaches the filter without any real change of
        // focus, so the widget need not have had it.
        QFocusEvent event(QEvent::FocusOut, Qt::OtherFocusReason);
        QApplication::sendEvent(widget, &event);
    }

    // The position in this list numbers the event: it picks the script, the parameter from #2000
    // on and the order of the names that fired returns.
    static constexpr const char *kEvents[] = {
        "clickedEvent", "dblClickedEvent", "MouseButtonRelease", "rightClickedEvent", "rightDblClickedEvent",
        "rightMouseButtonRelease", "Return", "Esc", "FocusOut", "clickedLoopEvent",
    };
    ParamHooks savedHooks;
};

// ---- Clicks.

TEST_F(FilterTest, LabelAndProgressBarClicksFireTheirEvents)
{
    QtCustomForm *form = makeForm(2, {{"QLabel", "label", allEvents(), ""},
                                      {"QLabel", "disabled", allEvents(), ""},
                                      {"QProgressBar", "bar", allEvents(), ""}});
    auto *label = child<QLabel>(form, "label");
    QTest::mousePress(label, Qt::LeftButton);
    EXPECT_EQ(fired(), QStringList{"clickedEvent=1"}) << "the press fires, not the release";
    QTest::mouseRelease(label, Qt::LeftButton);
    EXPECT_EQ(fired(), QStringList{"MouseButtonRelease=1"});
    // mouseDClick also sends ordinary presses and releases, so other events fire along with it and
    // only the presence of this one is checked.
    QTest::mouseDClick(label, Qt::LeftButton);
    EXPECT_TRUE(fired().contains("dblClickedEvent=1"));
    QTest::mouseClick(label, Qt::RightButton);
    EXPECT_EQ(fired(), (QStringList{"rightClickedEvent=1", "rightMouseButtonRelease=1"}));
    QTest::mouseDClick(label, Qt::RightButton);
    EXPECT_TRUE(fired().contains("rightDblClickedEvent=1"));
    QTest::mouseClick(label, Qt::MiddleButton);
    EXPECT_TRUE(fired().isEmpty());

    auto *disabled = child<QLabel>(form, "disabled");
    disabled->setEnabled(false);
    // sendEvent delivers the press to the filter although the label is disabled, so the empty
    // result is the filter's decision.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(disabled, &press);
    EXPECT_TRUE(fired().isEmpty()) << "a disabled label fires nothing";

    auto *bar = child<QProgressBar>(form, "bar");
    bar->setEnabled(false);
    QApplication::sendEvent(bar, &press);
    EXPECT_EQ(fired(), QStringList{"clickedEvent=1"}) << "a progress bar fires enabled or not";
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(2, 2), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(bar, &right);
    EXPECT_TRUE(fired().isEmpty());
}

TEST_F(FilterTest, PushButtonIgnoresPressesTheSystemSynthesized)
{
    QtCustomForm *form = makeForm(2, {{"QPushButton", "button", allEvents(), ""}});
    auto *button = child<QPushButton>(form, "button");
    for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // buttons() describes the state after the event, so the release carries NoButton. The last
        // argument marks the event as made by the system from a touch.
        QMouseEvent touch(type, QPointF(3, 3), QPointF(3, 3), QPointF(3, 3), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier,
                          Qt::MouseEventSynthesizedBySystem);
        QApplication::sendEvent(button, &touch);
    }
    EXPECT_TRUE(fired().isEmpty());

    QTest::mouseClick(button, Qt::LeftButton);
    // The list follows kEvents, not time, so the release at index 2 stands before the press at
    // index 9. clickedEvent is bound as well but does not fire.
    EXPECT_EQ(fired(), (QStringList{"MouseButtonRelease=1", "clickedLoopEvent=1"}))
        << "a loop binding takes the press";
    // Unlike a label, the button fires nothing for the release of the right button.
    QTest::mouseClick(button, Qt::RightButton);
    EXPECT_EQ(fired(), QStringList{"rightClickedEvent=1"});
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(fired(), QStringList{"Return=1"});
    button->setEnabled(false);
    QKeyEvent returnKey(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(button, &returnKey);
    EXPECT_TRUE(fired().isEmpty());
}

TEST_F(FilterTest, HoverShowsTheFirstHoverBindingsText)
{
    // The text comes from the binding's key, or, where the key is empty, from its arguments: "from
    // " joined with the 5 in #1002 gives from 5.
    QtCustomForm *form = makeForm(2, {{"QLabel", "label", "-A(hoverEvent:first[0])-A(hoverEvent:second[0])", ""},
                                      {"QLabel", "byArgs", "-A(hoverEvent[0](\"from \"<<#1002))", ""}});
    QHoverEvent hover(QEvent::HoverEnter, QPointF(1, 1), QPointF(-1, -1));
    QApplication::sendEvent(child<QLabel>(form, "label"), &hover);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("first"));
    QApplication::sendEvent(child<QLabel>(form, "byArgs"), &hover);
    EXPECT_EQ(QToolTip::text(), QStringLiteral("from 5"));
}

// ---- Line edits.

TEST_F(FilterTest, LineEditFocusWritesTheRootBindingAndUnchangedTextWritesNothing)
{
    QtCustomForm *form = makeForm(2, {{"QLineEdit", "edit", "-T(#1002)" + allEvents(), ""}});
    setRootBinding(form, QStringLiteral("-T(#1010)"));
    auto *edit = child<QLineEdit>(form, "edit");
    fired();
    edit->setFocus();
    ASSERT_TRUE(edit->hasFocus());
    // Gaining focus writes 1 to the root widget's parameter and losing it writes 0.
    EXPECT_EQ(ParamHandle(kRoot).toInt(), 1);
    EXPECT_EQ(form->selectAllPending, 1);
    edit->clearFocus();
    EXPECT_EQ(ParamHandle(kRoot).toInt(), 0);
    EXPECT_EQ(writes[kBound], 0) << "the text equals the bound value's";
    EXPECT_EQ(fired(), QStringList{"FocusOut=1"});

    edit->setFocus();
    edit->setText(QStringLiteral("17"));
    edit->clearFocus();
    EXPECT_EQ(ParamHandle(kBound).toInt(), 17);
    EXPECT_EQ(fired(), QStringList{"FocusOut=1"});
}

TEST_F(FilterTest, LineEditKeysReturnAndEscape)
{
    // Starts away from 0 so that the reset done by Escape is visible.
    setValue(808, 3);
    QtCustomForm *form = makeForm(2, {{"QLineEdit", "edit", "-T(#1002)" + allEvents(), ""},
                                      {"QLineEdit", "smart", "-k-T(#1003)", ""}});
    auto *edit = child<QLineEdit>(form, "edit");
    edit->setValidator(new QIntValidator(0, 100, edit));
    edit->setFocus();
    edit->setText(QStringLiteral("42"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(ParamHandle(kBound).toInt(), 42);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(fired().contains("Return=1"));

    edit->setFocus();
    // 77 is within the validator's range, so it is Escape and not the validator that keeps it out
    // of #1002.
    edit->setText(QStringLiteral("77"));
    QTest::keyClick(edit, Qt::Key_Escape);
    EXPECT_EQ(ParamHandle(kBound).toInt(), 42);
    EXPECT_EQ(edit->text(), QStringLiteral("42")) << "the bound value shows again";
    EXPECT_EQ(ParamHandle(808).toInt(), 0);
    EXPECT_FALSE(edit->hasFocus());
    EXPECT_TRUE(fired().contains("Esc=1"));

    // Smart input writes the value of the typed expression.
    auto *smart = child<QLineEdit>(form, "smart");
    smart->setFocus();
    // #1002 holds 42 from the Return above, so the expression gives 45.
    smart->setText(QStringLiteral("#1002+3"));
    QTest::keyClick(smart, Qt::Key_Return);
    EXPECT_EQ(ParamHandle(1003).toString(), QStringLiteral("45"));
}

TEST_F(FilterTest, LineEditPressFocusesWhenABindingRanAndReleaseSelectsAll)
{
    QtCustomForm *form = makeForm(2, {{"QLineEdit", "edit", "-T(#1002)" + allEvents(), ""},
                                      {"QLineEdit", "unbound", "-T(#1003)", ""}});
    auto *edit = child<QLineEdit>(form, "edit");
    // The press gives focus once a binding ran and marks the selection as pending; selecting waits
    // for the release, which then clears selectAllPending.
    QTest::mousePress(edit, Qt::LeftButton);
    EXPECT_TRUE(fired().contains("clickedEvent=1"));
    EXPECT_TRUE(edit->hasFocus());
    QTest::mouseRelease(edit, Qt::LeftButton);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("5"));
    EXPECT_EQ(form->selectAllPending, 0);
}

// A drag or drop of `urls` onto the widget; the drag's acceptance.
bool dragOnto(QWidget *widget, const QList<QUrl> &urls)
{
    // The event keeps just a pointer to the mime data, which must therefore outlive sendEvent.
    QMimeData data;
    if (!urls.isEmpty())
        data.setUrls(urls);
    QDragEnterEvent enter(QPoint(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Refused to begin with, so a true result comes from whoever handled the event.
    enter.setAccepted(false);
    QApplication::sendEvent(widget, &enter);
    return enter.isAccepted();
}

void dropOnto(QWidget *widget, const QList<QUrl> &urls)
{
    QMimeData data;
    data.setUrls(urls);
    QDropEvent drop(QPointF(2, 2), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &drop);
}

TEST_F(FilterTest, PathLineEditTakesTheFirstDroppedFile)
{
    setValue(30, QString());
    setField(30, &SystemParamStruct::type, qint32(ParamTypeFilePath));
    QtCustomForm *form = makeForm(2, {{"QLineEdit", "path", "-T(#30)", ""}, {"QLineEdit", "number", "-T(#1002)", ""}});
    auto *path = child<QLineEdit>(form, "path");
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a.nc")), QUrl::fromLocalFile(QStringLiteral("/tmp/b.nc"))};
    EXPECT_TRUE(dragOnto(path, files));
    EXPECT_FALSE(dragOnto(path, {})) << "a drag without files is refused";
    EXPECT_FALSE(dragOnto(child<QLineEdit>(form, "number"), files)) << "only path parameters take files";
    // With two files offered, the first one ends up in the edit and, without Return or a focus
    // loss, in #30.
    dropOnto(path, files);
    EXPECT_EQ(path->text(), QStringLiteral("/tmp/a.nc"));
    EXPECT_EQ(ParamHandle(30).toString(), QStringLiteral("/tmp/a.nc"));
}

// ---- Spin boxes, combo boxes, dials.

TEST_F(FilterTest, MouseWheelChangesNoSpinOrComboBox)
{
    setValue(1003, 2.5);
    QtCustomForm *form = makeForm(2, {{"QSpinBox", "spin", "-T(#1002)", ""},
                                      {"QDoubleSpinBox", "real", "-T(#1003)", ""},
                                      {"QComboBox", "combo", "-T(#1002<<\"a\"<<\"b\"<<\"c\")", ""}});
    // The binding installs no filter on a QSpinBox; one that has the filter keeps its value.
    child<QSpinBox>(form, "spin")->installEventFilter(form);
    for (const char *name : {"spin", "real", "combo"}) {
        SCOPED_TRACE(name);
        QWidget *widget = form->findChild<QWidget *>(QLatin1String(name));
        // A combo box has no value property, so its currentIndex is compared instead.
        const QByteArray before = widget->property(qobject_cast<QComboBox *>(widget) ? "currentIndex" : "value").toByteArray();
        QWheelEvent wheel(QPointF(5, 5), widget->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &wheel);
        EXPECT_EQ(widget->property(qobject_cast<QComboBox *>(widget) ? "currentIndex" : "value").toByteArray(), before);
    }
}

TEST_F(FilterTest, ClosedComboStepsWithTheArrowKeys)
{
    setValue(kBound, 0);
    QtCustomForm *form = makeForm(2, {{"QComboBox", "combo", "-T(#1002<<\"a\"<<\"b\"<<\"c\")", ""}});
    auto *combo = child<QComboBox>(form, "combo");
    combo->setFocus();
    // From entry 0, Left stays at 0 and the second Down stays at 2, so the steps stop at both ends
    // and do not wrap.
    const std::pair<int, int> keys[] = {{Qt::Key_Left, 0}, {Qt::Key_Right, 1}, {Qt::Key_Down, 2}, {Qt::Key_Down, 2},
                                        {Qt::Key_Up, 1}};
    for (const auto &key : keys) {
        QTest::keyClick(combo, Qt::Key(key.first));
        EXPECT_EQ(combo->currentIndex(), key.second) << key.first;
    }
    EXPECT_EQ(ParamHandle(kBound).toInt(), 1);
}

TEST_F(FilterTest, DoubleSpinBoxEditsDigitByDigit)
{
    setValue(1003, 12.345);
    QtCustomForm *form = makeForm(2, {{"QDoubleSpinBox", "real", "-T(#1003)" + allEvents(), ""}});
    auto *spin = child<QDoubleSpinBox>(form, "real");
    spin->setDecimals(3);
    // Set again after setDecimals, because a spin box rounds its value to the decimals it has at
    // that time.
    spin->setValue(12.345);
    QLineEdit *edit = spin->findChild<QLineEdit *>();
    ASSERT_EQ(edit->text(), QStringLiteral("12.345"));
    spin->setFocus();
    // In 12.345 position 4 lies behind the 3. Right selects the next character, the 4 at index 4,
    // which stands for hundredths, so the step becomes 0.01 and Up gives 12.355.
    edit->setCursorPosition(4);
    QTest::keyClick(spin, Qt::Key_Right);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("4"));
    EXPECT_DOUBLE_EQ(spin->singleStep(), 0.01);
    QTest::keyClick(spin, Qt::Key_Up);
    EXPECT_DOUBLE_EQ(spin->value(), 12.355);
    EXPECT_DOUBLE_EQ(ParamHandle(1003).toDouble(), 12.345) << "arrows change only the shown value";

    // The cursor goes one place before the first number. From 0, Right selects the tens and gives
    // a step of 10; from 2 it stands before the point, passes over it and selects the tenths,
    // giving 0.1.
    const std::pair<int, double> steps[] = {{1, 10.0}, {2, 1.0}, {3, 0.1}, {6, 0.001}};
    for (const auto &step : steps) {
        edit->setCursorPosition(step.first - 1);
        QTest::keyClick(spin, Qt::Key_Right);
        EXPECT_DOUBLE_EQ(spin->singleStep(), step.second) << "digit " << step.first;
    }
    // Behind the 3, that digit counts as the current one, so Left goes back over the point to the
    // 2.
    edit->setCursorPosition(4);
    QTest::keyClick(spin, Qt::Key_Left);
    EXPECT_EQ(edit->selectedText(), QStringLiteral("2")) << "the point is skipped";

    QTest::keyClick(spin, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(ParamHandle(1003).toDouble(), 12.355);
    EXPECT_FALSE(spin->hasFocus());
    EXPECT_TRUE(fired().contains("Return=1"));

    spin->setFocus();
    // 1.0 was not written, so Escape has the 12.355 saved by Return to go back to.
    spin->setValue(1.0);
    QTest::keyClick(spin, Qt::Key_Escape);
    EXPECT_DOUBLE_EQ(spin->value(), 12.355) << "Escape shows the bound value again";
    EXPECT_TRUE(fired().contains("Esc=1"));

    spin->setValue(3.0);
    focusOut(spin);
    EXPECT_DOUBLE_EQ(ParamHandle(1003).toDouble(), 3.0);
    EXPECT_TRUE(fired().contains("FocusOut=1"));
}

TEST_F(FilterTest, OnlyASimulationDialTurnsWithTheMouse)
{
    setValue(kBound, 0);
    QtCustomForm *form = makeForm(2, {{"QDial", "dial_sim1", "-T(#1002)", ""}, {"QDial", "display", "-T(#1003)", ""}});
    for (const auto &row : {std::pair<const char *, bool>{"dial_sim1", true}, {"display", false}}) {
        SCOPED_TRACE(row.first);
        auto *dial = form->findChild<QDial *>(QLatin1String(row.first));
        dial->setRange(0, 100);
        dial->setValue(0);
        dial->resize(100, 100);
        // The click lies right of the centre of the 100 by 100 dial, away from the place for 0, so
        // a dial that takes it leaves 0.
        QTest::mouseClick(dial, Qt::LeftButton, Qt::NoModifier, QPoint(90, 50));
        EXPECT_EQ(dial->value() != 0, row.second);
    }
}

// ---- Editors: no data loss on focus loss.

class EditorSaveTest : public FilterTest {
protected:
    void SetUp() override
    {
        FilterTest::SetUp();
        setField(kProgramLinkParam, &SystemParamStruct::max, 100.0);  // text views: 100 000 bytes
        // Replaces the zeros of the base set-up; item 6 carries the limit. The 200000-byte files
        // used below lie above both limits.
        defineGroup(9980, 7, 0);
        setField(9980, &SystemParamStruct::item, QVector<QVariant>{0, 0, 0, 0, 0, 0, 100});  // program editor too
        defineGroup(kErrorTextParam, 30, QString());
        std::lock_guard<std::mutex> lock(paramMutex);
        // The failed saves below report code 26 and are expected to show this text.
        systemParam[kErrorTextParam].item[26] = QStringLiteral("表单事件错误");
    }
    // #40 names the file (edit type 7); `extra` adds list expressions.
    QPlainTextEdit *plainView(const QString &path, const QString &extra = QString())
    {
        // The parameter is filled before makeForm, so the view finds its file while the form is
        // built. An extra of <<0 makes the view tracked: it asks before saving, while without it a
        // changed text is saved unasked.
        setValue(40, path);
        setField(40, &SystemParamStruct::type, qint32(ParamTypeFilePath));
        QtCustomForm *form = makeForm(2, {{"QPlainTextEdit", "view", "-D-T(#40" + extra + ")", ""}});
        return child<QPlainTextEdit>(form, "view");
    }
    QsciScintilla *programView(const QString &path, const QString &extra = QString())
    {
        setValue(40, path);
        setField(40, &SystemParamStruct::type, qint32(ParamTypeFilePath));
        QtCustomForm *form = makeForm(2, {{"QTextBrowser", "browser", "-D-T(#40" + extra + ")", ""}});
        // The description asks for a QTextBrowser, but the program is edited in a QsciScintilla
        // that the form adds, so it is looked up by type.
        auto editors = form->findChildren<QsciScintilla *>();
        EXPECT_EQ(editors.size(), 1);
        return editors.value(0);
    }
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
};

TEST_F(EditorSaveTest, UntrackedViewsLeaveFilesTheyDidNotChangeByteForByte)
{
    // A zero byte ends the text the view shows, and CR LF shows as LF: a rewrite would lose both.
    const QByteArray odd("G0 X1\r\nG1 Y2\r\n\0tail", 20);
    const QByteArray big(200000, 'x');
    struct Row {
        const char *what;
        QByteArray content;
        bool program;
    };
    const Row rows[] = {
        {"unchanged plain-text view", odd, false},
        {"plain-text view over the size limit", big, false},
        {"unchanged program editor", odd, true},
        {"program editor over the size limit", big, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        const QString path = folder.writeFile(QStringLiteral("/prog/%1.nc").arg(row.program), row.content);
        QWidget *view = row.program ? static_cast<QWidget *>(programView(path)) : plainView(path);
        ASSERT_NE(view, nullptr);
        focusOut(view);
        EXPECT_EQ(contents(path), row.content);
        EXPECT_EQ(writes[40], 0) << "nor is the text written into the parameter";
        forms.clear();
    }
}

TEST_F(EditorSaveTest, ChangedUntrackedViewsSaveAndNewFilesAreCreated)
{
    const QString plainPath = folder.writeFile(QStringLiteral("/prog/plain.nc"), "G0 X1\n");
    QPlainTextEdit *plain = plainView(plainPath);
    ASSERT_EQ(plain->toPlainText(), QStringLiteral("G0 X1\n"));
    // Typed keys go in at the cursor, so it is moved behind the last line first.
    plain->moveCursor(QTextCursor::End);
    QTest::keyClicks(plain, QStringLiteral("M30"));
    // No modal answer is arranged, because an untracked view saves without asking.
    focusOut(plain);
    EXPECT_EQ(contents(plainPath), QByteArray("G0 X1\nM30"));
    forms.clear();

    const QString programPath = folder.writeFile(QStringLiteral("/prog/program.nc"), "G0 X1\n");
    QsciScintilla *program = programView(programPath);
    program->append(QStringLiteral("M30\n"));
    focusOut(program);
    EXPECT_EQ(contents(programPath), QByteArray("G0 X1\nM30\n"));
    forms.clear();

    // The file does not exist yet. An untouched empty view leaves it that way, and the first focus
    // loss after typing creates it.
    const QString newPath = folder.path() + QStringLiteral("/prog/new.nc");
    QPlainTextEdit *fresh = plainView(newPath);
    focusOut(fresh);
    EXPECT_FALSE(QFile::exists(newPath)) << "no empty file for a mere focus loss";
    QTest::keyClicks(fresh, QStringLiteral("G4 P1"));
    focusOut(fresh);
    EXPECT_EQ(contents(newPath), QByteArray("G4 P1"));
}

TEST_F(EditorSaveTest, TrackedPlainTextViewAsksAndAFailedWriteStaysUnsaved)
{
    const QString path = folder.writeFile(QStringLiteral("/prog/tracked.nc"), "G0 X1\n");
    QPlainTextEdit *view = plainView(path, QStringLiteral("<<0"));
    ASSERT_EQ(view->toPlainText(), QStringLiteral("G0 X1\n"));
    view->setPlainText(QStringLiteral("G0 X3\n"));
    ASSERT_TRUE(view->property("plainTextEditTextChanged").toBool());

    answerNextModal([](QWidget *modal) {
        auto *box = qobject_cast<QMessageBox *>(modal);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Tervane CNC"));
        EXPECT_EQ(box->text(), QStringLiteral("The document has been modified.\nDo you want to save your changes?"));
        box->button(QMessageBox::Discard)->click();
    });
    focusOut(view);
    EXPECT_EQ(contents(path), QByteArray("G0 X1\n"));
    EXPECT_TRUE(view->property("plainTextEditTextChanged").toBool()) << "Discard keeps it unsaved";

    // The file became a folder: the write fails, the error shows and the text stays unsaved.
    QFile::remove(path);
    QDir().mkpath(path);
    answerNextModal(clickSave);
    focusOut(view);
    EXPECT_EQ(machineSystem.lastErrorCode, 26);
    EXPECT_EQ(ParamHandle(kLastErrorParam).toString(), QStringLiteral("表单事件错误"));
    EXPECT_TRUE(view->property("plainTextEditTextChanged").toBool());

    // Removing the folder and putting a file back lets the next save succeed. It starts with G0 X1
    // again, so G0 X3 can come only from the view.
    QDir().rmdir(path);
    QFile::copy(folder.writeFile(QStringLiteral("/prog/other.nc"), "G0 X1\n"), path);
    answerNextModal(clickSave);
    focusOut(view);
    EXPECT_EQ(contents(path), QByteArray("G0 X3\n"));
    EXPECT_FALSE(view->property("plainTextEditTextChanged").toBool());
}

// A view over the size limit shows nothing of its file, and its emptied text counts as
// unsaved: the first focus loss (as the form is shown) asks, and Save must not truncate.
TEST_F(EditorSaveTest, TrackedViewNeverReplacesAFileItDidNotShow)
{
    const QByteArray big(200000, 'y');
    const QString path = folder.writeFile(QStringLiteral("/prog/big.nc"), big);
    answerNextModal(clickSave);
    QPlainTextEdit *view = plainView(path, QStringLiteral("<<0"));
    EXPECT_TRUE(view->toPlainText().isEmpty());
    // Save was chosen, yet the file is intact and the refusal is reported like a failed write,
    // with code 26 and the text still marked as changed.
    EXPECT_EQ(contents(path), big);
    EXPECT_EQ(machineSystem.lastErrorCode, 26);
    EXPECT_TRUE(view->property("plainTextEditTextChanged").toBool());

    // Typing does not help: the view holds just these letters, and writing them would wipe out
    // 200000 bytes.
    QTest::keyClicks(view, QStringLiteral("typed"));
    answerNextModal(clickSave);
    focusOut(view);
    EXPECT_EQ(contents(path), big);
}

// Tracked editors that show a text value, not a file: the text the refresh put there is no
// edit, so showing the form and leaving the editors asks nothing; the operator's edit asks.
TEST_F(EditorSaveTest, TrackedEditorsShowingAValueAskOnlyAfterAnEdit)
{
    // Neither a path type nor -D is used here, so the views show the text of #41 itself.
    setValue(41, QStringLiteral("N1\nN2"));
    QtCustomForm *form = makeForm(2, {{"QPlainTextEdit", "view", "-T(#41<<0)", ""},
                                      {"QTextBrowser", "browser", "-T(#41<<0)", ""}});
    auto *plain = child<QPlainTextEdit>(form, "view");
    auto *program = form->findChild<QsciScintilla *>();
    ASSERT_NE(program, nullptr);
    ASSERT_TRUE(plain->toPlainText().startsWith(QStringLiteral("N1\nN2")));
    QStringList asked;
    QTimer poll;
    // answerNextModal would stop after one box; this timer notes each box that opens and closes
    // it, so the list stays complete even where none is expected.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            asked << modal->metaObject()->className();
            modal->reject();
        }
    });
    poll.start(10);
    // The refresh may set the text once more, which must not count as an edit.
    form->timerTimeOut();
    focusOut(plain);
    focusOut(program);
    // focusOut returns after a box it opened has been closed, so by now the list is final.
    EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(plain->property("plainTextEditTextChanged").toBool());
    EXPECT_FALSE(program->property("scintillaChanged").toBool());

    QTest::keyClicks(plain, QStringLiteral("N3"));
    focusOut(plain);
    EXPECT_EQ(asked, QStringList{QStringLiteral("QMessageBox")});
}

TEST_F(EditorSaveTest, UnnamedProgramIsSavedAsTheChosenFile)
{
    setValue(40, QString());
    setField(40, &SystemParamStruct::type, qint32(ParamTypeFilePath));
    QtCustomForm *form = makeForm(2, {{"QTextBrowser", "browser", "-D-T(#40<<0)", ""}});
    QsciScintilla *editor = form->findChildren<QsciScintilla *>().value(0);
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("G0 X5\n"));
    ASSERT_TRUE(editor->property("scintillaChanged").toBool());

    // With no file name in #40 the file dialog opens directly, without a question first.
    answerNextModal([](QWidget *modal) { qobject_cast<QFileDialog *>(modal)->reject(); });
    focusOut(editor);
    EXPECT_TRUE(editor->property("scintillaChanged").toBool()) << "a cancelled dialog leaves it unsaved";
    EXPECT_EQ(ParamHandle(kCounter).toInt(), 0);

    const QString chosen = folder.path() + QStringLiteral("/saved.nc");
    QString caption;
    // Capturing by reference works because focusOut below returns only after the dialog was
    // answered, while caption and chosen still exist.
    answerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        caption = dialog->windowTitle();
        vornvtest::acceptFileDialog(dialog, chosen);
    });
    focusOut(editor);
    EXPECT_EQ(caption, QStringLiteral("存储文件"));
    EXPECT_EQ(contents(chosen), QByteArray("G0 X5\n"));
    // On success the chosen path goes into #40, /env/saveas runs and both change marks are
    // cleared.
    EXPECT_EQ(ParamHandle(40).toString(), chosen);
    EXPECT_EQ(ParamHandle(kCounter).toInt(), 1) << "/env/saveas ran";
    EXPECT_FALSE(editor->property("scintillaChanged").toBool());
    EXPECT_FALSE(editor->isModified());
}

TEST_F(EditorSaveTest, ProgramEditorZoomIsStored)
{
    const QString path = folder.writeFile(QStringLiteral("/prog/z.nc"), "G0\n");
    QsciScintilla *editor = programView(path);
    // The object name is part of the settings key, so it has to be set before the zoom is stored.
    editor->setObjectName(QStringLiteral("mainEditor"));
    editor->zoomTo(4);
    QKeyEvent plus(QEvent::KeyPress, 0x2B, Qt::ControlModifier, QStringLiteral("+"));
    QApplication::sendEvent(editor, &plus);
    // The setting may be written some time after the key, so the test waits for it.
    EXPECT_TRUE(vornvtest::waitFor([] { return QSettings().contains(QStringLiteral("qscintilla/mainEditor/zoom")); }));
    // Compared with the zoom that the editor itself reports, so the test does not fix how far one
    // key press zooms.
    EXPECT_EQ(QSettings().value(QStringLiteral("qscintilla/mainEditor/zoom")).toInt(),
              int(editor->SendScintilla(QsciScintillaBase::SCI_GETZOOM)));
}

} // namespace
