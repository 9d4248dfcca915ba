/*
 * Sets up the state that the language driver's other methods work on, and closes each finished
 * statement. Construction fills the tables that map G and M codes to groups and binds the
 * interpreter's file records. After a statement has been carried out, handleResult calls
 * commitBlockState, which turns the words and codes just read into the modal state that the next
 * statement starts from. The remaining functions are neutral hooks, so a driver without controller
 * traffic can still run a program.
 */
#include "interp/language/gcode_driver.h"

#include "interp/language/gcode_expressions.h"

#include <algorithm>
#include <cstring>

using namespace gcode;

namespace {

// Both ends are inclusive, so a single code is written with first equal to last.
struct GroupRange {
    int first;
    int last;
    int group;
};

// G codes by integer part; every code not named here is not accepted (-1).
constexpr GroupRange kGCodeGroups[] = {
    {4, 4, 0}, {28, 31, 0}, {52, 53, 0}, {67, 67, 0}, {80, 80, 0}, {92, 92, 0},
    {0, 3, 1}, {12, 13, 1}, {73, 74, 1}, {76, 76, 1}, {81, 89, 1}, {100, 199, 1},
    {128, 128, 0},
    {17, 19, 2}, {90, 91, 3}, {15, 16, 4}, {93, 94, 5}, {20, 21, 6}, {70, 71, 6},
    {40, 42, 7}, {43, 44, 8}, {49, 49, 8}, {68, 69, 9}, {98, 99, 10}, {24, 25, 11},
    {54, 59, 12},
};

// M codes outside group 1 (general).
constexpr GroupRange kMCodeGroups[] = {
    {2, 2, 0}, {30, 30, 0}, {47, 47, 0},
    {3, 5, 2}, {13, 15, 2}, {19, 19, 2}, {23, 25, 2}, {29, 29, 2}, {33, 35, 2}, {43, 45, 2},
    {8, 9, 3}, {10, 11, 4},
    {105, 105, 5}, {106, 106, 6}, {107, 107, 7}, {108, 108, 8}, {109, 109, 9}, {110, 110, 10},
};

} // namespace

gcode_driver::gcode_driver(QObject *parent)
    : TrackClass(parent), scanner(std::make_unique<G_Scanner>())
{
    gcode_expr::registerTypes();
    parserEntry = &gcodeParserRun;
    // -1 marks a group without a code; snapshotBlockContextLocked falls back to mCodePrevious when
    // the current entry is -1.
    std::fill(std::begin(mCodePrevious), std::end(mCodePrevious), -1);
    std::fill(std::begin(mCodeCurrent), std::end(mCodeCurrent), -1);
    const int number = interpreterNumber();
    // An interpreter number outside the table binds nothing, so the six file records stay
    // default-constructed.
    if (number >= 0 && number < int(std::size(kInterpreterFileParams)))
        bindFileRecords(kInterpreterFileParams[number]);
    initDefaults();
}

// The interpreters live for the whole process, but a driver built for a single run (tests,
// tools) must not leak its index.
gcode_driver::~gcode_driver()
{
    clearProgramIndex();
}

void gcode_driver::initDefaults()
{
    // The fill must come first, and the ranges are applied in table order with later ones
    // overwriting earlier ones: 128 first gets group 1 from 100-199, then group 0 from its own
    // entry. The loops index without a bounds check, so a new range must stay below the table
    // size.
    std::fill(std::begin(gCodeGroupTable), std::end(gCodeGroupTable), kGCodeGroupNone);
    for (const GroupRange &range : kGCodeGroups)
        for (int code = range.first; code <= range.last; ++code)
            gCodeGroupTable[code] = range.group;
    // Unlike G codes, an M code that no range names is accepted and falls into group 1.
    std::fill(std::begin(mCodeGroupTable), std::end(mCodeGroupTable), 1);
    for (const GroupRange &range : kMCodeGroups)
        for (int code = range.first; code <= range.last; ++code)
            mCodeGroupTable[code] = range.group;
}

int gcode_driver::gCodeGroup(int code) const
{
    return code >= 0 && code < kGCodeTableSize ? gCodeGroupTable[code] : kGCodeGroupNone;
}

int gcode_driver::mCodeGroup(int code) const
{
    return code >= 0 && code < kMCodeTableSize ? mCodeGroupTable[code] : kGCodeGroupNone;
}

// The six records are consecutive parameters in this fixed order, so firstParam + 5 must also be a
// file record of the same interpreter.
void gcode_driver::bindFileRecords(int firstParam)
{
    mainFileRecord = ParamHandle(firstParam);
    currentFileRecord = ParamHandle(firstParam + 1);
    libraryPrefixRecord = ParamHandle(firstParam + 2);
    machiningFileRecord = ParamHandle(firstParam + 3);
    mdiFileRecord = ParamHandle(firstParam + 4);
    mdiPathRecord = ParamHandle(firstParam + 5);
}

// Group 0 is non-modal; M codes of groups 0 and 1 act once; the written words become modal.
void gcode_driver::commitBlockState()
{
    // Cleared before the copy so that a non-modal code never reaches gCodePrevious. The other G
    // groups are left in gCodeCurrent, which is how they stay in force for the next statement.
    gCodeCurrent[0] = -1;
    std::copy(std::begin(gCodeCurrent), std::end(gCodeCurrent), std::begin(gCodePrevious));
    mCodeCurrent[0] = -1;
    mCodeCurrent[1] = -1;
    // Starts at 2, so codes of groups 0 and 1 never enter mCodePrevious. A group the statement
    // didn't use keeps its earlier code.
    for (int group = 2; group < kMCodeGroupCount; ++group) {
        if (mCodeCurrent[group] != -1)
            mCodePrevious[group] = mCodeCurrent[group];
        mCodeCurrent[group] = -1;
    }
    // Most statements give few words or none: the flags are tested two at a time first.
    static_assert(kAddressWordCount % 2 == 0, "word flags are tested in pairs");
    for (int pair = 0; pair < kAddressWordCount; pair += 2) {
        // One 64-bit load covers two 32-bit flags; memcpy avoids alignment and aliasing trouble.
        // With only the second word of a pair given, the value is nonzero and both are then tested
        // singly.
        quint64 flags;
        std::memcpy(&flags, &wordGiven[pair], sizeof flags);
        if (flags == 0)
            continue;
        for (int word = pair; word < pair + 2; ++word) {
            if (wordGiven[word] == 1) {
                wordModal[word] = wordValue[word];
                // Clearing the flag keeps the next statement from taking this value as newly
                // written; it now reads it through wordModal.
                wordGiven[word] = 0;
            }
        }
    }
}

// Default hooks.
void gcode_driver::Forwardkinematics(float[3], const float[3], int, int) {}
void gcode_driver::Reversekinematics(float[3], const float[3], int, int) {}
bool gcode_driver::computeForwardKinematics(float[3], float, float, float, const double[3], const double[3], int)
{
    return false;
}
bool gcode_driver::computeReverseKinematics(float[3], float, float, float, const double[3], const double[3], int)
{
    return false;
}
// executeStatement passes each dispatch result through here before handleResult decides between
// commit and stop.
int gcode_driver::filterResult(int result) { return result; }
int gcode_driver::setVariable(const MacroReference &, const QVariant &) { return 0; }
int gcode_driver::getVariable(const MacroReference &, QVariant &) { return 0; }
int gcode_driver::setDebugValue(const QVariant &) { return 0; }
QVariant gcode_driver::widgetFunc(const QString &, const QString &, const QString &, const QVariant &)
{
    return QVariant();
}
QVariant gcode_driver::system(const QVariantList &) { return QVariant(); }
int gcode_driver::openCallFrame(int, qint32, int, const QString &) { return 0; }
void gcode_driver::closeCallFrame(int) {}
void gcode_driver::setLocalVariable(int, int, const QVariant &) {}
void gcode_driver::setLocalVariables(int, int, const QVariant *, int) {}
// With these defaults stored locals are dropped, so a read gives an invalid QVariant even after a
// set.
QVariant gcode_driver::getLocalVariable(int, int) { return QVariant(); }
int gcode_driver::callRemoteParser(const QVariantList &) { return 0; }
int gcode_driver::setRemoteParam(const QVariantList &) { return 0; }
QVariant gcode_driver::getRemoteParam(const QVariantList &) { return QVariant(); }
int gcode_driver::showDialog(const QString &) { return 0; }
void gcode_driver::acknowledgeEvent() {}
