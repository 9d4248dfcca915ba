#pragma once
// The shared-memory segment "ShareMem": the single-instance guard and the 500 doubles of
// parameter #9996 that all instances on the computer share.
#include <QSharedMemory>
#include <QVariant>

extern QSharedMemory shareMem;

// The segment the #9996 reads use; shareMem unless a test put its own in place.
QSharedMemory *paramShareMemory();
void setParamShareMemory(QSharedMemory *segment);

// Double number `index` (0..499) of the attached segment under the segment's lock, or an
// invalid QVariant when no segment is attached or the index is outside it.
QVariant readShareMemDouble(int index);
