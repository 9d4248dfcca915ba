/*
 * Tests the machine's forward and reverse kinematics as they are fed from the parameter table. A
 * test first writes the configuration, offsets or tool through the fixture, then calls a member
 * and compares the result. The tests climb from the settings and the plain transforms to the
 * wrappers that pick offsets by frame type, and end at the language statements, whose results come
 * back through setVariable.
 */
#include "kinematicsfixture.h"

#include "interp/language/gcode_expressions.h"
#include "interp/language/gcode_tokens.h"

#include <gtest/gtest.h>
#include <map>

using namespace kinematicstest;

namespace {

using KinematicMembersTest = KinematicsTest;

// The chain settings come from #330 items 36, 37, 40-42, 50-52 and #361 items 3-6.
TEST_F(KinematicMembersTest, SettingsAreReadFromTheirItems)
{
    setConfig(13);
    setItem(330, 37, 20.0);
    const double pivot[3] = {-35.0, 1.5, 2.5};
    const double swing[3] = {0.25, 0.5, 0.75};
    for (int i = 0; i < 3; ++i) {
        setItem(330, 40 + i, pivot[i]);
        setItem(330, 50 + i, swing[i]);
    }
    // The values 1 to 4 are all different, so two swapped angles would show.
    for (int i = 0; i < 4; ++i)
        setItem(361, 3 + i, 1.0 + i);
    const KinematicSettings s = machine->kinematicSettings();
    EXPECT_EQ(s.config, 13);
    EXPECT_EQ(s.armLength, 20.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(s.pivot[i], pivot[i]);
        EXPECT_EQ(s.swing[i], swing[i]);
    }
    EXPECT_EQ(s.fifthAngle[0], 1.0);   // beta1: item 3
    EXPECT_EQ(s.fifthAngle[1], 2.0);   // beta2: item 4
    EXPECT_EQ(s.fourthAngle[0], 3.0);  // alpha1: item 5
    EXPECT_EQ(s.fourthAngle[1], 4.0);  // alpha2: item 6
}

// Configuration 1 example through the table; the flag argument changes nothing.
TEST_F(KinematicMembersTest, HeadExampleThroughTheTable)
{
    // Arm 20 and tool 50 add up to 70. At 90 degrees that length lies along Y, so 20 becomes 90
    // while Z stays at 100.
    setConfig(1);
    setItem(330, 37, 20.0);
    const double tool[3] = {0.0, 0.0, 50.0};
    const double zero[3] = {};
    for (int flag : {0, 1}) {
        float pose[3] = {10.0f, 20.0f, 100.0f};
        machine->computeForwardKinematics(pose, 90.0f, 0.0f, 0.0f, zero, tool, flag);
        EXPECT_FLOAT_EQ(pose[0], 10.0f);
        EXPECT_FLOAT_EQ(pose[1], 90.0f);
        EXPECT_NEAR(pose[2], 100.0f, 1e-5);
        machine->computeReverseKinematics(pose, 90.0f, 0.0f, 0.0f, zero, tool, flag);
        EXPECT_NEAR(pose[1], 20.0f, 1e-5);
    }
}

// The frame type decides which offsets the forward call takes off. Z for type 1 is 100 - 30 - 3 -
// 50 = 17; type 3 leaves out the work offset, so 100 - 3 - 50 = 47.
struct FrameRow {
    const char *name;
    int frameType;
    float expected[3];  // forward of (100, 100, 100) at angle 0, configuration 0
};

// Work offset G54 = (10, 20, 30), G52 = (1, 2, 3), tool 1 = 50 under G43 H1.
const FrameRow kFrameRows[] = {
    {"work offset, G52 and tool", 1, {89.0f, 78.0f, 17.0f}},
    {"tool only", 2, {100.0f, 100.0f, 50.0f}},
    {"G52 and tool", 3, {99.0f, 98.0f, 47.0f}},
    {"nothing", 5, {100.0f, 100.0f, 100.0f}},
};

TEST_F(KinematicMembersTest, WrappersTakeOffsetsByFrameType)
{
    setItem(324, 4, 1);
    for (int i = 0; i < 3; ++i) {
        setItem(302, i, 10.0 * (i + 1));
        setItem(309, i, 1.0 + i);
    }
    useTool(50.0);
    const float angles[3] = {0.0f, 0.0f, 0.0f};
    for (const FrameRow &row : kFrameRows) {
        SCOPED_TRACE(row.name);
        float pose[3] = {100.0f, 100.0f, 100.0f};
        machine->Forwardkinematics(pose, angles, row.frameType, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(pose[i], row.expected[i]);
        // Works on the forward result, not on a fresh point, so getting 100 back shows that both
        // directions use the same offsets.
        machine->Reversekinematics(pose, angles, row.frameType, 1);
        for (int i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(pose[i], 100.0f);
    }
}

TEST_F(KinematicMembersTest, ToolTipPointInTheCurrentWorkFrame)
{
    setItem(301, 0, 10.0);
    float point[3] = {15.0f, 2.0f, 3.0f};
    // With zero angles only the offset in group 301 acts: 15 - 10 = 5, and Y and Z pass through.
    machine->rtcpTransformPoint(point, 0.0f, 0.0f, 0.0f, 1);
    EXPECT_FLOAT_EQ(point[0], 5.0f);
    EXPECT_FLOAT_EQ(point[1], 2.0f);
    EXPECT_FLOAT_EQ(point[2], 3.0f);
}

TEST_F(KinematicMembersTest, SwingArmOnlyWithASwingHead)
{
    // The arm length is returned for configurations 1, 13, 19 and -3; the other rows expect 0
    // although the item still holds 20.
    setItem(330, 37, 20.0);
    const struct {
        int config;
        double arm;
    } rows[] = {{0, 0.0}, {1, 20.0}, {4, 0.0}, {13, 20.0}, {14, 0.0}, {18, 0.0}, {19, 20.0}, {-3, 20.0}};
    for (const auto &row : rows) {
        setConfig(row.config);
        EXPECT_EQ(machine->swingArmLength(), row.arm) << row.config;
    }
}

TEST_F(KinematicMembersTest, RotaryTableCentreByConfiguration)
{
    // Non-zero centres let the sign show: configurations 12 and 10 give them negated, -35 as 35
    // and -10 as 10, while 16, 14 and 25 give them as stored. An axis outside 0 to 2 gives 0.
    setItem(330, 40, -10.0);
    setItem(330, 41, -35.0);
    setItem(330, 42, -5.0);
    const struct {
        int config;
        int axis;
        double offset;
    } rows[] = {{12, 1, 35.0}, {16, 1, -35.0}, {7, 1, 0.0}, {10, 0, 10.0}, {14, 2, -5.0}, {25, 0, -10.0},
                {-1, 0, 0.0}, {16, 3, 0.0}, {12, 3, 0.0}, {16, -1, 0.0}};
    for (const auto &row : rows) {
        setConfig(row.config);
        EXPECT_EQ(machine->rotaryTableOffset(row.axis), row.offset) << row.config << " axis " << row.axis;
    }
}

// The language statements of the same names reach the wrappers: variables #6 to #8 receive
// the converted point (frame type in argument 9).
class VariableMachine : public VORN1System {
public:
    int setVariable(const MacroReference &target, const QVariant &value) override
    {
        variables[target.number] = value.toDouble();
        return 0;
    }
    std::map<int, double> variables;
};

TEST_F(KinematicMembersTest, LanguageStatementsReachTheWrappers)
{
    VariableMachine driver;
    driver.bindFrameParameters();
    neutralGroups();
    setConfig(0);
    useTool(50.0);
    driver.executeMode = 1;  // executing the active program
    // Point, three angles, target variables, frame type. Type 2 takes off the tool only: Z is 50 -
    // 50 = 0, then the quarter turn carries Y 10 to Z, giving (0, 0, 10).
    const QVariantList forward = {0.0, 10.0, 50.0, 90.0, 0.0, 0.0, 6, 7, 8, 2};
    gcode_expr::functionStatement(driver, gcode_token::FORWARDKINEMATICS, forward);
    EXPECT_NEAR(driver.variables[6], 0.0, 1e-5);
    EXPECT_NEAR(driver.variables[7], 0.0, 1e-5);
    EXPECT_NEAR(driver.variables[8], 10.0, 1e-5);
    // The forward result goes in, and Y 10 and Z 50 of the start point come back in the same
    // variables.
    const QVariantList reverse = {0.0, 0.0, 10.0, 90.0, 0.0, 0.0, 6, 7, 8, 2};
    gcode_expr::functionStatement(driver, gcode_token::REVERSEKINEMATICS, reverse);
    EXPECT_NEAR(driver.variables[7], 10.0, 1e-5);
    EXPECT_NEAR(driver.variables[8], 50.0, 1e-5);
}

} // namespace
