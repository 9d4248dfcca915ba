// Transformations of released moves, in a fixed order: arcs into chords, G67 placement,
// mirror, the rotation frame, rotary-axis targets and feeds (RTCP hook, or shortest paths and
// tool-tip feeds), and last the compensation of non-perpendicular machine axes. Positions stay
// in plane order.
#include "interp/motion/eulerangles.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "interp/motion/trackclass.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

constexpr int kRotationCancelCode = 69;       // G69
constexpr int kTiltedPlaneCode = 131140;      // G68.2 in the number form
constexpr int kOrientationCode = 65589;       // G53.1 in the number form
constexpr double kLeastRotaryChange = 1e-9;   // degrees
constexpr double kLeastTipLength = 0.001;     // mm
constexpr double kLeastSquarenessC = 1e-9;
constexpr double kRadiansPerDegree = M_PI / 180.0;
// A tool-tip step at or below 0 gives no finite sample count; these bound it.
constexpr double kLeastToolTipStep = 0.01;    // degrees
constexpr double kMostToolTipSteps = 100000;
constexpr double kPerpendicularDeg = 90.0;

bool isPlacedKind(int kind) { return kind == MoveArc || kind == MoveStraight; }
bool isFramedKind(int kind) { return isPlacedKind(kind) || kind == SegmentProbe; }

double sixAxisLength(const OutputMoveStruct &move)
{
    double sum = 0.0;
    for (int k = 0; k < kMovePositionCount; ++k)
        sum += (move.endPosition[k] - move.startPosition[k]) * (move.endPosition[k] - move.startPosition[k]);
    return std::sqrt(sum);
}

// Plane order to X..C order and back.
void scatter(const double planeOrder[6], int planeIndex, double axes[6])
{
    int order[6];
    TrackClass::planeAxisOrder(planeIndex, order);
    for (int i = 0; i < 6; ++i)
        axes[order[i]] = planeOrder[i];
}

void gather(const double axes[6], int planeIndex, double planeOrder[6])
{
    int order[6];
    TrackClass::planeAxisOrder(planeIndex, order);
    for (int i = 0; i < 6; ++i)
        planeOrder[i] = axes[order[i]];
}

using FrameConversion = void (TrackClass::*)(const double in[6], double out[6], const PARSEBLOCK &block);

// Changes the end point of a move, and its start point unless `endOnly`, in program
// coordinates: each point goes there through `toProgram`, is changed by `change` and comes
// back through `toMachine`.
template <typename Change>
void changeMoveEndPoints(TrackClass &track, OutputMoveStruct &move, bool endOnly, FrameConversion toProgram,
                         FrameConversion toMachine, Change change)
{
    for (double *position : {move.startPosition, move.endPosition}) {
        if (endOnly && position == move.startPosition)
            continue;
        double axes[6];
        double program[6];
        scatter(position, move.planeIndex, axes);
        (track.*toProgram)(axes, program, move.block);
        change(program);
        (track.*toMachine)(program, axes, move.block);
        gather(axes, move.planeIndex, position);
    }
}

void mirrorValues(double point[6], int mode, const double mirrorPoint[2])
{
    if (mode == 1 || mode == 2)
        point[0] = 2.0 * mirrorPoint[0] - point[0];
    if (mode == 1 || mode == 3)
        point[1] = 2.0 * mirrorPoint[1] - point[1];
}

}  // namespace

// Placement, mirror and rotation frame convert every move end point twice; they share the
// reading of the frame offsets that readBlockOutputSwitches made for the block.
class HeldFrameTerms {
public:
    explicit HeldFrameTerms(TrackClass &owner) : track(owner) { track.frameTermsHeld = true; }
    ~HeldFrameTerms() { track.frameTermsHeld = false; }
    HeldFrameTerms(const HeldFrameTerms &) = delete;
    HeldFrameTerms &operator=(const HeldFrameTerms &) = delete;

private:
    TrackClass &track;
};

void TrackClass::readBlockOutputSwitches(BlockOutputSwitches &switches)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    switches.resumeStart = paramHandleBoolLocked(motionSetting(kResumeStartPointItem));
    switches.resume = paramHandleBoolLocked(runFlag(RunFlagResume));
    switches.mdi = paramHandleBoolLocked(runFlag(PlannerFlagMdi));
    switches.conversion = paramHandleBoolLocked(runFlag(RunFlagConversion));
    switches.rtcp = paramHandleBoolLocked(motionSetting(SettingRtcp));
    switches.shortestPaths = paramHandleBoolLocked(motionSetting(kShortestRotaryPathItem));
    switches.toolTipFeeds = paramHandleBoolLocked(motionSetting(SettingFiveAxisFeedMode));
    switches.simulation = paramHandleBoolLocked(runFlag(PlannerFlagSimulation));
    switches.surfaceAdaptation = paramHandleBoolLocked(runFlag(RunFlagSurfaceAdaptation));
    switches.planning = planningSwitchesLocked();
    paramItemDoublesLocked(kAxisAngleParam, 0, 3, switches.axisAngles);
    readFrameTermsLocked(currentBlock, heldFrameTerms, blockFrameShifts.ofBlock ? &blockFrameShifts : nullptr);
}

int TrackClass::finishOutputMoves(const BlockStatementStruct &statement)
{
    BlockOutputSwitches switches;
    readBlockOutputSwitches(switches);
    return finishOutputMoves(statement, switches);
}

int TrackClass::finishOutputMoves(const BlockStatementStruct &statement, const BlockOutputSwitches &switches)
{
    const int arcs = expandArcMoves(statement);
    if (arcs != LinePlanDone)
        return arcs;
    {
        HeldFrameTerms held(*this);
        applyPlacement();
        if (mirrorMode != 0 || mirrorUpdated)
            applyMirrorToMoves();
        applyRotationFrame(statement);
    }
    if (switches.rtcp) {
        const int result = applyRtcpMoves();
        if (result != LinePlanDone)
            return result;
    } else {
        if (switches.shortestPaths)
            applyShortestRotaryPaths();
        if (switches.toolTipFeeds)
            applyToolTipFeeds();
    }
    if (!switches.simulation)
        applyAxisSquareness(switches.axisAngles);
    return LinePlanDone;
}

// Each arc is replaced in place by its chords, which keep kind 0: the later phases treat them
// as path moves and the planner plans them as feed lines. A Q word couples the helix.
int TrackClass::expandArcMoves(const BlockStatementStruct &statement)
{
    const auto isArc = [](const OutputMoveStruct &move) { return move.moveKind == MoveArc; };
    if (std::none_of(outputMoves.cbegin(), outputMoves.cend(), isArc))
        return LinePlanDone;
    QVector<OutputMoveStruct> expanded;
    expanded.reserve(outputMoves.size());
    for (const OutputMoveStruct &move : outputMoves) {
        if (!isArc(move)) {
            expanded.append(move);
            continue;
        }
        const int result = move.motionCode < ArcThreePoint
                               ? interpolateCircularArc(move, expanded, statement.given(WordQ))
                               : interpolateThreePointArc(move, expanded);
        if (result != LinePlanDone)
            return result;
    }
    outputMoves.swap(expanded);
    return LinePlanDone;
}

// p' = Rz(angle) p + offset in program coordinates; the first move after G67 keeps its start.
void TrackClass::applyPlacement()
{
    // cos and sin of a zero angle are 1 and the angle itself, zero of the same sign.
    const double radians = placementAngle * kRadiansPerDegree;
    const double cosine = radians == 0.0 ? 1.0 : std::cos(radians);
    const double sine = radians == 0.0 ? radians : std::sin(radians);
    for (OutputMoveStruct &move : outputMoves) {
        if (!isPlacedKind(move.moveKind))
            continue;
        const bool endOnly = placementPending;
        placementPending = false;
        changeMoveEndPoints(*this, move, endOnly, &TrackClass::machineToProgram, &TrackClass::programToMachine,
                            [&](double program[6]) {
                                const double x = program[0];
                                const double y = program[1];
                                program[0] = cosine * x - sine * y + placementOffset[0];
                                program[1] = sine * x + cosine * y + placementOffset[1];
                            });
    }
}

void TrackClass::applyMirrorToMoves()
{
    for (OutputMoveStruct &move : outputMoves) {
        if (!isPlacedKind(move.moveKind))
            continue;
        if (mirrorMode >= 1 && mirrorMode <= 3) {
            lastMirrorMode = mirrorMode;
            mirrorValues(move.endPosition, mirrorMode, mirrorPoint);
            if (!mirrorUpdated)
                mirrorValues(move.startPosition, mirrorMode, mirrorPoint);
            mirrorUpdated = false;
        } else if (mirrorMode == 0 && mirrorUpdated) {
            mirrorValues(move.startPosition, lastMirrorMode, mirrorPoint);
            mirrorUpdated = false;
        }
    }
}

int TrackClass::applyRotationFrame(const BlockStatementStruct &statement)
{
    if (statement.groupCodes[GroupRotation] == kRotationCancelCode ||
        statement.groupCodes[GroupNonModal] == kOrientationCode)
        return LinePlanDone;
    const bool tilted = statement.groupCodes[GroupRotation] == kTiltedPlaneCode;
    for (OutputMoveStruct &move : outputMoves) {
        if (!isFramedKind(move.moveKind))
            continue;
        const double angles[3] = {move.block.rotationAngle(0), move.block.rotationAngle(1),
                                  move.block.rotationAngle(2)};
        const double centre[3] = {move.block.rotationCentre(0), move.block.rotationCentre(1),
                                  move.block.rotationCentre(2)};
        const bool endOnly = rotationPending && !tilted;
        rotationPending = false;
        changeMoveEndPoints(*this, move, endOnly, &TrackClass::machineToProgramBase,
                            &TrackClass::programToMachineBase, [&](double program[6]) {
                                if (tilted)
                                    mapThroughRotationFrame(angles, centre, false, program);
                                else
                                    mapAboutRotationCentre(angles, centre, program);
                            });
    }
    return LinePlanDone;
}

// Each move is replaced by the moves the RTCP hook returns; under tool-tip feed an
// inverse-time move spreads F x L over them as a per-minute feed.
int TrackClass::applyRtcpMoves()
{
    const bool toolTipFeed = motionSetting(SettingRtcpFeedMode).toBool();
    QVector<OutputMoveStruct> result;
    for (OutputMoveStruct move : outputMoves) {
        QVector<OutputMoveStruct> replacement;
        const int hook = planRtcpVectorMove(move, replacement, 1);
        if (hook != 0)
            return hook;
        if (toolTipFeed) {
            if (move.feed < 0.0) {
                move.feedMode = FeedInverseTime;
                move.feed = -move.feed;
            }
            if (move.feedMode == FeedInverseTime) {
                double total = 0.0;
                for (const OutputMoveStruct &piece : replacement)
                    total += sixAxisLength(piece);
                for (OutputMoveStruct &piece : replacement) {
                    piece.feed = move.feed * total;
                    piece.feedMode = FeedPerMinute;
                }
            }
        }
        result += replacement;
    }
    outputMoves = result;
    return LinePlanDone;
}

void TrackClass::applyShortestRotaryPaths()
{
    bool rotary[kMovePositionCount] = {};
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int k = 3; k < kMovePositionCount; ++k)
            rotary[k] = paramHandleBoolLocked(ParamHandle(kRotaryAxisParam, k));
    }
    for (OutputMoveStruct &move : outputMoves) {
        if (move.moveKind != MoveStraight)
            continue;
        for (int k = 3; k < kMovePositionCount; ++k) {
            if (!rotary[k])
                continue;
            double d = move.endPosition[k] - move.startPosition[k];
            d -= 360.0 * std::trunc(d / 360.0);
            if (d > 180.0)
                d -= 360.0;
            else if (d < -180.0)
                d += 360.0;
            move.endPosition[k] = move.startPosition[k] + d;
        }
    }
}

void TrackClass::applyToolTipFeeds()
{
    for (OutputMoveStruct &move : outputMoves) {
        if (move.moveKind != MoveStraight || move.motionCode != 1)
            continue;
        double rotary = 0.0;
        for (int k = 3; k < kMovePositionCount; ++k)
            rotary = std::max(rotary, std::abs(move.endPosition[k] - move.startPosition[k]));
        if (!(rotary > kLeastRotaryChange))
            continue;
        const double tipLength = toolTipLength(move);
        if (tipLength > kLeastTipLength && move.feedMode == FeedPerMinute)
            move.feed = move.feed * sixAxisLength(move) / tipLength;
        else
            move.feed = motionSetting(kDefaultFeedItem).toDouble();
    }
}

// Length of the tool tip's path, sampled every #330 item 48 degrees of the largest rotary change.
double TrackClass::toolTipLength(const OutputMoveStruct &move)
{
    double start[6];
    double delta[6];
    for (int i = 0; i < 6; ++i) {
        const double offset = -axisCentreOffset.valueAt(i) - move.block.axisOffset[i] +
                              ParamHandle(kCoordinatesParam, kJointOffsetCoordItem + i).toDouble();
        start[i] = move.startPosition[i] + offset;
        delta[i] = (move.endPosition[i] + offset) - start[i];
    }
    const double rotary = std::max({std::abs(delta[3]), std::abs(delta[4]), std::abs(delta[5])});
    const double step = std::max(motionSetting(kRotaryStepItem).toDouble(), kLeastToolTipStep);
    const int steps = int(std::min(rotary / step, kMostToolTipSteps)) + 1;
    double length = 0.0;
    Vector3f previous;
    for (int k = 0; k <= steps; ++k) {
        double q[6];
        for (int i = 0; i < 6; ++i)
            q[i] = start[i] + delta[i] * k / steps;
        float point[3] = {float(q[0]), float(q[1]), float(q[2])};
        rtcpTransformPoint(point, float(q[3]), float(q[4]), float(q[5]), 1);
        const Vector3f tip(point[0], point[1], point[2]);
        if (k > 0)
            length += double((tip - previous).length());
        previous = tip;
    }
    return length;
}

// Commands for which physical axes at the angles of #361 reach the ideal point. Settings
// that leave the Z axis no component of its own (c = 0) or an XY angle of 0 are refused:
// the moves stay uncompensated rather than divided by zero.
void TrackClass::applyAxisSquareness(const double angles[3])
{
    const double xyDeg = angles[0];
    const double xzDeg = angles[1];
    const double yzDeg = angles[2];
    // Perpendicular axes: exactly the identity, without the rounding of cos(90 degrees).
    if (xyDeg == kPerpendicularDeg && xzDeg == kPerpendicularDeg && yzDeg == kPerpendicularDeg)
        return;
    const double xy = xyDeg * kRadiansPerDegree;
    const double xz = xzDeg * kRadiansPerDegree;
    const double yz = yzDeg * kRadiansPerDegree;
    const double sinXy = std::sin(xy);
    if (!(std::abs(sinXy) > kLeastSquarenessC))
        return;
    const double m = (std::cos(yz) - std::cos(xz) * std::cos(xy)) / sinXy;
    const double radicand = 1.0 - std::cos(xz) * std::cos(xz) - m * m;
    const double c = radicand > 0.0 ? std::sqrt(radicand) : 0.0;
    if (!(c > kLeastSquarenessC) || !std::isfinite(m))
        return;
    const auto map = [&](const double v[3], double out[3]) {
        out[2] = v[2] / c;
        out[1] = (v[1] - m * out[2]) / sinXy;
        out[0] = v[0] - std::cos(xy) * out[1] - std::cos(xz) * out[2];
    };
    for (OutputMoveStruct &move : outputMoves) {
        if (!isFramedKind(move.moveKind))
            continue;
        const double displacement[3] = {move.endPosition[0] - move.startPosition[0],
                                        move.endPosition[1] - move.startPosition[1],
                                        move.endPosition[2] - move.startPosition[2]};
        double start[3];
        double moved[3];
        map(move.startPosition, start);
        map(displacement, moved);
        for (int k = 0; k < 3; ++k) {
            move.startPosition[k] = start[k];
            move.endPosition[k] = start[k] + moved[k];
        }
    }
}
