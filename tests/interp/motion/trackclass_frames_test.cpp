/*
 * Checks the planner's coordinate arithmetic one step at a time: tool vectors, unit factors, block
 * targets, plane order and the conversions between program and machine positions. The parameters
 * are global records guarded by paramMutex, so the fixture saves and empties them, binds a fresh
 * planner to them and puts them back after each test. A test first fills the records it needs,
 * then sets planner state or a statement, calls the conversion and compares the numbers. Plane
 * rotation and the unbound planner are tested without the fixture, as they need no records.
 */
#include "interp/motion/trackclass.h"
#include "interp/motion/trackclass_constants.h"
#include "support/tablebuilders.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>
#include <cmath>
#include <map>
#include <mutex>

using vornvtest::setItem;

namespace {

// Frames bound to the machine groups, with the touched records restored afterwards.
class Frames : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Only the records listed here are emptied and restored; a test that writes another one
        // must add its number, or the value leaks into later tests.
        const int numbers[] = {300, 301, 302, 303, 304, 305, 306, 307, 308, 309, 310, 311,
                               312, 313, 330, 338, 353, 354};
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int n : numbers) {
            saved[n] = systemParam[n];
            systemParam[n].item.clear();
            systemParam[n].itemdesc.clear();
        }
        // Runs with paramMutex still held, so it must not lock that mutex again: std::mutex is not
        // recursive. The records are empty at this point, and the tests rely on values written
        // later being seen without a new binding.
        track.bindFrameParameters();
    }
    void TearDown() override
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        for (const auto &entry : saved)
            systemParam[entry.first] = entry.second;
    }
    // Replaces the whole record, so the number of values sets the table size. Takes paramMutex
    // itself; the caller must not hold it.
    static void setItems(int number, const QVector<double> &values)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[number].item.clear();
        for (double v : values)
            systemParam[number].item.append(v);
        systemParam[number].itemdesc = QVector<QString>(values.size());
    }
    void setToolTables()
    {
        // Three tools, tool n in column n - 1. With tool axis 2 and the positive direction, wear
        // acts on Z.
        setItems(kToolLengthParam, {100, 50, 25});
        setItems(kToolLengthWearParam, {0.2, 0.1, 0});
        setItems(kToolXOffsetParam, {1, 2, 3});
        setItems(kToolYOffsetParam, {4, 5, 6});
        setItem(kFrameMotionParam, kToolAxisItem, 2);
        setItem(kFrameMotionParam, kToolAxisNegativeItem, false);
    }

    std::map<int, SystemParamStruct> saved;
    TrackClass track;
};

TEST_F(Frames, ToolVectorByHNumberAndCode)
{
    setToolTables();
    struct Row {
        const char *name;
        int code, h;
        double x, y, z;
    } rows[] = {
        {"H0 yields zero", 43, 0, 0, 0, 0},
        {"negative H yields zero", 43, -1, 0, 0, 0},
        {"last tool is valid", 43, 3, 3, 6, 25},
        {"beyond the table yields zero", 43, 4, 0, 0, 0},
        {"G43 with wear", 43, 1, 1, 4, 99.8},
        {"G44 keeps the wear sign", 44, 1, -1, -4, -100.2},
        {"G43.4 counts as G43", kGCode43_4, 2, 2, 5, 49.9},
        {"G49 writes nothing", 49, 1, 0, 0, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        double out[6] = {9, 9, 9, 9, 9, 9};
        track.toolOffsetVector(row.code, row.h, out);
        EXPECT_DOUBLE_EQ(out[0], row.x);
        EXPECT_DOUBLE_EQ(out[1], row.y);
        EXPECT_DOUBLE_EQ(out[2], row.z);
        EXPECT_EQ(out[3], 0.0);
        EXPECT_EQ(out[5], 0.0);
    }
}

TEST_F(Frames, WearFollowsToolAxisAndDirection)
{
    setToolTables();
    // Wear now acts on X, and the negative direction turns its subtraction into an addition: 1 +
    // 0.2 = 1.2, and -1 + 0.2 under G44. Z keeps the bare length.
    setItem(kFrameMotionParam, kToolAxisItem, 0);
    setItem(kFrameMotionParam, kToolAxisNegativeItem, true);
    double out[6];
    track.toolOffsetVector(43, 1, out);
    EXPECT_DOUBLE_EQ(out[0], 1.2);
    EXPECT_DOUBLE_EQ(out[2], 100.0);  // the length always acts on Z
    track.toolOffsetVector(44, 1, 0, out);
    EXPECT_DOUBLE_EQ(out[0], 0.2 - 1);
    EXPECT_DOUBLE_EQ(out[2], -100.0);
}

TEST(FramesUnbound, ScriptInterpreterReadsZero)
{
    TrackClass script;
    double out[6] = {1, 1, 1, 1, 1, 1};
    script.toolOffsetVector(43, 1, out);
    for (double v : out)
        EXPECT_EQ(v, 0.0);
    EXPECT_EQ(script.toolCount(), 0);
}

// The factor turns a programmed length into machine units: an inch program on a metric machine
// gets 25.4, a metric one on an inch machine 1 / 25.4, and matching units 1. Without a units code
// the metric machine keeps 1.
TEST_F(Frames, UnitFactorByMachineAndProgramUnit)
{
    struct Row {
        bool inchMachine;
        int unitsCode;
        double factor;
    } rows[] = {{false, 20, 25.4}, {false, 70, 25.4}, {false, 21, 1.0}, {false, 0, 1.0},
                {true, 20, 1.0},   {true, 21, 1 / 25.4}, {true, 71, 1 / 25.4}};
    BlockStatementStruct statement;
    for (const Row &row : rows) {
        setItem(kFrameMotionParam, kInchMachineItem, row.inchMachine);
        statement.groupCodes[GroupUnits] = row.unitsCode;
        EXPECT_EQ(track.applyUnits(statement), 0);
        EXPECT_DOUBLE_EQ(track.unitFactor, row.factor) << row.inchMachine << " G" << row.unitsCode;
    }
}

BlockStatementStruct statementWith(std::initializer_list<std::pair<int, QVariant>> words, int planeCode = 17)
{
    BlockStatementStruct statement;
    statement.groupCodes[GroupPlane] = planeCode;
    for (const auto &word : words) {
        statement.wordGiven[word.first] = 1;
        statement.words[word.first] = word.second;
    }
    return statement;
}

TEST_F(Frames, BlockTargetScalesLinearWordsOnly)
{
    setItem(kFrameMotionParam, kInchMachineItem, true);
    const double start[6] = {1, 2, 3, 4, 5, 6};
    std::copy(start, start + 6, track.programPosition);
    BlockStatementStruct statement = statementWith({{WordX, 25.4}, {WordA, 90.0}, {WordY, QString()}});
    statement.groupCodes[GroupUnits] = 21;
    // Has to come before the target is computed, as it sets the factor: 25.4 mm becomes 1 inch,
    // while the angle A90 stays 90. The incremental pass below adds to the same start, giving 1 +
    // 1 = 2 and 4 + 90 = 94.
    track.applyUnits(statement);
    track.polarToCartesian(statement);
    EXPECT_NEAR(track.programTarget[0], 1.0, 1e-12);
    EXPECT_EQ(track.programTarget[1], 2.0);  // empty text keeps the axis
    EXPECT_EQ(track.programTarget[2], 3.0);
    EXPECT_EQ(track.programTarget[3], 90.0);
    track.absoluteMode = false;
    track.polarToCartesian(statement);
    EXPECT_NEAR(track.programTarget[0], 2.0, 1e-12);
    EXPECT_EQ(track.programTarget[3], 94.0);
}

// The first axis word of the plane is the radius, the second the angle; a missing one comes from
// the start point. From (0,5), 45 degrees incremental gives radius 5 at 90 + 45 = 135 degrees. In
// G19 the start (3,4) has direction (0.6, 0.8), so radius 6 ends at (3.6, 4.8). The axis outside
// the plane stays linear.
TEST_F(Frames, PolarTargets)
{
    track.polarMode = true;
    struct Row {
        const char *name;
        BlockStatementStruct statement;
        bool absolute;
        double start[3];
        double target[3];
    } rows[] = {
        {"angle 90 from (10,0)", statementWith({{WordY, 90.0}}), true, {10, 0, 0}, {0, 10, 0}},
        {"no words keeps the point", statementWith({}), true, {3, 4, 7}, {3, 4, 7}},
        {"radius and angle", statementWith({{WordX, 2.0}, {WordY, 180.0}}), true, {10, 0, 0}, {-2, 0, 0}},
        {"incremental angle", statementWith({{WordY, 45.0}}), false, {0, 5, 1}, {-5 / std::sqrt(2.0), 5 / std::sqrt(2.0), 1}},
        {"G18 uses X and Z", statementWith({{WordZ, 90.0}, {WordY, 3.0}}, 18), true, {4, 0, 0}, {0, 3, 4}},
        {"G19 uses Y and Z", statementWith({{WordY, 6.0}}, 19), true, {0, 3, 4}, {0, 6 * 0.6, 6 * 0.8}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        track.absoluteMode = row.absolute;
        std::fill(track.programPosition, track.programPosition + 6, 0.0);
        std::copy(row.start, row.start + 3, track.programPosition);
        track.polarToCartesian(row.statement);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(track.programTarget[i], row.target[i], 1e-12) << i;
    }
}

TEST(RotateInPlane, PlaneSelectsTheRotatedPair)
{
    // The centre is given in plane order, here X and Z. The point (2,1) lies at (1,0) from it,
    // turns to (0,1) and ends at (1,2); the last argument set to true turns it back.
    const double centre[2] = {1, 1};
    double point[6] = {2, 5, 1, 7, 8, 9};
    TrackClass::rotateInPlane(1, 90, centre, point, false);  // X and Z
    EXPECT_NEAR(point[0], 1, 1e-12);
    EXPECT_NEAR(point[2], 2, 1e-12);
    EXPECT_EQ(point[1], 5);
    EXPECT_EQ(point[3], 7);
    TrackClass::rotateInPlane(1, 90, centre, point, true);
    EXPECT_NEAR(point[0], 2, 1e-12);
    EXPECT_NEAR(point[2], 1, 1e-12);
    double xy[6] = {2, 1, 0, 0, 0, 0};
    TrackClass::rotateInPlane(0, 90, centre, xy, false);
    EXPECT_NEAR(xy[0], 1, 1e-12);
    EXPECT_NEAR(xy[1], 2, 1e-12);
}

TEST_F(Frames, FourConversionsAreInverses)
{
    setToolTables();
    // A fixed default seed makes runs repeatable; a failure prints the seed, which VORNV_SEED can
    // then replay.
    const quint32 seed = qEnvironmentVariableIsSet("VORNV_SEED") ? qEnvironmentVariableIntValue("VORNV_SEED") : 1234u;
    QRandomGenerator random(seed);
    auto value = [&] { return random.bounded(2000.0) - 1000.0; };
    for (int n = 301; n <= 309; ++n)
        setItems(n, {value(), value(), value(), value(), value(), value(), value(), value(), value(),
                     value(), value(), value()});
    for (int trial = 0; trial < 50; ++trial) {
        PARSEBLOCK block;
        block.workOffsetIndex = random.bounded(7);
        block.lengthCompCode = random.bounded(2) ? 43 : 44;
        // Three tools exist, so 0 and 4 also cover the cases without a tool vector.
        block.lengthCompNumber = random.bounded(5);
        for (double &l : block.localShift)
            l = value();
        double program[6], machine[6], back[6], base[6];
        for (double &p : program)
            p = value();
        track.programToMachine(program, machine, block);
        track.machineToProgram(machine, back, block);
        // The base variant leaves out the local shift and nothing else, hence the difference
        // checked below.
        track.programToMachineBase(program, base, block);
        for (int i = 0; i < 6; ++i) {
            ASSERT_NEAR(back[i], program[i], 1e-9) << "seed " << seed;
            ASSERT_NEAR(machine[i] - base[i], block.localShift[i], 1e-9) << "seed " << seed;
        }
        track.machineToProgramBase(base, base, block);  // in and out may be one array
        for (int i = 0; i < 6; ++i)
            ASSERT_NEAR(base[i], program[i], 1e-9) << "seed " << seed;
    }
}

// Record 308 holds two groups of six axes and both count. X is offset 10, tool 1, shifts 1 and 2,
// and 100 from record 309, in all 114.
TEST_F(Frames, ToMachinePositionUsesGlobalShift)
{
    setToolTables();
    setItems(302, {10, 20, 30, 0, 0, 0});
    setItems(308, {1, 1, 1, 0, 0, 0, 2, 2, 2, 0, 0, 0});
    setItems(309, {100, 0, 0, 0, 0, 0});
    const double program[6] = {0, 0, 0, 0, 0, 0};
    double machine[6];
    track.toMachinePosition(machine, program, 1, 43, 1);
    EXPECT_DOUBLE_EQ(machine[0], 10 + 1 + 1 + 2 + 100);
    EXPECT_DOUBLE_EQ(machine[2], 30 + 99.8 + 1 + 2);

    std::copy(machine, machine + 6, track.machinePosition);
    const double work[6] = {10, 20, 30, 0, 0, 0};
    // updateProgramPosition works from these planner fields. Taking off only work and tool offset
    // would leave X at 114 - 10 - 1 = 103, so zero proves that the shifts of 308 and 309 are
    // removed too.
    std::copy(work, work + 6, track.workOffset);
    track.toolOffsetVector(43, 1, track.toolOffset);
    track.updateProgramPosition();
    for (int i = 0; i < 6; ++i)
        EXPECT_NEAR(track.programPosition[i], 0.0, 1e-12) << i;
}

// G19 is the telling row: (1,2,3) becomes (2,3,1), and reordering that the same way again would
// give (3,1,2), so the way back needs its own mapping. G17 and G18 are their own inverses. Code 0
// counts as G17.
TEST_F(Frames, PlaneOrderRoundTrips)
{
    const double position[6] = {1, 2, 3, 4, 5, 6};
    std::copy(position, position + 6, track.machinePosition);
    struct Row {
        int planeCode, planeIndex;
        double first, second, normal;
    } rows[] = {{17, 0, 1, 2, 3}, {18, 1, 1, 3, 2}, {19, 2, 2, 3, 1}, {0, 0, 1, 2, 3}};
    for (const Row &row : rows) {
        BlockStatementStruct statement;
        statement.groupCodes[GroupPlane] = row.planeCode;
        BlockMoveStruct move;
        track.fillMoveAtPosition(move, statement);
        EXPECT_EQ(move.startPosition[0], row.first);
        EXPECT_EQ(move.startPosition[1], row.second);
        EXPECT_EQ(move.endPosition[2], row.normal);
        EXPECT_EQ(move.endPosition[5], 6);
        double back[6];
        TrackClass::mapPlaneAxes(back, move.endPosition, row.planeIndex);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(back[i], position[i]);
    }
}

TEST_F(Frames, LibraryCodesFollowSpindleCodeMode)
{
    // The mode is changed between calls on one bound planner, so the answers must follow the
    // current value.
    setItem(kSpindleParam, kSpindleCodeModeItem, 1);
    EXPECT_FALSE(track.isSpindleCodeMacro());
    EXPECT_FALSE(track.isCoolantCodeMacro());
    setItem(kSpindleParam, kSpindleCodeModeItem, 0);
    EXPECT_TRUE(track.isLubricationCodeMacro());
    EXPECT_TRUE(track.isGCodeMacro(81));
}

}  // namespace
