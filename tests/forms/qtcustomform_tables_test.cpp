#include "itemsfixture.h"

#include <QSignalSpy>
#include <QTreeWidget>

namespace {

using namespace formtest;

// A table whose attr segment names key column 0 and writes the clicked row's number and item
// into #500 and #501, then runs /env/click, which counts into #650.
const char kClickTable[] = "{-attr-T(0<<#500<<#501)-A(tableClicked:/env/click[0])-A(tableDoubleClicked:/env/click[0])"
                           "-header(A)-header(B)}{-rows:3-column-T(#600item%%)-column-T(#601item%%)}";

class TableClickTest : public FormTest {
protected:
    void SetUp() override
    {
        FormTest::SetUp();
        defineInts(600, {10, 11, 12});
        defineInts(601, {20, 21, 22});
        setValue(500, -1);
        setValue(501, -1);
        setValue(650, 0);
        folder.writeFile(QStringLiteral("/env/click"), "#650=#650+1\n");
    }
};

// The reference that a row's key cell binds, with the row's own offsets.
TEST_F(TableClickTest, KeyCellGivesTheRowsNumberAndItem)
{
    QtCustomForm *form = makeForm(1, {{"QTableWidget", "t", QString::fromUtf8(kClickTable), ""}});
    auto *table = child<QTableWidget>(form, "t");
    ASSERT_EQ(table->rowCount(), 3);
    QList<QVariant> values;
    ASSERT_TRUE(form->clickedCellValues(table->cellWidget(1, 0), values));
    EXPECT_EQ(values, (QList<QVariant>{600, 1}));
    ASSERT_TRUE(form->clickedCellValues(table->cellWidget(2, 1), values));
    EXPECT_EQ(values, (QList<QVariant>{601, 2}));
}

// Expressions that bind no reference give none; an evaluated index is resolved.
TEST_F(TableClickTest, CellValuesFollowTheFirstReference)
{
    QtCustomForm *form = makeForm(1, {});
    struct Row {
        const char *tags;
        bool found;
        QList<QVariant> values;
    };
    setValue(702, 2);
    const Row rows[] = {
        {"-T(\"text\"<<3)", false, {}},
        {"-T(\"text\"<<#601item1)", true, {601, 1}},
        {"-T(#601.item[#702])", true, {601, 2}},
        {"-T(#600item%%+1)", true, {600, 1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.tags);
        QLabel cell;
        WidgetAttributeStruct record;
        ASSERT_TRUE(form->parseWidgetAttributes(QString::fromUtf8(row.tags), &record));
        record.itemBase = 1;
        cell.setProperty("WidgetAttributeStruct", QVariant::fromValue(record));
        QList<QVariant> values;
        EXPECT_EQ(form->clickedCellValues(&cell, values), row.found);
        if (row.found) {
            EXPECT_EQ(values, row.values);
        }
    }
}

// Needs the write-back and the event dispatch of the form events: skipped until they are in.
TEST_F(TableClickTest, ClickWritesTheRowAndFiresTheEvent)
{
    QtCustomForm *form = makeForm(1, {{"QTableWidget", "t", QString::fromUtf8(kClickTable), ""}});
    if (!formEventsBuilt(form))
        GTEST_SKIP() << "the write-back and event dispatch are not built yet";
    auto *table = child<QTableWidget>(form, "t");
    emit table->cellClicked(1, 1);
    EXPECT_EQ(ParamHandle(500).toInt(), 600);
    EXPECT_EQ(ParamHandle(501).toInt(), 1);
    EXPECT_EQ(ParamHandle(650).toInt(), 1);
    emit table->cellDoubleClicked(2, 0);
    EXPECT_EQ(ParamHandle(501).toInt(), 2);
    EXPECT_EQ(ParamHandle(650).toInt(), 2);
}

// Needs the event dispatch: skipped until it is in.
TEST_F(TableClickTest, KeyCellWithoutReferenceStillFiresAndEmptyKeyCellFiresNothing)
{
    QtCustomForm *form = makeForm(
        1, {{"QTableWidget", "t",
             "{-attr-T(1<<#500<<#501)-A(tableClicked:/env/click[0])-header(A)-header(B)}"
             "{-rows:2-column-T(#600item%%)-column-T(\"label\")}{-rows:1-column-T(#600item%%)-column-v0}",
             ""}});
    if (!formEventsBuilt(form))
        GTEST_SKIP() << "the write-back and event dispatch are not built yet";
    auto *table = child<QTableWidget>(form, "t");
    emit table->cellClicked(0, 0);
    EXPECT_EQ(ParamHandle(500).toInt(), -1);
    EXPECT_EQ(ParamHandle(650).toInt(), 1);
    emit table->cellClicked(2, 0);
    EXPECT_EQ(ParamHandle(650).toInt(), 1);
}

// A click with no key cell, or on a view whose first list holds one expression, writes nothing
// and fires nothing, whatever the dispatch does; so does a click on the device table.
TEST_F(TableClickTest, ClicksThatStopEarlyTouchNothing)
{
    QtCustomForm *form = makeForm(
        1, {{"QTableWidget", "t",
             "{-attr-T(5<<#500<<#501)-A(tableClicked:/env/click[0])-header(A)}{-rows:1-column-T(#600item%%)}", ""},
            {"QTableWidget", "single",
             "{-attr-T(#500)-A(tableClicked:/env/click[0])-header(A)}{-rows:1-column-T(#600item%%)}", ""},
            {"QTreeWidget", "tree",
             "{-attr-T(3<<#500<<#501)-A(treeClicked:/env/click[0])-header(A)}{-rows:1-nodenum:1-column-T(#600item%%)}",
             ""}});
    emit child<QTableWidget>(form, "t")->cellClicked(0, 0);
    emit child<QTableWidget>(form, "single")->cellClicked(0, 0);
    auto *tree = child<QTreeWidget>(form, "tree");
    emit tree->itemClicked(tree->topLevelItem(0)->child(0), 0);
    EXPECT_EQ(ParamHandle(500).toInt(), -1);
    EXPECT_EQ(ParamHandle(650).toInt(), 0);
}

// Needs the write-back and the event dispatch: skipped until they are in.
TEST_F(TableClickTest, TreeClickWritesTheChildsReference)
{
    QtCustomForm *form = makeForm(
        1, {{"QTreeWidget", "tree",
             "{-attr-T(0<<#500<<#501)-A(treeDoubleClicked:/env/click[0])-header(A)}"
             "{-rows:1-nodenum:2-nodeserial:1-column-T(#600item%%)}",
             ""}});
    if (!formEventsBuilt(form))
        GTEST_SKIP() << "the write-back and event dispatch are not built yet";
    auto *tree = child<QTreeWidget>(form, "tree");
    emit tree->itemDoubleClicked(tree->topLevelItem(0)->child(1), 0);
    EXPECT_EQ(ParamHandle(500).toInt(), 600);
    EXPECT_EQ(ParamHandle(501).toInt(), 2);
    EXPECT_EQ(ParamHandle(650).toInt(), 1);
}

} // namespace
