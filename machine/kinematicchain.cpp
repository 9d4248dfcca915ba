#include "machine/kinematicchain.h"

#include <cmath>

namespace {

// Where the angle of one rotation step comes from.
enum class Angle : unsigned char {
    A, B, C,
    MinusAlpha1, MinusAlpha2, MinusBeta1, MinusBeta2,
    Alpha1MinusBeta1, Alpha1MinusBeta2, Alpha2MinusBeta2,
};
enum class Axis : unsigned char { X, Y, Z };

struct Step {
    Axis axis;
    Angle angle;
};
// A product of three rotations, outermost first: R = R0 * R1 * R2.
struct Product {
    Step step[3];
};

// How a configuration's chain is put together (closed forms, q the tool tip, p the joints,
// h the arm vector S - t - L ez):
//   Table:        q = Ro (p - t) - o
//   Head:         q = p - o + Ro h
//   TableHead:    q = Ro [p + Ri h] - o
//   DoubleHead:   q = p - o + Ro [P + Ri h]
//   DoubleTable:  q = Ro [Ri (p - t) - P] - o
enum class Shape : unsigned char { Table, Head, TableHead, DoubleHead, DoubleTable };

struct Chain {
    Shape shape;
    Product outer;
    Product inner;
};

using A = Angle;
constexpr Axis X = Axis::X, Y = Axis::Y, Z = Axis::Z;
// The inner product of the shapes that have none; never applied.
constexpr Product kNone = {{{X, A::A}, {X, A::A}, {X, A::A}}};

const Chain kChains[kRotaryChainCount] = {
    {Shape::Table, {{{X, A::A}, {Y, A::MinusAlpha1}, {Z, A::MinusAlpha2}}}, kNone},
    {Shape::Head, {{{Z, A::MinusAlpha2}, {Y, A::MinusAlpha1}, {X, A::A}}}, kNone},
    {Shape::Table, {{{Y, A::B}, {X, A::MinusAlpha1}, {Z, A::MinusAlpha2}}}, kNone},
    {Shape::Head, {{{Z, A::MinusAlpha2}, {X, A::MinusAlpha1}, {Y, A::B}}}, kNone},
    {Shape::Table, {{{Y, A::A}, {X, A::MinusAlpha1}, {Z, A::MinusAlpha2}}}, kNone},
    {Shape::Head, {{{Z, A::MinusAlpha2}, {X, A::MinusAlpha1}, {Y, A::A}}}, kNone},
    {Shape::TableHead, {{{Y, A::B}, {X, A::MinusAlpha1}, {Z, A::MinusAlpha2}}},
     {{{Z, A::MinusBeta2}, {Y, A::MinusBeta1}, {X, A::A}}}},
    {Shape::TableHead, {{{X, A::A}, {Y, A::MinusAlpha1}, {Z, A::MinusAlpha2}}},
     {{{Z, A::MinusBeta2}, {X, A::MinusBeta1}, {Y, A::B}}}},
    {Shape::TableHead, {{{Z, A::C}, {X, A::MinusAlpha1}, {Y, A::MinusAlpha2}}},
     {{{Z, A::MinusBeta2}, {Y, A::MinusBeta1}, {X, A::A}}}},
    {Shape::TableHead, {{{Z, A::C}, {X, A::MinusAlpha1}, {Y, A::MinusAlpha2}}},
     {{{Z, A::MinusBeta2}, {X, A::MinusBeta1}, {Y, A::B}}}},
    {Shape::DoubleHead, {{{Z, A::MinusAlpha2}, {Y, A::MinusAlpha1}, {X, A::A}}},
     {{{Z, A::MinusBeta2}, {X, A::MinusBeta1}, {Y, A::B}}}},
    {Shape::DoubleHead, {{{Z, A::MinusAlpha2}, {X, A::MinusAlpha1}, {Y, A::B}}},
     {{{Z, A::MinusBeta2}, {Y, A::MinusBeta1}, {X, A::A}}}},
    {Shape::DoubleHead, {{{Y, A::MinusAlpha2}, {X, A::MinusAlpha1}, {Z, A::C}}},
     {{{Z, A::MinusBeta2}, {Y, A::MinusBeta1}, {X, A::A}}}},
    // The B head of this configuration is corrected about X by alpha1 - beta1.
    {Shape::DoubleHead, {{{Y, A::MinusAlpha2}, {X, A::MinusAlpha1}, {Z, A::C}}},
     {{{Z, A::MinusBeta2}, {X, A::Alpha1MinusBeta1}, {Y, A::B}}}},
    {Shape::DoubleTable, {{{Z, A::C}, {X, A::MinusBeta1}, {Y, A::Alpha1MinusBeta2}}},
     {{{X, A::A}, {Y, A::MinusAlpha1}, {Z, A::MinusAlpha2}}}},
    {Shape::DoubleTable, {{{Z, A::C}, {X, A::Alpha1MinusBeta1}, {Y, A::MinusBeta2}}},
     {{{Y, A::B}, {X, A::MinusAlpha1}, {Z, A::MinusAlpha2}}}},
    {Shape::DoubleTable, {{{Y, A::B}, {X, A::MinusBeta1}, {Z, A::Alpha2MinusBeta2}}},
     {{{X, A::A}, {Y, A::MinusAlpha1}, {Z, A::MinusAlpha2}}}},
    {Shape::DoubleTable, {{{X, A::A}, {Y, A::MinusBeta1}, {Z, A::Alpha2MinusBeta2}}},
     {{{Y, A::B}, {X, A::MinusAlpha1}, {Z, A::MinusAlpha2}}}},
    {Shape::DoubleTable, {{{X, A::A}, {X, A::MinusBeta1}, {Y, A::MinusBeta2}}},
     {{{Z, A::C}, {X, A::MinusAlpha1}, {Z, A::MinusAlpha2}}}},
};

struct Vec {
    float x, y, z;
};

Vec operator+(Vec u, Vec v) { return {u.x + v.x, u.y + v.y, u.z + v.z}; }
Vec operator-(Vec u, Vec v) { return {u.x - v.x, u.y - v.y, u.z - v.z}; }

// The step's angle values of one call, by Angle.
struct AngleValues {
    float value[10];
    float of(Angle angle) const { return value[static_cast<int>(angle)]; }
};

AngleValues angleValues(const KinematicSettings &s, float a, float b, float c)
{
    const double alpha1 = s.fourthAngle[0], alpha2 = s.fourthAngle[1];
    const double beta1 = s.fifthAngle[0], beta2 = s.fifthAngle[1];
    return {{a, b, c, float(-alpha1), float(-alpha2), float(-beta1), float(-beta2), float(alpha1 - beta1),
             float(alpha1 - beta2), float(alpha2 - beta2)}};
}

// Sine and cosine of degrees; quarter turns are exact, so a 90-degree table maps a unit
// vector onto a unit vector without rounding noise.
void sinCosDegrees(float degrees, float &s, float &c)
{
    if (degrees == 90.0f || degrees == -270.0f) {
        s = 1.0f;
        c = 0.0f;
    } else if (degrees == -90.0f || degrees == 270.0f) {
        s = -1.0f;
        c = 0.0f;
    } else if (degrees == 180.0f || degrees == -180.0f) {
        s = 0.0f;
        c = -1.0f;
    } else {
        const float radians = degrees * float(M_PI / 180.0);
        s = std::sin(radians);
        c = std::cos(radians);
    }
}

// Right-handed rotation of v about the axis by the angle in degrees.
Vec rotate(Axis axis, float degrees, Vec v)
{
    if (degrees == 0.0f)
        return v;
    float s, c;
    sinCosDegrees(degrees, s, c);
    switch (axis) {
    case Axis::X: return {v.x, v.y * c - v.z * s, v.y * s + v.z * c};
    case Axis::Y: return {v.x * c + v.z * s, v.y, -v.x * s + v.z * c};
    case Axis::Z: break;
    }
    return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}

// R v, the innermost factor first.
Vec apply(const Product &r, const AngleValues &angles, Vec v)
{
    for (int k = 2; k >= 0; --k)
        v = rotate(r.step[k].axis, angles.of(r.step[k].angle), v);
    return v;
}

// R^-1 v: the factors inverted, outermost first.
Vec applyInverse(const Product &r, const AngleValues &angles, Vec v)
{
    for (int k = 0; k < 3; ++k)
        v = rotate(r.step[k].axis, -angles.of(r.step[k].angle), v);
    return v;
}

Vec toVec(const double v[3]) { return {float(v[0]), float(v[1]), float(v[2])}; }

// h = S - t - L ez, formed in double.
Vec armVector(const KinematicSettings &s, const double t[3])
{
    return {float(s.swing[0] - t[0]), float(s.swing[1] - t[1]), float(s.swing[2] - s.armLength - t[2])};
}

} // namespace

bool configHasSwingHead(int config)
{
    if (config < 0 || config >= kRotaryChainCount)
        return true;
    return kChains[config].shape != Shape::Table && kChains[config].shape != Shape::DoubleTable;
}

void forwardKinematicChain(const KinematicSettings &settings, float pose[3], float a, float b, float c,
                           const double o[3], const double t[3])
{
    if (settings.config < 0 || settings.config >= kRotaryChainCount)
        return;
    const Chain &chain = kChains[settings.config];
    const AngleValues angles = angleValues(settings, a, b, c);
    const Vec p = {pose[0], pose[1], pose[2]};
    const Vec offset = toVec(o);
    Vec q;
    switch (chain.shape) {
    case Shape::Table:
        q = apply(chain.outer, angles, p - toVec(t)) - offset;
        break;
    case Shape::Head:
        q = p - offset + apply(chain.outer, angles, armVector(settings, t));
        break;
    case Shape::TableHead:
        q = apply(chain.outer, angles, p + apply(chain.inner, angles, armVector(settings, t))) - offset;
        break;
    case Shape::DoubleHead:
        q = p - offset
            + apply(chain.outer, angles, toVec(settings.pivot) + apply(chain.inner, angles, armVector(settings, t)));
        break;
    case Shape::DoubleTable:
        q = apply(chain.outer, angles, apply(chain.inner, angles, p - toVec(t)) - toVec(settings.pivot)) - offset;
        break;
    }
    pose[0] = q.x;
    pose[1] = q.y;
    pose[2] = q.z;
}

void reverseKinematicChain(const KinematicSettings &settings, float pose[3], float a, float b, float c,
                           const double o[3], const double t[3])
{
    if (settings.config < 0 || settings.config >= kRotaryChainCount)
        return;
    const Chain &chain = kChains[settings.config];
    const AngleValues angles = angleValues(settings, a, b, c);
    const Vec q = {pose[0], pose[1], pose[2]};
    const Vec offset = toVec(o);
    Vec p;
    switch (chain.shape) {
    case Shape::Table:
        p = toVec(t) + applyInverse(chain.outer, angles, q + offset);
        break;
    case Shape::Head:
        p = q + offset - apply(chain.outer, angles, armVector(settings, t));
        break;
    case Shape::TableHead:
        p = applyInverse(chain.outer, angles, q + offset) - apply(chain.inner, angles, armVector(settings, t));
        break;
    case Shape::DoubleHead:
        p = q + offset
            - apply(chain.outer, angles, toVec(settings.pivot) + apply(chain.inner, angles, armVector(settings, t)));
        break;
    case Shape::DoubleTable:
        p = toVec(t)
            + applyInverse(chain.inner, angles,
                           toVec(settings.pivot) + applyInverse(chain.outer, angles, q + offset));
        break;
    }
    pose[0] = p.x;
    pose[1] = p.y;
    pose[2] = p.z;
}

void rotateAboutAxis(int axis, float degrees, float v[3])
{
    const Axis axes[3] = {Axis::X, Axis::Y, Axis::Z};
    if (axis < 0 || axis > 2)
        return;
    const Vec r = rotate(axes[axis], degrees, {v[0], v[1], v[2]});
    v[0] = r.x;
    v[1] = r.y;
    v[2] = r.z;
}
