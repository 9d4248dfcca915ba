#include "interp/motion/lineplanning.h"

#include "interp/motion/motionplanning.h"

#include <mutex>

namespace {

// Caller holds paramMutex: the typed reads of the table, in place.
double settingLocked(const ParamHandle &handle) { return paramHandleDoubleLocked(handle); }
int intSettingLocked(const ParamHandle &handle) { return paramHandleIntLocked(handle); }
bool flagLocked(const ParamHandle &handle) { return paramHandleBoolLocked(handle); }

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
    if (intSettingLocked(planner.axisSetting(kSpindleParam, kSpindleAxisModeItem)) == kSpindleAxisMode) {
        const int axis = intSettingLocked(planner.axisSetting(kSpindleParam, kSpindleAxisIndexItem));
        s.spindleAxis = axis >= 0 && axis < kPlannerAxisCount ? axis : -1;
    }
    // Limits of an axis that does not move are never applied (rigid tapping moves the
    // spindle axis too).
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        s.initialDirection[k] = flagLocked(planner.axisSetting(kAxisDirectionParam, k));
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
