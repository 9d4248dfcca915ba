// The arithmetic of the motion status report on its own.
#include "link/motionstatus.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace motionstatus;

// Each byte holds its offset plus one, so a value shows where it was read. The fields are
// little-endian: the pulses start at offset 8, so pulses[5] covers offsets 28 to 31 and reads
// 0x201F1E1D. Of a frame cut to 9 bytes only the lowest byte of pulses[0] is left, and missing
// bytes count as 0.
TEST(MotionStatusStruct, ReadsTheLayoutAndZerosForAShortFrame)
{
    quint8 bytes[42];
    for (int i = 0; i < 42; ++i)
        bytes[i] = quint8(i + 1);
    const MotionStatusStruct full = MotionStatusStruct::fromFrame(FrameReader(bytes, 42));
    EXPECT_EQ(full.timeTicks, 0x04030201u);
    EXPECT_EQ(full.stateWord, 0x08070605u);
    EXPECT_EQ(full.pulses[5], 0x201F1E1D);
    EXPECT_EQ(full.loadWord, 0x2221);
    EXPECT_EQ(full.statusBits, 0x2423);
    EXPECT_EQ(full.spindleWord, 0x28272625);
    EXPECT_EQ(full.auxWord, 0x2A29);
    const MotionStatusStruct cut = MotionStatusStruct::fromFrame(FrameReader(bytes, 9));
    EXPECT_EQ(cut.pulses[0], 0x09);
    EXPECT_EQ(cut.pulses[1], 0);
    EXPECT_EQ(cut.auxWord, 0);
}

// A tick is 0.1 ms, and the unsigned difference survives the wrap: from 0xFFFFFF00 to 0x100 are
// 512 ticks. A rotary step of -358 degrees is really +2, while 170 is below half a turn and stays.
TEST(MotionStatusArithmetic, TimeStepsWrapAndRotaryStepsTakeTheShortWay)
{
    EXPECT_DOUBLE_EQ(timeStepSeconds(10000, 11000), 0.1);
    EXPECT_DOUBLE_EQ(timeStepSeconds(0xFFFFFF00u, 0x00000100u), 512 / 10000.0);
    EXPECT_DOUBLE_EQ(timeStepSeconds(5, 5), 0.0);
    EXPECT_DOUBLE_EQ(wrappedStep(-358.0, true), 2.0);
    EXPECT_DOUBLE_EQ(wrappedStep(-358.0, false), -358.0);
    EXPECT_DOUBLE_EQ(wrappedStep(170.0, true), 170.0);
}

// At 1000 pulses per unit 1.2349 is 1234.9 pulses, cut to 1234 and shown as 1.234. A ratio of 0, a
// NaN and 1e12 pulses, too many for 32 bits, are refused.
TEST(MotionStatusArithmetic, PulseGridTruncatesTowardZeroAndRefusesWhatHasNoGrid)
{
    struct Case {
        double v, ratio;
        bool ok;
        double shown;
    } const cases[] = {
        {1.2349, 1000, true, 1.234},   {-1.2349, 1000, true, -1.234}, {0.9995, 1000, true, 0.999},
        {5.0, 0.0, false, 0.0},        {1e9, 1000, false, 0.0},       {NAN, 1000, false, 0.0},
    };
    for (const Case &c : cases) {
        // A marker value: a refused call must leave the output as it was.
        double shown = 42.0;
        EXPECT_EQ(truncateToPulses(c.v, c.ratio, shown), c.ok) << c.v << " at " << c.ratio;
        EXPECT_DOUBLE_EQ(shown, c.ok ? c.shown : 42.0) << c.v << " at " << c.ratio;
    }
    qint32 whole = 0;
    EXPECT_TRUE(truncateToInt32(-2.9, whole));
    EXPECT_EQ(whole, -2);
    EXPECT_FALSE(truncateToInt32(INFINITY, whole));
    EXPECT_FALSE(truncateToInt32(3e9, whole));
}

TEST(MotionStatusArithmetic, AxisAnglesOfASquareMachineChangeNothing)
{
    const double machine[3] = {1.0, -2.0, 3.0};
    double out[3] = {};
    ASSERT_TRUE(correctAxisAngles(machine, 90, 90, 90, out));
    // Compared for equality on purpose. A computed cos(90°) is about 6e-17 rather than 0, and a
    // -2.0 moved by that towards zero would be cut to -1.999.
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ(out[j], machine[j]) << "exact, so the truncating display keeps whole pulses";
    // One degree off square in the last angle adds cos(89°) times Z to Y, here about 0.052.
    ASSERT_TRUE(correctAxisAngles(machine, 90, 90, 89, out));
    EXPECT_NEAR(out[1], -2.0 + std::cos(89 * M_PI / 180) * 3.0, 1e-12);
    double kept[3] = {7, 7, 7};
    EXPECT_FALSE(correctAxisAngles(machine, 0, 90, 90, kept)) << "an XY angle of 0 has no Y axis";
    EXPECT_EQ(kept[0], 7.0);
}

TEST(MotionStatusArithmetic, EulerAnglesByConfiguration)
{
    struct Case {
        const char *name;
        int config;
        double a, b, c;
        double i, j, k;
    } const cases[] = {
        {"table, both rotaries at 0", 6, 0, 0, 0, 0, 0, 0},
        {"table, A tilted", 6, 30, 0, 0, 0, 30, 0},
        {"head, B tilted", 7, 0, 30, 0, 90, 30, -90},
        {"A alone", 0, 30, 0, 0, -180, -30, -180},
    };
    // The first and last angles are compared by magnitude, since 180 and -180 are the same turn.
    // The middle one keeps its sign.
    for (const Case &c : cases) {
        double out[3];
        eulerAngles(c.config, c.a, c.b, c.c, out);
        EXPECT_NEAR(std::abs(out[0]), std::abs(c.i), 1e-4) << c.name;
        EXPECT_NEAR(out[1], c.j, 1e-4) << c.name;
        EXPECT_NEAR(std::abs(out[2]), std::abs(c.k), 1e-4) << c.name;
    }
    double unknown[3];
    eulerAngles(99, 30, 40, 50, unknown);
    EXPECT_NEAR(unknown[1], -0.0, 1e-9) << "an unknown configuration turns nothing";
}
