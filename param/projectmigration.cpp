/*
 * Carries item data from a project file's records into the shared systemParam table, driven by two
 * tables of rows. takeRows walks a table and takeRow copies the lists a row names, clipped to the
 * positions both records have. The current layout needs nothing more. The legacy path clears two
 * setup groups, takes its rows and then rearranges values inside the table; its conversions read
 * systemParam, not the file, so they depend on the rows having been copied. The two public
 * functions hold paramMutex for the whole run and no helper locks for itself.
 */
#include "param/projectmigration.h"
#include "param/paramnumbers.h"

#include "param/paramfileformat.h"
#include "platform/softassert.h"

#include <mutex>

namespace {

// The per-item lists a migration row takes.
enum ItemLists : unsigned {
    Values = 1u << 0,
    Titles = 1u << 1,
    Descs = 1u << 2,
    Units = 1u << 3,
    Mins = 1u << 4,
    Maxs = 1u << 5,
    Versions = 1u << 6,
};

struct MigrationRow {
    int firstNumber;
    int lastNumber;
    unsigned lists;
    int firstItem;     // positions firstItem .. lastItem, always below n
    int lastItem;      // -1: up to n - 1
    int dropLastItems; // positions at or above n - dropLastItems are not taken
};

constexpr int kAllItems = -1;

// Table A: another format version or version text.
const MigrationRow kCurrentLayoutRows[] = {
    {300, 331, Values, 0, kAllItems, 0},
    {338, 341, Values | Descs, 0, kAllItems, 0},
    {342, 342, Values, 0, kAllItems, 0},
    {346, 356, Values, 0, kAllItems, 0},
    {501, 513, Values, 0, kAllItems, 0},
    {580, 581, Values, 0, kAllItems, 0},
    {901, 901, Values, 0, kAllItems, 0},
    {902, 903, Values | Mins | Maxs | Versions, 0, kAllItems, 0},
    {909, 909, Values, 0, kAllItems, 0},
    {911, 911, Values, 0, kAllItems, 0},
    {912, 912, Maxs, 0, kAllItems, 0},
    {914, 914, Values, 0, kAllItems, 0},
    {916, 916, Values, 0, kAllItems, 0},
    {918, 918, Values, 0, kAllItems, 0},
    {929, 929, Values, 0, kAllItems, 0},
    {951, 953, Values, 0, kAllItems, 0},
    {1000, 1000, Values, 0, kAllItems, 0},
    {1010, 1015, Values, 0, kAllItems, 0},
    {1020, 1020, Values, 30, 34, 0},
    {1031, 1034, Titles | Values | Units | Mins | Maxs | Versions, 0, kAllItems, 0},
    {1035, 1035, Values, 0, kAllItems, 0},
    {2000, 2010, Values, 0, kAllItems, 0},
};

// Table B: files without header.
const MigrationRow kLegacyRows[] = {
    {300, 331, Values, 0, kAllItems, 0},
    {338, 341, Values | Descs, 0, kAllItems, 0},
    {342, 342, Values, 0, kAllItems, 0},
    {346, 356, Values, 0, kAllItems, 0},
    {901, 901, Values, 0, kAllItems, 0},
    {1000, 1000, Values, 0, kAllItems, 0},
    {1010, 1015, Values, 0, kAllItems, 1},
    {1020, 1020, Values, 30, 34, 0},
    {2000, 2010, Values, 0, kAllItems, 0},
};

// Also the width of a block in the converted groups: the offsets 6, 12, 18 and 24 in
// convertAxisGroup are multiples of it, written out, and have to change with it.
constexpr int kAxisCount = 6;
constexpr int kSimulationRatePercent = 100;

template <typename T>
void copyPositions(QVector<T> &to, const QVector<T> &from, int first, int end)
{
    // The end passed in comes from itemdesc, and another list may be shorter: with end 12, 10
    // target and 11 source entries, copying stops after position 9.
    const int last = qMin(end, qMin(to.size(), from.size()));
    for (int k = qMax(first, 0); k < last; ++k)
        to[k] = from.at(k);
}

void takeRow(SystemParamStruct &to, const SystemParamStruct &from, const MigrationRow &row)
{
    // With 10 descriptions in the table, 12 in the file and dropLastItems 1, n is 9 and positions
    // 0 to 8 are taken. Empty records make n zero or negative, so nothing is copied.
    const int n = qMin(to.itemdesc.size(), from.itemdesc.size()) - row.dropLastItems;
    // lastItem is inclusive and end exclusive: items 30 to 34 give end 35, but with n = 32 only 30
    // and 31 are taken.
    const int end = row.lastItem == kAllItems ? n : qMin(n, row.lastItem + 1);
    const int first = row.firstItem;
    if (row.lists & Values)
        copyPositions(to.item, from.item, first, end);
    if (row.lists & Titles)
        copyPositions(to.itemtitle, from.itemtitle, first, end);
    if (row.lists & Descs)
        copyPositions(to.itemdesc, from.itemdesc, first, end);
    if (row.lists & Units)
        copyPositions(to.itemunit, from.itemunit, first, end);
    if (row.lists & Mins)
        copyPositions(to.itemmin, from.itemmin, first, end);
    if (row.lists & Maxs)
        copyPositions(to.itemmax, from.itemmax, first, end);
    if (row.lists & Versions)
        copyPositions(to.itemversion, from.itemversion, first, end);
}

template <size_t RowCount>
void takeRows(const MigrationRow (&rows)[RowCount], const QVector<SystemParamStruct> &fileRecords)
{
    for (const MigrationRow &row : rows) {
        for (int number = row.firstNumber; number <= row.lastNumber; ++number)
            takeRow(systemParam[number], fileRecords.at(number), row);
    }
}

// Bounded single-position writes of the conversions: a position a list does not have, in the
// source or the target, is skipped.
template <typename T>
void setAt(QVector<T> &list, int k, const T &v)
{
    // T is deduced from both the list and the value, so callers pass the exact element type, such
    // as QVariant(0), 0.0 or qint32(0).
    if (k >= 0 && k < list.size())
        list[k] = v;
}

// The guard for itemOf, which does no check of its own that a position exists.
bool hasItem(int number, int k) { return k >= 0 && k < systemParam[number].item.size(); }
QVariant itemOf(int number, int k) { return systemParam[number].item.at(k); }
double flagOf(const QVariant &v) { return v.toInt() > 0 ? 1.0 : 0.0; }

// target item value pos := source item k.
void setValueFrom(int target, int pos, int source, int k)
{
    if (hasItem(source, k))
        setAt(systemParam[target].item, pos, itemOf(source, k));
}

// target item minimum pos := source item k as integer.
void setMinFrom(int target, int pos, int source, int k)
{
    if (hasItem(source, k))
        setAt(systemParam[target].itemmin, pos, double(itemOf(source, k).toInt()));
}

// A missing source item leaves the target's maximum as it was instead of zeroing it.
void setMaxFrom(int target, int pos, int source, int k)
{
    if (hasItem(source, k))
        setAt(systemParam[target].itemmax, pos, double(itemOf(source, k).toInt()));
}

// target item minimum pos := the flag of source item k.
void setMinFlagFrom(int target, int pos, int source, int k)
{
    if (hasItem(source, k))
        setAt(systemParam[target].itemmin, pos, flagOf(itemOf(source, k)));
}

// value := source item, minimum := its flag, maximum := the limit item as integer.
void convertFlaggedItem(int target, int pos, int source, int valueItem, int limitItem)
{
    // A source value of 3 with a limit item of 8 gives value 3, minimum 1.0 and maximum 8.0; the
    // minimum acts as an on/off flag here, not as a lower bound.
    setValueFrom(target, pos, source, valueItem);
    setMinFlagFrom(target, pos, source, valueItem);
    setMaxFrom(target, pos, source, limitItem);
}

// Titles, descriptions and units stay. The zeroing matters because the conversions skip absent
// source items, which would otherwise leave what the table held before.
void clearGroupItems(SystemParamStruct &record)
{
    const int count = record.itemdesc.size();
    for (int k = 0; k < count; ++k) {
        setAt(record.item, k, QVariant(0));
        setAt(record.itemmin, k, 0.0);
        setAt(record.itemmax, k, 0.0);
        setAt(record.itemversion, k, qint32(0));
    }
}

void convertSpindleLimits()  // C1
{
    setValueFrom(kAxisSetupParam, 25, 342, 0);
    // Item 2 is the minimum and item 1 the maximum. Position 25 lies just past the positions 0 to
    // 24 that convertAxisGroup fills.
    setMinFrom(kAxisSetupParam, 25, 342, 2);
    setMaxFrom(kAxisSetupParam, 25, 342, 1);
}

// Fills positions 0 to 5 from 338, 6 from 339, 7 from 340 and 8 to 10 from 341. It also changes
// the source groups, so it must follow takeRows, whose rows for 338 to 341 would overwrite those
// descriptions and values.
void convertSpindleGroups()  // C2 to C5
{
    const int sourceItems[6] = {11, 13, 16, 17, 18, 19};
    const int limitItems[6] = {12, 14, 20, 20, 20, 20};
    for (int item : sourceItems)
        setAt(systemParam[338].itemdesc, item, QStringLiteral("0"));
    for (int k = 0; k < 6; ++k)
        convertFlaggedItem(kSpindleSetupParam, k, 338, sourceItems[k], limitItems[k]);

    setAt(systemParam[339].itemdesc, 2, QStringLiteral("0"));
    convertFlaggedItem(kSpindleSetupParam, 6, 339, 2, 3);

    setAt(systemParam[340].itemdesc, 2, QStringLiteral("0"));
    setAt(systemParam[340].item, 4, QVariant(1));
    convertFlaggedItem(kSpindleSetupParam, 7, 340, 2, 3);

    for (int item : {1, 3, 5})
        setAt(systemParam[341].itemdesc, item, QStringLiteral("0"));
    for (int k = 0; k < 3; ++k)
        convertFlaggedItem(kSpindleSetupParam, 8 + k, 341, 2 * k, 2 * k + 1);
}

// Axis a lands at a, 6 + a, 12 + a and 18 + a of the axis setup group: for a = 2, items 33, 36, 35
// and 34 go to positions 2, 8, 14 and 20. A maximum lies 10 items after its value and a minimum 5
// after, except that items 36 and 37 get a flag as minimum.
void convertAxisGroup(int a)  // C6
{
    const int axis = kAxisGroupFirstParam + a;
    setValueFrom(kGearRatioParam, 6 + a, axis, 0);
    for (int pos : {12 + a, 18 + a, 24 + a})
        setAt(systemParam[kGearRatioParam].item, pos, QVariant(1.0));

    setValueFrom(kAxisSetupParam, a, axis, 33);
    setMinFrom(kAxisSetupParam, a, axis, 38);
    setMaxFrom(kAxisSetupParam, a, axis, 43);

    convertFlaggedItem(kAxisSetupParam, 6 + a, axis, 36, 46);

    setValueFrom(kAxisSetupParam, 12 + a, axis, 35);
    setMinFrom(kAxisSetupParam, 12 + a, axis, 40);
    setMaxFrom(kAxisSetupParam, 12 + a, axis, 45);

    setValueFrom(kAxisSetupParam, 18 + a, axis, 34);
    setMinFrom(kAxisSetupParam, 18 + a, axis, 39);
    setMaxFrom(kAxisSetupParam, 18 + a, axis, 44);

    // All axes share position 24, so the last one with a positive item 37 wins: if axes 1 and 4
    // qualify, axis 4's value remains. If none does, the zeros from clearGroupItems stay.
    if (hasItem(axis, 37) && itemOf(axis, 37).toInt() > 0) {
        setValueFrom(kAxisSetupParam, 24, axis, 37);
        setAt(systemParam[kAxisSetupParam].itemmin, 24, 1.0);
        setMaxFrom(kAxisSetupParam, 24, axis, 47);
    }
}

void migrateLegacy(const QVector<SystemParamStruct> &fileRecords)
{
    clearGroupItems(systemParam[kAxisSetupParam]);
    clearGroupItems(systemParam[kSpindleSetupParam]);
    takeRows(kLegacyRows, fileRecords);
    // Set after the rows, so that no value taken from the file can replace it.
    setAt(systemParam[kRunFlagsParam].item, ::kSimulationRateItem,
          QVariant(kSimulationRatePercent));
    convertSpindleGroups();
    convertSpindleLimits();
    for (int a = 0; a < kAxisCount; ++a)
        convertAxisGroup(a);
}

} // namespace

void migrateCurrentLayout(const QVector<SystemParamStruct> &fileRecords)
{
    // takeRows uses parameter numbers as indexes into this list, so its length has to cover them.
    VORNV_SOFT_ASSERT(fileRecords.size() == kParamCount, );
    std::lock_guard<std::mutex> lock(paramMutex);
    takeRows(kCurrentLayoutRows, fileRecords);
}

// Each conversion reads groups taken before it in number order and writes only groups whose
// rows come earlier still, so taking every row first gives the result of the number order.
void migrateLegacyLayout(const QVector<SystemParamStruct> &fileRecords)
{
    VORNV_SOFT_ASSERT(fileRecords.size() == kParamCount, );
    std::lock_guard<std::mutex> lock(paramMutex);
    migrateLegacy(fileRecords);
}
