// Matrix4f against QMatrix4x4, which the motion level used before: every element, mapped point,
// mapped direction and inverse must match bit for bit (a NaN matches any NaN), over a table of
// edge cases and seeded random chains of translations and rotations.
#include "interp/motion/matrix4f.h"

#include "support/floatbits.h"

#include <gtest/gtest.h>

#include <QMatrix4x4>
#include <QVector3D>

#include <cmath>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace matrix4ftest {
namespace {

// Applies one step to a Matrix4f and the same step to a QMatrix4x4 inside a Pair, then hands the
// pair to expectSame, which compares the matrices, their inverses and a list of mapped points. Two
// tests cross the starting matrices with the tables of edge rotations and offsets, and a third
// composes random chains. The text in Pair::steps grows with each step and ends up in the failure
// message, so a mismatch can be rebuilt by hand. The helpers use fatal assertions, which return
// from the helper alone, so the tests wrap expectSame in ASSERT_NO_FATAL_FAILURE to stop at the
// first mismatch.
constexpr float kInf = std::numeric_limits<float>::infinity();
// Below the smallest normal float, about 1.18e-38, so it is held as a subnormal with fewer
// significant bits.
constexpr float kDenormal = 1e-40f;

std::string describe(float a, float b)
{
    // Nine significant digits are enough to tell any two different floats apart, and the two zeros
    // print as 0 and -0.
    std::ostringstream text;
    text.precision(9);
    text << a << " vs Qt " << b;
    return text.str();
}

// An aggregate, so the tables and calls can use brace lists. The numbers reach both libraries as
// they stand, without being scaled to unit length first.
struct Axis {
    float x, y, z;
};

// Angles: exact quarter turns of both signs, signed zero, near quarter turns, tiny, huge and
// non-finite values.
const float kEdgeAngles[] = {0.0f, -0.0f, 90.0f, -90.0f, 180.0f, -180.0f, 270.0f, -270.0f, 360.0f, -360.0f,
                             450.0f, 45.0f, -30.0f, 1e-6f, -1e-6f, std::nextafter(90.0f, 0.0f),
                             std::nextafter(90.0f, 180.0f), 179.99998f, 1e7f, -3e38f, kInf,
                             std::numeric_limits<float>::quiet_NaN()};

// Axes: the coordinate axes both ways and scaled, signed zeros beside them, a zero axis, nearly
// aligned, unit and non-unit oblique axes, tiny and huge ones.
const Axis kEdgeAxes[] = {{1, 0, 0},      {-1, 0, 0},      {0, 1, 0},        {0, -1, 0},        {0, 0, 1},
                          {0, 0, -1},     {2.5f, 0, 0},    {0, -0.1f, 0},    {0, 0, 7},         {-0.0f, 0, 1},
                          {0, -0.0f, -1}, {0, 0, 0},       {1e-7f, 0, 1},    {0, 1e-30f, 1},    {0.6f, 0.8f, 0},
                          {1, 1, 0},      {1, 2, 3},       {-0.3f, 0.2f, -0.9f}, {1e-20f, 1e-20f, 1e-20f},
                          {1e20f, -1e20f, 3e19f}, {kDenormal, 0, kDenormal}};

// 3e38 lies just under the float limit of about 3.4e38, so sums of such terms can overflow, and an
// infinite component times a zero element gives NaN.
const Vector3f kEdgePoints[] = {{0, 0, 0},       {-0.0f, -0.0f, -0.0f}, {1, 0, 0},         {0, 0, -1},
                                {-0.0f, 1, -0.0f}, {123.456f, -78.9f, 0.001f}, {1e6f, -1e6f, 5}, {kDenormal, -kDenormal, 0},
                                {3e38f, -3e38f, 1}, {kInf, 0, 0}};

// The signed zeros matter here: -0 + -0 stays -0 while 0 + -0 gives +0, and the bit comparison
// tells these apart.
const Vector3f kEdgeOffsets[] = {{0, 0, 0}, {-0.0f, -0.0f, -0.0f}, {1, 2, 3}, {-1e5f, 3e4f, 0.001f},
                                 {kDenormal, 0, -kDenormal}, {0, 0, -0.0f}};

QVector3D toQt(const Vector3f &v) { return QVector3D(v.x(), v.y(), v.z()); }

// The two matrices built side by side, with the steps written down for a failure message.
struct Pair {
    Matrix4f ours;
    QMatrix4x4 qt;
    // Copied along with the matrices, so a pair taken from a starting matrix keeps that matrix's
    // own steps at the front of the message.
    std::string steps;

    void translate(const Vector3f &t, bool asVector)
    {
        // The vector and the three-number forms are separate overloads, and the flag takes both
        // libraries through the same kind.
        if (asVector) {
            ours.translate(t);
            qt.translate(toQt(t));
        } else {
            ours.translate(t.x(), t.y(), t.z());
            qt.translate(t.x(), t.y(), t.z());
        }
        std::ostringstream text;
        text.precision(9);
        text << " T(" << t.x() << ',' << t.y() << ',' << t.z() << ')';
        steps += text.str();
    }
    void rotate(float angle, const Axis &axis, bool asVector)
    {
        if (asVector) {
            ours.rotate(angle, Vector3f(axis.x, axis.y, axis.z));
            qt.rotate(angle, QVector3D(axis.x, axis.y, axis.z));
        } else {
            ours.rotate(angle, axis.x, axis.y, axis.z);
            qt.rotate(angle, axis.x, axis.y, axis.z);
        }
        std::ostringstream text;
        text.precision(9);
        text << " R(" << angle << ';' << axis.x << ',' << axis.y << ',' << axis.z << ')';
        steps += text.str();
    }
};

// Stops at the first differing component. The function must return void because the fatal gtest
// assertions return from it.
void expectSameVector(const Vector3f &ours, const QVector3D &qt, const std::string &what)
{
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(floatbits::sameBits(ours[k], qt[k])) << what << " component " << k << ": " << describe(ours[k], qt[k]);
}

void expectSameElements(const Matrix4f &ours, const QMatrix4x4 &qt, const std::string &what)
{
    // Both sides are read by row and column, so the storage order inside either matrix plays no
    // part.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            ASSERT_TRUE(floatbits::sameBits(ours(row, column), qt(row, column)))
                << what << " element (" << row << ',' << column << "): " << describe(ours(row, column), qt(row, column));
}

// Elements, the inverse's elements, and points and directions through both, one after another.
void expectSame(const Pair &pair, const std::vector<Vector3f> &points)
{
    // A failure in here does not end expectSame, so the inverse and the points are still compared
    // and reported for the same pair.
    expectSameElements(pair.ours, pair.qt, "matrix" + pair.steps);
    // Each library inverts its own matrix, so a mismatch already present in the forward matrix can
    // show up again here.
    const Matrix4f oursInverse = pair.ours.inverted();
    const QMatrix4x4 qtInverse = pair.qt.inverted();
    expectSameElements(oursInverse, qtInverse, "inverse" + pair.steps);
    for (const Vector3f &p : points) {
        std::ostringstream at;
        at.precision(9);
        at << " at (" << p.x() << ',' << p.y() << ',' << p.z() << ')' << pair.steps;
        // map takes the translation into account and mapVector leaves it out, so a fault in one
        // part of the matrix can show in one of them alone.
        expectSameVector(pair.ours.map(p), pair.qt.map(toQt(p)), "map" + at.str());
        expectSameVector(pair.ours.mapVector(p), pair.qt.mapVector(toQt(p)), "mapVector" + at.str());
        expectSameVector(oursInverse.map(p), qtInverse.map(toQt(p)), "inverse map" + at.str());
        expectSameVector(oursInverse.mapVector(p), qtInverse.mapVector(toQt(p)), "inverse mapVector" + at.str());
    }
}

// Returns a fresh vector, which lets the random test append points of its own.
std::vector<Vector3f> edgePoints() { return std::vector<Vector3f>(std::begin(kEdgePoints), std::end(kEdgePoints)); }

// The starting matrices a step is tried on: each kind of matrix the steps can build.
std::vector<Pair> startingPairs()
{
    // The first pair gets no step at all, so the tables are also tried on the untouched matrix.
    std::vector<Pair> starts(5);
    starts[1].translate({1.5f, -2.25f, 3.0f}, false);
    starts[2].rotate(30.0f, {0, 0, 1}, false);
    starts[3].translate({-7.0f, 0.5f, 2.0f}, false);
    // A turn of -65 about -Z is the same turn as +65 about +Z, reached with both signs flipped.
    starts[3].rotate(-65.0f, {0, 0, -1}, false);
    starts[4].translate({10.0f, 20.0f, -30.0f}, false);
    starts[4].rotate(33.0f, {1, 0, 0}, false);
    starts[4].rotate(-12.0f, {0.2f, 0.3f, 0.9f}, false);
    return starts;
}

// 5 starting matrices, 22 angles, 21 axes and 2 overloads make 4620 pairs, each compared once
// after the turn and once after the translation.
TEST(Matrix4fAgainstQt, EveryEdgeRotationOnEveryKindOfMatrix)
{
    const std::vector<Vector3f> points = edgePoints();
    for (const Pair &start : startingPairs()) {
        for (float angle : kEdgeAngles) {
            for (const Axis &axis : kEdgeAxes) {
                for (bool asVector : {false, true}) {
                    // Works on a copy, so that no combination inherits steps from the one before.
                    Pair pair = start;
                    pair.rotate(angle, axis, asVector);
                    ASSERT_NO_FATAL_FAILURE(expectSame(pair, points));
                    // A translation after the turn takes the turned path.
                    pair.translate({0.25f, -4.0f, 8.5f}, asVector);
                    ASSERT_NO_FATAL_FAILURE(expectSame(pair, points));
                }
            }
        }
    }
}

TEST(Matrix4fAgainstQt, EveryEdgeTranslationOnEveryKindOfMatrix)
{
    const std::vector<Vector3f> points = edgePoints();
    for (const Pair &start : startingPairs()) {
        for (const Vector3f &offset : kEdgeOffsets) {
            for (bool asVector : {false, true}) {
                Pair pair = start;
                pair.translate(offset, asVector);
                ASSERT_NO_FATAL_FAILURE(expectSame(pair, points));
                // The second call meets a matrix that already holds the offset and must add to it:
                // on the untouched matrix, (1,2,3) twice gives (2,4,6).
                pair.translate(offset, asVector);
                ASSERT_NO_FATAL_FAILURE(expectSame(pair, points));
            }
        }
    }
}

// Random chains of up to eight steps, angles and axes drawn from the edge tables or at random.
TEST(Matrix4fAgainstQt, RandomChainsMatchBitForBit)
{
    const unsigned seed = floatbits::testSeed();
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    // Axes drawn from this range are seldom of unit length, so the scaling of the axis is
    // exercised too.
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> steps(1, 8);
    std::uniform_int_distribution<int> choice(0, 9);
    // Generic, so one lambda serves the offset, angle and axis tables. The upper bound is size - 1
    // because uniform_int_distribution includes both ends.
    const auto pick = [&random](const auto &table) {
        return table[std::uniform_int_distribution<std::size_t>(0, std::size(table) - 1)(random)];
    };
    for (int n = 0; n < 3000; ++n) {
        Pair pair;
        const int count = steps(random);
        for (int k = 0; k < count; ++k) {
            const bool asVector = choice(random) < 5;
            const int kind = choice(random);
            // Out of ten kinds, 0 is a table offset, 1 and 2 a random offset, 3 to 6 a turn about
            // a table axis and 7 to 9 a turn about a random axis.
            if (kind < 3) {
                const Vector3f offset =
                    kind == 0 ? pick(kEdgeOffsets) : Vector3f(coordinate(random), coordinate(random), coordinate(random));
                pair.translate(offset, asVector);
            } else {
                const float a = choice(random) < 3 ? pick(kEdgeAngles) : angle(random);
                // Drawn even when a random axis replaces it below. Skipping the draw would change
                // the numbers that follow for a given seed.
                Axis axis = pick(kEdgeAxes);
                if (kind >= 7)
                    axis = {unit(random), unit(random), unit(random)};
                pair.rotate(a, axis, asVector);
            }
        }
        std::vector<Vector3f> points = edgePoints();
        for (int k = 0; k < 4; ++k)
            points.emplace_back(coordinate(random), coordinate(random), coordinate(random));
        // One generator feeds all chains in turn, so repeating chain n takes the same seed and a
        // run from chain 0.
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VORNV_TEST_SEED) chain " + std::to_string(n));
        ASSERT_NO_FATAL_FAILURE(expectSame(pair, points));
    }
}

}  // namespace
}  // namespace matrix4ftest
