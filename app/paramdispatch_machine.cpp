// Axis groups, homing flags, the card-control group and the MPG group.
#include "app/paramdispatch_table.h"
#include "param/paramnumbers.h"
#include "machine/vorn1system.h"

#include <cmath>

namespace paramdispatch {

namespace {

constexpr int kAxisStateUnused = 4;
constexpr int kLinkFlagItem = 20;
constexpr int kFirstScaledItem = 11;
constexpr int kLastScaledItem = 16;
constexpr int kMpgLinkedItemsMinCount = 14; // "more than 13 items"

// Mirror of an axis-group item into a per-axis parameter: (parameter, first item).
struct AxisMirror {
    // The value of an axis goes to firstItem + axis, so item 23 of axis 2 is stored in
    // kAxisSoftLimitParam at 6 + 2 = 8. Rows that share a parameter start 6 apart, which leaves
    // room for six axes each.
    int groupItem;
    int parameter;
    int firstItem;
    bool resizesLineGrid;
};
constexpr AxisMirror kAxisMirrors[] = {
    {0, kGearRatioParam, 0, false},  {19, kAxisBacklashParam, 0, false}, {20, kAxisBacklashParam, 6, false},
    {22, kAxisSoftLimitParam, 0, true},  {23, kAxisSoftLimitParam, 6, true}, {24, kAxisSoftLimitParam, 12, true},
    {52, kRotaryAxisParam, 0, false},
};

// The link flag is kept in the version of the item, not in its value.
bool linkedRates() { return itemVersion(kCardControlParam, kLinkFlagItem) == 1; }

// Axis items 11..16 of axis a scaled by 1 / (v / 100)^2. A scale of 0 (or one that is
// not finite) has no defined result, so nothing is sent then rather than inf or NaN.
void sendScaledAxisItems(int axis)
{
    // A rate of 50 gives a scale of 0.25, so a stored 10 is sent as 40. A rate of 200 gives 4, and
    // the same 10 is sent as 2.5.
    const float percent = item(kCardStatusParam, kCardRateAllItem).toFloat();
    const float scale = (percent / 100.0f) * (percent / 100.0f);
    if (!(scale != 0.0f) || !std::isfinite(scale))
        return;
    for (int k = kFirstScaledItem; k <= kLastScaledItem; ++k) {
        const float scaled = item(kAxisGroupFirstParam + axis, k).toFloat() / scale;
        // Dividing by a very small scale can still overflow, so each result is checked. One that
        // is not finite is left out and the others are still sent.
        if (std::isfinite(scaled))
            machineSystem.sendAxisParam(axis, k, scaled);
    }
}

} // namespace

void dispatchAxisGroup(int axis, int index, const QVariant &value)
{
    if (index < 0 || index == 27)
        return;
    // Item 28 has a command of its own and returns here, so it does not also go out as an axis
    // parameter below.
    if (index == 28) {
        machineSystem.sendCommand54(axis, value.toInt());
        return;
    }
    for (const AxisMirror &mirror : kAxisMirrors) {
        if (mirror.groupItem != index)
            continue;
        storeItem(mirror.parameter, mirror.firstItem + axis, value);
        // The grid is resized after the new limit is stored, and just for axes 0 and 1.
        if (mirror.resizesLineGrid && axis <= 1)
            resizeMachineLineGrid();
    }
    if (index == 36) {
        const int state = value.toInt() != 0 ? 0 : kAxisStateUnused;
        storeItem(controllerGroup(kCardStatusBaseItem), kCardAxisStateFirstItem + axis, state);
        // The card status takes the new state in any case. The homed item follows only while the
        // clear item of this axis is 0.
        if (item(kHomedParam, kHomedClearFirstItem + axis).toInt() == 0)
            storeItem(kHomedParam, axis, state);
    }
    machineSystem.sendAxisParam(axis, index, value);
}

void dispatchHoming(int index)
{
    if (index < kHomedClearFirstItem || index >= kHomedClearFirstItem + kAxisGroupCount)
        return;
    // The written value plays no part: writing 0 to the clear item of axis 3 resets its homed item
    // and card state just as writing 1 does.
    const int axis = index - kHomedClearFirstItem;
    storeItem(kHomedParam, axis, 0);
    storeItem(controllerGroup(kCardStatusBaseItem), kCardAxisStateFirstItem + axis, 0);
}

void dispatchCardControl(int number, int index, const QVariant &value)
{
    const int n = value.toInt();
    const float f = value.toFloat();
    if (index >= 1 && index <= 12) {
        // Items 1 to 12 form pairs, two for each axis: item 5 gives axis 2 with 0 as the second
        // argument, item 6 gives axis 2 with 1.
        const int axis = (index - 1) / 2;
        // A nonzero value sends the scaled items first, so they go out ahead of command 26. Zero
        // sends the command alone.
        if (n != 0)
            sendScaledAxisItems(axis);
        machineSystem.sendCommand26(axis, (index - 1) % 2, n);
        return;
    }
    if (index >= 14 && index <= 19) {
        // Only a true value sends the command, so resetting the item to false has no effect on the
        // machine.
        if (value.toBool())
            machineSystem.sendCommand30(index - 14);
        return;
    }
    if (index >= 23 && index <= 28)
        return machineSystem.sendCommand38(index - 23, f);
    if (index >= 41 && index <= 46)
        return machineSystem.sendCommand36(index - 41, f);
    switch (index) {
    case 0: return machineSystem.sendCommand8(n);
    case 13: return machineSystem.sendCommand27(n);
    case 20:
        // While the rates are linked, items 20 and 51 each send both commands with the same value,
        // 35 before 71. The partner item itself is not written.
        machineSystem.sendCommand35(f);
        if (linkedRates())
            machineSystem.sendCommand71(f);
        return;
    case 21: return machineSystem.sendCommand36All(f);
    case 22:
        // With a servo spindle interface the rate item is not written from here, but the override
        // is sent either way.
        if (item(kSpindleParam, kSpindleInterfaceItem).toInt() != machine::kServoSpindleInterface)
            storeItem(controllerGroup(kCardStatusBaseItem), kCardSpindleRateItem, value);
        return machineSystem.sendSpindleOverride(f);
    case 29: return machineSystem.sendCommand46(n);
    case 30: return machineSystem.sendCommand47(f);
    case 31: return machineSystem.sendCommand48(n);
    case 32: return machineSystem.sendCommand49(n);
    case 33: return machineSystem.sendCommand50(f);
    case 34: return machineSystem.sendCommand55(n);
    case 35: return machineSystem.sendCommand56();
    case 36: return machineSystem.sendCommand57(n);
    case 37: return machineSystem.sendCommand58();
    case 38: return machineSystem.sendCommand59();
    case 39: return machineSystem.sendCommand60(n);
    case 40: return machineSystem.sendCommand61(n);
    case 50:
        // The written value is not used: item 50 sends the three stored items.
        return machineSystem.sendCommand62(item(number, 47).toInt(), item(number, 48).toInt(),
                                           item(number, 49).toFloat());
    case 51:
        if (linkedRates())
            machineSystem.sendCommand35(f);
        return machineSystem.sendCommand71(f);
    default: return;
    }
}

void dispatchMpg(int number, int index, const QVariant &value)
{
    switch (index) {
    case 10:
        // Items 12 and 13 exist only in a group of at least 14 items. Their stored values are sent
        // ahead of command 65, and a shorter group sends that command alone.
        if (itemListSize(number) >= kMpgLinkedItemsMinCount) {
            machineSystem.sendMpgCommand67(0, item(number, 12).toInt());
            machineSystem.sendMpgCommand67(1, item(number, 13).toInt());
        }
        return machineSystem.sendMpgCommand65(value.toInt());
    case 11: return machineSystem.sendMpgCommand66(value.toInt());
    case 12: return machineSystem.sendMpgCommand67(0, value.toInt());
    case 13: return machineSystem.sendMpgCommand67(1, value.toInt());
    default: return;
    }
}

} // namespace paramdispatch
