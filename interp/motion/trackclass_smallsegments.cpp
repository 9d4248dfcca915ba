// The end of every block: released moves become planned lines and queued non-motion
// segments. Non-motion segments are framed by what the controller needs around them:
//
//   feed moves ... | flush shaping | 4 5 6 (one run of actions) | marker 2 | sync wait
//   feed moves ... | sync wait | 13 / 14 / 18 / 20 / program stop | sync wait
//   feed moves ... | 2, dwell, 15, 16, 17 queued in line with the motion
//
// A sync wait releases the whole queue and blocks until the consumer has carried it out, so
// an action never overtakes the motion before it and the motion after it never starts early.
#include "interp/motion/trackclass.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace {

// Families that share one block marker; path moves and the other types are each their own.
int runFamilyOf(const SmallSegmentStruct &record)
{
    if (record.isPathMove())
        return -1;
    const SyncFamily family = syncFamilyOf(record);
    if (family == SyncFamily::Auxiliary || family == SyncFamily::HomingGroup)
        return static_cast<int>(family);
    return -2 - record.moveKind;
}

// Synchronous outputs and the tool-length change are queued in line but still want the
// shaping window flushed first when their record asks for it.
bool flushesShapingFirst(const SmallSegmentStruct &record)
{
    const int kind = record.moveKind;
    return kind == SegmentSyncOutput || kind == SegmentSyncOutputRepeat || kind == SegmentToolLength;
}

bool sharesMarker(const SmallSegmentStruct &record)
{
    const int family = runFamilyOf(record);
    return family == static_cast<int>(SyncFamily::Auxiliary) || family == static_cast<int>(SyncFamily::HomingGroup);
}

double movedSum(const OutputMoveStruct &move)
{
    double sum = 0.0;
    for (int k = 0; k < kMovePositionCount; ++k)
        sum += std::abs(move.endPosition[k] - move.startPosition[k]);
    return sum;
}

}  // namespace

int TrackClass::addLinearMove(int count, OutputMoveStruct *moves)
{
    PlanningSwitches switches;
    if (planningActive) {
        std::lock_guard<std::mutex> lock(paramMutex);
        switches = planningSwitchesLocked();
    }
    return addLinearMove(count, moves, switches);
}

int TrackClass::addLinearMove(int count, OutputMoveStruct *moves, const PlanningSwitches &switches)
{
    smallSegments.clear();
    if (!planningActive)
        return searchResumePoint(count, moves);
    const int gated = gateMoves(count, moves, switches.shaping);
    if (gated != LinePlanDone)
        return gated;
    return queueSmallSegments(switches.spline);
}

// Planning is active: moves go through the shaping stage, non-motion moves after a flush of it.
int TrackClass::gateMoves(int count, OutputMoveStruct *moves, bool shaping)
{
    QVector<SmallSegmentStruct> &shaped = shapedRecords;
    for (int i = 0; i < count; ++i) {
        OutputMoveStruct &move = moves[i];
        // Only the first move planned asks for the first planned line.
        const int firstLine = planningWasActive ? 0 : motionSetting(SettingFirstPlannedLine).toInt();
        if (firstLine > 0) {
            // Planning has just begun at the start line: the run re-enters from here.
            resumeBlock = (resumeSearchActive && resumeLine < firstLine) ? resumeCandidateBlock : move.block;
            resumeFound = true;
            return kPlanningResumes;
        }
        planningWasActive = true;
        if (move.isPathMove()) {
            toMachineAxes(move.startPosition, move.startPosition, move.planeIndex);
            toMachineAxes(move.endPosition, move.endPosition, move.planeIndex);
            if (movedSum(move) >= kLeastSmallSegmentSum && shapeSmallSegments(&move, shaped, shaping))
                appendSmallSegments(smallSegments, std::move(shaped));
            continue;
        }
        if (shapeSmallSegments(nullptr, shaped, shaping))
            appendSmallSegments(smallSegments, std::move(shaped));
        if (move.moveKind != SegmentDwell) {
            move.block.displayLine = move.block.line;
            move.block.displayPosition = move.block.position;
        }
        SmallSegmentStruct record = smallSegmentFromMove(move);
        record.flushBefore = 0;  // the window was flushed just above
        smallSegments.append(std::move(record));
    }
    return LinePlanDone;
}

// Planning is not active: with a resume search running, find the move nearest the resume point.
int TrackClass::searchResumePoint(int count, const OutputMoveStruct *moves)
{
    setRunFlag(PlannerFlagStartAtLine, false);
    planningWasActive = false;
    if (!resumeSearchActive)
        return LinePlanDone;
    for (int i = 0; i < count; ++i) {
        const OutputMoveStruct &move = moves[i];
        if (!move.isPathMove())
            continue;
        const double vector[2] = {move.endPosition[0] - move.startPosition[0],
                                  move.endPosition[1] - move.startPosition[1]};
        const double distance = pointSegmentDistance(resumePoint, move.startPosition, vector, 2);
        if (!(distance < resumeBestDistance))
            continue;
        if (distance < kResumeHitDistance) {
            resumeBlock = move.block;
            resumeFound = true;
            return kPlanningResumes;
        }
        resumeCandidateBlock = move.block;
        resumeBestDistance = distance;
    }
    return LinePlanDone;
}

int TrackClass::queueSmallSegments(bool spline)
{
    for (int u = 0; u < smallSegments.size(); ++u) {
        const int result =
            smallSegments[u].isPathMove() ? planPathRecord(smallSegments[u], spline) : queueNonMotionRecord(u);
        if (result != LinePlanDone)
            return result;
    }
    return LinePlanDone;
}

int TrackClass::flushShapingAsLines()
{
    QVector<SmallSegmentStruct> shaped;
    if (!shapeSmallSegments(nullptr, shaped))
        return LinePlanDone;
    return planShapedSegments(shaped, false);
}

int TrackClass::submitRecord(int segmentType, const SmallSegmentStruct &record)
{
    double start[kMovePositionCount];
    double vector[kMovePositionCount];
    for (int k = 0; k < kMovePositionCount; ++k)
        vector[k] = record.endPosition[k] - record.startPosition[k];
    toMachineAxes(start, record.startPosition, record.planeIndex);
    toMachineAxes(vector, vector, record.planeIndex);
    if (runFlagOn(PlannerFlagTerminated))
        return LinePlanTerminated;
    return submitSegment(segmentType, start, vector, record.block);
}

int TrackClass::queueNonMotionRecord(int index)
{
    const SmallSegmentStruct record = smallSegments[index];
    if (runFlagOn(PlannerFlagSpline) && !splineRestart) {
        const int finished = finishSplineCurve();
        if (finished != LinePlanDone)
            return finished;
    }
    const int family = runFamilyOf(record);
    const bool startsRun = index == 0 || runFamilyOf(smallSegments[index - 1]) != family;
    const bool endsRun = index + 1 == smallSegments.size() || runFamilyOf(smallSegments[index + 1]) != family;
    const bool synchronised = syncFamilyOf(record) == SyncFamily::Synchronised;
    const bool flushFlag = record.flushBefore != 0;

    int result = LinePlanDone;
    if (synchronised)
        result = flushSmallSegments(flushFlag);
    else if (flushFlag && (sharesMarker(record) ? startsRun : flushesShapingFirst(record)))
        result = flushShapingAsLines();
    if (result != LinePlanDone)
        return result;

    result = submitRecord(record.moveKind, record);
    if (result != LinePlanDone)
        return result;

    if (synchronised)
        return flushSmallSegments(flushFlag);
    if (sharesMarker(record) && endsRun) {
        result = submitRecord(SegmentBlockMarker, record);
        if (result != LinePlanDone)
            return result;
        return flushSmallSegments(false);
    }
    return LinePlanDone;
}

// A straight record or an arc piece, planned as a line or through the spline stage.
int TrackClass::planPathRecord(SmallSegmentStruct &record, bool spline)
{
    int subtype = SubtypeFeed;
    double feed = record.feed;
    if (record.moveKind == MoveStraight) {
        subtype = record.motionCode;
        if (record.feedMode == FeedInverseTime)
            feed *= record.length;
        record.block.feedRate = feed;
    }
    if (!spline)
        return planLineMove(subtype, record.startPosition, record.endPosition, feed, record.block);
    record.motionCode = subtype;
    record.feed = feed;
    return splineInterpolateBlock(record);
}
