#pragma once
// Builders of a neutral parameter table and of plain statements for the motion and language
// tests: items stored under paramMutex, lists grown as needed.
#include "param/parseblock.h"

#include <QVariant>
#include <initializer_list>
#include <utility>

namespace vornvtest {

// Stores an item of a record, growing its item list when it is shorter.
void setItem(int number, int item, const QVariant &value);

// Work offsets, the fixed shifts (axis centre and tool coordinates) and the local shift all 0.
void setZeroWorkOffsets();
// Every axis homed.
void setAllAxesHomed();
// The reference points all at 0.
void setZeroReferencePoints();
// Tables `numbers` with `toolCount` tools at 0, their item counts set to match.
void setZeroToolTables(std::initializer_list<int> numbers, int toolCount);

// A statement with every word 0 and none given, and the (group, code) pairs as the current
// and the previous code of their groups; other groups keep the record's default.
BlockStatementStruct statementWithGroups(std::initializer_list<std::pair<int, int>> groupCodes);
// The statement gives `word` with `value`.
void give(BlockStatementStruct &statement, int word, double value);

} // namespace vornvtest
