// Shaping stage of the small-segment buffer: runs of short feed moves become one line while
// their end points stay within the shaping error, corners between lines are rounded with an
// arc, and sharp corners can get a pause. Positions are in machine axis order.
#include "interp/motion/motionplanning.h"
#include "interp/motion/matrix4f.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kFeedMatchTolerance = 1e-9;      // mm/min
constexpr double kLeastBlendDistance = 1e-9;      // mm
constexpr float kLeastNormalLength = 1e-10f;
constexpr double kStraightCornerToleranceDeg = 0.1;
constexpr double kFullTurnDeg = 360.0;
constexpr double kHalfTurnDeg = 180.0;
constexpr double kDegreesPerRadian = 180.0 / M_PI;

bool isStraight(const OutputMoveStruct &m) { return m.moveKind == MoveStraight; }
bool isFeedLine(const OutputMoveStruct &m) { return isStraight(m) && m.motionCode == 1; }
bool isRapidLine(const OutputMoveStruct &m) { return isStraight(m) && m.motionCode == 0; }

double lengthXyz(const double vector[6])
{
    return std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
}

// A shaping record: header and block of source, start and move vector as given.
SmallSegmentStruct shapedRecord(const OutputMoveStruct &source, const double start[6], const double vector[6])
{
    SmallSegmentStruct record = smallSegmentFromMove(source);
    std::copy(start, start + kMovePositionCount, record.startPosition);
    std::copy(vector, vector + kMovePositionCount, record.endPosition);
    fillSegmentDirection(record);
    return record;
}

SmallSegmentStruct unchangedRecord(const OutputMoveStruct &move)
{
    double vector[kMovePositionCount];
    for (int k = 0; k < kMovePositionCount; ++k)
        vector[k] = move.endPosition[k] - move.startPosition[k];
    SmallSegmentStruct record = shapedRecord(move, move.startPosition, vector);
    record.block.displayLine = record.block.line;
    record.block.displayPosition = record.block.position;
    return record;
}

// The window as one line: first record's header, shown at the last record's line.
SmallSegmentStruct mergedLine(const QVector<OutputMoveStruct> &window, const double end[6])
{
    const OutputMoveStruct &first = window.first();
    double vector[kMovePositionCount];
    for (int k = 0; k < kMovePositionCount; ++k)
        vector[k] = end[k] - first.startPosition[k];
    SmallSegmentStruct record = shapedRecord(first, first.startPosition, vector);
    record.block.displayLine = window.last().block.line;
    record.block.displayPosition = window.last().block.position;
    return record;
}

// The plane of a corner in single precision: a frame with the corner at the origin, the
// corner's plane as its XY plane and the incoming tangent point on its positive x axis.
struct CornerFrame {
    Matrix4f toMachine;
    double angleDeg = 0.0;  // counter-clockwise from the ray to P1 to the ray to P2
    bool valid = false;
};

Vector3f pointXyz(const double p[6])
{
    return Vector3f(float(p[0]), float(p[1]), float(p[2]));
}

double angleInTurn(const Vector3f &p)
{
    double angle = std::atan2(double(p.y()), double(p.x())) * kDegreesPerRadian;
    return angle < 0.0 ? angle + kFullTurnDeg : angle;
}

CornerFrame cornerFrame(const double corner[6], const double p1[6], const double p2[6])
{
    CornerFrame frame;
    const Vector3f c = pointXyz(corner);
    const Vector3f a = pointXyz(p1) - c;
    const Vector3f b = pointXyz(p2) - c;
    Vector3f normal = Vector3f::crossProduct(a, b);
    if (normal.length() < kLeastNormalLength)
        return frame;  // collinear legs: no plane, no blend
    normal.normalize();
    Vector3f axis = Vector3f::crossProduct(Vector3f(0, 0, 1), normal);
    // A normal along -Z has no cross product with Z; any horizontal axis turns it over.
    axis = axis.length() < kLeastNormalLength ? Vector3f(1, 0, 0) : axis.normalized();
    const float tiltDeg = float(std::acos(std::clamp(double(normal.z()), -1.0, 1.0)) * kDegreesPerRadian);
    frame.toMachine.translate(c);
    frame.toMachine.rotate(tiltDeg, axis);
    const Matrix4f inverse = frame.toMachine.inverted();
    const double theta1 = angleInTurn(inverse.map(a + c));
    const double theta2 = angleInTurn(inverse.map(b + c));
    frame.angleDeg = theta1 <= theta2 ? theta2 - theta1 : kFullTurnDeg - (theta1 - theta2);
    frame.toMachine.rotate(float(theta1), 0, 0, 1);
    frame.valid = true;
    return frame;
}

bool nearStraightOrReversal(double angleDeg)
{
    for (double stop : {0.0, kHalfTurnDeg, kFullTurnDeg}) {
        if (std::abs(angleDeg - stop) <= kStraightCornerToleranceDeg)
            return true;
    }
    return false;
}

}  // namespace

// Rounds the corner between the window line (start, end) and next with tangent distance d.
// False when the corner cannot be rounded; then nothing is emitted and next is unchanged.
static bool blendCorner(MotionPlanning &planner, const QVector<OutputMoveStruct> &window, const double end[6],
                        OutputMoveStruct &next, double distance, QVector<SmallSegmentStruct> &out)
{
    const OutputMoveStruct &first = window.first();
    double lineVector[kMovePositionCount];
    double nextVector[kMovePositionCount];
    for (int k = 0; k < kMovePositionCount; ++k) {
        lineVector[k] = end[k] - first.startPosition[k];
        nextVector[k] = next.endPosition[k] - next.startPosition[k];
    }
    const double lineLength = lengthXyz(lineVector);
    const double nextLength = lengthXyz(nextVector);
    if (!(distance >= kLeastBlendDistance && distance <= lineLength && distance <= nextLength))
        return false;
    double p1[kMovePositionCount];
    double p2[kMovePositionCount];
    for (int k = 0; k < kMovePositionCount; ++k) {
        p1[k] = first.startPosition[k] + lineVector[k] * (lineLength - distance) / lineLength;
        p2[k] = next.startPosition[k] + nextVector[k] * distance / nextLength;
    }
    const CornerFrame frame = cornerFrame(end, p1, p2);
    if (!frame.valid || nearStraightOrReversal(frame.angleDeg))
        return false;
    const double axisChange[3] = {p2[3] - p1[3], p2[4] - p1[4], p2[5] - p1[5]};
    QVector<OutputMoveStruct> pieces;
    planner.planArcMove(distance, axisChange, frame.angleDeg, window.last().feed, pieces);
    // Without an arc the line would stop at P1 and the next move start at P2: keep the corner.
    if (pieces.isEmpty())
        return false;

    const SmallSegmentStruct line = mergedLine(window, p1);
    if (line.length > 0.0)
        out.append(line);
    for (const OutputMoveStruct &piece : pieces) {
        double start[kMovePositionCount];
        double vector[kMovePositionCount];
        const Vector3f s = frame.toMachine.map(pointXyz(piece.startPosition));
        const Vector3f e = frame.toMachine.map(pointXyz(piece.endPosition));
        for (int k = 0; k < 3; ++k) {
            start[k] = s[k];
            vector[k] = double(e[k]) - double(s[k]);
            start[3 + k] = piece.startPosition[3 + k] + p1[3 + k];
            vector[3 + k] = piece.endPosition[3 + k] - piece.startPosition[3 + k];
        }
        out.append(shapedRecord(line, start, vector));
    }
    std::copy(p2, p2 + kMovePositionCount, next.startPosition);
    return true;
}

// A dwell after the last output when the path turns sharply into the window's first move.
static void appendCornerPause(const MotionPlanning &planner, const QVector<OutputMoveStruct> &window,
                              QVector<SmallSegmentStruct> &out)
{
    if (out.isEmpty() || window.isEmpty() || planner.runFlagOn(PlannerFlagMdi))
        return;
    if (!planner.motionSetting(SettingCornerPause).toBool())
        return;
    const SmallSegmentStruct &last = out.last();
    const OutputMoveStruct &first = window.first();
    const double outgoing[3] = {first.endPosition[0] - first.startPosition[0],
                                first.endPosition[1] - first.startPosition[1],
                                first.endPosition[2] - first.startPosition[2]};
    const double angle = MotionPlanning::pathAngle(last.unitDirection, outgoing);
    if (angle < 0.0 || angle > kHalfTurnDeg - planner.motionSetting(SettingCornerPauseAngle).toDouble())
        return;
    SmallSegmentStruct pause = last;
    pause.moveKind = SegmentDwell;
    std::copy(pause.startPosition, pause.startPosition + kMovePositionCount, pause.endPosition);
    std::fill(pause.unitDirection, pause.unitDirection + kMovePositionCount, 0.0);
    pause.length = 0.0;
    pause.block.words[WordP] = QVariant(planner.motionSetting(SettingCornerPauseTime).toInt());
    out.append(pause);
}

// Every window end point within the shaping error of the chord from the window's start to
// the end of next.
static bool withinShapingError(const MotionPlanning &planner, const QVector<OutputMoveStruct> &window,
                               const OutputMoveStruct &next)
{
    const double *start = window.first().startPosition;
    double chord[kMovePositionCount];
    for (int k = 0; k < kMovePositionCount; ++k)
        chord[k] = next.endPosition[k] - start[k];
    const double errorMm = planner.motionSetting(SettingShapingError).toDouble();
    for (const OutputMoveStruct &record : window) {
        if (MotionPlanning::pointSegmentDistance(record.endPosition, start, chord, kMovePositionCount) > errorMm)
            return false;
    }
    return true;
}

bool MotionPlanning::shapeSmallSegments(const OutputMoveStruct *move, QVector<SmallSegmentStruct> &out)
{
    // Without a move the flag does not matter: the window is released either way.
    return shapeSmallSegments(move, out, move && runFlagOn(PlannerFlagShaping));
}

bool MotionPlanning::shapeSmallSegments(const OutputMoveStruct *move, QVector<SmallSegmentStruct> &out,
                                        bool shaping)
{
    out.clear();
    // A window left from a run with shaping on is released before anything else, never lost.
    if (!shaping || !move) {
        if (!shapeWindow.isEmpty()) {
            out.append(mergedLine(shapeWindow, shapeWindow.last().endPosition));
            shapeWindow.clear();
        }
        if (move)
            out.append(unchangedRecord(*move));
        return !out.isEmpty();
    }
    if (shapeWindow.isEmpty()) {
        if (isStraight(*move) && move->feedMode == FeedPerMinute) {
            shapeWindow.append(*move);
            return false;
        }
        out.append(unchangedRecord(*move));
        return true;
    }
    OutputMoveStruct next = *move;
    const OutputMoveStruct &last = shapeWindow.last();
    for (int k = 0; k < kMovePositionCount; ++k) {
        next.endPosition[k] = last.endPosition[k] + (move->endPosition[k] - move->startPosition[k]);
        next.startPosition[k] = last.endPosition[k];
    }
    return shapeIntoWindow(next, out);
}

// The window is not empty and next continues it: merge, blend or release the window.
bool MotionPlanning::shapeIntoWindow(OutputMoveStruct &next, QVector<SmallSegmentStruct> &out)
{
    const OutputMoveStruct first = shapeWindow.first();
    const bool feedsMatch = std::abs(next.feed - first.feed) < kFeedMatchTolerance ||
                            motionSetting(SettingRtcpFeedMode).toBool() ||
                            motionSetting(SettingFiveAxisFeedMode).toBool();
    // A full window fails the merge test like an end point out of tolerance.
    const bool mergeTested = feedsMatch && isFeedLine(first) && isFeedLine(next) && next.feedMode == FeedPerMinute;
    if (mergeTested && shapeWindow.size() <= motionSetting(SettingLookAheadDepth).toInt() &&
        withinShapingError(*this, shapeWindow, next)) {
        shapeWindow.append(next);
        return false;
    }
    double blendDistance = -1.0;
    if (mergeTested)
        blendDistance = motionSetting(SettingBlendDistance).toDouble();
    else if ((motionSetting(SettingBlendRapidRapid).toBool() && isRapidLine(first) && isRapidLine(next)) ||
             (motionSetting(SettingBlendRapidFeed).toBool() && isRapidLine(first) && isFeedLine(next)) ||
             (motionSetting(SettingBlendFeedRapid).toBool() && isFeedLine(first) && isRapidLine(next)))
        blendDistance = motionSetting(SettingRapidBlendDistance).toDouble();

    const bool blended = blendDistance > 0.0 && isStraight(next) &&
                         blendCorner(*this, shapeWindow, shapeWindow.last().endPosition, next, blendDistance, out);
    if (!blended)
        out.append(mergedLine(shapeWindow, shapeWindow.last().endPosition));
    shapeWindow.clear();
    if (isStraight(next))
        shapeWindow.append(next);
    else
        out.append(unchangedRecord(next));
    appendCornerPause(*this, shapeWindow, out);
    return true;
}
