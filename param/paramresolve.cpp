/*
 * Turns a parameter reference into a table number and an item index. resolveParamNumber runs
 * first, and its result goes to resolveItemIndex, which picks a raw index by the item selector and
 * then checks it. Both answer -1 for a reference that leads nowhere. They read the shared
 * systemParam table, so the caller's lock has to cover both steps and the use of the result.
 */
#include "param/paramread.h"

#include "param/constants.h"
#include "param/paramgroups.h"
#include "param/recordlist.h"
#include "param/systemparam.h"

#include <limits>

static bool inTable(int number) { return number >= 0 && number <= kParamNumberMax; }

// The integer value of #number; 0 when it does not convert.
static int paramIntValue(int number) { return systemParam[number].value.toInt(); }

// The number offsets are callers' ints; sums past the int range must not wrap into the table.
static int addOffset(int base, int offset)
{
    // Summed in 64 bits: base 2147483647 plus 1 stays 2147483648, above the table, where an int
    // sum would overflow.
    const qint64 sum = qint64(base) + qint64(offset);
    return (sum < 0 || sum > kParamNumberMax) ? (sum < 0 ? -1 : kParamCount) : int(sum);
}

int resolveParamNumber(const ParamItemStruct &ref, int numberBase)
{
    int number = -1;
    switch (ref.kind) {
    case ParamRefIndirect:
        number = inTable(ref.number) ? paramIntValue(ref.number) : -1;
        break;
    case ParamRefRelative:
        number = addOffset(numberBase, ref.number);
        break;
    case ParamRefRelativeIndirect:
        number = inTable(ref.number) ? addOffset(numberBase, paramIntValue(ref.number)) : -1;
        break;
    case ParamRefNone:
        return -1;
    default:
        number = ref.number;
        break;
    }
    return inTable(number) ? number : -1;
}

// A reference without item selector that writes appends an item and names it.
static int growByOneItem(int number)
{
    if (number == kOutputStatesParam || number == kModbusOutputsParam)
        return -1;
    // The old count is the index of the new last item: a plain group of 3 grows to 4 and gives 3.
    const int count = paramItemCount(systemParam[number]);
    resizeParamGroup(number, count + 1);
    return count;
}

// Step 1: the raw index named by the selector.
static int rawItemIndex(const ParamItemStruct &ref, int number, bool grow, int itemBase, int numberBase)
{
    switch (ref.itemMode) {
    case ParamItemCurrent:
        return itemBase;
    case ParamItemRelative: {
        const qint64 sum = qint64(numberBase) + ref.itemIndex;
        return sum > std::numeric_limits<int>::max() || sum < 0 ? -1 : int(sum);
    }
    case ParamItemIndirect:
        return inTable(ref.itemIndex) ? paramIntValue(ref.itemIndex) : -1;
    case ParamItemRelativeIndirect: {
        const int source = addOffset(numberBase, ref.itemIndex);
        return inTable(source) ? paramIntValue(source) : -1;
    }
    default:
        // Asking for the item count must not grow the group, so a negative index is handed back
        // unchanged.
        if (ref.itemIndex >= 0 || ref.attribute == ParamAttrItemNum)
            return ref.itemIndex;
        if (grow)
            return growByOneItem(number);
        // A read without a selector follows the parameter's own value: value 2 picks item 2.
        return paramIntValue(number);
    }
}

int resolveItemIndex(const ParamItemStruct &ref, int number, bool grow, int itemBase, int numberBase)
{
    if (!inTable(number))
        return -1;
    // This may resize the group, so the item count is read only afterwards and takes in the
    // appended item.
    const int index = rawItemIndex(ref, number, grow, itemBase, numberBase);
    const SystemParamStruct &record = systemParam[number];
    const RecordListKind kind = recordListKind(record);
    const int fields = recordListFieldCount(kind);
    if (fields == 0)
        return index >= 0 && index < paramItemCount(record) ? index : -1;
    if (index < 0)
        return -1;
    if (ref.attribute == ParamAttrItemNum)
        return index;
    // These attributes are held per field and shared by the records: with 20 fields, flat index 45
    // gives 5.
    if (ref.attribute >= ParamAttrItemTitle && ref.attribute <= ParamAttrItemVersion)
        return index % fields;
    // The flat index is returned undivided; with 20 fields, 45 lies in record 2 and needs at least
    // 3 records.
    return index / fields < record.item.size() ? index : -1;
}
