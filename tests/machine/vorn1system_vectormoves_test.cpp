/*
 * Checks how a programmed move becomes machine sub-moves, first for rotary axes and then for a
 * measured surface. A rotary case goes from program positions through move(), which adds the
 * offsets, and plan(), which calls the planner, to toolTip(), which turns the resulting joints
 * back into a tip position to compare with the program. The surface cases hand a list of moves to
 * the machine, which rewrites it in place and keeps a run-start flag between calls.
 */
#include "kinematicsfixture.h"

#include "machine/kinematicchain.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>

using namespace kinematicstest;

namespace {

constexpr int kNotFinite = 33;
constexpr int kUndefinedOrientation = 40;

// RTCP on a machine with G54 = (20, -10, 5), tool 1 of 50 mm under G43 H1, the given rotary
// step; moves are built from program (tool-tip) positions.
class VectorMoveTest : public KinematicsTest {
protected:
    // The numbers set here are repeated as literals in offsets() and toolTip(). A change to one
    // without the others shifts the expected tip positions.
    void SetUp() override
    {
        KinematicsTest::SetUp();
        setItem(302, 0, 20.0);
        setItem(302, 1, -10.0);
        setItem(302, 2, 5.0);
        setItem(310, 0, 50.0);
        setItem(330, 48, 2.0);
    }
    // Machine start/end of a program move: the program position plus the block's offsets.
    OutputMoveStruct move(const double from[6], const double to[6], int plane = 0)
    {
        PARSEBLOCK block;
        block.workOffsetIndex = 1;
        block.lengthCompCode = 43;
        block.lengthCompNumber = 1;
        OutputMoveStruct m(block);
        m.planeIndex = plane;
        m.feed = 1000.0;
        int order[6];
        // Slot k of the record holds axis order[k], so positions and offsets go through the same
        // permutation. For plane 2 a move from Y 0 to Y 8 gives slot 0 the values 0 - 10 = -10 and
        // 8 - 10 = -2.
        TrackClass::planeAxisOrder(plane, order);
        double shift[6];
        offsets(shift);
        for (int k = 0; k < 6; ++k) {
            m.startPosition[k] = from[order[k]] + shift[order[k]];
            m.endPosition[k] = to[order[k]] + shift[order[k]];
        }
        return m;
    }
    void offsets(double out[6])
    {
        const double work[6] = {20.0, -10.0, 5.0, 0.0, 0.0, 0.0};
        for (int i = 0; i < 6; ++i)
            out[i] = work[i] + (i == 2 ? 50.0 : 0.0);
    }
    // The tool tip of a sub-move point (machine coordinates, X..C order).
    void toolTip(const double machinePoint[6], double tip[3])
    {
        double shift[6];
        offsets(shift);
        const double o[3] = {20.0, -10.0, 5.0};
        const double t[3] = {0.0, 0.0, 50.0};
        // pose goes in as the linear joints and comes back as the tip. It is single precision,
        // which is why tip comparisons allow 1e-3 or 1e-4 while the chain of sub-moves is compared
        // to 1e-9.
        float pose[3];
        for (int i = 0; i < 3; ++i)
            pose[i] = float(machinePoint[i] - shift[i]);
        machine->computeForwardKinematics(pose, float(machinePoint[3]), float(machinePoint[4]),
                                          float(machinePoint[5]), o, t, 1);
        for (int i = 0; i < 3; ++i)
            tip[i] = pose[i];
    }
    // Takes the move by value, so a feed changed by the planner shows in lastFeed and not in the
    // caller's record. A wrong result is a non-fatal failure, because a function that returns a
    // value cannot use the fatal gtest macros.
    QVector<OutputMoveStruct> plan(OutputMoveStruct m, int expectedResult = 0, int convertFeed = 1)
    {
        QVector<OutputMoveStruct> out;
        EXPECT_EQ(machine->planRtcpVectorMove(m, out, convertFeed), expectedResult);
        lastFeed = m.feed;
        return out;
    }
    double lastFeed = 0.0;
};

// Projects p on the line and measures what is left. For p = (3, 4, 0), a = (0, 0, 0) and b = (10,
// 0, 0) the share t is 30 / 100 = 0.3 and the distance 4. t is not limited to 0..1, so the line
// counts as infinite; if a equals b, the result is the distance to a.
double distanceToLine(const double p[3], const double a[3], const double b[3])
{
    double ab[3], ap[3];
    for (int i = 0; i < 3; ++i) {
        ab[i] = b[i] - a[i];
        ap[i] = p[i] - a[i];
    }
    const double length2 = ab[0] * ab[0] + ab[1] * ab[1] + ab[2] * ab[2];
    const double t = length2 > 0 ? (ap[0] * ab[0] + ap[1] * ab[1] + ap[2] * ab[2]) / length2 : 0.0;
    double d2 = 0.0;
    for (int i = 0; i < 3; ++i)
        d2 += std::pow(ap[i] - t * ab[i], 2);
    return std::sqrt(d2);
}

// The sub-moves of a five-axis move: each turns no rotary axis by more than the step, they
// chain without gaps, their ends put the tool tip on the programmed line at even shares, and
// halfway through a sub-move the tip strays from the line by no more than the chord error of
// the sub-move's turn on the longest lever of the chain (joint, pivot, arm, tool and offset)
// and of the joints' travel during that turn.
TEST_F(VectorMoveTest, FiveAxisMoveIsCutAlongTheProgrammedLine)
{
    const unsigned seed = testSeed(777u);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> travel(-100.0, 100.0), angle(-120.0, 120.0);
    const double step = 2.0;
    // Adding the lengths bounds the reach whatever way the links point: about 60.6 + 20 + 100 +
    // 22.9 = 203.5. The terms must follow the items set below and in SetUp().
    const double lever = 35.0 * std::sqrt(3.0) + 20.0 + 2 * 50.0 + std::sqrt(20.0 * 20 + 10 * 10 + 5 * 5);
    setItem(330, 37, 20.0);
    for (int i = 0; i < 3; ++i)
        setItem(330, 40 + i, -35.0);
    for (int config : {10, 16}) {
        setConfig(config);
        for (int n = 0; n < testCases(20); ++n) {
            SCOPED_TRACE(::testing::Message() << "seed " << seed << " (VORNV_TEST_SEED) configuration " << config
                                              << " case " << n);
            double from[6] = {}, to[6] = {};
            for (int i = 0; i < 3; ++i) {
                from[i] = travel(random);
                to[i] = travel(random);
            }
            const int a = 3, b = 4;
            from[a] = angle(random);
            to[a] = angle(random);
            from[b] = angle(random);
            to[b] = angle(random);
            const QVector<OutputMoveStruct> pieces = plan(move(from, to));
            // The axis with the larger change sets the count. A change of 7 degrees gives int(3.5)
            // + 1 = 4 pieces of 1.75, and an exact multiple such as 6 also gives 4. The count must
            // hold before the pieces are used, since front() below needs a non-empty list.
            const double largest = std::max(std::abs(to[a] - from[a]), std::abs(to[b] - from[b]));
            ASSERT_EQ(pieces.size(), int(largest / step) + 1);
            for (int k = 0; k < pieces.size(); ++k) {
                const OutputMoveStruct &p = pieces[k];
                for (int i = 3; i < 6; ++i)
                    EXPECT_LE(std::abs(p.endPosition[i] - p.startPosition[i]), step + 1e-9);
                if (k > 0) {
                    for (int i = 0; i < 6; ++i)
                        EXPECT_NEAR(p.startPosition[i], pieces[k - 1].endPosition[i], 1e-9);
                }
                double tip[3], expected[3], mid[6], midTip[3];
                toolTip(p.endPosition, tip);
                for (int i = 0; i < 3; ++i) {
                    // Piece k ends at share (k + 1) / n, so the last one ends at the programmed
                    // end. The double factor comes first, which keeps the division from being an
                    // integer one.
                    expected[i] = from[i] + (to[i] - from[i]) * (k + 1) / pieces.size();
                    EXPECT_NEAR(tip[i], expected[i], 1e-3) << "piece " << k << " axis " << i;
                }
                double turn = 0.0, radius = lever;
                for (int i = 0; i < 6; ++i) {
                    // The midpoint is taken in joint values, as when the axes run linearly between
                    // both ends; there the tip bows away from the line.
                    mid[i] = (p.startPosition[i] + p.endPosition[i]) / 2;
                    if (i >= 3)
                        turn += std::abs(p.endPosition[i] - p.startPosition[i]);
                }
                // The start distance widens the lever by how far the linear joints stand from
                // zero. At a radius of 300 and a turn of 4 degrees the first chord term is 300 *
                // (1 - cos 2 degrees), about 0.18.
                radius += std::sqrt(std::pow(p.startPosition[0], 2) + std::pow(p.startPosition[1], 2)
                                    + std::pow(p.startPosition[2], 2));
                const double travel = std::sqrt(std::pow(p.endPosition[0] - p.startPosition[0], 2)
                                                + std::pow(p.endPosition[1] - p.startPosition[1], 2)
                                                + std::pow(p.endPosition[2] - p.startPosition[2], 2));
                // Sagitta of the turn on the lever, plus the joints' own travel turned by half of it.
                const double chord = radius * (1.0 - std::cos(turn / 2 * M_PI / 180.0))
                                     + travel * std::sin(turn / 4 * M_PI / 180.0);
                toolTip(mid, midTip);
                EXPECT_LE(distanceToLine(midTip, from, to), chord + 1e-3) << "piece " << k;
            }
            double firstTip[3];
            toolTip(pieces.front().startPosition, firstTip);
            for (int i = 0; i < 3; ++i)
                EXPECT_NEAR(firstTip[i], from[i], 1e-3);
        }
    }
}

// A tilt of 10 degrees that stays the same still needs compensated joints, so the ends are checked
// by tip. No rotary change gives int(0 / 2) + 1 = 1 piece.
TEST_F(VectorMoveTest, MoveWithoutRotaryChangeIsOneSubMove)
{
    const double from[6] = {1.0, 2.0, 3.0, 10.0, 0.0, 0.0};
    const double to[6] = {11.0, 2.0, -3.0, 10.0, 0.0, 0.0};
    const QVector<OutputMoveStruct> pieces = plan(move(from, to));
    ASSERT_EQ(pieces.size(), 1);
    double startTip[3], endTip[3];
    toolTip(pieces[0].startPosition, startTip);
    toolTip(pieces[0].endPosition, endTip);
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(startTip[i], from[i], 1e-4);
        EXPECT_NEAR(endTip[i], to[i], 1e-4);
    }
}

struct RotaryRow {
    const char *name;
    double change;       // of A
    bool shortestPath;
    // int(|turned| / 5) + 1, since the test uses a step of 5.
    int pieces;
    double turned;       // total A travel of the sub-moves
};

// The short way brings the change into -180..180 by whole turns and leaves both limits alone: 350
// - 360 = -10, 540 - 360 = 180, -190 + 360 = 170. The count then follows from the reduced change,
// as in 170 / 5 + 1 = 35.
const RotaryRow kRotaryRows[] = {
    {"10 at step 5", 10.0, false, 3, 10.0},
    {"350 the short way", 350.0, true, 3, -10.0},
    {"540 keeps half a turn", 540.0, true, 37, 180.0},
    {"-190 the short way", -190.0, true, 35, 170.0},
    {"180 stays", 180.0, true, 37, 180.0},
    {"-180 stays", -180.0, true, 37, -180.0},
    {"360 is no turn", 360.0, true, 1, 0.0},
    {"350 without shortest path", 350.0, false, 71, 350.0},
};

TEST_F(VectorMoveTest, RotaryChangeSetsTheSubMoveCount)
{
    setItem(330, 48, 5.0);
    for (const RotaryRow &row : kRotaryRows) {
        SCOPED_TRACE(row.name);
        setItem(330, 38, row.shortestPath);
        const double from[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
        const double to[6] = {5.0, 0.0, 0.0, row.change, 0.0, 0.0};
        const QVector<OutputMoveStruct> pieces = plan(move(from, to));
        ASSERT_EQ(pieces.size(), row.pieces);
        EXPECT_NEAR(pieces.back().endPosition[3] - pieces.front().startPosition[3], row.turned, 1e-9);
        EXPECT_NEAR(pieces.front().endPosition[3] - pieces.front().startPosition[3], row.turned / row.pieces, 1e-9);
    }
}

// Item 72 turns the conversion on and item 13 holds the 600 seen below. A tip path of 20 at feed
// 1000 gives 1000 / 20 = 50, stored with a negative sign.
TEST_F(VectorMoveTest, ToolTipFeedConversion)
{
    setItem(330, 72, 1);
    setItem(330, 13, 600.0);
    const double from[6] = {};
    const double along[6] = {12.0, 16.0, 0.0, 0.0, 0.0, 0.0};  // tool tip travels 20
    // The tip moves by 0.0005 while A turns 30 degrees; the result is then the 600 of item 13
    // instead of feed divided by path.
    const double turn[6] = {0.0, 0.0, 0.0005, 30.0, 0.0, 0.0};
    plan(move(from, along));
    EXPECT_DOUBLE_EQ(lastFeed, -50.0);
    const QVector<OutputMoveStruct> pieces = plan(move(from, along));
    EXPECT_DOUBLE_EQ(pieces.front().feed, -50.0);  // the sub-moves carry the converted feed
    plan(move(from, turn));
    EXPECT_DOUBLE_EQ(lastFeed, 600.0);
    OutputMoveStruct converted = move(from, along);
    converted.feedMode = FeedInverseTime;
    plan(converted);
    EXPECT_DOUBLE_EQ(lastFeed, 600.0);
    plan(move(from, along), 0, 0);  // a tilted-plane block keeps its feed
    EXPECT_DOUBLE_EQ(lastFeed, 1000.0);
    setItem(330, 72, 0);
    plan(move(from, along));
    EXPECT_DOUBLE_EQ(lastFeed, 1000.0);
}

// Plane 2 records hold Y, Z, X: a move along Y comes back with its change in slot 0.
TEST_F(VectorMoveTest, PlaneSlotsAreKept)
{
    const double from[6] = {};
    const double to[6] = {0.0, 8.0, 0.0, 0.0, 0.0, 0.0};
    // With the rotary axes at 0 throughout, the offsets cancel in a difference, and the change in
    // a slot equals the programmed change of its axis.
    const QVector<OutputMoveStruct> pieces = plan(move(from, to, 2));
    ASSERT_EQ(pieces.size(), 1);
    EXPECT_NEAR(pieces[0].endPosition[0] - pieces[0].startPosition[0], 8.0, 1e-5);
    EXPECT_NEAR(pieces[0].endPosition[1] - pieces[0].startPosition[1], 0.0, 1e-5);
    EXPECT_NEAR(pieces[0].endPosition[2] - pieces[0].startPosition[2], 0.0, 1e-5);
    // Back to X..C order: X from slot 2, Y from slot 0, Z from slot 1.
    const OutputMoveStruct &p = pieces[0];
    const double end[6] = {p.endPosition[2], p.endPosition[0], p.endPosition[1], 0.0, 0.0, 0.0};
    double tip[3];
    toolTip(end, tip);
    EXPECT_NEAR(tip[0], 0.0, 1e-4);
    EXPECT_NEAR(tip[1], 8.0, 1e-4);
    EXPECT_NEAR(tip[2], 0.0, 1e-4);
}

struct ErrorRow {
    const char *name;
    int item;            // #330 item to set, -1 none
    double value;
    double startX;       // program start X
    int result;
};

// The step of 1e-9 is a valid number, but 10 / 1e-9 = 1e10 pieces do not fit an int.
const ErrorRow kErrorRows[] = {
    {"rotary step 0", 48, 0.0, 0.0, kNotFinite},
    {"negative rotary step", 48, -1.0, 0.0, kNotFinite},
    {"rotary step not a number", 48, std::nan(""), 0.0, kNotFinite},
    {"step too fine for a count", 48, 1e-9, 0.0, kNotFinite},
    {"start not a number", -1, 0.0, std::nan(""), kNotFinite},
    {"start infinite", -1, 0.0, INFINITY, kNotFinite},
    {"arm length not a number", 37, std::nan(""), 0.0, kUndefinedOrientation},
};

// Unusable settings or positions end the block with an error and leave no sub-moves.
TEST_F(VectorMoveTest, UnusableInputGivesAnErrorAndNoMoves)
{
    setConfig(1);
    for (const ErrorRow &row : kErrorRows) {
        SCOPED_TRACE(row.name);
        // Both items go back to usable values first; otherwise a bad step from one row would also
        // fail the next and hide its own cause.
        setItem(330, 48, 2.0);
        setItem(330, 37, 20.0);
        if (row.item >= 0)
            setItem(330, row.item, row.value);
        const double from[6] = {row.startX, 0.0, 0.0, 0.0, 0.0, 0.0};
        const double to[6] = {10.0, 0.0, 0.0, 10.0, 0.0, 0.0};
        OutputMoveStruct m = move(from, to);
        QVector<OutputMoveStruct> out;
        EXPECT_EQ(machine->planRtcpVectorMove(m, out, 1), row.result);
        EXPECT_TRUE(out.isEmpty());
    }
}

// ---- Surface ----

OutputMoveStruct straight(double x0, double y0, double x1, double y1)
{
    OutputMoveStruct m;
    m.startPosition[0] = x0;
    m.startPosition[1] = y0;
    m.endPosition[0] = x1;
    m.endPosition[1] = y1;
    m.startPosition[2] = m.endPosition[2] = 4.0;
    return m;
}

TEST(SplitMoveTest, PiecesOfAtMostTheLength)
{
    // The count rounds up, with a small tolerance: 2.5 gives 3, an exact 2.0 stays at 2, and 1.0 +
    // 1e-7 is still one piece. A move of length 0 keeps one piece, so it is not lost.
    const struct {
        double length;
        int pieces;
    } rows[] = {{2.5, 3}, {2.0, 2}, {0.0, 1}, {0.5, 1}, {1.0 + 1e-7, 1}};
    for (const auto &row : rows) {
        const QVector<OutputMoveStruct> pieces = VORN1System::splitMove(straight(1.0, 0.0, 1.0, row.length), 1.0);
        ASSERT_EQ(pieces.size(), row.pieces) << row.length;
        EXPECT_DOUBLE_EQ(pieces.front().startPosition[1], 0.0);
        EXPECT_DOUBLE_EQ(pieces.back().endPosition[1], row.length);
        EXPECT_NEAR(pieces.front().endPosition[1], row.length / row.pieces, 1e-12);
        for (int k = 1; k < pieces.size(); ++k)
            EXPECT_DOUBLE_EQ(pieces[k].startPosition[1], pieces[k - 1].endPosition[1]);
    }
}

// An empty list is the failure sign, as even a move of zero length yields one piece. A length of
// 1e12 in pieces of 1.0 would need more pieces than an int can count.
TEST(SplitMoveTest, UnusableLengthsGiveNoPieces)
{
    EXPECT_TRUE(VORN1System::splitMove(straight(0, 0, INFINITY, 0), 1.0).isEmpty());
    EXPECT_TRUE(VORN1System::splitMove(straight(0, 0, std::nan(""), 0), 1.0).isEmpty());
    EXPECT_TRUE(VORN1System::splitMove(straight(0, 0, 1e12, 0), 1.0).isEmpty());
    EXPECT_TRUE(VORN1System::splitMove(straight(0, 0, 1, 0), 0.0).isEmpty());
}

double slopeHeight(double x, double, double) { return 0.1 * x + 1.0; }
double noHeight(double, double, double) { return std::nan(""); }

// Holds three moves, of which the first splits into three pieces and the last stays whole, so five
// remain with the dwell at index 3.
class SurfaceTest : public KinematicsTest {
protected:
    void SetUp() override
    {
        KinematicsTest::SetUp();
        setItem(301, 0, 10.0);  // program X = machine X - 10
        machine->surfaceHeight = &slopeHeight;
        machine->surfaceStartPending = 1;
        OutputMoveStruct dwell;
        dwell.moveKind = 3;
        moves = {straight(10.0, 0.0, 12.5, 0.0), dwell, straight(12.5, 0.0, 12.5, 1.0)};
    }
    QVector<OutputMoveStruct> moves;
};

TEST_F(SurfaceTest, PiecesFollowTheSurfaceExceptTheRunStart)
{
    ASSERT_EQ(machine->adaptMovesToSurface(moves), 0);
    ASSERT_EQ(moves.size(), 5);
    EXPECT_EQ(moves[3].moveKind, 3);
    EXPECT_DOUBLE_EQ(moves[0].startPosition[2], 4.0);  // the run's first point stays (5.0 on the surface)
    // The surface adds to the programmed Z of 4. The first piece ends at machine X 10.833, which
    // is program 0.833, height 1.0833 and Z 5.0833.
    const double ends[] = {10.0 + 2.5 / 3, 10.0 + 5.0 / 3, 12.5};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(moves[k].endPosition[2], 5.0 + 0.1 * (ends[k] - 10.0), 1e-12) << k;
        if (k > 0)
            EXPECT_NEAR(moves[k].startPosition[2], moves[k - 1].endPosition[2], 1e-12) << k;
    }
    // This move runs along Y and the slope depends on X alone, so both ends get 4 + 1.25 = 5.25.
    EXPECT_NEAR(moves[4].startPosition[2], 5.25, 1e-12);
    EXPECT_NEAR(moves[4].endPosition[2], 5.25, 1e-12);
    EXPECT_EQ(machine->surfaceStartPending, 0);
}

// The callback is a plain function without a context argument, so its count lives in a global that
// the test resets.
int runStarts = 0;
void countRunStart() { ++runStarts; }

TEST_F(SurfaceTest, FirstBlockOfARunAnnouncesTheRunStart)
{
    runStarts = 0;
    machine->surfaceRunStarted = &countRunStart;
    // Copied before the first call, because checkCollision() rewrites the list it is given.
    QVector<OutputMoveStruct> again = moves;
    ASSERT_EQ(machine->checkCollision(moves), 0);
    ASSERT_EQ(machine->checkCollision(again), 0);
    EXPECT_EQ(runStarts, 1);
    machine->surfaceRunStarted = nullptr;
}

TEST_F(SurfaceTest, MdiRunIsLeftAlone)
{
    // With this item set the list keeps its size, and the run-start flag stays set for a later
    // run.
    setItem(319, 10, true);
    const QVector<OutputMoveStruct> before = moves;
    ASSERT_EQ(machine->checkCollision(moves), 0);
    ASSERT_EQ(moves.size(), before.size());
    EXPECT_EQ(machine->surfaceStartPending, 1);
}

TEST_F(SurfaceTest, HeightThatIsNotANumberEndsTheBlock)
{
    machine->surfaceHeight = &noHeight;
    EXPECT_EQ(machine->checkCollision(moves), kNotFinite);
    EXPECT_EQ(moves.size(), 3);
    moves = {straight(0.0, 0.0, INFINITY, 0.0)};
    machine->surfaceHeight = &slopeHeight;
    EXPECT_EQ(machine->checkCollision(moves), kNotFinite);
    EXPECT_EQ(moves.size(), 1);
}

// Without a measured surface (no height function installed) moves are split but stay flat.
TEST_F(SurfaceTest, NoSurfaceKeepsTheHeights)
{
    machine->surfaceHeight = nullptr;
    ASSERT_EQ(machine->checkCollision(moves), 0);
    ASSERT_EQ(moves.size(), 5);
    // The dwell is skipped, since its Z was not set to 4. The comparison is exact because no
    // height is added.
    for (const OutputMoveStruct &m : moves) {
        if (m.moveKind <= MoveStraight)
            EXPECT_EQ(m.endPosition[2], 4.0);
    }
}

} // namespace
