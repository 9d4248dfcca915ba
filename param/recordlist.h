#pragma once
// What kind of group a parameter holds, told by its type and its first item.
#include <QVariant>

struct SystemParamStruct;

enum class RecordListKind {
    Plain,             // type other than 9
    SequenceTemplate,  // type 9, first item a SEQUENCETEMPLATE (20 fields per record)
    MachineModelPart,  // type 9, first item a MACHINEMODELPART (59 fields per record)
    Neither,           // type 9 without records of either kind
};

RecordListKind recordListKind(const SystemParamStruct &record);
// Fields per record of a record-list kind, 0 for the others.
int recordListFieldCount(RecordListKind kind);
// Field `index` of a record list of either kind; invalid for the others.
QVariant recordListField(const SystemParamStruct &record, RecordListKind kind, int index);
// A double truncated toward zero into the int range; NaN gives 0.
int truncateToInt(double x);
