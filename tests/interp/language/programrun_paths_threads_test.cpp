// Small part programs run end to end: index pass, execute pass, block execution, planning and
// a drain thread on the queue. The planned segments are checked against the shapes the
// programs describe, computed here from the geometry, not against the planner's numbers.
#include "support/programrunfixture.h"

#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QFile>
#include <cmath>
#include <cstdio>
#include <string>
#include <gtest/gtest.h>
#include <memory>

using namespace programrun;

namespace {

// Positions pass through single precision in the output-move pass: a few nanometres.
constexpr double kTolMm = 1e-5;
constexpr double kToolDiameterMm = 10.0;
constexpr double kToolRadiusMm = kToolDiameterMm / 2;

struct Point {
    double x;
    double y;
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

double distanceToSegment(Point p, Point a, Point b)
{
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double squared = dx * dx + dy * dy;
    double t = squared > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / squared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return distance(p, {a.x + t * dx, a.y + t * dy});
}

// Closed polygon given by its corners.
double distanceToPolygon(Point p, const std::vector<Point> &corners)
{
    double best = INFINITY;
    for (size_t i = 0; i < corners.size(); ++i)
        best = std::min(best, distanceToSegment(p, corners[i], corners[(i + 1) % corners.size()]));
    return best;
}

bool insideRectangle(Point p, Point low, Point high)
{
    return p.x > low.x && p.x < high.x && p.y > low.y && p.y < high.y;
}

Point startXy(const PlannedSegment &s) { return {s.start[0], s.start[1]}; }
Point endXy(const PlannedSegment &s) { return {s.end[0], s.end[1]}; }

std::vector<PlannedSegment> straightSegments(const RunOutcome &outcome)
{
    std::vector<PlannedSegment> list;
    for (const PlannedSegment &s : outcome.segments)
        if (s.type == SegmentStraight)
            list.push_back(s);
    return list;
}

// Every straight segment starts where the one before it ended, the first one at the origin
// where every run starts.
void expectContinuous(const std::vector<PlannedSegment> &path)
{
    double at[6] = {};
    for (const PlannedSegment &s : path) {
        for (int i = 0; i < 6; ++i)
            ASSERT_NEAR(s.start[i], at[i], 1e-9) << "segment " << s.id << " line " << s.line << " axis " << i;
        std::copy(std::begin(s.end), std::end(s.end), at);
    }
}

// The path with the segments of one line only.
std::vector<PlannedSegment> onLine(const std::vector<PlannedSegment> &path, int line)
{
    std::vector<PlannedSegment> list;
    for (const PlannedSegment &s : path)
        if (s.line == line)
            list.push_back(s);
    return list;
}

// One line per segment, for failure messages.
std::string describe(const std::vector<PlannedSegment> &path)
{
    std::string text;
    char line[200];
    for (const PlannedSegment &s : path) {
        std::snprintf(line, sizeof line, "\n  #%d type %d/%d line %d (%.4f %.4f %.4f) -> (%.4f %.4f %.4f)", s.id, s.type,
                      s.subtype, s.line, s.start[0], s.start[1], s.start[2], s.end[0], s.end[1], s.end[2]);
        text += line;
    }
    return text;
}

QByteArray programText(const char *name)
{
    QFile file(QStringLiteral(VORNV_TEST_DATA "/programs/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class ProgramRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        configureParameters();
        setToolDiameters({kToolDiameterMm});
        interpreter = std::make_unique<RunInterpreter>();
    }
    void TearDown() override { interpreter.reset(); }

    // Indexes the end-of-program library, then runs the program; stops the test on a failed
    // run, since no shape can be checked then.
    RunOutcome run(const char *name)
    {
        RunOutcome outcome = runText(name, programText(name));
        EXPECT_EQ(outcome.errorCode, 0) << "error reported at line " << outcome.errorLine + 1;
        EXPECT_EQ(outcome.flushResult, 0);
        EXPECT_FALSE(outcome.stalled);
        return outcome;
    }
    RunOutcome runText(const char *name, const QByteArray &text)
    {
        const QString library = folder.writeFile(QStringLiteral("slib-end.nc"), programText("slib-end.nc"));
        const QString program = folder.writeFile(QLatin1String(name), text);
        interpreter->libraryPrefixRecord.store(QVariant(folder.filePath(QStringLiteral("slib"))));
        indexLibraryFile(*interpreter, library);
        return runProgramFile(*interpreter, program);
    }

    vornvtest::TempAppFolder folder;
    std::unique_ptr<RunInterpreter> interpreter;
};

// ---- Cutter compensation ------------------------------------------------------------------

struct CompensationCase {
    const char *name;
    const char *program;
    Point approach;       // start of the lead-in and end of the lead-out
    bool toolInside;      // pocket (G41 on a counter-clockwise contour) or outside (G42)
};

const CompensationCase kCompensationCases[] = {
    {"PocketLeftInside", "pocket_g41.nc", {30, 20}, true},
    {"ContourRightOutside", "contour_g42.nc", {30, -20}, false},
};

// The programmed contour, counter-clockwise; its lines in the program (1-based) and the
// programmed start of each contour move.
const std::vector<Point> kRectangle = {{0, 0}, {60, 0}, {60, 40}, {0, 40}};
constexpr int kLeadInLine = 5;
constexpr int kCancelLine = 11;
struct ContourMove {
    int line;
    Point programmedStart;
};
const ContourMove kContourMoves[] = {
    {6, {30, 0}}, {7, {60, 0}}, {8, {60, 40}}, {9, {0, 40}}, {10, {0, 0}}, {kCancelLine, {30, 0}},
};

// Offset by the tool radius to the tool's side of a counter-clockwise contour.
Point offsetPoint(Point p, Point along, bool inside)
{
    const double length = std::hypot(along.x, along.y);
    const double side = inside ? 1.0 : -1.0;  // left normal points inside
    return {p.x - side * along.y / length * kToolRadiusMm, p.y + side * along.x / length * kToolRadiusMm};
}

class CompensatedRun : public ProgramRun, public ::testing::WithParamInterface<CompensationCase> {};

TEST_P(CompensatedRun, ContourKeepsTheToolRadius)
{
    const CompensationCase &c = GetParam();
    const RunOutcome outcome = run(c.program);
    const std::vector<PlannedSegment> path = straightSegments(outcome);
    ASSERT_FALSE(path.empty());
    expectContinuous(path);

    // The path at cutting depth, from the end of the lead-in to the start of the lead-out.
    std::vector<Point> cut;
    for (const PlannedSegment &s : path)
        if (s.start[2] == -2.0 && s.end[2] == -2.0)
            cut.push_back(endXy(s));
    ASSERT_GE(cut.size(), 6u) << describe(path);
    EXPECT_NEAR(distance(cut.back(), c.approach), 0.0, kTolMm);
    cut.pop_back();
    for (const Point &p : cut) {
        EXPECT_GE(distanceToPolygon(p, kRectangle), kToolRadiusMm - kTolMm) << p.x << ", " << p.y;
        EXPECT_EQ(insideRectangle(p, {0, 0}, {60, 40}), c.toolInside) << p.x << ", " << p.y;
    }
    // No cut segment passes a corner of the contour closer than the radius (no gouge).
    for (const PlannedSegment &s : path) {
        if (s.start[2] != -2.0 || s.end[2] != -2.0 || s.line == kLeadInLine || s.line == kCancelLine)
            continue;
        for (const Point &corner : kRectangle)
            EXPECT_GE(distanceToSegment(corner, startXy(s), endXy(s)), kToolRadiusMm - kTolMm) << "line " << s.line;
    }

    // Every edge is cut along its offset line: inside, the corners are the intersections of
    // neighbouring offset lines; outside, the path passes both tangent points of a corner.
    const auto onPath = [&](Point p) {
        double best = INFINITY;
        for (const PlannedSegment &s : path)
            if (s.start[2] == -2.0 && s.end[2] == -2.0)
                best = std::min(best, distanceToSegment(p, startXy(s), endXy(s)));
        return best;
    };
    for (size_t k = 0; k < kRectangle.size(); ++k) {
        const Point corner = kRectangle[k];
        const Point before = kRectangle[(k + 3) % 4];
        const Point after = kRectangle[(k + 1) % 4];
        const Point in{corner.x - before.x, corner.y - before.y};
        const Point out{after.x - corner.x, after.y - corner.y};
        if (c.toolInside) {
            const Point a = offsetPoint(corner, in, true);
            const Point b = offsetPoint(corner, out, true);
            const Point sharp{in.x == 0 ? a.x : b.x, in.y == 0 ? a.y : b.y};
            EXPECT_NEAR(onPath(sharp), 0.0, kTolMm) << "corner " << k;
        } else {
            EXPECT_NEAR(onPath(offsetPoint(corner, in, false)), 0.0, kTolMm) << "corner " << k;
            EXPECT_NEAR(onPath(offsetPoint(corner, out, false)), 0.0, kTolMm) << "corner " << k;
        }
    }

    // Each compensated block carries the radius, the side, and the offset of its first
    // segment's start from the programmed start of the move.
    for (const ContourMove &move : kContourMoves) {
        const std::vector<PlannedSegment> pieces = onLine(path, move.line);
        ASSERT_FALSE(pieces.empty()) << "line " << move.line;
        const PlannedSegment &first = pieces.front();
        EXPECT_NEAR(first.start[0] - move.programmedStart.x, first.compOffset[0], kTolMm) << move.line;
        EXPECT_NEAR(first.start[1] - move.programmedStart.y, first.compOffset[1], kTolMm) << move.line;
        EXPECT_GE(std::hypot(first.compOffset[0], first.compOffset[1]), kToolRadiusMm - kTolMm);
        if (move.line != kCancelLine) {
            EXPECT_EQ(first.radiusCompType, c.toolInside ? 0 : 1) << move.line;
            EXPECT_DOUBLE_EQ(first.compRadius, kToolRadiusMm) << move.line;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Contours, CompensatedRun, ::testing::ValuesIn(kCompensationCases),
                         [](const ::testing::TestParamInfo<CompensationCase> &info) { return info.param.name; });

// ---- Errors ------------------------------------------------------------------------------

struct ErrorCase {
    const char *name;
    const char *program;
    int code;
    int line;              // 1-based
    int straightSegments;  // planned in the run: before the failing block, and after it
                           // when the run goes on
};

// A failing block is reported at its own line; what was planned before it still drains.
const ErrorCase kErrorCases[] = {
    {"StartUpFollowedByCancel", "G0 X5 Y5\nG41 D1 G1 X10 F500\nG40 X20\nG0 X0\nM30\n", 36, 3, 1},
    {"DNumberOutsideToolTable", "G0 X5\nG41 D9 G1 X10 F500\nG0 X0\nM30\n", 32, 2, 1},
    {"GotoWithoutLabel", "G1 X5 F500\nGOTO 50\nG0 X0\nM30\n", 5, 2, 1},
    {"CallOfUnknownProgramGoesOn", "G1 X5 F500\nM98 P4711\nG0 X0\nM30\n", 2, 2, 2},
};

class FailingRun : public ProgramRun, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(FailingRun, IsReportedAtItsLine)
{
    const ErrorCase &c = GetParam();
    const RunOutcome outcome = runText("error.nc", c.program);
    EXPECT_EQ(outcome.errorCode, c.code);
    EXPECT_EQ(outcome.errorLine + 1, c.line);
    EXPECT_FALSE(outcome.stalled);
    const std::vector<PlannedSegment> path = straightSegments(outcome);
    EXPECT_EQ(int(path.size()), c.straightSegments) << describe(path);
    expectContinuous(path);
}

INSTANTIATE_TEST_SUITE_P(Programs, FailingRun, ::testing::ValuesIn(kErrorCases),
                         [](const ::testing::TestParamInfo<ErrorCase> &info) { return info.param.name; });

// ---- Language features -------------------------------------------------------------------

TEST_F(ProgramRun, BoltCircleByWhileLoopPutsTheHolesOnTheCircle)
{
    const RunOutcome outcome = run("boltcircle.nc");
    const std::vector<PlannedSegment> path = straightSegments(outcome);
    expectContinuous(path);
    std::vector<Point> holes;
    for (const PlannedSegment &s : path)
        if (s.subtype == SubtypeFeed && s.end[2] < s.start[2])
            holes.push_back(startXy(s));
    ASSERT_EQ(holes.size(), 6u) << describe(path);
    for (size_t k = 0; k < holes.size(); ++k) {
        const double angle = (15.0 + 60.0 * double(k)) * M_PI / 180.0;
        EXPECT_NEAR(holes[k].x, 40.0 * std::cos(angle), kTolMm) << "hole " << k;
        EXPECT_NEAR(holes[k].y, 40.0 * std::sin(angle), kTolMm) << "hole " << k;
    }
    EXPECT_EQ(interpreter->variables[1].toInt(), 6);
    ASSERT_FALSE(path.empty());
    EXPECT_NEAR(path.back().end[0], 0.0, kTolMm);
    EXPECT_NEAR(path.back().end[1], 0.0, kTolMm);
}

// Three passes of an incremental subprogram make a staircase; the absolute mode of the caller
// is back after the return, so the closing move goes to the origin.
TEST_F(ProgramRun, SubprogramCalledThreeTimesRepeatsItsSteps)
{
    const RunOutcome outcome = run("subprogram.nc");
    const std::vector<PlannedSegment> path = straightSegments(outcome);
    expectContinuous(path);
    std::vector<Point> feedEnds;
    std::vector<int> feedLines;
    for (const PlannedSegment &s : path) {
        if (s.subtype != SubtypeFeed)
            continue;
        if (feedEnds.empty() || distance(feedEnds.back(), endXy(s)) > kTolMm) {
            feedEnds.push_back(endXy(s));
            feedLines.push_back(s.line);
        }
    }
    const std::vector<Point> steps = {{10, 0}, {10, 5}, {20, 5}, {20, 10}, {30, 10}, {30, 15}};
    ASSERT_EQ(feedEnds.size(), steps.size()) << describe(path);
    for (size_t k = 0; k < steps.size(); ++k) {
        EXPECT_NEAR(distance(feedEnds[k], steps[k]), 0.0, kTolMm) << "step " << k;
        EXPECT_EQ(feedLines[k], k % 2 == 0 ? 7 : 8) << "step " << k;
    }
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.back().line, 4);
    EXPECT_NEAR(distance(endXy(path.back()), {0, 0}), 0.0, kTolMm);
}

// ---- Arcs in the three planes ---------------------------------------------------------------

struct ArcCase {
    const char *name;
    int line;
    int first;   // axis of the first in-plane coordinate
    int second;  // axis of the second
    int normal;
    bool counterClockwise;  // seen from the positive normal axis
    double start[3];
    double end[3];
};

// Centre at the origin, radius 10. The in-plane pair is right-handed about the plane's normal
// (G17 X, Y about Z; G18 Z, X about Y; G19 Y, Z about X), so that G3 turns counter-clockwise
// and G2 clockwise as seen from the positive normal axis.
const ArcCase kArcCases[] = {
    {"G17G3", 3, 0, 1, 2, true, {10, 0, 0}, {-10, 0, 0}},
    {"G18G2", 5, 2, 0, 1, false, {10, 0, 0}, {0, 0, 10}},
    {"G19G3", 7, 1, 2, 0, true, {0, 10, 0}, {0, 0, 10}},
};

TEST_F(ProgramRun, ArcChordsLieOnTheCircleInEveryPlane)
{
    const RunOutcome outcome = run("arcs_planes.nc");
    const std::vector<PlannedSegment> path = straightSegments(outcome);
    expectContinuous(path);
    for (const ArcCase &c : kArcCases) {
        SCOPED_TRACE(c.name);
        const std::vector<PlannedSegment> chords = onLine(path, c.line);
        ASSERT_GE(chords.size(), 8u) << describe(path);
        double sweep = 0.0;
        for (const PlannedSegment &s : chords) {
            const double u0 = s.start[c.first], v0 = s.start[c.second];
            const double u1 = s.end[c.first], v1 = s.end[c.second];
            EXPECT_NEAR(std::hypot(u1, v1), 10.0, kTolMm);
            EXPECT_NEAR(s.start[c.normal], 0.0, kTolMm);
            EXPECT_NEAR(s.end[c.normal], 0.0, kTolMm);
            // The chord height stays within the split rule's error.
            const double sagitta = 10.0 - std::hypot((u0 + u1) / 2, (v0 + v1) / 2);
            EXPECT_LE(sagitta, kChordHeightMm + kTolMm);
            sweep += std::atan2(u0 * v1 - v0 * u1, u0 * u1 + v0 * v1);
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(chords.front().start[i], c.start[i], kTolMm) << "axis " << i;
            EXPECT_NEAR(chords.back().end[i], c.end[i], kTolMm) << "axis " << i;
        }
        const double startAngle = std::atan2(c.start[c.second], c.start[c.first]);
        const double endAngle = std::atan2(c.end[c.second], c.end[c.first]);
        double expected = endAngle - startAngle;
        if (c.counterClockwise && expected <= 0)
            expected += 2 * M_PI;
        if (!c.counterClockwise && expected >= 0)
            expected -= 2 * M_PI;
        EXPECT_NEAR(sweep, expected, 1e-6);
    }
}

// ---- Rotation -----------------------------------------------------------------------------

TEST_F(ProgramRun, RotatedRectangleCornersAreTheRotatedCorners)
{
    const RunOutcome outcome = run("rotated_rectangle.nc");
    const std::vector<PlannedSegment> path = straightSegments(outcome);
    expectContinuous(path);
    const Point centre{10, 5};
    const double angle = 30.0 * M_PI / 180.0;
    const auto rotated = [&](Point p) {
        const double dx = p.x - centre.x, dy = p.y - centre.y;
        return Point{centre.x + dx * std::cos(angle) - dy * std::sin(angle),
                     centre.y + dx * std::sin(angle) + dy * std::cos(angle)};
    };
    const std::vector<Point> corners = {{50, 5}, {50, 25}, {10, 25}, {10, 5}};
    std::vector<Point> cutEnds;
    for (const PlannedSegment &s : path)
        if (s.start[2] == -1.0 && s.end[2] == -1.0)
            cutEnds.push_back(endXy(s));
    ASSERT_EQ(cutEnds.size(), corners.size()) << describe(path);
    for (size_t k = 0; k < corners.size(); ++k) {
        const Point expected = rotated(corners[k]);
        EXPECT_NEAR(cutEnds[k].x, expected.x, kTolMm) << "corner " << k;
        EXPECT_NEAR(cutEnds[k].y, expected.y, kTolMm) << "corner " << k;
    }
    // G69 ends the rotation: the last move goes to the unrotated origin.
    ASSERT_FALSE(path.empty());
    EXPECT_NEAR(distance(endXy(path.back()), {0, 0}), 0.0, kTolMm);
}

}  // namespace
