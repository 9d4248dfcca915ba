/*
 * Writes one attribute of a parameter, found through a reference. writeParamAttribute opens a
 * write section, resolves the reference and splits by attribute code: codes below the item codes
 * go to writeRecordAttribute, the others to writeItemAttribute. Item values pass on through
 * writeItem, which tells the dispatcher and then picks the writer for the group's kind. The
 * writers change systemParam in place and report Stored or Refused. Widget updates are queued to
 * run after the unlock.
 */
#include "param/paramwrite.h"
#include "param/paramnumbers.h"

#include "param/paramconvert.h"
#include "param/paramdispatch.h"
#include "param/paramdispatch_deferred.h"
#include "param/paramgroups.h"
#include "param/paramhooks.h"
#include "param/paramread.h"
#include "param/paramwrite_records.h"
#include "param/recordlist.h"
#include "param/recordmetatypes.h"
#include "param/systemparam.h"
#include "param/parselist.h"

#include <QFileInfo>

namespace {

constexpr int kMaxTypeCode = 15;
constexpr int kSequencePathField = 1;

bool isWidgetRegistry(int number)
{
    return number >= kWidgetRegistryFirstParam && number <= kWidgetRegistryLastParam;
}

// A code outside 0..15 becomes 15 on either side, so both -1 and 99 give 15. A value that is not a
// number converts to 0 and is kept as 0.
int clampedTypeCode(const QVariant &value)
{
    const int code = value.toInt();
    return code < 0 || code > kMaxTypeCode ? kMaxTypeCode : code;
}

// Overwrites an existing entry and does not extend the list; growth happens earlier, while the
// index is resolved.
template <typename T>
ParamWriteStatus storeListElement(QVector<T> &list, int index, const T &element)
{
    if (index < 0 || index >= list.size())
        return ParamWriteStatus::Refused;
    list[index] = element;
    return ParamWriteStatus::Stored;
}

ParamType itemTypeAt(const SystemParamStruct &record, int index)
{
    return ParamType(record.itemtype.value(index, ParamTypeAuto));
}

// A plain group whose only item holds a segment exposes the segment's fields as items.
bool holdsParseList(const SystemParamStruct &record)
{
    return record.item.size() == 1 && record.item.first().userType() == parseListTypeId();
}

ParamWriteStatus writeParseListField(SystemParamStruct &record, int index, const QVariant &value)
{
    // Fields from the queue links on are not written through the table.
    if (index >= kParseListLinkField0)
        return ParamWriteStatus::Refused;
    // value() yields a copy of the segment, so the edited copy has to be put back into the item or
    // the change is lost.
    PARSELIST segment = record.item.first().value<PARSELIST>();
    setParseBlockField(segment.block, index, value);
    record.item[0] = QVariant::fromValue(segment);
    return ParamWriteStatus::Stored;
}

// The caller's value is replaced by the converted one before the index is checked, so it changes
// even when the store is then refused.
ParamWriteStatus writePlainItem(SystemParamStruct &record, int index, QVariant &value)
{
    value = convertParamValue(value, itemTypeAt(record, index), ParamFormatRaw);
    if (holdsParseList(record))
        return writeParseListField(record, index, value);
    return storeListElement(record.item, index, value);
}

ParamWriteStatus writeSequenceTemplateItem(SystemParamStruct &record, int index, QVariant &value)
{
    // The flat index is recordIndex times the field count plus field. With 20 fields, index 41 is
    // field 1 of record 2.
    const int field = index % kSequenceTemplateFieldCount;
    const int recordIndex = index / kSequenceTemplateFieldCount;
    value = convertParamValue(value, itemTypeAt(record, field), ParamFormatRaw);
    if (recordIndex >= record.item.size())
        return ParamWriteStatus::Refused;
    SEQUENCETEMPLATE entry = sequenceTemplateOf(record.item.at(recordIndex));
    setSequenceTemplateField(entry, field, value);
    // A new program path also updates the parallel list of file names: "jobs/a.nc" is listed as
    // "a.nc". Records beyond the end of that list are stored without a name entry.
    if (field == kSequencePathField) {
        SystemParamStruct &names = systemParam[kMachiningFileNamesParam];
        if (recordIndex < names.item.size())
            names.item[recordIndex] = QFileInfo(entry.programPath).fileName();
    }
    record.item[recordIndex] = QVariant::fromValue(entry);
    // Called after the record is stored, so the table already holds the new path. Unlike the
    // widget hook, it runs directly, inside the write section.
    if (field == kSequencePathField && paramHooks().sequencePathChanged)
        paramHooks().sequencePathChanged(recordIndex);
    return ParamWriteStatus::Stored;
}

ParamWriteStatus writeMachineModelPartItem(SystemParamStruct &record, int index, QVariant &value)
{
    const int field = index % kMachineModelPartFieldCount;
    const int recordIndex = index / kMachineModelPartFieldCount;
    // The item types are kept per field, not per record, so the type is looked up by field.
    value = convertParamValue(value, itemTypeAt(record, field), ParamFormatRaw);
    if (recordIndex >= record.item.size())
        return ParamWriteStatus::Refused;
    MACHINEMODELPART part = machineModelPartOf(record.item.at(recordIndex));
    setMachineModelPartField(part, field, value);
    record.item[recordIndex] = QVariant::fromValue(part);
    return ParamWriteStatus::Stored;
}

// The dispatcher sees the value as the caller gave it, before any conversion or check.
ParamWriteStatus writeItem(int number, int index, QVariant &value)
{
    dispatchParamChange(number, index, value);
    // The kind is taken after the dispatcher has run, so the writer is chosen by the record as it
    // stands then.
    SystemParamStruct &record = systemParam[number];
    switch (recordListKind(record)) {
    case RecordListKind::Plain: return writePlainItem(record, index, value);
    case RecordListKind::SequenceTemplate: return writeSequenceTemplateItem(record, index, value);
    case RecordListKind::MachineModelPart: return writeMachineModelPartItem(record, index, value);
    case RecordListKind::Neither: return ParamWriteStatus::Refused;
    }
    return ParamWriteStatus::Refused;
}

// Widget work binds the widget again, which reads parameters through the locked reads: it
// runs after the unlock, on the GUI thread, with the values just stored.
void updateRegisteredWidget(int number, int attribute, int index)
{
    const SystemParamStruct &record = systemParam[number];
    const QString widgetName = record.item.value(index).toString();
    // A title write sends the title with the flag true; a description write sends the description
    // with the flag false.
    const bool description = attribute == ParamAttrItemTitle;
    const QString text = description ? record.itemtitle.value(index) : record.itemdesc.value(index);
    // The hook and both strings are captured by value, because the queued call runs after the
    // unlock, when the table may have changed again.
    const auto changed = paramHooks().widgetTextChanged;
    if (changed)
        runAfterParamUnlock([changed, widgetName, text, description] { changed(widgetName, text, description); });
}

ParamWriteStatus writeItemAttribute(int number, int attribute, int index, QVariant &value)
{
    SystemParamStruct &record = systemParam[number];
    // Only title and description leave the switch with a status to examine, as these two texts are
    // what a registered widget is told about. The other cases return at once.
    ParamWriteStatus status = ParamWriteStatus::Refused;
    switch (attribute) {
    case ParamAttrItem: return writeItem(number, index, value);
    case ParamAttrItemTitle: status = storeListElement(record.itemtitle, index, value.toString()); break;
    case ParamAttrItemDesc: status = storeListElement(record.itemdesc, index, value.toString()); break;
    case ParamAttrItemUnit: return storeListElement(record.itemunit, index, value.toString());
    case ParamAttrItemMin: return storeListElement(record.itemmin, index, value.toDouble());
    case ParamAttrItemMax: return storeListElement(record.itemmax, index, value.toDouble());
    case ParamAttrItemType: return storeListElement(record.itemtype, index, qint32(clampedTypeCode(value)));
    case ParamAttrItemVersion: return storeListElement(record.itemversion, index, qint32(value.toInt()));
    default: return ParamWriteStatus::Refused;
    }
    if (status == ParamWriteStatus::Stored && isWidgetRegistry(number))
        updateRegisteredWidget(number, attribute, index);
    return status;
}

ParamWriteStatus writeRecordAttribute(int number, int attribute, QVariant &value)
{
    SystemParamStruct &record = systemParam[number];
    switch (attribute) {
    case ParamAttrValue:
        // Here the conversion comes before the dispatch, the reverse of writeItem, so the
        // dispatcher gets the form that will be stored. Index -1 marks the parameter's own value
        // rather than an item, and the table still holds the old value during the call.
        value = convertParamValue(value, ParamType(record.type), ParamFormatRaw);
        dispatchParamChange(number, -1, value);
        record.value = value;
        return ParamWriteStatus::Stored;
    case ParamAttrTitle: record.title = value.toString(); break;
    case ParamAttrUnit: record.unit = value.toString(); break;
    case ParamAttrDescription: record.description = value.toString(); break;
    case ParamAttrClassify: record.classify = value.toInt(); break;
    case ParamAttrType: record.type = clampedTypeCode(value); break;
    case ParamAttrMin: record.min = value.toDouble(); break;
    case ParamAttrMax: record.max = value.toDouble(); break;
    case ParamAttrPermission: record.permission = value.toInt(); break;
    case ParamAttrVersion: record.version = value.toInt(); break;
    case ParamAttrChannel: record.channel = value.toInt(); break;
    // Writing either count resizes the group instead of storing a number.
    case ParamAttrGroupNum:
    case ParamAttrItemNum: resizeParamGroup(number, value.toInt()); break;
    default: return ParamWriteStatus::Refused;
    }
    return ParamWriteStatus::Stored;
}

} // namespace

ParamWriteStatus writeParamAttribute(ParamItemStruct ref, QVariant &value, int itemBase, int numberBase)
{
    // Stays open until the function returns, so that resolving, growing and storing happen as one
    // step.
    ParamWriteSection section;
    if (ref.kind == ParamRefNone)
        return ParamWriteStatus::Refused;
    const int number = resolveParamNumber(ref, numberBase);
    if (number < 0 || number >= kParamCount)
        return ParamWriteStatus::Refused;
    if (ref.attribute < ParamAttrItem)
        return writeRecordAttribute(number, ref.attribute, value);
    // Tested before the index is resolved, since resolving may append an item and a bad attribute
    // must not leave one behind.
    if (ref.attribute > ParamAttrItemVersion)
        return ParamWriteStatus::Refused;
    // Growth is allowed here: an item write without a selector to a plain group of 3 items gets
    // index 3 and fills the new fourth item.
    const int index = resolveItemIndex(ref, number, true, itemBase, numberBase);
    if (index < 0)
        return ParamWriteStatus::Refused;
    return writeItemAttribute(number, ref.attribute, index, value);
}

int setParamAttribute(ParamItemStruct ref, QVariant &value, int itemBase, int numberBase)
{
    writeParamAttribute(ref, value, itemBase, numberBase);
    return 0;
}
