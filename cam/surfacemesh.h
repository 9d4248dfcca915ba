#pragma once
// The measured workpiece surface: probed points triangulated over the plane, one
// process-wide surface, and the height query of surface following.
#include <QString>
#include <QVector3D>
#include <QVector>

// Replaces the surface by the triangulation of the points over XY; where several points
// share an exact (x, y) the first one gives the height. Fewer than three points, or points
// on one line, give a surface without triangles.
void buildSurfaceMesh(const QVector<QVector3D> &points);

// Reads "x,y,z" lines and rebuilds the surface from them. 1 after a rebuild (also when no
// line was usable), 0 when the file cannot be read; the surface is then left as it was.
int bulidMeshFromFile(const QString &path);

// Height of the measured surface below (x, y), searched straight down from height z. With
// no surface the height is 0.0. Outside the probed area the height of the nearest point of
// the area's border is used (interpolated along the border edge) and one warning is logged
// per program run.
double surfaceHeightAt(double x, double y, double z);

// A program run starts: the next query outside the area warns again.
void resetSurfaceOutsideWarning();

// Triangles of the current surface (for inspection).
int measuredSurfaceFaceCount();
