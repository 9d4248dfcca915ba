// G68 rotation, the G68.2 tilted plane, G69, the mirror step and the ZXZ decomposition.
#include "interp/motion/eulerangles.h"
#include "trackframefixture.h"

#include <cstdlib>
#include <random>

namespace lineplannertest {
namespace {

class Rotation : public TrackFrameTest {
protected:
    // A statement with group 9 = g after previous group 9 = previous.
    static BlockStatementStruct rotation(int g, int previous)
    {
        BlockStatementStruct s = statement();
        s.groupCodes[GroupRotation] = g;
        s.previousGroupCodes[GroupRotation] = previous;
        return s;
    }
    // Writes the track's machine position directly, without a planned move, so a test can place
    // the axes between two calls.
    void setMachine(double x, double y, double z, double a = 0, double b = 0, double c = 0)
    {
        const double values[6] = {x, y, z, a, b, c};
        for (int i = 0; i < 6; ++i)
            track.machinePosition[i] = values[i];
    }
    void expectAngles(double a, double b, double c)
    {
        EXPECT_NEAR(track.currentBlock.rotationAngle(0), a, 1e-4);
        EXPECT_NEAR(track.currentBlock.rotationAngle(1), b, 1e-4);
        EXPECT_NEAR(track.currentBlock.rotationAngle(2), c, 1e-4);
    }
};

TEST_F(Rotation, TiltedPlaneIsDefinedActivatedOnceAndCancelled)
{
    BlockStatementStruct define = rotation(kGCode68_2, 69);
    give(define, WordX, 10);
    give(define, WordY, 0);
    give(define, WordZ, 0);
    give(define, WordI, 0);
    give(define, WordJ, 30);
    give(define, WordK, 0);
    setMachine(20, 0, 5);
    // The change from 69 to G68.2 only stores the frame and completes the block. The axes enter it
    // with the next block, which is why the machine position is checked to be unchanged here.
    EXPECT_EQ(track.applyRotation(define), kBlockComplete);
    expectAngles(0, 30, 0);
    EXPECT_DOUBLE_EQ(track.currentBlock.rotationCentre(0), 10);
    EXPECT_TRUE(track.rotationPending);
    EXPECT_FALSE(track.tiltActive);
    EXPECT_DOUBLE_EQ(track.machinePosition[1], 0) << "a definition moves nothing";

    // The next block with G68.2 in force enters the frame: (20, 0, 5) - c through Rx(-30).
    BlockStatementStruct motion = rotation(kGCode68_2, kGCode68_2);
    EXPECT_EQ(track.applyRotation(motion), 0);
    EXPECT_TRUE(track.tiltActive);
    // (20, 0, 5) less the centre is (10, 0, 5). Turning by -30 degrees about X gives Y 5 * sin 30
    // = 2.5 and Z 5 * cos 30 = 4.33. The centre is not added back, so X stays 10.
    EXPECT_NEAR(track.machinePosition[0], 10, 1e-4);
    EXPECT_NEAR(track.machinePosition[1], 2.5, 1e-4);
    EXPECT_NEAR(track.machinePosition[2], 5 * std::sqrt(3.0) / 2, 1e-4);
    EXPECT_NEAR(track.currentBlock.blockPosition[1], 2.5, 1e-4);
    ASSERT_EQ(track.resyncs.size(), 1u);
    EXPECT_TRUE(track.resyncs[0].rtcpOrTilt);

    // The output-move pass takes the pending definition; later blocks leave the frame alone.
    track.rotationPending = false;
    // Entering the frame a second time would subtract the centre again and turn Y from 2.5 to
    // 4.33.
    EXPECT_EQ(track.applyRotation(motion), 0);
    EXPECT_NEAR(track.machinePosition[1], 2.5, 1e-4);

    BlockStatementStruct cancel = rotation(69, kGCode68_2);
    // Cancelling carries the position back out of the frame by the opposite turn and the centre.
    // That needs the stored angles, so they may be zeroed only afterwards.
    EXPECT_EQ(track.applyRotation(cancel), kBlockComplete);
    EXPECT_FALSE(track.tiltActive);
    EXPECT_NEAR(track.machinePosition[0], 20, 1e-4);
    EXPECT_NEAR(track.machinePosition[1], 0, 1e-4);
    EXPECT_NEAR(track.machinePosition[2], 5, 1e-4);
    expectAngles(0, 0, 0);
    // Only entering and leaving the frame resynchronise: the definition and the repeated block add
    // no entry.
    ASSERT_EQ(track.resyncs.size(), 2u);
    EXPECT_FALSE(track.resyncs[1].rtcpOrTilt);
}

TEST_F(Rotation, G69WithoutRotationInForceLetsTheBlockGoOn)
{
    track.tiltActive = true;
    BlockStatementStruct s = rotation(69, 69);
    // With no rotation to leave, the result is 0 instead of kBlockComplete, so the rest of the
    // block still runs. The tilt flag is cleared all the same.
    EXPECT_EQ(track.applyRotation(s), 0);
    EXPECT_FALSE(track.tiltActive);
    EXPECT_TRUE(track.resyncs.empty());
}

TEST_F(Rotation, G68TakesItsCentreInThePlane)
{
    struct Row {
        const char *name;
        int plane;
        bool zGiven;
        double centre[2];
    };
    // The centre is stored in plane order, not as X, Y, Z: G18 stores X and Z, G19 stores Y and Z.
    // A missing word is filled from its modal value, as with Z 3 in the second row and Y -2 in the
    // third, where the given X 5 has no effect.
    const Row rows[] = {
        {"G18 X5 Z7", 18, true, {5, 7}},
        {"G18 X5, Z from its modal value", 18, false, {5, 3}},
        {"G19 Y and Z", 19, true, {-2, 7}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        BlockStatementStruct s = rotation(68, 69);
        s.groupCodes[GroupPlane] = row.plane;
        s.modalWords[WordX] = 1.0;
        s.modalWords[WordY] = -2.0;
        s.modalWords[WordZ] = 3.0;
        give(s, WordX, 5);
        if (row.zGiven)
            give(s, WordZ, 7);
        give(s, WordR, 30);
        // The flag starts out set to show that a plain G68 replaces a tilted plane.
        track.tiltActive = true;
        EXPECT_EQ(track.applyRotation(s), kBlockComplete);
        EXPECT_DOUBLE_EQ(track.currentBlock.rotationCentre(0), row.centre[0]);
        EXPECT_DOUBLE_EQ(track.currentBlock.rotationCentre(1), row.centre[1]);
        EXPECT_DOUBLE_EQ(track.currentBlock.rotationCentre(2), 0);
        expectAngles(30, 0, 0);
        EXPECT_TRUE(track.rotationPending);
        EXPECT_FALSE(track.tiltActive);
        // The centre words do not move the axes.
        EXPECT_EQ(s.word(WordZ), 3.0);
    }
}

TEST_F(Rotation, DefinitionOnlyAfterG69)
{
    // G68 is already in force here, so the R word does not redefine the angle. A new definition
    // needs a G69 in between.
    BlockStatementStruct s = rotation(68, 68);
    give(s, WordR, 45);
    EXPECT_EQ(track.applyRotation(s), 0);
    EXPECT_FALSE(track.rotationPending);
}

TEST_F(Rotation, TiltedPlaneFromTheRotaryAxes)
{
    struct Row {
        const char *name;
        int config;
        double a, b, c;
        double angles[3];
        bool writesIjk;
    };
    // With no words given, the plane comes from the rotary positions as ZXZ angles. C 50 and A 180
    // map directly to 50, 180, 0. B turns about Y, which ZXZ can express only as a turn about X
    // between Z turns of 90 and -90, hence 90, 90, -90.
    const Row rows[] = {
        {"C about Z then A about X, A 0", 8, 0, 0, 50, {50, 0, 0}, false},
        {"C about Z then A about X, A 180", 8, 180, 0, 50, {50, 180, 0}, false},
        {"A about X", 0, 30, 0, 0, {0, 30, 0}, false},
        {"B then A, written to I J K", 6, 0, 90, 0, {90, 90, -90}, true},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setMotion(kRotaryConfigItem, row.config);
        track.rotationPending = false;
        setMachine(0, 0, 0, row.a, row.b, row.c);
        BlockStatementStruct s = rotation(kGCode68_2, 69);
        EXPECT_EQ(track.applyRotation(s), kBlockComplete);
        expectAngles(row.angles[0], row.angles[1], row.angles[2]);
        // Only the B then A configuration also puts its angles into the block as I, J and K.
        EXPECT_EQ(s.given(WordI) && s.given(WordJ) && s.given(WordK), row.writesIjk);
        if (row.writesIjk)
            EXPECT_NEAR(s.word(WordJ), row.angles[1], 1e-4);
    }
}

TEST_F(Rotation, FrameChangeFlushesFirstAndPassesItsResult)
{
    // The armed detector makes a flush return LinePlanTerminated. Planned moves belong to the old
    // frame, so the flush has to come before the new definition is stored.
    armFlushDetector();
    BlockStatementStruct s = rotation(68, 69);
    give(s, WordR, 10);
    EXPECT_EQ(track.applyRotation(s), LinePlanTerminated);
    EXPECT_FALSE(track.rotationPending) << "nothing is defined when the flush fails";
}

TEST_F(Rotation, MirrorModes)
{
    for (int i = 0; i < 6; ++i)
        setItem(kWorkOffsetFirstParam + 1, i, 100.0);  // G54 at 100 on every axis
    struct Row {
        const char *name;
        int g;
        bool x, y;
        int mode;
        double point[2];
    };
    // The mirror point is the work offset plus the word: 100 + 10 = 110 and 100 + 5 = 105. An axis
    // that is not mirrored keeps the -1 set before the call.
    const Row rows[] = {
        {"G24 X and Y", 24, true, true, 1, {110, 105}},
        {"G24 X only", 24, true, false, 2, {110, -1}},
        {"G24 Y only", 24, false, true, 3, {-1, 105}},
        {"G24 without words", 24, false, false, 0, {-1, -1}},
        {"G25", 25, true, true, 0, {-1, -1}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The presets are values the call would not produce, and they are renewed for each row
        // because the track is shared.
        track.mirrorPoint[0] = track.mirrorPoint[1] = -1;
        track.mirrorMode = 7;
        track.mirrorUpdated = false;
        BlockStatementStruct s = statement();
        s.groupCodes[GroupMirror] = row.g;
        // The previous code is always the other one, since an unchanged mirror group does nothing.
        s.previousGroupCodes[GroupMirror] = row.g == 24 ? 25 : 24;
        if (row.x)
            give(s, WordX, 10);
        if (row.y)
            give(s, WordY, 5);
        EXPECT_EQ(track.applyMirror(s), kBlockComplete);
        EXPECT_EQ(track.mirrorMode, row.mode);
        EXPECT_DOUBLE_EQ(track.mirrorPoint[0], row.point[0]);
        EXPECT_DOUBLE_EQ(track.mirrorPoint[1], row.point[1]);
        // The flag is also set when the mirror ends, because the output pass must then start its
        // first move from the mirrored point.
        EXPECT_TRUE(track.mirrorUpdated);
        EXPECT_DOUBLE_EQ(track.workOffset[0], 100);
    }
}

TEST_F(Rotation, UnchangedMirrorDoesNotFlush)
{
    armFlushDetector();
    BlockStatementStruct s = statement();
    s.groupCodes[GroupMirror] = s.previousGroupCodes[GroupMirror] = 24;
    // A result of 0 with the detector armed proves that no flush took place. Changing only the
    // previous code then makes the same block flush.
    EXPECT_EQ(track.applyMirror(s), 0);
    s.previousGroupCodes[GroupMirror] = 25;
    EXPECT_EQ(track.applyMirror(s), LinePlanTerminated);
}

// Random ZXZ angles survive matrix and decomposition: Rz(a)Rx(b)Rz(c) is rebuilt exactly.
TEST(EulerZXZ, DecompositionRebuildsTheMatrix)
{
    // A seed taken from the environment repeats a failing run; the failure message prints the one
    // in use.
    const char *env = std::getenv("VORNV_TEST_SEED");
    const unsigned seed = env ? unsigned(std::strtoul(env, nullptr, 10)) : 20251231u;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> angle(-180.0, 180.0);
    // Tilts near 0 and 180 are left out, since alpha and gamma are not separable there. The next
    // test covers those cases.
    std::uniform_real_distribution<double> tilt(0.5, 179.5);
    const double zero[3] = {};
    for (int n = 0; n < 500; ++n) {
        const double input[3] = {angle(random), tilt(random), angle(random)};
        const Matrix4f m = rotationFrame(input, zero);
        double out[3];
        decomposeEulerZXZ(m, out);
        const Matrix4f rebuilt = rotationFrame(out, zero);
        // The matrices are compared and not the angles, because one orientation can have several
        // sets of angles, such as 180 and -180.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                ASSERT_NEAR(rebuilt(r, c), m(r, c), 1e-4)
                    << "seed " << seed << " (VORNV_TEST_SEED) case " << n << " angles " << input[0] << ' '
                    << input[1] << ' ' << input[2];
        // Alpha is wrapped into a half-open range so that a half turn has a single value, -180.
        ASSERT_GE(out[0], -180.0);
        ASSERT_LT(out[0], 180.0);
        ASSERT_GE(out[1], 0.0);
        ASSERT_LE(out[1], 180.0);
    }
}

TEST(EulerZXZ, GimbalLockPutsTheTurnIntoAlpha)
{
    const double zero[3] = {};
    struct Row {
        double in[3];
        double out[3];
    };
    // At tilt 0 only the sum of alpha and gamma counts: 20 + 30 = 50, and 170 + 30 = 200 wraps to
    // -160. The whole turn goes to alpha and gamma becomes 0.
    const Row rows[] = {{{20, 0, 30}, {50, 0, 0}}, {{170, 0, 30}, {-160, 0, 0}}, {{40, 180, 0}, {40, 180, 0}}};
    for (const Row &row : rows) {
        double out[3];
        decomposeEulerZXZ(rotationFrame(row.in, zero), out);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out[k], row.out[k], 1e-3) << row.in[0] << ' ' << row.in[1] << ' ' << row.in[2];
    }
}

}  // namespace
}  // namespace lineplannertest
