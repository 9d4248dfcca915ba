#pragma once
// Split of a closed contour into y-monotone pieces, so that every horizontal line meets a
// piece in one interval.
#include <QVector3D>
#include <QVector>

// Each piece closed, in the order the partition yields them. Empty for two points or fewer;
// empty, with a message, for a contour that is not simple. A clockwise contour is first turned
// counterclockwise.
QVector<QVector<QVector3D>> partitionMonotone(const QVector<QVector3D> &contour);
