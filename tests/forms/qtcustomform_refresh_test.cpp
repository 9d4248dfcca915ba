/*
 * Checks what a form's periodic tick does to bound widgets. The usual course is to set parameters,
 * make a form, change a parameter or a file, run a tick and look at what the widget shows. The
 * first group covers focus, conditions and value limits; the second binds text views to the file
 * named by #520 and the line in #521. Parameters have to be set before the form is made, as
 * binding already shows their first values.
 */
#include "formfixture.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextBrowser>
#include <functional>

namespace {

using namespace formtest;

using RefreshTest = FormTest;

// Gives `widget` the keyboard focus inside its active window.
bool focus(QWidget *widget)
{
    // A widget gets the keyboard focus only in the active window, and activation may arrive later
    // through the event loop, so the result is awaited for up to two seconds. False means that the
    // focus never came, and callers have to assert on it.
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
    return vornvtest::waitFor([widget] { return widget->hasFocus(); }, std::chrono::milliseconds(2000));
}

// Each row: a screen of one widget named "w", a change between two ticks, what shows after.
TEST_F(RefreshTest, ConditionsAndDynamicContentOnATick)
{
    // The functions before and change may be null and are then skipped; check is called for each
    // row and has to be set.
    struct Row {
        const char *name;
        UiWidget widget;
        std::function<void(QWidget *)> before;  // after binding, before the change
        std::function<void()> change;
        std::function<void(QWidget *)> check;
    };
    const auto set500 = [](const QVariant &v) { return [v] { setValue(500, v); }; };
    // The tags tie a state to the truth of the condition: -v0 shows the widget while it holds, -e0
    // disables it and -r0 makes it read-only. With #511 going from 0 to 1 a hidden widget
    // therefore appears, and an enabled or editable one is locked. A combo box has no read-only
    // state, so it is disabled.
    const Row rows[] = {
        {"focused editable line edit keeps the typed text",
         {"QLineEdit", "w", "-D-T(#500)", ""},
         [](QWidget *w) {
             ASSERT_TRUE(focus(w));
             static_cast<QLineEdit *>(w)->setText(QStringLiteral("typed"));
         },
         set500(2),
         [](QWidget *w) { EXPECT_EQ(static_cast<QLineEdit *>(w)->text(), QStringLiteral("typed")); }},
        {"focused read-only line edit without selection is refreshed",
         {"QLineEdit", "w", "-D-T(#500)", "<property name=\"readOnly\"><bool>true</bool></property>"},
         [](QWidget *w) { ASSERT_TRUE(focus(w)); },
         set500(2),
         [](QWidget *w) { EXPECT_EQ(static_cast<QLineEdit *>(w)->text(), QStringLiteral("2")); }},
        {"focused read-only line edit with a selection is not",
         {"QLineEdit", "w", "-D-T(#500)", "<property name=\"readOnly\"><bool>true</bool></property>"},
         [](QWidget *w) {
             ASSERT_TRUE(focus(w));
             // The selection is what keeps this edit from being refreshed: with the same tags and
             // focus but nothing selected, the row above ends at 2.
             static_cast<QLineEdit *>(w)->selectAll();
         },
         set500(2),
         [](QWidget *w) { EXPECT_EQ(static_cast<QLineEdit *>(w)->text(), QStringLiteral("1")); }},
        {"first true condition with an id styles; the second is not evaluated",
         {"QLabel", "w", "-C1(#500)-C2(#510=7)-T(1)", ""},
         nullptr,
         nullptr,
         [](QWidget *w) {
             // The first condition is true as #500 is 1, and its id 1 becomes the style. The
             // second would assign 7 to #510 if it were evaluated, so a value still at 0 shows
             // that it was not.
             EXPECT_EQ(w->property("style").toInt(), 1);
             EXPECT_EQ(ParamHandle(510).toInt(), 0);
         }},
        {"line edit hidden by its condition shows again",
         {"QLineEdit", "w", "-v0-C(#511)-T(#500)", ""},
         [](QWidget *w) { EXPECT_FALSE(w->isVisible()); },
         [] { setValue(511, 1); },
         [](QWidget *w) { EXPECT_TRUE(w->isVisible()); }},
        {"label hidden by its condition shows again",
         {"QLabel", "w", "-v0-C(#511)-T(#500)", ""},
         [](QWidget *w) { EXPECT_FALSE(w->isVisible()); },
         [] { setValue(511, 1); },
         [](QWidget *w) { EXPECT_TRUE(w->isVisible()); }},
        {"hidden line edit without a visibility condition stays skipped",
         {"QLineEdit", "w", "-D-C(1)-T(#500)", ""},
         [](QWidget *w) { w->hide(); },
         set500(2),
         [](QWidget *w) {
             // Nothing in the tags governs visibility here, so the tick neither shows the edit
             // again nor updates it: the text stays at 1 although #500 is now 2.
             EXPECT_FALSE(w->isVisible());
             EXPECT_EQ(static_cast<QLineEdit *>(w)->text(), QStringLiteral("1"));
         }},
        {"disable condition",
         {"QLabel", "w", "-e0-C(#511)-T(1)", ""},
         [](QWidget *w) { EXPECT_TRUE(w->isEnabled()); },
         [] { setValue(511, 1); },
         [](QWidget *w) { EXPECT_FALSE(w->isEnabled()); }},
        {"read-only condition on a line edit",
         {"QLineEdit", "w", "-r0-C(#511)-T(#500)", ""},
         [](QWidget *w) { EXPECT_FALSE(static_cast<QLineEdit *>(w)->isReadOnly()); },
         [] { setValue(511, 1); },
         [](QWidget *w) { EXPECT_TRUE(static_cast<QLineEdit *>(w)->isReadOnly()); }},
        {"read-only condition released gives click focus",
         {"QLineEdit", "w", "-r0-C(#511)-T(#500)", "<property name=\"focusPolicy\"><enum>Qt::NoFocus</enum></property>"},
         nullptr,
         nullptr,
         [](QWidget *w) { EXPECT_EQ(w->focusPolicy(), Qt::ClickFocus); }},
        {"read-only condition on a spin box",
         {"QSpinBox", "w", "-r0-C(#511)-T(#500)", ""},
         nullptr,
         [] { setValue(511, 1); },
         [](QWidget *w) { EXPECT_TRUE(static_cast<QSpinBox *>(w)->isReadOnly()); }},
        {"read-only condition disables a combo box",
         {"QComboBox", "w", "-r0-C(#511)-T(\"a\"<<\"b\"<<\"c\")", ""},
         nullptr,
         [] { setValue(511, 1); },
         [](QWidget *w) { EXPECT_FALSE(w->isEnabled()); }},
        {"progress bar value beyond its maximum",
         {"QProgressBar", "w", "-D-T(#512<<#513)", ""},
         nullptr,
         [] {
             // QProgressBar ignores a value above its maximum, so the maximum has to rise to 150
             // to fit the value, while the format keeps the real limit and reads 150/100.
             setValue(512, 150);
             setValue(513, 100);
         },
         [](QWidget *w) {
             auto *bar = static_cast<QProgressBar *>(w);
             EXPECT_EQ(bar->minimum(), 0);
             EXPECT_EQ(bar->maximum(), 150);
             EXPECT_EQ(bar->value(), 150);
             EXPECT_EQ(bar->format(), QStringLiteral("%v/100"));
         }},
        {"spin box keeps its value when the parameter holds a text",
         {"QSpinBox", "w", "-D-T(#500)", ""},
         [](QWidget *w) { EXPECT_EQ(static_cast<QSpinBox *>(w)->value(), 1); },
         set500(QStringLiteral("abc")),
         [](QWidget *w) { EXPECT_EQ(static_cast<QSpinBox *>(w)->value(), 1); }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        vornvtest::resetParamTable();
        setValue(500, 1);
        setValue(510, 0);
        setValue(511, 0);
        QtCustomForm *form = makeForm(2, {row.widget});
        QWidget *w = child<QWidget>(form, "w");
        ASSERT_NE(w, nullptr);
        if (row.before)
            row.before(w);
        // The first tick settles the form on the start values, the second picks up the change.
        // Rows without a change get two equal ticks.
        form->timerTimeOut();
        if (row.change)
            row.change();
        form->timerTimeOut();
        row.check(w);
        forms.clear();
    }
}

TEST_F(RefreshTest, FocusedLineEditIsUpdatedOnceItLosesTheFocus)
{
    setValue(500, 1);
    QtCustomForm *form = makeForm(2, {{"QLineEdit", "w", "-D-T(#500)", ""}, {"QLabel", "other", "", ""}});
    auto *edit = child<QLineEdit>(form, "w");
    ASSERT_TRUE(focus(edit));
    setValue(500, 2);
    form->timerTimeOut();
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
    edit->clearFocus();
    form->timerTimeOut();
    // Focus loss writes the text the edit shows back into its parameter (the event filter), so
    // the operator's text wins over the change made behind the focused edit.
    EXPECT_EQ(edit->text(), QStringLiteral("1"));
}

TEST_F(RefreshTest, DeletedWidgetsLeaveTheListAndAReBindEndsThePass)
{
    setValue(500, 1);
    QtCustomForm *form = makeForm(2, {{"QLabel", "a", "-D-T(#500)", ""}, {"QLabel", "b", "-D-T(#500)", ""}});
    // Deleted without telling the form, so the refresh list still has an entry for it; the next
    // pass has to drop that entry and carry on with b.
    delete child<QLabel>(form, "a");
    setValue(500, 2);
    form->refreshVisibleWidgets();
    EXPECT_EQ(form->refreshList.size(), 1);
    EXPECT_EQ(child<QLabel>(form, "b")->text(), QStringLiteral("2"));

    // With a re-bind pending the pass stops before it touches b, which keeps 2 although #500 is 3.
    form->rebindPending = true;
    setValue(500, 3);
    form->refreshVisibleWidgets();
    EXPECT_EQ(child<QLabel>(form, "b")->text(), QStringLiteral("2"));
}

// ---- File views: #520 a file path (edit type 7), #521 the current line.
class FileViewTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        setField(520, &SystemParamStruct::type, qint32(ParamTypeFilePath));
        setValue(521, 4);
        setField(kProgramLinkParam, &SystemParamStruct::max, 100.0);  // 100,000 bytes
        defineGroup(kDisplaySettingsParam, 7);
        vornvtest::setItem(kDisplaySettingsParam, 6, 100);
    }
    QString writeLines(const QString &name, int count, const QByteArray &tail = QByteArray())
    {
        QByteArray text;
        for (int i = 0; i < count; ++i)
            text += "N" + QByteArray::number(i) + " G01 X" + QByteArray::number(i) + "\n";
        const QString path = folder.writeFile(name, text + tail);
        setValue(520, path);
        return path;
    }
    static void appendByte(const QString &path)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("X");
    }
};

TEST_F(FileViewTest, PlainTextViewReloadsAGrownFileAndKeepsTheLine)
{
    const QString path = writeLines(QStringLiteral("/prog.nc"), 10);
    QtCustomForm *form = makeForm(2, {{"QPlainTextEdit", "view", "-D-T(#520)", ""}});
    auto *view = child<QPlainTextEdit>(form, "view");
    EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral("N0 G01 X0\nN1")));
    EXPECT_TRUE(view->property("loaded").toBool());
    QTextCursor cursor(view->document()->findBlockByNumber(6));
    view->setTextCursor(cursor);

    appendByte(path);
    form->timerTimeOut();
    EXPECT_TRUE(view->toPlainText().endsWith(QStringLiteral("X9\nX")));
    EXPECT_EQ(view->textCursor().blockNumber(), 6);
    EXPECT_EQ(view->property("filesize").toLongLong(), QFileInfo(path).size());
    EXPECT_FALSE(view->property("plainTextEditTextChanged").toBool());
}

TEST_F(FileViewTest, TextAfterAZeroByteIsNotShown)
{
    // The zero is added to a byte array of known length, since a C string would end at it.
    writeLines(QStringLiteral("/prog.nc"), 1, QByteArray("after", 5).prepend('\0'));
    QtCustomForm *form = makeForm(2, {{"QPlainTextEdit", "view", "-D-T(#520)", ""}});
    EXPECT_EQ(child<QPlainTextEdit>(form, "view")->toPlainText(), QStringLiteral("N0 G01 X0\n"));
}

TEST_F(FileViewTest, FileAtTheLimitShowsEmptyAndIsNotLoaded)
{
    const QString path = writeLines(QStringLiteral("/big.nc"), 10);
    const qint64 size = QFileInfo(path).size();
    // Ten lines of 10 bytes make 100, and a max of 0.1 means 100 bytes, so the file is exactly at
    // the limit and refused. Later 101 bytes stand against a limit of 110 and load.
    setField(kProgramLinkParam, &SystemParamStruct::max, double(size) / 1000.0);
    vornvtest::setItem(kDisplaySettingsParam, 6, 0);
    QtCustomForm *form = makeForm(2, {{"QPlainTextEdit", "view", "-D-T(#520)", ""},
                                      {"QTextBrowser", "browser", "-D-T(#520)", ""}});
    auto *view = child<QPlainTextEdit>(form, "view");
    // Binding puts a QsciScintilla in place of the QTextBrowser, so the editor is found by its
    // type and not by the name from the screen.
    auto *editor = form->findChild<QsciScintilla *>();
    ASSERT_NE(editor, nullptr);
    for (QWidget *w : {static_cast<QWidget *>(view), static_cast<QWidget *>(editor)}) {
        SCOPED_TRACE(w->metaObject()->className());
        EXPECT_FALSE(w->property("loaded").toBool());
        // An unset property also reads as false, so this makes sure that the form did set it.
        EXPECT_TRUE(w->property("loaded").isValid());
    }
    EXPECT_TRUE(view->toPlainText().isEmpty());
    EXPECT_TRUE(editor->text().isEmpty());

    // Under the limit the grown file loads.
    appendByte(path);
    setField(kProgramLinkParam, &SystemParamStruct::max, double(size + 10) / 1000.0);
    form->timerTimeOut();
    EXPECT_TRUE(view->property("loaded").toBool());
    EXPECT_FALSE(view->toPlainText().isEmpty());
}

TEST_F(FileViewTest, MissingFileEmptiesTheProgramEditorAndKeepsThePlainText)
{
    writeLines(QStringLiteral("/prog.nc"), 3);
    QtCustomForm *form = makeForm(2, {{"QPlainTextEdit", "view", "-D-T(#520)", ""},
                                      {"QTextBrowser", "browser", "-D-T(#520)", ""}});
    auto *view = child<QPlainTextEdit>(form, "view");
    auto *editor = form->findChild<QsciScintilla *>();
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->text().isEmpty());

    // A missing file, and a folder, which exists but cannot be read as a file.
    for (const QString &path : {folder.filePath(QStringLiteral("/gone.nc")), folder.path()}) {
        // The folder exists, so a check for existence alone would not catch it. The two views
        // differ on failure: the plain text keeps the old content, the editor is emptied.
        SCOPED_TRACE(path.toStdString());
        setValue(520, path);
        form->timerTimeOut();
        EXPECT_TRUE(view->toPlainText().startsWith(QStringLiteral("N0")));
        EXPECT_FALSE(view->property("loaded").toBool());
        EXPECT_TRUE(editor->text().isEmpty());
        EXPECT_FALSE(editor->property("loaded").toBool());
    }
}

// The editor marks the line of the second expression and scrolls it to the middle, again
// after a reload.
TEST_F(FileViewTest, ProgramEditorScrollsToTheSecondExpressionsLine)
{
    const QString path = writeLines(QStringLiteral("/long.nc"), 300);
    setValue(521, 150);
    QtCustomForm *form = makeForm(2, {{"QTextBrowser", "browser", "-D-T(#520<<#521)", ""}});
    auto *editor = form->findChild<QsciScintilla *>();
    ASSERT_NE(editor, nullptr);
    form->timerTimeOut();
    // Asked from the editor, as it depends on font and window height. With 20 lines on screen the
    // first visible one would be 150 - 10 = 140.
    const long onScreen = editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    ASSERT_GT(onScreen, 0);
    EXPECT_EQ(editor->lines(), 301);
    EXPECT_TRUE(editor->property("loaded").toBool());
    EXPECT_EQ(editor->property("currentpos").toInt(), 150);
    // markersAtLine returns a bit mask; bit 0 stands for marker 0.
    EXPECT_EQ(editor->markersAtLine(150) & 1, 1);
    EXPECT_EQ(editor->markersAtLine(149) & 1, 0);

    // Scrolls away by hand. #521 stays at 150, so it takes the reload to bring the line back to
    // the middle.
    editor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, 0);
    appendByte(path);
    form->timerTimeOut();
    EXPECT_EQ(editor->property("currentpos").toInt(), 150);
    EXPECT_FALSE(editor->isModified());
    const long firstVisible = editor->SendScintilla(QsciScintillaBase::SCI_GETFIRSTVISIBLELINE);
    EXPECT_EQ(firstVisible, 150 - editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN) / 2);
    EXPECT_EQ(editor->markersAtLine(150) & 1, 1);
}

TEST_F(FileViewTest, ProgramEditorPublishesItsLineWhileTheViewExists)
{
    writeLines(QStringLiteral("/prog.nc"), 20);
    setValue(kProgramLineParam, 33);
    QtCustomForm *form = makeForm(2, {{"QTextBrowser", "browser", "-D-T(#520<<#521)", ""}});
    EXPECT_EQ(field(kProgramLineParam, &SystemParamStruct::version), 0) << "no view yet";

    forms.clear();
    makeForm(2, {{"QFrame", "track", "", ""}, {"QTextBrowser", "browser", "-D-T(#520<<#521)", ""}});
    ASSERT_FALSE(machineSystem.trackView.isNull());
    setValue(521, 7);
    forms.back()->timerTimeOut();
    // Lines count from 0 in #521 and from 1 when published, so 7 becomes 8. The 33 below is the
    // value given to the program line parameter above, passed on as the permission.
    EXPECT_EQ(field(kProgramLineParam, &SystemParamStruct::version), 8);
    EXPECT_EQ(field(kProgramLinkParam, &SystemParamStruct::channel), 8);
    EXPECT_EQ(field(kProgramLinkParam, &SystemParamStruct::permission), 33);
    Q_UNUSED(form);
}

} // namespace
