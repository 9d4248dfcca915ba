#include "interp/motion/lineplanning.h"

#include "interp/motion/motionplanning.h"

#include <mutex>

namespace {

// The items of one settings record, read in place under paramMutex (the caller holds it): the
// record is found once instead of once per setting, and each item converts as the typed reads
// of the table convert it. A record the planner is not bound to, or an item beyond the
// record, reads 0 or false.
class SettingsRecord {
public:
    SettingsRecord(const MotionPlanning &planner, int number)
    {
        const int bound = planner.axisSetting(number, 0).number;
        if (bound >= 0 && bound < kParamCount) {
            const QVector<QVariant> &list = systemParam[bound].item;
            items = list.constData();
            count = list.size();
        }
    }
    double real(int item) const { return has(item) ? paramVariantToDouble(items[item]) : 0.0; }
    int integer(int item) const { return has(item) ? paramVariantToInt(items[item]) : 0; }
    bool flag(int item) const { return has(item) ? paramVariantToBool(items[item]) : false; }

private:
    bool has(int item) const { return item >= 0 && item < count; }
    const QVariant *items = nullptr;
    int count = 0;
};

void readLookAheadLocked(const SettingsRecord &motion, LookAheadSettings &s)
{
    s.periodS = motion.real(SettingInterpolationPeriod);
    s.sCurveCoefficient = motion.integer(SettingSCurveCoefficient);
    s.feedCornerAcceleration = motion.real(SettingFeedCornerAcceleration);
    s.rapidCornerAcceleration = motion.real(SettingRapidCornerAcceleration);
    s.startVelocity = motion.real(SettingStartVelocity);
    s.lowestVelocity = motion.real(SettingLowestVelocity);
    s.lookAheadDepth = motion.integer(SettingLookAheadDepth);
    s.rapidBlendMode = motion.flag(SettingRapidBlendMode);
    s.stopAtRapidFeedChange = motion.flag(SettingStopAtRapidFeedChange);
}

}  // namespace

LookAheadSettings readLookAheadSettings(const MotionPlanning &planner)
{
    LookAheadSettings s;
    std::lock_guard<std::mutex> lock(paramMutex);
    readLookAheadLocked(SettingsRecord(planner, kMotionParam), s);
    return s;
}

// Every planned line reads these: one hold of the lock, each record found once.
LinePlanningSettings readLinePlanningSettings(const MotionPlanning &planner, const double *movingAxes,
                                              LinePlanningRun *run)
{
    LinePlanningSettings s;
    std::lock_guard<std::mutex> lock(paramMutex);
    if (run) {
        run->stopRequest = planner.runStopRequestLocked();
        run->queueCapacity = planner.queueCapacityLocked();
    }
    const SettingsRecord motion(planner, kMotionParam);
    readLookAheadLocked(motion, s.lookAhead);
    s.feedAcceleration = motion.real(SettingFeedAcceleration);
    s.feedJerk = motion.real(SettingFeedJerk);
    s.rapidAcceleration = motion.real(SettingRapidAcceleration);
    s.rapidJerk = motion.real(SettingRapidJerk);
    s.rigidTapping = motion.flag(SettingRigidTapping);
    if (s.rigidTapping) {
        s.tappingReverse = motion.flag(SettingTappingDirection);
        s.tappingSpindleSpeed = motion.real(SettingTappingSpindleSpeed);
    }
    const SettingsRecord spindle(planner, kSpindleParam);
    if (spindle.integer(kSpindleAxisModeItem) == kSpindleAxisMode) {
        const int axis = spindle.integer(kSpindleAxisIndexItem);
        s.spindleAxis = axis >= 0 && axis < kPlannerAxisCount ? axis : -1;
    }
    const SettingsRecord backlash(planner, kAxisBacklashParam);
    const SettingsRecord positiveSpeed(planner, kAxisPositiveSpeedParam);
    const SettingsRecord negativeSpeed(planner, kAxisNegativeSpeedParam);
    const SettingsRecord acceleration(planner, kAxisAccelerationParam);
    const SettingsRecord jerk(planner, kAxisJerkParam);
    // Limits of an axis that does not move are never applied (rigid tapping moves the
    // spindle axis too).
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        s.backlashOn[k] = backlash.flag(k);
        if (s.backlashOn[k])
            s.backlashAmount[k] = backlash.real(kPlannerAxisCount + k);
        if (movingAxes && movingAxes[k] == 0.0 && !(s.rigidTapping && k == s.spindleAxis) && !s.backlashOn[k])
            continue;
        s.positiveSpeed[k] = positiveSpeed.real(k);
        s.negativeSpeed[k] = negativeSpeed.real(k);
        s.axisAcceleration[k] = acceleration.real(k);
        s.axisJerk[k] = jerk.real(k);
    }
    return s;
}

void readStartingDirections(const MotionPlanning &planner, quint8 directions[kPlannerAxisCount])
{
    std::lock_guard<std::mutex> lock(paramMutex);
    const SettingsRecord direction(planner, kAxisDirectionParam);
    for (int k = 0; k < kPlannerAxisCount; ++k)
        directions[k] = direction.flag(k) ? 1 : 0;
}
