// Arcs, helices, three-point arcs and corner arcs split into chords. The random arcs take
// their seed from VORN_ARC_SEED and their count from VORN_ARC_COUNT.
#include "trackframefixture.h"
#include "param/paramnumbers.h"

#include <cmath>
#include <cstdlib>
#include <random>
#include <sstream>

using namespace lineplannertest;

namespace {

// Item of #330 with the acceleration that limits the feed on an arc. The feed tests below expect 0
// to fall back to SettingFeedAcceleration and a negative value to mean no limit.
constexpr int kCentripetalItem = 5;
constexpr int kArcFactorItem = 6;
// The cap is 60 * sqrt(acceleration * radius), so at radius 10 this allows about 1.9e8 mm/min.
constexpr double kNoCap = 1e12;  // mm/s^2: a cap far above every test feed

double degrees(double radians) { return radians * 180.0 / M_PI; }

// An unset variable and an empty one both give the fallback; other text is read as a decimal
// number.
unsigned long envNumber(const char *name, unsigned long fallback)
{
    const char *text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

// Fixture in which the feed cap and the arc factor have no effect and the chord error is 0.01, so
// that each test changes only the settings it examines. arc and threePoint build the input
// records, chordsOf runs the matching interpolator, and chordAngle measures the result.
class Arcs : public TrackFrameTest {
protected:
    void SetUp() override
    {
        TrackFrameTest::SetUp();
        setMotion(kCentripetalItem, kNoCap);
        setMotion(kArcFactorItem, 1.0);
        setMotion(kChordErrorItem, 0.01);
        for (int i = 0; i < 3; ++i)
            setItem(361, i, 90.0);
    }

    // A G2/G3 record in plane order with the centre's in-plane coordinates.
    static OutputMoveStruct arc(const double (&from)[6], const double (&to)[6], double cx, double cy,
                                int code = ArcClockwise, double feed = 600, int feedMode = FeedPerMinute)
    {
        // Slots 0 and 1 of the positions are the in-plane axes and slot 2 the normal one, whatever
        // planeIndex says. In G17 that is the same as X, Y, Z.
        OutputMoveStruct m = straight(from, to, feed);
        m.moveKind = MoveArc;
        m.motionCode = code;
        m.feedMode = feedMode;
        m.arcCentre[0] = cx;
        m.arcCentre[1] = cy;
        return m;
    }
    // A three-point record, all X..C order; the intermediate point in arcCentre.
    static OutputMoveStruct threePoint(const double (&from)[6], const double (&via)[3], const double (&to)[6],
                                       int plane = 0)
    {
        OutputMoveStruct m = straight(from, to);
        m.moveKind = MoveArc;
        m.motionCode = ArcThreePoint;
        m.planeIndex = plane;
        for (int k = 0; k < 3; ++k)
            m.arcCentre[k] = via[k];
        return m;
    }
    // Picks the interpolator by motion code; coupled has no effect on a three-point record. A
    // non-zero result is reported without stopping the test, so callers check the list before they
    // take its first or last chord.
    QVector<OutputMoveStruct> chordsOf(const OutputMoveStruct &m, bool coupled = false)
    {
        QVector<OutputMoveStruct> chords;
        const int result = m.motionCode == ArcThreePoint ? track.interpolateThreePointArc(m, chords)
                                                         : track.interpolateCircularArc(m, chords, coupled);
        EXPECT_EQ(result, 0);
        return chords;
    }
    // Angle in degrees at the centre between a chord's ends.
    static double chordAngle(const OutputMoveStruct &c, double cx, double cy)
    {
        const double a = std::atan2(c.startPosition[1] - cy, c.startPosition[0] - cx);
        const double b = std::atan2(c.endPosition[1] - cy, c.endPosition[0] - cx);
        // remainder folds the difference into -180 to 180 degrees, so a chord across the negative
        // X axis is measured the short way: from 179 to -179 gives 2, not 358. The sign is
        // dropped, so this says nothing about the direction of travel, and a chord over 180
        // degrees would read too small.
        return std::abs(degrees(std::remainder(b - a, 2 * M_PI)));
    }
};

// Every chord joins the previous one exactly and the last ends exactly at `end`.
void expectJoinedChords(const QVector<OutputMoveStruct> &chords, const double start[6], const double end[6])
{
    // The check on an empty list must stop here because first() and last() need an element. An
    // ASSERT leaves only this helper; the calling test goes on.
    ASSERT_FALSE(chords.isEmpty());
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(chords.first().startPosition[k], start[k]) << "axis " << k;
        EXPECT_EQ(chords.last().endPosition[k], end[k]) << "axis " << k;
    }
    // Compared without tolerance: each chord has to start from the very value the previous one
    // ended on, so that rounding cannot open gaps along the path.
    for (int i = 1; i < chords.size(); ++i)
        for (int k = 0; k < 6; ++k)
            ASSERT_EQ(chords[i].startPosition[k], chords[i - 1].endPosition[k]) << "chord " << i;
}

// The arc is cut into full steps of 2 * acos(1 - h / r), with the rest in the last chord. For h
// 0.01 and r 10 a step is 5.1251 degrees: a quarter needs 90 / 5.1251 = 17.56, so 18 chords, the
// last about 2.87 degrees, and a full circle needs 70.24, so 71.
TEST_F(Arcs, ChordCountFollowsTheChordError)
{
    struct Row {
        const char *name;
        double chordError;
        double endX, endY;  // arc of radius 10 about the origin from (10, 0), G3
        int chords;
        double firstAngle;  // degrees
    };
    // 0.999 is 1 - 0.01 / 10, the cosine of half the angle whose chord lies 0.01 inside a circle
    // of radius 10.
    const double step = degrees(2 * std::acos(0.999));
    // With h 25 the cosine would be 1 - 25 / 10 = -1.5, which has no angle, and the whole quarter
    // is expected as one chord. The least step is 0.01 degrees, hence 90 / 0.01 = 9000 chords for
    // an h that is zero, negative or not a number.
    const Row rows[] = {
        {"quarter, h 0.01", 0.01, 0, 10, 18, step},
        {"full circle when start equals end", 0.01, 10, 0, int(std::ceil(360 / step)), step},
        {"h above the diameter gives one chord", 25, 0, 10, 1, 90},
        {"h of 0 is held at the least step", 0, 0, 10, 9000, 0.01},
        {"negative h is held at the least step", -1, 0, 10, 9000, 0.01},
        {"h not a number is held at the least step", NAN, 0, 10, 9000, 0.01},
    };
    EXPECT_NEAR(step, 5.1251, 1e-3);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        setMotion(kChordErrorItem, row.chordError);
        const OutputMoveStruct m = arc({10, 0, 0, 0, 0, 0}, {row.endX, row.endY, 0, 0, 0, 0}, 0, 0, ArcCounterClockwise);
        const QVector<OutputMoveStruct> chords = chordsOf(m);
        ASSERT_EQ(chords.size(), row.chords);
        EXPECT_NEAR(chordAngle(chords.first(), 0, 0), row.firstAngle, 1e-6);
        double total = 0;
        for (const OutputMoveStruct &c : chords)
            total += chordAngle(c, 0, 0);
        // Only the full circle row ends at Y 0, so endY tells which total to expect.
        EXPECT_NEAR(total, row.endY == 0 ? 360 : 90, 1e-6);
        // The last chord takes what is left of the sweep, so it may be shorter than a step but not
        // longer.
        EXPECT_LE(chordAngle(chords.last(), 0, 0), row.firstAngle + 1e-9);
        expectJoinedChords(chords, m.startPosition, m.endPosition);
    }
}

// Separates the two feeds a chord carries. The block keeps the feed before cap and factor, while
// the chord's own feed has both applied. With 1000 mm/s^2 and radius 10 the cap is 60 * sqrt(1000
// * 10) = 6000 mm/min, so F8000 gives a chord feed of 6000 and a block feed of 8000.
TEST_F(Arcs, ArcFeedFactorCapAndInverseTime)
{
    struct Row {
        const char *name;
        double centripetal, feedAcceleration, factor;
        double feed;
        int feedMode;
        double chordFeed, blockFeed;
    };
    // Under inverse time the feed is F times the arc length: 2 * 10 * pi / 2 = 31.416 mm/min for a
    // quarter of radius 10.
    const double inverseTime = 2 * 10 * 90 * M_PI / 180;  // 31.416
    const Row rows[] = {
        {"F8000 capped at 6000", 1000, 1e4, 1, 8000, FeedPerMinute, 6000, 8000},
        {"F5000 below the cap", 1000, 1e4, 1, 5000, FeedPerMinute, 5000, 5000},
        {"item 5 of 0 uses item 2", 0, 1000, 1, 8000, FeedPerMinute, 6000, 8000},
        {"arc factor after the programmed feed", kNoCap, 1e4, 0.5, 1000, FeedPerMinute, 500, 1000},
        {"G93 F2 over a quarter of radius 10", kNoCap, 1e4, 1, 2, FeedInverseTime, inverseTime, inverseTime},
        {"no usable acceleration gives no cap", 0, 0, 1, 8000, FeedPerMinute, 8000, 8000},
        {"negative acceleration gives no cap", -5, 1e4, 1, 8000, FeedPerMinute, 8000, 8000},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // All three settings are written for each row, so nothing carries over from the row
        // before.
        setMotion(kCentripetalItem, row.centripetal);
        setMotion(SettingFeedAcceleration, row.feedAcceleration);
        setMotion(kArcFactorItem, row.factor);
        const QVector<OutputMoveStruct> chords =
            chordsOf(arc({10, 0, 0, 0, 0, 0}, {0, -10, 0, 0, 0, 0}, 0, 0, ArcClockwise, row.feed, row.feedMode));
        ASSERT_FALSE(chords.isEmpty());
        for (const OutputMoveStruct &c : chords) {
            ASSERT_NEAR(c.feed, row.chordFeed, 1e-3);
            ASSERT_NEAR(c.block.feedRate, row.blockFeed, 1e-3);
            // The inverse-time row must come out as feed per minute too, because its F has already
            // been turned into mm/min.
            ASSERT_EQ(c.feedMode, FeedPerMinute);
            ASSERT_EQ(c.moveKind, MoveArc);
        }
    }
}

TEST_F(Arcs, HelixWithAndWithoutQ)
{
    // G17 G2 from (10, 0, 0) to (0, -10, 5) about the origin, A turning by 30 on the way.
    const OutputMoveStruct m = arc({10, 0, 0, 0, 0, 0}, {0, -10, 5, 30, 0, 0}, 0, 0, ArcClockwise);
    // Without coupling, Z and A follow the swept angle. After the first step of 5.1251 degrees Z
    // is 5 * 5.1251 / 90 = 0.285 and A is 30 * 5.1251 / 90 = 1.708.
    const QVector<OutputMoveStruct> linear = chordsOf(m, false);
    ASSERT_EQ(linear.size(), 18);
    expectJoinedChords(linear, m.startPosition, m.endPosition);
    for (const OutputMoveStruct &c : linear) {
        // The arc runs clockwise from +X to -Y, so Y is negated to make theta grow from 0 to 90.
        const double theta = degrees(std::atan2(-c.endPosition[1], c.endPosition[0]));  // clockwise from +X
        ASSERT_NEAR(c.endPosition[2], 5 * theta / 90, 1e-9);
        ASSERT_NEAR(c.endPosition[3], 30 * theta / 90, 1e-9);
    }

    // With coupling, Z copies the Y step of each chord and ends at -10 instead of the programmed
    // 5. That is why the joined-chords check against the programmed end is not used here.
    const QVector<OutputMoveStruct> coupled = chordsOf(m, true);
    ASSERT_EQ(coupled.size(), 18);
    for (int i = 0; i < coupled.size(); ++i) {
        const OutputMoveStruct &c = coupled[i];
        ASSERT_NEAR(c.endPosition[2] - c.startPosition[2], c.endPosition[1] - c.startPosition[1], 1e-12);
        ASSERT_EQ(c.endPosition[3], linear[i].endPosition[3]);  // A still follows the angle
    }
    EXPECT_NEAR(coupled.last().endPosition[2], -10, 1e-9);  // Z went exactly as Y
    EXPECT_EQ(coupled.last().endPosition[1], -10.0);
}

TEST_F(Arcs, ArcsWithoutACircleOrFiniteInputReturn33)
{
    struct Row {
        const char *name;
        OutputMoveStruct move;
    };
    // The three-point rows fail for want of a circle, as with points on one line or two that
    // coincide, or for a value that is not finite, even in a rotary axis that has no part in the
    // circle.
    const Row rows[] = {
        {"collinear three points", threePoint({0, 0, 0, 0, 0, 0}, {1, 1, 1}, {2, 2, 2, 0, 0, 0})},
        {"intermediate point at the start", threePoint({0, 0, 0, 0, 0, 0}, {0, 0, 0}, {2, 1, 0, 0, 0, 0})},
        {"three-point end not finite", threePoint({0, 0, 0, 0, 0, 0}, {1, 1, 0}, {2, NAN, 0, 0, 0, 0})},
        {"three-point C not finite", threePoint({0, 0, 0, 0, 0, 0}, {1, 1, 0}, {2, 0, 0, 0, 0, INFINITY})},
        {"circular end not finite", arc({10, 0, 0, 0, 0, 0}, {0, NAN, 0, 0, 0, 0}, 0, 0)},
        {"circular centre not finite", arc({10, 0, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 0}, NAN, 0)},
        {"circular feed not finite", arc({10, 0, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 0}, 0, 0, ArcClockwise, INFINITY)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVector<OutputMoveStruct> chords;
        // The interpolators are called directly because chordsOf expects a result of 0. The list
        // is new for each row, so finding it empty shows that no chord was left behind by the
        // refused arc.
        const int result = row.move.motionCode == ArcThreePoint ? track.interpolateThreePointArc(row.move, chords)
                                                                : track.interpolateCircularArc(row.move, chords, false);
        EXPECT_EQ(result, 33);
        EXPECT_TRUE(chords.isEmpty());
    }
    // A factor that is not a number gives no chords either.
    setMotion(kArcFactorItem, NAN);
    // With both accelerations at 0 there is no feed cap, which leaves the factor as the only
    // unusable value.
    setMotion(kCentripetalItem, 0);
    setMotion(SettingFeedAcceleration, 0);
    QVector<OutputMoveStruct> chords;
    EXPECT_EQ(track.interpolateCircularArc(arc({10, 0, 0, 0, 0, 0}, {0, 10, 0, 0, 0, 0}, 0, 0), chords, false), 33);
    EXPECT_TRUE(chords.isEmpty());
}

// Input is in X, Y, Z order but the chords come out as X, Z, Y. Start and end are opposite each
// other on the circle, so only the intermediate point decides between the half above Z 0 and the
// one below it.
TEST_F(Arcs, ThreePointArcUnderG18ComesOutInPlaneOrder)
{
    // X10 Z0 over X0 Z10 to X-10 Z0 at Y 3: the upper half circle of the XZ plane.
    const OutputMoveStruct m = threePoint({10, 3, 0, 0, 0, 0}, {0, 3, 10}, {-10, 3, 0, 90, 0, 0}, 1);
    const QVector<OutputMoveStruct> chords = chordsOf(m);
    // 180 / 5.1251 = 35.12, so 36 chords.
    ASSERT_EQ(chords.size(), int(std::ceil(180 / degrees(2 * std::acos(0.999)))));
    const double start[6] = {10, 0, 3, 0, 0, 0};  // X, Z, Y, A, B, C
    const double end[6] = {-10, 0, 3, 90, 0, 0};
    expectJoinedChords(chords, start, end);
    double highestZ = 0;
    for (const OutputMoveStruct &c : chords) {
        ASSERT_EQ(c.planeIndex, 1);
        ASSERT_NEAR(c.endPosition[2], 3.0, 1e-9);  // Y is the normal axis
        ASSERT_NEAR(std::hypot(c.endPosition[0], c.endPosition[1]), 10.0, 1e-9);
        ASSERT_GE(c.endPosition[1], -1e-9);
        highestZ = std::max(highestZ, c.endPosition[1]);
    }
    // Some chord end lies within half a step, 2.56 degrees, of the top, where Z is at least 10 *
    // cos(2.56) = 9.99.
    EXPECT_GT(highestZ, 9.9);
    EXPECT_EQ(chords.first().arcCentre[1], 10.0);  // the intermediate point is in plane order too
}

// The corner is at the origin. The arc starts at distance d along +X and ends at distance d in the
// direction of the angle c, touching both legs. Its centre is (d, d * tan(c / 2)) and its sweep is
// |180 - c|: for c 90 and d 2 that is centre (2, 2), radius 2 and a sweep of 90 degrees.
TEST_F(Arcs, CornerArcs)
{
    struct Row {
        const char *name;
        double distance, angle;
        int pieces;  // 0: no arc
        double radius, cy;
        int code;
    };
    // For c 270 the tangent is -1, which puts the centre at Y -2 and turns the direction round. At
    // 180 the tangent has no finite value, and at 0 and 360 the radius would be 0, so these rows
    // expect no pieces.
    const Row rows[] = {
        {"c 90, R 2", 2, 90, 0, 2, 2, ArcClockwise},
        {"c 270, R 2", 2, 270, 0, 2, -2, ArcCounterClockwise},
        {"c 135, R 1", 1, 135, 0, std::tan(67.5 * M_PI / 180), std::tan(67.5 * M_PI / 180), ArcClockwise},
        {"straight continuation", 2, 180, -1, 0, 0, 0},
        {"reversal", 2, 0, -1, 0, 0, 0},
        {"full turn", 2, 360, -1, 0, 0, 0},
        {"angle not a number", 2, NAN, -1, 0, 0, 0},
        {"no tangent distance", 0, 90, -1, 0, 0, 0},
    };
    // Change of the three axes after the plane and normal ones; it shows up in full in slots 3 to
    // 5 of the last piece's end.
    const double axisChange[3] = {4, -2, 1};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QVector<OutputMoveStruct> pieces;
        track.planArcMove(row.distance, axisChange, row.angle, 900, pieces);
        // A negative count marks the rows that expect no arc. The value 0 does not fix a number,
        // it only asks for at least one piece.
        if (row.pieces < 0) {
            EXPECT_TRUE(pieces.isEmpty());
            continue;
        }
        ASSERT_FALSE(pieces.isEmpty());
        const double start[6] = {row.distance, 0, 0, 0, 0, 0};
        const double end[6] = {row.distance * std::cos(row.angle * (M_PI / 180)),
                               row.distance * std::sin(row.angle * (M_PI / 180)), 0, 4, -2, 1};
        expectJoinedChords(pieces, start, end);
        double sweep = 0;
        for (const OutputMoveStruct &p : pieces) {
            ASSERT_EQ(p.motionCode, row.code);
            ASSERT_EQ(p.arcCentre[0], row.distance);
            ASSERT_NEAR(p.arcCentre[1], row.cy, 1e-12);
            ASSERT_NEAR(std::hypot(p.endPosition[0] - row.distance, p.endPosition[1] - row.cy), row.radius, 1e-9);
            ASSERT_EQ(p.feed, 900.0);
            // Corner pieces carry a default block, with nothing taken from a program line.
            ASSERT_EQ(p.block, PARSEBLOCK());
            sweep += chordAngle(p, row.distance, row.cy);
        }
        EXPECT_NEAR(sweep, std::abs(180 - row.angle), 1e-9);
    }
    // The corner's radius caps the feed: 60 sqrt(1000 x 2).
    setMotion(kCentripetalItem, 1000);
    // The cap comes to 2683.3 mm/min, well below the requested 8000.
    QVector<OutputMoveStruct> pieces;
    track.planArcMove(2, axisChange, 90, 8000, pieces);
    ASSERT_FALSE(pieces.isEmpty());
    EXPECT_NEAR(pieces.first().feed, 60 * std::sqrt(2000.0), 1e-9);
}

// The shaping stage rounds a corner with these arcs: a right-angle turn to the left with a
// blend distance of 1 runs on the circle of radius 1 tangent to both legs.
TEST_F(Arcs, ShapingStageBlendsACornerOnTheTangentCircle)
{
    // The legs run from (0, 0) to (10, 0) and on to (10, 10). A blend distance of 1 puts the
    // tangent points at (9, 0) and (10, 1), so the circle's centre is (9, 1).
    setRunFlag(PlannerFlagShaping, true);
    setMotion(SettingShapingError, 1e-6);
    setMotion(SettingBlendDistance, 1.0);
    QVector<SmallSegmentStruct> out;
    const OutputMoveStruct first = straight({0, 0, 0, 0, 0, 0}, {10, 0, 0, 0, 0, 0});
    // The first move alone must return false, as its corner is not known until the next leg
    // arrives.
    ASSERT_FALSE(track.shapeSmallSegments(&first, out));
    const OutputMoveStruct second = straight({10, 0, 0, 0, 0, 0}, {10, 10, 0, 0, 0, 0});
    ASSERT_TRUE(track.shapeSmallSegments(&second, out));
    ASSERT_GE(out.size(), 3);
    EXPECT_NEAR(out[0].endPosition[0], 9.0, 1e-9);  // the line stops 1 before the corner
    double previous[2] = {9.0, 0.0};
    for (int i = 1; i < out.size(); ++i) {
        // endPosition of a small segment is an offset from its startPosition, so the two are
        // added. For out[0] the offset equals the position because that line starts at the origin.
        const double end[2] = {out[i].startPosition[0] + out[i].endPosition[0],
                               out[i].startPosition[1] + out[i].endPosition[1]};
        EXPECT_NEAR(out[i].startPosition[0], previous[0], 1e-5) << "piece " << i;
        EXPECT_NEAR(out[i].startPosition[1], previous[1], 1e-5) << "piece " << i;
        EXPECT_NEAR(std::hypot(end[0] - 9.0, end[1] - 1.0), 1.0, 1e-5) << "piece " << i;
        std::copy(end, end + 2, previous);
    }
    // The last piece ends at the second tangent point; the rest of the second leg is not in the
    // list yet.
    EXPECT_NEAR(previous[0], 10.0, 1e-5);
    EXPECT_NEAR(previous[1], 1.0, 1e-5);
}

// ---- Random arcs ------------------------------------------------------------------------

class RandomArcs : public Arcs {
protected:
    // The default seed is fixed, so repeated runs draw the same arcs. All values come from one
    // generator, so arc i depends on every draw before it: to repeat a failure, keep the seed from
    // where() and a count above i, and leave the order of the uniform() calls alone.
    void SetUp() override
    {
        Arcs::SetUp();
        seed = envNumber("VORN_ARC_SEED", 20261217);
        count = int(envNumber("VORN_ARC_COUNT", 200));
        random.seed(seed);
    }
    double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random); }
    std::string where(int i) const
    {
        std::ostringstream text;
        text << "VORN_ARC_SEED=" << seed << " arc " << i;
        return text.str();
    }

    unsigned long seed = 0;
    int count = 0;
    std::mt19937_64 random;
};

// Random G2/G3 arcs in G17, G18 and G19: every chord end on the circle, no sagitta above the
// chord error, the last chord exactly at the programmed end.
TEST_F(RandomArcs, ChordsLieOnTheCircleWithinTheChordError)
{
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(where(i));
        // The remainders by 3 and by 2 together go through all six pairs of plane and direction in
        // every six arcs.
        const int plane = i % 3;
        // Drawn on a logarithmic scale so that small values get their share: h runs from 0.001 to
        // 0.316 and the radius from 0.5 to 200.
        const double h = std::pow(10.0, uniform(-3, -0.5));
        const double radius = std::pow(10.0, uniform(-0.3, 2.3));
        setMotion(kChordErrorItem, h);
        const double centre[2] = {uniform(-100, 100), uniform(-100, 100)};
        const double a0 = uniform(0, 2 * M_PI);
        const double a1 = uniform(0, 2 * M_PI);
        const double from[6] = {centre[0] + radius * std::cos(a0), centre[1] + radius * std::sin(a0),
                                uniform(-10, 10), uniform(-90, 90), 0, uniform(0, 360)};
        double to[6] = {centre[0] + radius * std::cos(a1), centre[1] + radius * std::sin(a1),
                        uniform(-10, 10), uniform(-90, 90), 0, uniform(0, 360)};
        // Only the in-plane pair is copied. The other axes still differ, so this is a full turn of
        // a helix.
        if (i % 17 == 0)
            std::copy(from, from + 2, to);  // now and then a full circle
        OutputMoveStruct m = arc({}, {}, centre[0], centre[1], i % 2 ? ArcClockwise : ArcCounterClockwise);
        std::copy(from, from + 6, m.startPosition);
        std::copy(to, to + 6, m.endPosition);
        // The positions are in plane order already, so the plane changes no coordinate here; the
        // chords only have to carry it on.
        m.planeIndex = plane;
        const QVector<OutputMoveStruct> chords = chordsOf(m);
        expectJoinedChords(chords, from, to);
        for (const OutputMoveStruct &c : chords) {
            ASSERT_EQ(c.planeIndex, plane);
            const double *p = c.endPosition;
            const double *q = c.startPosition;
            for (int k = 0; k < 6; ++k)
                ASSERT_TRUE(std::isfinite(p[k]));
            ASSERT_NEAR(std::hypot(p[0] - centre[0], p[1] - centre[1]), radius, 1e-9 * (1 + radius));
            const double halfChord = std::hypot(p[0] - q[0], p[1] - q[1]) / 2;
            // Greatest distance between chord and arc, from the half chord. For radius 10 and a
            // step of 5.1251 degrees the half chord is 0.447 and the result 0.01. The max keeps
            // rounding from putting a negative number under the root when the chord is near the
            // diameter.
            const double sagitta = radius - std::sqrt(std::max(0.0, radius * radius - halfChord * halfChord));
            ASSERT_LE(sagitta, h * (1 + 1e-9) + 1e-12);
        }
    }
}

// Random three-point arcs in space: every chord end on the circle through the three points
// and in their plane, in the record's plane order, ending exactly at the programmed end.
TEST_F(RandomArcs, ThreePointArcsInSpace)
{
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(where(i));
        const int plane = i % 3;
        const double h = std::pow(10.0, uniform(-3, -1));
        setMotion(kChordErrorItem, h);
        // A circle of random centre, radius and orientation (orthonormal u, v).
        const double radius = std::pow(10.0, uniform(-0.3, 2));
        const double c[3] = {uniform(-50, 50), uniform(-50, 50), uniform(-50, 50)};
        double u[3], n[3] = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
        const double nl = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // A normal this short has no dependable direction once scaled to length 1, so the arc is
        // left out.
        if (nl < 1e-3)
            continue;
        for (double &x : n)
            x /= nl;
        // The helper is the X axis unless n lies close to it, then the Y axis. A helper nearly
        // parallel to n would make the cross product below almost zero and u unreliable.
        const double helper[3] = {std::abs(n[0]) < 0.9 ? 1.0 : 0.0, std::abs(n[0]) < 0.9 ? 0.0 : 1.0, 0};
        u[0] = helper[1] * n[2] - helper[2] * n[1];
        u[1] = helper[2] * n[0] - helper[0] * n[2];
        u[2] = helper[0] * n[1] - helper[1] * n[0];
        const double ul = std::sqrt(u[0] * u[0] + u[1] * u[1] + u[2] * u[2]);
        for (double &x : u)
            x /= ul;
        // The cross product of two perpendicular unit vectors has length 1 already, so v needs no
        // scaling.
        const double v[3] = {n[1] * u[2] - n[2] * u[1], n[2] * u[0] - n[0] * u[2], n[0] * u[1] - n[1] * u[0]};
        const auto onCircle = [&](double angle, double out[3]) {
            for (int k = 0; k < 3; ++k)
                out[k] = c[k] + radius * (std::cos(angle) * u[k] + std::sin(angle) * v[k]);
        };
        const double t0 = uniform(0, 2 * M_PI);
        // The sweep stays 0.2 rad away from nothing and from a full turn, and the middle point
        // between 20 and 80 percent of it. Points closer together would fix the circle too poorly
        // for the tolerances below.
        const double sweep = uniform(0.2, 2 * M_PI - 0.2);
        const double tm = t0 + sweep * uniform(0.2, 0.8);
        double from[6] = {0, 0, 0, uniform(-90, 90), 0, 0}, to[6] = {0, 0, 0, uniform(-90, 90), 0, 0};
        double via[3];
        onCircle(t0, from);
        onCircle(tm, via);
        onCircle(t0 + sweep, to);
        OutputMoveStruct m = threePoint({}, {via[0], via[1], via[2]}, {}, plane);
        std::copy(from, from + 6, m.startPosition);
        std::copy(to, to + 6, m.endPosition);
        const QVector<OutputMoveStruct> chords = chordsOf(m);
        // order[k] is the machine axis held in slot k of a chord. Under G18 it starts 0, 2, 1, so
        // slot 1 holds Z.
        int order[6];
        TrackClass::planeAxisOrder(plane, order);
        double planeFrom[6], planeTo[6];
        for (int k = 0; k < 6; ++k) {
            planeFrom[k] = from[order[k]];
            planeTo[k] = to[order[k]];
        }
        expectJoinedChords(chords, planeFrom, planeTo);
        for (const OutputMoveStruct &chord : chords) {
            double p[3], q[3];
            // The opposite mapping: chord slots go back to X, Y, Z, the order in which c and n are
            // given.
            for (int k = 0; k < 3; ++k) {
                p[order[k]] = chord.endPosition[k];
                q[order[k]] = chord.startPosition[k];
            }
            double d[3], distance = 0, height = 0, half = 0;
            // distance sums the squared distance from the centre, height is the offset from the
            // circle's plane along n, and half holds the squared chord length until it becomes the
            // half chord below.
            for (int k = 0; k < 3; ++k) {
                d[k] = p[k] - c[k];
                distance += d[k] * d[k];
                height += d[k] * n[k];
                half += (p[k] - q[k]) * (p[k] - q[k]);
            }
            // The added 50 allows for rounding in centre coordinates of up to 50, which matters
            // when the radius is small.
            const double tolerance = 1e-9 * (1 + radius + 50);
            ASSERT_NEAR(std::sqrt(distance), radius, tolerance);
            ASSERT_NEAR(height, 0.0, tolerance);
            half = std::sqrt(half) / 2;
            ASSERT_LE(radius - std::sqrt(std::max(0.0, radius * radius - half * half)), h + tolerance);
        }
    }
}

}  // namespace
