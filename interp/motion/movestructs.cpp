/*
 * Supplies the in-plane geometry for cutter-radius compensation: fillCompLine stores a move's line
 * or circle in the move itself, and compGeometryOf copies it out with the end points. The copy
 * computes nothing, so the move must have been filled first.
 */
#include "interp/motion/movestructs.h"

void fillCompLine(BlockMoveStruct &move)
{
    if (move.moveKind == MoveStraight) {
        GeoLine line;
        lineThroughPoints({move.startPosition[0], move.startPosition[1]},
                          {move.endPosition[0], move.endPosition[1]}, &line);
        move.compLine[0] = line.a;
        move.compLine[1] = line.b;
        move.compLine[2] = line.c;
        return;
    }
    // A move of another kind keeps the compLine it had, zeros in a fresh record.
    if (move.moveKind == MoveArc) {
        move.compLine[0] = move.arcCentre[0];
        move.compLine[1] = move.arcCentre[1];
        // A G3 arc of radius 5 stores -5, a G2 arc 5.
        move.compLine[2] = move.motionCode != ArcClockwise ? -move.arcRadius : move.arcRadius;
    }
}

CompMoveGeometry compGeometryOf(const BlockMoveStruct &move)
{
    CompMoveGeometry geometry;
    geometry.moveKind = move.moveKind;
    geometry.start = {move.startPosition[0], move.startPosition[1]};
    geometry.end = {move.endPosition[0], move.endPosition[1]};
    for (int i = 0; i < 3; ++i)
        geometry.compLine[i] = move.compLine[i];
    return geometry;
}
