// The cutter-radius compensation state from block to block: start-up on G41/G42 after G40,
// continuation, the cancel move and off. A change of the D value in force waits until the
// buffered small segments are planned.
#include "interp/motion/trackclass.h"
#include "interp/motion/trackclass_blockcodes.h"

namespace {

bool isCompSideCode(int g) { return g == 41 || g == 42; }

bool movesInPlane(const BlockMoveStruct &move)
{
    return move.startPosition[0] != move.endPosition[0] || move.startPosition[1] != move.endPosition[1];
}

bool straightMotionCode(const BlockStatementStruct &statement)
{
    const int code = statement.groupCodes[GroupMotion];
    return code == 0 || code == 1;
}

}  // namespace

// Start-up: validates D and the move, and takes the radius of tool D (diameter minus wear,
// halved). Returns 1 when the radius is 0 and compensation stays off.
int TrackClass::startRadiusCompensation(const BlockStatementStruct &statement, BlockMoveStruct &last, int &d)
{
    const double dWord = statement.word(WordD);
    if (!statement.given(WordD) || !(dWord >= 1.0) || dWord >= double(toolCount()) + 1.0)
        return StepBadDNumber;
    if (!straightMotionCode(statement) || !movesInPlane(last))
        return StepBadCompensationMove;
    const int dNumber = int(dWord);
    const double r = (toolDiameterTable.valueAt(dNumber - 1) - toolDiameterWearTable.valueAt(dNumber - 1)) * 0.5;
    if (r == 0.0)
        return 1;
    const int g = statement.groupCodes[GroupCutterRadius];
    cutterCompRadius = r > 0.0 ? r : -r;
    cutterCompSide = r > 0.0 ? g - 41 : 42 - g;  // a negative radius swaps the side
    d = dNumber;
    last.compMode = CompStartup;
    fillCompLine(last);
    compStartPoint[0] = last.startPosition[0];
    compStartPoint[1] = last.startPosition[1];
    return StepContinue;
}

int TrackClass::updateRadiusCompensation(const BlockStatementStruct &statement)
{
    if (blockMoves.isEmpty())
        return StepContinue;
    BlockMoveStruct &last = blockMoves.last();
    // A move just built from currentBlock already holds it; the compensation fields are set below.
    if (freshMotionMoveCount != blockMoves.size())
        last.block = currentBlock;
    freshMotionMoveCount = -1;
    const int g = statement.groupCodes[GroupCutterRadius];
    const int p = statement.previousGroupCodes[GroupCutterRadius];
    int d = cutterCompDNumber;

    bool off = true;
    if (isCompSideCode(g) && p == 40) {
        const int started = startRadiusCompensation(statement, last, d);
        if (started != StepContinue && started != 1)
            return started;
        off = started == 1;
    } else if (isCompSideCode(g) && cutterCompSide != -1) {
        last.compMode = (last.moveKind != MoveArc && !movesInPlane(last)) ? CompNoPlaneMotion : CompActive;
        off = false;
    } else if (g == 40 && isCompSideCode(p) && cutterCompSide != -1) {
        if (!straightMotionCode(statement) || !movesInPlane(last))
            return StepBadCompensationMove;
        last.compMode = CompCancel;
        off = false;
    }
    if (off) {
        last.compMode = CompOff;
        cutterCompRadius = 0.0;
        cutterCompSide = -1;
        d = 0;
    }
    if (last.compMode == CompActive || last.compMode == CompCancel)
        fillCompLine(last);
    last.block.radiusCompNumber = d;
    last.block.toolDiameter = cutterCompRadius;
    last.block.radiusCompType = cutterCompSide;

    if (d != cutterCompDNumber) {
        const int flushed = flushSmallSegments(true);
        if (flushed != 0)
            return flushed;
        cutterCompDNumber = d;
    }
    return StepContinue;
}
