#pragma once
// Straight-move planning and look-ahead: the planner settings in force for one call, read
// under a single hold of the parameter lock, and the results of the producers.
#include <QtGlobal>

class MotionPlanning;

constexpr int kPlannerAxisCount = 6;

// Results of the producers and the look-ahead.
enum LinePlanResult : int {
    LinePlanDone = 0,
    LinePlanPaused = -2,
    LinePlanNoMemory = 8,
    LinePlanInputInvalid = 9,           // period, acceleration or jerk not positive; NaN input
    LinePlanProbeWithoutLength = 15,    // a probing move that goes nowhere has no direction
    LinePlanTerminated = 41
};

// A producer that finds the queue full polls it this often (run flags checked in between).
constexpr int kQueueRoomPollMs = 200;
// Per-axis limits of this magnitude or less mean "no limit".
constexpr double kNoAxisLimit = 1e-9;
// A move whose deltas sum to less than this queues nothing.
constexpr double kLeastMoveSum = 1e-9;
// Spindle-axis mode of #338 item 0: one axis drives a spindle and is left out of the path.
constexpr int kSpindleAxisMode = 2;
constexpr int kSpindleAxisModeItem = 0;
constexpr int kSpindleAxisIndexItem = 5;
constexpr int kAxisZ = 2;

struct LookAheadSettings {
    double periodS = 0.0;
    int sCurveCoefficient = 0;
    double feedCornerAcceleration = 0.0;   // mm/s^2
    double rapidCornerAcceleration = 0.0;  // mm/s^2
    double startVelocity = 0.0;            // mm/min
    double lowestVelocity = 0.0;           // mm/min
    int lookAheadDepth = 0;                // segments
    bool rapidBlendMode = false;           // rapid moves entered without a stop
    bool stopAtRapidFeedChange = false;
};

struct LinePlanningSettings {
    LookAheadSettings lookAhead;
    double feedAcceleration = 0.0;   // mm/s^2
    double feedJerk = 0.0;           // mm/s^3
    double rapidAcceleration = 0.0;
    double rapidJerk = 0.0;
    bool rigidTapping = false;
    bool tappingReverse = false;
    double tappingSpindleSpeed = 0.0;
    bool backlashOn[kPlannerAxisCount] = {};
    double backlashAmount[kPlannerAxisCount] = {};
    double positiveSpeed[kPlannerAxisCount] = {};     // mm/min
    double negativeSpeed[kPlannerAxisCount] = {};     // mm/min
    double axisAcceleration[kPlannerAxisCount] = {};  // mm/s^2
    double axisJerk[kPlannerAxisCount] = {};          // mm/s^3
    int spindleAxis = -1;                             // -1: every axis is planned

    bool isPlanned(int axis) const { return axis != spindleAxis; }
};

// What a planned line reads of the run under the same hold of the lock as its settings.
struct LinePlanningRun {
    int stopRequest = 0;    // as runStopRequest
    int queueCapacity = 0;  // as queueCapacity
};

LookAheadSettings readLookAheadSettings(const MotionPlanning &planner);
// With movingAxes given, the per-axis limits of axes whose value there is 0 are left at 0
// (never read, never applied).
// With run given, it is filled too.
LinePlanningSettings readLinePlanningSettings(const MotionPlanning &planner, const double *movingAxes = nullptr,
                                              LinePlanningRun *run = nullptr);
// The directions a segment appended to an empty queue goes on from: 1 positive, 0 negative.
void readStartingDirections(const MotionPlanning &planner, quint8 directions[kPlannerAxisCount]);
