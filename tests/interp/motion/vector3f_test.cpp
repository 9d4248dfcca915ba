// Vector3f against QVector3D, which the motion level used before: lengths, unit vectors, cross
// and dot products, sums and differences must match bit for bit (a NaN matches any NaN), over a
// table of edge cases and seeded random vectors.
#include "interp/motion/vector3f.h"

#include "support/floatbits.h"

#include <gtest/gtest.h>

#include <QVector3D>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vector3ftest {
namespace {

void expectVectorsMatch(const Vector3f &ours, const QVector3D &qt, const char *what)
{
    for (int k = 0; k < 3; ++k)
        ASSERT_TRUE(floatbits::sameBits(ours[k], qt[k])) << what << " component " << k << ": " << ours[k] << " vs Qt " << qt[k];
}

void expectSamePair(const Vector3f &a, const Vector3f &b)
{
    const QVector3D qa(a.x(), a.y(), a.z());
    const QVector3D qb(b.x(), b.y(), b.z());
    SCOPED_TRACE(::testing::Message() << "a (" << a.x() << ',' << a.y() << ',' << a.z() << ") b (" << b.x()
                                      << ',' << b.y() << ',' << b.z() << ')');
    ASSERT_NO_FATAL_FAILURE(expectVectorsMatch(a + b, qa + qb, "sum"));
    ASSERT_NO_FATAL_FAILURE(expectVectorsMatch(a - b, qa - qb, "difference"));
    ASSERT_NO_FATAL_FAILURE(expectVectorsMatch(Vector3f::crossProduct(a, b), QVector3D::crossProduct(qa, qb), "cross"));
    ASSERT_TRUE(floatbits::sameBits(Vector3f::dotProduct(a, b), QVector3D::dotProduct(qa, qb))) << "dot";
    ASSERT_TRUE(floatbits::sameBits(a.length(), qa.length())) << "length " << a.length() << " vs Qt " << qa.length();
    ASSERT_NO_FATAL_FAILURE(expectVectorsMatch(a.normalized(), qa.normalized(), "normalized"));
    Vector3f inPlace = a;
    QVector3D qtInPlace = qa;
    inPlace.normalize();
    qtInPlace.normalize();
    ASSERT_NO_FATAL_FAILURE(expectVectorsMatch(inPlace, qtInPlace, "normalize"));
}

// Zero and signed zeros, unit vectors (squared length exactly or nearly 1), vectors whose
// squared length lies at the edge of the unit and zero tolerances, tiny, denormal, huge and
// non-finite ones.
std::vector<Vector3f> edgeVectors()
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nearOne = std::nextafter(1.0f, 2.0f);
    return {{0, 0, 0},          {-0.0f, 0, -0.0f}, {1, 0, 0},           {0, -1, 0},       {0.6f, 0.8f, 0},
            {nearOne, 0, 0},    {0, 0, std::nextafter(1.0f, 0.0f)}, {1e-6f, 0, 0},    {1e-7f, 1e-7f, 0},
            {1e-6f, 1e-6f, 1e-6f}, {1e-40f, 0, 0}, {3, -4, 12},         {1e19f, 1e19f, -1e19f},
            {3e38f, 3e38f, 0},  {inf, 0, 1},       {std::numeric_limits<float>::quiet_NaN(), 1, 2}};
}

TEST(Vector3fAgainstQt, EdgeVectorsInEveryPairing)
{
    const std::vector<Vector3f> vectors = edgeVectors();
    for (const Vector3f &a : vectors)
        for (const Vector3f &b : vectors)
            ASSERT_NO_FATAL_FAILURE(expectSamePair(a, b));
}

TEST(Vector3fAgainstQt, RandomVectorsMatchBitForBit)
{
    const unsigned seed = floatbits::testSeed();
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    std::uniform_real_distribution<float> exponent(-45.0f, 38.0f);
    for (int n = 0; n < 20000; ++n) {
        // Half with every size of component, half of ordinary sizes.
        const auto draw = [&]() {
            return n % 2 ? coordinate(random) : std::copysign(std::pow(10.0f, exponent(random)), coordinate(random));
        };
        const Vector3f a(draw(), draw(), draw());
        const Vector3f b(draw(), draw(), draw());
        SCOPED_TRACE("seed " + std::to_string(seed) + " (VORNV_TEST_SEED) case " + std::to_string(n));
        ASSERT_NO_FATAL_FAILURE(expectSamePair(a, b));
    }
}

}  // namespace
}  // namespace vector3ftest
