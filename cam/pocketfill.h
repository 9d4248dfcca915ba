#pragma once
// Zig-zag fill of a y-monotone region: horizontal lines a fixed spacing apart, alternately
// left to right and right to left, each joined to the next along the region's outline, and
// one pass round the whole outline at the end. Scan work is in single and double precision
// with the tolerance 0.001.
#include <QVector3D>
#include <QVector>

// The polyline with its crossings of the line y = y0 inserted as vertices, closed.
QVector<QVector3D> clipPolylineAt(const QVector<QVector3D> &polyline, double y0, double tolerance);

// The shorter walk along the outline (forward on a tie) from the vertex nearest to A to the
// vertex nearest to B, its ends replaced by A and B; empty for an empty outline.
QVector<QVector3D> boundaryPathBetween(const QVector<QVector3D> &outline, const QVector3D &a,
                                       const QVector3D &b);

// One path: the scan lines at yMin, yMin + spacing, ... (each at its own height) joined along
// the outline, then the outline once round. A line meeting the outline at other than two
// points writes "xxxx" and the count to standard output and is cut from its leftmost to its
// rightmost crossing. Empty for two points or fewer and for a spacing that is not positive.
QVector<QVector3D> zigzagPocketFill(const QVector<QVector3D> &region, double spacing);
