/*
 * Turns stored parameter values into display text, a raw value or an edit value, depending on the
 * requested mode. convertParamValue picks a formatter by the declared parameter type, and the
 * automatic type goes by the type the QVariant holds instead. Formatting a real for display or
 * editing reads the unit selection from the table, so callers that can reach that path must
 * already hold paramMutex. The sorted search at the end stands apart from the conversions.
 */
#include "param/paramconvert.h"

#include "param/constants.h"
#include "param/systemparam.h"
#include "param/texts.h"

#include <QRect>

// Item 8 of #330, the unit selection; absent counts as false. Caller holds paramMutex.
static bool inchUnitsSelected()
{
    const QVector<QVariant> &items = systemParam[kMotionParam].item;
    // The size test has to come first, as at() requires a valid index.
    return items.size() > kUnitSelectionItem && items.at(kUnitSelectionItem).toBool();
}

// Display mode returns the bool itself, not a text, just as raw mode does.
QVariant formatParamBool(bool b, ParamFormatMode mode)
{
    if (mode == ParamFormatEdit)
        return makeParamEdit(ParamTypeBool, b);
    return b;
}

static bool keepsTextKind(int kind)
{
    switch (kind) {
    case ParamTypeText: case ParamTypeFreeText: case ParamTypeFilePath:
    case ParamTypeFolderPath: case ParamTypeButton: case ParamTypeCheck:
    case ParamTypeTextNoRange: case ParamTypeProgress: case ParamTypeMultiLineText:
    case ParamTypeDuration:
        return true;
    default:
        return false;
    }
}

// In edit mode a kind outside keepsTextKind is replaced by ParamTypeText; for example,
// ParamTypeInt with a text value is edited as plain text.
QVariant formatParamText(QString text, ParamFormatMode mode, ParamType kind)
{
    if (mode == ParamFormatEdit)
        return makeParamEdit(keepsTextKind(kind) ? int(kind) : int(ParamTypeText), text);
    return text;
}

QVariant formatParamInt(int n, ParamFormatMode mode, ParamType kind)
{
    switch (mode) {
    case ParamFormatDisplay:
        return QString::number(n);
    case ParamFormatRaw:
        return n;
    case ParamFormatEdit:
        // Text kinds get the digits as a string, the listed number kinds keep their kind with the
        // int, and every other kind is edited as ParamTypeInt.
        switch (kind) {
        case ParamTypeText: case ParamTypeFreeText:
            return makeParamEdit(kind, QString::number(n));
        case ParamTypeOption: case ParamTypeRecordList: case ParamTypeButton:
        case ParamTypeCheck: case ParamTypeProgress:
            return makeParamEdit(kind, n);
        default:
            return makeParamEdit(ParamTypeInt, n);
        }
    }
    return QVariant();
}

QVariant formatParamReal(double x, ParamFormatMode mode, ParamType kind)
{
    switch (mode) {
    case ParamFormatDisplay:
    case ParamFormatEdit: {
        // 1.23456 becomes "1.2346" with inch units and "1.235" otherwise.
        const int decimals = inchUnitsSelected() ? kRealDecimalsInch : kRealDecimalsMetric;
        const QString text = QString::number(x, 'f', decimals);
        if (mode == ParamFormatDisplay)
            return text;
        // Only the text kind is edited in rounded form. The real kind carries x itself, so opening
        // an editor does not cut off digits.
        return kind == ParamTypeText ? makeParamEdit(ParamTypeText, text)
                                     : makeParamEdit(ParamTypeReal, x);
    }
    case ParamFormatRaw:
        return x;
    }
    return QVariant();
}

// 93784 seconds give 1 day with 7384 left, then 2 hours with 184 left, then 3 minutes and 4
// seconds, each padded to two digits. The arg() calls fill the place markers in ascending order,
// so their sequence must match the format text.
QString formatParamDuration(int seconds)
{
    const int days = seconds / kSecondsPerDay;
    const int r = seconds % kSecondsPerDay;
    const int hours = r / kSecondsPerHour;
    const int r2 = r % kSecondsPerHour;
    const QChar zero('0');
    return QString::fromLatin1(apptexts::kDurationFormat)
        .arg(days, 2, 10, zero)
        .arg(hours, 2, 10, zero)
        .arg(r2 / kSecondsPerMinute, 2, 10, zero)
        .arg(r2 % kSecondsPerMinute, 2, 10, zero);
}

// Type 0: the value's own QVariant type picks the conversion.
static QVariant convertAutomatic(const QVariant &value, ParamFormatMode mode)
{
    // Only the types listed get their own handling. Others, such as a 64-bit integer, fall to the
    // default and are treated as text.
    switch (value.type()) {
    case QVariant::Bool:
        return formatParamBool(value.toBool(), mode);
    case QVariant::Int:
        return formatParamInt(value.toInt(), mode, ParamTypeInt);
    case QVariant::Double:
        return formatParamReal(value.toDouble(), mode, ParamTypeReal);
    case QVariant::ByteArray:
    case QVariant::Time:
    case QVariant::DateTime:
        return value;
    case QVariant::Rect: {
        if (mode != ParamFormatDisplay)
            return value;
        const QRect r = value.toRect();
        return QString::fromLatin1(apptexts::kRectFormat)
            .arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
    }
    default:
        return formatParamText(value.toString(), mode, ParamTypeText);
    }
}

QVariant convertParamValue(const QVariant &value, ParamType type, ParamFormatMode mode)
{
    switch (type) {
    case ParamTypeAuto:
        return convertAutomatic(value, mode);
    case ParamTypeText: case ParamTypeFreeText: case ParamTypeFilePath:
    case ParamTypeFolderPath: case ParamTypeButton: case ParamTypeTextNoRange:
    case ParamTypeMultiLineText:
        return formatParamText(value.toString(), mode, type);
    case ParamTypeReal:
        return formatParamReal(value.toDouble(), mode, ParamTypeReal);
    case ParamTypeInt: case ParamTypeOption: case ParamTypeCheck: case ParamTypeProgress:
        return formatParamInt(value.toInt(), mode, type);
    case ParamTypeBool:
        return formatParamBool(value.toBool(), mode);
    case ParamTypeRecordList:
        // Passes ParamTypeOption rather than its own type, so in edit mode a record list appears
        // as an option holding an int.
        return formatParamInt(value.toInt(), mode, ParamTypeOption);
    case ParamTypeDuration:
        // Raw and edit mode both hand back the stored value unchanged, without an edit wrapper.
        return mode == ParamFormatDisplay ? QVariant(formatParamDuration(value.toInt())) : value;
    default:
        // ParamTypeDuration is one of the kinds keepsTextKind accepts, so types not listed above
        // are edited under that kind and not as plain text.
        return formatParamText(value.toString(), mode, ParamTypeDuration);
    }
}

// Binary search that needs `sorted` in ascending order and returns an index, or -1 when the value
// is absent or the list is empty. With duplicates, `first` selects the start or the end of the
// run: for 5 in {2, 5, 5, 5, 9} the search hits index 2, then walks to 1 when `first` is true and
// to 3 otherwise.
int findSortedInt(int value, QVector<int> &sorted, bool first)
{
    int lo = 0;
    int hi = sorted.size() - 1;
    while (lo <= hi) {
        const int mid = (lo + hi) >> 1;
        if (value < sorted.at(mid)) {
            hi = mid - 1;
        } else if (sorted.at(mid) < value) {
            lo = mid + 1;
        } else {
            int at = mid;
            if (first) {
                while (at > 0 && sorted.at(at - 1) == value)
                    --at;
            } else {
                while (at + 1 < sorted.size() && sorted.at(at + 1) == value)
                    ++at;
            }
            return at;
        }
    }
    return -1;
}
