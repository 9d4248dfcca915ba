#pragma once
// Table access of the machine interpreter. Its builders run both inside a parameter write
// (paramMutex already held by this thread) and on threads that hold no lock; these helpers
// read and write directly in the first case and under a short lock in the second.
#include "param/systemparam.h"

#include <QVariant>

// Item `item` of parameter `number` (-1: the value); invalid when it does not exist.
QVariant machineParam(int number, int item = -1);
// Stores into an existing item (or the value for -1); returns false when there is none.
bool storeMachineParam(int number, int item, const QVariant &value);
// Length of the item list of parameter `number` (the record values, not itemdesc).
int machineParamItemListSize(int number);
// Item count of a plain parameter (its itemdesc list).
int machineParamItemCount(int number);
// itemversion entry `item`; 0 when missing.
int machineParamItemVersion(int number, int item);
// A copy of the whole record (cheap: its texts and lists are implicitly shared).
SystemParamStruct machineParamRecord(int number);
// Resizes a group (paramgroups rules) under the lock this thread holds or takes.
void resizeMachineParamGroup(int number, int count);
// Items first .. first + count - 1 of parameter `number` as doubles under one lock; an item
// that does not exist reads 0.
void machineParamDoubles(int number, int first, int count, double *out);
// The record's version attribute; 0 for a number outside the table.
int machineParamVersion(int number);
// Stores doubles into items first .. first + count - 1 under one lock; missing items are skipped.
void storeMachineParamDoubles(int number, int first, int count, const double *values);

// Number of the controller group that item `baseItem` of the controller-group list names
// (the first axis group for item 0). An item without a value, as in settings older than the
// list, names the group a fresh table has. The Locked form runs under a held paramMutex.
int controllerGroupNumber(int baseItem);
int controllerGroupNumberLocked(int baseItem);
