// The machine pose as pure functions of a parameter copy: the table rotation and the head
// chain of every configuration row, checked by mapping (1, 0, 0) and (0, 0, 1) through
// products that the test forms on its own, and the shared values (arm length, tool rows).
#include "view3d/machinepose.h"

#include <QVector3D>
#include <array>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// A rigid motion in double precision, written independently of QMatrix4x4.
struct Motion {
    // A default Motion is the identity, so Motion() can stand for "no rotation" in the row tables,
    // and turn() and shift() set only the entries they change.
    double r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    double t[3] = {0, 0, 0};

    // The right operand acts first: (a * b).map(p) equals a.map(b.map(p)). The rotations multiply,
    // and the right-hand translation is turned by the left rotation before the left translation is
    // added.
    Motion operator*(const Motion &o) const
    {
        Motion m;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                // The sum must start from 0 because m begins as the identity; without this the
                // diagonal entries would come out 1 too large.
                m.r[i][j] = 0;
                for (int k = 0; k < 3; ++k)
                    m.r[i][j] += r[i][k] * o.r[k][j];
            }
            m.t[i] = t[i];
            for (int k = 0; k < 3; ++k)
                m.t[i] += r[i][k] * o.t[k];
        }
        return m;
    }
    std::array<double, 3> map(double x, double y, double z) const
    {
        std::array<double, 3> out{};
        const double v[3] = {x, y, z};
        for (int i = 0; i < 3; ++i)
            out[size_t(i)] = r[i][0] * v[0] + r[i][1] * v[1] + r[i][2] * v[2] + t[i];
        return out;
    }
};

// Right-handed turn about axis 0 X, 1 Y, 2 Z.
Motion turn(int axis, double degrees)
{
    const double a = degrees * M_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    Motion m;
    // i and j follow the turning axis in cyclic order, which keeps the signs right-handed for Y
    // too: axis 1 gives i = 2 and j = 0, so r[2][0] = -s and r[0][2] = s.
    const int i = (axis + 1) % 3, j = (axis + 2) % 3;
    m.r[i][i] = c;
    m.r[i][j] = -s;
    m.r[j][i] = s;
    m.r[j][j] = c;
    return m;
}
Motion rx(double d) { return turn(0, d); }
Motion ry(double d) { return turn(1, d); }
Motion rz(double d) { return turn(2, d); }
Motion shift(double x, double y, double z)
{
    Motion m;
    m.t[0] = x;
    m.t[1] = y;
    m.t[2] = z;
    return m;
}

// Angles and offsets chosen so that every factor shows: A 30, B 20, C 50, t5 3, t6 4,
// f3 5, f4 7, o (10, 20, 30).
constexpr double A = 30, B = 20, C = 50, t5 = 3, t6 = 4, f3 = 5, f4 = 7;
// This repeats the 10, 20, 30 that poseParams() stores in items 330/40 to 330/42, so the two
// places must change together.
const Motion O = shift(10, 20, 30);

// Fills the parameters from the same constants that the expected products use; only the
// configuration number differs between calls. The 250 in item 330/37 is the value the arm length
// test expects back.
FrameParams poseParams(int cfg)
{
    FrameParams p;
    p.setItem(330, 36, cfg);
    p.setItem(300, 3, A);
    p.setItem(300, 4, B);
    p.setItem(300, 5, C);
    p.setItem(361, 3, f3);
    p.setItem(361, 4, f4);
    p.setItem(361, 5, t5);
    p.setItem(361, 6, t6);
    p.setItem(330, 40, 10.0);
    p.setItem(330, 41, 20.0);
    p.setItem(330, 42, 30.0);
    p.setItem(330, 37, 250.0);
    return p;
}

// Compares the images of two points rather than matrix entries, so the test does not depend on how
// either side stores its matrix. The tolerance absorbs the single precision of QMatrix4x4 against
// the double precision of Motion.
void expectSame(const QMatrix4x4 &actual, const Motion &expected, const std::string &what)
{
    const double points[2][3] = {{1, 0, 0}, {0, 0, 1}};
    for (const auto &point : points) {
        const QVector3D got = actual.map(QVector3D(float(point[0]), float(point[1]), float(point[2])));
        const auto want = expected.map(point[0], point[1], point[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(got[k], want[size_t(k)], 2e-4) << what << " maps (" << point[0] << ", " << point[1] << ", "
                                                       << point[2] << "), component " << k;
    }
}

} // namespace

// Table angles enter negated because the workpiece turns against its axis. In rows 14 to 17 the
// inner mounting angle is a difference, since the outer group has already turned about that axis:
// for 14 the inner Y angle is f4 - t5 = 7 - 3 = 4 degrees.
TEST(MachinePoseTest, TableRotationOfEveryConfigurationRow)
{
    // The lists cover -1 to 19, each number once. The last row expects the plain identity although
    // the parameters carry nonzero angles and offsets, so nothing may leak into configurations
    // without a table turn.
    const struct {
        std::vector<int> configs;
        Motion product;
    } rows[] = {
        {{0, 7}, rz(t6) * ry(t5) * rx(-A)},
        {{2, 6}, rz(t6) * rx(t5) * ry(-B)},
        {{4}, rz(t6) * rx(t5) * ry(-A)},
        {{8, 9}, ry(t6) * rx(t5) * rz(-C)},
        {{14}, rz(t6) * ry(t5) * rx(-A) * O * ry(f4 - t5) * rx(f3) * rz(-C)},
        {{15}, rz(t6) * rx(t5) * ry(-B) * O * ry(f4) * rx(f3 - t5) * rz(-C)},
        {{16}, rz(t6) * ry(t5) * rx(-A) * O * rz(f4 - t6) * rx(f3) * ry(-B)},
        {{17}, rz(t6) * rx(t5) * ry(-B) * O * rz(f4 - t6) * ry(f3) * rx(-A)},
        {{18}, rz(t6) * ry(t5) * rz(-C) * O * ry(f4) * rx(f3) * rx(-A)},
        {{1, 3, 5, 10, 11, 12, 13, 19, -1}, Motion()},
    };
    for (const auto &row : rows) {
        for (int cfg : row.configs)
            expectSame(machinepose::tableRotation(machinepose::poseValues(poseParams(cfg))), row.product,
                       "table of cfg " + std::to_string(cfg));
    }
}

TEST(MachinePoseTest, TableTurnsAgainstTheAxis)
{
    // cfg 0, mounting angles 0, A = 90: the workpiece turns by -90 degrees about X.
    FrameParams p;
    p.setItem(300, 3, 90.0);
    const QMatrix4x4 r = machinepose::tableRotation(machinepose::poseValues(p));
    // Rx(-90) sends (0, 1, 0) to (0, cos(-90), sin(-90)) = (0, 0, -1); a turn with the wrong sign
    // would give z = +1.
    const QVector3D y = r.map(QVector3D(0, 1, 0));
    EXPECT_NEAR(y.z(), -1.0f, 1e-6f);
    EXPECT_NEAR(y.y(), 0.0f, 1e-6f);
}

TEST(MachinePoseTest, HeadGroupsOfEveryConfigurationRow)
{
    // On the head side the signs swap: mounting angles are negated and axis angles are positive.
    // Configurations 6 to 9 take f3 and f4 here because t5 and t6 already belong to their table
    // rotation.
    const struct {
        std::vector<int> configs;
        Motion first;
    } rows[] = {
        {{1, 10}, rz(-t6) * ry(-t5) * rx(A)},
        {{3, 11}, rz(-t6) * rx(-t5) * ry(B)},
        {{5}, rz(-t6) * rx(-t5) * ry(A)},
        {{6, 8}, rz(-f4) * ry(-f3) * rx(A)},
        {{7, 9}, rz(-f4) * rx(-f3) * ry(B)},
        {{12, 13}, ry(-t6) * rx(-t5) * rz(C)},
        {{0, 2, 4, 14, 18, 19}, Motion()},
    };
    for (const auto &row : rows) {
        for (int cfg : row.configs) {
            const machinepose::PoseValues pose = machinepose::poseValues(poseParams(cfg));
            expectSame(machinepose::headFirstGroup(pose), row.first, "first group of cfg " + std::to_string(cfg));
            // In these rows the head is drawn for the same configurations whose first group is not
            // the identity.
            EXPECT_EQ(machinepose::drawsHead(cfg), cfg == 1 || cfg == 3 || (cfg >= 5 && cfg <= 13)) << cfg;
        }
    }
    // Only 10 to 13 have a second head axis here. For 13 the X angle is t5 - f3 = 3 - 5 = -2,
    // because the first group has already turned by -t5 about X; with C and f4 at 0 the two turns
    // would add up to -f3.
    const struct {
        int cfg;
        Motion second;
    } seconds[] = {
        {10, rz(-f4) * rx(-f3) * ry(B)},
        {11, rz(-f4) * ry(-f3) * rx(A)},
        {12, rz(-f4) * ry(-f3) * rx(A)},
        {13, rz(-f4) * rx(t5 - f3) * ry(B)},
    };
    for (const auto &row : seconds)
        expectSame(machinepose::armSecondGroup(machinepose::poseValues(poseParams(row.cfg))), row.second,
                   "second group of cfg " + std::to_string(row.cfg));
}

TEST(MachinePoseTest, HeadOriginIsToolPositionPlusJointAndCentreOffsets)
{
    FrameParams p;
    p.setItem(324, 4, 1);           // G54
    p.setItem(300, 6, 1.0);         // work position X
    p.setItem(302, 0, 10.0);        // G54 X
    p.setItem(308, 6, 100.0);       // tool offset X
    p.setItem(309, 1, 2.0);         // G52 Y
    p.setItem(300, 26, 5.0);        // joint offset Z
    p.setItem(308, 2, 0.5);         // axis-centre offset Z
    // Mapping the null point reads the translation alone: X = 1 + 10 + 100 = 111, Y = 2, Z = 5 +
    // 0.5 = 5.5. These sums are exact in float, so equality can be used.
    EXPECT_EQ(machinepose::headOrigin(p).map(QVector3D()), QVector3D(111, 2, 5.5));
}

TEST(MachinePoseTest, ArmLengthAndTableOffsetFollowTheConfiguration)
{
    // For cfg 12 the conditions give no table, so 250, and -30 because 12 is below 14 but not
    // below 10. Configuration 19 is outside the table list yet above 14, so it expects 250
    // together with 30.
    for (int cfg = -1; cfg <= 19; ++cfg) {
        const machinepose::PoseValues pose = machinepose::poseValues(poseParams(cfg));
        const bool table = cfg == 0 || cfg == 2 || cfg == 4 || (cfg >= 14 && cfg <= 18);
        EXPECT_EQ(pose.ls, table ? 0.0 : 250.0) << cfg;
        EXPECT_EQ(pose.r, cfg >= 14 ? 30.0 : cfg >= 10 ? -30.0 : 0.0) << cfg;
    }
}

TEST(MachinePoseTest, ToolRowsAreBoundedByTheLengthAndDiameterTables)
{
    FrameParams p;
    for (int k = 0; k < 3; ++k) {
        p.setItem(310, k, 80.0 + k);
        p.setItem(312, k, 6.0 + k);
    }
    p.setItem(311, 0, 0.5);         // the wear tables are shorter: beyond them they read 0
    p.setItem(313, 0, 0.25);
    machinepose::ToolRow row;
    ASSERT_TRUE(machinepose::toolRow(p, 0, &row));
    EXPECT_EQ(row.length, 80.0);
    EXPECT_EQ(row.lengthWear, 0.5);
    // Checks both diameter fields at once: 6 - 0.25 = 5.75.
    EXPECT_EQ(row.diameter - row.diameterWear, 5.75);
    ASSERT_TRUE(machinepose::toolRow(p, 2, &row));
    EXPECT_EQ(row.lengthWear, 0.0);
    // The valid rows are 0 to 2, so this tries the index below the first, the one right after the
    // last, and a huge one.
    for (int outside : {-1, 3, 1 << 30})
        EXPECT_FALSE(machinepose::toolRow(p, outside, &row)) << outside;
    // Table 310 now reaches index 5 while table 312 still ends at 2, and a row needs an entry in
    // both. Rows count from 0, so tool 6 is row 5.
    p.setItem(310, 5, 1.0);         // a longer length table alone does not make tool 6 exist
    EXPECT_FALSE(machinepose::toolRow(p, 5, &row));
}
