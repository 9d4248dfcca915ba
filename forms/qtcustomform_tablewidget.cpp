// Tables filled from their descriptions: one block of rows per table description, one bound
// cell widget per column, and the refresh that rebuilds only the blocks whose row count
// changed.
#include "forms/qtcustomform.h"

#include "forms/constants.h"
#include "forms/texts.h"
#include "platform/threadcall.h"

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QThread>
#include <condition_variable>
#include <memory>

using namespace forms;

namespace {

// Offsets of row j of a table description: item base serial + j, number base serial + j * interval.
struct RowOffsets {
    int itemBase;
    int numberBase;
};

RowOffsets rowOffsets(const TableAttributeStruct &spec, int j)
{
    return {spec.serial + j, spec.serial + j * spec.interval};
}

QHeaderView::ResizeMode headerResizeMode(int mode)
{
    switch (mode) {
    case 1:
        return QHeaderView::Stretch;
    case 2:
        return QHeaderView::Fixed;
    case 3:
        return QHeaderView::ResizeToContents;
    default:
        return QHeaderView::Interactive;
    }
}

} // namespace

void QtCustomForm::setupTableColumns(QTableWidget *table, const QList<HeaderStruct> &headers)
{
    table->setColumnCount(headers.size());
    for (int column = 0; column < headers.size(); ++column) {
        const HeaderStruct &header = headers.at(column);
        QList<QVariant> title;
        parseExpressionList(header.title, title);
        table->setHorizontalHeaderItem(column, new QTableWidgetItem(formatBindingList(title, 0, 0)));
        table->horizontalHeader()->setSectionResizeMode(column, headerResizeMode(header.resizeMode));
        table->setColumnWidth(column, header.width);
    }
    applyColumnVisibility(table, headers);
}

// An empty or non-numeric visible text hides its column, as the text reads 0.
void QtCustomForm::applyColumnVisibility(QTableWidget *table, const QList<HeaderStruct> &headers)
{
    const int count = qMin(headers.size(), table->columnCount());
    for (int column = 0; column < count; ++column) {
        QList<QVariant> visible;
        parseExpressionList(headers.at(column).visible, visible);
        table->setColumnHidden(column, formatBindingList(visible, 0, 0).toInt() == 0);
    }
}

void QtCustomForm::setupTableWidget(QTableWidget *table, WidgetAttributeStruct &record)
{
    if (!expandPlaceholders(table->accessibleDescription(), record))
        return;
    setupTableColumns(table, record.headers);
    for (TableAttributeStruct &spec : record.tables) {
        spec.rowOffset = table->rowCount();
        spec.rowCountShown = fillTableRows(table, record, spec, spec.rowOffset);
    }
}

// Inserts the rows of one table description that pass its filter, from `firstRow` on; the number
// of rows inserted. A filtered row leaves no gap but keeps the offsets of its own j.
int QtCustomForm::fillTableRows(QTableWidget *table, const WidgetAttributeStruct &record,
                                const TableAttributeStruct &spec, int firstRow)
{
    const int count = formatBinding(spec.rows, spec.serial, spec.interval, ParamFormatRaw).toInt();
    int inserted = 0;
    for (int j = 0; j < count; ++j) {
        const RowOffsets offsets = rowOffsets(spec, j);
        if (spec.filter.isValid()
            && !formatBinding(spec.filter, offsets.itemBase, offsets.numberBase, ParamFormatRaw).toBool())
            continue;
        const int row = firstRow + inserted;
        table->insertRow(row);
        ++inserted;
        fillTableRow(table, record, spec, j, row);
    }
    return inserted;
}

// The cells of one row and its height: the tallest multi-line cell, at most 300 pixels, or the
// contents when no cell asks for a height.
void QtCustomForm::fillTableRow(QTableWidget *table, const WidgetAttributeStruct &record,
                                const TableAttributeStruct &spec, int specRow, int row)
{
    if (record.columnCount < 1) {
        table->resizeRowToContents(row);
        return;
    }
    const RowOffsets offsets = rowOffsets(spec, specRow);
    int wantedHeight = 0;
    for (int column = 0; column < record.columnCount && column < spec.columns.size(); ++column) {
        WidgetAttributeStruct cell = spec.columns.at(column);
        cell.itemBase = offsets.itemBase;
        cell.numberBase = offsets.numberBase;
        QWidget *widget = createTableCellEditor(table, cell, row, column);
        if (!widget)
            continue;
        widget->setProperty(kRecordProperty, QVariant::fromValue(cell));
        appendToRefreshList(widget, cell, false);
        if (auto *plainText = qobject_cast<QPlainTextEdit *>(widget)) {
            const int height = plainText->fontMetrics().lineSpacing() * (plainText->document()->blockCount() + 1);
            wantedHeight = qMax(wantedHeight, height);
        }
    }
    if (wantedHeight > kMaxTableRowHeightPx)
        table->setRowHeight(row, kMaxTableRowHeightPx);
    else if (wantedHeight > 0)
        table->setRowHeight(row, wantedHeight);
    else
        table->resizeRowToContents(row);
}

// Program thread -> GUI thread: the caller waits for the work, and the GUI thread never waits
// for the caller, so the wait ends. A call dropped unrun, as its form is deleted, releases the
// caller too.
void QtCustomForm::runOnGuiThreadAndWait(std::function<void()> work)
{
    runOnThreadAndWait(this, std::move(work));
}

// A table gone by the time the call arrives is not touched.
void QtCustomForm::refreshTableWidget(QTableWidget *table, bool checkCount)
{
    if (QThread::currentThread() == thread()) {
        refreshTableOnGuiThread(table, checkCount);
        return;
    }
    runOnGuiThreadAndWait([this, table, checkCount] {
        if (findChildren<QTableWidget *>().contains(table))
            refreshTableOnGuiThread(table, checkCount);
    });
}

void QtCustomForm::refreshTableOnGuiThread(QTableWidget *table, bool checkCount)
{
    if (!table || !table->isVisible())
        return;
    const QVariant stored = table->property(kRecordProperty);
    if (!stored.canConvert<WidgetAttributeStruct>())
        return;
    WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    for (int k = 0; k < record.tables.size(); ++k) {
        TableAttributeStruct &spec = record.tables[k];
        if (checkCount) {
            const int count = formatBinding(spec.rows, spec.serial, spec.interval, ParamFormatRaw).toInt();
            int passing = 0;
            for (int j = 0; j < count; ++j) {
                const RowOffsets offsets = rowOffsets(spec, j);
                if (!spec.filter.isValid()
                    || formatBinding(spec.filter, offsets.itemBase, offsets.numberBase, ParamFormatRaw).toBool())
                    ++passing;
            }
            if (passing == spec.rowCountShown)
                continue;
        }
        rebindPending = true;
        for (int removed = 0; removed < spec.rowCountShown && spec.rowOffset < table->rowCount(); ++removed) {
            for (int column = 0; column < record.columnCount; ++column)
                delete table->cellWidget(spec.rowOffset, column);
            table->removeRow(spec.rowOffset);
        }
        const int inserted = fillTableRows(table, record, spec, spec.rowOffset);
        for (int later = k + 1; later < record.tables.size(); ++later)
            record.tables[later].rowOffset += inserted - spec.rowCountShown;
        spec.rowCountShown = inserted;
        table->setProperty(kRecordProperty, QVariant::fromValue(record));
    }
    applyColumnVisibility(table, record.headers);
}
