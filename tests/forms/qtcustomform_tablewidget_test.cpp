/*
 * Checks how a table widget is filled from a description string and how a later refresh follows
 * changed parameters. A test defines its parameters, builds a form with one table, and may then
 * change a parameter and call refreshTableWidget by hand. Results are read from the table's row
 * count and cell widgets, and from the record of the table, whose tables entries hold the row
 * offset and shown row count of a block. The form's rebindPending flag tells whether a refresh
 * rebuilt cells, so tests clear it just before the call they examine.
 */
#include "itemsfixture.h"

#include <QHeaderView>
#include <functional>

namespace {

using namespace formtest;

class TableWidgetTest : public FormTest {
protected:
    // A form with one table named "t" whose description is `description`.
    QTableWidget *makeTable(const QString &description)
    {
        // The table is already filled when makeForm returns, so the parameters that the
        // description reads must be defined before this call.
        form = makeForm(1, {{"QTableWidget", "t", description, ""}});
        return child<QTableWidget>(form, "t");
    }
    static WidgetAttributeStruct tableRecord(const QTableWidget *table) { return recordOf(table); }

    // Null until makeTable runs and replaced by its next call, so a test must build its table
    // before it uses this pointer.
    QtCustomForm *form = nullptr;
};

// Each row: parameters, a description, optionally a change followed by a refresh with the
// row-count check, and what the table shows after.
TEST_F(TableWidgetTest, FillsAndRefreshesBlocks)
{
    struct Row {
        const char *name;
        // Null where the description needs no parameters of its own.
        std::function<void()> define;
        const char *description;
        std::function<void()> change;  // null: no refresh
        // A failed ASSERT in here returns from this lambda alone, so the loop still goes on to the
        // remaining rows.
        std::function<void(QTableWidget *, QtCustomForm *)> check;
    };
    // Item n holds 10 + n, so the text of a cell tells which item its row was bound to: a block
    // with serial:10 starts at item 10 and shows 20.
    const auto ints600 = [] { defineInts(600, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21}); };
    const Row rows[] = {
        {"a header part alone gives columns and no rows", nullptr, "{-header(A)-header(\"B\")}", nullptr,
         [](QTableWidget *t, QtCustomForm *) {
             EXPECT_EQ(t->columnCount(), 2);
             EXPECT_EQ(t->rowCount(), 0);
             // The quotes around a title are not part of the shown text.
             EXPECT_EQ(t->horizontalHeaderItem(1)->text(), QStringLiteral("B"));
         }},
        {"no braced part leaves the table untouched", nullptr, "-T(#600)", nullptr,
         [](QTableWidget *t, QtCustomForm *) {
             EXPECT_EQ(t->columnCount(), 0);
             EXPECT_EQ(t->rowCount(), 0);
         }},
        {"blocks of 3 and 2 rows stand one after the other",
         [=] {
             ints600();
             setValue(700, 3);
         },
         "{-header(A)}{-rows:#700-column-T(#600item%%)}{-rows:2-serial:10-column-T(#600item%%)}", nullptr,
         [](QTableWidget *t, QtCustomForm *) {
             // 3 rows from #700 and 2 fixed ones. The second block starts at row 3, but its serial
             // makes that row show item 10, not item 3.
             ASSERT_EQ(t->rowCount(), 5);
             const WidgetAttributeStruct record = recordOf(t);
             EXPECT_EQ(record.tables.at(0).rowOffset, 0);
             EXPECT_EQ(record.tables.at(0).rowCountShown, 3);
             EXPECT_EQ(record.tables.at(1).rowOffset, 3);
             EXPECT_EQ(record.tables.at(1).rowCountShown, 2);
             EXPECT_EQ(cellText(t->cellWidget(2, 0)), QStringLiteral("12"));
             EXPECT_EQ(cellText(t->cellWidget(3, 0)), QStringLiteral("20"));
         }},
        {"a first block shrinking to 1 row shifts the later block",
         [=] {
             ints600();
             setValue(700, 3);
         },
         "{-header(A)}{-rows:#700-column-T(#600item%%)}{-rows:2-serial:10-column-T(#600item%%)}",
         [] { setValue(700, 1); },
         [](QTableWidget *t, QtCustomForm *f) {
             // 1 + 2 rows. The later block moves from row 3 up to row 1 and still shows items 10
             // and 11, because its items follow its serial and not its place in the table.
             ASSERT_EQ(t->rowCount(), 3);
             const WidgetAttributeStruct record = recordOf(t);
             EXPECT_EQ(record.tables.at(0).rowOffset, 0);
             EXPECT_EQ(record.tables.at(0).rowCountShown, 1);
             EXPECT_EQ(record.tables.at(1).rowOffset, 1);
             EXPECT_EQ(cellText(t->cellWidget(0, 0)), QStringLiteral("10"));
             EXPECT_EQ(cellText(t->cellWidget(1, 0)), QStringLiteral("20"));
             EXPECT_EQ(cellText(t->cellWidget(2, 0)), QStringLiteral("21"));
             EXPECT_TRUE(f->rebindPending);
         }},
        {"a block growing again takes its rows back",
         [=] {
             ints600();
             setValue(700, 1);
         },
         "{-header(A)}{-rows:#700-column-T(#600item%%)}{-rows:2-serial:10-column-T(#600item%%)}",
         [] { setValue(700, 4); },
         [](QTableWidget *t, QtCustomForm *) {
             // 4 + 2 rows. Row 3 is the last of the grown block and shows item 3, and row 4 is now
             // the first of the later block.
             ASSERT_EQ(t->rowCount(), 6);
             EXPECT_EQ(recordOf(t).tables.at(1).rowOffset, 4);
             EXPECT_EQ(cellText(t->cellWidget(3, 0)), QStringLiteral("13"));
             EXPECT_EQ(cellText(t->cellWidget(4, 0)), QStringLiteral("20"));
         }},
        {"a filtered row leaves no gap and the next keeps its own offsets",
         [=] {
             ints600();
             // Read row by row as the filter: 1, 0, 1 drops the middle row.
             defineInts(601, {1, 0, 1});
         },
         "{-header(A)}{-rows:3-filter:#601item%%-column-T(#600item%%)}", nullptr,
         [](QTableWidget *t, QtCustomForm *) {
             // The second shown row is bound to item 2 and reads 12. Had the offset been counted
             // over the kept rows, it would read 11.
             ASSERT_EQ(t->rowCount(), 2);
             EXPECT_EQ(cellText(t->cellWidget(1, 0)), QStringLiteral("12"));
             EXPECT_EQ(recordOf(t).tables.at(0).rowCountShown, 2);
         }},
        {"an expression without a number gives an empty block", ints600,
         "{-header(A)}{-rows:\"x\"-column-T(#600item%%)}{-rows:1-column-T(#600item%%)}", nullptr,
         [](QTableWidget *t, QtCustomForm *) {
             // The text "x" counts as 0 rows, so the second block starts at row 0 and supplies the
             // single row.
             ASSERT_EQ(t->rowCount(), 1);
             EXPECT_EQ(recordOf(t).tables.at(1).rowOffset, 0);
         }},
        {"columns hidden by a visible text of 0, an absent title, or later by a refresh",
         [] { setValue(702, 1); }, "{-header(A),80,0,0-header(B),80,0,#702-headerC-header(D)}",
         [] { setValue(702, 0); },
         [](QTableWidget *t, QtCustomForm *) {
             // A is hidden by its literal 0, B by #702, which drops from 1 to 0 before the
             // refresh, and C because it has no title in parentheses. That leaves D to stretch.
             EXPECT_TRUE(t->isColumnHidden(0));
             EXPECT_TRUE(t->isColumnHidden(1));
             EXPECT_TRUE(t->isColumnHidden(2));
             EXPECT_FALSE(t->isColumnHidden(3));
             EXPECT_EQ(t->horizontalHeader()->sectionResizeMode(3), QHeaderView::Stretch);
         }},
        {"a 30-line plain-text cell makes a 300-pixel row",
         [] {
             QStringList lines;
             for (int line = 0; line < 30; ++line)
                 lines << QStringLiteral("line %1").arg(line);
             // 30 lines are joined by 29 line breaks, which the editor's document counts as 30
             // blocks.
             defineItems(603, {{lines.join(QLatin1Char('\n')), ParamTypeMultiLineText}});
         },
         "{-header(A)}{-rows:1-column-T(#603item%%)}", nullptr,
         [](QTableWidget *t, QtCustomForm *) {
             ASSERT_EQ(t->rowCount(), 1);
             auto *cell = qobject_cast<QPlainTextEdit *>(t->cellWidget(0, 0));
             ASSERT_NE(cell, nullptr);
             EXPECT_EQ(cell->document()->blockCount(), 30);
             EXPECT_EQ(t->rowHeight(0), 300);
         }},
        {"edit type 8 with list number 0 becomes a line edit carrying number 8",
         [] { defineItems(604, {{QStringLiteral("/tmp"), ParamTypeFolderPath}}); },
         "{-header(A)}{-rows:1-column-T(#604item%%)}", nullptr,
         [](QTableWidget *t, QtCustomForm *) {
             QWidget *cell = t->cellWidget(0, 0);
             ASSERT_NE(qobject_cast<QLineEdit *>(cell), nullptr);
             // The description writes no list number, so the 8 in the cell's record comes from the
             // type of the item.
             EXPECT_EQ(recordOf(cell).paramLists.at(0).number, 8);
         }},
        {"cells by kind: option, check, button, list label",
         [] {
             defineItems(605, {{1, ParamTypeOption, {}, {}, QStringLiteral("a<<b")},
                               {1, ParamTypeCheck},
                               {QStringLiteral("go"), ParamTypeButton}});
         },
         "{-header(A)-header(B)-header(C)-header(D)}{-rows:1-column-T(#605item0)-column-T(#605item1)"
         "-column-T(#605item2)-column-T(\"x\"<<\"y\")}",
         nullptr,
         [](QTableWidget *t, QtCustomForm *) {
             EXPECT_NE(qobject_cast<QComboBox *>(t->cellWidget(0, 0)), nullptr);
             EXPECT_NE(qobject_cast<QCheckBox *>(t->cellWidget(0, 1)), nullptr);
             auto *button = qobject_cast<QPushButton *>(t->cellWidget(0, 2));
             ASSERT_NE(button, nullptr);
             // With Qt::NoFocus the button itself takes the keyboard focus neither by a click nor
             // by Tab.
             EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
             auto *label = qobject_cast<QLabel *>(t->cellWidget(0, 3));
             ASSERT_NE(label, nullptr);
             // The two expressions of one list are joined without a separator.
             EXPECT_EQ(label->text(), QStringLiteral("xy"));
         }},
        {"a cell without a parameter list gets no widget", nullptr, "{-header(A)}{-rows:2-column-v0}", nullptr,
         [](QTableWidget *t, QtCustomForm *) {
             // Rows are counted even if their cells stay empty: the column has no -T segment, so
             // just the widget is absent.
             ASSERT_EQ(t->rowCount(), 2);
             EXPECT_EQ(t->cellWidget(0, 0), nullptr);
         }},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Parameters are global, so without the reset a row could read values that an earlier row
        // defined.
        vornvtest::resetParamTable();
        if (row.define)
            row.define();
        QTableWidget *table = makeTable(QString::fromUtf8(row.description));
        if (row.change) {
            // Cleared after the form is built, so that a true value seen by check comes from the
            // refresh below.
            form->rebindPending = false;
            row.change();
            form->refreshTableWidget(table, true);
        }
        row.check(table, form);
        // Drops this row's form before the next row resets the parameters that it is bound to.
        forms.clear();
    }
}

// The 40 ms refresh with unchanged counts rebuilds nothing and leaves the tick's refresh on.
TEST_F(TableWidgetTest, UnchangedCountsRecreateNothing)
{
    defineInts(600, {10, 11, 12});
    setValue(700, 3);
    QTableWidget *table = makeTable(QStringLiteral("{-header(A)}{-rows:#700-column-D-T(#600item%%)}"));
    ASSERT_EQ(table->rowCount(), 3);
    // A QPointer turns null when its widget is deleted, so a rebuild is noticed even if the new
    // cell happens to get the old address.
    const QPointer<QWidget> cell = table->cellWidget(1, 0);
    form->rebindPending = false;
    form->refreshTableWidget(table, true);
    EXPECT_EQ(table->cellWidget(1, 0), cell.data());
    // A true flag would make the next tick skip its refresh, and the 99 written below would not
    // reach the cell.
    EXPECT_FALSE(form->rebindPending);
    EXPECT_TRUE(form->refreshList.contains(cell));
    {
        // The inner scope ends the lock before the tick. A std::mutex is not recursive, so a tick
        // that locked it again on this thread would hang.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[600].item[1] = 99;
    }
    form->timerTimeOut();
    EXPECT_EQ(cellText(cell), QStringLiteral("99"));
}

// Without the count check every block is rebuilt; the old cells go and leave empty entries.
TEST_F(TableWidgetTest, RefreshWithoutCountCheckRebuildsEveryBlock)
{
    defineInts(600, {10, 11});
    QTableWidget *table = makeTable(QStringLiteral("{-header(A)}{-rows:2-column-D-T(#600item%%)}"));
    const QPointer<QWidget> cell = table->cellWidget(0, 0);
    form->rebindPending = false;
    // The count is still 2, so with the check turned on nothing would be rebuilt here.
    form->refreshTableWidget(table, false);
    // No event loop runs in between, so the old cell must be deleted by the time the call returns,
    // not merely scheduled for deletion.
    EXPECT_TRUE(cell.isNull());
    EXPECT_TRUE(form->rebindPending);
    EXPECT_EQ(table->rowCount(), 2);
    EXPECT_EQ(cellText(table->cellWidget(1, 0)), QStringLiteral("11"));
}

// A hidden table is left for later.
TEST_F(TableWidgetTest, HiddenTableIsNotRefreshed)
{
    defineInts(600, {10, 11});
    setValue(700, 2);
    QTableWidget *table = makeTable(QStringLiteral("{-header(A)}{-rows:#700-column-T(#600item%%)}"));
    table->hide();
    setValue(700, 1);
    // The count went from 2 to 1, which would remove a row from a visible table, so the two rows
    // left show that the call did nothing.
    form->refreshTableWidget(table, true);
    EXPECT_EQ(table->rowCount(), 2);
}

} // namespace
