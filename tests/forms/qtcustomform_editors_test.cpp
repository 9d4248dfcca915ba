/*
 * Checks how a form fills combo boxes, check boxes, line edits, list widgets and push buttons from
 * the description string each widget carries. A test first sets up parameters in the shared table,
 * then has makeForm build the form, and reads the finished child widgets back. The order matters,
 * since entries, texts and states have been taken from the table by the time makeForm returns. The
 * list widget test also changes its group afterwards and calls timerTimeOut to show that a refresh
 * follows the table.
 */
#include "formfixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QToolButton>

namespace {

using namespace formtest;

using EditorTest = FormTest;

QStringList entries(const QComboBox *box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// #530 with `count` items titled "t<i>" holding "v<i>".
void defineTitledItems(int number, int count)
{
    // The group has to exist before its slots are indexed below, and it is defined while
    // paramMutex is still free, because a std::mutex cannot be locked twice by the same thread.
    defineGroup(number, count);
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int i = 0; i < count; ++i) {
        systemParam[number].item[i] = QStringLiteral("v%1").arg(i);
        systemParam[number].itemtitle[i] = QStringLiteral("t%1").arg(i);
    }
}

TEST_F(EditorTest, ComboBoxEntriesByTheShapeOfItsList)
{
    // The -T6 rows show how the item count picks the shape: one item of #530 gives false and true,
    // three items give just the first two titled entries, so t2v2 is dropped. Plain -T lists all
    // three.
    const struct {
        const char *name;
        const char *description;
        int items;  // of #530
        QStringList expected;
    } rows[] = {
        {"boolean list, one item", "-T6(#530)", 1, {"false", "true"}},
        {"boolean list, three items", "-T6(#530)", 3, {"【0】t0v0", "【1】t1v1"}},
        {"value list", "-T(#530)", 3, {"【0】t0v0", "【1】t1v1", "【2】t2v2"}},
        {"option item", "-T(#531.item[0])", 0, {"a", "", "c"}},
        {"boolean option item with one option", "-T6(#532.item[0])", 0, {"false", "true"}},
        {"entries named by texts", "-T(#533<<\"x\"<<\"y\")", 0, {"x", "y"}},
        {"second expression's item titles", "-T(#533<<#530)", 2, {"t0", "t1"}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Without the reset, a row could find the items that an earlier row gave #530, such as
        // three where it wants one.
        vornvtest::resetParamTable();
        defineTitledItems(530, row.items);
        defineGroup(531, 1);
        // Splitting at << keeps empty pieces, so a<<<<c gives a, an empty text and c.
        setField(531, &SystemParamStruct::itemunit, QVector<QString>{QStringLiteral("a<<<<c")});
        defineGroup(532, 1);
        setField(532, &SystemParamStruct::itemunit, QVector<QString>{QStringLiteral("only")});
        setValue(530, 1);
        setValue(533, 1);
        QtCustomForm *form = makeForm(2, {{"QComboBox", "box", QString::fromUtf8(row.description), ""}});
        auto *box = child<QComboBox>(form, "box");
        EXPECT_EQ(entries(box), row.expected);
        EXPECT_EQ(box->insertPolicy(), QComboBox::NoInsert);
        forms.clear();
    }
}

// Entries of #363 are its groups, each named by its first item (every 59th); a plain
// parameter counts its items as groups.
TEST_F(EditorTest, ComboBoxOverGroupedParameterShowsEvery59thItem)
{
    // 118 items are two runs of 59, yet the box gets 118 entries. Entry 1 reads item 59, and entry
    // 2 would read item 118, one past the end, so it stays empty.
    defineGroup(363, 118);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[363].item[0] = QStringLiteral("first");
        systemParam[363].item[59] = QStringLiteral("second");
    }
    setValue(534, 1);
    QtCustomForm *form = makeForm(2, {{"QComboBox", "box", "-T(#534<<#363)", ""}});
    auto *box = child<QComboBox>(form, "box");
    ASSERT_EQ(box->count(), 118);
    EXPECT_EQ(box->itemText(0), QStringLiteral("first"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("second"));
    EXPECT_EQ(box->itemText(2), QString());
    EXPECT_EQ(box->currentIndex(), 1);
}

TEST_F(EditorTest, EditableComboBoxIsLeftAlone)
{
    // The same three items and description that fill a box in the table above add no entry once
    // the designer made the box editable.
    defineTitledItems(530, 3);
    QtCustomForm *form =
        makeForm(2, {{"QComboBox", "box", "-T(#530)", "<property name=\"editable\"><bool>true</bool></property>"}});
    EXPECT_EQ(child<QComboBox>(form, "box")->count(), 0);
}

TEST_F(EditorTest, CheckBoxTakesItsStateAndTheTextOfTheOtherExpressions)
{
    setValue(535, 1);
    const QString designed = QStringLiteral("<property name=\"text\"><string>designed</string></property>");
    QtCustomForm *form = makeForm(2, {{"QCheckBox", "single", "-T(#535)", designed},
                                      {"QCheckBox", "labelled", "-T(#535<<\"on \"<<#535)", designed}});
    auto *single = child<QCheckBox>(form, "single");
    EXPECT_TRUE(single->isChecked());
    // With no further expression the designed text is cleared; labelled joins what follows the
    // first one, so "on " and the value 1 give on 1.
    EXPECT_TRUE(single->text().isEmpty());
    EXPECT_EQ(child<QCheckBox>(form, "labelled")->text(), QStringLiteral("on 1"));
}

TEST_F(EditorTest, LineEditTexts)
{
    // 90061 seconds are one day, one hour, one minute and one second, so each field of the -T15
    // text reads 01.
    setValue(540, 86400 + 3600 + 60 + 1);
    setValue(541, 2.5);
    QtCustomForm *form = makeForm(2, {{"QLineEdit", "duration", "-T15(#540)", ""},
                                      {"QLineEdit", "plain", "-T(#541)", ""},
                                      {"QLineEdit", "current", "-T(%%)", ""}});
    EXPECT_EQ(child<QLineEdit>(form, "duration")->text(), QStringLiteral("01:01:01:01"));
    EXPECT_EQ(child<QLineEdit>(form, "plain")->text(), QStringLiteral("2.500"));
    // The "%%" line edit gets no editor set-up (its text is the refresh's).
    auto *current = child<QLineEdit>(form, "current");
    EXPECT_EQ(current->layout(), nullptr);
    EXPECT_EQ(current->inputMethodHints(), Qt::ImhNone);
}

TEST_F(EditorTest, PathLineEditGetsAPickerAndNumbersAnActionButton)
{
    // The parameter's type makes the difference here: with a path, plain -T gives a read-only edit
    // that has a picker button.
    setField(542, &SystemParamStruct::type, qint32(ParamTypeFilePath));
    setValue(542, QStringLiteral("/tmp/a.nc"));
    setValue(543, 5);
    QtCustomForm *form = makeForm(2, {{"QLineEdit", "path", "-T(#542)", ""},
                                      {"QLineEdit", "number", "-T3(#543<<\"go.png\"<<1<<\"/env/run\"<<\"hint\")", ""},
                                      {"QLineEdit", "bare", "-T3(#543)", ""}});
    auto *path = child<QLineEdit>(form, "path");
    EXPECT_TRUE(path->isReadOnly());
    ASSERT_NE(path->layout(), nullptr);
    EXPECT_EQ(path->findChildren<QToolButton *>().size(), 1);
    EXPECT_EQ(path->layout()->contentsMargins(), QMargins(0, 1, 0, 1));

    auto *number = child<QLineEdit>(form, "number");
    EXPECT_FALSE(number->isReadOnly());
    const auto buttons = number->findChildren<QToolButton *>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons.first()->iconSize(), QSize(32, 32));
    const WidgetAttributeStruct hint = recordOf(buttons.first());
    ASSERT_EQ(hint.events.size(), 1);
    EXPECT_EQ(hint.events.first().name, QStringLiteral("hoverEvent"));
    EXPECT_EQ(hint.events.first().script, QStringLiteral("hint"));
    EXPECT_EQ(number->inputMethodHints(), Qt::ImhDigitsOnly);

    // Same -T3, but without icon, target, script and hint expressions there is no button and so no
    // layout.
    EXPECT_EQ(child<QLineEdit>(form, "bare")->layout(), nullptr);
}

TEST_F(EditorTest, ListWidgetFollowsTheItemCountOfItsParameter)
{
    defineTitledItems(550, 5);
    setValue(550, 2);
    QtCustomForm *form = makeForm(2, {{"QListWidget", "list", "-D-T(#550)", ""}});
    auto *list = child<QListWidget>(form, "list");
    ASSERT_EQ(list->count(), 5);
    EXPECT_EQ(list->item(4)->text(), QStringLiteral("【4】v4"));
    EXPECT_EQ(list->currentRow(), 2);

    defineGroup(550, 3, QStringLiteral("w"));
    // Calling the slot directly runs the refresh without waiting for a timer.
    form->timerTimeOut();
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(2)->text(), QStringLiteral("【2】w"));
}

TEST_F(EditorTest, ButtonTextIsTheDisplayOfItsList)
{
    setValue(551, 3);
    QtCustomForm *form = makeForm(2, {{"QPushButton", "button", "-T(\"run \"<<#551)", ""}});
    EXPECT_EQ(child<QPushButton>(form, "button")->text(), QStringLiteral("run 3"));
}

} // namespace
