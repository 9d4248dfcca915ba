#pragma once
// Operations that shape a parameter's group: its eight item lists (plain group) or its records
// (record list, type 9). A plain group keeps its eight lists at one length; a record list keeps
// at least one record once set up, per-field attribute lists sized once, and a machining file
// set keeps the file-name group #362 beside it.
//
// Locking: the four item operations take paramMutex themselves. initParamGroup,
// resizeParamGroup and copyParamRecord do not (resizing runs under setParamAttribute, which
// already holds the plain mutex); callers hold it whenever other threads may use the table.

// File names of the machining file set's records, item r for record r.
constexpr int kFileNameGroupParam = 362;
constexpr int kFileNameItemType = 7;
// Capacity reserved when a group is defined.
constexpr int kSequenceTemplateReserve = 600;
constexpr int kPlainGroupReserveFactor = 3;

// resizeParamGroup after reserving capacity for the group.
void initParamGroup(int number, int count);
// Plain group: count items (0 or less empties it). Record list: count records, at least one.
void resizeParamGroup(int number, int count);

int appendSystemParamItem(int number);
// Inserts count items (records) at index; at or past the end they are appended.
int insertSystemParamItem(int number, int index, int count);
// Removes items index .. index + count - 1 when they all exist; a record list keeps one.
int removeSystemParamItem(int number, int index, int count);
// Item (record) to := item from, when both exist.
void pasteSystemParamItem(int number, int from, int to);

// Copies record #from onto #to: its fields, and its items over #to's first items.
void copyParamRecord(int from, int to);
