/*
 * Classifies a parameter record by its type and first item, then uses that kind to pick the field
 * count and the field reader, so callers can treat both record lists alike; a separate helper
 * narrows doubles to int.
 */
#include "param/recordlist.h"

#include "param/constants.h"
#include "param/machinemodelpart.h"
#include "param/recordmetatypes.h"
#include "param/sequencetemplate.h"
#include "param/systemparam.h"

#include <cmath>
#include <limits>

RecordListKind recordListKind(const SystemParamStruct &record)
{
    if (record.type != kRecordListParamType)
        return RecordListKind::Plain;
    if (record.item.isEmpty())
        return RecordListKind::Neither;
    // Only the first item decides; later items of another type do not change the kind. The empty
    // check above is needed because first() requires an element.
    const int first = record.item.first().userType();
    if (first == sequenceTemplateTypeId())
        return RecordListKind::SequenceTemplate;
    if (first == machineModelPartTypeId())
        return RecordListKind::MachineModelPart;
    return RecordListKind::Neither;
}

int recordListFieldCount(RecordListKind kind)
{
    if (kind == RecordListKind::SequenceTemplate)
        return kSequenceTemplateFieldCount;
    if (kind == RecordListKind::MachineModelPart)
        return kMachineModelPartFieldCount;
    return 0;
}

QVariant recordListField(const SystemParamStruct &record, RecordListKind kind, int index)
{
    if (kind == RecordListKind::SequenceTemplate)
        return sequenceTemplateField(record.item, index);
    if (kind == RecordListKind::MachineModelPart)
        return machineModelPartField(record.item, index);
    return QVariant();
}

int truncateToInt(double x)
{
    if (std::isnan(x))
        return 0;
    // Converting an out-of-range double to int is undefined, so large values are clamped before
    // the cast: 3e9 gives 2147483647 and -2.7 gives -2.
    if (x >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (x <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(x);
}
