// Trees filled from their descriptions: one top-level node per counted node of a table
// description, child rows below it with one bound cell widget per column. A tree has no
// block refresh; it is bound again as a whole.
#include "forms/qtcustomform.h"

#include "forms/texts.h"

#include <QHeaderView>
#include <QThread>
#include <QTreeWidget>

using namespace forms;

namespace {

struct Offsets {
    int itemBase;
    int numberBase;
};

Offsets nodeOffsets(const TableAttributeStruct &spec, int node)
{
    return {spec.serial + node, spec.serial + node * spec.interval};
}

// Children of a single node count their items from the node serial; with several nodes every
// child of node j keeps the node's item offset.
Offsets childOffsets(const TableAttributeStruct &spec, int node, int child, bool singleNode)
{
    const int numberBase = spec.nodeSerial + child * spec.nodeInterval;
    return {singleNode ? spec.nodeSerial + child : spec.serial + node, numberBase};
}

} // namespace

void QtCustomForm::setupTreeColumns(QTreeWidget *tree, const QList<HeaderStruct> &headers)
{
    tree->setColumnCount(headers.size());
    QStringList labels;
    for (const HeaderStruct &header : headers) {
        QList<QVariant> title;
        parseExpressionList(header.title, title);
        labels << formatBindingList(title, 0, 0);
    }
    tree->setHeaderLabels(labels);
    for (int column = 0; column < headers.size(); ++column) {
        const int mode = headers.at(column).resizeMode;
        tree->header()->setSectionResizeMode(column, mode >= 0 && mode <= 3 ? QHeaderView::ResizeMode(mode)
                                                                             : QHeaderView::Interactive);
        tree->setColumnWidth(column, headers.at(column).width);
    }
}

void QtCustomForm::setupTreeWidget(QTreeWidget *tree, WidgetAttributeStruct &record)
{
    if (!expandPlaceholders(tree->accessibleDescription(), record))
        return;
    setupTreeColumns(tree, record.headers);
    for (const TableAttributeStruct &spec : qAsConst(record.tables)) {
        const int nodes = formatBinding(spec.rows, spec.serial, spec.interval, ParamFormatRaw).toInt();
        for (int node = 0; node < nodes; ++node)
            fillTreeNode(tree, record, spec, node, nodes == 1);
    }
}

void QtCustomForm::fillTreeNode(QTreeWidget *tree, const WidgetAttributeStruct &record,
                                const TableAttributeStruct &spec, int node, bool singleNode)
{
    const Offsets offsets = nodeOffsets(spec, node);
    if (spec.filter.isValid()
        && !formatBinding(spec.filter, offsets.itemBase, offsets.numberBase, ParamFormatRaw).toBool())
        return;
    QStringList texts;
    for (const ParamListStruct &title : spec.nodeTitle)
        texts << formatBindingList(title.items, offsets.itemBase, offsets.numberBase);
    auto *nodeItem = new QTreeWidgetItem(texts);
    tree->addTopLevelItem(nodeItem);
    const int children = formatBinding(spec.nodeNum, offsets.itemBase, offsets.numberBase, ParamFormatRaw).toInt();
    for (int child = 0; child < children; ++child) {
        const Offsets cellOffsets = childOffsets(spec, node, child, singleNode);
        if (spec.nodeFilter.isValid()
            && !formatBinding(spec.nodeFilter, cellOffsets.itemBase, cellOffsets.numberBase, ParamFormatRaw).toBool())
            continue;
        auto *childItem = new QTreeWidgetItem(nodeItem);
        for (int column = 0; column < record.columnCount && column < spec.columns.size(); ++column) {
            WidgetAttributeStruct cell = spec.columns.at(column);
            cell.itemBase = cellOffsets.itemBase;
            cell.numberBase = cellOffsets.numberBase;
            QWidget *widget = createTreeCellEditor(tree, childItem, cell, column);
            if (!widget)
                continue;
            widget->setProperty(kRecordProperty, QVariant::fromValue(cell));
            appendToRefreshList(widget, cell, false);
        }
    }
}

// Program thread -> GUI thread, as for tables: the caller waits, the GUI thread never waits
// for it, and a tree gone by then is not touched.
void QtCustomForm::refreshTreeWidget(QTreeWidget *tree)
{
    if (QThread::currentThread() == thread()) {
        bindWidgetTree(tree, true);
        return;
    }
    runOnGuiThreadAndWait([this, tree] {
        if (findChildren<QTreeWidget *>().contains(tree))
            bindWidgetTree(tree, true);
    });
}
