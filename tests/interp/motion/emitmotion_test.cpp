/*
 * Drives TrackClass::emitMotion block by block and checks which moves it releases, which it holds
 * back, and where the released ones start and end. A compensated move stays in blockMoves until a
 * following path move fixes its end corner, while compStartPoint carries the compensated position
 * from one call to the next. The fixture appends records, calls emitMotion and collects
 * outputMoves, so a test can look at the whole released path. Refused sequences and failed corners
 * must leave the records in place. A property test at the end runs random closed contours through
 * the same steps and checks continuity and distance to the programmed shape.
 */
#include "interp/motion/trackclass.h"
#include "interp/motion/trackclass_constants.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <cmath>

namespace {

constexpr int kSpindleRecord = 4;

// The common base of the record builders below: they call it and then overwrite what differs, so a
// field set here reaches them too.
BlockMoveStruct lineMove(double x1, double y1, double x2, double y2, int mode, int line, double z1 = 0,
                         double z2 = 0)
{
    BlockMoveStruct move;
    move.moveKind = MoveStraight;
    move.motionCode = 1;
    move.feed = 500;
    const double start[6] = {x1, y1, z1, 0, 0, 0};
    const double end[6] = {x2, y2, z2, 0, 0, 0};
    std::copy(start, start + 6, move.startPosition);
    std::copy(end, end + 6, move.endPosition);
    move.compMode = mode;
    move.block.line = line;
    // Records outside compensation carry -1 here, and the others 0. The value matters for
    // non-motion records, whose plane offset is treated differently in the two cases.
    move.block.radiusCompType = mode == CompOff ? -1 : 0;
    // This must come after the kind and both positions are set, since the line is derived from the
    // record as it stands.
    fillCompLine(move);
    return move;
}

BlockMoveStruct arcMove(double x1, double y1, double x2, double y2, double cx, double cy, bool clockwise,
                        int mode, int line)
{
    BlockMoveStruct move = lineMove(x1, y1, x2, y2, mode, line);
    move.moveKind = MoveArc;
    move.motionCode = clockwise ? ArcClockwise : ArcCounterClockwise;
    move.arcCentre[0] = cx;
    move.arcCentre[1] = cy;
    // Measured from the start point only; an end at another distance from the centre would make an
    // inconsistent arc.
    move.arcRadius = std::hypot(x1 - cx, y1 - cy);
    // lineMove already ran this while the record was still a straight move, so it has to run again
    // now that kind, centre and radius describe an arc.
    fillCompLine(move);
    return move;
}

// Start and end share x and y, so the move has no direction in the plane and cannot form a corner.
// Its own mode tells emitMotion to carry it along until the corner around it is known.
BlockMoveStruct plunge(double x, double y, double z1, double z2, int line)
{
    return lineMove(x, y, x, y, CompNoPlaneMotion, line, z1, z2);
}

BlockMoveStruct nonMotion(int kind, double x, double y, int line, int mode = CompOff)
{
    BlockMoveStruct move = lineMove(x, y, x, y, mode, line);
    // The kind is replaced last; the record otherwise stays a zero-length straight move at (x, y),
    // which gives it a position to compare with compStartPoint.
    move.moveKind = kind;
    return move;
}

// Each test gets a fresh track, but within one test the held records and the released list live on
// from call to call. Tests that loop over cases have to clear them.
class Emission : public ::testing::Test {
protected:
    // Appends one block's records, emits, and keeps what was released.
    int runBlock(const QVector<BlockMoveStruct> &moves)
    {
        // New records go behind the ones still held, which is how a later block completes the
        // corner of an earlier one.
        track.blockMoves += moves;
        const int result = track.emitMotion();
        // Adding up the outputs gives no duplicates because emitMotion empties outputMoves on each
        // call, even when there is nothing to emit.
        released += track.outputMoves;
        return result;
    }
    void startCompensation(double x, double y, int side = 0, double radius = 1.0)
    {
        // Puts the track in the state of a path already under way at (x, y), so a test can begin
        // with an active move. For a move along the x axis with the tool left and radius 1, that
        // point is (0, 1).
        track.cutterCompSide = side;
        track.cutterCompRadius = radius;
        track.compStartPoint[0] = x;
        track.compStartPoint[1] = y;
    }
    // Every released move starts where the one before ended, in the plane.
    void expectContinuous(double fromX, double fromY) const
    {
        double x = fromX, y = fromY;
        // Non-motion records are walked too, so they must also be moved to the compensated
        // position. The z value is not looked at.
        for (int i = 0; i < released.size(); ++i) {
            EXPECT_NEAR(released[i].startPosition[0], x, 1e-9) << "move " << i;
            EXPECT_NEAR(released[i].startPosition[1], y, 1e-9) << "move " << i;
            x = released[i].endPosition[0];
            y = released[i].endPosition[1];
        }
    }

    TrackClass track;
    QVector<OutputMoveStruct> released;
};

TEST_F(Emission, BlockWithoutMovesReleasesNothing)
{
    // A leftover output shows that the call clears the list even when no records are waiting.
    track.outputMoves.append(OutputMoveStruct());
    EXPECT_EQ(track.emitMotion(), 0);
    EXPECT_TRUE(track.outputMoves.isEmpty());
}

TEST_F(Emission, CompensationOffReleasesInOrderWithZeroPlaneValues)
{
    // A stale value that must be replaced by the end of the released move, (10, 5), even with
    // compensation off.
    track.compStartPoint[0] = 99;
    BlockMoveStruct move = lineMove(0, 0, 10, 5, CompOff, 1);
    // Non-zero offsets are planted in the move and one record so that the zeros below have to be
    // written by emitMotion.
    move.block.compPlaneOffset[0] = 3;
    BlockMoveStruct m1 = nonMotion(kSpindleRecord, 10, 5, 1), m2 = nonMotion(5, 10, 5, 1);
    m1.block.compPlaneOffset[1] = 4;
    ASSERT_EQ(runBlock({move, m1, m2}), 0);
    ASSERT_EQ(released.size(), 3);
    EXPECT_EQ(released[0].moveKind, MoveStraight);
    EXPECT_EQ(released[1].moveKind, kSpindleRecord);
    EXPECT_EQ(released[2].moveKind, 5);
    for (const OutputMoveStruct &out : released) {
        EXPECT_EQ(out.block.compPlaneOffset[0], 0.0);
        EXPECT_EQ(out.block.compPlaneOffset[1], 0.0);
    }
    EXPECT_EQ(track.compStartPoint[0], 10.0);
    EXPECT_EQ(track.compStartPoint[1], 5.0);
    EXPECT_TRUE(track.blockMoves.isEmpty());
}

TEST_F(Emission, LibraryBlockKeepsItsPlaneValues)
{
    // The same planted offset as in the test above, but with subFile set it must survive.
    track.currentBlock.subFile = true;
    BlockMoveStruct move = lineMove(0, 0, 10, 0, CompOff, 1);
    move.block.compPlaneOffset[0] = 3;
    runBlock({move});
    EXPECT_EQ(released[0].block.compPlaneOffset[0], 3.0);
}

TEST_F(Emission, NonMotionRecordsGetOffsetFromCompStart)
{
    startCompensation(5, 6);
    // With compensation off, the offset is compStartPoint minus the record's position: 5 - 1 = 4
    // and 6 - 1 = 5. The second record has radiusCompType 0 and keeps its own value of 7.
    BlockMoveStruct off = nonMotion(3, 1, 1, 1);
    BlockMoveStruct on = nonMotion(3, 1, 1, 1, CompActive);
    on.block.radiusCompType = 0;
    on.block.compPlaneOffset[0] = 7;
    ASSERT_EQ(runBlock({off, on}), 0);
    ASSERT_EQ(released.size(), 2);
    EXPECT_EQ(released[0].block.compPlaneOffset[0], 4.0);
    EXPECT_EQ(released[0].block.compPlaneOffset[1], 5.0);
    EXPECT_EQ(released[1].block.compPlaneOffset[0], 7.0);
    // Records without motion leave the compensated position where it was.
    EXPECT_EQ(track.compStartPoint[0], 5.0);
}

TEST_F(Emission, StartupWaitsThenReleasesUpToFirstCorner)
{
    startCompensation(0, -5);
    // The start-up cannot be released yet, because its end depends on the direction of the first
    // compensated move.
    ASSERT_EQ(runBlock({lineMove(0, -5, 0, 0, CompStartup, 1)}), 0);
    EXPECT_TRUE(released.isEmpty());
    EXPECT_EQ(track.blockMoves.size(), 1);

    // A 90 degree right turn with the tool on the left: outside, the start-up extends past it.
    ASSERT_EQ(runBlock({lineMove(0, 0, 10, 0, CompActive, 2)}), 0);
    // The number of corner points is left open; what counts is that everything released belongs to
    // block 1, while block 2 waits for its own end corner.
    ASSERT_GE(released.size(), 1);
    ASSERT_LE(released.size(), 3);
    EXPECT_EQ(released[0].block.line, 1);
    for (const OutputMoveStruct &out : released)
        EXPECT_EQ(out.block.line, 1);
    EXPECT_EQ(track.blockMoves.size(), 1);
    EXPECT_EQ(track.blockMoves[0].block.line, 2);
    // The held move starts on its offset line (y = 1).
    EXPECT_NEAR(released.last().endPosition[1], 1.0, 1e-12);
    // compStartPoint must match the end of the last released move, since the held move will start
    // there.
    EXPECT_NEAR(track.compStartPoint[1], 1.0, 1e-12);
    expectContinuous(0, -5);
}

TEST_F(Emission, StartupFollowedByCancelIsRefused)
{
    startCompensation(0, -5);
    runBlock({lineMove(0, -5, 0, 0, CompStartup, 1)});
    // With no compensated move between them, start-up and cancel share no offset path to meet on.
    // Nothing is released and both records stay.
    EXPECT_EQ(runBlock({lineMove(0, 0, 10, 0, CompCancel, 2)}), kEmitBadCompSequence);
    EXPECT_TRUE(released.isEmpty());
    EXPECT_EQ(track.blockMoves.size(), 2);
}

TEST_F(Emission, ModesThatCannotFollowGive36)
{
    struct Row {
        int first, next;
    } rows[] = {{CompStartup, CompStartup}, {CompStartup, CompOff}, {CompActive, CompStartup},
                {CompActive, CompOff}};
    for (const Row &row : rows) {
        track.blockMoves.clear();
        startCompensation(0, 1);
        // Both records are put in place at once, so each pair is judged in a single call, and a
        // refusal must keep both.
        track.blockMoves = {lineMove(0, 0, 10, 0, row.first, 1), lineMove(10, 0, 10, 10, row.next, 2)};
        EXPECT_EQ(track.emitMotion(), kEmitBadCompSequence) << row.first << "->" << row.next;
        EXPECT_EQ(track.blockMoves.size(), 2);
    }
}

TEST_F(Emission, PlungeBetweenCompensatedMovesWaitsForThirdBlock)
{
    startCompensation(0, 1);
    ASSERT_EQ(runBlock({lineMove(0, 0, 10, 0, CompActive, 1)}), 0);
    // The plunge does not settle the corner, so the first move and the plunge both go on waiting.
    ASSERT_EQ(runBlock({plunge(10, 0, 0, -3, 2)}), 0);
    EXPECT_TRUE(released.isEmpty());
    // Left turn with the tool on the left: inside corner at (9, 1).
    ASSERT_EQ(runBlock({lineMove(10, 0, 10, 10, CompActive, 3, -3, -3)}), 0);
    ASSERT_EQ(released.size(), 2);
    EXPECT_EQ(released[0].block.line, 1);
    // The offset lines y = 1 and x = 9 cross at (9, 1), where the first move now ends.
    EXPECT_NEAR(released[0].endPosition[0], 9, 1e-12);
    EXPECT_NEAR(released[0].endPosition[1], 1, 1e-12);
    const OutputMoveStruct &down = released[1];
    EXPECT_EQ(down.block.line, 2);
    EXPECT_NEAR(down.startPosition[0], 9, 1e-12);
    EXPECT_NEAR(down.endPosition[1], 1, 1e-12);
    EXPECT_EQ(down.endPosition[2], -3);
    // The plunge is shifted to the corner point as well, and its offset is the shift: 9 - 10 = -1
    // and 1 - 0 = 1.
    EXPECT_NEAR(down.block.compPlaneOffset[0], -1, 1e-12);
    EXPECT_NEAR(down.block.compPlaneOffset[1], 1, 1e-12);
    // The third move has its start but not its end corner, so it is the one now held.
    EXPECT_EQ(track.blockMoves.size(), 1);
    expectContinuous(0, 1);
}

TEST_F(Emission, PlungeAfterOutsideCornerComesAfterCornerMoves)
{
    startCompensation(0, 1);
    runBlock({lineMove(0, 0, 10, 0, CompActive, 1)});
    runBlock({plunge(10, 0, 0, -3, 2)});
    // 150 degree right turn: extension corner, two points.
    runBlock({lineMove(10, 0, 0, -5, CompActive, 3, -3, -3)});
    ASSERT_EQ(released.size(), 3);
    EXPECT_EQ(released[1].block.line, 1);  // the connecting move
    // The connecting move stays at the old height of 0: the whole corner is finished before the
    // plunge goes down, so the tool descends where the next move begins.
    EXPECT_EQ(released[1].endPosition[2], 0.0);
    EXPECT_EQ(released[2].block.line, 2);
    EXPECT_EQ(released[2].startPosition[0], released[1].endPosition[0]);
    expectContinuous(0, 1);
}

TEST_F(Emission, CancelEndsAtProgrammedPoint)
{
    startCompensation(0, 1);
    runBlock({lineMove(0, 0, 10, 0, CompActive, 1)});
    ASSERT_EQ(runBlock({lineMove(10, 0, 15, -10, CompCancel, 2)}), 0);
    ASSERT_GE(released.size(), 2);
    const OutputMoveStruct &cancel = released.last();
    // The last released move is the cancel itself; corner moves, if any, come before it.
    EXPECT_EQ(cancel.block.line, 2);
    // The exact comparison is meant: the cancel must arrive at the programmed point with no offset
    // left.
    EXPECT_EQ(cancel.endPosition[0], 15.0);
    EXPECT_EQ(cancel.endPosition[1], -10.0);
    // A cancel needs no following corner, so nothing may be held after it.
    EXPECT_TRUE(track.blockMoves.isEmpty());
    expectContinuous(0, 1);
}

TEST_F(Emission, SpindleRecordBeforeCancelIsReleasedOnce)
{
    // Held compensated move, then a cancel block whose speed record was put in front.
    startCompensation(0, 1);
    runBlock({lineMove(0, 0, 10, 0, CompActive, 1)});
    // The speed record stands between the two moves that form the corner, so the corner search has
    // to look past it without dropping or repeating it.
    ASSERT_EQ(runBlock({nonMotion(kSpindleRecord, 10, 0, 2, CompCancel), lineMove(10, 0, 10, -10, CompCancel, 2)}), 0);
    int speed = 0, cancels = 0;
    for (const OutputMoveStruct &out : released) {
        speed += out.moveKind == kSpindleRecord;
        cancels += out.block.line == 2 && out.moveKind == MoveStraight;
    }
    EXPECT_EQ(speed, 1);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(released.last().block.line, 2);

    // The same after the path was released: the speed record, then the cancel move.
    released.clear();
    // The fixture still carries the first half of the test, so records and outputs are cleared
    // before the second state is set up.
    track.blockMoves.clear();
    startCompensation(3, 4);
    ASSERT_EQ(runBlock({nonMotion(kSpindleRecord, 10, 0, 5, CompCancel), lineMove(10, 0, 10, -10, CompCancel, 5),
                        lineMove(10, -10, 0, -10, CompOff, 5)}), 0);
    ASSERT_EQ(released.size(), 3);
    EXPECT_EQ(released[0].moveKind, kSpindleRecord);
    // The cancel is programmed from (10, 0) but must start at compStartPoint (3, 4), where the
    // compensated path really ended.
    EXPECT_EQ(released[1].startPosition[0], 3.0);
    EXPECT_EQ(released[1].startPosition[1], 4.0);
    EXPECT_EQ(released[1].endPosition[1], -10.0);
    // The uncompensated move in the same block follows straight after the cancel and is not held.
    EXPECT_EQ(released[2].endPosition[0], 0.0);
    EXPECT_TRUE(track.blockMoves.isEmpty());
}

TEST_F(Emission, PlungeAsFirstPathMoveIsFrozenAtCompStart)
{
    startCompensation(4, 5);
    // No compensated move is waiting, so there is no corner to wait for and the plunge goes out at
    // once, moved to compStartPoint.
    ASSERT_EQ(runBlock({nonMotion(3, 2, 2, 1, CompActive), plunge(2, 2, 0, -1, 1)}), 0);
    ASSERT_EQ(released.size(), 2);
    EXPECT_EQ(released[0].startPosition[0], 2.0);  // not a plunge: unchanged
    EXPECT_EQ(released[1].startPosition[0], 4.0);
    EXPECT_EQ(released[1].endPosition[1], 5.0);
    EXPECT_EQ(released[1].endPosition[2], -1.0);
    // The programmed x is 2 and the tool stands at 4, so the offset is 2; the depth of -1 is left
    // as programmed.
    EXPECT_EQ(released[1].block.compPlaneOffset[0], 2.0);
    EXPECT_TRUE(track.blockMoves.isEmpty());
}

TEST_F(Emission, CornerThatCannotBeBuiltKeepsRecords)
{
    startCompensation(0, 1);
    runBlock({lineMove(0, 0, 10, 0, CompActive, 1)});
    // The cancel ends within r of the corner on an obtuse corner: no tangent can be drawn.
    EXPECT_EQ(runBlock({lineMove(10, 0, 10.5, -0.5, CompCancel, 2)}), kEmitCornerFailed);
    EXPECT_TRUE(released.isEmpty());
    // Both the held move and the cancel stay, so the failed call has consumed nothing.
    EXPECT_EQ(track.blockMoves.size(), 2);
}

// ---- Property: random closed contours of lines and arcs ------------------------------------

struct Element {
    // When this is false, cx, cy and clockwise carry no meaning and stay at zero.
    bool isArc;
    double x1, y1, x2, y2, cx, cy;
    bool clockwise;
};

double tangentAngle(const Element &e, bool atEnd)
{
    // A line has one direction, so atEnd matters for arcs only.
    if (!e.isArc)
        return std::atan2(e.y2 - e.y1, e.x2 - e.x1);
    const double px = atEnd ? e.x2 : e.x1, py = atEnd ? e.y2 : e.y1;
    const double nx = px - e.cx, ny = py - e.cy;
    // The tangent is the radius vector (nx, ny) turned by 90 degrees, to (ny, -nx) for clockwise.
    // At the top of the circle, (0, 1) gives (1, 0), which is travel along +x.
    return e.clockwise ? std::atan2(-nx, ny) : std::atan2(nx, -ny);
}

// Turn between travel directions, radians in (-pi, pi].
double turnBetween(double from, double to)
{
    // Angles from atan2 can jump at pi: going from 3.0 to -3.0 gives -6.0, which one added turn
    // brings to about 0.28.
    double turn = to - from;
    while (turn > M_PI)
        turn -= 2 * M_PI;
    while (turn <= -M_PI)
        turn += 2 * M_PI;
    return turn;
}

// Corners that nearly continue straight or nearly reverse are left out: near a reversal the
// inward offsets of two arcs may not meet at all, which is a real 37, not a fault.
constexpr double kMinTurn = 0.3;  // radians
constexpr double kMaxTurn = 2.2;

// A star-shaped polygon about the origin (convex and concave corners), some edges bent into
// arcs.
QVector<Element> randomContour(QRandomGenerator &random)
{
    // Unusable contours are thrown away whole and drawn again, so the loop ends only when every
    // condition below holds.
    for (;;) {
        // This gives 4 to 8 vertices.
        const int count = 4 + random.bounded(5);
        QVector<double> angles;
        for (int i = 0; i < count; ++i)
            angles.append(random.bounded(2 * M_PI));
        // Sorted angles take the vertices in order around the origin, which makes the polygon
        // star-shaped.
        std::sort(angles.begin(), angles.end());
        QVector<Element> contour;
        for (int i = 0; i < count; ++i) {
            const double radius = 20 + random.bounded(30.0);
            Element e{};
            e.x2 = radius * std::cos(angles[i]);
            e.y2 = radius * std::sin(angles[i]);
            contour.append(e);
        }
        // The start points need a second pass, because the first element begins at the end of the
        // last one: with 4 vertices, index (0 + 3) % 4 = 3. This also closes the contour.
        for (int i = 0; i < count; ++i) {
            Element &e = contour[i];
            const Element &previous = contour[(i + count - 1) % count];
            e.x1 = previous.x2;
            e.y1 = previous.y2;
        }
        bool usable = true;
        for (Element &e : contour) {
            const double chord = std::hypot(e.x2 - e.x1, e.y2 - e.y1);
            // Short edges are rejected because the offsets at both ends could use up the whole
            // edge.
            usable = usable && chord > 8;
            if (random.bounded(2) == 0)
                continue;
            // Sweep 20 to 120 degrees: centre on the chord's bisector.
            const double sweep = (20 + random.bounded(100.0)) * M_PI / 180;
            // Half the chord is radius * sin(sweep / 2). A chord of 10 with a sweep of 60 degrees
            // gives a radius of 10 and a centre about 8.66 from the chord.
            const double radius = chord / (2 * std::sin(sweep / 2));
            const double toCentre = radius * std::cos(sweep / 2);
            const double mx = (e.x1 + e.x2) / 2, my = (e.y1 + e.y2) / 2;
            const double ux = -(e.y2 - e.y1) / chord, uy = (e.x2 - e.x1) / chord;  // left of chord
            e.isArc = true;
            e.clockwise = random.bounded(2) == 0;
            // Centre on the right of the chord for a clockwise short arc.
            const double sign = e.clockwise ? -1 : 1;
            e.cx = mx + sign * toCentre * ux;
            e.cy = my + sign * toCentre * uy;
            // The tool radius drawn later stays below 1, so an arc of more than 4 keeps a real
            // radius when it is offset inwards.
            usable = usable && radius > 4;
        }
        // The loop stops at the first bad corner, so assigning usable afresh in each pass cannot
        // hide an earlier rejection.
        for (int i = 0; i < count && usable; ++i) {
            const double turn = std::fabs(turnBetween(tangentAngle(contour[i], true),
                                                      tangentAngle(contour[(i + 1) % count], false)));
            usable = turn > kMinTurn && turn < kMaxTurn;
        }
        // The lead-in and lead-out run between the origin and the first vertex.
        const double in = std::atan2(contour[0].y1, contour[0].x1);
        const double leadIn = std::fabs(turnBetween(in, tangentAngle(contour[0], false)));
        // The last element ends at the first vertex, so the way back to the origin is the lead-in
        // direction plus pi; turnBetween brings the sum back into range.
        const double leadOut = std::fabs(turnBetween(tangentAngle(contour.last(), true), in + M_PI));
        usable = usable && leadIn > kMinTurn && leadIn < kMaxTurn && leadOut > kMinTurn && leadOut < kMaxTurn;
        if (usable)
            return contour;
    }
}

BlockMoveStruct moveOf(const Element &e, int line)
{
    if (e.isArc)
        return arcMove(e.x1, e.y1, e.x2, e.y2, e.cx, e.cy, e.clockwise, CompActive, line);
    return lineMove(e.x1, e.y1, e.x2, e.y2, CompActive, line);
}

// Distance of a released point from the programmed element's path (line or circle).
double offsetDistance(const Element &e, double x, double y)
{
    // The distance is unsigned and taken to the full circle or the endless line, so it tells
    // neither the side nor whether the point lies within the element.
    if (e.isArc)
        return std::fabs(std::hypot(x - e.cx, y - e.cy) - std::hypot(e.x1 - e.cx, e.y1 - e.cy));
    const double length = std::hypot(e.x2 - e.x1, e.y2 - e.y1);
    return std::fabs((e.y1 - e.y2) * x + (e.x2 - e.x1) * y + (e.x1 * e.y2 - e.x2 * e.y1)) / length;
}

TEST_F(Emission, RandomContoursStayContinuousAndAtRadius)
{
    // The default seed is fixed, so normal runs repeat exactly; the two environment variables
    // select another seed or number of contours.
    const quint32 seed = qEnvironmentVariableIsSet("VORNV_SEED") ? qEnvironmentVariableIntValue("VORNV_SEED") : 20251231u;
    const int contours = qEnvironmentVariableIsSet("VORNV_PROPERTY_COUNT") ? qEnvironmentVariableIntValue("VORNV_PROPERTY_COUNT") : 200;
    QRandomGenerator random(seed);
    for (int n = 0; n < contours; ++n) {
        const QVector<Element> contour = randomContour(random);
        const int side = random.bounded(2);
        const double r = 0.2 + random.bounded(0.8);
        // The trace names the seed and the contour number, which is enough to draw the failing
        // contour again.
        SCOPED_TRACE(testing::Message() << "seed " << seed << " contour " << n << " side " << side << " r " << r);
        // The track is shared by all contours, so records left from one would run into the
        // start-up of the next.
        track.blockMoves.clear();
        released.clear();
        startCompensation(0, 0, side, r);

        // Block 1 the start-up from the origin, then the elements with an occasional plunge
        // or non-motion record, then the cancel back to the origin.
        int line = 1;
        QHash<int, int> elementOfLine;
        ASSERT_EQ(runBlock({lineMove(0, 0, contour[0].x1, contour[0].y1, CompStartup, line++)}), 0);
        for (int i = 0; i < contour.size(); ++i) {
            const Element &e = contour[i];
            // Only element blocks are entered, before line is advanced, so start-up, plunges,
            // records and cancel are skipped in the distance check.
            elementOfLine.insert(line, i);
            ASSERT_EQ(runBlock({moveOf(e, line++)}), 0);
            // Each plunge starts at z 0 again and the following move does not continue at its
            // depth; the checks in this test look at x and y only.
            if (random.bounded(4) == 0)
                ASSERT_EQ(runBlock({plunge(e.x2, e.y2, 0, -1, line++)}), 0);
            if (random.bounded(4) == 0)
                ASSERT_EQ(runBlock({nonMotion(kSpindleRecord, e.x2, e.y2, line++, CompActive)}), 0);
        }
        ASSERT_EQ(runBlock({lineMove(contour.last().x2, contour.last().y2, 0, 0, CompCancel, line++)}), 0);
        // The cancel must flush everything, including plunges and records that were waiting for
        // the last corner.
        ASSERT_TRUE(track.blockMoves.isEmpty());

        expectContinuous(0, 0);
        // expectContinuous reports failures without stopping, so this ends the test at the first
        // broken contour.
        ASSERT_FALSE(HasFailure());
        // The first released path move of an element's block is its compensated copy (the
        // connecting corner moves follow it): both its ends lie at r from the element.
        QSet<int> checked;
        for (const OutputMoveStruct &out : released) {
            if (!out.isPathMove() || !elementOfLine.contains(out.block.line) || checked.contains(out.block.line))
                continue;
            checked.insert(out.block.line);
            const Element &e = contour[elementOfLine.value(out.block.line)];
            // Offsetting must keep an arc an arc and a line a line.
            ASSERT_EQ(out.moveKind, e.isArc ? MoveArc : MoveStraight);
            ASSERT_NEAR(offsetDistance(e, out.startPosition[0], out.startPosition[1]), r, 1e-9);
            ASSERT_NEAR(offsetDistance(e, out.endPosition[0], out.endPosition[1]), r, 1e-9);
        }
        // Without this count, an element whose compensated move was never released would pass
        // unnoticed.
        ASSERT_EQ(checked.size(), contour.size());
    }
}

}  // namespace
