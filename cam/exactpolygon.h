#pragma once
// Exact polygons of the region, offset and pocket geometry on CGAL's exact-constructions
// kernel. Only the geometry units that compile CGAL include this header; the rest of the
// program reaches them through their point-list headers.
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Polygon_2.h>
#include <CGAL/Polygon_with_holes_2.h>

#include "cam/contourchaining.h"

#include <QVector3D>
#include <QVector>
#include <vector>

using ExactKernel = CGAL::Epeck;
using CgalPoint = ExactKernel::Point_2;
using CgalPolygon = CGAL::Polygon_2<ExactKernel, std::vector<CgalPoint>>;
using CgalPolygonWithHoles = CGAL::Polygon_with_holes_2<ExactKernel, std::vector<CgalPoint>>;
using CgalSegment = ExactKernel::Segment_2;

// Each point's single-precision x and y, widened exactly; z is dropped.
CgalPolygon toExactPolygon(const QVector<QVector3D> &points);
// Each exact vertex rounded to double and then to single precision, z = 0.
QVector3D toPoint3D(const CgalPoint &point);
QVector<QVector3D> toPointList(const CgalPolygon &polygon);
// A copy of the first point appended when the last lies farther than the tolerance (planar).
void closePointList(QVector<QVector3D> &points, double tolerance);
// The last point dropped once when it lies closer than the tolerance to the first (planar).
QVector<QVector3D> openPointList(const QVector<QVector3D> &points, double tolerance);

// All vertices after the first in reverse order: the other orientation, same first vertex.
void reverseAfterFirst(CgalPolygon &polygon);
// Simple in CGAL's sense (no repeated vertex, edges meet only at shared ends), with at least
// three vertices; a CGAL failure counts as not simple.
bool isSimplePolygon(const CgalPolygon &polygon);
// A simple polygon turned counterclockwise; false (and unchanged) when it is not simple.
bool makeCounterclockwise(CgalPolygon &polygon);

// Erases cyclically adjacent vertices closer than the tolerance, comparing rounded doubles;
// the last vertex is compared with the first. A single vertex ends empty; with keepAtLeast
// the cleaning stops once that many vertices remain.
void removeRedundantVertices(CgalPolygon &polygon, double tolerance, size_t keepAtLeast = 0);
// The face preparations of the polygon set: cleaned at 1e-12, simple, at least three
// vertices left, outer boundaries counterclockwise and holes clockwise.
bool prepareOuterBoundary(CgalPolygon &polygon);
bool prepareHoleBoundary(CgalPolygon &polygon);
void setPolygonOrientation(CgalPolygon &polygon, bool counterclockwise);

// Regular polygon about the origin; the first vertex is (radius, 0).
CgalPolygon makeCirclePolygon(double radius, int count, bool clockwise);
CgalPolygon makeCirclePolygon(double radius, int count);

// Closed regions (arrangement and polygon set). The union of the bounded faces that the
// segments enclose, each face prepared as above; a face the set would not accept is skipped.
std::vector<CgalPolygonWithHoles> facesToPolygons(const std::vector<CgalSegment> &segments);
// Each outer boundary with vertices as a closed list; holes are not converted.
QVector<QVector<QVector3D>> outerBoundariesToPointLists(
    const std::vector<CgalPolygonWithHoles> &polygons);
// The inner boundary cycles (three vertices or more) of every bounded face: the islands.
std::vector<CgalPolygon> faceHoleBoundaries(const std::vector<CgalSegment> &segments);
// The largest outer polygon minus every hole; empty, with a message, on failure.
CgalPolygonWithHoles outerMinusHoles(const std::vector<CgalPolygon> &outers,
                                     const std::vector<CgalPolygon> &holes);
// One polygon: every hole joined to the outer boundary by a keyhole B, M, hole, M, B, where M
// is the hole's rightmost vertex and B the outer vertex nearest to it.
CgalPolygon spliceHolesIntoOuter(const CgalPolygonWithHoles &polygon);
QVector<QVector<QVector3D>> polygonsToPointLists(const std::vector<CgalPolygon> &polygons,
                                                 double tolerance);
std::vector<CgalSegment> toCgalSegments(const std::vector<ExactSegment> &segments);
