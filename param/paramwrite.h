#pragma once
// The one typed write of the parameter table.
#include "param/paramitemstruct.h"

#include <QVariant>

enum class ParamWriteStatus {
    Stored,   // the attribute (or record field) was written
    Refused,  // nothing was stored: unresolved reference or index, refused growth, bad attribute
};

// Writes one attribute through a reference. `value` is replaced by the stored form for
// "value" writes and for "item" writes that reach a conversion. Returns 0 whether or not
// anything was stored (the scripts and the bus call rely on that); use writeParamAttribute
// to learn the outcome.
int setParamAttribute(ParamItemStruct ref, QVariant &value, int itemBase, int numberBase);
ParamWriteStatus writeParamAttribute(ParamItemStruct ref, QVariant &value, int itemBase, int numberBase);
