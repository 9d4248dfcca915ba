#pragma once
// The workpiece records of the machining file set (#334) as the 3D view reads and edits them.
#include "param/sequencetemplate.h"
#include "view3d/trackstore.h"

int sequenceRecordCount();
// False (record left zeroed) when record `index` does not exist.
bool readSequenceRecord(int index, SEQUENCETEMPLATE *record);
// Replaces an existing record; false when there is none at `index`.
bool writeSequenceRecord(int index, const SEQUENCETEMPLATE &record);
// Offset, rotation centre and angle of record `sequence`; false when there is none.
bool readWorkpieceLayout(int sequence, WorkpieceLayout *layout);
