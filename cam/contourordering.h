#pragma once
// Contours in a short-travel order from a start contour (greedy, then swap passes), each
// entered from its nearer end; and the split of a path at its corners with headings in z.
#include "cam/dxfrecords.h"

// Empty for an empty list or a start out of range; contours without points are dropped, and
// so is the start contour when it has none. Each result contour's endPoints holds its first and
// last point. A swap is taken only when it shortens the travel by more than the margin.
QVector<ContourStruct> orderContours(const QVector<ContourStruct> &contours, int start,
                                     double margin);
QVector<QVector<QVector3D>> orderPointLists(const QVector<QVector<QVector3D>> &lists, int start,
                                            double margin);

// Pieces of the path split where its heading turns by more than the threshold (degrees). Each
// point's z becomes the heading (0 to 360 degrees) of the step leaving it, the last point of a
// piece that of the step reaching it; a new piece starts at the corner point, so every step of
// the path lies in one piece.
QVector<QVector<QVector3D>> splitAtCorners(const QVector<QVector3D> &points, float thresholdDeg);
