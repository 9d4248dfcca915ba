#include "interp/motion/lineplanning.h"

#include "interp/motion/motionplanning.h"

#include <mutex>

namespace {

// Caller holds paramMutex. Reads the item in place (no copy of the QVariant) with a direct path
// for the plain number types the settings hold; anything else converts as QVariant does.
const QVariant *itemLocked(const ParamHandle &handle)
{
    if (handle.number < 0 || handle.number >= kParamCount)
        return nullptr;
    const SystemParamStruct &record = systemParam[handle.number];
    if (handle.item == -1)
        return &record.value;
    if (handle.item < 0 || handle.item >= record.item.size())
        return nullptr;
    return &record.item.at(handle.item);
}

double settingLocked(const ParamHandle &handle)
{
    const QVariant *v = itemLocked(handle);
    return v ? paramVariantToDouble(*v) : 0.0;
}

int intSettingLocked(const ParamHandle &handle)
{
    const QVariant *v = itemLocked(handle);
    return v ? paramVariantToInt(*v) : 0;
}

bool flagLocked(const ParamHandle &handle)
{
    const QVariant *v = itemLocked(handle);
    return v ? paramVariantToBool(*v) : false;
}

void readLookAheadLocked(const MotionPlanning &planner, LookAheadSettings &s)
{
    s.periodS = settingLocked(planner.motionSetting(SettingInterpolationPeriod));
    s.sCurveCoefficient = intSettingLocked(planner.motionSetting(SettingSCurveCoefficient));
    s.feedCornerAcceleration = settingLocked(planner.motionSetting(SettingFeedCornerAcceleration));
    s.rapidCornerAcceleration = settingLocked(planner.motionSetting(SettingRapidCornerAcceleration));
    s.startVelocity = settingLocked(planner.motionSetting(SettingStartVelocity));
    s.lowestVelocity = settingLocked(planner.motionSetting(SettingLowestVelocity));
    s.lookAheadDepth = intSettingLocked(planner.motionSetting(SettingLookAheadDepth));
    s.rapidBlendMode = flagLocked(planner.motionSetting(SettingRapidBlendMode));
    s.stopAtRapidFeedChange = flagLocked(planner.motionSetting(SettingStopAtRapidFeedChange));
}

}  // namespace

LookAheadSettings readLookAheadSettings(const MotionPlanning &planner)
{
    LookAheadSettings s;
    std::lock_guard<std::mutex> lock(paramMutex);
    readLookAheadLocked(planner, s);
    return s;
}

LinePlanningSettings readLinePlanningSettings(const MotionPlanning &planner, const double *movingAxes)
{
    LinePlanningSettings s;
    std::lock_guard<std::mutex> lock(paramMutex);
    readLookAheadLocked(planner, s.lookAhead);
    s.feedAcceleration = settingLocked(planner.motionSetting(SettingFeedAcceleration));
    s.feedJerk = settingLocked(planner.motionSetting(SettingFeedJerk));
    s.rapidAcceleration = settingLocked(planner.motionSetting(SettingRapidAcceleration));
    s.rapidJerk = settingLocked(planner.motionSetting(SettingRapidJerk));
    s.rigidTapping = flagLocked(planner.motionSetting(SettingRigidTapping));
    if (s.rigidTapping) {
        s.tappingReverse = flagLocked(planner.motionSetting(SettingTappingDirection));
        s.tappingSpindleSpeed = settingLocked(planner.motionSetting(SettingTappingSpindleSpeed));
    }
    if (intSettingLocked(planner.axisSetting(kSpindleAxisParam, kSpindleAxisModeItem)) == kSpindleAxisMode) {
        const int axis = intSettingLocked(planner.axisSetting(kSpindleAxisParam, kSpindleAxisIndexItem));
        s.spindleAxis = axis >= 0 && axis < kPlannerAxisCount ? axis : -1;
    }
    // Limits of an axis that does not move are never applied (rigid tapping moves the
    // spindle axis too).
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        s.initialDirection[k] = flagLocked(planner.axisSetting(kAxisInitialDirectionParam, k));
        s.backlashOn[k] = flagLocked(planner.axisSetting(kAxisBacklashParam, k));
        if (s.backlashOn[k])
            s.backlashAmount[k] = settingLocked(planner.axisSetting(kAxisBacklashParam, kPlannerAxisCount + k));
        if (movingAxes && movingAxes[k] == 0.0 && !(s.rigidTapping && k == s.spindleAxis) && !s.backlashOn[k])
            continue;
        s.positiveSpeed[k] = settingLocked(planner.axisSetting(kAxisPositiveSpeedParam, k));
        s.negativeSpeed[k] = settingLocked(planner.axisSetting(kAxisNegativeSpeedParam, k));
        s.axisAcceleration[k] = settingLocked(planner.axisSetting(kAxisAccelerationParam, k));
        s.axisJerk[k] = settingLocked(planner.axisSetting(kAxisJerkParam, k));
    }
    return s;
}
