// Small geometry shared by the planners and the arc planner. Angles in degrees.
#include "interp/motion/motionplanning.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 180.0 / M_PI;
constexpr double kFullTurn = 360.0;
constexpr double kFullCircleBelow = 1e-5;  // a sweep this small is a whole circle
constexpr int kSoftLimitFirstResult = 42;  // 42 + axis: soft limit of that axis

double positiveDegrees(double y, double x)
{
    double angle = std::atan2(y, x) * kDegreesPerRadian;
    if (angle < 0.0)
        angle += kFullTurn;
    return angle;
}

}  // namespace

int MotionPlanning::toMachineAxes(double out[6], const double in[6], int plane)
{
    const double v[6] = {in[0], in[1], in[2], in[3], in[4], in[5]};
    const int order[3][3] = {{0, 1, 2}, {0, 2, 1}, {2, 0, 1}};
    const int *axes = order[plane == 1 || plane == 2 ? plane : 0];
    for (int k = 0; k < 3; ++k)
        out[k] = v[axes[k]];
    for (int k = 3; k < 6; ++k)
        out[k] = v[k];
    return 0;
}

// A clipped axis ends on its limit; the others are scaled by the smallest clip ratio so the
// move keeps its direction. An axis that does not move is never clipped.
int MotionPlanning::clipToSoftLimits(const double position[6], double deltas[6]) const
{
    const LinePlanningSettings s = readLinePlanningSettings(*this);
    const double original[6] = {deltas[0], deltas[1], deltas[2], deltas[3], deltas[4], deltas[5]};
    int result = 0;
    double smallestRatio = 1.0;
    for (int k = 0; k < kPlannerAxisCount; ++k) {
        if (!s.isPlanned(k) || original[k] == 0.0 || !axisSetting(kAxisSoftLimitParam, k).toBool())
            continue;
        const double lower = axisSetting(kAxisSoftLimitParam, kSoftLimitLowerFirstItem + k).toDouble();
        const double upper = axisSetting(kAxisSoftLimitParam, kSoftLimitUpperFirstItem + k).toDouble();
        if (!(upper > lower))
            continue;
        const double target = position[k] + original[k];
        if (target < upper && target > lower)
            continue;
        deltas[k] = (target >= upper ? upper : lower) - position[k];
        result = kSoftLimitFirstResult + k;
        smallestRatio = std::min(smallestRatio, deltas[k] / original[k]);
    }
    if (smallestRatio < 1.0) {
        for (int k = 0; k < kPlannerAxisCount; ++k)
            deltas[k] = original[k] * smallestRatio;
    }
    return result;
}

double MotionPlanning::pointSegmentDistance(const double *point, const double *segmentStart,
                                            const double *segmentVector, int dimensionCount)
{
    if (dimensionCount <= 0)
        return 0.0;
    double dot = 0.0;
    double lengthSquared = 0.0;
    for (int k = 0; k < dimensionCount; ++k) {
        dot += (point[k] - segmentStart[k]) * segmentVector[k];
        lengthSquared += segmentVector[k] * segmentVector[k];
    }
    const double t = std::clamp(lengthSquared > 0.0 ? dot / lengthSquared : dot, 0.0, 1.0);
    double distanceSquared = 0.0;
    for (int k = 0; k < dimensionCount; ++k) {
        const double d = segmentStart[k] + t * segmentVector[k] - point[k];
        distanceSquared += d * d;
    }
    return std::sqrt(distanceSquared);
}

// 180 for a straight continuation, 0 for a reversal, -1 when either vector has no length.
double MotionPlanning::pathAngle(const double incoming[3], const double outgoing[3])
{
    double dot = 0.0;
    double inSquared = 0.0;
    double outSquared = 0.0;
    for (int k = 0; k < 3; ++k) {
        dot -= incoming[k] * outgoing[k];
        inSquared += incoming[k] * incoming[k];
        outSquared += outgoing[k] * outgoing[k];
    }
    if (inSquared == 0.0 || outSquared == 0.0)
        return -1.0;
    return std::acos(std::clamp(dot / std::sqrt(inSquared * outSquared), -1.0, 1.0)) * kDegreesPerRadian;
}

double MotionPlanning::sweepAngle(double startX, double startY, double endX, double endY, bool counterClockwise)
{
    const double start = positiveDegrees(startY, startX);
    const double end = positiveDegrees(endY, endX);
    double sweep = counterClockwise ? end - start : start - end;
    if (sweep < 0.0)
        sweep += kFullTurn;
    if (std::fabs(sweep) < kFullCircleBelow)
        sweep = kFullTurn;
    return sweep;
}

double MotionPlanning::vectorAngle(double x, double y) { return positiveDegrees(y, x); }

void MotionPlanning::quarterTurn(double &x, double &y, bool counterClockwise)
{
    const double angle = std::atan2(y, x) + (counterClockwise ? M_PI_2 : -M_PI_2);
    x = std::cos(angle);
    y = std::sin(angle);
}

// Start and end relative to the arc's centre. extents = min x, max x, min y, max y of the arc
// relative to its start point; the result is the start's quadrant (0 to 3 counter-clockwise
// from +x).
int MotionPlanning::arcExtents(const double start[2], const double end[2], double radius, bool counterClockwise,
                               double extents[4])
{
    const double startAngle = positiveDegrees(start[1], start[0]);
    const double sweep = sweepAngle(start[0], start[1], end[0], end[1], counterClockwise);
    double minX = std::min(0.0, end[0] - start[0]);
    double maxX = std::max(0.0, end[0] - start[0]);
    double minY = std::min(0.0, end[1] - start[1]);
    double maxY = std::max(0.0, end[1] - start[1]);
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        const double axisAngle = quadrant * 90.0;
        double travelled = counterClockwise ? axisAngle - startAngle : startAngle - axisAngle;
        if (travelled <= 0.0)
            travelled += kFullTurn;
        if (travelled > sweep)
            continue;
        const double x = radius * std::cos(axisAngle / kDegreesPerRadian) - start[0];
        const double y = radius * std::sin(axisAngle / kDegreesPerRadian) - start[1];
        minX = std::min(minX, x);
        maxX = std::max(maxX, x);
        minY = std::min(minY, y);
        maxY = std::max(maxY, y);
    }
    extents[0] = minX;
    extents[1] = maxX;
    extents[2] = minY;
    extents[3] = maxY;
    return std::min(3, static_cast<int>(startAngle / 90.0));
}
