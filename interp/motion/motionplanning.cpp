/*
 * Connects the planners to the parameter table: settings and run flags are reached through handles
 * built from the bound parameter numbers. Until bindPlannerSettings runs, axisSetting, and
 * motionSetting through it, return a default handle.
 */
#include "interp/motion/motionplanning.h"

#include <algorithm>
#include <climits>
#include <mutex>

MotionPlanning::MotionPlanning(QObject *parent) : QObject(parent) {}

// Owners empty the queue at run boundaries; whatever is still queued goes with the object.
MotionPlanning::~MotionPlanning()
{
    clearSegments();
}

void MotionPlanning::bindPlannerSettings(int runFlagsParameter)
{
    plannerSettingsBound = true;
    runFlagsParam = runFlagsParameter;
}

ParamHandle MotionPlanning::motionSetting(int item) const
{
    return axisSetting(kMotionParam, item);
}

ParamHandle MotionPlanning::axisSetting(int parameter, int item) const
{
    return plannerSettingsBound ? ParamHandle(parameter, item) : ParamHandle();
}

void MotionPlanning::runFlagsOn(int first, int second, bool &firstOn, bool &secondOn) const
{
    // Both flags come from the same moment. The caller must not already hold paramMutex, since a
    // std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(paramMutex);
    firstOn = paramHandleBoolLocked(runFlag(first));
    secondOn = paramHandleBoolLocked(runFlag(second));
}

PlanningSwitches MotionPlanning::planningSwitchesLocked() const
{
    PlanningSwitches switches;
    switches.shaping = paramHandleBoolLocked(runFlag(PlannerFlagShaping));
    switches.spline = paramHandleBoolLocked(runFlag(PlannerFlagSpline));
    return switches;
}
