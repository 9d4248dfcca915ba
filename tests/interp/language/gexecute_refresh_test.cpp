// The status refresh of the 100 ms tick: the modal texts of a shown block, the walk that shows
// what the controller reached and frees what the consumer passed, first-sight work done once,
// the squareness correction, the backups, and the current-line text.
#include "interp/language/gexecute.h"
#include "interp/language/languageconstants.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "param/runmode.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <cmath>
#include <vector>

namespace {

using vornvtest::setItem;


// Drives refreshStatus with chosen tick numbers on a GExecute whose controller position and
// idleness are plain fields, then reads the result from parameter records and the segment queue.
// The fixture resets the parameter table and seeds the records the refresh reads or writes. Tests
// queue segments through append(), whose ready and sent flags, together with the reached id,
// decide how far the walk gets. A sent segment is gone from the queue once shown, so tests that
// look at a segment afterwards keep it unsent.
class ShownRun : public GExecute {
public:
    // Binds the run to the same record the tests write with setItem, so a simulation or sync flag
    // set there is the one the refresh sees.
    ShownRun() { bindPlannerSettings(kRunFlagsParam); }
    // Some tests end with segments still queued, such as the simulation one, so the queue is
    // emptied here.
    ~ShownRun() override { clearSegments(); }
    int controllerState() override { return reached; }
    // Logs the id on each call, so first-sight work done twice would show up as a duplicate entry.
    void updateLayoutStatistics(const PARSELIST *s) override { firstSights.push_back(s->id); }
    bool isMachineIdle() override { return idle; }
    // Lies far above the ids of the few segments a test appends, so everything counts as reached
    // until a test lowers it.
    int reached = 1000;
    bool idle = true;
    std::vector<qint32> firstSights;
};

class Refresh : public ::testing::Test {
protected:
    // Also called directly by the status text test to put all records back between its rows.
    void SetUp() override
    {
        vornvtest::resetParamTable();
        for (int item = 0; item < 23; ++item)
            setItem(kRunFlagsParam, item, false);
        for (int item = 0; item <= 80; ++item)
            setItem(kMotionParam, item, 0);
        for (int item = 0; item < 16; ++item)
            setItem(kMotionStatusParam, item, 0);
        // The marker "old" tells a text that the refresh left alone from one it rewrote.
        for (int item = 0; item < 22; ++item)
            setItem(kStatusTextsParam, item, QStringLiteral("old"));
        for (int item = 0; item < 6; ++item)
            setItem(kAxisDirectionParam, item, false);
        // Both start empty, so a PARSELIST found here later was stored by the refresh.
        setItem(kCurrentSegmentParam, 0, QVariant());
        setItem(kShownSegmentParam, 0, QVariant());
        // Square axes, for which the correction changes nothing; only tests that set other angles
        // see the geometry move.
        for (int item = 0; item < 3; ++item)
            setItem(kAxisAngleParam, item, 90.0);
    }
    void TearDown() override { vornvtest::resetParamTable(); }

    // With the defaults one refresh shows and frees the segment, after which the returned pointer
    // dangles. The delta (0, 2, 0) and start (0, 0, 3) are the inputs behind the squareness rows.
    PARSELIST *append(int type = SegmentStraight, bool ready = true, bool sent = true)
    {
        PARSELIST *s = run.appendSegment();
        s->segmentType = type;
        s->subtype = SubtypeFeed;
        s->axisDelta[1] = 2.0;
        s->startPosition[2] = 3.0;
        s->ready = ready;
        s->sent = sent;
        return s;
    }
    QString text(int item) { return ParamHandle(kStatusTextsParam, item).toString(); }

    ShownRun run;
};

// Starts each group at -1, meaning no code, because 0 is a real code (G00, M00). Groups that are
// not named must leave their text untouched.
PARSEBLOCK blockWith(std::initializer_list<std::pair<int, int>> groupCodes)
{
    PARSEBLOCK block;
    for (int g = 0; g < kGCodeGroupCount; ++g)
        block.gCodes[g] = -1;
    for (const auto &gc : groupCodes)
        block.gCodes[gc.first] = gc.second;
    for (int m = 0; m < kMCodeGroupCount; ++m)
        block.mCodes[m] = -1;
    return block;
}

TEST_F(Refresh, StatusTextsFollowTheShownBlock)
{
    const struct {
        const char *name;
        PARSEBLOCK block;
        std::vector<std::pair<int, const char *>> texts;  // #9046 item, text ("old": unchanged)
    } rows[] = {
        {"canned cycle after G01",
         [] {
             PARSEBLOCK b = blockWith({{GroupMotion, 81}, {GroupPlane, 18}, {GroupDistance, 91}, {GroupUnits, 71},
                                       {GroupToolLength, kGCode43_4}, {GroupRotation, kGCode68_2},
                                       {GroupWorkOffset, 59}, {GroupCutterRadius, 41}, {GroupReturnLevel, 98}});
             // During a canned cycle the two motion texts differ: item 0 shows the code in force
             // before it, G01, and item 6 the cycle itself, G81.
             b.gCodesBefore[GroupMotion] = 1;
             b.words[WordH] = 3;
             b.words[WordD] = 12;
             // The feed text has no decimals, so 1500.4 is expected as "F 1500".
             b.words[WordF] = 1500.4;
             b.words[WordS] = 8000;
             b.words[WordT] = 7;
             b.mCodes[MGroupSpindle] = 3;
             b.mCodes[MGroupCoolant] = 8;
             b.mCodes[MGroupLubrication] = 10;
             return b;
         }(),
         {{0, "G01"}, {6, "G81"}, {1, "G18"}, {2, "G91"}, {9, "G71"}, {5, "G43.4"}, {10, "G68.2"}, {8, "G59"},
          {4, "G41"}, {7, "G98"}, {13, "H 03"}, {14, "D 12"}, {12, "F 1500"}, {15, "S 8000"}, {18, "T 07"},
          {16, "M 03 08 10"}, {19, "M03"}, {20, "M08"}, {21, "M10"}, {17, "old"}, {3, "old"}, {11, "old"}}},
        {"cancelled compensation and no M codes",
         [] {
             PARSEBLOCK b = blockWith({{GroupMotion, 0}, {GroupToolLength, 49}, {GroupCutterRadius, 40},
                                       {GroupPolar, 16}, {GroupFeedMode, 93}});
             // G49 and G40 in this block must win over these words, so the texts read "H 00" and
             // "D 00" instead of 05 and 06. Without M codes the combined text falls back to "M 05
             // 09 11", while the single M texts keep what they had.
             b.words[WordH] = 5;
             b.words[WordD] = 6;
             return b;
         }(),
         {{0, "G00"}, {6, "G80"}, {13, "H 00"}, {14, "D 00"}, {11, "G16"}, {3, "G93"}, {16, "M 05 09 11"},
          {19, "old"}, {20, "old"}, {21, "old"}, {1, "old"}, {5, "G49"}}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        // Brings back the "old" markers; otherwise texts from the previous row would pass for
        // changes made by this one.
        SetUp();
        // Left unsent, so the segment is still queued after the refresh and is dropped by
        // clearSegments at the end of the row.
        PARSELIST *s = append(SegmentStraight, true, false);
        s->block = row.block;
        run.refreshStatus(1);
        for (const auto &expected : row.texts)
            EXPECT_EQ(text(expected.first), QString::fromUtf8(expected.second)) << "item " << expected.first;
        run.clearSegments();
    }
}

// Shown while reached and ready; freed only once the consumer has passed it too. First-sight
// work (record, line, statistics) runs once however often the segment is shown.
TEST_F(Refresh, TheWalkShowsReachedSegmentsAndFreesOnlyPassedOnes)
{
    PARSELIST *a = append(SegmentStraight, true, true);
    // Not yet passed by the consumer, so b is shown but holds its place and the walk ends there: c
    // gets no first sight in the first two refreshes although it is ready, reached and sent.
    PARSELIST *b = append(SegmentStraight, true, false);
    PARSELIST *c = append(SegmentStraight, true, true);
    a->block.displayLine = 4;
    a->block.displayPosition = 40;
    b->block.displayLine = 5;
    b->block.displayPosition = 50;
    // Copied while b is alive, because the id is needed again after b has been freed.
    const qint32 bId = b->id;
    run.refreshStatus(1);
    run.refreshStatus(2);
    EXPECT_EQ(run.segmentCount(), 2);
    EXPECT_EQ(run.firstSegment(), b);
    // Written as a number because a has been freed by now and its id can't be read through the
    // pointer.
    const qint32 aId = 0;  // the first segment of a fresh queue
    // The second refresh meets b again at the head, yet each id appears only once.
    EXPECT_EQ(run.firstSights, (std::vector<qint32>{aId, bId}));
    EXPECT_EQ(run.scanLineRecord.load(), 5);
    EXPECT_EQ(run.scanPositionRecord.load(), 50);
    EXPECT_EQ(ParamHandle(kCurrentSegmentParam, 0).value().value<PARSELIST>().id, bId);
    EXPECT_EQ(ParamHandle(kShownSegmentParam, 0).value().value<PARSELIST>().id, bId);

    // Not reached yet: c stays, even once b is passed.
    run.reached = bId;
    b->sent = true;
    run.refreshStatus(3);
    EXPECT_EQ(run.firstSegment(), c);
    EXPECT_EQ(run.firstSights.size(), 2u);
    run.reached = c->id;
    run.refreshStatus(4);
    EXPECT_EQ(run.segmentCount(), 0);
    EXPECT_EQ(run.firstSights.size(), 3u);
}

// The display cursor ran off the tail just before a segment was appended behind the one it
// passed: the walk starts again at the head, so the queue still drains.
TEST_F(Refresh, ASegmentAppendedAfterTheDisplayCursorRanOffTheTailIsShownAndFreed)
{
    PARSELIST *passed = append();
    run.refreshStatus(1);
    ASSERT_EQ(run.segmentCount(), 0);
    // The first segment was shown and freed at once, so a second one is needed to have something
    // in the queue behind the cursor.
    passed = append();
    // Moves the cursor past the only segment without freeing it, which leaves a null cursor over a
    // queue that is not empty.
    run.nextDisplaySegment();
    ASSERT_EQ(run.currentDisplaySegment(), nullptr);
    PARSELIST *late = append();
    late->block.displayLine = 9;
    run.refreshStatus(2);
    EXPECT_EQ(run.segmentCount(), 0);
    EXPECT_EQ(run.scanLineRecord.load(), 9);
    (void)passed;
}

// The flag falls only when both conditions hold: with an empty queue and a busy machine it stays
// set.
TEST_F(Refresh, AnEmptyQueueOnAnIdleMachineClearsTheSyncFlag)
{
    setItem(kRunFlagsParam, kSyncItem, true);
    run.idle = false;
    run.refreshStatus(1);
    EXPECT_TRUE(ParamHandle(kRunFlagsParam, kSyncItem).toBool());
    run.idle = true;
    run.refreshStatus(2);
    EXPECT_FALSE(ParamHandle(kRunFlagsParam, kSyncItem).toBool());
}

TEST_F(Refresh, InSimulationTheSegmentNumberLimitsTheWalkAndNothingIsCorrected)
{
    setItem(kRunFlagsParam, gcode::kRunFlagSimulation, true);
    // If the correction ran, 60 degrees would turn the delta (0, 2, 0) into about (1, 1.73, 0), so
    // the unchanged values below prove that it was skipped.
    setItem(kAxisAngleParam, 0, 60.0);
    append();
    PARSELIST *b = append(SegmentStraight, true, false);
    PARSELIST *c = append();
    // In simulation this number takes the place of controllerState(), which still returns 1000. It
    // lets a and b be shown; a is freed as sent, and b stays because it is not.
    setItem(kMotionStatusParam, kCurrentSegmentIdItem, b->id);
    run.refreshStatus(1);
    EXPECT_EQ(run.firstSegment(), b);
    EXPECT_EQ(run.firstSights.size(), 2u);  // c lies beyond the number
    EXPECT_EQ(b->axisDelta[0], 0.0);
    EXPECT_EQ(b->axisDelta[1], 2.0);
    EXPECT_FALSE(c->displayed.get());
}

// At an XY angle of 60 degrees a y move of 2 becomes x = 2·cos 60° = 1 and y = 2·sin 60° = 1.732.
// In the last row a start z of 3 gives x and y of 3·cos 30° = 2.598 each; the two squared cosines
// add up to 1.5, more than 1, which leaves no real height, so z becomes 0 rather than NaN.
TEST_F(Refresh, SquarenessCorrectionMapsTheShownGeometry)
{
    const struct {
        const char *name;
        double angles[3];
        double delta[3];  // of (0, 2, 0)
        double start[3];  // of (0, 0, 3)
    } rows[] = {
        {"right angles keep the geometry", {90, 90, 90}, {0, 2, 0}, {0, 0, 3}},
        {"XY at 60 degrees", {60, 90, 90}, {1, 2 * std::sqrt(0.75), 0}, {0, 0, 3}},
        {"no real z: every corrected z is 0", {90, 30, 30}, {0, 2, 0}, {3 * std::cos(M_PI / 6), 3 * std::cos(M_PI / 6), 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        for (int i = 0; i < 3; ++i)
            setItem(kAxisAngleParam, i, row.angles[i]);
        // Unsent, so the segment survives the first refresh and can be shown a second time.
        PARSELIST *s = append(SegmentStraight, true, false);
        run.refreshStatus(1);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(s->axisDelta[i], row.delta[i], 1e-12) << i;
            EXPECT_NEAR(s->startPosition[i], row.start[i], 1e-12) << i;
        }
        // A second correction in the 60 degree row would shrink y from 1.732 to 1.5.
        run.refreshStatus(2);  // corrected once only
        EXPECT_NEAR(s->axisDelta[1], row.delta[1], 1e-12);
        run.clearSegments();
    }
}

// The tick counts modulo 100, so 149 and 199 repeat 49 and 99. The negative ticks -51 and -1 would
// land on 49 and 99 if the remainder were wrapped to a positive one; they must write nothing.
TEST_F(Refresh, BackupsAreWrittenAtTicks49And99OfEveryHundred)
{
    vornvtest::TempAppFolder folder;
    // Sends the backups into the temporary folder. It is unset at the end because that folder goes
    // away with the test.
    qputenv("VORNV_APP_DIR", folder.path().toUtf8());
    runMode = kStandaloneMode;
    const QString bak0 = folder.filePath(QStringLiteral("setting-bak0"));
    const QString bak1 = folder.filePath(QStringLiteral("setting-bak1"));
    const struct {
        int tick;
        bool first, second;
    } rows[] = {{48, false, false}, {49, true, false}, {99, false, true}, {149, true, false}, {199, false, true},
                {150, false, false}, {-51, false, false}, {-1, false, false}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.tick);
        // Both files are removed first, so one that exists after the refresh was written by this
        // tick.
        QFile::remove(bak0);
        QFile::remove(bak1);
        run.refreshStatus(row.tick);
        EXPECT_EQ(QFile::exists(bak0), row.first);
        EXPECT_EQ(QFile::exists(bak1), row.second);
    }
    qunsetenv("VORNV_APP_DIR");
}

TEST_F(Refresh, TheCurrentLineIsReadFromTheMachiningFile)
{
    vornvtest::TempAppFolder folder;
    const QByteArray program = "G0 X0\nG1 X10 F100 (中文)\nM30\n";
    const QString path = folder.writeFile(QStringLiteral("part.nc"), program);
    ParamHandle(kMachiningFileParam).store(QVariant(path));
    // The number in front of the text comes from this record, not from counting lines: G1 is on
    // the second line of the file, yet the text starts with "12:".
    run.scanLineRecord = 12;
    // The position is a byte offset into the file, and the line is read from there up to its end.
    run.scanPositionRecord = program.indexOf("G1");
    EXPECT_FALSE(run.readProgramLine());
    EXPECT_EQ(ParamHandle(kMotionStatusParam, kCurrentLineTextItem).toString(),
              QStringLiteral("12:G1 X10 F100 (中文)"));
    ParamHandle(kMotionStatusParam, kCurrentLineTextItem).store(QVariant(QStringLiteral("kept")));
    // The position is the one shown last, so the call returns true and leaves the text alone;
    // "kept" would be gone if the file had been read again.
    EXPECT_TRUE(run.readProgramLine());
    EXPECT_EQ(ParamHandle(kMotionStatusParam, kCurrentLineTextItem).toString(), QStringLiteral("kept"));
    // A negative position means there is no line to show: the text is emptied and the call returns
    // false.
    run.scanPositionRecord = -1;
    EXPECT_FALSE(run.readProgramLine());
    EXPECT_TRUE(ParamHandle(kMotionStatusParam, kCurrentLineTextItem).toString().isEmpty());
    // A file that does not open changes nothing and is tried again.
    ParamHandle(kMachiningFileParam).store(QVariant(folder.filePath(QStringLiteral("missing.nc"))));
    run.scanPositionRecord = 0;
    ParamHandle(kMotionStatusParam, kCurrentLineTextItem).store(QVariant(QStringLiteral("kept")));
    EXPECT_FALSE(run.readProgramLine());
    EXPECT_EQ(ParamHandle(kMotionStatusParam, kCurrentLineTextItem).toString(), QStringLiteral("kept"));
    // The position 0 was not remembered, so the next call does not take it for shown and opens the
    // file again.
    EXPECT_EQ(run.lastShownPosition, -1);
}

} // namespace
