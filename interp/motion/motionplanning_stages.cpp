// Interim shaping and spline stages of the small-segment buffer. The shaping window (merging,
// corner blends, corner pauses) and the B-spline channels are not in place yet: every move
// leaves the shaping stage unchanged as one record, and a spline curve is planned along its
// control polygon, i.e. each record as the straight line it would be planned as anyway.
#include "interp/motion/motionplanning.h"

bool MotionPlanning::shapeSmallSegments(const OutputMoveStruct *move, QVector<SmallSegmentStruct> &out)
{
    out.clear();
    if (!move)
        return false;
    SmallSegmentStruct record = smallSegmentFromMove(*move);
    for (int k = 0; k < kMovePositionCount; ++k)
        record.endPosition[k] = move->endPosition[k] - move->startPosition[k];
    record.block.displayLine = record.block.line;
    record.block.displayPosition = record.block.position;
    fillSegmentDirection(record);
    out.append(record);
    return true;
}

// The record carries its line subtype in motionCode and its line feed in feed.
int MotionPlanning::splineInterpolateBlock(SmallSegmentStruct &record)
{
    splineRestart = false;
    splineRecord = record;
    return planLineMove(record.motionCode, record.startPosition, record.endPosition, record.feed, record.block);
}

int MotionPlanning::finishSplineCurve()
{
    splineRestart = true;
    splineRecord.length = 0.0;
    return LinePlanDone;
}
