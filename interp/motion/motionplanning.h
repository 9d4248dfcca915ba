#pragma once
// Lowest level of every interpreter object: the segment queue and the planners that fill it.
//
// The queue joins three threads:
//
//   program thread          segments thread             GUI thread
//   appendSegment --> [head ... consumerCursor ... displayCursor ... tail] --> removeSegment
//   (look-ahead sets ready)  (consumer sets sent)     (status refresh sets displayed)
//
// queueMutex guards the links, head, tail, both cursors, the count and the next id. The look-
// ahead holds the tail back while a run goes on, so a cursor reaches the end of the list only
// after the final release; a cursor that ran off the end stays null until the queue has been
// emptied and a segment appended again. Settings are read through ParamHandle (paramMutex)
// and may be read while queueMutex is held, never the other way round.
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "interp/motion/lineplanning.h"
#include "param/parselist.h"
#include "interp/motion/smallsegments.h"
#include "interp/motion/splinechannel.h"
#include "interp/motion/velocityplanning.h"

#include <QObject>
#include <atomic>
#include <mutex>
#include <vector>

// Items of the motion parameter #330 that the planners read.
enum PlannerSetting : int {
    SettingInterpolationPeriod = 0,     // s
    SettingSCurveCoefficient = 1,
    SettingFeedAcceleration = 2,        // mm/s^2
    SettingFeedJerk = 3,                // mm/s^3
    SettingFeedCornerAcceleration = 4,  // mm/s^2
    SettingStartVelocity = 9,           // mm/min
    SettingLowestVelocity = 10,         // mm/min
    SettingContourError = 16,           // mm
    SettingShapingError = 17,           // mm
    SettingLookAheadDepth = 18,         // segments
    SettingQueueCapacity = 19,          // segments
    SettingTappingDirection = 23,
    SettingTappingSpindleSpeed = 24,
    SettingRapidBlendMode = 25,
    SettingRigidTapping = 28,
    SettingFirstPlannedLine = 33,
    SettingRtcp = 39,
    SettingBlendDistance = 44,          // mm
    SettingStopAtRapidFeedChange = 45,
    SettingBlendRapidRapid = 63,
    SettingBlendRapidFeed = 64,
    SettingBlendFeedRapid = 65,
    SettingRapidBlendDistance = 66,     // mm
    SettingRapidAcceleration = 67,      // mm/s^2
    SettingRapidJerk = 68,              // mm/s^3
    SettingRapidCornerAcceleration = 69,
    SettingRtcpFeedMode = 72,
    SettingFiveAxisFeedMode = 73,
    SettingCornerPause = 74,
    SettingCornerPauseAngle = 75,       // degrees
    SettingCornerPauseTime = 76
};

// Run-flag items the planners read.
enum PlannerRunFlag : int {
    PlannerFlagTerminated = 6,
    PlannerFlagPaused = 7,
    PlannerFlagSync = 8,
    PlannerFlagMdi = 10,
    PlannerFlagSimulation = 11,
    PlannerFlagShaping = 12,
    PlannerFlagSpline = 13,
    PlannerFlagStartAtLine = 14
};

// The run flags that choose the stages a block's moves go through, read once per block.
struct PlanningSwitches {
    bool shaping = false;  // run flag 12
    bool spline = false;   // run flag 13
};

class MotionPlanning : public QObject {
    struct SpareSegment {
        SpareSegment *next;
    };

public:
    explicit MotionPlanning(QObject *parent = nullptr);
    ~MotionPlanning() override;

    // ---- Segment queue ------------------------------------------------------------------
    // A zero-filled segment linked after the tail, with the next id; null (queue unchanged)
    // when no memory can be had.
    PARSELIST *appendSegment();
    // A zero-filled segment linked before position; it takes position's id and position takes
    // the next id. Null for a null position or without memory.
    PARSELIST *insertSegment(PARSELIST *position);
    // Unlinks and frees a segment that both cursors have passed; null does nothing. The
    // consumer sets `sent` before it moves on, so `sent` alone does not mean passed. A cursor
    // still on the segment is moved to its successor rather than left on freed memory.
    void removeSegment(PARSELIST *segment);
    // Frees every segment before segment, nearest predecessor first.
    void removeSegmentsBefore(PARSELIST *segment);
    // Frees every segment; ids go on from where they were.
    void clearSegments();

    // Producers wait while this is true. Read without the lock: a stale answer costs one poll.
    bool isQueueFull() const;
    // The capacity in force: the setting, raised to the smallest queue in which the look-ahead
    // can still release a window (depth + 2: a full window and the held-back tail), so that a
    // capacity of 0, a negative one or one below the window never stalls a producer for good.
    int queueCapacity() const;
    // The same under a paramMutex the caller holds.
    int queueCapacityLocked() const;

    int segmentCount() const { return queueCount.load(); }
    PARSELIST *lastSegment() const { return queueTail.load(); }
    PARSELIST *firstSegment() const { return queueHead.load(); }

    PARSELIST *currentSegment();
    PARSELIST *nextSegment();
    PARSELIST *currentDisplaySegment();
    PARSELIST *nextDisplaySegment();

    // ---- Settings and run flags ---------------------------------------------------------
    // Binds the planner settings to the machine groups and the run flags to the items of
    // runFlagsParameter. Unbound settings and flags read 0 / false.
    void bindPlannerSettings(int runFlagsParameter);
    void bindRunFlags(int runFlagsParameter) { runFlagsParam = runFlagsParameter; }
    int runFlagsParameter() const { return runFlagsParam; }

    ParamHandle motionSetting(int item) const;
    ParamHandle axisSetting(int parameter, int item) const;
    ParamHandle runFlag(int item) const { return ParamHandle(runFlagsParam, item); }
    bool runFlagOn(int item) const { return runFlag(item).toBool(); }
    // Two run flags read under one hold of paramMutex.
    void runFlagsOn(int first, int second, bool &firstOn, bool &secondOn) const;
    void setRunFlag(int item, bool on) const { runFlag(item).store(QVariant(on)); }
    // Under a paramMutex the caller holds.
    PlanningSwitches planningSwitchesLocked() const;

protected:
    // ---- Queue state (guarded by queueMutex; head, tail and count also read without it) ----
    std::atomic<PARSELIST *> queueHead{nullptr};
    std::atomic<PARSELIST *> queueTail{nullptr};
    PARSELIST *consumerCursor = nullptr;
    PARSELIST *displayCursor = nullptr;
    std::atomic<int> queueCount{0};
    qint32 nextSegmentId = 0;
    std::mutex queueMutex;

private:
    void unlinkAndFree(PARSELIST *segment);
    // The memory of freed segments is kept for the next ones instead of going back to the
    // allocator at every segment; only as many are ever allocated as were queued at once.
    // The spares go back when the queue is emptied. Null when no memory can be had. The
    // spares are guarded by queueMutex, so that a segment is unlinked and its memory kept
    // under one hold; the Locked forms want it held by the caller.
    void *takeSegmentMemory();
    SpareSegment *takeSpareLocked();
    void *allocateUnlessSpare(SpareSegment *spare);
    PARSELIST *newSegment(const PARSEBLOCK *block);
    // A segment with a copy of block in memory from takeSegmentMemory; null for null memory.
    PARSELIST *newSegmentAt(void *memory, const PARSEBLOCK *block);
    void destroySegmentLocked(PARSELIST *segment);
    void giveBackSegmentMemoryLocked(void *memory);
    void freeSpareSegmentsLocked();
    SpareSegment *spareSegments = nullptr;
    // appendSegment with the block copied in at construction rather than assigned afterwards.
    PARSELIST *appendSegmentWithBlock(const PARSEBLOCK &block);
    void linkAtTail(PARSELIST *segment);
    void linkAtTailLocked(PARSELIST *segment);

    int runFlagsParam = -1;
    bool plannerSettingsBound = false;

    // ==== Velocity planning, look-ahead and smoothing ======================================
    // The planners' operations and members are declared in this section, below this line.

    // ---- Line planning and look-ahead (motionplanning_lookahead.cpp, _lineplanning.cpp,
    // _geometry.cpp) ----------------------------------------------------------------------
public:
    // One six-axis straight move (type 1), with a backlash step in front when a compensated
    // axis reverses. 0, 41 terminated, -2 paused, 8 no memory, 9 bad settings or input.
    int planLine(int subtype, const double startPosition[6], const double deltas[6], double feedMmPerMin,
                 const PARSEBLOCK &block);
    // A segment of a type above 1; type 14 (probing) gets directions and limits. Results as
    // planLine, and 15 for a probing move of no length.
    int submitSegment(int segmentType, const double startPosition[6], const double deltas[6],
                      const PARSEBLOCK &block);
    int submitChecked(int segmentType, const double startPosition[6], const double deltas[6],
                      const PARSEBLOCK &block);
    // Releases what can be released; with the final flag everything queued. 0, or 9 when the
    // period or a segment's limits are unusable (nothing further is released).
    int lookAhead(bool final);
    // A hold (called on the segment thread): the braking tail kept back from the consumer is
    // planned as a stop after the last segment examined and released, so the consumer can
    // brake to rest on released segments; what follows starts again from rest.
    void releaseStopForHold();
    // The velocity profile of one straight segment with the period and lowest velocity in force.
    int planSegmentProfile(PARSELIST *segment, bool noPropagate);
    // Waits while the queue is full: 0 room, 41 terminated, -2 paused (outside MDI).
    int waitForQueueRoom();
    bool runPausedOutsideMdi() const;
    // Terminated (41), paused outside MDI (-2) or 0, the flags read under one lock.
    int runStopRequest() const;
    // The same under a paramMutex the caller holds.
    int runStopRequestLocked() const;

    static int toMachineAxes(double out[6], const double in[6], int plane);
    int clipToSoftLimits(const double position[6], double deltas[6]) const;
    static double pointSegmentDistance(const double *point, const double *segmentStart,
                                       const double *segmentVector, int dimensionCount);
    static double pathAngle(const double incoming[3], const double outgoing[3]);
    static double sweepAngle(double startX, double startY, double endX, double endY, bool counterClockwise);
    static double vectorAngle(double x, double y);
    static void quarterTurn(double &x, double &y, bool counterClockwise);
    static int arcExtents(const double start[2], const double end[2], double radius, bool counterClockwise,
                          double extents[4]);

private:
    // lookAhead with the settings the caller has just read.
    int releaseSegments(bool final, const LookAheadSettings &settings);
    // The same with queueMutex held and the period checked.
    int releaseSegmentsLocked(bool final, const LookAheadSettings &settings);
    // A filled segment linked at the tail and the queue released (not final), under one hold
    // of queueMutex: the segment is complete before the other threads can see it.
    int linkAndRelease(PARSELIST *segment, const LookAheadSettings &settings);
    // How the junction after a segment leaves its window.
    enum class WindowClose { Open, AtStop, AtDepth };
    WindowClose planJunction(PARSELIST *p, int windowCountSoFar, const LookAheadSettings &settings);
    // The corner angle (rad) and the sine of its half at a segment's end, for the cosine they
    // came from: the braking tail's junctions are examined again with every window.
    struct CornerMemo {
        qint32 id = -1;
        double cosine = 2.0, theta = 0.0, sineOfHalf = 0.0;
    };
    std::vector<CornerMemo> cornerMemos;
    // Plans first..end (exclusive) and returns the end of what may be released: everything at a
    // real stop, else the segments ahead of the braking tail that a stop after the last one
    // needs (at least the first segment).
    int planWindow(PARSELIST *first, PARSELIST *end, bool stopAssumed, PARSELIST *&releaseEnd,
                   const LookAheadSettings &settings);
    // Exits and entries of first..end; false when the entry of first is too fast for the
    // braking the window needs (the caller then keeps the tail it planned before).
    bool planWindowVelocities(PARSELIST *first, PARSELIST *end, double lastExit, const LookAheadSettings &settings);
    // The window from its junction limits, with lastExit after its last segment.
    void planWindowWithin(PARSELIST *first, PARSELIST *end, double lastExit, const LookAheadSettings &settings);
    bool isRealStart(const PARSELIST *first) const { return !first->prev && releasedExit < 0.0; }
    void limitShortSegmentExit(PARSELIST *segment, const LookAheadSettings &settings);
    bool resumeLookAheadCursor();
    // With takeMemory, the memory of the next segment too (taken under the same hold of
    // queueMutex), else null.
    void *previousAxisDirections(quint8 directions[6], bool takeMemory);

    PARSELIST *lookAheadCursor = nullptr;  // first segment not yet examined
    PARSELIST *windowStart = nullptr;      // first segment of the open window
    qint32 lookAheadCursorId = -1;         // tells a cursor left over from a cleared queue
    int windowCount = 0;
    // Exit of the last released straight segment while the path goes on from it (the consumer
    // may have freed it already); negative after a stop or before the first release.
    double releasedExit = -1.0;
    std::vector<double> junctionExits;  // per window segment, reused between windows
    // The planned velocities and ramps of one segment, kept aside while another plan is tried.
    struct PlannedSegment {
        qint32 id = 0;
        double entry = 0.0, exit = 0.0, decelDistance = 0.0;
        qint32 kind = 0, n1[2] = {}, n2[2] = {}, k[2] = {};
        void save(const PARSELIST *c);
        void restore(PARSELIST *c) const;
    };
    std::vector<PlannedSegment> stopPlan;
    // The braking tail left unreleased as it was planned down to its stop. Still a way to stop
    // when the segments that came since cannot be braked for in time.
    std::vector<PlannedSegment> tailPlan;
    // Per segment of the window being planned: its junction limit, the exit bound the braking
    // pass left and the highest entry from which one ramp inside it brakes in time.
    struct WindowBound {
        PARSELIST *segment = nullptr;
        double limit = 0.0, exit = 0.0, singleEntry = 0.0;
        double laterExit = 0.0;  // the highest exit bound from this segment to the window's end
        int chainEnd = -1;  // of the braking chain that gave the highest entry, -1 for none
        RampLimits limits;  // of the segment's acceleration and jerk
    };
    std::vector<WindowBound> windowBounds;
    // A ramp from `from` that runs on through the segments of the window from index i to
    // chainEnd (inclusive) and ends on `to`, in whole velocity steps.
    struct RampChain {
        int chainEnd = -1;
        double to = 0.0;
    };
    RampChain bestRisingChain(int i, double from, const LookAheadSettings &settings) const;
    RampChain bestBrakingChain(int i, double from, const LookAheadSettings &settings) const;
    double highestChainBrakingEntry(int i, double cap, double floorEntry, const LookAheadSettings &settings,
                                    int &chainEnd) const;
    void planChain(int i, const RampChain &chain, double from, const LookAheadSettings &settings);
    // ---- end of line planning and look-ahead ---------------------------------------------

    // ==== Small-segment buffer and synchronisation (motionplanning_sync.cpp, _shaping.cpp, _spline.cpp)
public:
    // One six-axis straight move through line planning, on a private copy of the block.
    virtual int planLineMove(int subtype, const double startPosition[6], const double deltas[6],
                             double feedMmPerMin, const PARSEBLOCK &block);
    // The synchronisation point: empties the spline and shaping stages, releases the whole
    // queue and waits until the consumer has carried it out. 0, 41 terminated, -2 paused, or
    // the first non-zero planner result.
    int flushSmallSegments(bool shape);
    // What the status refresh does once it has carried the queue out: clears run flag 8, but
    // only while it sees the queue empty under the queue lock.
    void endSynchronisationIfDrained();
    static void appendSmallSegments(QVector<SmallSegmentStruct> &list, const QVector<SmallSegmentStruct> &other);
    // The same, moving the records; other is left empty.
    static void appendSmallSegments(QVector<SmallSegmentStruct> &list, QVector<SmallSegmentStruct> &&other);
    // Shaping stage: true with records to plan in out (emptied first); no move flushes it.
    bool shapeSmallSegments(const OutputMoveStruct *move, QVector<SmallSegmentStruct> &out);
    // The same with the shaping flag the caller has read.
    bool shapeSmallSegments(const OutputMoveStruct *move, QVector<SmallSegmentStruct> &out, bool shaping);
    // Spline stage: a record of the open curve, and the end of the curve.
    int splineInterpolateBlock(SmallSegmentStruct &record);
    int finishSplineCurve();
    // Corner-blending arc in the corner's own frame: corner at the origin, the incoming move
    // on the positive x axis, tangent points at tangentDistance, cornerAngleDegrees counter-
    // clockwise from the incoming ray to the outgoing one. Appends chord records; no arc here.
    virtual void planArcMove(double tangentDistance, const double axisChange[3], double cornerAngleDegrees,
                             double feedMmPerMin, QVector<OutputMoveStruct> &pieces) {}
    // Moves a tool point (updated in place) through the rotary axes' machine model at pose
    // A, B, C to the tool tip. Empty here: the tool point is the tip.
    virtual void rtcpTransformPoint(float point[3], float a, float b, float c, int flag) {}

    // Planning gate, set by the run control before each statement.
    bool planningActive = false;
    bool planningWasActive = false;
    // Resume search: prepared by the run control before a resumed run, read after -3.
    bool resumeFound = false;
    double resumePoint[2] = {};         // X, Y, machine coordinates
    double resumeBestDistance = 0.0;
    qint32 resumeLine = 0;
    bool resumeSearchActive = false;
    PARSEBLOCK resumeBlock;
    PARSEBLOCK resumeCandidateBlock;

    QVector<SmallSegmentStruct> smallSegments;  // lives within one addLinearMove call
    bool splineRestart = true;                  // the next spline record starts a curve
    SmallSegmentStruct splineRecord;            // the record of the open curve
    // Shaping window: straight moves in machine axis order (endPosition an end point).
    QVector<OutputMoveStruct> shapeWindow;
    SplineChannel splineChannels[kMovePositionCount];  // X Y Z A B C
    double splinePosition[kMovePositionCount] = {};    // where the last spline line ended

protected:
    // Polls run flag 8 until the status refresh clears it: 0, 41 or -2.
    int waitForSynchronisation();
    // Plans shaping output as lines; with scaleInverseTime, G93 records get feed x length.
    int planShapedSegments(const QVector<SmallSegmentStruct> &records, bool scaleInverseTime);
    // A move continuing a non-empty shaping window: merged, blended or released with it.
    bool shapeIntoWindow(OutputMoveStruct &next, QVector<SmallSegmentStruct> &out);
    // Spline passes over splineRecord: its control points, and the closing spans of a curve.
    int placeSplinePoints(const SmallSegmentStruct &record);
    int flushSplineWindow(const SmallSegmentStruct &record);
    int planSplineSpan(const SmallSegmentStruct &record);
    int startSplineCurve(const SmallSegmentStruct &record);
    void trimSplineCorner(SmallSegmentStruct &next);
    // ---- end of small-segment buffer and synchronisation ---------------------------------
};
