#pragma once
// The move records of the block executor: what the steps of a block append (BlockMoveStruct)
// and what the motion emission releases to the rest of the chain (OutputMoveStruct).
#include "param/parseblock.h"
#include "interp/motion/cuttercompgeometry.h"

#include <QtGlobal>

// Kinds of a move record. Any other value is the queue's segment type of a non-motion record
// (dwell, M-code actions, homing, probing, offset changes).
enum MoveKind : int { MoveArc = 0, MoveStraight = 1 };

// motionCode of an arc: turning sense, or the three-point arc.
enum ArcMotionCode : int { ArcClockwise = 0, ArcCounterClockwise = 1, ArcThreePoint = 2 };

// Cutter-radius compensation mode of a move.
enum CompMode : int {
    CompOff = 0,
    CompStartup = 1,
    CompActive = 2,
    CompNoPlaneMotion = 3,  // compensated, but no in-plane motion (a plunge)
    CompCancel = 4
};

// Feed modes.
enum FeedMode : int { FeedPerRevolution = -1, FeedPerMinute = 0, FeedInverseTime = 1 };

constexpr int kMovePositionCount = 6;

// Positions are in plane order: first in-plane axis, second in-plane axis, normal axis, A, B,
// C (XY: X Y Z; XZ: X Z Y; YZ: Y Z X), machine coordinates, mm or degrees.
struct OutputMoveStruct {
    OutputMoveStruct() = default;
    // A record of the block `producer`, every other field at its default.
    explicit OutputMoveStruct(const PARSEBLOCK &producer) : block(producer) {}

    qint32 moveKind = MoveStraight;
    qint32 motionCode = 0;       // straight: 0 rapid, 1 feed; arc: ArcMotionCode
    qint32 planeIndex = 0;       // 0 XY, 1 XZ, 2 YZ
    quint8 flushBefore = 0;      // non-motion record: flush the shaping window first
    double startPosition[kMovePositionCount] = {};
    double endPosition[kMovePositionCount] = {};
    double arcCentre[3] = {};    // arc: in-plane centre; three-point arc: intermediate point
    double feed = 0.0;           // after the feed-mode conversion
    qint32 feedMode = FeedPerMinute;
    PARSEBLOCK block;

    bool isPathMove() const { return moveKind == MoveArc || moveKind == MoveStraight; }
};

// The header plus the compensation trailer.
struct BlockMoveStruct : OutputMoveStruct {
    using OutputMoveStruct::OutputMoveStruct;

    double arcRadius = 0.0;      // mm
    qint32 compMode = CompOff;
    double compLine[3] = {};     // line (a, b, c), or arc (cx, cy, radius negated unless G2)
};

// Sets compLine from the move's in-plane geometry: the normalised line from start to end, or
// the arc's centre with its radius, negated for a counter-clockwise arc.
void fillCompLine(BlockMoveStruct &move);

// The in-plane geometry the compensation constructions read of a move.
CompMoveGeometry compGeometryOf(const BlockMoveStruct &move);

// Index of the plane order of a plane code: G17 0, G18 1, G19 2 (anything else reads as G17).
inline int planeIndexOfCode(int planeCode)
{
    if (planeCode == 18)
        return 1;
    return planeCode == 19 ? 2 : 0;
}
