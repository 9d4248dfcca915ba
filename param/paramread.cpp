/*
 * Reads one attribute of a parameter and returns it in the form the mode asks for: display, edit
 * or plain. getParamAttribute takes the lock and resolves number and index, readAttribute picks
 * the field, and the helpers pass it to the converters. An invalid QVariant is the answer for
 * whatever does not exist, such as an index beyond a list. Reading is not free of side effects:
 * the clock text and the shared-memory doubles are stored in the record as they are read, so the
 * records are passed as non-const there.
 */
#include "param/paramread.h"

#include "param/constants.h"
#include "param/paramconvert.h"
#include "param/paramsharemem.h"
#include "param/parselistfield.h"
#include "param/recordlist.h"
#include "param/recordmetatypes.h"
#include "param/systemparam.h"
#include "param/texts.h"

#include <QDateTime>

namespace {

QVariant asText(const QString &text, ParamFormatMode mode)
{
    return formatParamText(text, mode, ParamTypeText);
}
QVariant asInt(int n, ParamFormatMode mode) { return formatParamInt(n, mode, ParamTypeText); }
QVariant asReal(double x, ParamFormatMode mode) { return formatParamReal(x, mode, ParamTypeText); }

// A limit: real for a real parameter, otherwise truncated toward zero.
QVariant asLimit(double limit, bool real, ParamFormatMode mode)
{
    // A limit of 2.75 stays 2.75 for a real and reads as 2 for any other type.
    return real ? asReal(limit, mode) : asInt(truncateToInt(limit), mode);
}

template <typename T>
bool inList(const QVector<T> &list, int index) { return index >= 0 && index < list.size(); }

// "G49", "G%1" or "G%1.%2" of a G-code number with its tenths digit above bit 16.
QString gCodeText(int v)
{
    // Low part 54 with tenths digit 1 gives "G54.1", with 0 just "G54". The test for the cancel
    // code comes first, so its tenths digit is ignored.
    const int low = v & kGCodeLowMask;
    const int tenth = v >> kGCodeTenthShift;
    if (low == kGCodeCancelToolLength)
        return QStringLiteral("G49");
    if (tenth == 0)
        return QStringLiteral("G%1").arg(low);
    return QStringLiteral("G%1.%2").arg(low).arg(tenth);
}

QVariant readValue(SystemParamStruct &record, int number, ParamFormatMode mode)
{
    // The value of this parameter is the current time, renewed on each read and written into the
    // record, which replaces any text stored there before. It then goes through the same
    // conversion as other values.
    if (number == kRealTimeStatusParam)
        record.value = QDateTime::currentDateTime().toString(QLatin1String(apptexts::kDateTimeFormat));
    return convertParamValue(record.value, ParamType(record.type), mode);
}

QVariant readGroupNum(const SystemParamStruct &record, RecordListKind kind, ParamFormatMode mode)
{
    if (kind == RecordListKind::Neither)
        return QVariant();
    // For a record list this is the number of records, for a plain list the item count.
    const int count = kind == RecordListKind::Plain ? paramItemCount(record) : record.item.size();
    return asInt(count, mode);
}

QVariant readItemNum(const SystemParamStruct &record, RecordListKind kind, int index, ParamFormatMode mode)
{
    if (kind == RecordListKind::Neither)
        return QVariant();
    if (kind == RecordListKind::Plain)
        return asInt(paramItemCount(record), mode);
    // An index asks for the size of one record, no index for the whole list: 3 records of 4 fields
    // give 4 or 12.
    const int fields = recordListFieldCount(kind);
    return asInt(index >= 0 ? fields : record.item.size() * fields, mode);
}

QVariant readOptionItem(const SystemParamStruct &record, int i, ParamFormatMode mode)
{
    if (!inList(record.item, i))
        return QVariant();
    // toInt gives 0 for content that is not a number, so such an item reads as the first option.
    const int v = record.item.at(i).toInt();
    if (mode == ParamFormatEdit)
        return makeParamEdit(ParamTypeOption, v);
    // Neither edit nor display: the caller gets the bare option index, without a look at the
    // option texts.
    if (mode != ParamFormatDisplay)
        return v;
    if (!inList(record.itemunit, i))
        return QVariant();
    const QStringList options = record.itemunit.at(i).split(QLatin1String(apptexts::kOptionSeparator));
    // Index 1 shows the second text; an index outside the texts shows nothing rather than a wrong
    // choice.
    return v >= 0 && v < options.size() ? QVariant(options.at(v)) : QVariant();
}

// A plain item; #9996 mirrors the shared segment, #324 item 6 shows its G code.
QVariant readPlainItem(SystemParamStruct &record, int number, int i, ParamFormatMode mode)
{
    if (!inList(record.item, i))
        return QVariant();
    // The bounds check above comes first, so a shared double is read only for an item that already
    // exists. If the segment gives no valid value, the last one stored in the record is returned.
    if (number == kShareMemParam && i < kShareMemDoubleCount) {
        const QVariant shared = readShareMemDouble(i);
        if (shared.isValid())
            record.item[i] = shared;
    }
    // Returned as text in each mode, and before the type check below, so the item needs no
    // declared type.
    if (number == kRealTimeStatusParam && i == kRealTimeGCodeItem)
        return gCodeText(record.item.at(i).toInt());
    // An item without a declared type reads as invalid here, whereas the range and editor lookups
    // treat it as automatic.
    if (!inList(record.itemtype, i))
        return QVariant();
    return convertParamValue(record.item.at(i), ParamType(record.itemtype.at(i)), mode);
}

QVariant readItem(SystemParamStruct &record, int number, RecordListKind kind, int i, ParamFormatMode mode)
{
    if (kind == RecordListKind::Neither)
        return QVariant();
    const int fields = recordListFieldCount(kind);
    if (fields > 0) {
        const QVariant field = recordListField(record, kind, i);
        // itemtype holds one entry per field, not per item: with 4 fields, item 9 is converted
        // with entry 1. The fields > 0 test guards this modulo.
        if (!field.isValid() || !inList(record.itemtype, i % fields))
            return QVariant();
        return convertParamValue(field, ParamType(record.itemtype.at(i % fields)), mode);
    }
    // Must come before the conversions below, since the display text of an option comes from
    // itemunit and not from the value alone.
    if (inList(record.itemtype, i) && record.itemtype.at(i) == ParamTypeOption)
        return readOptionItem(record, i, mode);
    // One element serves all indexes, but each index still needs its own entry in itemtype. Such a
    // list does not reach readPlainItem.
    if (record.item.size() == 1) {
        const QVariant &element = record.item.first();
        const QVariant value = element.userType() == parseListTypeId() ? parseListField(element, i) : element;
        if (!inList(record.itemtype, i))
            return QVariant();
        return convertParamValue(value, ParamType(record.itemtype.at(i)), mode);
    }
    return readPlainItem(record, number, i, mode);
}

QVariant readItemLimit(const SystemParamStruct &record, const QVector<double> &limits, int i,
                       ParamFormatMode mode)
{
    if (!inList(limits, i))
        return QVariant();
    // A missing type counts as not real, so the limit is truncated.
    const bool real = inList(record.itemtype, i) && record.itemtype.at(i) == ParamTypeReal;
    return asLimit(limits.at(i), real, mode);
}

// The caller must hold paramMutex and pass a resolved number. i is -1 for attributes of the
// parameter itself; the per-item lists may differ in length, so each is checked on its own.
QVariant readAttribute(int number, int attribute, int i, ParamFormatMode mode)
{
    SystemParamStruct &record = systemParam[number];
    const RecordListKind kind = recordListKind(record);
    switch (attribute) {
    case ParamAttrValue: return readValue(record, number, mode);
    case ParamAttrTitle: return asText(record.title, mode);
    case ParamAttrUnit: return asText(record.unit, mode);
    case ParamAttrDescription: return asText(record.description, mode);
    case ParamAttrClassify: return asInt(record.classify, mode);
    case ParamAttrType: return asInt(record.type, mode);
    case ParamAttrMin: return asLimit(record.min, record.type == ParamTypeReal, mode);
    case ParamAttrMax: return asLimit(record.max, record.type == ParamTypeReal, mode);
    case ParamAttrPermission: return asInt(record.permission, mode);
    case ParamAttrVersion: return asInt(record.version, mode);
    case ParamAttrChannel: return asInt(record.channel, mode);
    case ParamAttrGroupNum: return readGroupNum(record, kind, mode);
    case ParamAttrItemNum: return readItemNum(record, kind, i, mode);
    case ParamAttrItem: return readItem(record, number, kind, i, mode);
    case ParamAttrItemTitle:
        return inList(record.itemtitle, i) ? asText(record.itemtitle.at(i), mode) : QVariant();
    case ParamAttrItemDesc:
        return inList(record.itemdesc, i) ? asText(record.itemdesc.at(i), mode) : QVariant();
    case ParamAttrItemUnit:
        return inList(record.itemunit, i) ? asText(record.itemunit.at(i), mode) : QVariant();
    case ParamAttrItemMin: return readItemLimit(record, record.itemmin, i, mode);
    case ParamAttrItemMax: return readItemLimit(record, record.itemmax, i, mode);
    case ParamAttrItemType:
        return inList(record.itemtype, i) ? asInt(record.itemtype.at(i), mode) : QVariant();
    case ParamAttrItemVersion:
        return inList(record.itemversion, i) ? asInt(record.itemversion.at(i), mode) : QVariant();
    default:
        return QVariant();
    }
}

} // namespace

QVariant getParamAttribute(ParamItemStruct ref, int itemBase, int numberBase, ParamFormatMode mode)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    // A reference of no kind stands for the base item index itself: with itemBase 7 the result is
    // 7, and no record is touched.
    if (ref.kind == ParamRefNone)
        return asInt(itemBase, mode);
    const int number = resolveParamNumber(ref, numberBase);
    if (number < 0)
        return QVariant();
    int index = -1;
    // Relies on the item attributes lying together in the enumeration, from ParamAttrItemNum to
    // ParamAttrItemVersion; one placed outside would be read with index -1.
    if (ref.attribute >= ParamAttrItemNum && ref.attribute <= ParamAttrItemVersion) {
        index = resolveItemIndex(ref, number, false, itemBase, numberBase);
        // Only the item count accepts an unresolved index, which readItemNum takes as a question
        // about the whole list.
        if (index < 0 && ref.attribute != ParamAttrItemNum)
            return QVariant();
    }
    return readAttribute(number, ref.attribute, index, mode);
}
