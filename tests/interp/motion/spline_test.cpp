// Spline stage: B-spline channels, control points with corner trims, closing a curve.
#include "lineplannerfixture.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <random>

using namespace lineplannertest;

namespace {

// Records the lines that the spline stage plans instead of queueing them.
class LineRecorder : public MotionPlanning {
public:
    struct Line {
        double start[6];
        double end[6];
        int subtype;
        double feed;
    };
    // The end is stored as an absolute position, start plus deltas, so that neighbouring lines can
    // be compared directly. The line is recorded before result is returned, which means a call
    // that reports an error still leaves its line in the list.
    int planLineMove(int subtype, const double startPosition[6], const double deltas[6], double feed,
                     const PARSEBLOCK &) override
    {
        Line line{};
        for (int k = 0; k < 6; ++k) {
            line.start[k] = startPosition[k];
            line.end[k] = startPosition[k] + deltas[k];
        }
        line.subtype = subtype;
        line.feed = feed;
        lines.push_back(line);
        return result;
    }
    std::vector<Line> lines;
    // A test sets this to an error code to make every following planning call fail.
    int result = LinePlanDone;
};

// endPosition holds the displacement and not the end point: a move from (10, 0) to (10, 10) stores
// (0, 10). The direction is filled in last, once the displacement is known.
SmallSegmentStruct segment(const double from[3], const double to[3])
{
    SmallSegmentStruct s;
    s.moveKind = MoveStraight;
    s.motionCode = 1;
    s.feed = 600;
    for (int k = 0; k < 3; ++k) {
        s.startPosition[k] = from[k];
        s.endPosition[k] = to[k] - from[k];
    }
    fillSegmentDirection(s);
    return s;
}

// The contour error is 0 unless a test sets its own, so corners are not rounded by default.
// Settings that tests change after bindPlannerSettings still have to take effect.
class Spline : public LinePlannerTest {
protected:
    void SetUp() override
    {
        LinePlannerTest::SetUp();
        setMotion(SettingContourError, 0.0);
        recorder.bindPlannerSettings(kRunFlagsParam);
    }
    int add(const double from[3], const double to[3])
    {
        SmallSegmentStruct s = segment(from, to);
        return recorder.splineInterpolateBlock(s);
    }
    LineRecorder recorder;
};

TEST(SplineChannelTest, SamplesAndRefusals)
{
    SplineChannel channel;
    channel.reset();
    // A channel that has just been reset refuses points, and neither a zero duration nor zero
    // samples is accepted as setup. Sampling in that state yields 0.
    EXPECT_EQ(channel.pushPoint(1.0), SplineRefused);  // not set up
    EXPECT_EQ(channel.setSpanDuration(0.0), SplineRefused);
    EXPECT_EQ(channel.setSamplesPerSpan(0), SplineRefused);
    EXPECT_EQ(channel.sample(), 0.0);
    ASSERT_EQ(channel.setSpanDuration(1.0), SplineAccepted);
    ASSERT_EQ(channel.setSamplesPerSpan(4), SplineAccepted);
    EXPECT_DOUBLE_EQ(channel.sampleStepSize(), 0.25);
    // A straight run of control points 0, 6, 12, 18: the curve through the span is linear.
    for (double p : {0.0, 6.0, 12.0, 18.0}) {
        ASSERT_EQ(channel.pushPoint(p), SplineAccepted);
        // Each span is drained before the next push because a point is refused while a span is
        // open. The loop leaves early after 18 to keep the last span open for the refusal and the
        // samples below.
        if (p == 18.0)
            break;
        while (!channel.isSpanDone())
            channel.sample();
    }
    EXPECT_EQ(channel.pushPoint(24.0), SplineRefused);  // span still open
    double samples[4];
    for (double &s : samples)
        s = channel.sample();
    EXPECT_TRUE(channel.isSpanDone());
    // A cubic B-spline starts this span at (0 + 4·6 + 12) / 6 = 6 and ends it at (6 + 4·12 + 18) /
    // 6 = 12. The four samples are 6, 7.5, 9 and 10.5; the end value 12 is not among them.
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(samples[i], 6.0 + 6.0 * i / 4.0, 1e-9);  // that many samples, evenly spaced
}

TEST_F(Spline, FirstPushesRepeatTheStartAndTheCurveEndsOnTheLastPoint)
{
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    ASSERT_EQ(add(a, b), LinePlanDone);
    EXPECT_TRUE(recorder.lines.empty());  // a curve starts without planning
    ASSERT_EQ(recorder.finishSplineCurve(), LinePlanDone);
    ASSERT_GE(recorder.lines.size(), 4u);
    EXPECT_EQ(recorder.lines[0].end[0], 0.0);
    EXPECT_EQ(recorder.lines[1].end[0], 0.0);
    // With the start repeated, the curve point for the controls 0, 0, 10 is (0 + 4·0 + 10) / 6.
    // The two lines before it have only the repeated start to work with and stay at 0.
    EXPECT_DOUBLE_EQ(recorder.lines[2].end[0], 10.0 / 6.0);
    EXPECT_EQ(recorder.lines.back().end[0], 10.0);
    // Finishing leaves the stage ready to begin a new curve with the next record.
    EXPECT_TRUE(recorder.splineRestart);
    for (size_t i = 1; i < recorder.lines.size(); ++i)
        EXPECT_NEAR(recorder.lines[i].start[0], recorder.lines[i - 1].end[0], 1e-12);  // continuous
}

TEST_F(Spline, CornerWithoutContourErrorIsPassedThrough)
{
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0}, c[3] = {10, 10, 0};
    add(a, b);
    add(b, c);
    ASSERT_EQ(recorder.finishSplineCurve(), LinePlanDone);
    bool throughCorner = false;
    // The comparison is exact because with a contour error of 0 the corner (10, 0) must itself be
    // the end of a line, not just lie close to one.
    for (const LineRecorder::Line &line : recorder.lines)
        throughCorner = throughCorner || (line.end[0] == 10.0 && line.end[1] == 0.0);
    EXPECT_TRUE(throughCorner);
    EXPECT_EQ(recorder.lines.back().end[1], 10.0);
}

TEST_F(Spline, ZeroLengthRecordIsSkippedAndPlannerErrorsStopThePass)
{
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    SmallSegmentStruct empty = segment(a, a);
    // The record is accepted without starting a curve, so splineRestart stays set and the next
    // real move is treated as the first.
    EXPECT_EQ(recorder.splineInterpolateBlock(empty), LinePlanDone);
    EXPECT_TRUE(recorder.splineRestart);
    add(a, b);
    // The error is set after the add, so it first shows in finishSplineCurve(). The first line
    // planned there is recorded and fails, and the size of 1 proves that no further line was
    // tried.
    recorder.result = LinePlanTerminated;
    EXPECT_EQ(recorder.finishSplineCurve(), LinePlanTerminated);
    EXPECT_EQ(recorder.lines.size(), 1u);
}

TEST_F(Spline, ZeroPeriodIsRefused)
{
    // The invalid period is found when the first record arrives. splineRestart stays set, so the
    // refused record leaves no half-started curve behind.
    setMotion(SettingInterpolationPeriod, 0.0);
    const double a[3] = {0, 0, 0}, b[3] = {10, 0, 0};
    EXPECT_EQ(add(a, b), LinePlanInputInvalid);
    EXPECT_TRUE(recorder.splineRestart);
}

// Random polylines: the smoothed curve is continuous, never leaves the polyline by more than
// the contour error and ends exactly at the programmed end.
TEST_F(Spline, SmoothedPathStaysWithinTheContourError)
{
    // The environment variable replaces the fixed seed, and the trace prints the seed in use, so a
    // failing set of polylines can be run again.
    const char *seedText = std::getenv("VORNV_TEST_SEED");
    const unsigned seed = seedText ? unsigned(std::strtoul(seedText, nullptr, 10)) : 20261217u;
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    // Turns reach 2.5 radians, about 143 degrees, and the shortest steps are as long as the
    // contour error itself, so sharp reversals and very short segments both occur.
    std::uniform_real_distribution<double> turn(-2.5, 2.5), step(0.05, 4.0);
    const double errorMm = 0.05;
    setMotion(SettingContourError, errorMm);
    for (int run = 0; run < 30; ++run) {
        // The recorder is shared by all runs. Finishing the previous curve lets this one start
        // again at the origin, but the recorded lines have to be cleared by hand.
        recorder.lines.clear();
        std::vector<std::array<double, 6>> polyline{{0, 0, 0, 0, 0, 0}};
        double heading = 0;
        for (int i = 0; i < 40; ++i) {
            heading += turn(random);
            const double length = step(random);
            // This reference points into the vector, so it must not be used after the push_back
            // below, which may move the elements.
            const std::array<double, 6> &p = polyline.back();
            const double to[3] = {p[0] + length * std::cos(heading), p[1] + length * std::sin(heading), 0};
            ASSERT_EQ(add(p.data(), to), LinePlanDone);
            // Start plus (to minus start) can differ from to in the last bit. Keeping the
            // recomputed end makes the next start match and allows the exact comparison after the
            // run.
            SmallSegmentStruct s = segment(p.data(), to);  // the end as the stage computes it
            polyline.push_back({s.startPosition[0] + s.endPosition[0], s.startPosition[1] + s.endPosition[1], 0, 0, 0, 0});
        }
        ASSERT_EQ(recorder.finishSplineCurve(), LinePlanDone);
        for (size_t i = 0; i < recorder.lines.size(); ++i) {
            const LineRecorder::Line &line = recorder.lines[i];
            if (i > 0) {
                ASSERT_NEAR(line.start[0], recorder.lines[i - 1].end[0], 1e-12);
            }
            // Eleven points from start to end are checked on each line, since a chord can leave
            // the polyline even where both of its ends lie within the limit.
            for (int s = 0; s <= 10; ++s) {
                double p[6] = {};
                for (int k = 0; k < 2; ++k)
                    p[k] = line.start[k] + (line.end[k] - line.start[k]) * s / 10.0;
                double nearest = 1e300;
                // The whole polyline is searched because a recorded line does not say which
                // programmed segment it came from.
                for (size_t j = 1; j < polyline.size(); ++j) {
                    const double v[6] = {polyline[j][0] - polyline[j - 1][0], polyline[j][1] - polyline[j - 1][1]};
                    nearest = std::min(nearest, MotionPlanning::pointSegmentDistance(p, polyline[j - 1].data(), v, 2));
                }
                ASSERT_LE(nearest, errorMm + 1e-9) << "run " << run << " line " << i;
            }
        }
        EXPECT_EQ(recorder.lines.back().end[0], polyline.back()[0]) << "run " << run;
        EXPECT_EQ(recorder.lines.back().end[1], polyline.back()[1]) << "run " << run;
    }
}

}  // namespace
