// RTCP vector moves (the tool tip on the programmed line while the rotary axes turn) and
// moves laid onto a measured surface.
#include "machine/positionitems.h"
#include "machine/vorn1system.h"
#include "param/paramnumbers.h"

#include <cmath>

namespace {

constexpr int kLinearAxes = 3;
constexpr int kAxes = machine::kAxisCount;
constexpr double kSplitRemainder = 1e-6;

double motionItem(int item) { return paramVariantToDouble(machineParam(::kMotionParam, item)); }

bool allFinite(const double *values, int count)
{
    for (int i = 0; i < count; ++i) {
        if (!std::isfinite(values[i]))
            return false;
    }
    return true;
}

// A rotary change without its whole turns, then the short way round; +-180 stays.
double shortestRotaryChange(double d)
{
    d -= std::trunc(d / machine::kFullTurnDegrees) * machine::kFullTurnDegrees;
    if (d > machine::kHalfTurnDegrees)
        return d - machine::kFullTurnDegrees;
    if (d < -machine::kHalfTurnDegrees)
        return d + machine::kFullTurnDegrees;
    return d;
}

// Tool-tip feed: the programmed feed per unit of tool-tip travel, marked negative; a move
// without tool-tip travel, or one converted before, runs at the default feed.
void convertToToolTipFeed(OutputMoveStruct &move, const double change[kAxes])
{
    const double travel = std::sqrt(change[0] * change[0] + change[1] * change[1] + change[2] * change[2]);
    if (travel > machine::kLeastToolTipTravel && move.feedMode == FeedPerMinute)
        move.feed = -move.feed / travel;
    else
        move.feed = motionItem(machine::kDefaultFeedItem);
}

} // namespace

// The move is cut into n = trunc(largest rotary change / step) + 1 sub-moves. The tool tip
// advances by an equal share of the straight program line per sub-move and the rotary axes
// by an equal share of their change; the reverse chain gives the joints at each sub-move end,
// so consecutive sub-moves share their end points.
int VORN1System::planRtcpVectorMove(OutputMoveStruct &move, QVector<OutputMoveStruct> &replacement, int convertFeed)
{
    int order[kAxes];
    planeAxisOrder(move.planeIndex, order);
    double start[kAxes], change[kAxes];
    for (int k = 0; k < kAxes; ++k) {
        start[order[k]] = move.startPosition[k];
        change[order[k]] = move.endPosition[k] - move.startPosition[k];
    }
    const double step = motionItem(::kRotaryStepItem);
    if (!allFinite(start, kAxes) || !allFinite(change, kAxes) || !std::isfinite(move.feed) || !(step > 0.0)
        || !std::isfinite(step))
        return machine::kErrorNotFinite;

    if (motionItem(machine::kRtcpFeedModeItem) != 0.0 && convertFeed)
        convertToToolTipFeed(move, change);
    if (motionItem(::kShortestRotaryPathItem) != 0.0) {
        for (int i = kLinearAxes; i < kAxes; ++i)
            change[i] = shortestRotaryChange(change[i]);
    }
    const double largest = std::max({std::abs(change[3]), std::abs(change[4]), std::abs(change[5])});
    const double quotient = largest / step;
    if (!(quotient < double(machine::kMaxRtcpSubMoves)))
        return machine::kErrorNotFinite;

    QVector<OutputMoveStruct> pieces;
    const int cut = cutRtcpMove(move, start, change, int(quotient) + 1, pieces);
    if (cut != 0)
        return cut;
    replacement += pieces;
    return 0;
}

// The sub-moves of planRtcpVectorMove in the move's slot order: joints of each end plus the
// offsets of the move's frame; error 40 when the chain gives a joint that is not a number.
int VORN1System::cutRtcpMove(const OutputMoveStruct &move, const double start[6], const double change[6], int count,
                             QVector<OutputMoveStruct> &pieces)
{
    int order[kAxes];
    planeAxisOrder(move.planeIndex, order);
    double work[kAxes], shift[kAxes], fixed[kAxes], tool[kAxes], o[kAxes], frame[kAxes];
    machine::workRecord(move.block.workOffsetIndex, work);
    machine::localShiftItems(shift);
    machineParamDoubles(machine::kFixedShiftParam, 0, kAxes, fixed);
    toolOffsetVector(move.block.lengthCompCode, move.block.lengthCompNumber, move.block.plane, tool);
    for (int i = 0; i < kAxes; ++i) {
        o[i] = work[i] + shift[i];
        frame[i] = o[i] + fixed[i] + move.block.axisOffset[i] + tool[i] + move.block.localShift[i];
    }

    double program[kAxes], increment[kAxes];
    machineToProgram(start, program, move.block);
    for (int i = 0; i < kAxes; ++i)
        increment[i] = change[i] / count;
    float angles[kLinearAxes] = {float(start[3]), float(start[4]), float(start[5])};
    float joint[kLinearAxes] = {float(program[0]), float(program[1]), float(program[2])};
    computeReverseKinematics(joint, angles[0], angles[1], angles[2], o, tool, 1);
    double previous[kAxes] = {joint[0], joint[1], joint[2], program[3], program[4], program[5]};
    pieces.reserve(count);
    for (int n = 0; n < count; ++n) {
        for (int i = 0; i < kAxes; ++i)
            program[i] += increment[i];
        for (int k = 0; k < kLinearAxes; ++k)
            angles[k] += float(increment[kLinearAxes + k]);
        float next[kLinearAxes] = {float(program[0]), float(program[1]), float(program[2])};
        computeReverseKinematics(next, angles[0], angles[1], angles[2], o, tool, 1);
        double delta[kAxes], from[kAxes];
        for (int i = 0; i < kAxes; ++i) {
            delta[i] = i < kLinearAxes ? double(next[i]) - double(joint[i]) : increment[i];
            from[i] = previous[i] + frame[i];
        }
        if (!allFinite(delta, kAxes) || !allFinite(from, kAxes))
            return machine::kErrorUndefinedOrientation;
        OutputMoveStruct piece = move;
        for (int k = 0; k < kAxes; ++k) {
            piece.startPosition[k] = from[order[k]];
            piece.endPosition[k] = from[order[k]] + delta[order[k]];
        }
        pieces.append(piece);
        for (int i = 0; i < kAxes; ++i)
            previous[i] = i < kLinearAxes ? double(next[i]) : program[i];
        for (int k = 0; k < kLinearAxes; ++k)
            joint[k] = next[k];
    }
    return 0;
}

QVector<OutputMoveStruct> VORN1System::splitMove(const OutputMoveStruct &move, double maxLength)
{
    const double length = std::hypot(move.endPosition[0] - move.startPosition[0],
                                     move.endPosition[1] - move.startPosition[1]);
    const double quotient = length / maxLength;
    if (!(maxLength > 0.0) || !std::isfinite(quotient) || !(quotient < double(machine::kMaxSurfacePieces)))
        return {};
    const int whole = int(quotient);
    int count = length - whole * maxLength > kSplitRemainder ? whole + 1 : whole;
    if (count <= 0)
        count = 1;
    QVector<OutputMoveStruct> pieces;
    pieces.reserve(count);
    for (int k = 0; k < count; ++k) {
        OutputMoveStruct piece = move;
        const double from = double(k) / count;
        const double to = double(k + 1) / count;
        for (int i = 0; i < kAxes; ++i) {
            const double span = move.endPosition[i] - move.startPosition[i];
            piece.startPosition[i] = move.startPosition[i] + from * span;
            piece.endPosition[i] = move.startPosition[i] + to * span;
        }
        pieces.append(piece);
    }
    return pieces;
}

int VORN1System::adaptMovesToSurface(QVector<OutputMoveStruct> &moves) { return checkCollision(moves); }

// The height is looked up at the program position of a point and added to its machine Z.
// The first piece after a program start keeps its start, so the machine leaves its position
// without a jump. A move that cannot be split or a height that is not a number ends the block
// with the list unchanged.
int VORN1System::checkCollision(QVector<OutputMoveStruct> &moves)
{
    if (machineParam(kRunFlagsParam, kMdiItem).toBool())
        return 0;
    const SurfaceHeightFunction height = surfaceHeight.load();
    const auto heightAt = [&](const double position[kAxes], const PARSEBLOCK &block) {
        if (!height)
            return 0.0;
        double program[kAxes];
        machineToProgram(position, program, block);
        return height(program[0], program[1], machine::kSurfaceRayStart);
    };
    QVector<OutputMoveStruct> laid;
    quint8 startPending = surfaceStartPending;
    if (startPending) {
        if (const SurfaceRunStartedFunction started = surfaceRunStarted.load())
            started();
    }
    for (const OutputMoveStruct &move : moves) {
        if (move.moveKind > MoveStraight) {
            laid.append(move);
            continue;
        }
        const QVector<OutputMoveStruct> pieces = splitMove(move, machine::kSurfacePieceLength);
        if (pieces.isEmpty())
            return machine::kErrorNotFinite;
        for (OutputMoveStruct piece : pieces) {
            if (startPending)
                startPending = 0;
            else
                piece.startPosition[2] += heightAt(piece.startPosition, piece.block);
            piece.endPosition[2] += heightAt(piece.endPosition, piece.block);
            if (!std::isfinite(piece.startPosition[2]) || !std::isfinite(piece.endPosition[2]))
                return machine::kErrorNotFinite;
            laid.append(piece);
        }
    }
    surfaceStartPending = startPending;
    moves = laid;
    return 0;
}
