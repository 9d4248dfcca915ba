// The motion status report: pulses to machine, joint, work, RTCP and display coordinates,
// the tool orientation, the path and spindle speeds, and the controller's state.
#include "link/constants.h"
#include "link/inbound.h"
#include "link/motionstatus.h"
#include "link/tcptool.h"
#include "machine/machineparams.h"
#include "machine/positionitems.h"
#include "machine/vorn1system.h"
#include "param/systemparam.h"

#include <cmath>

using namespace link;

namespace {

constexpr int kAxes = machine::kAxisCount;
constexpr int kLinearAxes = 3;
constexpr double kSecondsPerMinute = 60.0;
constexpr double kPercent = 100.0;
constexpr quint32 kSpindleCountMask = 0x7FFFFFFF;
constexpr int kPwmSettledBit = 31;

// Items of #300 that one report writes: [first, first + count).
struct CoordinateRange {
    int first;
    int count;
};
// A value computed into c reaches #300 only if a range here covers it, so a new computed item
// needs an entry too. The end is exclusive: 6 items from 20 on are 20 to 25.
constexpr CoordinateRange kWrittenRanges[] = {
    {kMachineCoordItem, kAxes},        {kWorkCoordItem, kAxes},         {kRtcpWorkCoordItem, kAxes},
    {kJointCoordItem, kLinearAxes},    {kJointOffsetCoordItem, kAxes},  {kMachineShownItem, kAxes},
    {kWorkShownItem, 2 * kAxes}, {kEulerAngleFirstItem, kLinearAxes},
};

// Steps 1 to 12 of one report: the positions and speeds. A quotient by a gear ratio or a time
// step of 0 leaves its item as it was for this report instead of storing an infinity.
class PositionUpdate {
public:
    // Takes a snapshot of the parameters, so one report is worked out with one set of ratios and
    // offsets. The object holds references to both arguments and is meant for a single run(),
    // because pathSum starts at 0 only here.
    PositionUpdate(const MotionStatusStruct &report, MotionStatusMemory &memory);
    void run();

private:
    void convertPositions();
    void correctAxisAngles();
    void jointCoordinates();
    void toolAndJointOffsets();
    void workCoordinates();
    void rtcpCoordinates();
    void displayValues();
    void pathSpeed();
    void spindleAndSeparateAxes();
    void storeCoordinates();
    double axisStep(int axis) const;

    const MotionStatusStruct &report;
    MotionStatusMemory &memory;
    double dt = 0.0;
    // Sum of squared axis steps, gathered by convertPositions() and turned into a speed by
    // pathSpeed().
    float pathSum = 0.0f;
    double c[kCoordinateItems] = {};  // #300 as read, then as computed
    double gear[kAxes], backlashOn[kAxes], backlash[kAxes], direction[kAxes], rotary[kAxes];
    bool separate[kAxes] = {};        // axis-group item 29: not part of the path
    int servoSpindle = -1;            // logical axis of the servo spindle, -1 none
    int workIndex = 0;
    // fixed holds two sets of six shifts, at j and at kAxes + j, and both are subtracted.
    double work[kAxes], shift[kAxes], fixed[2 * kAxes], tool[kAxes] = {};
};

PositionUpdate::PositionUpdate(const MotionStatusStruct &statusReport, MotionStatusMemory &statusMemory)
    : report(statusReport), memory(statusMemory)
{
    // Reading the whole group first gives every item a fallback: one that is skipped below is
    // written back with the value it had.
    machineParamDoubles(kCoordinatesParam, 0, kCoordinateItems, c);
    machineParamDoubles(kGearRatioParam, 0, kAxes, gear);
    machineParamDoubles(kAxisBacklashParam, 0, kAxes, backlashOn);
    machineParamDoubles(kAxisBacklashParam, kAxes, kAxes, backlash);
    machineParamDoubles(kAxisDirectionParam, 0, kAxes, direction);
    machineParamDoubles(kRotaryAxisParam, 0, kAxes, rotary);
    for (int i = 0; i < kAxes; ++i)
        separate[i] = machineParam(kAxisGroupFirstParam + i, kSeparateAxisItem).toBool();
    const int spindleAxis = machineParam(kSpindleParam, kServoSpindleAxisItem).toInt();
    // The range check matters because servoSpindle later indexes the per-axis arrays; an axis
    // number outside 0 to 5 counts as no servo spindle.
    if (machineParam(kSpindleParam, kSpindleInterfaceItem).toInt() == kServoSpindleInterface && spindleAxis >= 0
        && spindleAxis < kAxes)
        servoSpindle = spindleAxis;
    workIndex = machineParam(kMotionStatusParam, kCurrentWorkOffsetItem).toInt();
    machine::workRecord(workIndex, work);
    machine::localShiftItems(shift);
    machineParamDoubles(kFixedShiftParam, 0, 2 * kAxes, fixed);
}

void PositionUpdate::run()
{
    // The step must be taken before the old time is overwritten. Counter wrap is harmless: from
    // 4294967290 to 10 is 16 ticks, 1.6 ms. After a simulation the first step spans the whole
    // pause, since the memory is not updated meanwhile.
    dt = motionstatus::timeStepSeconds(memory.previousTimeTicks, report.timeTicks);
    memory.previousTimeTicks = report.timeTicks;
    // The order is a chain: machine positions feed the angle correction, that feeds the joint
    // coordinates, and the offsets must exist before the work and display values subtract them.
    // Storing comes last, when every item is final.
    convertPositions();
    correctAxisAngles();
    jointCoordinates();
    motionstatus::eulerAngles(machineParam(kMotionParam, kRotaryConfigItem).toInt(), c[3], c[4], c[5],
                              &c[kEulerAngleFirstItem]);
    toolAndJointOffsets();
    workCoordinates();
    rtcpCoordinates();
    displayValues();
    pathSpeed();
    spindleAndSeparateAxes();
    storeCoordinates();
}

// Pulses of each axis's channel over its gear ratio, with the backlash while the axis moves
// in its negative direction; the path sum adds the squared steps of the path's axes.
void PositionUpdate::convertPositions()
{
    for (int i = 0; i < kAxes; ++i) {
        // Loaded once, so the value that passes the range check is the one used as index even if
        // the map changes meanwhile. A logical axis without a channel shows 0.
        const int channel = machineSystem.axisMap[i].load();
        if (channel < 0 || channel >= kAxes) {
            c[kMachineCoordItem + i] = 0.0;
            continue;
        }
        if (gear[i] == 0.0 || !std::isfinite(gear[i]))
            continue;
        // 12000 pulses at a ratio of 1000 give 12; with a backlash of 0.02 switched on and the
        // direction item at 0, the position becomes 12.02.
        double position = report.pulses[channel] / gear[i];
        if (backlashOn[i] != 0.0 && direction[i] == 0.0)
            position += backlash[i];
        // Keeps the real position also for a separate axis, whose coordinate in #300 is forced to
        // 0 on the next line; axisStep() depends on it.
        memory.current[i] = position;
        c[kMachineCoordItem + i] = separate[i] ? 0.0 : position;
        storeMachineParam(kAxisGroupFirstParam + i, kAxisMirrorItem, c[kMachineCoordItem + i]);
        // These axes must keep their previous position here: spindleAndSeparateAxes() still has to
        // measure the step from it and moves it on afterwards.
        if (i == servoSpindle || separate[i])
            continue;
        // A rotary axis going from 359 to 1 degrees has moved 2, not -358. Without the wrap each
        // zero crossing would show as a burst of path speed.
        const double d = motionstatus::wrappedStep(c[kMachineCoordItem + i] - memory.previous[i],
                                                   i >= kLinearAxes && rotary[i] != 0.0);
        pathSum += float(d * d);
        memory.previous[i] = c[kMachineCoordItem + i];
    }
}

void PositionUpdate::correctAxisAngles()
{
    double angles[kLinearAxes];
    machineParamDoubles(kAxisAngleParam, 0, kLinearAxes, angles);
    motionstatus::correctAxisAngles(&c[kMachineCoordItem], angles[0], angles[1], angles[2], &c[kMachineShownItem]);
    // Squareness concerns X, Y and Z only, so the rotary positions pass through unchanged.
    for (int j = kLinearAxes; j < kAxes; ++j)
        c[kMachineShownItem + j] = c[kMachineCoordItem + j];
}

void PositionUpdate::jointCoordinates()
{
    // A shown position of 100 with fixed shifts 5 and 0, work offset 20 and local shift 1 gives
    // 74.
    for (int j = 0; j < kLinearAxes; ++j)
        c[kJointCoordItem + j] = c[kMachineShownItem + j] - fixed[j] - fixed[kAxes + j] - work[j] - shift[j];
}

void PositionUpdate::toolAndJointOffsets()
{
    // The vector is needed three times: published just below, passed into the compensation, and
    // subtracted again in displayValues().
    machineSystem.toolOffsetVector(machineParam(kMotionStatusParam, kCurrentLengthCodeItem).toInt(),
                                   machineParam(kMotionStatusParam, kCurrentLengthNumberItem).toInt(),
                                   machineParam(kMotionStatusParam, kCurrentLengthPlaneItem).toInt(), tool);
    storeMachineParamDoubles(kMotionStatusParam, kCurrentToolVectorItem, kLinearAxes, tool);
    machineSystem.rtcpCompensationForFrame(workIndex, tool, &c[kJointOffsetCoordItem], 0);
}

void PositionUpdate::workCoordinates()
{
    for (int j = 0; j < kLinearAxes; ++j)
        c[kWorkCoordItem + j] = c[kJointCoordItem + j] - c[kJointOffsetCoordItem + j];
    for (int j = kLinearAxes; j < kAxes; ++j)
        c[kWorkCoordItem + j] = c[kJointCoordItem + j];
}

void PositionUpdate::rtcpCoordinates()
{
    float point[kLinearAxes];
    // Adds the work offset and local shift back, leaving only the fixed shifts removed: 74 + 20 +
    // 1 is 95, the 100 of the shown position less 5.
    for (int j = 0; j < kLinearAxes; ++j)
        point[j] = float(c[kJointCoordItem + j] + work[j] + shift[j]);
    const float angles[kLinearAxes] = {float(c[3]), float(c[4]), float(c[5])};
    // The transformed point comes back in the same array, in single precision.
    machineSystem.Forwardkinematics(point, angles, 1, 1);
    for (int j = 0; j < kLinearAxes; ++j)
        c[kRtcpWorkCoordItem + j] = point[j];
    for (int j = kLinearAxes; j < kAxes; ++j)
        c[kRtcpWorkCoordItem + j] = c[kMachineCoordItem + j];
}

// Whole pulses, truncated toward zero (the simulated jog of the forms rounds instead).
void PositionUpdate::displayValues()
{
    // When truncation fails, for example at a gear ratio of 0, the shown item keeps its earlier
    // value. At 1000 pulses per unit 1.2349 is shown as 1.234 and -1.2349 as -1.234.
    for (int j = 0; j < kAxes; ++j) {
        motionstatus::truncateToPulses(c[kRtcpWorkCoordItem + j], gear[j], c[kRtcpShownItem + j]);
        const double shown = j < kLinearAxes ? c[kWorkCoordItem + j] - tool[j]
                                             : c[kMachineCoordItem + j] - work[j] - fixed[kAxes + j] - fixed[j];
        motionstatus::truncateToPulses(shown, gear[j], c[kWorkShownItem + j]);
    }
}

void PositionUpdate::pathSpeed()
{
    // Steps of 0.3 and 0.4 sum to 0.25, a path of 0.5; over 0.01 s that is 3000 per minute. Two
    // reports with the same time give dt 0, and the test on dt comes first so that nothing is
    // divided by it.
    qint32 speed = 0;
    if (dt > 0.0 && motionstatus::truncateToInt32(std::sqrt(pathSum) * kSecondsPerMinute / dt, speed))
        storeMachineParam(kMotionStatusParam, kCurrentSpeedItem, speed);
}

double PositionUpdate::axisStep(int axis) const
{
    return motionstatus::wrappedStep(memory.current[axis] - memory.previous[axis], rotary[axis] != 0.0);
}

// The servo spindle's speed in turns per minute and its direction (1 forward, 2 backward);
// axes outside the path show theirs in itemmax of #1020.
void PositionUpdate::spindleAndSeparateAxes()
{
    if (servoSpindle >= 0) {
        // The sign of the step gives the direction: -0.5 turns in 0.01 s is 3000 rpm, backward.
        // Below 1 rpm the speed truncates to 0 and the direction is stored as 0 with it.
        const double d = axisStep(servoSpindle);
        qint32 rpm = 0;
        if (dt > 0.0 && motionstatus::truncateToInt32(std::abs(d) * kSecondsPerMinute / dt, rpm)) {
            storeMachineParam(kMotionStatusParam, kCurrentSpindleSpeedItem, rpm);
            storeMachineParam(kMotionStatusParam, kSpindleDirectionItem, rpm == 0 ? 0 : (d > 0.0 ? 1 : 2));
        }
        // Moved on even when no speed was stored, because the time base moves with every report as
        // well; step and dt must cover the same interval.
        memory.previous[servoSpindle] = memory.current[servoSpindle];
    }
    const bool rateItems = machineParamItemListSize(kCardControlParam) >= kControlAxisRateMinItems;
    for (int i = 0; i < kAxes; ++i) {
        if (!separate[i] || i == servoSpindle)
            continue;
        qint32 turns = 0;
        // 36 degrees in 0.1 s is 60 turns per minute. With dt 0 the quotient is meaningless, but
        // the dt test below keeps it from being used.
        const double perMinute = std::abs(axisStep(i)) * kSecondsPerMinute / (kFullTurnDegrees * dt);
        if (rateItems && dt > 0.0 && motionstatus::truncateToInt32(perMinute, turns)) {
            // itemmax is written directly, not through a store function, so the lock has to be
            // taken here; the list may also be shorter than the item count suggests.
            std::lock_guard<std::mutex> lock(paramMutex);
            QVector<double> &maxima = systemParam[kCardControlParam].itemmax;
            if (kControlAxisRateFirstItem + i < maxima.size())
                maxima[kControlAxisRateFirstItem + i] = turns;
        }
        memory.previous[i] = memory.current[i];
    }
}

void PositionUpdate::storeCoordinates()
{
    // Only these ranges are written, so a change made to other items of #300 since they were read
    // is not overwritten.
    for (const CoordinateRange &range : kWrittenRanges)
        storeMachineParamDoubles(kCoordinatesParam, range.first, range.count, &c[range.first]);
}

// PWM duty in percent of the period and the settled flag; the analog spindle's speed from
// the count. A base frequency that gives no period leaves both quotients out.
void storeSpindleWord(qint32 word)
{
    // Taken as unsigned because bit 31 is a flag, not a sign: 0x80000064 is a count of 100 with
    // the settled flag set.
    const quint32 count = quint32(word) & kSpindleCountMask;
    const int settled = int((quint32(word) >> kPwmSettledBit) & 1u);
    const int frequency = machineParam(kSpindleParam, kPwmFrequencyItem).toInt();
    // The period can be 0 in two ways, a frequency of 0 or one above the clock whose quotient
    // truncates to 0, so the code below tests the period and not the frequency.
    const qint32 period = frequency == 0 ? 0 : qint32(kPwmClockHz / frequency);
    // Multiplying before dividing keeps the integer quotient useful: a count of 500 in a period of
    // 2000 is 25 percent, where 500 / 2000 alone would be 0.
    if (period != 0)
        storeMachineParam(kSpindleParam, kPwmDutyItem, quint32(count * quint32(kPercent)) / quint32(period));
    storeMachineParam(kSpindleParam, kPwmSettledItem, settled);
    machineSystem.spindleReadyFlag = quint8(settled);
    // Fills the same speed item that spindleAndSeparateAxes() writes for a servo spindle, hence
    // the interface check. A count of 500 in 2000 at a maximum of 6000 gives 1500.
    if (period != 0 && machineParam(kSpindleParam, kSpindleInterfaceItem).toInt() == kPwmSpindleInterface) {
        const double maxRpm = machineParam(kSpindleParam, kSpindleMaxSpeedItem).toDouble();
        storeMachineParam(kMotionStatusParam, kCurrentSpindleSpeedItem, double(count) * maxRpm / period);
    }
}

// Step 13: the state words, also while the machine simulates.
void storeStatusPart(const MotionStatusStruct &report)
{
    machineSystem.controllerStateWord = report.stateWord;
    inbound::storeCardStatusBits(report.statusBits);
    storeSpindleWord(report.spindleWord);
    machineSystem.statusReplyFlag = 1;
    machineSystem.notifyStatusReport();
    // A load word of 1024 is stored as 50 percent; the product of a 16-bit word and 100 fits 32
    // bits.
    inbound::store(inbound::cardStatusGroup(), kCardLoadItem, int(report.loadWord * quint32(kPercent) / kLoadScale));
    if (machineParamItemListSize(kCardControlParam) >= kControlAuxWordMinItems)
        inbound::store(kCardControlParam, kControlAuxWordItem, int(report.auxWord));
    // Taken after the values are stored, so the wake cannot fall between a waiter's check under
    // this mutex and its wait.
    std::lock_guard<std::mutex> lock(machineSystem.statusMutex);
    machineSystem.statusArrived.notify_all();
}

} // namespace

void TCPTool::processMotionStatus(const MotionStatusStruct &report)
{
    // Skipping the update also leaves statusMemory alone, so simulated positions in #300 are not
    // overwritten by the report.
    if (!machineParam(kRunFlagsParam, kSimulationItem).toBool())
        PositionUpdate(report, statusMemory).run();
    // Comes second because it wakes the threads waiting for a report, which then find the
    // positions already stored.
    storeStatusPart(report);
}
