#pragma once
// Turns captured DXF entities into point lists: arcs, circles and ellipses by angle steps,
// bulged polylines by arcs, splines by B-spline samples or their fit points, four-corner
// entities by their corners. Pure functions; steps in degrees, ellipse parameters in radians.
// Malformed entities (a spline whose knots do not fit its control points, a step count beyond
// any drawing's need) give no points rather than reading out of range.
#include "cam/dxfrecords.h"

#include <QVector3D>
#include <QVector>

QVector<QVector3D> tessellateArc(const DL_ArcData &arc, double stepDeg);
// A closed ring from angle 0; its last point is an exact copy of its first.
QVector<QVector3D> tessellateCircle(const DL_CircleData &circle, double stepDeg);
// In single precision like the view; a whole ellipse ends exactly on its first point.
QVector<QVector3D> tessellateEllipse(const DL_EllipseData &ellipse, double stepDeg);
QVector<QVector3D> tessellateBulgePolyline(const DxfPolylineStruct &polyline, double stepDeg);
QVector<QVector3D> tessellateSpline(const DxfSplineStruct &spline, int steps);
QVector<QVector3D> tessellateQuad(const DL_TraceData &quad, bool closed, double tolerance);

// The counter-clockwise arc through a polyline segment of the given bulge (never 0).
DL_ArcData bulgeToArc(double x1, double y1, double x2, double y2, double z, double bulge);
// Angle of (dx, dy) in degrees in (0, 360]; a vector straight along +x gives 360.
double vectorAngle(double dx, double dy);
// Basis function `index` (0 .. degree) of span `span` at u; degree at most 19, and the
// knot vector must cover span - degree + 1 .. span + degree.
double bsplineBasis(int span, int index, int degree, double u, const QVector<double> &knots);
double bsplineBasisForward(int span, int index, int degree, double u, const QVector<double> &knots);
QVector<QVector3D> copyPointList(const QVector<QVector3D> &points);

// Step count of a sweep: ceil(sweep / step), 1 when that is not a positive 32-bit integer.
int tessellationSpans(double sweepOverStep);
