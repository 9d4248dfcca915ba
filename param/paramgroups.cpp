/*
 * Reshapes the item lists of records in the systemParam table. The public calls check the
 * parameter number first and return with the table untouched when it is out of range, then take a
 * plain or a record-list path by the record's type. Plain groups are changed through
 * forEachItemList, so that one position means the same item in all eight lists. In a record list
 * the records sit in item, while the other lists describe the fields of a record. The four item
 * operations lock and then call helpers, so no helper may take paramMutex.
 */
#include "param/paramgroups.h"

#include "param/machinemodelpart.h"
#include "param/sequencetemplate.h"
#include "param/systemparam.h"

#include <algorithm>
#include <mutex>

namespace {

// UnknownList is a record list that is empty or whose first record is of neither known type.
// Resize, append and insert leave it alone because no default record can be chosen for it; remove
// and paste look only at the record type.
enum class GroupKind { Plain, SequenceList, ModelPartList, UnknownList };

bool validNumber(int number) { return number >= 0 && number < kParamCount; }

// A record list's kind is told by its first record.
GroupKind groupKind(const SystemParamStruct &record)
{
    if (record.type != kRecordListParamType)
        return GroupKind::Plain;
    if (record.item.isEmpty())
        return GroupKind::UnknownList;
    const QVariant &first = record.item.first();
    if (first.canConvert<SEQUENCETEMPLATE>())
        return GroupKind::SequenceList;
    if (first.canConvert<MACHINEMODELPART>())
        return GroupKind::ModelPartList;
    return GroupKind::UnknownList;
}

// New texts are null when a list is resized and empty (non-null) when an item is appended or
// inserted inside the group; stored files tell the two apart.
QString newItemText(bool emptyText) { return emptyText ? QString(QLatin1String("")) : QString(); }

// Calls op(list, new entry) for the seven per-field lists (every list but `item`).
template <typename Op>
void forEachFieldList(SystemParamStruct &record, bool emptyTexts, Op op)
{
    const QString text = newItemText(emptyTexts);
    op(record.itemtitle, text);
    op(record.itemdesc, text);
    op(record.itemunit, text);
    op(record.itemmin, 0.0);
    op(record.itemmax, 0.0);
    op(record.itemtype, qint32(0));
    op(record.itemversion, qint32(0));
}

template <typename Op>
void forEachItemList(SystemParamStruct &record, bool emptyTexts, Op op)
{
    op(record.item, QVariant());
    forEachFieldList(record, emptyTexts, op);
}

void resizeItemLists(SystemParamStruct &record, int count)
{
    forEachItemList(record, false, [count](auto &list, const auto &) { list.resize(count); });
}

// A stored record may have lists of different lengths: the shorter ones are padded to the item
// count before an operation that works at the same positions in all eight.
void padItemLists(SystemParamStruct &record)
{
    // Lists longer than item keep their surplus. With 5 items, an itemtitle of 3 entries grows to
    // 5 and an itemunit of 7 stays at 7.
    const int count = record.item.size();
    forEachFieldList(record, false, [count](auto &list, const auto &) {
        if (list.size() < count)
            list.resize(count);
    });
}

void setAllItemTypes(SystemParamStruct &record, qint32 type)
{
    std::fill(record.itemtype.begin(), record.itemtype.end(), type);
}

QVariant defaultSequenceRecord(bool selected)
{
    SEQUENCETEMPLATE record;
    record.selected = selected;
    return QVariant::fromValue(record);
}

QVariant defaultModelPartRecord() { return QVariant::fromValue(MACHINEMODELPART()); }

QVariant defaultRecord(GroupKind kind)
{
    // Callers pass SequenceList or ModelPartList only; any other kind would get a model part
    // record.
    return kind == GroupKind::SequenceList ? defaultSequenceRecord(false) : defaultModelPartRecord();
}

// Records from count on go, default records are added up to count.
void resizeRecords(SystemParamStruct &record, int count, const QVariant &fill)
{
    if (count < record.item.size())
        record.item.resize(count);
    // Growing with resize would add invalid QVariants, which are not usable records, so the fill
    // is appended one by one.
    while (record.item.size() < count)
        record.item.append(fill);
}

void resizeFileNameGroup(int count)
{
    SystemParamStruct &names = systemParam[kFileNameGroupParam];
    resizeItemLists(names, count);
    // Follows the resize because it fills only entries that exist, and new ones start with type 0.
    setAllItemTypes(names, kFileNameItemType);
}

void resizeSequenceList(SystemParamStruct &record, int count)
{
    // A file set is not left without records: a count of 0 or less gives one fresh record, which
    // is also the selected one.
    if (count < 1) {
        record.item = {defaultSequenceRecord(true)};
        // Emptied first, so the single file-name item left is a blank one and not the old first
        // name.
        resizeItemLists(systemParam[kFileNameGroupParam], 0);
        resizeFileNameGroup(1);
    } else {
        resizeRecords(record, count, defaultSequenceRecord(false));
        resizeFileNameGroup(count);
    }
    // An empty itemdesc means the per-field lists have not been sized yet. Their length follows
    // the number of fields, not of records, so later resizes leave them as they are.
    if (record.itemdesc.isEmpty()) {
        forEachFieldList(record, false,
                         [](auto &list, const auto &) { list.resize(kSequenceTemplateFieldCount); });
        resizeFileNameGroup(1);
    }
}

void resizeModelPartList(SystemParamStruct &record, int count)
{
    // The whole list is replaced, so the old first record does not survive a count of 0.
    if (count < 1)
        record.item = {defaultModelPartRecord()};
    else
        resizeRecords(record, count, defaultModelPartRecord());
    if (record.itemdesc.isEmpty()) {
        forEachFieldList(record, false,
                         [](auto &list, const auto &) { list.resize(kMachineModelPartFieldCount); });
    }
}

void insertRecords(SystemParamStruct &record, GroupKind kind, int index, int count)
{
    const QVariant fill = defaultRecord(kind);
    // An index past the end leaves no gap: with 3 records, inserting 2 at index 8 makes them
    // records 3 and 4.
    if (index < record.item.size())
        record.item.insert(index, count, fill);
    else
        resizeRecords(record, record.item.size() + count, fill);
}

void insertPlainItems(SystemParamStruct &record, int index, int count)
{
    const int itemCount = record.item.size();
    if (index < itemCount) {
        // Inserting at index needs every list to reach that far, which short lists do not until
        // they are padded.
        padItemLists(record);
        forEachItemList(record, true,
                        [index, count](auto &list, const auto &entry) { list.insert(index, count, entry); });
    } else {
        // No padding is needed here, as the resize brings all eight lists to one length. Inserting
        // 2 items at index 9 of a group of 4 adds items 4 and 5.
        resizeItemLists(record, itemCount + count);
    }
}

void removeItems(SystemParamStruct &record, int index, int count)
{
    if (record.type == kRecordListParamType) {
        const int n = record.item.size();
        // The strict count < n is what keeps one record: of 3 records, 2 can go at once but not 3.
        // The sum is taken in 64 bits because index + count could overflow an int.
        if (count > 0 && count < n && qint64(index) + count <= n)
            record.item.remove(index, count);
        return;
    }
    // A range that runs over the end is refused whole, not cut short: with 4 items, index 3 and
    // count 2 removes nothing.
    if (qint64(index) + count > record.item.size() || count == 0)
        return;
    padItemLists(record);
    forEachItemList(record, false, [index, count](auto &list, const auto &) { list.remove(index, count); });
}

template <typename List>
bool holdsBoth(const List &list, int from, int to)
{
    // Checks the upper bound only; pasteSystemParamItem has already turned away negative
    // positions.
    return from < list.size() && to < list.size();
}

void pasteItem(SystemParamStruct &record, int from, int to)
{
    if (record.type == kRecordListParamType) {
        if (holdsBoth(record.item, from, to))
            record.item[to] = record.item.at(from);
        return;
    }
    // A first pass over all eight lists checks both positions before anything is written, so an
    // item is pasted in full or not at all. Short lists are not padded here, so one of them is
    // enough to refuse the paste.
    bool inside = true;
    forEachItemList(record, false,
                    [&inside, from, to](auto &list, const auto &) { inside = inside && holdsBoth(list, from, to); });
    if (!inside)
        return;
    forEachItemList(record, false, [from, to](auto &list, const auto &) { list[to] = list.at(from); });
}

void copyRecordFields(const SystemParamStruct &source, SystemParamStruct &target)
{
    // The item lists are left out; copyParamRecord handles them after sizing the target.
    target.value = source.value;
    target.title = source.title;
    target.unit = source.unit;
    target.description = source.description;
    target.classify = source.classify;
    target.channel = source.channel;
    target.permission = source.permission;
    target.type = source.type;
    target.min = source.min;
    target.max = source.max;
    target.version = source.version;
}

template <typename List>
void copyEntries(const List &source, List &target, int count)
{
    // Limited by the shortest of the three: count 5, 5 source entries and 3 target entries copy 3.
    // Target entries beyond that keep their values.
    const int n = std::min({count, int(source.size()), int(target.size())});
    std::copy(source.begin(), source.begin() + n, target.begin());
}

} // namespace

void resizeParamGroup(int number, int count)
{
    if (!validNumber(number))
        return;
    SystemParamStruct &record = systemParam[number];
    switch (groupKind(record)) {
    case GroupKind::SequenceList:
        resizeSequenceList(record, count);
        break;
    case GroupKind::ModelPartList:
        resizeModelPartList(record, count);
        break;
    case GroupKind::UnknownList:
        break;
    case GroupKind::Plain:
        // A negative count is treated as 0 and empties the group.
        resizeItemLists(record, std::max(count, 0));
        break;
    }
}

void initParamGroup(int number, int count)
{
    if (!validNumber(number))
        return;
    SystemParamStruct &record = systemParam[number];
    const GroupKind kind = groupKind(record);
    if (kind == GroupKind::SequenceList) {
        record.item.reserve(kSequenceTemplateReserve);
        forEachFieldList(record, false,
                         [](auto &list, const auto &) { list.reserve(kSequenceTemplateReserve); });
    } else if (kind == GroupKind::Plain && count > 0) {
        // Leaves room to grow without reallocating: a count of 20 reserves 60 entries in each
        // list.
        const int capacity = kPlainGroupReserveFactor * count;
        forEachItemList(record, false, [capacity](auto &list, const auto &) { list.reserve(capacity); });
    }
    // Comes last, since the reserve only sets capacity and this call sets the length.
    resizeParamGroup(number, count);
}

int appendSystemParamItem(int number)
{
    if (!validNumber(number))
        return 0;
    // Taken before groupKind, because the kind must still hold when the lists are changed.
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[number];
    const GroupKind kind = groupKind(record);
    if (kind == GroupKind::SequenceList || kind == GroupKind::ModelPartList) {
        record.item.append(defaultRecord(kind));
    } else if (kind == GroupKind::Plain) {
        // Puts the new entry at the same position everywhere: with 4 items and 2 units, units are
        // padded to 4 and both lists get the entry at index 4.
        padItemLists(record);
        forEachItemList(record, true, [](auto &list, const auto &entry) { list.append(entry); });
    }
    // The result is 0 whether or not an item was added, so it tells the caller nothing about
    // success.
    return 0;
}

// Negative indexes and counts are ignored: the group stays as it was.
int insertSystemParamItem(int number, int index, int count)
{
    if (!validNumber(number) || index < 0 || count <= 0)
        return 0;
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[number];
    const GroupKind kind = groupKind(record);
    if (kind == GroupKind::SequenceList || kind == GroupKind::ModelPartList)
        insertRecords(record, kind, index, count);
    else if (kind == GroupKind::Plain)
        insertPlainItems(record, index, count);
    return 0;
}

int removeSystemParamItem(int number, int index, int count)
{
    if (!validNumber(number) || index < 0 || count < 0)
        return 0;
    std::lock_guard<std::mutex> lock(paramMutex);
    removeItems(systemParam[number], index, count);
    return 0;
}

void pasteSystemParamItem(int number, int from, int to)
{
    if (!validNumber(number) || from < 0 || to < 0)
        return;
    std::lock_guard<std::mutex> lock(paramMutex);
    pasteItem(systemParam[number], from, to);
}

void copyParamRecord(int from, int to)
{
    if (!validNumber(from) || !validNumber(to) || from == to)
        return;
    const SystemParamStruct &source = systemParam[from];
    SystemParamStruct &target = systemParam[to];
    // Done before the resize, because groupKind reads the type that is set here.
    copyRecordFields(source, target);
    const int count = source.item.size();
    if (count == 0)
        return;
    // The target only grows. Copying 4 items over a group of 6 replaces items 0 to 3 and keeps 4
    // and 5.
    if (target.item.size() < count)
        resizeParamGroup(to, count);
    copyEntries(source.item, target.item, count);
    copyEntries(source.itemtitle, target.itemtitle, count);
    copyEntries(source.itemdesc, target.itemdesc, count);
    copyEntries(source.itemunit, target.itemunit, count);
    copyEntries(source.itemmin, target.itemmin, count);
    copyEntries(source.itemmax, target.itemmax, count);
    copyEntries(source.itemtype, target.itemtype, count);
    copyEntries(source.itemversion, target.itemversion, count);
}
