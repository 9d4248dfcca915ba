#pragma once
// A single-precision 4x4 transform built from translations and rotations, for the rotation
// frames, the rotary-axis orientations and the corner planes. Each translate or rotate
// multiplies the matrix built so far on the right, so a mapped point goes through the last
// step first. Angles are in degrees.
//
// The matrix remembers which kinds of step built it (none, translations, rotations about Z
// only, any rotation) and skips the terms those steps leave at exactly 0 or 1. Its results,
// signed zeros included, are bit for bit those of QMatrix4x4, which this level used before and
// which the process of the interpreter need not load: the planner's corner arcs and the
// decomposed angles stay what they were. Rotations by multiples of 90 degrees use exact sines
// and cosines, and rotations about a coordinate axis touch only the two columns they turn.
#include "interp/motion/vector3f.h"

class Matrix4f {
public:
    Matrix4f();  // the identity

    // Row, column.
    float operator()(int row, int column) const { return m[column][row]; }

    void translate(float x, float y, float z);
    void translate(const Vector3f &offset) { translate(offset.x(), offset.y(), offset.z()); }
    // About the axis (x, y, z), which need not be of unit length; a zero angle changes nothing.
    void rotate(float angleDegrees, float x, float y, float z);
    void rotate(float angleDegrees, const Vector3f &axis) { rotate(angleDegrees, axis.x(), axis.y(), axis.z()); }

    // The inverse of a matrix made of translations and rotations: the transposed rotation and
    // the translation turned back.
    Matrix4f inverted() const;

    // The point (w = 1) and the direction (w = 0) through the matrix.
    Vector3f map(const Vector3f &point) const;
    Vector3f mapVector(const Vector3f &vector) const;

private:
    // The kinds of step applied so far.
    enum StepKind : unsigned {
        kIdentity = 0,
        kTranslated = 1,
        kTurnedAboutZ = 4,
        kTurned = 8,
    };

    bool turned() const { return (steps & (kTurnedAboutZ | kTurned)) != 0; }
    // Right-multiplies by a rotation about a coordinate axis: the columns `first` and `second`
    // become first*c + second*s and second*c - first*s.
    void turnColumns(int first, int second, float cosine, float sine);
    void multiplyRight(const float rotation[4][4]);

    float m[4][4];  // m[column][row]
    unsigned steps = kIdentity;
};
