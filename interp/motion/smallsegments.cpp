/*
 * Prepares released moves for line planning: copies a move into a small-segment record, derives
 * its length and direction, and sorts non-motion records by the waiting they need.
 */
#include "interp/motion/smallsegments.h"

#include "param/parselist.h"

#include <cmath>

SmallSegmentStruct smallSegmentFromMove(const OutputMoveStruct &move)
{
    return SmallSegmentStruct(move);
}

void fillSegmentDirection(SmallSegmentStruct &record)
{
    double sum = 0.0;
    // All six axes count alike: a vector of 3 and 4 in the first two slots gives length 5 and
    // direction 0.6, 0.8.
    for (double v : record.endPosition)
        sum += v * v;
    record.length = std::sqrt(sum);
    for (int k = 0; k < kMovePositionCount; ++k)
        record.unitDirection[k] = record.length > 0.0 ? record.endPosition[k] / record.length : 0.0;
}

double dwellSecondsOf(const PARSEBLOCK &block)
{
    return block.words[WordP].toDouble();
}

SyncFamily syncFamilyOf(const OutputMoveStruct &record)
{
    const int kind = record.moveKind;
    if (kind >= SegmentSpindle && kind <= SegmentLubrication)
        return SyncFamily::Auxiliary;
    if (kind >= SegmentHomeGroupX && kind <= SegmentHomeGroupC)
        return SyncFamily::HomingGroup;
    if (kind == SegmentHoming || kind == SegmentProbe || kind == SegmentWorkOffset || kind == SegmentLocalShift)
        return SyncFamily::Synchronised;
    // A dwell of no time is a program stop: the controller must have finished first.
    if (kind == SegmentDwell && !(dwellSecondsOf(record.block) > 0.0))
        return SyncFamily::Synchronised;
    // Reached by a dwell with P above 0 and by every kind not matched above.
    return SyncFamily::Plain;
}
