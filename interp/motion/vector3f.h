#pragma once
// A single-precision 3D vector for the tool-direction and corner-plane geometry. Sums,
// differences, cross and dot products stay in float, term by term in the order x, y, z; the
// length and the unit vector are taken in double and rounded once, so that very short vectors
// keep their digits. A vector whose squared length is within 1e-12 of 1 counts as a unit
// vector already and is left as it is; one within 1e-12 of 0 has no direction.
#include <cmath>

class Vector3f {
public:
    constexpr Vector3f() = default;
    constexpr Vector3f(float x, float y, float z) : v{x, y, z} {}

    float x() const { return v[0]; }
    float y() const { return v[1]; }
    float z() const { return v[2]; }
    float operator[](int i) const { return v[i]; }

    double squaredLength() const
    {
        return double(v[0]) * double(v[0]) + double(v[1]) * double(v[1]) + double(v[2]) * double(v[2]);
    }
    float length() const { return float(std::sqrt(squaredLength())); }

    Vector3f normalized() const
    {
        const double squared = squaredLength();
        if (std::abs(squared - 1.0) <= kUnitTolerance)
            return *this;
        if (std::abs(squared) <= kUnitTolerance)
            return Vector3f();
        const double length = std::sqrt(squared);
        return Vector3f(float(double(v[0]) / length), float(double(v[1]) / length), float(double(v[2]) / length));
    }
    void normalize()
    {
        const double squared = squaredLength();
        if (std::abs(squared - 1.0) <= kUnitTolerance || std::abs(squared) <= kUnitTolerance)
            return;
        *this = normalized();
    }

    static Vector3f crossProduct(const Vector3f &a, const Vector3f &b)
    {
        return Vector3f(a.v[1] * b.v[2] - a.v[2] * b.v[1], a.v[2] * b.v[0] - a.v[0] * b.v[2],
                        a.v[0] * b.v[1] - a.v[1] * b.v[0]);
    }
    static float dotProduct(const Vector3f &a, const Vector3f &b)
    {
        return a.v[0] * b.v[0] + a.v[1] * b.v[1] + a.v[2] * b.v[2];
    }

    friend Vector3f operator+(const Vector3f &a, const Vector3f &b)
    {
        return Vector3f(a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2]);
    }
    friend Vector3f operator-(const Vector3f &a, const Vector3f &b)
    {
        return Vector3f(a.v[0] - b.v[0], a.v[1] - b.v[1], a.v[2] - b.v[2]);
    }

private:
    static constexpr double kUnitTolerance = 1e-12;  // of the squared length

    float v[3] = {0.0f, 0.0f, 0.0f};
};
