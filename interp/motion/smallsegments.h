#pragma once
// The small-segment record: a released move on its way to line planning, and the families of
// non-motion records that decide how the planner synchronises around them.
#include "interp/motion/movestructs.h"

#include <QVector>

// A move header extended by its direction and length. In records of the shaping stage the
// second six-value field (endPosition) holds the move vector and positions are in machine
// axis order; records of non-motion moves keep their positions in plane order.
struct SmallSegmentStruct : OutputMoveStruct {
    SmallSegmentStruct() = default;
    explicit SmallSegmentStruct(const OutputMoveStruct &move) : OutputMoveStruct(move) {}

    double unitDirection[kMovePositionCount] = {};  // move vector / length
    double length = 0.0;                            // norm of the move vector over six axes, mm
    double headTrim = 0.0;                          // spline: first point after the start corner, mm
    double tailTrim = 0.0;                          // spline: last point before the end corner, mm
    qint32 segmentFlags = 0;
};

// A record made from a move: header copied, positions unchanged, no direction yet.
SmallSegmentStruct smallSegmentFromMove(const OutputMoveStruct &move);

// Sets length and unitDirection from the move vector held in endPosition; a vector of no
// length gives a zero direction.
void fillSegmentDirection(SmallSegmentStruct &record);

// How a non-motion record is framed in the queue.
enum class SyncFamily {
    Auxiliary,      // 4 to 6: spindle, M8/M9, M10/M11; one marker after a run of them
    HomingGroup,    // 7 to 12: homing M-code groups; as auxiliary, a family of its own
    Synchronised,   // 13, 14, 18, 20 and a program stop: synchronised before and after
    Plain           // 2, a dwell, 15, 16, 17: queued without waiting
};

// The family of a non-motion record; a dwell with P of 0 or less is a program stop.
SyncFamily syncFamilyOf(const OutputMoveStruct &record);

// The P value of a block's words (dwell time, s).
double dwellSecondsOf(const PARSEBLOCK &block);

// Results of the small-segment buffer beside those of line planning.
constexpr int kBlockComplete = -1;        // the block's work is done; its state is committed
constexpr int kPlanningResumes = -3;      // planning re-enters at resumeBlock

// The synchronisation wait polls the run flags this often; in simulation it only yields the
// core briefly so that simulated runs stay fast without spinning a core at full load.
constexpr int kSyncPollMs = 2;
constexpr int kSimulationSyncPollUs = 100;

// A move whose coordinates change by less than this in total (six axes) is dropped.
constexpr double kLeastSmallSegmentSum = 1e-9;
// The resume search takes a move at less than this distance as the resume point itself.
constexpr double kResumeHitDistance = 1e-9;
