#pragma once
// End-to-end program runs without a controller: a program file is indexed and executed by an
// interpreter object, its blocks go through block execution and planning into the segment
// queue, and a drain thread takes every released segment as the segment consumer would and
// frees it behind itself, as the status refresh would. Free of the test framework, so that
// the interpreter benchmark runs the same harness.
//
//   program thread: index pass -> execute pass -> final flush (waits for sync flag 8)
//   drain thread:   current segment, ready? -> record -> remove (cursor moves on under the
//                   queue lock) ... queue empty and flag 8 set -> clear flag 8
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "support/tablebuilders.h"
#include "interp/language/gexecute.h"
#include "interp/language/languageconstants.h"
#include "interp/motion/trackclass_blockcodes.h"
#include "interp/motion/trackclass_constants.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QVariant>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace programrun {

constexpr int kRunFlagCount = 23;
constexpr int kFileRecords = 8620;  // six scratch records for the interpreter's file records
constexpr int kMainProgram = 1;     // #330 item 35
constexpr int kTools = 4;
constexpr int kChordHeightItem = 7;    // #330 "圆弧拆分弦高误差:"
constexpr int kSyncFlag = 8;
constexpr int kTerminatedFlag = 6;

// Planner settings of every run: T = 1 ms, a look-ahead of 200 segments, chords of at most
// 1 um height.
constexpr double kPeriodS = 0.001;
constexpr double kAccelerationMmPerS2 = 2000.0;
constexpr double kJerkMmPerS3 = 200000.0;
constexpr double kRapidFeedMmPerMin = 6000.0;
constexpr double kDefaultFeedMmPerMin = 500.0;
constexpr double kChordHeightMm = 0.001;
constexpr int kLookAheadDepth = 200;
constexpr int kQueueCapacity = 4000;

using vornvtest::setItem;

inline void setMotion(int item, const QVariant &value) { setItem(330, item, value); }

// Tool n (1-based) gets diameter diameters[n-1] for the D word; lengths are 0.
inline void setToolDiameters(const std::vector<double> &diameters)
{
    for (int t = 0; t < kTools; ++t)
        setItem(kToolDiameterParam, t, t < int(diameters.size()) ? diameters[t] : 0.0);
}

// The settings that the driver, block execution and the planner read, on a table whose
// records are still default-constructed (a fresh process or a reset table).
inline void configureParameters()
{
    for (int item = 0; item < kRunFlagCount; ++item)
        setItem(kRunFlagsParam, item, false);
    for (int item = 0; item < 80; ++item)
        setMotion(item, 0);
    setMotion(SettingInterpolationPeriod, kPeriodS);
    for (int item : {int(SettingFeedAcceleration), int(SettingRapidAcceleration)})
        setMotion(item, kAccelerationMmPerS2);
    for (int item : {int(SettingFeedJerk), int(SettingRapidJerk)})
        setMotion(item, kJerkMmPerS3);
    for (int item : {int(SettingFeedCornerAcceleration), int(SettingRapidCornerAcceleration)})
        setMotion(item, kAccelerationMmPerS2);
    setMotion(SettingStartVelocity, 60.0);
    setMotion(SettingLowestVelocity, 30.0);
    setMotion(SettingLookAheadDepth, kLookAheadDepth);
    setMotion(SettingQueueCapacity, kQueueCapacity);
    setMotion(kArcFeedFactorItem, 1.0);
    setMotion(kChordHeightItem, kChordHeightMm);
    setMotion(kRapidFeedItem, kRapidFeedMmPerMin);
    setMotion(kDefaultFeedItem, kDefaultFeedMmPerMin);
    setMotion(kToolAxisItem, 2);
    setMotion(kMainProgramItem, kMainProgram);
    for (int item = 0; item < 18; ++item) {
        for (int number : {kAxisDirectionParam, kAxisBacklashParam, kAxisSoftLimitParam,
                           kAxisPositiveSpeedParam, kAxisNegativeSpeedParam, kAxisAccelerationParam, kAxisJerkParam})
            setItem(number, item, 0);
    }
    for (int item = 0; item < 24; ++item)
        setItem(kSpindleParam, item, 0);
    setItem(kSpindleParam, kSpindleCodeModeItem, true);  // built-in spindle codes, no library
    vornvtest::setZeroWorkOffsets();
    vornvtest::setAllAxesHomed();
    for (int i = 0; i < 60; ++i)
        setItem(kCoordinatesParam, i, 0.0);
    vornvtest::setZeroReferencePoints();
    vornvtest::setZeroToolTables({kToolLengthParam, kToolLengthWearParam, kToolDiameterParam, kToolDiameterWearParam,
                                  kToolXOffsetParam, kToolYOffsetParam},
                                 kTools);
    for (int item = 0; item < 16; ++item)
        setItem(kMotionStatusParam, item, 0);
    setItem(kMotionStatusParam, 4, 1);   // G54
    setItem(kMotionStatusParam, 6, 49);  // G49
    for (int code = 0; code < 100; ++code)
        setItem(kErrorTextParam, code, QStringLiteral("E%1").arg(code));
    for (int item = 0; item < gcode::kLastErrorItemCount; ++item)
        setItem(kLastErrorParam, item, QVariant());
    for (int record = 0; record < 6; ++record)
        ParamHandle(kFileRecords + record).store(QVariant(QString()));
}

// An interpreter object whose #n variables live in a plain store (the machine interpreter
// keeps them in parameter records; the run path only needs them to read back).
class RunInterpreter : public GExecute {
public:
    RunInterpreter()
    {
        bindPlannerSettings(kRunFlagsParam);
        bindFrameParameters();
        bindFileRecords(kFileRecords);
    }
    ~RunInterpreter() override { clearSegments(); }

    int setVariable(const MacroReference &target, const QVariant &value) override
    {
        variables[target.number] = value;
        return 0;
    }
    int getVariable(const MacroReference &source, QVariant &value) override
    {
        const auto found = variables.find(source.number);
        value = found != variables.end() ? found->second : QVariant(0.0);
        return 0;
    }

    std::map<int, QVariant> variables;
};

// The index is trimmed before every index pass once the driver has one.
template <typename Driver>
auto resetProgramIndexIfAny(Driver &driver, int) -> decltype(driver.resetProgramIndex(), void())
{
    driver.resetProgramIndex();
}
template <typename Driver>
void resetProgramIndexIfAny(Driver &, long) {}

// What the drain thread keeps of one segment: machine positions, planning data, the block's
// line and the cutter-compensation values it carried.
struct PlannedSegment {
    qint32 id = 0;
    qint32 type = 0;
    qint32 subtype = 0;
    qint32 line = 0;
    double start[6] = {};
    double end[6] = {};
    double feed = 0.0;  // mm/min
    double entryVelocity = 0.0;
    double exitVelocity = 0.0;
    double length = 0.0;
    qint32 radiusCompType = -1;  // -1 off, 0 left, 1 right
    double compRadius = 0.0;     // mm
    double compOffset[2] = {};   // compensated minus programmed in-plane start
    double blockPosition[6] = {};
};

inline PlannedSegment plannedSegmentOf(const PARSELIST &s)
{
    PlannedSegment p;
    p.id = s.id;
    p.type = s.segmentType;
    p.subtype = s.subtype;
    p.line = s.block.line;
    for (int i = 0; i < 6; ++i) {
        p.start[i] = s.startPosition[i];
        p.end[i] = s.startPosition[i] + s.axisDelta[i];
        p.blockPosition[i] = s.block.blockPosition[i];
    }
    p.feed = s.feed;
    p.entryVelocity = s.entryVelocity;
    p.exitVelocity = s.exitVelocity;
    p.length = s.length;
    p.radiusCompType = s.block.radiusCompType;
    p.compRadius = s.block.toolDiameter;
    p.compOffset[0] = s.block.compPlaneOffset[0];
    p.compOffset[1] = s.block.compPlaneOffset[1];
    return p;
}

// A released segment's stream form (every field but the links), then its id.
inline QByteArray streamedSegment(const PARSELIST &s)
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << s << s.id;
    return bytes;
}

// The consumer and the status refresh in one thread. A segment that stays unreleased past the
// stall deadline, or a queue whose cursor is lost, sets the terminated flag so that the
// program thread's waits end with 41 instead of hanging.
class SegmentDrain {
public:
    SegmentDrain(GExecute &queue, bool keepRecords,
                 std::chrono::milliseconds stallDeadline = std::chrono::milliseconds(60000),
                 bool keepWholeSegments = false)
        : planner(queue), keep(keepRecords), keepWhole(keepWholeSegments), stallLimit(stallDeadline)
    {
    }
    ~SegmentDrain() { stop(); }
    SegmentDrain(const SegmentDrain &) = delete;
    SegmentDrain &operator=(const SegmentDrain &) = delete;

    void start()
    {
        stopRequested = false;
        worker = std::thread([this] { run(); });
    }
    void stop()
    {
        stopRequested = true;
        if (worker.joinable())
            worker.join();
    }
    // After stop().
    std::vector<PlannedSegment> records;
    // The taken segments in their stream form followed by their id, when asked for. Streamed
    // rather than copied: a copy would read the links the producer still writes.
    std::vector<QByteArray> streamedSegments;
    long long taken() const { return takenCount.load(); }
    bool stalled() const { return stallSeen.load(); }

private:
    using Clock = std::chrono::steady_clock;

    bool flagOn(int item) const { return ParamHandle(kRunFlagsParam, item).toBool(); }

    // As the status refresh shows a segment before it removes it, its directions go to #320,
    // where the planner finds them when it appends to an empty queue. Written only when they
    // change, so that the drain seldom takes the table lock the producer reads under.
    void showDirections(const PARSELIST *s)
    {
        if (s->segmentType >= SegmentHomeGroupX && s->segmentType <= SegmentHoming)
            return;
        if (directionsShown && std::equal(std::begin(shown), std::end(shown), std::begin(s->axisDirection)))
            return;
        planner.setAxisDirections(s);
        std::copy(std::begin(s->axisDirection), std::end(s->axisDirection), std::begin(shown));
        directionsShown = true;
    }

    void run()
    {
        Clock::time_point lastProgress = Clock::now();
        while (!stopRequested.load()) {
            PARSELIST *s = planner.currentSegment();
            if (s && s->ready) {
                if (keep)
                    records.push_back(plannedSegmentOf(*s));
                if (keepWhole)
                    streamedSegments.push_back(streamedSegment(*s));
                showDirections(s);
                s->sent = true;
                // The consumer cursor is on s: removing it moves the cursor to s's successor
                // under the queue lock, so nothing appended meanwhile is passed over.
                planner.removeSegment(s);
                takenCount.fetch_add(1, std::memory_order_relaxed);
                lastProgress = Clock::now();
                continue;
            }
            // Flags are read only when the queue is empty or the stall deadline has passed,
            // so that the poll does not contend for paramMutex with the producer's reads.
            const bool empty = planner.segmentCount() == 0;
            if (empty) {
                if (flagOn(kSyncFlag))
                    planner.endSynchronisationIfDrained();
                lastProgress = Clock::now();
            } else if (Clock::now() - lastProgress > stallLimit && !flagOn(kTerminatedFlag)) {
                stallSeen = true;
                ParamHandle(kRunFlagsParam, kTerminatedFlag).store(QVariant(true));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    }

    GExecute &planner;
    const bool keep;
    const bool keepWhole;
    const std::chrono::milliseconds stallLimit;
    std::thread worker;
    std::atomic<bool> stopRequested{false};
    std::atomic<long long> takenCount{0};
    std::atomic<bool> stallSeen{false};
    quint8 shown[kBlockAxisCount] = {};
    bool directionsShown = false;
};

struct RunOutcome {
    int indexResult = 0;
    int executeResult = 0;
    int flushResult = 0;
    int errorCode = 0;
    int errorLine = 0;
    bool stalled = false;
    long long segmentsTaken = 0;
    std::vector<PlannedSegment> segments;
    std::vector<QByteArray> streamedSegments;  // see SegmentDrain::streamedSegments
};

// The start state of a fresh machining run: main program, G1 G17 G90 G15 G94 G21 G40 G49 G69
// G99 G25 G54, zero modal words with the default feed, no M codes, compensation off.
inline void prepareFreshStart(RunInterpreter &run)
{
    run.activeProgram = run.currentProgram = ParamHandle(330, kMainProgramItem).toInt();
    run.inMainFile = true;
    run.fileLineStart = run.fileLine = run.mainLineStart = run.mainLine = 0;
    run.statementPosition = run.position = 0;
    run.executeMode = 1;
    for (int w = 0; w < kAddressWordCount; ++w) {
        run.wordModal[w] = QVariant(0.0);
        run.wordGiven[w] = 0;
    }
    run.wordModal[WordF] = QVariant(ParamHandle(330, kDefaultFeedItem).toDouble());
    run.wordModal[WordS] = QVariant(ParamHandle(330, gcode::kDefaultSpindleSpeedItem).toDouble());
    const int lengthCode = ParamHandle(kMotionStatusParam, 6).toInt();
    const int workOffset = ParamHandle(kMotionStatusParam, 4).toInt();
    const qint32 start[kGCodeGroupCount] = {-1, 1, 17, 90, 15, 94, 21, 40, lengthCode, 69, 99, 25,
                                            workOffset == 0 ? 92 : 53 + workOffset};
    std::copy(std::begin(start), std::end(start), run.gCodeCurrent);
    std::copy(std::begin(start), std::end(start), run.gCodePrevious);
    run.wordValue[WordH] = run.wordModal[WordH] = QVariant(ParamHandle(kMotionStatusParam, 7).toInt());
    run.currentBlock = PARSEBLOCK();
    run.currentBlock.lengthCompCode = lengthCode;
    run.currentBlock.lengthCompNumber = ParamHandle(kMotionStatusParam, 7).toInt();
    run.currentBlock.workOffsetIndex = workOffset;
    std::fill(std::begin(run.mCodeCurrent), std::end(run.mCodeCurrent), -1);
    std::fill(std::begin(run.mCodePrevious), std::end(run.mCodePrevious), -1);
    run.repeatLimit = 10000;
    run.repeatCount = 0;
    run.rotationPending = false;
    run.tiltActive = false;
    run.placementPending = false;
    run.cutterCompSide = -1;
    run.cutterCompRadius = 0.0;
    run.cutterCompDNumber = 0;
    run.blockMoves.clear();
    run.outputMoves.clear();
    run.clearSegments();
    run.planningActive = true;
}

// The index pass of a library file at start-up: its programs stay indexed across runs while
// the interpreter's library prefix matches their path.
inline int indexLibraryFile(RunInterpreter &run, const QString &path)
{
    run.currentFileRecord.store(QVariant(path));
    run.currentProgram = 0;
    run.fileLineStart = run.fileLine = run.mainLineStart = run.mainLine = 0;
    run.position = run.statementPosition = 0;
    run.executeMode = 0;
    run.inMainFile = true;
    return run.parseFile(path, 0);
}

// Index pass, execute pass and the final synchronisation of one program file, with the drain
// thread running for the two latter.
inline RunOutcome runProgramFile(RunInterpreter &run, const QString &path, bool keepRecords = true,
                                 std::chrono::milliseconds stallDeadline = std::chrono::milliseconds(60000),
                                 bool keepWholeSegments = false)
{
    RunOutcome outcome;
    run.clearLastErrorCode();
    run.mainFileRecord.store(QVariant(path));
    run.currentFileRecord.store(QVariant(path));
    run.fileLineStart = run.fileLine = run.mainLineStart = run.mainLine = 0;
    run.position = run.statementPosition = 0;
    run.currentProgram = ParamHandle(330, kMainProgramItem).toInt();
    run.executeMode = 0;
    run.inMainFile = true;
    resetProgramIndexIfAny(run, 0);
    outcome.indexResult = run.parseFile(path, 0);

    prepareFreshStart(run);
    run.currentFileRecord.store(QVariant(path));
    SegmentDrain drain(run, keepRecords, stallDeadline, keepWholeSegments);
    drain.start();
    outcome.executeResult = run.parseFile(path, 0);
    outcome.flushResult = run.flushSmallSegments(true);
    drain.stop();
    outcome.errorCode = run.lastErrorCode.load();
    outcome.errorLine = run.lastErrorLine;
    outcome.stalled = drain.stalled();
    outcome.segmentsTaken = drain.taken();
    outcome.segments = std::move(drain.records);
    outcome.streamedSegments = std::move(drain.streamedSegments);
    return outcome;
}

}  // namespace programrun
