/*
 * Checks how a QTreeWidget description turns into top-level nodes, child rows and cell widgets.
 * Each test fills numbered parameters first, then builds a form whose description refers to them
 * with #, and reads the finished tree back. The parameter table is the state shared between test
 * and form, so a later change to it is followed by an explicit refresh before the tree is checked
 * again.
 */
#include "itemsfixture.h"

#include <QTreeWidget>

namespace {

using namespace formtest;

using TreeWidgetTest = FormTest;

// Children of a single node count their items from the node serial; with several nodes
// every child of node j takes node j's item offset.
TEST_F(TreeWidgetTest, ChildOffsetsDependOnTheNodeCount)
{
    struct Row {
        const char *name;
        int nodes;
        QList<QStringList> children;  // per node, the texts of its children's cells
    };
    // With one node, serial 5 and two children, the cells read #611 items 5 and 6, giving 15 and
    // 16. With three nodes the serial plays no part: both children of node 2 read item 2, giving
    // 12 twice.
    const Row rows[] = {
        {"one node: children from the node serial", 1, {{"15", "16"}}},
        {"three nodes: each child of node j at item j", 3, {{"10", "10"}, {"11", "11"}, {"12", "12"}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        vornvtest::resetParamTable();
        defineInts(611, {10, 11, 12, 13, 14, 15, 16, 17});
        defineItems(610, {{QStringLiteral("n0")}, {QStringLiteral("n1")}, {QStringLiteral("n2")}});
        setValue(700, row.nodes);
        QtCustomForm *form = makeForm(
            1, {{"QTreeWidget", "tree",
                 "{-header(A)}{-rows:#700-nodenum:2-nodeserial:5-nodetitle:#610item%%-column-T(#611item%%)}", ""}});
        auto *tree = child<QTreeWidget>(form, "tree");
        ASSERT_EQ(tree->topLevelItemCount(), row.nodes);
        for (int node = 0; node < row.nodes; ++node) {
            QTreeWidgetItem *nodeItem = tree->topLevelItem(node);
            ASSERT_EQ(nodeItem->childCount(), row.children.at(node).size());
            // Cells are widgets placed on the child items, so their text is read through
            // itemWidget rather than from the item itself.
            QStringList texts;
            for (int i = 0; i < nodeItem->childCount(); ++i)
                texts << cellText(tree->itemWidget(nodeItem->child(i), 0));
            EXPECT_EQ(texts, row.children.at(node));
        }
        // Drops this row's form before the next pass resets the parameter table that the form was
        // built from.
        forms.clear();
    }
}

TEST_F(TreeWidgetTest, NodeTitlesFiltersAndCellsWithoutHookup)
{
    defineItems(610, {{QStringLiteral("first")}, {QStringLiteral("second")}});
    // These are the node filter's values; the 1 in items 0 and 2 would let children through if the
    // offset followed the child index.
    defineInts(611, {1, 0, 1});
    // The row filter drops node 0 and keeps node 1. The survivor keeps its own offset, so its
    // title is item 1 with the literal appended: "second!".
    defineInts(612, {0, 1});
    defineItems(613, {{QStringLiteral("plain"), ParamTypeText}, {QStringLiteral("/a"), ParamTypeFilePath}});
    QtCustomForm *form = makeForm(
        1, {{"QTreeWidget", "tree",
             "{-header(A)-header(B)}{-rows:2-filter:#612item%%-nodenum:3-nodefilter:#611item%%"
             "-nodetitle:#610item%%<<\"!\"-column-T(#613item0)-column-T(#613item1<<\"x\")}",
             ""}});
    auto *tree = child<QTreeWidget>(form, "tree");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *node = tree->topLevelItem(0);
    EXPECT_EQ(node->text(0), QStringLiteral("second!"));
    // Node 1 has three children; the node filter, read at item offset serial + j = 1 for
    // every child, is #611 item 1 = 0 for all of them.
    EXPECT_EQ(node->childCount(), 0);
    EXPECT_EQ(tree->columnCount(), 2);
}

TEST_F(TreeWidgetTest, TreeCellKindsDifferFromTables)
{
    // One item per column: the text, the path joined with "x", and the duration must all end up as
    // plain labels in a tree.
    defineItems(613, {{QStringLiteral("plain"), ParamTypeText},
                      {QStringLiteral("/a"), ParamTypeFilePath},
                      {QStringLiteral("1:00"), ParamTypeDuration}});
    QtCustomForm *form = makeForm(
        1, {{"QTreeWidget", "tree",
             "{-header(A)-header(B)-header(C)}{-rows:1-nodenum:1-column-T(#613item0)"
             "-column-T(#613item1<<\"x\")-column-T(#613item2)}",
             ""}});
    auto *tree = child<QTreeWidget>(form, "tree");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *row = tree->topLevelItem(0)->child(0);
    // child(0) gives null when the node has no children, so stop here before the cells are looked
    // up.
    ASSERT_NE(row, nullptr);
    auto *text = qobject_cast<QLabel *>(tree->itemWidget(row, 0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), QStringLiteral("plain"));
    auto *list = qobject_cast<QLabel *>(tree->itemWidget(row, 1));
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->text(), QStringLiteral("/ax"));
    EXPECT_NE(qobject_cast<QLabel *>(tree->itemWidget(row, 2)), nullptr);
}

// Refreshing a tree binds it again: the nodes follow the parameters, expanded.
TEST_F(TreeWidgetTest, RefreshBindsTheTreeAgain)
{
    defineItems(610, {{QStringLiteral("a")}, {QStringLiteral("b")}});
    setValue(700, 1);
    QtCustomForm *form = makeForm(
        1, {{"QTreeWidget", "tree", "{-header(A)}{-rows:#700-nodenum:1-nodetitle:#610item%%-column-T(1)}", ""}});
    auto *tree = child<QTreeWidget>(form, "tree");
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    // One node was built from the old value; the second appears once the refresh evaluates #700
    // again.
    setValue(700, 2);
    form->refreshTreeWidget(tree);
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("b"));
    EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());
}

} // namespace
