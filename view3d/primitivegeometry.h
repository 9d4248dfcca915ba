#pragma once
// Vertex lists of the generated figures of the 3D view: the wire box and the point lattice.
#include <QVector>

namespace primitivegeometry {

constexpr int kBoxFaces = 6;
constexpr int kBoxFaceCorners = 4;
// The most points a lattice may have; a larger one is not drawn.
constexpr int kMaxGridPoints = 4000000;

// 24 corners (x, y, z), four per face in the order z min, z max, x min, x max, y min, y max,
// each face's corners following one another around it.
QVector<float> boxCorners(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax);

// Points on the faces of the box from corner 0 to corner 1 by `step`, interleaved position and
// colour (six floats per point): X-end points yellow, Y-end points red, Z-end points green.
// Empty for a step that is not positive and for counts that are not finite or too large.
QVector<float> pointGrid(float x0, float y0, float z0, float x1, float y1, float z1, float step);

} // namespace primitivegeometry
