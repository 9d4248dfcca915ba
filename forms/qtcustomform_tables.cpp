// Click slots of bound tables and trees: the clicked row's key cell names a parameter item,
// whose number and index are written into the view's own references before its event fires.
#include "forms/qtcustomform.h"

#include "forms/texts.h"
#include "param/paramread.h"
#include "param/systemparam.h"

#include <QTreeWidget>

using namespace forms;

void QtCustomForm::cellClicked(int row, int)
{
    auto *table = qobject_cast<QTableWidget *>(sender());
    if (!table)
        return;
    if (table == deviceTable) {
        startDeviceTableChild(row);
        return;
    }
    handleItemViewClick(table, [table, row](int column) { return table->cellWidget(row, column); },
                        kTableClickedEvent);
}

void QtCustomForm::cellDoubleClicked(int row, int)
{
    auto *table = qobject_cast<QTableWidget *>(sender());
    if (!table)
        return;
    if (table == deviceTable) {
        startDeviceTableChild(row);
        return;
    }
    handleItemViewClick(table, [table, row](int column) { return table->cellWidget(row, column); },
                        kTableDoubleClickedEvent);
}

void QtCustomForm::treeClicked(QTreeWidgetItem *item, int)
{
    auto *tree = qobject_cast<QTreeWidget *>(sender());
    if (!tree || !item)
        return;
    handleItemViewClick(tree, [tree, item](int column) { return tree->itemWidget(item, column); },
                        kTreeClickedEvent);
}

void QtCustomForm::treeDoubleClicked(QTreeWidgetItem *item, int)
{
    auto *tree = qobject_cast<QTreeWidget *>(sender());
    if (!tree || !item)
        return;
    handleItemViewClick(tree, [tree, item](int column) { return tree->itemWidget(item, column); },
                        kTreeDoubleClickedEvent);
}

// The view's first -T list names the key column with its first expression, whatever the
// conditions say; its references receive the values. No key cell: nothing is written and no
// event fires. A key cell that binds no reference writes nothing, but the event fires.
void QtCustomForm::handleItemViewClick(QWidget *view, const std::function<QWidget *(int column)> &cellAt,
                                       const char *eventName)
{
    const QVariant stored = view->property(kRecordProperty);
    if (stored.userType() != widgetAttributeStructTypeId())
        return;
    const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    if (record.paramLists.isEmpty() || record.paramLists.first().items.size() < 2)
        return;
    const QVariant key = record.paramLists.first().items.first();
    const int keyColumn = formatBinding(key, record.itemBase, record.numberBase, ParamFormatRaw).toInt();
    QWidget *cell = cellAt(keyColumn);
    if (!cell)
        return;
    QList<QVariant> values;
    if (clickedCellValues(cell, values))
        writeBoundValues(view, values);
    dispatchFormEvent(stored, QString::fromLatin1(eventName));
}

// The first expression of the cell's active list that is, or evaluates to, a reference; the
// reference is resolved with the cell's own offsets without growing its group.
bool QtCustomForm::clickedCellValues(const QWidget *cell, QList<QVariant> &values) const
{
    const QVariant stored = cell->property(kRecordProperty);
    if (stored.userType() != widgetAttributeStructTypeId())
        return false;
    const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    ParamListStruct list;
    if (!selectParamList(record, list))
        return false;
    const int referenceType = qMetaTypeId<ParamItemStruct>();
    for (const QVariant &expression : qAsConst(list.items)) {
        QVariant value = expression;
        evaluateBinding(value, record.itemBase, record.numberBase);
        if (value.userType() != referenceType)
            value = firstParamItem(expression);
        if (value.userType() != referenceType)
            continue;
        const ParamItemStruct reference = value.value<ParamItemStruct>();
        std::lock_guard<std::mutex> lock(paramMutex);
        const int number = resolveParamNumber(reference, record.numberBase);
        const int item = resolveItemIndex(reference, number, false, record.itemBase, record.numberBase);
        values = {QVariant(number), QVariant(item)};
        return true;
    }
    return false;
}
