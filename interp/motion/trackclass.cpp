/*
 * Numbers the interpreters and ties their frame settings to the parameter table. Binding stores
 * record and item numbers rather than values, so later reads through these members follow the
 * table. The spindle, coolant and lubrication queries all depend on one such setting, and item
 * counts are read under paramMutex.
 */
#include "interp/motion/trackclass.h"

#include "interp/motion/trackclass_constants.h"

#include <atomic>
#include <mutex>

namespace {
// Interpreter numbers follow the order of construction: all interpreter objects are built by
// static initialisation, on one thread, before the main function.
std::atomic<int> interpreterCounter{0};
}

// fetch_add returns the value before the increment, so the first object built gets 0.
TrackClass::TrackClass(QObject *parent) : MotionPlanning(parent), interpreterIndex(interpreterCounter.fetch_add(1)) {}

TrackClass::~TrackClass() = default;

int ParamItemList::count() const
{
    // An unbound list holds -1 and is answered here without taking the lock.
    if (number < 0 || number >= kParamCount)
        return 0;
    std::lock_guard<std::mutex> lock(paramMutex);
    return countLocked();
}

int ParamItemList::countLocked() const
{
    // The range is tested again because callers that already hold paramMutex come here directly;
    // they must not use count, which would lock the mutex a second time.
    return number < 0 || number >= kParamCount ? 0 : paramItemCount(systemParam[number]);
}

void TrackClass::bindFrameParameters()
{
    // Entry i maps to the i-th record from the first, so entry 0 is the G92 shift and entry 1 is
    // G54.
    for (int i = 0; i < kWorkOffsetCount; ++i)
        workOffsetTable[i] = ParamItemList(kWorkOffsetFirstParam + i);
    axisCentreOffset = ParamItemList(kFixedShiftParam);
    // Shares its record with axisCentreOffset; only the first item differs, as with homeFlags and
    // homeTargets below.
    toolCoordinateOffset = ParamItemList(kFixedShiftParam, kToolCoordinateFirstItem);
    localShift = ParamItemList(kLocalShiftParam);
    toolLengthTable = ParamItemList(kToolLengthParam);
    toolLengthWearTable = ParamItemList(kToolLengthWearParam);
    toolDiameterTable = ParamItemList(kToolDiameterParam);
    toolDiameterWearTable = ParamItemList(kToolDiameterWearParam);
    toolXOffsetTable = ParamItemList(kToolXOffsetParam);
    toolYOffsetTable = ParamItemList(kToolYOffsetParam);
    homeFlags = ParamItemList(kHomedParam);
    homeTargets = ParamItemList(kHomedParam, kHomedClearFirstItem);
    for (int k = 0; k < kReferencePointCount; ++k)
        referencePoints[k] = ParamItemList(kReferencePointFirstParam + k);
    displayedMachinePosition = ParamItemList(kCoordinatesParam, kMachineShownItem);
    inchMachineSetting = ParamHandle(kMotionParam, kInchMachineItem);
    rotaryAxisConfigSetting = ParamHandle(kMotionParam, kRotaryConfigItem);
    rtcpSetting = ParamHandle(kMotionParam, kRtcpOnItem);
    toolAxisSetting = ParamHandle(kMotionParam, kToolAxisItem);
    toolAxisNegativeSetting = ParamHandle(kMotionParam, kToolAxisNegativeItem);
    spindleInterfaceSetting = ParamHandle(kSpindleParam, kSpindleInterfaceItem);
    servoSpindleAxisSetting = ParamHandle(kSpindleParam, kServoSpindleAxisItem);
    spindleCodeModeSetting = ParamHandle(kSpindleParam, kSpindleCodeModeItem);
}

// True means M3/M4/M5 (and M8/M9, M10/M11) run as library subprograms.
bool TrackClass::isSpindleCodeMacro() { return !spindleCodeModeSetting.toBool(); }
// An interpreter that was never bound reads 0 here and so answers true.
bool TrackClass::isCoolantCodeMacro() { return !spindleCodeModeSetting.toBool(); }
bool TrackClass::isLubricationCodeMacro() { return !spindleCodeModeSetting.toBool(); }
