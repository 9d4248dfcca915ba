#pragma once
// Migration of machining projects written by other versions: only the item data of selected
// groups is taken from the file, position by position, into the table.
//
// n is the smaller item count (itemdesc length) of the table record and the file record;
// positions at or above n are never taken, no list is lengthened or shortened, and a fixed
// position that a list does not have is skipped, in the source as in the target.
#include "param/systemparam.h"

#include <QVector>

// A file of the current layout but another format version or version text. fileRecords holds
// the file's records #0 to #9999 (#0 is never taken).
void migrateCurrentLayout(const QVector<SystemParamStruct> &fileRecords);

// A file written before the header existed: #902 and #903 are cleared, the old groups taken,
// and their old layout converted into #325, #902 and #903.
void migrateLegacyLayout(const QVector<SystemParamStruct> &fileRecords);
