#pragma once
// Layout and factory defaults of the machine interpreter's parameter groups, kept as data:
// one table of groups per family (machinegroups_*.cpp), each group a list of item runs.
// The machine interpreter's constructor writes them into the table before any settings
// file is read; a loaded settings file replaces them afterwards.
#include <cstddef>

namespace machinegroups {

// Where an item run's titles come from. "Axis" kinds take the names "X轴:" .. "C轴:" of the
// run's items in order; ToolNumber puts i + 1 of the run's i-th item into "%1".
enum class Title : int {
    None,        // no title written
    Fixed,       // the text itself, every item of the run
    Axis,        // the axis name alone
    AxisFormat,  // "%1" replaced by the axis name
    AxisSuffix,  // the axis name followed by the text
    ToolNumber,  // "%1" replaced by the tool number
};

// The factory value an item (or a group) starts with.
enum class Value : int {
    None,  // left invalid
    Int,
    Real,
    Bool,  // true when the number is not 0
    Time,  // the time of day 00:00:00.000
};

// Items first .. first + count - 1 with the same attributes. An item type, unit, limits or
// value left at 0 / nullptr / Value::None is what setting the group up gave it already.
struct ItemRun {
    int first;
    int count;
    Title titleKind;
    const char *title;
    int type;          // ParamType code
    const char *unit;  // unit text, or the options joined by "<<"; nullptr: not written
    double min;
    double max;
    Value valueKind;
    double value;
};

// Groups whose set-up differs from the plain "resize, then write the item runs".
enum class Special : int {
    None,
    ReferencePoints,    // one group per reference point; "%2" is the point's number 1..4
    SegmentRecord,      // the item list is cut to one segment value beside the field titles
    FileSet,            // a list of machining-file records with per-field titles
    ControllerGroups,   // also sizes the controller groups its items name
    ItemsNotSet,        // value, title, type and classify only
};

constexpr int kNotSet = -1;

struct GroupLayout {
    int number;
    const char *title;  // "%1" becomes the interpreter number; nullptr: no title
    int itemCount;
    Value valueKind;    // the group's own value
    int value;
    int type;           // record type; kNotSet: not written
    int classify;       // kNotSet: not written
    Special special;
    const ItemRun *runs;
    std::size_t runCount;
};

struct GroupList {
    const GroupLayout *groups;
    std::size_t count;
};

// The families, each in the order of definition; together they run #300 to #361.
GroupList coordinateGroups();   // #300 .. #318 with #353, #354
GroupList statusGroups();       // #319 .. #329
GroupList motionGroups();       // #330, #331
GroupList sequenceGroups();     // #332 .. #337
GroupList outputGroups();       // #338 .. #342, #361

// Titles of the 185 fields of the current path segment (#332).
extern const char *const kSegmentFieldTitles[];
extern const std::size_t kSegmentFieldTitleCount;
// Per-field runs of the machining-file records (#334).
extern const ItemRun kFileSetFields[];
extern const std::size_t kFileSetFieldRunCount;

// Writes every group of every family for interpreter `interpreterNumber`. The caller holds
// paramMutex (or runs before any other thread exists).
void defineMachineGroupsLocked(int interpreterNumber);

// The group number that item `baseItem` of the controller-group list holds in a fresh table;
// -1 for an item the list does not have.
int factoryControllerGroup(int baseItem);

} // namespace machinegroups
