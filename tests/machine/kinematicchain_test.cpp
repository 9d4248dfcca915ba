/*
 * Checks the forward and reverse kinematic chains as plain functions of settings, pose, angles,
 * offset and tool, without a machine or parameter table. A random round trip covers each
 * configuration, but it would also pass if both directions shared the same mistake. The worked
 * examples after it therefore pin down directions and signs with numbers that can be followed by
 * hand. forward() and reverse() wrap the chain functions, which change a float array in place, so
 * that a test can pass and receive poses by value.
 */
#include "kinematicsfixture.h"

#include "machine/kinematicchain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace kinematicstest;

namespace {

struct Pose {
    float x, y, z;
};

Pose forward(const KinematicSettings &s, Pose p, float a, float b, float c, const double o[3], const double t[3])
{
    float pose[3] = {p.x, p.y, p.z};
    forwardKinematicChain(s, pose, a, b, c, o, t);
    return {pose[0], pose[1], pose[2]};
}

Pose reverse(const KinematicSettings &s, Pose p, float a, float b, float c, const double o[3], const double t[3])
{
    float pose[3] = {p.x, p.y, p.z};
    reverseKinematicChain(s, pose, a, b, c, o, t);
    return {pose[0], pose[1], pose[2]};
}

// EXPECT_NEAR with a tolerance of 0.0 demands exact equality; some callers pass that on purpose.
void expectPose(const Pose &actual, double x, double y, double z, double tolerance = 1e-4)
{
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

const double kZero[3] = {0.0, 0.0, 0.0};

// Settings, offsets, tool and pose drawn within a machine's travel: poses and offsets of a
// few hundred mm, arms and pivots below 250 mm, misalignments of a few degrees.
struct RandomCase {
    KinematicSettings settings;
    double o[3], t[3];
    Pose p;
    float a, b, c;
};

// The order of the draws is part of what a seed means: adding or moving one changes every case
// after it. The standard does not fix the distributions' algorithm either, so a seed repeats a
// case only with the same standard library.
RandomCase drawCase(std::mt19937 &random, int config)
{
    std::uniform_real_distribution<double> travel(-400.0, 400.0), offset(-200.0, 200.0), arm(0.0, 250.0),
        pivot(-120.0, 120.0), misalignment(-3.0, 3.0), angle(-360.0, 360.0), tool(0.0, 150.0);
    RandomCase r;
    r.settings.config = config;
    r.settings.armLength = arm(random);
    for (int i = 0; i < 3; ++i) {
        r.settings.pivot[i] = pivot(random);
        // A quarter of the pivot range, so at most 30 mm either way.
        r.settings.swing[i] = pivot(random) / 4;
        r.o[i] = offset(random);
        // The tool is mainly long in Z, up to 150 mm, with at most 15 mm sideways.
        r.t[i] = i == 2 ? tool(random) : tool(random) / 10;
    }
    for (int i = 0; i < 2; ++i) {
        r.settings.fourthAngle[i] = misalignment(random);
        r.settings.fifthAngle[i] = misalignment(random);
    }
    r.p = {float(travel(random)), float(travel(random)), float(travel(random))};
    r.a = float(angle(random));
    r.b = float(angle(random));
    r.c = float(angle(random));
    return r;
}

TEST(KinematicChainTest, ReverseUndoesForwardInEveryConfiguration)
{
    const unsigned seed = testSeed(20261217u);
    const int cases = testCases(2000);
    // One generator runs through all configurations, so repeating a reported case takes the same
    // case count as well as the seed. With 2000 cases, configuration 1 starts at the 2001st draw.
    std::mt19937 random(seed);
    for (int config = 0; config < kRotaryChainCount; ++config) {
        double worst = 0.0;
        for (int n = 0; n < cases; ++n) {
            const RandomCase r = drawCase(random, config);
            const Pose q = forward(r.settings, r.p, r.a, r.b, r.c, r.o, r.t);
            const Pose back = reverse(r.settings, q, r.a, r.b, r.c, r.o, r.t);
            const double error = std::max({std::abs(back.x - r.p.x), std::abs(back.y - r.p.y),
                                           std::abs(back.z - r.p.z)});
            worst = std::max(worst, error);
            // Poses are floats, spaced about 3e-5 apart near 400, so the limit of 1e-3 leaves room
            // for rounding in both passes.
            ASSERT_LT(error, 1e-3) << "seed " << seed << " (VORNV_TEST_SEED) configuration " << config << " case "
                                   << n << " pose " << r.p.x << ' ' << r.p.y << ' ' << r.p.z << " angles " << r.a
                                   << ' ' << r.b << ' ' << r.c;
        }
        RecordProperty("worst_error_config_" + std::to_string(config), std::to_string(worst));
    }
    std::printf("kinematic round trips: seed %u, %d cases per configuration\n", seed, cases);
}

TEST(KinematicChainTest, TableAboutXTurnsYIntoZ)
{
    KinematicSettings s;
    s.config = 0;
    // The zero tolerance requires the cosine of 90 degrees to come out as exactly 0; a remainder
    // of 6e-17 would already fail.
    expectPose(forward(s, {0, 1, 0}, 90, 0, 0, kZero, kZero), 0, 0, 1, 0.0);
    expectPose(reverse(s, {0, 0, 1}, 90, 0, 0, kZero, kZero), 0, 1, 0, 0.0);
}

TEST(KinematicChainTest, SwingHeadAboutXCarriesTheArmAndTool)
{
    KinematicSettings s;
    s.config = 1;
    s.armLength = 20.0;
    const double tool[3] = {0.0, 0.0, 50.0};
    // Arm and tool add up to 20 + 50 = 70 mm. At 0 degrees they hang down, giving Z = 100 - 70 =
    // 30; at 90 degrees they point along +Y, giving Y = 20 + 70 = 90 with Z unchanged.
    expectPose(forward(s, {10, 20, 100}, 0, 0, 0, kZero, tool), 10, 20, 30);
    expectPose(forward(s, {10, 20, 100}, 90, 0, 0, kZero, tool), 10, 90, 100);
    expectPose(reverse(s, {10, 90, 100}, 90, 0, 0, kZero, tool), 10, 20, 100);
}

TEST(KinematicChainTest, DoubleTableAtZeroAnglesSubtractsThePivot)
{
    KinematicSettings s;
    s.config = 14;
    s.pivot[0] = -35.0;
    s.pivot[1] = 12.0;
    s.pivot[2] = 7.5;
    // Per axis: 1 + 35 = 36, 2 - 12 = -10 and 3 - 7.5 = -4.5.
    expectPose(forward(s, {1, 2, 3}, 0, 0, 0, kZero, kZero), 36, -10, -4.5);
}

// Configuration 13 corrects its inner B rotation about X by alpha1 - beta1; configuration 10
// by -beta1. With alpha1 = 90 and beta1 = 0 the arm of 10 mm ends up along different axes.
TEST(KinematicChainTest, InnerXCorrectionOfDoubleHeads)
{
    KinematicSettings s;
    s.armLength = 10.0;
    s.fourthAngle[0] = 90.0;
    s.config = 13;
    expectPose(forward(s, {0, 0, 0}, 0, 0, 0, kZero, kZero), 0, 0, -10);
    expectPose(reverse(s, {0, 0, -10}, 0, 0, 0, kZero, kZero), 0, 0, 0);
    s.config = 10;
    // The settings object is reused, so alpha1 must go back to 0 for beta1 to act alone.
    s.fourthAngle[0] = 0.0;
    s.fifthAngle[0] = 90.0;
    // 10: RX(-beta1) turns (0, 0, -10) into (0, -10, 0).
    expectPose(forward(s, {0, 0, 0}, 0, 0, 0, kZero, kZero), 0, -10, 0);
}

// Angles, arm, offset and tool are all non-zero, so a step that was applied by mistake would move
// the pose; the zero tolerance catches even a small change.
TEST(KinematicChainTest, UnknownConfigurationLeavesThePose)
{
    const double offset[3] = {5.0, 6.0, 7.0};
    const double tool[3] = {1.0, 2.0, 3.0};
    for (int config : {19, -1, 1000}) {
        KinematicSettings s;
        s.config = config;
        s.armLength = 20.0;
        expectPose(forward(s, {1, 2, 3}, 30, 40, 50, offset, tool), 1, 2, 3, 0.0);
        expectPose(reverse(s, {1, 2, 3}, 30, 40, 50, offset, tool), 1, 2, 3, 0.0);
    }
}

TEST(KinematicChainTest, OnlyDoubleTablesAndSingleTablesHaveNoSwingHead)
{
    // The loop goes one past each end of the valid range. Such a number counts as no table, so
    // configHasSwingHead() must answer true for -1, for example, and false for 14.
    for (int config = -1; config <= kRotaryChainCount; ++config) {
        const bool table = config == 0 || config == 2 || config == 4 || (config >= 14 && config <= 18);
        EXPECT_EQ(configHasSwingHead(config), !table) << config;
    }
}

} // namespace
