// The segment consumer on its own thread: the dispatch table and its flushes, a refused
// segment offered again, pauses between and inside segments, the tail re-attached for a
// segment appended after the cursor ran off, and a simulated run drained by the status
// refresh.
#include "interp/language/gexecute.h"
#include "interp/language/languageconstants.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"

#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <functional>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using vornvtest::setItem;
using namespace std::chrono_literals;

// 2^-10 s: a rapid of 600 mm/min moves exactly 10/1024 mm per period.
constexpr double kPeriodS = 1.0 / 1024.0;
constexpr double kStepMm = 10.0 / 1024.0;

// Every hook the consumer calls leaves a line in the journal: sender calls, flushes and
// interpolated periods.
class JournalRun : public GExecute {
public:
    JournalRun() { bindPlannerSettings(kRunFlagsParam); }
    ~JournalRun() override
    {
        stopConsumer();
        clearSegments();
    }

    void startConsumer()
    {
        workerStop = false;
        consumer = std::thread([this] { consumeSegments(); });
    }
    void stopConsumer()
    {
        workerStop = true;
        if (consumer.joinable())
            consumer.join();
    }

    std::vector<std::string> journal() const
    {
        std::lock_guard<std::mutex> lock(journalMutex);
        return entries;
    }
    int count(const std::string &entry) const
    {
        int n = 0;
        for (const std::string &e : journal())
            n += e == entry;
        return n;
    }

    void flushMotionBatch(bool) override { note("flush"); }
    void resetMotionBatch() override { note("reset"); }
    void sendInterpolatedPoint(double step[7], PARSELIST *) override
    {
        note("period");
        std::fill(step + 1, step + 7, 0.0);
        if (pauseAtPeriod > 0 && ++periods == pauseAtPeriod)
            setRunFlag(gcode::kRunFlagPaused, true);
    }
    int sendDirectPositioning(PARSELIST *s, double[7]) override { return sender("direct", s); }
    int sendBlockMarker(PARSELIST *s) override { return sender("marker", s); }
    int sendDwellOrStop(PARSELIST *s) override { return sender("dwell", s); }
    int sendAuxActions(PARSELIST *s) override { return sender("aux", s); }
    int sendOtherSegment(PARSELIST *s) override { return sender("other", s); }
    int sendHoming(PARSELIST *s) override { return sender("homing", s); }
    int sendProbeMove(PARSELIST *s, double[7]) override { return sender("probe", s); }
    int sendSyncOutput(PARSELIST *s) override { return sender("sync", s); }
    int sendSyncOutputRepeat(PARSELIST *s) override { return sender("syncrepeat", s); }
    int sendToolSegment(PARSELIST *s) override { return sender("tool", s); }
    int sendWorkOffsetSegment(PARSELIST *s) override { return sender("offset", s); }
    int sendShiftSegment(PARSELIST *s) override { return sender("shift", s); }

    // The status refresh's view of each shown straight segment (GUI thread, here the test's).
    void setAxisDirections(const PARSELIST *s) override
    {
        GExecute::setAxisDirections(s);
        if (s->segmentType == SegmentStraight)
            shownTexts.push_back({ParamHandle(kStatusTextsParam, 12).toString(), s->block.words[WordF].toInt()});
    }
    std::vector<std::pair<QString, int>> shownTexts;

    std::atomic<int> refusals{0};  // senders refuse this many calls first
    int pauseAtPeriod = 0;         // segment thread only

private:
    void note(const std::string &entry)
    {
        std::lock_guard<std::mutex> lock(journalMutex);
        entries.push_back(entry);
    }
    int sender(const std::string &name, PARSELIST *)
    {
        note(name);
        if (refusals.load() > 0) {
            --refusals;
            return 1;
        }
        return 0;
    }

    mutable std::mutex journalMutex;
    std::vector<std::string> entries;
    int periods = 0;
    std::thread consumer;
};

bool waitFor(const std::function<bool()> &condition, std::chrono::milliseconds deadline = 5000ms)
{
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

class Consumer : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        for (int item = 0; item < 23; ++item)
            setItem(kRunFlagsParam, item, false);
        for (int item = 0; item <= 80; ++item)
            setItem(kMotionParam, item, 0);
        setItem(kMotionParam, SettingInterpolationPeriod, kPeriodS);
        for (int item = 0; item < 60; ++item)
            setItem(kCoordinatesParam, item, 0.0);
        for (int item = 0; item < 16; ++item)
            setItem(kMotionStatusParam, item, 0);
    }
    void TearDown() override
    {
        run.stopConsumer();
        vornvtest::resetParamTable();
    }

    // A released segment of a type; a straight one is a rapid move of `lengthMm` along X at a
    // constant 600 mm/min (kStepMm per period).
    PARSELIST *append(int type, double lengthMm = 0.0, int subtype = SubtypeRapid)
    {
        PARSELIST *s = run.appendSegment();
        s->segmentType = type;
        s->subtype = subtype;
        s->length = lengthMm;
        s->axisDelta[0] = lengthMm;
        s->startDirection[0] = s->endDirection[0] = 1.0;
        s->entryVelocity = s->feed = s->exitVelocity = 600.0;
        s->cornerAngle = 180.0;
        s->ready = true;
        return s;
    }
    bool allSent()
    {
        for (PARSELIST *s = run.firstSegment(); s; s = s->next) {
            if (!s->sent.get())
                return false;
        }
        return true;
    }

    JournalRun run;
};

TEST_F(Consumer, EachTypeGoesToItsSenderAndOnlySyncOutputsSkipTheFlush)
{
    const struct {
        int type;
        const char *sender;  // nullptr: passed over
        bool flushFirst;
    } rows[] = {
        {SegmentStraight, "direct", true}, {SegmentBlockMarker, "marker", true}, {SegmentDwell, "dwell", true},
        {SegmentSpindle, "aux", true},     {SegmentCoolant, "aux", true},        {SegmentLubrication, "aux", true},
        {7, "other", true},                {12, "other", true},                  {SegmentHoming, "homing", true},
        {SegmentProbe, "probe", true},     {SegmentSyncOutput, "sync", false},   {SegmentSyncOutputRepeat, "syncrepeat", false},
        {SegmentToolLength, "tool", true}, {SegmentWorkOffset, "offset", true},  {SegmentLocalShift, "shift", true},
        {0, nullptr, false},               {19, nullptr, false},                 {21, nullptr, false},
    };
    for (const auto &row : rows)
        append(row.type);
    run.startConsumer();
    ASSERT_TRUE(waitFor([&] { return allSent(); }));
    run.stopConsumer();

    std::vector<std::string> senders;
    std::vector<bool> flushedBefore;
    const std::vector<std::string> journal = run.journal();
    for (size_t k = 0; k < journal.size(); ++k) {
        if (journal[k] == "flush" || journal[k] == "reset")
            continue;
        senders.push_back(journal[k]);
        flushedBefore.push_back(k > 0 && journal[k - 1] == "flush");
    }
    std::vector<std::string> expected;
    std::vector<bool> expectedFlush;
    for (const auto &row : rows) {
        if (row.sender) {
            expected.push_back(row.sender);
            expectedFlush.push_back(row.flushFirst);
        }
    }
    EXPECT_EQ(senders, expected);
    EXPECT_EQ(flushedBefore, expectedFlush);
    EXPECT_EQ(run.currentSegment(), nullptr);
}

TEST_F(Consumer, FeedMovesAndBlendedRapidsAreInterpolatedOnThePc)
{
    append(SegmentStraight, 5 * kStepMm, SubtypeFeed);
    run.startConsumer();
    ASSERT_TRUE(waitFor([&] { return allSent(); }));
    EXPECT_EQ(run.count("period"), 5);
    EXPECT_EQ(run.count("direct"), 0);

    setItem(kMotionParam, SettingRapidBlendMode, true);
    append(SegmentStraight, 5 * kStepMm, SubtypeRapid);
    ASSERT_TRUE(waitFor([&] { return allSent(); }));
    EXPECT_EQ(run.count("period"), 10);
    EXPECT_EQ(run.count("direct"), 0);
}

TEST_F(Consumer, ARefusedSegmentIsOfferedAgainAndPassedOnce)
{
    run.refusals = 2;
    PARSELIST *tool = append(SegmentToolLength);
    append(SegmentDwell);
    run.startConsumer();
    ASSERT_TRUE(waitFor([&] { return allSent(); }));
    run.stopConsumer();
    EXPECT_TRUE(tool->sent.get());
    EXPECT_EQ(run.count("tool"), 3);
    EXPECT_EQ(run.count("dwell"), 1);
    // Each refusal flushes the batch before going back to polling.
    const std::vector<std::string> journal = run.journal();
    int flushAfterRefusal = 0;
    for (size_t k = 0; k + 1 < journal.size(); ++k)
        flushAfterRefusal += journal[k] == "tool" && journal[k + 1] == "flush";
    EXPECT_GE(flushAfterRefusal, 2);
}

TEST_F(Consumer, WithNothingQueuedItStaysIdleAndCallsNoHook)
{
    run.startConsumer();
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(run.consumerIdle.load(), 1);
    run.stopConsumer();
    EXPECT_TRUE(run.journal().empty());
}

// The cursor ran off the tail while the passed segment is still queued (the status refresh
// has not freed it yet); a segment appended then must still be consumed.
TEST_F(Consumer, ASegmentAppendedAfterTheCursorRanOffTheTailIsConsumed)
{
    PARSELIST *first = append(SegmentDwell);
    run.startConsumer();
    ASSERT_TRUE(waitFor([&] { return first->sent.get(); }));
    ASSERT_TRUE(waitFor([&] { return run.consumerIdle.load() == 1; }));
    PARSELIST *late = append(SegmentBlockMarker);
    ASSERT_TRUE(waitFor([&] { return late->sent.get(); }));
    EXPECT_EQ(run.count("dwell"), 1);
    EXPECT_EQ(run.count("marker"), 1);
}

TEST_F(Consumer, APauseBetweenSegmentsPassesNothing)
{
    PARSELIST *first = append(SegmentDwell);
    setItem(kRunFlagsParam, gcode::kRunFlagPaused, true);
    run.startConsumer();
    std::this_thread::sleep_for(40ms);
    EXPECT_FALSE(first->sent.get());
    EXPECT_EQ(run.currentSegment(), first);
    EXPECT_TRUE(run.journal().empty());
    setItem(kRunFlagsParam, gcode::kRunFlagPaused, false);
    ASSERT_TRUE(waitFor([&] { return first->sent.get(); }));
    EXPECT_EQ(run.count("dwell"), 1);
}

// Paused during the third period of a 100-period segment: that segment is passed (its rest is
// the resume program's business), its successor stays and is taken once the pause clears. The
// period computed when the pause came still goes out; without a jerk limit the hold then has
// no ramp to brake along and ends at once.
TEST_F(Consumer, APauseInsideAnInterpolatedSegmentPassesThatSegmentOnly)
{
    run.pauseAtPeriod = 3;
    PARSELIST *longMove = append(SegmentStraight, 100 * kStepMm, SubtypeFeed);
    PARSELIST *after = append(SegmentDwell);
    run.startConsumer();
    ASSERT_TRUE(waitFor([&] { return longMove->sent.get(); }));
    std::this_thread::sleep_for(30ms);
    EXPECT_EQ(run.count("period"), 4);
    EXPECT_FALSE(after->sent.get());
    EXPECT_EQ(run.currentSegment(), after);
    setItem(kRunFlagsParam, gcode::kRunFlagPaused, false);
    ASSERT_TRUE(waitFor([&] { return after->sent.get(); }));
    EXPECT_EQ(run.count("period"), 4);
    EXPECT_EQ(run.count("dwell"), 1);
}

// A straight segment that is never released holds the consumer; stopping the worker ends the
// wait at once.
TEST_F(Consumer, StoppingTheWorkerEndsTheWaitForAnUnreleasedSegment)
{
    PARSELIST *held = append(SegmentDwell);
    held->ready = false;
    run.startConsumer();
    ASSERT_TRUE(waitFor([&] { return run.consumerIdle.load() == 0; }));
    const auto before = std::chrono::steady_clock::now();
    run.stopConsumer();
    EXPECT_LT(std::chrono::steady_clock::now() - before, 1000ms);
    EXPECT_EQ(run.count("dwell"), 0);
}

// In simulation a frame segment sends nothing: it sets its status items and the position
// items are worked out again from the unchanged machine position.
TEST_F(Consumer, InSimulationFrameSegmentsUpdateTheirItemsAndThePositions)
{
    for (int item = 0; item < 6; ++item) {
        setItem(kRotaryAxisParam, item, false);
        setItem(kGearRatioParam, item, 1000.0);
        setItem(kLocalShiftParam, item, 0.0);
    }
    for (int item = 0; item < 12; ++item)
        setItem(kFixedShiftParam, item, 0.0);
    vornvtest::setZeroWorkOffsets();
    setItem(kWorkOffsetFirstParam + 2, 0, 5.0);  // G55 X
    setItem(kCoordinatesParam, 0, 12.0);
    setItem(kRunFlagsParam, gcode::kRunFlagSimulation, true);

    PARSELIST *offset = append(SegmentWorkOffset);
    offset->block.workOffsetIndex = 2;
    PARSELIST *shift = append(SegmentLocalShift);
    shift->block.localShift[0] = 1.5;
    run.startConsumer();
    ASSERT_TRUE(waitFor([&] { return allSent(); }));
    run.stopConsumer();
    EXPECT_TRUE(run.journal().size() <= 2u);  // reset and flush only: nothing sent
    EXPECT_EQ(run.count("offset") + run.count("shift"), 0);
    EXPECT_EQ(ParamHandle(kMotionStatusParam, kCurrentWorkOffsetItem).toInt(), 2);
    EXPECT_EQ(ParamHandle(kLocalShiftParam, 0).toDouble(), 1.5);
    EXPECT_EQ(ParamHandle(kCoordinatesParam, kMachineCoordItem).toDouble(), 12.0);
    EXPECT_DOUBLE_EQ(ParamHandle(kCoordinatesParam, kJointCoordItem).toDouble(), 12.0 - 5.0 - 1.5);
    EXPECT_DOUBLE_EQ(ParamHandle(kCoordinatesParam, kWorkShownItem).toDouble(), 5.5);
    EXPECT_EQ(ParamHandle(kMotionStatusParam, kCurrentSegmentIdItem).toInt(), shift->id);
}

// In simulation the queue of planned segments is consumed on the segment thread and drained
// by the status refresh: the position ends on the programmed end point, the queue is empty,
// and the texts of every shown segment are those of its block.
TEST_F(Consumer, ASimulatedRunIsConsumedDisplayedAndDrained)
{
    setItem(kMotionParam, SettingFeedAcceleration, 2000.0);
    setItem(kMotionParam, SettingFeedJerk, 200000.0);
    setItem(kMotionParam, SettingFeedCornerAcceleration, 2000.0);
    setItem(kMotionParam, SettingStartVelocity, 60.0);
    setItem(kMotionParam, SettingLowestVelocity, 30.0);
    setItem(kMotionParam, SettingLookAheadDepth, 200);
    setItem(kMotionParam, SettingQueueCapacity, 100000);
    for (int k = 0; k < 18; ++k) {
        for (int number : {kAxisDirectionParam, kAxisBacklashParam, kAxisSoftLimitParam, kAxisPositiveSpeedParam,
                           kAxisNegativeSpeedParam, kAxisAccelerationParam, kAxisJerkParam, kSpindleParam})
            setItem(number, k, 0);
    }
    for (int item = 0; item < 6; ++item) {
        setItem(kRotaryAxisParam, item, false);
        setItem(kGearRatioParam, item, 1000.0);
    }
    for (int item = 0; item < 12; ++item)
        setItem(kFixedShiftParam, item, 0.0);
    vornvtest::setZeroWorkOffsets();
    for (int item = 0; item < 22; ++item)
        setItem(kStatusTextsParam, item, QString());
    setItem(kCurrentSegmentParam, 0, QVariant());
    setItem(kShownSegmentParam, 0, QVariant());
    for (int item = 0; item < 3; ++item)
        setItem(kAxisAngleParam, item, 90.0);
    setItem(kRunFlagsParam, gcode::kRunFlagSimulation, true);

    const struct {
        double dx, dy, feed;
    } moves[] = {{5, 0, 1000}, {0, 3, 1000}, {0.02, 0, 2000}, {-4, 2, 2000}, {1, -1, 1500}};
    double position[6] = {};
    for (const auto &move : moves) {
        PARSEBLOCK block;
        block.gCodes[GroupMotion] = 1;
        block.words[WordF] = move.feed;
        const double delta[6] = {move.dx, move.dy, 0, 0, 0, 0};
        ASSERT_EQ(run.planLine(SubtypeFeed, position, delta, move.feed, block), 0);
        position[0] += move.dx;
        position[1] += move.dy;
    }
    ASSERT_EQ(run.lookAhead(true), 0);
    const int planned = run.segmentCount();

    run.startConsumer();
    int tick = 0;
    ASSERT_TRUE(waitFor(
        [&] {
            run.refreshStatus(++tick);
            return run.segmentCount() == 0;
        },
        30000ms));
    run.stopConsumer();

    for (int axis = 0; axis < 2; ++axis)
        EXPECT_NEAR(ParamHandle(kCoordinatesParam, axis).toDouble(), position[axis], 1e-9) << axis;
    EXPECT_NEAR(ParamHandle(kCoordinatesParam, kWorkShownItem + 1).toDouble(), position[1], 1e-9);
    EXPECT_EQ(run.currentSegment(), nullptr);
    EXPECT_FALSE(ParamHandle(kRunFlagsParam, kSyncItem).toBool());
    ASSERT_GE(int(run.shownTexts.size()), planned);
    int lastFeed = 0, feedChanges = 0;
    for (const auto &shown : run.shownTexts) {
        EXPECT_EQ(shown.first, QStringLiteral("F %1").arg(shown.second));
        feedChanges += shown.second != lastFeed;
        lastFeed = shown.second;
    }
    EXPECT_EQ(feedChanges, 3);  // 1000, 2000, 1500 in block order
    EXPECT_EQ(ParamHandle(kStatusTextsParam, 0).toString(), QStringLiteral("G01"));
}

} // namespace
