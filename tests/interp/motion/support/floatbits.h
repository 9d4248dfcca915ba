#pragma once
// Bit-for-bit comparison of floats for the tests that hold our vector and matrix types to the
// Qt types they replaced, and the seed of their random cases.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace floatbits {

// Equal bits, signed zeros told apart; any NaN matches any NaN.
inline bool sameBits(float a, float b)
{
    if (std::isnan(a) && std::isnan(b))
        return true;
    std::uint32_t x, y;
    std::memcpy(&x, &a, sizeof x);
    std::memcpy(&y, &b, sizeof y);
    return x == y;
}

// VORNV_TEST_SEED fixes the random cases.
inline unsigned testSeed()
{
    const char *env = std::getenv("VORNV_TEST_SEED");
    return env ? unsigned(std::strtoul(env, nullptr, 10)) : 20251231u;
}

} // namespace floatbits
