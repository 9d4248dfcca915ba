// The tool-path view feed: lines, colours and records of displayed segments handed to a
// recorded view through the feed, the batches per refresh, the clear request, the axis
// directions, and the layout statistics' run time in the ".pos" file.
#include "machine/vorn1system.h"

#include "interp/language/support/programrunfixture.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"

#include <QDir>
#include <QTime>
#include <functional>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using vornvtest::setItem;

// Stands in for the 3D view: keeps what it receives.
struct RecordedView {
    // Both lists grow with each append and clears only counts, so a test reads totals over several
    // refreshes; a clear does not empty them.
    QVector<float> vertices;
    QVector<TrackFeedSegment> segments;
    int clears = 0;
    void install()
    {
        // The three callbacks hold this object's address, so the feed must be replaced before the
        // view is destroyed; TearDown does that by installing an empty feed.
        TrackViewFeed feed;
        feed.attached = [] { return true; };
        feed.append = [this](const QVector<float> &v, const QVector<TrackFeedSegment> &s) {
            vertices += v;
            segments += s;
        };
        feed.clear = [this] { ++clears; };
        setTrackViewFeed(feed);
    }
};

// One end of a line as the feed packs it: three position floats, then three colour floats.
struct Vertex {
    float pos[3], colour[3];
};
Vertex vertexAt(const QVector<float> &v, int index)
{
    Vertex out;
    for (int k = 0; k < 3; ++k) {
        out.pos[k] = v.at(index * kTrackVertexFloats + k);
        out.colour[k] = v.at(index * kTrackVertexFloats + 3 + k);
    }
    return out;
}

class TrackView : public ::testing::Test {
protected:
    // machineSystem is one global object shared by the tests, so the table, the statistics and
    // both pending batches are put into a known state before the view is installed.
    void SetUp() override
    {
        vornvtest::resetParamTable();
        machineSystem.defineMachineGroups();
        programrun::configureParameters();
        for (int item = 0; item < 8; ++item)
            setItem(kLayoutParam, item, 0);
        for (int item = 0; item < 11; ++item)
            setItem(kSequenceStateParam, item, 0);
        // An interval of 1 takes every segment id, so only a test that changes it sees segments
        // left out by sampling.
        setItem(::kTrackSamplingParam, 0, 1);
        // The rotary test divides its 10-unit A move by this step, and the sequence entry 2 set
        // below comes back in the records as their sequence.
        setItem(kMotionParam, ::kRotaryStepItem, 3.0);
        setItem(kSequenceStateParam, kSequenceEntryItem, 2);
        machineSystem.resetLayoutStatistics();
        machineSystem.pendingTrackVertices.clear();
        machineSystem.pendingTrackSegments.clear();
        view.install();
        // The layout file is read and written under a path relative to the working directory, so
        // each test works inside its own temporary folder.
        previous = QDir::currentPath();
        QDir::setCurrent(folder.path());
    }
    void TearDown() override
    {
        // The empty feed goes in first, because the installed callbacks point into the view member
        // that dies with this fixture.
        setTrackViewFeed({});
        machineSystem.pendingTrackVertices.clear();
        machineSystem.pendingTrackSegments.clear();
        QDir::setCurrent(previous);
        vornvtest::resetParamTable();
    }
    // Builds a straight segment from a start and a per-axis delta; its end is their sum. The lists
    // are copied without a length check, so they must not be longer than the segment's axis
    // arrays.
    static PARSELIST move(int subtype, std::initializer_list<double> start, std::initializer_list<double> delta)
    {
        PARSELIST s;
        s.segmentType = SegmentStraight;
        s.subtype = subtype;
        // 6 is a multiple of both sampling intervals used here, 1 and 3, so an unchanged segment
        // is not dropped by its id.
        s.id = 6;
        std::copy(start.begin(), start.end(), s.startPosition);
        std::copy(delta.begin(), delta.end(), s.axisDelta);
        s.block.line = 12;
        s.block.fileLine = 40;
        // A negative position shows whether the sign survives the way into the feed record; the
        // other block values differ from one another so that a mixed-up field is noticed.
        s.block.position = -7;
        s.block.workOffsetIndex = 1;
        s.block.localShift[0] = 0.25;
        return s;
    }
    // Counts the batch not yet handed to the view. Each line has one record, so the number of
    // records is the number of lines.
    int lines() const { return machineSystem.pendingTrackSegments.size(); }

    RecordedView view;
    vornvtest::TempAppFolder folder;
    QString previous;
};

TEST_F(TrackView, RapidMoveDrawsOneBlueLineFromTheMachinePosition)
{
    setItem(kLayoutParam, machine::kToolPathTypeItem, 2);
    // The end is start plus delta: 10 + 3 = 13 in X and 20 + 4 = 24 in Y.
    const PARSELIST s = move(SubtypeRapid, {10, 20, 5, 0, 0, 0}, {3, 4, 0, 0, 0, 0});
    machineSystem.updateLayoutStatistics(&s);
    ASSERT_EQ(lines(), 1);
    ASSERT_EQ(machineSystem.pendingTrackVertices.size(), 2 * kTrackVertexFloats);
    const Vertex a = vertexAt(machineSystem.pendingTrackVertices, 0);
    const Vertex b = vertexAt(machineSystem.pendingTrackVertices, 1);
    EXPECT_NEAR(a.pos[0], 10.0f, 1e-4);
    EXPECT_NEAR(a.pos[1], 20.0f, 1e-4);
    EXPECT_NEAR(b.pos[0], 13.0f, 1e-4);
    EXPECT_NEAR(b.pos[1], 24.0f, 1e-4);
    EXPECT_EQ(a.colour[2], 1.0f);
    EXPECT_EQ(a.colour[0], 0.0f);
    const TrackFeedSegment &record = machineSystem.pendingTrackSegments.at(0);
    EXPECT_EQ(record.position, -7) << "the file position, sign-extended";
    EXPECT_EQ(record.line, 12);
    EXPECT_EQ(record.sequence, 2);
    EXPECT_EQ(record.workOffsetIndex, 1);
    EXPECT_EQ(record.g52Shift[0], 0.25);
    // Rapid moves leave the extents empty.
    EXPECT_GT(ParamHandle(::kLayoutStatsParam, 0).toDouble(), 1000.0);

    // The refresh hands the pending batch to the feed and empties it, so the view gains one record
    // and two vertices while lines() falls to 0.
    machineSystem.updateTrackView();
    EXPECT_EQ(view.segments.size(), 1);
    EXPECT_EQ(view.vertices.size(), 2 * kTrackVertexFloats);
    EXPECT_EQ(lines(), 0) << "the batch goes with each refresh";
}

TEST_F(TrackView, RotaryFeedMoveIsSplitIntoJoinedLines)
{
    setItem(kLayoutParam, machine::kToolPathTypeItem, 2);
    setItem(kLayoutParam, machine::kWallMinItem, 0.0);
    setItem(kLayoutParam, machine::kWallMinItem + 1, 100.0);
    // X moves by 8 and A by 10; the A move over the step of 3.0 sets the number of lines.
    const PARSELIST s = move(SubtypeFeed, {0, 10, 20, 0, 0, 0}, {8, 0, 0, 10, 0, 0});
    machineSystem.updateLayoutStatistics(&s);
    ASSERT_EQ(lines(), 4) << "10 / 3 truncated, plus one";
    const QVector<float> &v = machineSystem.pendingTrackVertices;
    // Compares vertex 2k + 1, the end of line k, with vertex 2k + 2, the start of the next one.
    // With four lines, k runs from 0 to 2 and covers the three joints.
    for (int k = 0; k + 1 < 4; ++k) {
        const Vertex end = vertexAt(v, 2 * k + 1), start = vertexAt(v, 2 * k + 2);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(end.pos[i], start.pos[i], 1e-4) << "line " << k;
    }
    const Vertex first = vertexAt(v, 0);
    EXPECT_EQ(first.colour[0], 0.0f);
    EXPECT_GT(first.colour[1], 0.0f) << "four-axis feed lines are green";
    // Programmed extents from the program-coordinate end point.
    EXPECT_NEAR(ParamHandle(::kLayoutStatsParam, 9).toDouble(), 10.0, 1e-4) << "A maximum";
    // A starts at 0, yet its minimum is 10 as well: only the end point enters the extents, not the
    // start.
    EXPECT_NEAR(ParamHandle(::kLayoutStatsParam, 3).toDouble(), 10.0, 1e-4) << "A minimum";

    // A step of 0 cannot divide: the move is one line.
    machineSystem.pendingTrackSegments.clear();
    // Records and vertices are parallel lists, so both are emptied together before the same
    // segment is fed again.
    machineSystem.pendingTrackVertices.clear();
    setItem(kMotionParam, ::kRotaryStepItem, 0.0);
    machineSystem.updateLayoutStatistics(&s);
    EXPECT_EQ(lines(), 1);
}

TEST_F(TrackView, ReliefFeedWithEqualWallLimitsIsWhite)
{
    setItem(kLayoutParam, machine::kToolPathTypeItem, 1);
    // The limits are 2.0 apart from 2.0, a range of zero, so a colour scaled by that range would
    // have nothing to divide by. The exact comparisons below would also fail on a channel that is
    // not a number.
    setItem(kLayoutParam, machine::kWallMinItem, 2.0);
    setItem(kLayoutParam, machine::kWallMinItem + 1, 2.0);
    const PARSELIST s = move(SubtypeFeed, {0, 0, 0, 0, 0, 0}, {1, 1, -1, 0, 0, 0});
    machineSystem.updateLayoutStatistics(&s);
    ASSERT_EQ(lines(), 1);
    for (int k = 0; k < 2; ++k) {
        const Vertex vertex = vertexAt(machineSystem.pendingTrackVertices, k);
        EXPECT_EQ(vertex.colour[0], 1.0f);
        EXPECT_EQ(vertex.colour[1], 1.0f);
        EXPECT_EQ(vertex.colour[2], 1.0f);
    }
}

TEST_F(TrackView, SkippedSegmentsLeaveTheBatchesAlone)
{
    setItem(kLayoutParam, machine::kToolPathTypeItem, 2);
    PARSELIST s = move(SubtypeFeed, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0});
    const struct {
        const char *name;
        std::function<void(PARSELIST &)> change;
    } rows[] = {
        {"probe", [](PARSELIST &p) { p.segmentType = SegmentProbe; }},
        {"sync output", [](PARSELIST &p) { p.segmentType = SegmentSyncOutput; }},
        {"id off the sampling interval", [](PARSELIST &p) { p.id = 7; setItem(::kTrackSamplingParam, 0, 3); }},
        {"layout known", [](PARSELIST &) { setItem(kLayoutParam, machine::kLayoutKnownItem, true); }},
        {"no view", [](PARSELIST &) { setTrackViewFeed({}); }},
    };
    // The segment is copied for each row, so its changes end with the row. Parameter settings and
    // the removed feed stay in force for the rows after it, until the lines below the loop put
    // them back.
    for (const auto &row : rows) {
        PARSELIST changed = s;
        row.change(changed);
        machineSystem.updateLayoutStatistics(&changed);
        EXPECT_EQ(lines(), 0) << row.name;
    }
    // A null segment is accepted and adds nothing.
    machineSystem.updateLayoutStatistics(nullptr);
    EXPECT_EQ(lines(), 0);
    // A sampling interval of 0 takes every segment.
    setTrackViewFeed({});
    view.install();
    setItem(kLayoutParam, machine::kLayoutKnownItem, false);
    // A remainder by 0 is undefined in C++, so this interval needs its own case.
    setItem(::kTrackSamplingParam, 0, 0);
    machineSystem.updateLayoutStatistics(&s);
    EXPECT_EQ(lines(), 1);
}

TEST_F(TrackView, ClearRequestKeepsTheBatchForTheNextRefresh)
{
    setItem(kLayoutParam, machine::kToolPathTypeItem, 2);
    const PARSELIST s = move(SubtypeRapid, {0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0});
    machineSystem.updateLayoutStatistics(&s);
    // The request is only a flag in the table; the next updateTrackView serves it and resets it.
    setItem(kLayoutParam, kClearTrackItem, true);
    machineSystem.updateTrackView();
    EXPECT_EQ(view.clears, 1);
    EXPECT_FALSE(ParamHandle(kLayoutParam, kClearTrackItem).toBool());
    EXPECT_TRUE(view.segments.isEmpty());
    // The refresh that cleared the view appended nothing, so the pending line arrives only with
    // this second one.
    machineSystem.updateTrackView();
    EXPECT_EQ(view.segments.size(), 1);

    machineSystem.clearViewToolPath();
    EXPECT_EQ(view.clears, 2);
    // Direct calls reach the view without a refresh. The recorded view keeps its list across
    // clears, so the earlier segment and this one make two.
    machineSystem.appendViewToolPath(QVector<float>(2 * kTrackVertexFloats, 0.0f), {TrackFeedSegment()});
    EXPECT_EQ(view.segments.size(), 2);
}

TEST_F(TrackView, AxisDirectionsReachTheAxisGroups)
{
    PARSELIST s;
    s.axisDirection[1] = 1;
    s.axisDirection[4] = 1;
    machineSystem.setAxisDirections(&s);
    // Every axis is checked, not just 1 and 4, so a direction written to the wrong axis shows up.
    // The same value must stand in the common direction group and in the axis's own group.
    for (int axis = 0; axis < machine::kAxisCount; ++axis) {
        const bool on = axis == 1 || axis == 4;
        EXPECT_EQ(ParamHandle(kAxisDirectionParam, axis).toBool(), on) << axis;
        EXPECT_EQ(ParamHandle(::kAxisGroupFirstParam + axis, machine::kAxisGroupDirectionItem).toBool(), on)
            << axis;
    }
}

// The run time is a time of day; the layout file keeps it as one.
TEST_F(TrackView, LayoutFileKeepsTheRunTime)
{
    QDir().mkpath(QStringLiteral("cache"));
    const QString program = folder.writeFile(QStringLiteral("part.nc"), "G1 X1\n");
    ParamHandle(kMachiningFileParam).store(program);
    // The 400 milliseconds make sure that the fraction of a second survives the file too.
    const QTime runTime(1, 2, 3, 400);
    setItem(kMotionStatusParam, kRunTimeItem, runTime);
    setItem(::kLayoutStatsParam, 2, 1.5f);
    machineSystem.saveLayoutInfo();
    ASSERT_TRUE(QFile::exists(QStringLiteral("cache/.part.nc.pos")));

    // The stored time is overwritten with an invalid one, so the value compared below can only
    // come from the file.
    ParamHandle(kMotionStatusParam, kRunTimeItem).store(QTime());
    machineSystem.loadLayoutInfo(program);
    EXPECT_EQ(ParamHandle(kMotionStatusParam, kRunTimeItem).value().toTime(), runTime);
}

} // namespace

// The camera of a machine with no saved view stands outside the scene, inside the zoom range,
// so the first frame shows the scene and the zoom gestures (steps of the distance) can move it.
TEST(MachineCamera, NewMachineLooksAtTheSceneFromOutside)
{
    // A fresh object is used because the global machineSystem may carry a camera changed
    // elsewhere.
    VORN1System machine;
    EXPECT_LE(machine.viewDistance.load(), -0.01f);
    EXPECT_GE(machine.viewDistance.load(), -10.0f);
}
