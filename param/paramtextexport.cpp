/*
 * Builds the text of one column of a parameter's items and sends it to a file or the clipboard.
 * paramColumnText copies the record once, walks the chosen positions and lets columnLine form each
 * line or drop it. Stored values, titles and limits come from that copy, while display values are
 * read from the live table by getParamAttribute, item by item.
 */
#include "param/paramtextexport.h"

#include "param/paramfileformat.h"
#include "param/paramread.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

const char kLineEnd[] = "\r\n";

enum ColumnCode : int {
    ColumnNumberTitleValue = -1,
    ColumnValue = 0,
    ColumnTitle = 1,
    ColumnDescription = 2,
    ColumnUnit = 3,
    ColumnMinimum = 4,
    ColumnMaximum = 5,
    ColumnType = 6,
    ColumnVersion = 7,
};

// The attribute lists may be shorter than the item list; a missing entry then becomes an empty
// string instead of an out-of-range access.
template <typename T>
bool hasEntry(const QVector<T> &list, int i) { return i >= 0 && i < list.size(); }

QString textAt(const QVector<QString> &list, int i) { return hasEntry(list, i) ? list.at(i) : QString(); }

QString intAt(const QVector<qint32> &list, int i)
{
    return hasEntry(list, i) ? QString::number(list.at(i)) : QString();
}

QString limitAt(const QVector<double> &list, int i, int decimals)
{
    return hasEntry(list, i) ? QString::number(list.at(i), 'f', decimals) : QString();
}

// Goes through the typed read so that the text is formatted as for display. That read takes
// paramMutex itself on each call, so the mutex is not held across the whole export.
QString displayValue(int number, int i)
{
    ParamItemStruct ref;
    ref.number = number;
    ref.attribute = ParamAttrItem;
    ref.itemIndex = i;
    return getParamAttribute(ref, 0, 0, ParamFormatDisplay).toString();
}

struct ColumnSource {
    int number;
    SystemParamStruct record;  // copied under the lock, so the lists cannot change meanwhile
    int decimals;
    bool forClipboard;
};

// The line of position i; false when the export file leaves it out.
bool columnLine(const ColumnSource &source, int column, int i, QString *line)
{
    const SystemParamStruct &r = source.record;
    const bool file = !source.forClipboard;
    switch (column) {
    case ColumnNumberTitleValue:
        *line = QString::number(i) + '\t' + textAt(r.itemtitle, i) + '\t' + displayValue(source.number, i);
        return true;
    // The unchecked at(i) relies on paramColumnText keeping i below the item count.
    case ColumnValue:
        *line = file ? r.item.at(i).toString() : displayValue(source.number, i);
        return !(file && line->isEmpty());
    case ColumnTitle:
    case ColumnDescription:
    case ColumnUnit: {
        const QVector<QString> &list = column == ColumnTitle ? r.itemtitle
                                       : column == ColumnDescription ? r.itemdesc : r.itemunit;
        *line = textAt(list, i);
        return !(file && line->isEmpty());
    }
    case ColumnMinimum: *line = limitAt(r.itemmin, i, source.decimals); return true;
    case ColumnMaximum: *line = limitAt(r.itemmax, i, source.decimals); return true;
    case ColumnType: *line = intAt(r.itemtype, i); return true;
    case ColumnVersion: *line = intAt(r.itemversion, i); return true;
    // An unknown column gives the file no lines, but the clipboard one empty line per item.
    default: line->clear(); return !file;
    }
}

} // namespace

QString paramColumnText(int number, int column, int item, bool forClipboard)
{
    if (number < 0 || number >= kParamCount)
        return QString();
    const bool inch = ParamHandle(kMotionParam, kUnitSelectionItem).toBool();
    const ColumnSource source{number, copyParamRecordLocked(number),
                              inch ? kRealDecimalsInch : kRealDecimalsMetric, forClipboard};
    // The item list sets the number of lines for each column, including titles and limits.
    const int count = source.record.item.size();
    const int first = item < 0 ? 0 : item;
    // A position past the end gives empty text: item 5 of 3 items has first 5 and end 3, so the
    // loop does not run.
    const int end = item < 0 ? count : qMin(item + 1, count);
    QString text;
    for (int i = first; i < end; ++i) {
        QString line;
        if (columnLine(source, column, i, &line))
            text += line + QLatin1String(kLineEnd);
    }
    return text;
}

bool systemParamToFile(int number, int column, const QString &path)
{
    if (number < 0 || number >= kParamCount)
        return false;
    return writeParamFile(path, paramColumnText(number, column, -1, false).toUtf8());
}

bool systemParamToClipboard(int number, int item, int column)
{
    if (number < 0 || number >= kParamCount || !QGuiApplication::clipboard())
        return false;
    QGuiApplication::clipboard()->setText(paramColumnText(number, column, item, true),
                                          QClipboard::Clipboard);
    return true;
}
