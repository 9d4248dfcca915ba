// Second-phase initialisation of the machine interpreter: the settings files have just
// replaced the machine groups, possibly with the shorter groups of an older version.
#include "machine/vorn1system.h"

#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "machine/constants.h"
#include "machine/texts.h"

#include <QString>
#include <algorithm>
#include <mutex>

using namespace machine;
using namespace machinetexts;

namespace {

// One item written with this version's defaults. Null texts, unset limits and a negative
// version leave what the group already holds.
struct ItemDefault {
    int item;
    const char *title;
    double value;
    bool wholeNumber;  // stored as an int, else as a double
    int type;
    const char *unit;
    bool setLimits;
    double min;
    double max;
    int version;
};

constexpr int kKeepVersion = -1;

const ItemDefault kMotionSettingDefaults[] = {
    {50, kSwingCentreXTitle, 0.0, false, kRealItemType, nullptr, true, -1000.0, 1000.0, 1},
    {51, kSwingCentreYTitle, 0.0, false, kRealItemType, nullptr, true, -1000.0, 1000.0, 1},
    {52, kSwingCentreZTitle, 0.0, false, kRealItemType, nullptr, true, -1000.0, 1000.0, 1},
    {53, kToolAxisTitle, 2, true, kOptionItemType, kToolAxisOptions, false, 0.0, 0.0, kKeepVersion},
    {54, kToolAxisDirectionTitle, 0, true, kOptionItemType, kToolAxisDirectionOptions, false, 0.0, 0.0, kKeepVersion},
    {63, kBlendRapidRapidTitle, 0, true, kOptionItemType, kBlendOptions, false, 0.0, 0.0, kKeepVersion},
    {64, kBlendRapidFeedTitle, 0, true, kOptionItemType, kBlendOptions, false, 0.0, 0.0, kKeepVersion},
    {65, kBlendFeedRapidTitle, 0, true, kOptionItemType, kBlendOptions, false, 0.0, 0.0, kKeepVersion},
    {66, kBlendDistanceTitle, 0.0, false, kRealItemType, nullptr, true, 0.0, 1000.0, kKeepVersion},
    {67, kRapidAccelerationTitle, 300.0, false, kRealItemType, nullptr, true, 0.0, 0.0, kKeepVersion},
    {68, kRapidJerkTitle, 0.0, false, kRealItemType, nullptr, true, 0.0, 0.0, kKeepVersion},
    {69, kRapidCornerAccelerationTitle, 0.0, false, kRealItemType, nullptr, true, 0.0, 0.0, kKeepVersion},
    {72, kRtcpFeedModeTitle, 0, true, kOptionItemType, kRtcpFeedModeOptions, false, 0.0, 0.0, kKeepVersion},
    {73, kMultiAxisFeedModeTitle, 0, true, kOptionItemType, kMultiAxisFeedModeOptions, false, 0.0, 0.0,
     kKeepVersion},
    {74, kCornerStopTitle, 0, true, kOptionItemType, kCornerStopOptions, false, 0.0, 0.0, kKeepVersion},
    {75, kCornerAngleTitle, 90, true, kRealItemType, kCornerAngleUnit, true, 0.0, 180.0, kKeepVersion},
    {76, kCornerDwellTitle, 300, true, kIntegerItemType, kCornerDwellUnit, false, 0.0, 0.0, kKeepVersion},
};

const ItemDefault kSpindleCodeModeDefault = {kSpindleCodeModeItem, kSpindleCodeModeTitle, 0, true, kOptionItemType,
                                             kSpindleCodeModeOptions, false, 0.0, 0.0, 0};

// Groups the interpreter reads by (number, item): a group shorter than the items read
// (`referenced`) is grown to the length the constructor gives it (`layout`). A tool table
// is read as a whole list whose length is the tool count, so any non-empty one will do.
struct ReferencedGroup {
    int first;
    int last;
    int referenced;
    int layout;
};

const ReferencedGroup kReferencedGroups[] = {
    {301, 307, 6, 6},    // work offsets
    {308, 308, 12, 12},  // rotary-centre and tool offsets
    {309, 309, 6, 6},    // G52 shift
    {310, 313, 1, 16},   // tool tables
    {353, 354, 1, 16},   // tool X and Y offsets
    {314, 314, 12, 12},  // homed flags and their clear requests
    {315, 318, 6, 6},    // the four reference points
    {320, 320, 6, 6},    // motion directions
    {321, 321, 12, 12},  // backlash enable and amount
    {322, 322, 18, 18},  // soft limits
    {323, 323, 6, 6},    // rotary-axis flags
    {324, 324, 15, 15},  // real-time status
    {325, 329, 6, 6},    // gear ratios, protection speeds, accelerations, jerks
    {kLayoutParam, kLayoutParam, 8, 19},
    {333, 333, 13, 13},  // advanced machining
    {kLayoutStatsParam, kLayoutStatsParam, 25, 25},
    {kControllerGroupsParam, kControllerGroupsParam, 7, 7},
    {339, 339, 4, 4},    // coolant
    {340, 340, 4, 4},    // lubrication
    {341, 341, 7, 7},    // signal lamps
    {342, 342, 3, 3},    // external reset
};

// The length every list of a plain group has at least, so an item below it exists in each.
int groupLength(const SystemParamStruct &record)
{
    return std::min({record.item.size(), record.itemtitle.size(), record.itemdesc.size(), record.itemunit.size(),
                     record.itemmin.size(), record.itemmax.size(), record.itemtype.size(),
                     record.itemversion.size()});
}

// Sets a group up again with `count` items when it is shorter (existing items are kept).
// True when it was set up; a record list is left alone.
bool setUpWhenShorterLocked(int number, int count)
{
    if (groupLength(systemParam[number]) >= count)
        return false;
    initParamGroup(number, count);
    return groupLength(systemParam[number]) >= count;
}

void writeItemLocked(SystemParamStruct &record, const ItemDefault &entry)
{
    const int i = entry.item;
    record.item[i] = entry.wholeNumber ? QVariant(int(entry.value)) : QVariant(entry.value);
    record.itemtitle[i] = QString::fromUtf8(entry.title);
    record.itemtype[i] = entry.type;
    if (entry.unit)
        record.itemunit[i] = QString::fromUtf8(entry.unit);
    if (entry.setLimits) {
        record.itemmin[i] = entry.min;
        record.itemmax[i] = entry.max;
    }
    if (entry.version != kKeepVersion)
        record.itemversion[i] = entry.version;
}

// Titles of #300 from item 24 on, written only when the Euler-angle title is missing, so
// titles an operator changed in the settings survive.
void completeCoordinateGroupLocked()
{
    setUpWhenShorterLocked(kCoordinatesParam, kCoordinateItems);
    SystemParamStruct &record = systemParam[kCoordinatesParam];
    if (groupLength(record) < kCoordinateItems || !record.itemtitle.at(kEulerAngleFirstItem).isEmpty())
        return;
    const char *const formats[] = {kJointOffsetTitle, kDisplayedMachineTitle, kDisplayedWorkTitle,
                                   kDisplayedRtcpTitle, kPausePositionTitle};
    int item = kRetitledFirstItem;
    for (const char *format : formats) {
        for (const char *label : kAxisLabels)
            record.itemtitle[item++] = QString::fromUtf8(format).arg(QString::fromUtf8(label));
    }
    for (const char *title : kEulerAngleTitles)
        record.itemtitle[item++] = QString::fromUtf8(title);
}

void growReferencedGroupsLocked()
{
    for (const ReferencedGroup &group : kReferencedGroups) {
        for (int number = group.first; number <= group.last; ++number) {
            if (groupLength(systemParam[number]) < group.referenced)
                initParamGroup(number, group.layout);
        }
    }
}

// #332 and #357 hold one segment value beside many field titles; only the value is needed.
void ensureSegmentValueLocked(int number)
{
    SystemParamStruct &record = systemParam[number];
    if (!record.item.isEmpty())
        return;
    if (record.itemtitle.isEmpty() && record.itemdesc.isEmpty())
        resizeParamGroup(number, 1);  // a bare record keeps its lists at one length
    if (record.item.isEmpty())
        record.item.resize(1);        // the field titles beside it stay as they are
}

// An older #330 gets this version's extension items; items 50-54 and 63-69 take their
// defaults even when the older group had them, the items in between keep what it held.
void completeMotionSettingsLocked()
{
    if (!setUpWhenShorterLocked(kMotionParam, kMotionSettingsItems))
        return;
    for (const ItemDefault &entry : kMotionSettingDefaults)
        writeItemLocked(systemParam[kMotionParam], entry);
}

void completeSpindleGroupLocked()
{
    if (setUpWhenShorterLocked(kSpindleParam, kSpindleItems))
        writeItemLocked(systemParam[kSpindleParam], kSpindleCodeModeDefault);
}

void completeModelAdjustGroupLocked()
{
    SystemParamStruct &record = systemParam[kAxisAngleParam];
    if (groupLength(record) >= kModelAdjustItems)
        return;
    record.value = int(0);
    record.title = QString::fromUtf8(kModelAdjustTitle);
    record.classify = 1;
    if (!setUpWhenShorterLocked(kAxisAngleParam, kModelAdjustItems))
        return;
    for (int i = 0; i < kModelAdjustItems; ++i) {
        const double degrees = i < kModelAdjustRightAngleItems ? kRightAngleDegrees : 0.0;
        writeItemLocked(record, {i, kModelAdjustItemTitles[i], degrees, false, kRealItemType, nullptr, false, 0.0,
                                 0.0, kKeepVersion});
    }
}

void completeMachineGroupsLocked()
{
    completeCoordinateGroupLocked();
    growReferencedGroupsLocked();
    setUpWhenShorterLocked(kRunFlagsParam, kRunFlagsItems);
    completeMotionSettingsLocked();
    systemParam[kLayoutParam].value = int(0);
    ensureSegmentValueLocked(kCurrentSegmentParam);
    completeSpindleGroupLocked();
    completeModelAdjustGroupLocked();
    ensureSegmentValueLocked(kShownSegmentParam);
}

} // namespace

void VORN1System::initMachine()
{
    // A second run would clear a run request that is already under way.
    if (machineInitialised.exchange(true))
        return;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        completeMachineGroupsLocked();
    }
    bindMachineItems();
    setRunFlag(kRunRequestItem, false);
    setRunFlag(kSyncItem, false);
    startWorkerThreads();
}
