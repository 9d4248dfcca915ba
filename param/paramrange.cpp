/*
 * Works out the limits an editor must keep for a parameter's value or item, and the type of editor
 * it needs. Both public functions resolve the number, then the item index, and read the record
 * while holding paramMutex. The declared type decides; where it is ParamTypeAuto, the type of the
 * stored value stands in for it. Record lists keep one set of field descriptions for all records,
 * so an item index is folded before the per-item lists are read.
 */
#include "param/paramread.h"

#include "param/constants.h"
#include "param/parselistfield.h"
#include "param/recordlist.h"
#include "param/recordmetatypes.h"
#include "param/systemparam.h"
#include "param/texts.h"

namespace {

template <typename T>
bool inList(const QVector<T> &list, int index) { return index >= 0 && index < list.size(); }

// The value an item editor edits: a record field, the single element (or its PARSELIST
// field), or the item itself.
QVariant editedItemValue(const SystemParamStruct &record, RecordListKind kind, int i)
{
    if (kind == RecordListKind::Neither)
        return QVariant();
    if (kind != RecordListKind::Plain)
        return recordListField(record, kind, i);
    // A lone element answers for every index: unless it is a PARSELIST, whose field i is taken,
    // item 5 edits the same element as item 0.
    if (record.item.size() == 1) {
        const QVariant &element = record.item.first();
        return element.userType() == parseListTypeId() ? parseListField(element, i) : element;
    }
    return inList(record.item, i) ? record.item.at(i) : QVariant();
}

// The per-item lists of a record list describe fields.
int perItemIndex(RecordListKind kind, int i)
{
    // With 4 fields per record, item 9 is field 1 of the third record and uses entry 1 of the
    // lists. The test for 0 fields also keeps the modulo from dividing by zero.
    const int fields = recordListFieldCount(kind);
    return fields > 0 ? i % fields : i;
}

int itemTypeAt(const SystemParamStruct &record, int index)
{
    // A type list shorter than the items is allowed: the missing entry counts as automatic, not as
    // an error.
    return inList(record.itemtype, index) ? record.itemtype.at(index) : ParamTypeAuto;
}

// Type 0 takes the editor of the value's own type; 0 when it has none for a range.
int rangeTypeOf(const QVariant &value)
{
    switch (value.type()) {
    case QVariant::Int: return ParamTypeInt;
    case QVariant::Double: return ParamTypeReal;
    case QVariant::Bool: return ParamTypeBool;
    default: return ParamTypeAuto;
    }
}

int editTypeOf(const QVariant &value)
{
    // Strings, invalid values and other types without a range fall back to the text editor.
    const int type = rangeTypeOf(value);
    return type == ParamTypeAuto ? int(ParamTypeText) : type;
}

bool limitRange(int type, double low, double high, QVariant &min, QVariant &max)
{
    if (type == ParamTypeReal) {
        // Equal limits, such as 0 and 0, mean that no range is set; the negated test also turns
        // down NaN.
        if (!(low < high))
            return false;
        min = low;
        max = high;
        return true;
    }
    // Truncation comes before the comparison: 0.2 to 0.9 is a range for a real, but becomes 0 to 0
    // for an integer and is refused.
    const int lowInt = truncateToInt(low);
    const int highInt = truncateToInt(high);
    if (!(lowInt < highInt))
        return false;
    min = lowInt;
    max = highInt;
    return true;
}

bool valueRange(const SystemParamStruct &record, QVariant &min, QVariant &max)
{
    int type = record.type;
    if (type == ParamTypeAuto)
        type = rangeTypeOf(record.value);
    switch (type) {
    case ParamTypeReal:
    case ParamTypeInt:
        return limitRange(type, record.min, record.max, min, max);
    case ParamTypeOption:
        min = 0;
        // The value of an option parameter is an index into its items, so four items give 0 to 3.
        max = paramItemCount(record) - 1;
        return true;
    case ParamTypeBool:
        min = 0;
        max = 1;
        return true;
    default:
        return false;
    }
}

bool itemRange(const SystemParamStruct &record, RecordListKind kind, int i, QVariant &min, QVariant &max)
{
    const int k = perItemIndex(kind, i);
    int type = itemTypeAt(record, k);
    if (type == ParamTypeAuto)
        type = rangeTypeOf(editedItemValue(record, kind, i));
    switch (type) {
    case ParamTypeReal:
    case ParamTypeInt:
        // Both limits must exist for the entry; one alone gives no range.
        if (!inList(record.itemmin, k) || !inList(record.itemmax, k))
            return false;
        return limitRange(type, record.itemmin.at(k), record.itemmax.at(k), min, max);
    case ParamTypeOption: {
        // An option item has its choices in its unit text, unlike an option value, whose choices
        // are the items. Three choices give 0 to 2.
        const QString options = inList(record.itemunit, k) ? record.itemunit.at(k) : QString();
        min = 0;
        max = options.split(QLatin1String(apptexts::kOptionSeparator)).size() - 1;
        return true;
    }
    case ParamTypeBool:
        min = 0;
        max = 1;
        return true;
    default:
        return false;
    }
}

} // namespace

bool getParamRange(ParamItemStruct ref, int itemBase, int numberBase, QVariant &min, QVariant &max)
{
    // Only the value and the items have a range; on false, min and max keep what the caller put
    // there.
    if (ref.attribute != ParamAttrValue && ref.attribute != ParamAttrItem)
        return false;
    // Held to the end of the function, because record below is a reference into the shared table.
    std::lock_guard<std::mutex> lock(paramMutex);
    const int number = resolveParamNumber(ref, numberBase);
    if (number < 0)
        return false;
    const SystemParamStruct &record = systemParam[number];
    if (ref.attribute == ParamAttrValue)
        return record.classify <= kClassifyWithoutRange && valueRange(record, min, max);
    const int i = resolveItemIndex(ref, number, false, itemBase, numberBase);
    if (i < 0 || record.classify > kClassifyWithoutRange)
        return false;
    return itemRange(record, recordListKind(record), i, min, max);
}

bool getParamEditType(ParamItemStruct ref, int itemBase, int numberBase, int &type)
{
    // Attributes with a fixed type are answered before the lock and without resolving the number,
    // so the result is true even for a number that does not resolve.
    switch (ref.attribute) {
    case ParamAttrNone:
        return false;
    case ParamAttrClassify: case ParamAttrType: case ParamAttrPermission: case ParamAttrVersion:
    case ParamAttrChannel: case ParamAttrGroupNum: case ParamAttrItemNum: case ParamAttrItemType:
    case ParamAttrItemVersion:
        type = ParamTypeInt;
        return true;
    case ParamAttrTitle: case ParamAttrUnit: case ParamAttrDescription: case ParamAttrItemTitle:
    case ParamAttrItemDesc: case ParamAttrItemUnit:
        type = ParamTypeText;
        return true;
    // The limits themselves get no editor type.
    case ParamAttrMin: case ParamAttrMax: case ParamAttrItemMin: case ParamAttrItemMax:
        return false;
    default:
        break;
    }
    std::lock_guard<std::mutex> lock(paramMutex);
    const int number = resolveParamNumber(ref, numberBase);
    if (number < 0)
        return false;
    const SystemParamStruct &record = systemParam[number];
    if (ref.attribute == ParamAttrValue) {
        type = record.type != ParamTypeAuto ? record.type : editTypeOf(record.value);
        return true;
    }
    const int i = resolveItemIndex(ref, number, false, itemBase, numberBase);
    if (i < 0)
        return false;
    const RecordListKind kind = recordListKind(record);
    // The type is looked up by the folded index, but the value below by the full index i, which
    // also selects the record.
    const int itemType = itemTypeAt(record, perItemIndex(kind, i));
    type = itemType != ParamTypeAuto ? itemType : editTypeOf(editedItemValue(record, kind, i));
    return true;
}
