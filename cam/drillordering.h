#pragma once
// Visiting order of drill holes: rows of equal x or y (optionally serpentine), the nearest-
// neighbour route, or that route improved by 2-opt exchanges. Inputs are left unchanged.
#include "cam/dxfrecords.h"

// Modes: 0 rows along x, 1 rows along y, 2 nearest neighbour, 3 nearest neighbour improved;
// any other mode keeps the order.
QVector<DrillHoleStruct> orderDrillHoles(const QVector<DrillHoleStruct> &holes, int mode,
                                         int start, bool serpentine, double tolerance);

// Rows: holes sorted (stably) by the primary coordinate (x for axis 0, y for axis 1); a row
// goes on while neighbours differ by less than the tolerance, so it is a chain. Each row runs
// by the secondary coordinate; with serpentine every second row runs backwards.
QVector<DrillHoleStruct> zigzagOrder(const QVector<DrillHoleStruct> &holes, double tolerance,
                                     int axis, bool serpentine);
// The pairwise row comparison: by primary coordinate when the two lie more than the tolerance
// apart, else by the secondary. Not transitive, so no sort uses it.
bool rowOrderLess(const DrillHoleStruct &a, const DrillHoleStruct &b, int axis, double tolerance);
QVector<DrillHoleStruct> nearestNeighbourOrder(const QVector<DrillHoleStruct> &holes, int start);
// 2-opt passes keeping the first and last hole; an exchange stays only when it shortens the
// whole route.
QVector<DrillHoleStruct> improveDrillRoute(const QVector<DrillHoleStruct> &route, int passes);
