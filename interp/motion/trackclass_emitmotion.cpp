// Release of a block's move records with cutter-radius compensation.
//
// While compensation is on, the last path move (straight move or arc) is held back in
// blockMoves until the next path move is known, because its compensated end depends on the
// corner it makes with that move:
//
//   block n:    [ A ]                 A held
//   block n+1:  [ A, plunge ]         still held: a plunge has no in-plane direction
//   block n+2:  [ A, plunge, B ]      corner A|B built; released: A to p0, p0..pL, plunge at
//                                     pL; B is held
//
// The released moves form one continuous in-plane chain: compStartPoint, p0, ..., pL, and the
// next release goes on from pL.
#include "interp/motion/trackclass.h"

#include "interp/motion/trackclass_constants.h"

#include <utility>

namespace {

constexpr int kPlaneValues = 2;        // the pair compensation moves
constexpr int kPositionValues = 6;

// What a released record carries: its header and block.
OutputMoveStruct headerOf(const BlockMoveStruct &move) { return static_cast<const OutputMoveStruct &>(move); }

void setInPlane(double position[kPositionValues], const double point[kPlaneValues])
{
    position[0] = point[0];
    position[1] = point[1];
}

// Values 3 to 6 of a position: normal axis, A, B, C.
void copyOffPlane(double to[kPositionValues], const double from[kPositionValues])
{
    for (int i = kPlaneValues; i < kPositionValues; ++i)
        to[i] = from[i];
}

}  // namespace

int TrackClass::emitMotion()
{
    outputMoves.clear();
    while (!blockMoves.isEmpty()) {
        const int k = firstPathMove(0);
        if (k < 0) {
            releasePlain(false);
            return kEmitDone;
        }
        switch (blockMoves[k].compMode) {
        case CompOff:
            releasePlain(true);
            return kEmitDone;
        case CompNoPlaneMotion:
            releasePlungesAtStart();
            return kEmitDone;
        case CompCancel:
            releaseCancelAtStart(k);
            break;
        case CompStartup:
        case CompActive:
            return releaseHeldPath(k);
        default:
            return kEmitBadCompSequence;
        }
    }
    return kEmitDone;
}

int TrackClass::firstPathMove(int from) const
{
    for (int i = from; i < blockMoves.size(); ++i) {
        if (blockMoves[i].isPathMove())
            return i;
    }
    return -1;
}

void TrackClass::setPlaneCompValues(PARSEBLOCK &block, const double point[2], const double *inPlaneStart) const
{
    block.compPlaneOffset[0] = point[0] - inPlaneStart[0];
    block.compPlaneOffset[1] = point[1] - inPlaneStart[1];
}

// Release of every record when no compensation geometry is involved. Without a path move
// compStartPoint stays; with compensation off it moves to the end of the last record.
// blockMoves is emptied afterwards, so each record's header moves into outputMoves.
void TrackClass::releasePlain(bool compensationOff)
{
    outputMoves.reserve(outputMoves.size() + blockMoves.size());
    for (BlockMoveStruct &move : blockMoves) {
        if (!compensationOff) {
            if (move.block.radiusCompType == -1)
                setPlaneCompValues(move.block, compStartPoint, move.startPosition);
        } else if (!currentBlock.subFile) {
            move.block.compPlaneOffset[0] = 0.0;
            move.block.compPlaneOffset[1] = 0.0;
        }
        outputMoves.append(std::move(static_cast<OutputMoveStruct &>(move)));
    }
    if (compensationOff) {
        const BlockMoveStruct &last = blockMoves.last();
        compStartPoint[0] = last.endPosition[0];
        compStartPoint[1] = last.endPosition[1];
    }
    blockMoves.clear();
}

// A plunge as the first path move: its in-plane position is frozen at the compensated point.
void TrackClass::releasePlungesAtStart()
{
    outputMoves.reserve(outputMoves.size() + blockMoves.size());
    for (BlockMoveStruct &move : blockMoves) {
        if (move.compMode == CompNoPlaneMotion) {
            setPlaneCompValues(move.block, compStartPoint, move.startPosition);
            setInPlane(move.startPosition, compStartPoint);
            setInPlane(move.endPosition, compStartPoint);
        }
        outputMoves.append(std::move(static_cast<OutputMoveStruct &>(move)));
    }
    blockMoves.clear();
}

// Records before path move k and at the same time as it: held at `point` in the plane, their
// other axes running from axesFrom to axesTo (null: kept).
void TrackClass::releaseAtPoint(const BlockMoveStruct &move, const double point[2], const double *axesFrom,
                                const double *axesTo)
{
    OutputMoveStruct out = headerOf(move);
    setPlaneCompValues(out.block, point, move.startPosition);
    setInPlane(out.startPosition, point);
    setInPlane(out.endPosition, point);
    if (axesFrom)
        copyOffPlane(out.startPosition, axesFrom);
    if (axesTo)
        copyOffPlane(out.endPosition, axesTo);
    outputMoves.append(out);
}

// The cancel move as first path move (the compensated path was released before): it runs
// from the offset path back to its programmed end.
void TrackClass::releaseCancelAtStart(int k)
{
    const BlockMoveStruct cancel = blockMoves[k];
    for (int i = 0; i < k; ++i)
        releaseAtPoint(blockMoves[i], compStartPoint, cancel.startPosition, cancel.endPosition);
    OutputMoveStruct out = headerOf(cancel);
    setPlaneCompValues(out.block, compStartPoint, cancel.startPosition);
    setInPlane(out.startPosition, compStartPoint);
    outputMoves.append(out);
    blockMoves.remove(0, k + 1);
}

// A start-up or compensated path move k waits for the next path move; when the last record is
// one, the corner between the two is built and everything up to it released.
int TrackClass::releaseHeldPath(int k)
{
    const int last = blockMoves.size() - 1;
    if (k == last || !blockMoves[last].isPathMove())
        return kEmitDone;
    const int firstMode = blockMoves[k].compMode;
    const int lastMode = blockMoves[last].compMode;
    if (lastMode == CompNoPlaneMotion)
        return kEmitDone;

    const CompMoveGeometry first = compGeometryOf(blockMoves[k]);
    const CompMoveGeometry next = compGeometryOf(blockMoves[last]);
    CornerPoints corner;
    int result = kEmitBadCompSequence;
    if (firstMode == CompStartup && lastMode == CompActive)
        result = startupCorner(first, next, cutterCompRadius, cutterCompSide, &corner);
    else if (firstMode == CompActive && lastMode == CompActive)
        result = joinCorner(first, next, cutterCompRadius, cutterCompSide, &corner);
    else if (firstMode == CompActive && lastMode == CompCancel)
        result = cancelCorner(first, next, cutterCompRadius, cutterCompSide, &corner);
    if (result != kCornerDone)
        return result;
    return releaseCorner(k, corner, lastMode == CompCancel);
}

int TrackClass::releaseCorner(int k, const CornerPoints &corner, bool cancelling)
{
    const BlockMoveStruct pathMove = blockMoves[k];
    const double start[kPlaneValues] = {compStartPoint[0], compStartPoint[1]};
    const GeoPoint &firstPoint = corner.points[0];
    const GeoPoint &lastPoint = corner.points[corner.count - 1];
    const double lastCorner[kPlaneValues] = {lastPoint.x, lastPoint.y};

    for (int i = 0; i <= k; ++i)
        releaseAtPoint(blockMoves[i], start, pathMove.startPosition, pathMove.endPosition);
    OutputMoveStruct &compensated = outputMoves.last();
    compensated.endPosition[0] = firstPoint.x;
    compensated.endPosition[1] = firstPoint.y;

    // Straight connecting moves through the further corner points.
    const PARSEBLOCK firstBlock = outputMoves[0].block;
    for (int j = 1; j < corner.count; ++j) {
        OutputMoveStruct link = headerOf(pathMove);
        link.moveKind = MoveStraight;
        link.motionCode = pathMove.moveKind == MoveStraight ? pathMove.motionCode : 1;
        link.block = firstBlock;
        link.startPosition[0] = corner.points[j - 1].x;
        link.startPosition[1] = corner.points[j - 1].y;
        link.endPosition[0] = corner.points[j].x;
        link.endPosition[1] = corner.points[j].y;
        copyOffPlane(link.startPosition, pathMove.endPosition);
        copyOffPlane(link.endPosition, pathMove.endPosition);
        outputMoves.append(link);
    }

    const int last = blockMoves.size() - 1;
    for (int i = k + 1; i < last; ++i)
        releaseAtPoint(blockMoves[i], lastCorner, nullptr, nullptr);
    blockMoves.remove(0, last);
    compStartPoint[0] = lastCorner[0];
    compStartPoint[1] = lastCorner[1];

    if (cancelling) {
        const BlockMoveStruct &cancel = blockMoves.first();
        OutputMoveStruct out = headerOf(cancel);
        setPlaneCompValues(out.block, lastCorner, cancel.startPosition);
        setInPlane(out.startPosition, lastCorner);
        outputMoves.append(out);
        blockMoves.clear();
    }
    return kEmitDone;
}
