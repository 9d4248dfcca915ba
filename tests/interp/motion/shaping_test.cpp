// Shaping stage: merging runs of short feed moves, corner blends and corner pauses.
#include "lineplannerfixture.h"

#include <cmath>
#include <cstdlib>
#include <random>

using namespace lineplannertest;

namespace {

// The corner arc in the corner's own frame, as the arc planner lays it out: chords of a circle
// tangent to the x axis at (R, 0) and to the outgoing ray at R (cos c, sin c).
class ArcShaper : public MotionPlanning {
public:
    // Places the centre at (R, R tan(c/2)), straight above or below the tangent point on the x
    // axis, and sweeps from there to the point R along the outgoing ray. For c = 90 and R = 1 the
    // centre is (1, 1), the start angle is -90 degrees and the end point (0, 1) lies at 180. The
    // raw sweep of 270 is reduced to -90, the short way round past the corner.
    void planArcMove(double tangentDistance, const double axisChange[3], double cornerAngleDegrees, double feed,
                     QVector<OutputMoveStruct> &pieces) override
    {
        ++arcCalls;
        lastAngle = cornerAngleDegrees;
        const double half = cornerAngleDegrees * M_PI / 360.0;
        const double cx = tangentDistance;
        const double cy = tangentDistance * std::tan(half);
        const double start = std::atan2(-cy, 0.0);
        const double endX = tangentDistance * std::cos(2 * half) - cx;
        const double endY = tangentDistance * std::sin(2 * half) - cy;
        // atan2 returns angles within half a turn either side of zero, so the raw difference may
        // be a full turn off. Corners below 180 degrees have to sweep clockwise and those above
        // counterclockwise.
        double sweep = std::atan2(endY, endX) - start;
        if (cornerAngleDegrees > 180.0 && sweep < 0)
            sweep += 2 * M_PI;
        if (cornerAngleDegrees < 180.0 && sweep > 0)
            sweep -= 2 * M_PI;
        const double radius = std::abs(cy);
        const int chords = 8;
        for (int i = 0; i < chords; ++i) {
            OutputMoveStruct piece;
            piece.feed = feed;
            for (int end = 0; end < 2; ++end) {
                // t runs from 0 to 1 over the arc. The end of chord i and the start of chord i + 1
                // use the same t, so the pieces join without a gap, and the other axes get their
                // share of axisChange in proportion.
                const double t = double(i + end) / chords;
                double *p = end ? piece.endPosition : piece.startPosition;
                p[0] = cx + radius * std::cos(start + sweep * t);
                p[1] = cy + radius * std::sin(start + sweep * t);
                for (int k = 0; k < 3; ++k)
                    p[3 + k] = axisChange[k] * t;
            }
            pieces.append(piece);
        }
    }
    int arcCalls = 0;
    double lastAngle = 0.0;
};

OutputMoveStruct feedMove(const double from[3], const double to[3], double feed = 600.0, int code = 1)
{
    OutputMoveStruct m;
    m.moveKind = MoveStraight;
    m.motionCode = code;
    m.feed = feed;
    for (int k = 0; k < 3; ++k) {
        m.startPosition[k] = from[k];
        m.endPosition[k] = to[k];
    }
    return m;
}

double distanceTo(const double p[3], const double a[3], const double b[3])
{
    const double pa[6] = {p[0], p[1], p[2], 0, 0, 0};
    const double v[6] = {b[0] - a[0], b[1] - a[1], b[2] - a[2], 0, 0, 0};
    const double s[6] = {a[0], a[1], a[2], 0, 0, 0};
    return MotionPlanning::pointSegmentDistance(pa, s, v, 3);
}

class Shaping : public LinePlannerTest {
protected:
    void SetUp() override
    {
        LinePlannerTest::SetUp();
        // Switches run flags 0 to 23 off before turning shaping on, so a flag left by the base
        // fixture cannot affect the result.
        for (int item = 0; item < 24; ++item)
            setRunFlag(item, false);
        setRunFlag(PlannerFlagShaping, true);
        setMotion(SettingShapingError, 0.05);
        setMotion(SettingLookAheadDepth, 100);
        for (int item : {SettingBlendDistance, SettingBlendRapidRapid, SettingBlendRapidFeed, SettingBlendFeedRapid,
                         SettingRapidBlendDistance, SettingRtcpFeedMode, SettingFiveAxisFeedMode, SettingCornerPause,
                         SettingCornerPauseAngle, SettingCornerPauseTime})
            setMotion(item, 0);
        shaper.bindPlannerSettings(kRunFlagsParam);
    }
    // Feeds the moves and the final flush; returns every output record in order.
    QVector<SmallSegmentStruct> shapeAll(const QVector<OutputMoveStruct> &moves)
    {
        // A call returns true when it has put records in out; false means the move is still held
        // in the window. The null call flushes what the window holds, so without it the last line
        // would be missing.
        QVector<SmallSegmentStruct> all, out;
        for (const OutputMoveStruct &m : moves) {
            if (shaper.shapeSmallSegments(&m, out))
                all += out;
        }
        if (shaper.shapeSmallSegments(nullptr, out))
            all += out;
        return all;
    }
    bool shapeOne(const OutputMoveStruct &move, QVector<SmallSegmentStruct> &out)
    {
        return shaper.shapeSmallSegments(&move, out);
    }
    ArcShaper shaper;
};

TEST_F(Shaping, NearCollinearRunBecomesOneLine)
{
    QVector<OutputMoveStruct> moves;
    double from[3] = {0, 0, 0};
    // The points stray at most 0.02 from the x axis and the last one lies at y = 0.02 sin 7, about
    // 0.013, so the merged line passes within about 0.033 of them, below the error limit of 0.05.
    // The next move climbs 5 and has to end the run.
    for (int i = 1; i <= 10; ++i) {
        const double to[3] = {double(i), 0.02 * std::sin(i * 0.7), 0};
        moves.append(feedMove(from, to));
        std::copy(to, to + 3, from);
    }
    const double away[3] = {from[0], from[1] + 5, 0};
    moves.append(feedMove(from, away));
    const QVector<SmallSegmentStruct> out = shapeAll(moves);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].startPosition[0], 0.0);
    EXPECT_DOUBLE_EQ(out[0].endPosition[0], 10.0);  // the vector of the merged line
    EXPECT_DOUBLE_EQ(out[0].endPosition[1], from[1]);
    EXPECT_NEAR(out[0].length, std::hypot(10.0, from[1]), 1e-12);
    // In an output record endPosition is the vector from startPosition, unlike in the input moves,
    // where it is a point; the sum gives the absolute end.
    EXPECT_DOUBLE_EQ(out[1].startPosition[1] + out[1].endPosition[1], away[1]);
}

TEST_F(Shaping, FullWindowIsReleased)
{
    // Depth 3 lets the window hold 4 records. Eight collinear moves of length 1 could all merge,
    // but come out as two lines of length 4, the first from the full window and the second from
    // the moves after it.
    setMotion(SettingLookAheadDepth, 3);
    QVector<OutputMoveStruct> moves;
    for (int i = 0; i < 8; ++i) {
        const double from[3] = {double(i), 0, 0};
        const double to[3] = {double(i + 1), 0, 0};
        moves.append(feedMove(from, to));
    }
    const QVector<SmallSegmentStruct> out = shapeAll(moves);
    ASSERT_EQ(out.size(), 2);
    EXPECT_DOUBLE_EQ(out[0].length, 4.0);
    EXPECT_DOUBLE_EQ(out[1].startPosition[0] + out[1].endPosition[0], 8.0);
}

// Two feed moves of 10 from (0,0) through the corner (10,0); the window holds one record so
// every corner is a failed merge, blended with distance 1.
TEST_F(Shaping, CornerBlendCases)
{
    struct Row {
        const char *name;
        double outX, outY;   // second leg's end
        double distance;
        bool blended;
        double angle;
    };
    // The angle is the one between the two legs at the corner, not the change of direction: a turn
    // of 45 degrees gives 135. For rows without a blend it is not compared. In the last row 10.5
    // does not fit on legs of length 10, so the corner stays sharp.
    const Row rows[] = {
        {"right angle", 10, 10, 1.0, true, 90},
        {"turn of 45 degrees", 20, -10, 1.0, true, 135},
        {"straight continuation", 20, 0, 1.0, false, 0},
        {"reversal", 0, 0, 1.0, false, 0},
        {"blend longer than a leg", 10, 10, 10.5, false, 0},
    };
    setMotion(SettingLookAheadDepth, 0);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setMotion(SettingBlendDistance, row.distance);
        shaper.shapeWindow.clear();
        shaper.arcCalls = 0;
        const double a[3] = {0, 0, 0}, c[3] = {10, 0, 0}, b[3] = {row.outX, row.outY, 0};
        const QVector<SmallSegmentStruct> out = shapeAll({feedMove(a, c), feedMove(c, b)});
        ASSERT_FALSE(out.isEmpty());
        EXPECT_EQ(shaper.arcCalls, row.blended ? 1 : 0);
        if (!row.blended) {
            ASSERT_EQ(out.size(), 2);
            EXPECT_DOUBLE_EQ(out[0].endPosition[0], 10.0);
            continue;
        }
        EXPECT_NEAR(shaper.lastAngle, row.angle, 1e-3);
        ASSERT_EQ(out.size(), 1 + 8 + 1);
        EXPECT_DOUBLE_EQ(out[0].endPosition[0], 9.0);  // line ends 1 before the corner
        const SmallSegmentStruct &lastPiece = out[8];
        const SmallSegmentStruct &second = out[9];
        const double lx = std::hypot(row.outX - 10, row.outY);
        for (int k = 0; k < 2; ++k) {
            const double corner = k == 0 ? 10.0 : 0.0;
            // p2 is the point at the blend distance along the second leg, where the arc ends and
            // the line goes on. For the 45 degree turn the leg is 14.142 long, so p2 is about
            // (10.707, -0.707).
            const double p2 = corner + ((k == 0 ? row.outX : row.outY) - corner) * row.distance / lx;
            EXPECT_NEAR(out[1].startPosition[k], k == 0 ? 9.0 : 0.0, 1e-5);
            EXPECT_NEAR(lastPiece.startPosition[k] + lastPiece.endPosition[k], p2, 1e-5);
            EXPECT_DOUBLE_EQ(second.startPosition[k], p2);
        }
        EXPECT_DOUBLE_EQ(second.startPosition[0] + second.endPosition[0], row.outX);
        EXPECT_DOUBLE_EQ(second.startPosition[1] + second.endPosition[1], row.outY);
    }
}

TEST_F(Shaping, RapidToFeedIsBlendedOnlyWhenPermitted)
{
    // SettingBlendDistance stays 0 here, so a blend can come only from the rapid distance: the
    // permitted case ends the first line at 10 - 2 = 8.
    setMotion(SettingRapidBlendDistance, 2.0);
    const double a[3] = {0, 0, 0}, c[3] = {10, 0, 0}, b[3] = {10, 10, 0};
    for (bool permitted : {false, true}) {
        SCOPED_TRACE(permitted);
        setMotion(SettingBlendRapidFeed, permitted);
        shaper.shapeWindow.clear();
        shaper.arcCalls = 0;
        const QVector<SmallSegmentStruct> out = shapeAll({feedMove(a, c, 600, 0), feedMove(c, b)});
        EXPECT_EQ(shaper.arcCalls, permitted ? 1 : 0);
        EXPECT_DOUBLE_EQ(out[0].endPosition[0], permitted ? 8.0 : 10.0);
        EXPECT_EQ(out[0].motionCode, 0);
        if (permitted) {
            EXPECT_EQ(out[1].motionCode, 0);  // the arc takes the line's header
        }
    }
}

TEST_F(Shaping, CornerPauseOnlyAtSharpTurns)
{
    struct Row {
        double turnDeg;
        bool paused;
    };
    // With a window of one record the second move pushes the first one out, so one call delivers
    // the line and, for the 45 degree turn, the pause behind it. The limit is 30 degrees of
    // direction change, which 20 does not reach.
    setMotion(SettingLookAheadDepth, 0);
    setMotion(SettingCornerPause, true);
    setMotion(SettingCornerPauseAngle, 30);
    setMotion(SettingCornerPauseTime, 2);
    for (const Row &row : {Row{45, true}, Row{20, false}}) {
        SCOPED_TRACE(row.turnDeg);
        shaper.shapeWindow.clear();
        const double a[3] = {0, 0, 0}, c[3] = {10, 0, 0};
        const double b[3] = {10 + 10 * std::cos(row.turnDeg * M_PI / 180), 10 * std::sin(row.turnDeg * M_PI / 180), 0};
        QVector<SmallSegmentStruct> out;
        EXPECT_FALSE(shapeOne(feedMove(a, c), out));
        EXPECT_TRUE(shapeOne(feedMove(c, b), out));
        ASSERT_EQ(out.size(), row.paused ? 2 : 1);
        if (row.paused) {
            EXPECT_EQ(out[1].moveKind, SegmentDwell);
            EXPECT_EQ(out[1].length, 0.0);
            EXPECT_EQ(out[1].block.words[WordP].toInt(), 2);
            EXPECT_DOUBLE_EQ(out[1].endPosition[0], out[1].startPosition[0]);
        }
    }
}

TEST_F(Shaping, ArcPieceFlushesTheWindowAndPassesAlone)
{
    const double a[3] = {0, 0, 0}, c[3] = {1, 0, 0}, d[3] = {2, 0, 0};
    // The piece continues the first move in a straight line, so its kind alone keeps the two from
    // merging.
    OutputMoveStruct piece = feedMove(c, d);
    piece.moveKind = MoveArc;
    const QVector<SmallSegmentStruct> out = shapeAll({feedMove(a, c), piece});
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].moveKind, MoveStraight);
    EXPECT_EQ(out[1].moveKind, MoveArc);
    EXPECT_TRUE(shaper.shapeWindow.isEmpty());
}

TEST_F(Shaping, ShapingOffPassesMovesAndReleasesALeftWindow)
{
    const double a[3] = {0, 0, 0}, c[3] = {1, 0, 0}, d[3] = {1, 1, 0};
    QVector<SmallSegmentStruct> out;
    EXPECT_FALSE(shapeOne(feedMove(a, c), out));
    setRunFlag(PlannerFlagShaping, false);
    // The first move is still held when shaping goes off. This call has to deliver it ahead of the
    // new move, or the order would break; afterwards nothing is left to flush.
    EXPECT_TRUE(shapeOne(feedMove(c, d), out));
    ASSERT_EQ(out.size(), 2);
    EXPECT_DOUBLE_EQ(out[1].endPosition[1], 1.0);
    EXPECT_FALSE(shaper.shapeSmallSegments(nullptr, out));
}

// Random polylines of short moves: the shaped path is continuous, ends exactly at the
// programmed end and never leaves the polyline by more than the shaping error plus the blend
// distance (an arc stays inside its corner's tangent points).
TEST_F(Shaping, ShapedPathStaysNearTheProgrammedPolyline)
{
    // Without the variable the seed is fixed, so runs repeat; a failure message shows the seed to
    // set for the same polylines.
    const char *seedText = std::getenv("VORNV_TEST_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261217u;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> turn(-1.2, 1.2), step(0.1, 3.0);
    const double errorMm = 0.05, blendMm = 0.2;
    setMotion(SettingShapingError, errorMm);
    setMotion(SettingBlendDistance, blendMm);
    for (int run = 0; run < 20; ++run) {
        shaper.shapeWindow.clear();
        const int arcsBefore = shaper.arcCalls;
        QVector<OutputMoveStruct> moves;
        double from[3] = {0, 0, 0}, heading = 0;
        for (int i = 0; i < 60; ++i) {
            // Every seventh move may turn by up to 1.2 radians, the others by at most 0.024, which
            // gives nearly straight stretches to merge with corners between them to blend.
            heading += turn(random) * (i % 7 == 0 ? 1.0 : 0.02);
            const double length = step(random);
            const double to[3] = {from[0] + length * std::cos(heading), from[1] + length * std::sin(heading), 0};
            moves.append(feedMove(from, to));
            std::copy(to, to + 3, from);
        }
        const QVector<SmallSegmentStruct> out = shapeAll(moves);
        ASSERT_FALSE(out.isEmpty());
        double previous[3] = {0, 0, 0};
        for (const SmallSegmentStruct &r : out) {
            for (int k = 0; k < 3; ++k)
                ASSERT_NEAR(r.startPosition[k], previous[k], 1e-4) << "run " << run;
            // Samples 21 points from start to end and takes the distance to the closest programmed
            // move; the limit is 0.05 + 0.2 plus a small tolerance.
            for (int s = 0; s <= 20; ++s) {
                double p[3];
                for (int k = 0; k < 3; ++k)
                    p[k] = r.startPosition[k] + r.endPosition[k] * s / 20.0;
                double nearest = 1e300;
                for (const OutputMoveStruct &m : moves)
                    nearest = std::min(nearest, distanceTo(p, m.startPosition, m.endPosition));
                ASSERT_LE(nearest, errorMm + blendMm + 1e-4) << "run " << run;
            }
            for (int k = 0; k < 3; ++k)
                previous[k] = r.startPosition[k] + r.endPosition[k];
        }
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(out.last().startPosition[k] + out.last().endPosition[k], from[k], 1e-12) << "run " << run;
        // An arc adds 8 records of its own, so they are taken off before the comparison: fewer
        // lines than the 60 moves shows that runs were merged.
        const int arcPieces = 8 * (shaper.arcCalls - arcsBefore);
        EXPECT_LT(out.size() - arcPieces, moves.size()) << "run " << run;  // runs were merged
    }
    EXPECT_GT(shaper.arcCalls, 0);  // corners were blended
}

}  // namespace
