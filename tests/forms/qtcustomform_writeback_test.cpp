// Writing bound values through a widget's active list, the in-place item editor of combo
// boxes, the file and folder pickers, and the parameter a widget is bound to.
#include "formfixture.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QTimer>
#include <QToolButton>

using namespace formtest;

namespace {

// Shared setup for tests that push values from widgets back into parameters. It zeroes the
// parameters used as targets and can answer a file dialog that the code under test opens, keeping
// what the dialog showed in the three members for later checks.
class WritebackTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        // Tests rely on these zeros: an untouched target must still read 0, and a script that adds
        // 1 to #5 must end at exactly 1.
        for (int number : {3, 4, 5, 10, 11})
            setValue(number, 0);
    }
    // The next file dialog: `answer` picks its result (empty: cancel); its start folder and
    // filters are kept.
    void answerNextFileDialog(const QString &answer)
    {
        // Call this before the click that opens the dialog: the checks follow straight after
        // click(), so the answer has to come from a timer running while the dialog is open. The
        // newest form owns the timer, so build the form first; an unused timer then goes away with
        // it.
        auto *poll = new QTimer(forms.empty() ? nullptr : forms.back().get());
        poll->setInterval(10);
        // The answer is captured by value because the timer outlives this call.
        QObject::connect(poll, &QTimer::timeout, [this, poll, answer] {
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            // No dialog is up yet, so try again at the next 10 ms tick.
            if (!dialog)
                return;
            poll->stop();
            // Deletion is deferred because this lambda is running from the timer's own signal.
            poll->deleteLater();
            // Read these before the dialog is closed; a cancelled dialog is recorded too.
            dialogFolder = dialog->directory().absolutePath();
            dialogFilters = dialog->nameFilters();
            dialogTitle = dialog->windowTitle();
            if (answer.isEmpty()) {
                dialog->reject();
                return;
            }
            vornvtest::acceptFileDialog(dialog, answer);
        });
        poll->start();
    }
    QLineEdit *boundLineEdit(const QString &description)
    {
        QtCustomForm *form = makeForm(2, {{"QLineEdit", "edit", description, ""}});
        return child<QLineEdit>(form, "edit");
    }
    // Gives null when the line edit holds no tool button, which tests use to tell whether a picker
    // was added.
    static QToolButton *pickerOf(QLineEdit *edit) { return edit->findChild<QToolButton *>(); }

    QString dialogFolder;
    QStringList dialogFilters;
    QString dialogTitle;
};

TEST_F(WritebackTest, ValuesGoToTheExpressionsThatHaveATarget)
{
    struct Row {
        const char *list;
        QList<QVariant> values;
        bool written;
        std::map<int, int> expected;
    };
    setValue(4, 8);
    // Values are handed out in order to expressions that name a parameter. Constants take none, so
    // "3<<#10" puts 5 in #10; surplus values are ignored and targets without a value stay as they
    // were. In "#3=#4" with #4 at 8 and the value 9, #3 receives the old 8 and #4 then holds 9.
    const Row rows[] = {
        {"#10<<#11", {5}, true, {{10, 5}, {11, 0}}},
        {"#10<<#11", {5, 6, 7}, true, {{10, 5}, {11, 6}}},
        {"3<<#10", {5}, true, {{10, 5}}},
        {"\"text\"<<7", {5}, false, {{10, 0}, {11, 0}}},
        {"#3=#4", {9}, true, {{3, 8}, {4, 9}}},
        {"#10", {}, false, {{10, 0}}},
    };
    QtCustomForm *form = makeForm(2, {{"QLabel", "label", "", ""}}, false);
    auto *label = child<QLabel>(form, "label");
    for (const Row &row : rows) {
        SCOPED_TRACE(row.list);
        // Clears what the previous row wrote, so that its results cannot satisfy this row's
        // expectations.
        for (int number : {3, 10, 11})
            setValue(number, 0);
        // The assignment row leaves 9 in #4, so it is put back for every row.
        setValue(4, 8);
        WidgetAttributeStruct record;
        ASSERT_TRUE(form->parseWidgetAttributes(QStringLiteral("-T(%1)").arg(QLatin1String(row.list)), &record));
        // writeBoundValues finds the list through this dynamic property, so the parsed record must
        // be stored on the widget first.
        label->setProperty("WidgetAttributeStruct", QVariant::fromValue(record));
        EXPECT_EQ(form->writeBoundValues(label, row.values), row.written);
        for (const auto &expected : row.expected)
            EXPECT_EQ(ParamHandle(expected.first).toInt(), expected.second) << "#" << expected.first;
    }
}

TEST_F(WritebackTest, NothingIsWrittenWithoutRecordOrList)
{
    // Four cases must return false and leave #10 alone: a widget without the property, a null
    // widget, a property holding a string instead of a record, and a record with no list.
    QtCustomForm *form = makeForm(2, {{"QLabel", "label", "", ""}}, false);
    auto *label = child<QLabel>(form, "label");
    EXPECT_FALSE(form->writeBoundValues(label, {1}));
    EXPECT_FALSE(form->writeBoundValues(nullptr, {1}));
    label->setProperty("WidgetAttributeStruct", QStringLiteral("-T(#10)"));
    EXPECT_FALSE(form->writeBoundValues(label, {1}));
    label->setProperty("WidgetAttributeStruct", QVariant::fromValue(WidgetAttributeStruct()));
    EXPECT_FALSE(form->writeBoundValues(label, {1}));
    EXPECT_EQ(ParamHandle(10).toInt(), 0);
}

// #20 with three items; item 2 holds 5 with the given edit type.
void defineListParameter(int itemType)
{
    defineGroup(20, 3, 0);
    // Starting at index 0 makes the tests' move to index 2 a real change of selection.
    setValue(20, 0);
    QVector<qint32> types(3, 1);
    types[2] = itemType;
    setField(20, &SystemParamStruct::itemtype, types);
    // Type 7 needs a path to edit, so item 2 then holds "/a.nc" instead of 5.
    QVector<QVariant> items{QVariant(1), QVariant(2), itemType == 7 ? QVariant(QStringLiteral("/a.nc")) : QVariant(5)};
    setField(20, &SystemParamStruct::item, items);
}

TEST_F(WritebackTest, ComboOpensAnItemEditorForTypedItems)
{
    defineListParameter(ParamTypeInt);
    QtCustomForm *form = makeForm(2, {{"QComboBox", "combo", "-T(#20)", ""}});
    auto *combo = child<QComboBox>(form, "combo");
    ASSERT_EQ(combo->count(), 3);
    // Selecting an entry does two things: it writes the index 2 to #20 and opens an editor on that
    // item's value.
    combo->setCurrentIndex(2);
    EXPECT_EQ(ParamHandle(20).toInt(), 2);
    ASSERT_TRUE(combo->isEditable());
    QLineEdit *editor = combo->lineEdit();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("5"));
    EXPECT_EQ(editor->selectedText(), QStringLiteral("5"));
    EXPECT_FALSE(editor->isReadOnly());
    // The editor carries a record of its own, whose single list holds the item's type in its
    // number field.
    const WidgetAttributeStruct record = recordOf(editor);
    ASSERT_EQ(record.paramLists.size(), 1);
    EXPECT_EQ(record.paramLists.first().number, ParamTypeInt);

    editor->setText(QStringLiteral("9"));
    // setText does not emit editingFinished, so the signal is raised by hand to commit the 9. It
    // goes to item 2 of #20, while #20 itself keeps the selected index.
    emit editor->editingFinished();
    EXPECT_EQ(ParamHandle(20, 2).toInt(), 9);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(ParamHandle(20).toInt(), 2);
    // Runs pending deferred deletions now, since no event loop is turning here; the combo must
    // come through them with its three entries.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(combo->count(), 3);
}

TEST_F(WritebackTest, ComboOpensNothingForTextItems)
{
    defineListParameter(ParamTypeText);
    QtCustomForm *form = makeForm(2, {{"QComboBox", "combo", "-T(#20)", ""}});
    auto *combo = child<QComboBox>(form, "combo");
    combo->setCurrentIndex(2);
    EXPECT_EQ(ParamHandle(20).toInt(), 2);
    // The index is still written for a text item, but the combo stays read-only.
    EXPECT_FALSE(combo->isEditable());
}

TEST_F(WritebackTest, PickedPathOfAComboItemEditorClosesTheEditor)
{
    defineListParameter(ParamTypeFilePath);
    const QString picked = folder.writeFile(QStringLiteral("/jobs/b.nc"), "G0 X1\n");
    QtCustomForm *form = makeForm(2, {{"QComboBox", "combo", "-T(#20)", ""}});
    auto *combo = child<QComboBox>(form, "combo");
    combo->setCurrentIndex(2);
    ASSERT_TRUE(combo->isEditable());
    // The picker sits inside the combo's line edit, which is gone once the path is accepted, so
    // neither pointer may be used after the click.
    QToolButton *picker = pickerOf(combo->lineEdit());
    ASSERT_NE(picker, nullptr);
    answerNextFileDialog(picked);
    picker->click();
    EXPECT_EQ(ParamHandle(20, 2).toString(), picked);
    EXPECT_FALSE(combo->isEditable());
}

TEST_F(WritebackTest, FilePickerStartsInTheFolderOfTheCurrentPath)
{
    // The folders must exist: canonicalPath gives an empty string for a missing one, and two empty
    // strings would compare equal.
    QDir(folder.path()).mkpath(QStringLiteral("udisk/job"));
    QDir(folder.path()).mkpath(QStringLiteral("plainfolder"));
    const QString jobFolder = folder.path() + QStringLiteral("/udisk/job");
    struct Row {
        QString value;
        QString folder;
    };
    // A file path starts the dialog in its parent folder, even though a.nc is never created. An
    // empty value starts in the fixture's root, and a relative folder name is resolved against
    // that root.
    const Row rows[] = {
        {jobFolder + QStringLiteral("/a.nc"), jobFolder},
        {QString(), folder.path()},
        {QStringLiteral("plainfolder"), folder.path() + QStringLiteral("/plainfolder")},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.value.toStdString());
        setValue(30, row.value);
        setField(30, &SystemParamStruct::type, qint32(ParamTypeFilePath));
        QLineEdit *edit = boundLineEdit(QStringLiteral("-T(#30)"));
        ASSERT_NE(pickerOf(edit), nullptr);
        // The empty answer cancels the dialog, leaving only its start state to check.
        answerNextFileDialog(QString());
        pickerOf(edit)->click();
        EXPECT_EQ(QDir(dialogFolder).canonicalPath(), QDir(row.folder).canonicalPath());
        EXPECT_EQ(dialogFilters, QStringList{QStringLiteral("*.txt *.nc")});
        EXPECT_EQ(dialogTitle, QStringLiteral("选取文件"));
        EXPECT_EQ(ParamHandle(30).toString(), row.value) << "a cancelled dialog writes nothing";
    }
}

TEST_F(WritebackTest, FilePickerWritesTheChosenFileAndFinishesTheEdit)
{
    const QString picked = folder.writeFile(QStringLiteral("/cad/part.dxf"), "0\nEOF\n");
    folder.writeFile(QStringLiteral("/env/finished"), "#5=#5+1\n");
    setValue(30, QString());
    setField(30, &SystemParamStruct::type, qint32(ParamTypeFilePath));
    // The text joined after #30 replaces the default "*.txt *.nc" filter, and the action runs the
    // script that adds 1 to #5.
    QLineEdit *edit = boundLineEdit(QStringLiteral("-T(#30<<\"*.dxf\")-A(lineeditFinished:/env/finished[0])"));
    // The form's slot is connected here by hand; the final value 1 in #5 shows that it ran once
    // for the pick.
    QObject::connect(edit, &QLineEdit::editingFinished, forms.back().get(), &QtCustomForm::lineeditFinished);
    answerNextFileDialog(picked);
    pickerOf(edit)->click();
    EXPECT_EQ(dialogFilters, QStringList{QStringLiteral("*.dxf")});
    EXPECT_EQ(edit->text(), picked);
    EXPECT_EQ(ParamHandle(30).toString(), picked);
    EXPECT_EQ(ParamHandle(5).toInt(), 1) << "the line edit's own slot fired lineeditFinished";
}

TEST_F(WritebackTest, FolderPickerAppendsASlash)
{
    QDir(folder.path()).mkpath(QStringLiteral("data"));
    const QString chosen = folder.path() + QStringLiteral("/data");
    // The old folder is never created; the pick replaces it, and ".../data" is stored as
    // ".../data/" in both the parameter and the edit.
    setValue(31, folder.path() + QStringLiteral("/old/"));
    setField(31, &SystemParamStruct::type, qint32(ParamTypeFolderPath));
    QLineEdit *edit = boundLineEdit(QStringLiteral("-T(#31)"));
    answerNextFileDialog(chosen);
    pickerOf(edit)->click();
    EXPECT_EQ(dialogTitle, QStringLiteral("选取路径"));
    EXPECT_EQ(ParamHandle(31).toString(), chosen + QLatin1Char('/'));
    EXPECT_EQ(edit->text(), chosen + QLatin1Char('/'));
}

TEST_F(WritebackTest, BoundParamNumberByReferenceKind)
{
    setValue(5, 40);
    struct Row {
        const char *list;
        int numberBase;
        int expected;
    };
    // "#" gives the number itself and "^" the value held by that parameter, so "^5" yields 40. A
    // "%" adds the record's base: "#%3" is 100 + 3 and "^%5" is 100 + 40. Literals before a
    // reference are skipped, and a list without any reference gives -1.
    const Row rows[] = {
        {"#12", 0, 12},   {"\"x\"<<#12", 0, 12}, {"^5", 0, 40},       {"#%3", 100, 103},
        {"^%5", 100, 140}, {"3<<\"y\"", 0, -1},  {"%%", 0, -1},
    };
    QtCustomForm *form = makeForm(2, {{"QLabel", "label", "", ""}}, false);
    auto *label = child<QLabel>(form, "label");
    // No record has been stored on the label yet, which also counts as unbound.
    EXPECT_EQ(form->boundParamNumber(label), -1);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.list);
        WidgetAttributeStruct record;
        ASSERT_TRUE(form->parseWidgetAttributes(QStringLiteral("-T(%1)").arg(QLatin1String(row.list)), &record));
        record.numberBase = row.numberBase;
        label->setProperty("WidgetAttributeStruct", QVariant::fromValue(record));
        EXPECT_EQ(form->boundParamNumber(label), row.expected);
    }
}

} // namespace
