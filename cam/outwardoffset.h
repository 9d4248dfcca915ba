#pragma once
// Outward offsets of a closed contour: the Minkowski sum of its polygon with a regular 32-gon
// standing for the cutter's disc, computed exactly and rounded once to single precision.
#include <QVector3D>
#include <QVector>

// The grown outline followed, in the same list, by the holes the growth closes off; closed.
// Empty, with a message, for two points or fewer and for a contour that is not simple; empty
// for d = 0 or not finite. A negative d grows by |d|; a clockwise contour is first turned
// counterclockwise.
QVector<QVector3D> offsetOutward(const QVector<QVector3D> &contour, double d);

// The outer boundary of the same sum alone, closed: the area a cutter of radius d keeps off
// around an island. Empty when offsetOutward would be.
QVector<QVector3D> grownOuterBoundary(const QVector<QVector3D> &contour, double d);
