#pragma once
// Parameter references resolved to a number and an item, and the typed reads through them.
#include "param/paramitemstruct.h"
#include "param/paramtype.h"

#include <QVariant>

// Caller holds paramMutex (the resolution reads other parameters' values and, with `grow`
// set, resizes the group).
int resolveParamNumber(const ParamItemStruct &ref, int numberBase);
int resolveItemIndex(const ParamItemStruct &ref, int number, bool grow, int itemBase, int numberBase);

// These take paramMutex for their whole run. An unresolved reference gives an invalid
// QVariant or false, and the outputs stay untouched.
QVariant getParamAttribute(ParamItemStruct ref, int itemBase, int numberBase, ParamFormatMode mode);
bool getParamRange(ParamItemStruct ref, int itemBase, int numberBase, QVariant &min, QVariant &max);
bool getParamEditType(ParamItemStruct ref, int itemBase, int numberBase, int &type);
