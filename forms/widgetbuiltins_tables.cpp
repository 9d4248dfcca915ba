// Table and tree methods of the widget built-ins: re-binding, the selection into a parameter,
// the current row and scrolling by whole rows.
#include "forms/widgetbuiltins.h"

#include "forms/qtcustomform.h"
#include "param/constants.h"
#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"

#include <QItemSelectionModel>
#include <QScrollBar>
#include <QTreeWidget>
#include <limits>

namespace {

// A whole-row step of `rows` rows, kept within the int range.
int rowSteps(int step, int rows)
{
    const qint64 pixels = qint64(step) * rows;
    return int(qBound<qint64>(std::numeric_limits<int>::min(), pixels, std::numeric_limits<int>::max()));
}

// The form chosen by the argument: 0 interpreter1's, 1 interpreter2's, else interpreter3's.
void refreshTable(const HostCall &call)
{
    const int choice = call.widgetParam.toInt();
    QTExecute &owner = choice == 0 ? interpreter1 : choice == 1 ? interpreter2 : interpreter3;
    auto *form = qobject_cast<QtCustomForm *>(owner.form.data());
    if (!form)
        return;
    if (auto *table = form->findChild<QTableWidget *>(call.widgetName, Qt::FindChildrenRecursively))
        form->bindWidgetTree(table, true);
}

// Item i of the parameter := the row of selected row i, in the selection's order.
void storeSelectedRows(QTableWidget *table, const HostCall &call, QVariant &)
{
    const int number = call.widgetParam.toInt();
    if (number < 0 || number > kParamNumberMax)
        return;
    const QModelIndexList rows = table->selectionModel()->selectedRows(0);
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(number, 0);
    resizeParamGroup(number, rows.size());
    QVector<QVariant> &items = systemParam[number].item;
    for (int i = 0; i < rows.size() && i < items.size(); ++i)
        items[i] = rows.at(i).row();
}

// "scrollUp" raises the scroll value, "scrollDown" lowers it, by the height of row 0 (or the
// bar's step) per row; the result is the row at the top of the visible area.
void scrollRows(QTableWidget *table, const HostCall &call, QVariant &result, int direction)
{
    result = -1;
    const int rows = call.widgetParam.toInt();
    QScrollBar *bar = table->verticalScrollBar();
    if (rows <= 0 || !bar)
        return;
    const int step = table->rowCount() > 0 && table->rowHeight(0) >= 1 ? table->rowHeight(0) : bar->singleStep();
    const qint64 target = qint64(bar->value()) + qint64(direction) * rowSteps(step, rows);
    bar->setValue(int(qBound<qint64>(bar->minimum(), target, bar->maximum())));
    result = table->rowAt(0);
}

void setRowStep(QTableWidget *table, const HostCall &call, QVariant &)
{
    QScrollBar *bar = table->verticalScrollBar();
    if (!bar)
        return;
    const int step = table->rowCount() > 0 ? table->rowHeight(0) : bar->singleStep();
    bar->setSingleStep(rowSteps(step, call.widgetParam.toInt()));
}

const WidgetMethod<QTableWidget> kTableMethods[] = {
    {"getSelectedIndex", storeSelectedRows},
    {"getCurrentRow", [](QTableWidget *table, const HostCall &, QVariant &result) { result = table->currentRow(); }},
    {"setCurrentRow",
     [](QTableWidget *table, const HostCall &call, QVariant &) { table->selectRow(call.widgetParam.toInt()); }},
    {"scrollUp", [](QTableWidget *table, const HostCall &call, QVariant &result) { scrollRows(table, call, result, 1); }},
    {"scrollDown",
     [](QTableWidget *table, const HostCall &call, QVariant &result) { scrollRows(table, call, result, -1); }},
    {"setSingleStep", setRowStep},
};

} // namespace

// "refresh" looks the table up in the form its argument chooses, so it runs without the
// running form's table; "scrollUp" and "scrollDown" answer -1 without a table.
void tableWidgetMethods(const HostCall &call, QVariant &result)
{
    if (call.widgetFunc == QLatin1String("refresh")) {
        refreshTable(call);
        return;
    }
    if (call.widgetFunc == QLatin1String("scrollUp") || call.widgetFunc == QLatin1String("scrollDown"))
        result = -1;
    auto *table = qobject_cast<QTableWidget *>(call.widget);
    if (!table)
        return;
    for (const WidgetMethod<QTableWidget> &method : kTableMethods) {
        if (call.widgetFunc == QLatin1String(method.name)) {
            method.run(table, call, result);
            return;
        }
    }
}

void treeWidgetMethods(const HostCall &call, QVariant &)
{
    auto *form = qobject_cast<QtCustomForm *>(call.form);
    auto *tree = qobject_cast<QTreeWidget *>(call.widget);
    if (form && tree && call.widgetFunc == QLatin1String("refresh"))
        form->refreshTreeWidget(tree);
}
