// Builders that turn the words of an ordinary block into one move record: straight move,
// circular arc from R or centre words, and the three-point arc.
#include "interp/motion/cuttercompgeometry.h"
#include "interp/motion/trackclass.h"
#include "interp/motion/trackclass_blockcodes.h"

#include <cmath>

namespace {

// The two centre words of a plane; false for a plane code without them.
bool centreWords(int planeCode, int &first, int &second)
{
    switch (planeCode) {
    case 17: first = WordI; second = WordJ; return true;
    case 18: first = WordI; second = WordK; return true;
    case 19: first = WordJ; second = WordK; return true;
    default: return false;
    }
}

}  // namespace

int TrackClass::checkArcWords(const BlockStatementStruct &statement) const
{
    int first = 0, second = 0;
    if (!centreWords(statement.groupCodes[GroupPlane], first, second))
        return StepContinue;
    const bool centreGiven = statement.given(first) || statement.given(second);
    const bool radiusGiven = statement.given(WordR);
    if ((radiusGiven && centreGiven) || (!radiusGiven && !centreGiven))
        return StepBadArcWords;
    return StepContinue;
}

// Plane-order ends: start at the machine position, end moved by the block's program change.
static void fillLinearEnds(BlockMoveStruct &move, const int order[6], const double *machine,
                           const double *target, const double *program)
{
    for (int k = 0; k < 6; ++k) {
        const int j = order[k];
        move.startPosition[k] = machine[j];
        move.endPosition[k] = machine[j] + target[j] - program[j];
    }
}

int TrackClass::buildLineMove(BlockMoveStruct &move, const BlockStatementStruct &statement) const
{
    move.moveKind = MoveStraight;
    move.motionCode = statement.groupCodes[GroupMotion];
    move.planeIndex = planeIndexOfCode(statement.groupCodes[GroupPlane]);
    int order[6];
    planeAxisOrder(move.planeIndex, order);
    fillLinearEnds(move, order, machinePosition, programTarget, programPosition);
    if (statement.given(WordQ)) {
        const int normal = order[2];
        move.endPosition[1] = move.startPosition[1] + programTarget[normal] - programPosition[normal];
    }
    return StepContinue;
}

int TrackClass::buildArcMove(BlockMoveStruct &move, const BlockStatementStruct &statement) const
{
    const int planeCode = statement.groupCodes[GroupPlane];
    move.moveKind = MoveArc;
    move.planeIndex = planeIndexOfCode(planeCode);
    const int code = statement.groupCodes[GroupMotion];
    if (code != 2 && code != 3)
        return StepBadMotionCode;
    // G18 looks at the XZ plane from the other side, so the sense flips.
    const bool clockwise = (code == 2) != (move.planeIndex == 1);
    move.motionCode = clockwise ? ArcClockwise : ArcCounterClockwise;

    int order[6];
    planeAxisOrder(move.planeIndex, order);
    fillLinearEnds(move, order, machinePosition, programTarget, programPosition);
    if (statement.given(WordQ)) {
        const int second = order[1];
        move.endPosition[2] = move.startPosition[2] + programTarget[second] - programPosition[second];
    }

    const GeoPoint start{move.startPosition[0], move.startPosition[1]};
    if (statement.given(WordR)) {
        const double radius = statement.word(WordR) * unitFactor;
        move.arcRadius = std::fabs(radius);
        if (move.arcRadius < kLeastArcRadius)
            return StepHandled;
        const GeoPoint end{move.endPosition[0], move.endPosition[1]};
        return arcCentreFromRadius(start, end, radius, move.motionCode == ArcCounterClockwise,
                                   &move.arcCentre[0], &move.arcCentre[1]);
    }

    int firstWord = WordI, secondWord = WordJ;
    centreWords(planeCode, firstWord, secondWord);
    const double i = statement.given(firstWord) ? statement.word(firstWord) * unitFactor : 0.0;
    const double j = statement.given(secondWord) ? statement.word(secondWord) * unitFactor : 0.0;
    move.arcCentre[0] = start.x + i;
    move.arcCentre[1] = start.y + j;
    const double r = std::sqrt(i * i + j * j);
    move.arcRadius = r;
    if (r < kLeastArcRadius)
        return StepHandled;

    double dx = move.endPosition[0] - move.arcCentre[0];
    double dy = move.endPosition[1] - move.arcCentre[1];
    if (dx == -i && dy == -j)
        return StepContinue;  // a full circle: the end is the start
    // Snap the end onto the circle along its smaller offset, keeping the larger one's sign.
    if (std::fabs(dx) > std::fabs(dy)) {
        const double radicand = r * r - dy * dy;
        if (radicand < 0.0)
            return StepBadArcWords;
        dx = dx <= 0.0 ? -std::sqrt(radicand) : std::sqrt(radicand);
    } else {
        const double radicand = r * r - dx * dx;
        if (radicand < 0.0)
            return StepBadArcWords;
        dy = dy <= 0.0 ? -std::sqrt(radicand) : std::sqrt(radicand);
    }
    move.endPosition[0] = move.arcCentre[0] + dx;
    move.endPosition[1] = move.arcCentre[1] + dy;
    return StepContinue;
}

int TrackClass::buildThreePointArcMove(BlockMoveStruct &move, const BlockStatementStruct &statement) const
{
    move.moveKind = MoveArc;
    move.motionCode = ArcThreePoint;
    move.planeIndex = planeIndexOfCode(statement.groupCodes[GroupPlane]);
    for (int i = 0; i < 6; ++i) {
        move.startPosition[i] = machinePosition[i];
        move.endPosition[i] = machinePosition[i] + programTarget[i] - programPosition[i];
    }
    // The intermediate point, given in program coordinates by I, J and K.
    for (int i = 0; i < 3; ++i) {
        const int word = WordI + i;
        move.arcCentre[i] = statement.given(word)
                                ? move.startPosition[i] + statement.word(word) * unitFactor - programPosition[i]
                                : move.startPosition[i];
    }
    return StepContinue;
}
