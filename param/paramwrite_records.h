#pragma once
// Writes of one field of a record held in a parameter, by the same flat numbering as the
// field reads; the value is converted to the field's own type.
#include "param/machinemodelpart.h"
#include "param/sequencetemplate.h"

#include <QVariant>

struct PARSEBLOCK;

void setSequenceTemplateField(SEQUENCETEMPLATE &record, int field, const QVariant &value);
void setMachineModelPartField(MACHINEMODELPART &record, int field, const QVariant &value);
// Fields 0..129 of the parsed block at the head of a segment; others are left alone.
void setParseBlockField(PARSEBLOCK &block, int field, const QVariant &value);
