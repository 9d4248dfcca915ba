// The block executor: the order of its steps, the blocks that a step consumes, the release
// loop (tool offsets, resume start point), converted lines and the finishing steps.
#include "macroblockfixture.h"

#include "param/parselist.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

namespace lineplannertest {
namespace {

class ExecutorTrack : public MacroTrack {
public:
    int adaptMovesToSurface(QVector<OutputMoveStruct> &) override
    {
        ++surfaceCalls;
        return surfaceAnswer;
    }
    int surfaceCalls = 0;
    int surfaceAnswer = 0;
};

constexpr int kSentinelKind = 99;

// Converted lines as one readable text for the failure messages.
std::string text(const QStringList &lines) { return lines.join(" | ").toStdString(); }

class BlockExecutor : public MacroBlockTest {
protected:
    void SetUp() override
    {
        MacroBlockTest::SetUp();
        executor.bindPlannerSettings(kRunFlagsParam);
        executor.bindFrameParameters();
        executor.currentBlock.workOffsetIndex = 1;
        executor.planningActive = false;
        for (QVariant &value : modal)
            value = 0.0;
    }
    void TearDown() override
    {
        executor.clearSegments();
        MacroBlockTest::TearDown();
    }

    // A block of the program: the statement gets the modal words, the block its words in force
    // and location (line n: parse line n + 10, position 10 n); words are committed as the
    // statement dispatcher does.
    int run(BlockStatementStruct s, int programLine = 1)
    {
        PARSEBLOCK &b = executor.currentBlock;
        b.line = programLine;
        b.fileLine = programLine + 10;
        b.position = programLine * 10;
        b.gCodes[GroupMotion] = s.groupCodes[GroupMotion];
        for (int w = 0; w < kAddressWordCount; ++w) {
            s.modalWords[w] = modal[w];
            b.wordsBefore[w] = modal[w];
            b.words[w] = s.given(w) ? s.words[w] : modal[w];
        }
        const int result = executor.executeBlock(s, programLine - 1, programLine * 10);
        if (result == 0 || result == -1) {
            for (int w = 0; w < kAddressWordCount; ++w) {
                if (s.given(w))
                    modal[w] = s.words[w];
            }
        }
        return result;
    }
    static BlockStatementStruct move(int motion, std::initializer_list<std::pair<int, double>> words)
    {
        BlockStatementStruct s = block(motion);
        for (const auto &w : words)
            give(s, w.first, w.second);
        return s;
    }
    std::string outputKinds() const
    {
        QStringList kinds;
        for (const OutputMoveStruct &m : executor.outputMoves)
            kinds << QString::number(m.moveKind);
        return kinds.join(' ').toStdString();
    }
    void placeMachine(double x, double y)
    {
        executor.machinePosition[0] = x;
        executor.machinePosition[1] = y;
    }
    void seedSentinel()
    {
        OutputMoveStruct sentinel;
        sentinel.moveKind = kSentinelKind;
        executor.outputMoves = {sentinel};
    }
    void setConversion(bool on, bool reverse = false)
    {
        setRunFlag(TrackClass::RunFlagConversion, on);
        setRunFlag(TrackClass::RunFlagReverseForm, reverse);
    }

    ExecutorTrack executor;
    QVariant modal[kAddressWordCount];
};

TEST_F(BlockExecutor, StraightMovesArePlannedInAbsoluteAndIncrementalMode)
{
    executor.planningActive = true;
    BlockStatementStruct incremental = move(1, {{WordX, 5}, {WordY, 5}});
    incremental.groupCodes[GroupDistance] = 91;
    EXPECT_EQ(run(move(1, {{WordX, 10}, {WordF, 600}}), 1), 0);
    EXPECT_EQ(run(incremental, 2), 0);
    EXPECT_FALSE(executor.absoluteMode);
    EXPECT_EQ(run(move(0, {{WordX, 0}, {WordY, 0}}), 3), 0);
    EXPECT_TRUE(executor.absoluteMode);
    EXPECT_DOUBLE_EQ(executor.machinePosition[0], 0.0);
    EXPECT_DOUBLE_EQ(executor.machinePosition[1], 0.0);

    struct Expected {
        int subtype;
        double start[2], delta[2];
    };
    const Expected expected[] = {{SubtypeFeed, {0, 0}, {10, 0}}, {SubtypeFeed, {10, 0}, {5, 5}},
                                 {SubtypeRapid, {15, 5}, {-15, -5}}};
    int k = 0;
    for (PARSELIST *s = executor.firstSegment(); s; s = s->next, ++k) {
        ASSERT_LT(k, 3);
        EXPECT_EQ(s->segmentType, SegmentStraight) << k;
        EXPECT_EQ(s->subtype, expected[k].subtype) << k;
        EXPECT_DOUBLE_EQ(s->startPosition[0], expected[k].start[0]) << k;
        EXPECT_DOUBLE_EQ(s->startPosition[1], expected[k].start[1]) << k;
        EXPECT_DOUBLE_EQ(s->axisDelta[0], expected[k].delta[0]) << k;
        EXPECT_DOUBLE_EQ(s->axisDelta[1], expected[k].delta[1]) << k;
        EXPECT_EQ(s->block.line, k + 1) << k;
    }
    EXPECT_EQ(k, 3);
}

// An arc reaches the queue as chords from its start to its end.
TEST_F(BlockExecutor, ArcBlockIsPlannedAsChords)
{
    setMotion(6, 1.0);   // arc feed factor
    setMotion(7, 0.01);  // chord error, mm
    executor.planningActive = true;
    ASSERT_EQ(run(move(1, {{WordX, 10}, {WordF, 600}}), 1), 0);
    const int before = executor.segmentCount();
    ASSERT_EQ(run(move(3, {{WordX, 20}, {WordI, 5}}), 2), 0);
    ASSERT_GT(executor.segmentCount(), before + 1);
    double sum[2] = {};
    int k = 0;
    for (PARSELIST *s = executor.firstSegment(); s; s = s->next, ++k) {
        if (k < before)
            continue;
        EXPECT_EQ(s->segmentType, SegmentStraight);
        sum[0] += s->axisDelta[0];
        sum[1] += s->axisDelta[1];
        EXPECT_LE(s->startPosition[1] + s->axisDelta[1], 1e-9) << "a counter-clockwise arc from X10 to X20 runs below Y0";
    }
    EXPECT_NEAR(sum[0], 10.0, 1e-9);
    EXPECT_NEAR(sum[1], 0.0, 1e-9);
}

// Every statement also asks for G91 G16, a G1 X5 and M3: what is released shows which steps ran.
TEST_F(BlockExecutor, AStepThatConsumesTheBlockSkipsTheRest)
{
    struct Row {
        const char *name;
        void (*edit)(BlockStatementStruct &);
        int result;
        const char *kinds;  // outputMoves afterwards; 99 the untouched sentinel
        bool modesSet;
    };
    const Row rows[] = {
        {"G92 preset: straight to emission", [](BlockStatementStruct &s) { s.groupCodes[GroupNonModal] = 92; }, 0,
         "18", false},
        {"G4 dwell", [](BlockStatementStruct &s) { s.groupCodes[GroupNonModal] = 4; }, 0, "3", true},
        {"G31 probe", [](BlockStatementStruct &s) { s.groupCodes[GroupNonModal] = 31; }, 0, "14", true},
        {"G80 without a move", [](BlockStatementStruct &s) { s.groupCodes[GroupNonModal] = 80; }, -1, "99", true},
        {"arc error", [](BlockStatementStruct &s) {
             s.groupCodes[GroupMotion] = 2;
             give(s, WordR, 5);
             give(s, WordI, 5);
         }, StepBadArcWords, "99", true},
    };
    for (const Row &row : rows) {
        executor.absoluteMode = true;
        executor.polarMode = false;
        executor.blockMoves.clear();
        seedSentinel();
        BlockStatementStruct s = move(1, {{WordX, 5}});
        s.groupCodes[GroupDistance] = 91;
        s.groupCodes[GroupPolar] = 16;
        s.mCodeGroups[MGroupSpindle] = 3;
        row.edit(s);
        EXPECT_EQ(run(s), row.result) << row.name;
        EXPECT_EQ(outputKinds(), std::string(row.kinds)) << row.name;
        EXPECT_EQ(executor.absoluteMode, !row.modesSet) << row.name;
        EXPECT_EQ(executor.polarMode, row.modesSet) << row.name;
    }
}

TEST_F(BlockExecutor, MirrorChangeEndsTheBlockWithoutTouchingTheModes)
{
    struct Row {
        const char *name;
        int mirror, previous;
        int mirrorMode;
    };
    const Row rows[] = {{"G24 X", 24, 25, 2}, {"G25", 25, 24, 0}};
    for (const Row &row : rows) {
        seedSentinel();
        BlockStatementStruct s = move(1, {{WordX, 5}});
        s.groupCodes[GroupMirror] = row.mirror;
        s.previousGroupCodes[GroupMirror] = row.previous;
        s.groupCodes[GroupDistance] = 91;
        s.groupCodes[GroupPolar] = 16;
        EXPECT_EQ(run(s), 0) << row.name;
        EXPECT_TRUE(executor.absoluteMode) << row.name;
        EXPECT_FALSE(executor.polarMode) << row.name;
        EXPECT_EQ(executor.mirrorMode, row.mirrorMode) << row.name;
        EXPECT_TRUE(executor.blockMoves.isEmpty()) << row.name;
        EXPECT_EQ(outputKinds(), std::string("99")) << row.name;
    }
}

TEST_F(BlockExecutor, DistanceAndPolarModesAreSetBeforeTheTarget)
{
    placeMachine(10, 0);
    BlockStatementStruct s = move(1, {{WordX, 5}, {WordY, 90}, {WordF, 100}});
    s.groupCodes[GroupDistance] = 91;
    s.groupCodes[GroupPolar] = 16;
    ASSERT_EQ(run(s), 0);
    ASSERT_EQ(outputKinds(), std::string("1"));
    // Radius 10 + 5, angle 0 + 90.
    EXPECT_NEAR(executor.outputMoves[0].endPosition[0], 0.0, 1e-9);
    EXPECT_NEAR(executor.outputMoves[0].endPosition[1], 15.0, 1e-9);
}

TEST_F(BlockExecutor, ReleasedMovesCarryTheToolOffsets)
{
    for (int i = 0; i < 6; ++i)
        setItem(kFixedShiftParam, kToolCoordinateFirstItem + i, 0.5 + i);
    BlockStatementStruct s = move(1, {{WordX, 5}, {WordF, 100}});
    s.mCodeGroups[MGroupCoolant] = 8;
    ASSERT_EQ(run(s), 0);
    ASSERT_EQ(outputKinds(), std::string("1 5"));
    for (const OutputMoveStruct &m : executor.outputMoves) {
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(m.block.axisOffset[i], 0.5 + i) << m.moveKind << " axis " << i;
    }
}

// Dwell, then a block whose new S puts a spindle move before its straight move, then one more
// straight move: only the first straight move may start at the pause position.
TEST_F(BlockExecutor, ResumeStartPointMovesOnlyTheFirstPathMove)
{
    struct Row {
        const char *name;
        bool applyStartPoint;
        double firstStart[2];
        bool flagAfter;
    };
    const Row rows[] = {{"#330 item 30 false", false, {100, 0}, true}, {"#330 item 30 true", true, {103, 4}, false}};
    for (const Row &row : rows) {
        for (QVariant &value : modal)
            value = 0.0;
        setItem(kWorkOffsetFirstParam + 1, 0, 100.0);  // G54 X
        for (int i = 0; i < 6; ++i)
            setItem(kCoordinatesParam, 48 + i, i == 0 ? 3.0 : i == 1 ? 4.0 : 0.0);
        setMotion(30, row.applyStartPoint);
        setRunFlag(TrackClass::RunFlagResume, true);
        placeMachine(100, 0);

        BlockStatementStruct dwell = block(1);
        dwell.groupCodes[GroupNonModal] = 4;
        give(dwell, WordP, 1);
        ASSERT_EQ(run(dwell, 1), 0) << row.name;
        ASSERT_EQ(outputKinds(), std::string("3")) << row.name;
        EXPECT_EQ(executor.outputMoves[0].startPosition[0], 100.0) << row.name;
        EXPECT_TRUE(executor.runFlagOn(TrackClass::RunFlagResume)) << row.name;

        ASSERT_EQ(run(move(1, {{WordX, 10}, {WordF, 100}, {WordS, 1000}}), 2), 0) << row.name;
        ASSERT_EQ(outputKinds(), std::string("4 1")) << row.name;
        EXPECT_EQ(executor.outputMoves[0].startPosition[0], 110.0) << row.name;  // where it was made
        EXPECT_EQ(executor.outputMoves[1].startPosition[0], row.firstStart[0]) << row.name;
        EXPECT_EQ(executor.outputMoves[1].startPosition[1], row.firstStart[1]) << row.name;
        EXPECT_EQ(executor.runFlagOn(TrackClass::RunFlagResume), row.flagAfter) << row.name;

        ASSERT_EQ(run(move(1, {{WordX, 20}}), 3), 0) << row.name;
        EXPECT_EQ(executor.outputMoves[0].startPosition[0], 110.0) << row.name;
        EXPECT_EQ(executor.outputMoves[0].startPosition[1], 0.0) << row.name;
    }
}

// One compact conversion run, block by block: the lines each block appends.
TEST_F(BlockExecutor, CompactConversionWritesOnlyWhatChanges)
{
    setConversion(true);
    struct Row {
        const char *name;
        BlockStatementStruct statement;
        double jumpToX;  // a position change outside the blocks (a macro move), NaN for none
        QStringList lines;
    };
    const double none = std::nan("");
    const Row rows[] = {
        {"first block", move(1, {{WordX, 10}, {WordF, 100}}), none, {"G1X10.000F100.000"}},
        {"F unchanged", move(1, {{WordX, 20}}), none, {"G1X20.000"}},
        {"rapid", move(0, {{WordY, 5}}), none, {"G0Y5.000"}},
        {"clockwise arc, centre from the start", move(2, {{WordX, 30}, {WordI, 5}, {WordJ, 0}}), none,
         {"G2X30.000I5.000J0.000"}},
        {"new feed", move(1, {{WordY, 0}, {WordF, 250}}), none, {"G1Y0.000F250.000"}},
        {"connecting line after a jump", move(1, {{WordX, 60}}), 50, {"G1X50.000", "G1X60.000"}},
        {"arc after a jump", move(3, {{WordX, 80}, {WordI, 5}, {WordJ, 0}}), 70, {"G1X70.000", "G3X80.000I5.000J0.000"}},
    };
    QStringList expected;
    int line = 1;
    for (const Row &row : rows) {
        if (!std::isnan(row.jumpToX))
            executor.machinePosition[0] = row.jumpToX;
        ASSERT_EQ(run(row.statement, line++), 0) << row.name;
        expected << row.lines;
        EXPECT_EQ(text(executor.convertedLines), text(expected)) << row.name;
    }
    EXPECT_EQ(executor.lastConvertedPosition[0], 80.0);
    EXPECT_EQ(executor.lastConvertedFeed, 250.0);
}

// A list starts without a feed: the first feed line of a run states F even when it equals the
// last run's or a rapid line's F.
TEST_F(BlockExecutor, CompactListStatesItsFirstFeed)
{
    setConversion(true);
    executor.lastConvertedFeed = 100;
    ASSERT_EQ(run(move(0, {{WordX, 5}, {WordF, 100}}), 1), 0);
    ASSERT_EQ(run(move(1, {{WordX, 10}}), 2), 0);
    EXPECT_EQ(text(executor.convertedLines), text(QStringList({"G0X5.000", "G1X10.000F100.000"})));

    executor.convertedLines.clear();  // the run control writes and empties the list
    ASSERT_EQ(run(move(2, {{WordX, 20}, {WordI, 5}}), 3), 0);
    EXPECT_EQ(text(executor.convertedLines), text(QStringList({"G2X20.000I5.000J0.000F100.000"})));
}

TEST_F(BlockExecutor, FullFormHoldsThePathNewestFirst)
{
    setConversion(true, true);
    ASSERT_EQ(run(move(1, {{WordX, 10}, {WordF, 100}}), 1), 0);
    ASSERT_EQ(run(move(1, {{WordY, 5}}), 2), 0);
    EXPECT_EQ(text(executor.convertedLines), text(QStringList({"G1X10.000Y5.000Z0.000A0.000F100.000;2,12,20",
                           "G1X10.000Y0.000Z0.000A0.000F100.000;2,12,20",
                           "G1X10.000Y0.000Z0.000A0.000F100.000;1,11,10"})));
    EXPECT_EQ(executor.lastConvertedFeed, 0.0);
}

// The compact arc line rebuilds the arc; the full form runs it backwards from its end. Under
// G18 the move's own sense is flipped, the written code is the programmed one.
TEST_F(BlockExecutor, ArcLinesInEachPlane)
{
    struct Row {
        const char *name;
        int planeCode, motion;
        BlockStatementStruct statement;
        const char *compact;
        QStringList full;
    };
    const Row rows[] = {
        {"XY clockwise", 17, 2, move(2, {{WordX, 10}, {WordI, 5}, {WordF, 100}}), "G2X10.000I5.000J0.000F100.000",
         {"G1X10.000Y0.000Z0.000A0.000F100.000;1,11,10", "G3X0.000Y0.000Z0.000A0.000I-5.000J0.000F100.000;1,11,10"}},
        {"XZ clockwise", 18, 2, move(2, {{WordX, 10}, {WordI, 5}, {WordF, 100}}), "G2X10.000I5.000K0.000F100.000",
         {"G1X10.000Y0.000Z0.000A0.000F100.000;1,11,10", "G3X0.000Y0.000Z0.000A0.000I-5.000K0.000F100.000;1,11,10"}},
        {"YZ counter-clockwise", 19, 3, move(3, {{WordZ, 10}, {WordK, 5}, {WordF, 100}}),
         "G3Z10.000J0.000K5.000F100.000",
         {"G1X0.000Y0.000Z10.000A0.000F100.000;1,11,10", "G2X0.000Y0.000Z0.000A0.000J0.000K-5.000F100.000;1,11,10"}},
    };
    for (const Row &row : rows) {
        for (bool reverse : {false, true}) {
            setConversion(true, reverse);
            executor.convertedLines.clear();
            std::fill(executor.lastConvertedPosition, executor.lastConvertedPosition + 6, 0.0);
            placeMachine(0, 0);
            executor.machinePosition[2] = 0;
            BlockStatementStruct s = row.statement;
            s.groupCodes[GroupPlane] = s.previousGroupCodes[GroupPlane] = row.planeCode;
            ASSERT_EQ(run(s), 0) << row.name;
            if (reverse)
                EXPECT_EQ(text(executor.convertedLines), text(row.full)) << row.name;
            else
                EXPECT_EQ(text(executor.convertedLines), text(QStringList(row.compact))) << row.name;
        }
    }
}

// The three-point arc keeps its code and writes its intermediate point in program X, Y, Z.
TEST_F(BlockExecutor, ThreePointArcLines)
{
    setItem(kWorkOffsetFirstParam + 1, 0, 100.0);  // G54 X: program X is machine X - 100
    placeMachine(100, 0);
    const int threePoint = makeGCodeNumber(2, 1);
    for (bool reverse : {false, true}) {
        setConversion(true, reverse);
        executor.convertedLines.clear();
        placeMachine(100, 0);
        std::fill(executor.lastConvertedPosition, executor.lastConvertedPosition + 6, 0.0);
        ASSERT_EQ(run(move(threePoint, {{WordX, 10}, {WordI, 5}, {WordJ, 5}, {WordF, 100}})), 0);
        EXPECT_DOUBLE_EQ(executor.machinePosition[0], 110.0);
        if (reverse) {
            EXPECT_EQ(text(executor.convertedLines), text(QStringList({"G1X10.000Y0.000Z0.000A0.000F100.000;1,11,10",
                                   "G2.1X0.000Y0.000Z0.000A0.000I5.000J5.000K0.000F100.000;1,11,10"})));
        } else {
            EXPECT_EQ(text(executor.convertedLines), text(QStringList({"G2.1X10.000I5.000J5.000K0.000F100.000"})));
        }
    }
}

// A conversion run stops after the release loop; MDI and ordinary runs go on to planning.
TEST_F(BlockExecutor, ConversionRunPlansNothing)
{
    struct Row {
        const char *name;
        bool conversion, mdi;
        int surfaceAnswer;
        int result;
        int lines, surfaceCalls;
        bool planned;
    };
    const Row rows[] = {
        {"conversion run", true, false, 0, 0, 1, 0, false},
        {"MDI with the conversion flag", true, true, 0, 0, 0, 1, true},
        {"ordinary run", false, false, 0, 0, 0, 1, true},
        {"surface hook fails", false, false, 77, 77, 0, 1, false},
    };
    executor.planningActive = true;
    setRunFlag(TrackClass::RunFlagSurfaceAdaptation, true);
    for (const Row &row : rows) {
        executor.clearSegments();
        executor.convertedLines.clear();
        executor.surfaceCalls = 0;
        executor.surfaceAnswer = row.surfaceAnswer;
        placeMachine(0, 0);
        setRunFlag(TrackClass::RunFlagConversion, row.conversion);
        setRunFlag(PlannerFlagMdi, row.mdi);
        EXPECT_EQ(run(move(1, {{WordX, 10}, {WordF, 100}})), row.result) << row.name;
        EXPECT_EQ(executor.convertedLines.size(), row.lines) << row.name;
        EXPECT_EQ(executor.surfaceCalls, row.surfaceCalls) << row.name;
        EXPECT_EQ(executor.segmentCount() > 0, row.planned) << row.name;
    }
}



// A setting written around one block, for the settings read once per block.
struct WrittenSettingCase {
    const char *name;
    bool snapshot;        // the statement's snapshot update runs before the block
    bool writtenBetween;  // written before the snapshot, else after it
    bool subFile;
    double value;         // written to X, from 0
    bool seen;            // the block already uses it
};
constexpr WrittenSettingCase kWrittenSettingCases[] = {
    {"written between blocks", true, true, false, 4.0, true},
    {"written during the block", true, false, false, 5.0, false},
    {"no snapshot", false, false, false, 6.0, true},
    {"block of another file", true, false, true, 7.0, true},
};

// The G52 shift is read once per block: the statement's snapshot update reads it, and the
// update after the modal codes (the program position the block starts from) reuses that
// reading. A shift written between two blocks acts at the next block; one written during a
// block acts from the block after it; a block executed without a snapshot, or one from another
// file (which has none), reads the table itself.
TEST_F(BlockExecutor, WrittenShiftActsFromTheNextBlock)
{
    for (const WrittenSettingCase &row : kWrittenSettingCases) {
        vornvtest::setItem(kLocalShiftParam, 0, 0.0);
        placeMachine(0.0, 0.0);
        executor.currentBlock.subFile = row.subFile;
        BlockStatementStruct incremental = move(1, {{WordX, 10}, {WordF, 600}});
        incremental.groupCodes[GroupDistance] = 91;
        if (row.writtenBetween)
            vornvtest::setItem(kLocalShiftParam, 0, row.value);
        if (row.snapshot)
            executor.updateProgramPosition();
        if (!row.writtenBetween)
            vornvtest::setItem(kLocalShiftParam, 0, row.value);
        ASSERT_EQ(run(incremental), 0) << row.name;
        EXPECT_DOUBLE_EQ(executor.programPosition[0], row.seen ? -row.value : 0.0) << row.name;
        EXPECT_DOUBLE_EQ(executor.machinePosition[0], 10.0) << row.name;

        // The next block, with its own snapshot, starts from the shifted position.
        if (row.snapshot)
            executor.updateProgramPosition();
        ASSERT_EQ(run(incremental), 0) << row.name;
        EXPECT_DOUBLE_EQ(executor.programPosition[0], 10.0 - row.value) << row.name;
    }
    vornvtest::setItem(kLocalShiftParam, 0, 0.0);
    executor.currentBlock.subFile = false;
}

// The tool coordinates the released moves carry follow the same rule: once the block's
// program position update has run, its reading serves the release too.
TEST_F(BlockExecutor, WrittenToolOffsetActsFromTheNextBlock)
{
    for (const WrittenSettingCase &row : kWrittenSettingCases) {
        vornvtest::setItem(kFixedShiftParam, kToolCoordinateFirstItem, 0.0);
        placeMachine(0.0, 0.0);
        executor.currentBlock.subFile = row.subFile;
        const BlockStatementStruct s = move(1, {{WordX, 10}, {WordF, 600}});
        if (row.writtenBetween)
            vornvtest::setItem(kFixedShiftParam, kToolCoordinateFirstItem, row.value);
        if (row.snapshot)
            executor.updateProgramPosition();
        if (!row.writtenBetween)
            vornvtest::setItem(kFixedShiftParam, kToolCoordinateFirstItem, row.value);
        ASSERT_EQ(run(s), 0) << row.name;
        ASSERT_EQ(outputKinds(), std::string("1")) << row.name;
        EXPECT_EQ(executor.outputMoves[0].block.axisOffset[0], row.seen ? row.value : 0.0) << row.name;

        if (row.snapshot)
            executor.updateProgramPosition();
        ASSERT_EQ(run(s), 0) << row.name;
        ASSERT_EQ(outputKinds(), std::string("1")) << row.name;
        EXPECT_EQ(executor.outputMoves[0].block.axisOffset[0], row.value) << row.name;
    }
    vornvtest::setItem(kFixedShiftParam, kToolCoordinateFirstItem, 0.0);
    executor.currentBlock.subFile = false;
}

}  // namespace
}  // namespace lineplannertest
