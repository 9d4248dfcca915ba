/*
 * Checks the matrix that places a machine part by comparing it with a product written out step by
 * step. The texts of a part record are first evaluated to numbers, and these go into the transform
 * together with the frame parameters and the tool position; place() does both steps. The attach
 * mode picks the chain: 0 stays fixed, 1 to 4 follow the head, and 5 to 7 follow the table. The
 * tool position is a stored value, so a test that changes an offset contained in it must compute
 * it again before placing a part.
 */
#include "view3d/partplacement.h"

#include "param/systemparam.h"
#include "support/paramtable.h"
#include "viewtestsupport.h"

#include <gtest/gtest.h>

namespace {

const QVector3D kX(1, 0, 0);
const QVector3D kY(0, 1, 0);
const QVector3D kZ(0, 0, 1);

void expectMatrixNear(const QMatrix4x4 &actual, const QMatrix4x4 &expected, const char *name)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(actual(row, column), expected(row, column), 1e-4) << name << " at " << row << "," << column;
    }
}

// A visible part with unit scale texts and the given attach mode.
MACHINEMODELPART part(int attachMode)
{
    MACHINEMODELPART record;
    record.name = QStringLiteral("p");
    record.modelFile = QStringLiteral("/m.stl");
    // Three scales, three shifts and three angles; only the scales are 1, since a 0 there would
    // flatten the part.
    const char *texts[] = {"1", "1", "1", "0", "0", "0", "0", "0", "0"};
    for (int k = 0; k < kMachineModelTransformCount; ++k)
        record.transform[k].expression = QLatin1String(texts[k]);
    // The attach mode is kept in the first axis link and holds for the whole part.
    record.axisLinks[0].mode = attachMode;
    return record;
}

// Axis 0 is X, 3 is A and 5 is C in the tests below. The flag makes the text replace the machine's
// own position on that axis.
void link(MACHINEMODELPART &record, int axis, const char *text)
{
    record.axisLinks[axis].enabled = true;
    record.axisLinks[axis].expression = QLatin1String(text);
}

class PartPlacementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        viewtest::setUpGroup(330, 60, 0);
        // Tool position 100, 200, 300 (work position); A 30, B 40, C 50.
        for (int k = 0; k < 3; ++k) {
            params.setItem(300, 6 + k, 100.0 * (k + 1));
            params.setItem(300, 3 + k, 30.0 + 10.0 * k);
        }
        // Must come after the work position has been set, because the result is a copy that does
        // not follow later changes to params.
        tool = framestate::toolPosition(params);
    }
    // ParamHandle writes to the shared table and not to params, so a flag stored by one test would
    // otherwise reach the next.
    void TearDown() override { vornvtest::resetParamTable(); }

    QMatrix4x4 place(const MACHINEMODELPART &record)
    {
        const PartValues values = partplacement::evaluate(record, expressions);
        return partplacement::partTransform(record, values, params, tool);
    }

    PartExpressions expressions{FormExpressions::fixedOperatorPrecedence()};
    FrameParams params;
    Vec3d tool{};
};

} // namespace

TEST_F(PartPlacementTest, FixedPartsByTheirTextsAndLinkFlags)
{
    MACHINEMODELPART record = part(0);
    const char *texts[] = {"1", "1", "1", "10", "0", "0", "90", "0", "0"};
    for (int k = 0; k < kMachineModelTransformCount; ++k)
        record.transform[k].expression = QLatin1String(texts[k]);
    // Calls on a QMatrix4x4 multiply from the right, so the last one written acts on the part
    // first: here the part turns and is then shifted.
    QMatrix4x4 expected;
    expected.translate(10, 0, 0);
    expected.rotate(90, kZ);
    expectMatrixNear(place(record), expected, "T(10, 0, 0) x Rz(90)");

    MACHINEMODELPART turned = part(0);
    link(turned, 3, "30");
    QMatrix4x4 aTurn;
    aTurn.rotate(-30, kX);
    expectMatrixNear(place(turned), aTurn, "A flag: Rx(-30) before the tail");

    MACHINEMODELPART empty = part(0);
    // An empty text evaluates to 0, so x = 5 is scaled to 0.
    empty.transform[0].expression.clear();
    EXPECT_EQ(place(empty).map(QVector3D(5, 1, 1)).x(), 0.0f) << "an empty scale text flattens the part";
}

TEST_F(PartPlacementTest, TableSideFollowsTheNegatedToolUnlessLinked)
{
    params.setItem(308, 0, 1.0);   // axis-centre offset X
    params.setItem(308, 6, 2.0);   // tool offset X
    tool = framestate::toolPosition(params);  // X = 100 + 2
    MACHINEMODELPART moving = part(5);
    QMatrix4x4 expected;
    expected.translate(-102, -200, -300);
    // The two offsets add up to 1 + 2 = 3 and are applied after the negated tool position, giving
    // -99 in X. The axis-centre offset is not contained in the tool position, which is why that
    // reads 102 and not 103.
    expected.translate(3, 0, 0);
    expectMatrixNear(place(moving), expected, "mode 5, flags off, configuration 0 with no mounting angles");

    MACHINEMODELPART fixed = part(5);
    // The linked 0 takes the place of -102 in X only. Y and Z still follow the tool, and the
    // offset of 3 remains.
    link(fixed, 0, "0");
    QMatrix4x4 stays;
    stays.translate(0, -200, -300);
    stays.translate(3, 0, 0);
    expectMatrixNear(place(fixed), stays, "mode 5, X flag on with text 0");

    params.setItem(330, 36, 0);
    // A nonzero mounting angle makes sure that the modes are compared with the table's tilt
    // included.
    params.setItem(361, 5, 15.0);  // q5
    MACHINEMODELPART second = part(7);
    MACHINEMODELPART fixedAngles = part(5);
    expectMatrixNear(place(second), place(fixedAngles), "mode 7 on a single table is mode 5");
    MACHINEMODELPART first = part(6);
    QMatrix4x4 withAxis = place(fixedAngles);
    // The axis turn is the innermost factor, after the mounting angles that mode 5 already
    // contains.
    withAxis.rotate(-30, kX);
    expectMatrixNear(place(first), withAxis, "mode 6 adds Rx(-A) on configuration 0");
}

TEST_F(PartPlacementTest, HeadSideModes)
{
    for (int k = 0; k < 3; ++k) {
        params.setItem(300, 24 + k, 1.0);  // joint offset
        params.setItem(308, k, 2.0);       // axis-centre offset
        params.setItem(330, 50 + k, 5.0);  // swing-axis centre
        params.setItem(324, 8 + k, 0.5);   // length compensation
    }
    params.setItem(330, 37, 80.0);         // swing-arm length
    QMatrix4x4 head;
    head.translate(100, 200, 300);
    // Joint offset 1 plus axis-centre offset 2 on each axis.
    head.translate(3, 3, 3);

    // Configuration 2 has no swinging head, so the swing centre and lengths set above must not
    // show.
    params.setItem(330, 36, 2);
    expectMatrixNear(place(part(1)), head, "mode 1 on a B table: head-side translations only");

    params.setItem(330, 53, 2);
    // With the flag set, the tool axis is reversed by a half turn about X, which comes after the
    // head translations.
    params.setItem(330, 54, true);
    QMatrix4x4 down = head;
    down.rotate(180, kX);
    expectMatrixNear(place(part(2)), down, "mode 2, tool axis Z negative");
    params.setItem(330, 54, false);
    expectMatrixNear(place(part(2)), head, "mode 2, tool axis Z positive");

    params.setItem(330, 36, 1);
    params.setItem(361, 6, 10.0);  // q6
    QMatrix4x4 swing = head;
    swing.rotate(-10, kZ);
    swing.rotate(30, kX);
    swing.translate(5, 5, 5);
    // The length compensation of 0.5 is taken off on each axis, and Z also loses the arm length:
    // -(80 + 0.5) = -80.5.
    swing.translate(-0.5f, -0.5f, -80.5f);
    expectMatrixNear(place(part(1)), swing, "mode 1 on an A swing head: chain, swing centre, tool length");

    params.setItem(330, 36, 12);
    for (int k = 0; k < 3; ++k)
        params.setItem(330, 40 + k, 7.0);
    // On configuration 12 the mounting angle q6 turns about Y instead of Z, and the first head
    // axis is C. Mode 3 stops before the offset between the two axes.
    QMatrix4x4 firstAxis = head;
    firstAxis.rotate(-10, kY);
    firstAxis.rotate(50, kZ);
    expectMatrixNear(place(part(3)), firstAxis, "mode 3 on CA: up to the first head axis");
    // Mode 4 goes on from the mode 3 matrix with the offset of 7 and the A turn. The swing centre
    // and tool length that mode 1 added do not appear here, although their parameters are still
    // set.
    QMatrix4x4 bothAxes = firstAxis;
    bothAxes.translate(7, 7, 7);
    bothAxes.rotate(30, kX);
    expectMatrixNear(place(part(4)), bothAxes, "mode 4 on CA: the whole chain");

    MACHINEMODELPART linked = part(4);
    // The linked 5 replaces the C position of 50 and keeps its sign, as head axes are not negated.
    // A still comes from the machine.
    link(linked, 5, "5");
    QMatrix4x4 linkedC = head;
    linkedC.rotate(-10, kY);
    linkedC.rotate(5, kZ);
    linkedC.translate(7, 7, 7);
    linkedC.rotate(30, kX);
    expectMatrixNear(place(linked), linkedC, "a C link replaces the C position");
}

TEST_F(PartPlacementTest, DoubleTableSecondAxis)
{
    params.setItem(330, 36, 14);
    params.setItem(361, 3, 5.0);   // q3
    params.setItem(361, 4, 20.0);  // q4
    for (int k = 0; k < 3; ++k)
        params.setItem(330, 40 + k, 7.0);
    QMatrix4x4 expected;
    expected.translate(-100, -200, -300);
    expected.rotate(-30, kX);
    expected.translate(7, 7, 7);
    // q5 and q6 are left at 0, so the Y angle of the inner table is the full q4 = 20. The shift of
    // 7 sits between the A axis and the C axis, so it is turned by A but not by C.
    expected.rotate(20, kY);
    expected.rotate(5, kX);
    expected.rotate(-50, kZ);
    expectMatrixNear(place(part(7)), expected, "mode 7 on an AC double table");
}

TEST_F(PartPlacementTest, ValuesPassThroughTheirDisplayText)
{
    EXPECT_FLOAT_EQ(expressions.evaluate(QStringLiteral("1.23456")), 1.235f);
    // The flag in the shared table switches the display text from three to four decimals, so the
    // same input now rounds to 1.2346.
    ParamHandle(330, 8).store(true);
    EXPECT_FLOAT_EQ(expressions.evaluate(QStringLiteral("1.23456")), 1.2346f);
    EXPECT_FLOAT_EQ(expressions.evaluate(QStringLiteral("2+3")), 5.0f);
    EXPECT_EQ(expressions.evaluate(QString()), 0.0f);
    // A quoted text is not a number and counts as 0, like an empty one.
    EXPECT_EQ(expressions.evaluate(QStringLiteral("\"abc\"")), 0.0f);
    EXPECT_FLOAT_EQ(expressions.evaluate(QStringLiteral("4<<9")), 4.0f) << "only the first expression counts";

    // The transform reads the flag from the frame parameters, separately from the shared table
    // that the expressions use, so it has to be set in both.
    params.setItem(330, 8, true);
    MACHINEMODELPART record = part(0);
    record.transform[3].expression = QStringLiteral("254");
    QMatrix4x4 inch;
    // The scale comes first in the product and therefore also shrinks the shift: 254 / 25.4 = 10.
    inch.scale(float(1.0 / 25.4));
    inch.translate(254, 0, 0);
    expectMatrixNear(place(record), inch, "inch scales before the tail");
}

TEST_F(PartPlacementTest, ColourAndLookup)
{
    MACHINEMODELPART record = part(0);
    record.colourRed = 255;
    record.colourGreen = 51;
    record.colourBlue = 0;
    record.brightness = 50;
    PartColour colour = partplacement::colour(record);
    // 51 / 255 = 0.2, so the channels are mapped to the range 0 to 1.
    EXPECT_FLOAT_EQ(colour.colour.y(), 0.2f);
    EXPECT_FLOAT_EQ(colour.factor, 1.0f) << "brightness 50 leaves the lit colour";
    record.brightness = 100;
    EXPECT_FLOAT_EQ(partplacement::colour(record).factor, 2.0f) << "the default 100 doubles it";

    MACHINEMODELPART other = part(0);
    other.name = QStringLiteral("q");
    MACHINEMODELPART duplicate = part(3);
    // The search needs both name and model file to match. Entry 0 holds no record but still counts
    // as a position, entry 1 has another name, and entries 2 and 3 both match, so the result is 2.
    const QVector<QVariant> items = {QStringLiteral("not a record"), QVariant::fromValue(other),
                                     QVariant::fromValue(part(0)), QVariant::fromValue(duplicate)};
    EXPECT_EQ(partplacement::findRecord(items, QStringLiteral("p"), QStringLiteral("/m.stl")), 2)
        << "the first of two records with the same key";
    EXPECT_EQ(partplacement::findRecord(items, QStringLiteral("p"), QStringLiteral("/other.stl")), -1);
}
