#pragma once
// Rotation frames of the tilted working plane and the G68 rotation: 4x4 single-precision
// transforms built as T(c)*Rz(alpha)*Rx(beta)*Rz(gamma), angles in degrees. Each rotate or
// translate multiplies the matrix built so far on the right, so a point goes first through
// Rz(gamma), then Rx(beta), Rz(alpha), then c is added.
#include "interp/motion/matrix4f.h"

// M = T(c)*Rz(alpha)*Rx(beta)*Rz(gamma).
Matrix4f rotationFrame(const double anglesDegrees[3], const double centre[3]);
// M^-1 = Rz(-gamma)*Rx(-beta)*Rz(-alpha)*T(-c).
Matrix4f inverseRotationFrame(const double anglesDegrees[3], const double centre[3]);

// X, Y, Z of point through m in single precision; A, B, C unchanged.
void mapPointXyz(const Matrix4f &m, double point[6]);
// X, Y, Z of point through the frame M (or M^-1 with inverse) in double precision, so that
// positions far from the origin keep their micrometres; A, B, C unchanged.
void mapThroughRotationFrame(const double anglesDegrees[3], const double centre[3], bool inverse,
                             double point[6]);
// The in-plane rotation (G68) turns points about its centre: p' = c + R (p - c), so the centre
// stays where it is. (The tilted plane's centre is the origin of its frame: M above.)
void mapAboutRotationCentre(const double anglesDegrees[3], const double centre[3], double point[6]);

// The orientation of the rotary axes of a configuration (0 to 18) at the machine values of
// A, B and C (degrees); the identity for a configuration without a table entry.
Matrix4f rotaryAxesOrientation(int rotaryAxisConfig, double a, double b, double c);
// True for the configurations whose angles are also written into I, J and K.
bool rotaryConfigWritesIjk(int rotaryAxisConfig);

// Angles alpha, beta, gamma (degrees) with Rz(alpha)*Rx(beta)*Rz(gamma) = the rotation part of
// m; alpha and gamma in [-180, 180), beta in [0, 180]. At beta 0 or 180 gamma is 0.
void decomposeEulerZXZ(const Matrix4f &m, double anglesDegrees[3]);
