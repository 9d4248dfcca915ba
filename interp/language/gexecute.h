#pragma once
// Program runs, special programs, breakpoints, caches and the interpreter's worker threads.
//
// Every hook below has a default that makes no machine traffic, so a script interpreter runs
// programs without a controller; the machine interpreter overrides them with controller
// commands. Callers go through the table of virtual operations, so an override always wins.
#include "interp/language/gcode_driver.h"
#include "interp/language/speedprofile.h"

#include <QElapsedTimer>
#include <QString>
#include <atomic>
#include <mutex>
#include <vector>

struct PARSELIST;

class GExecute : public gcode_driver {
    Q_OBJECT
public:
    explicit GExecute(QObject *parent = nullptr);
    ~GExecute() override;

    // Indexes the library programs: every regular file of root whose name starts with "slib",
    // in ascending name order without regard to case, parsed with execution off.
    void loadLibraryPrograms(const QString &root);

    // ---- Program runs (gexecute_run.cpp) ----
    // Runs one program to its end, pause or termination on the calling thread; the outcome
    // is in the run flags, and in runErrorStopped for a run that an error ended.
    void runProgram(const QString &path);
    // Indexes a file without executing it; resetIndex drops the blocks of other files first.
    void startFile(const QString &path, bool resetIndex);
    // Program cache of the machining file (programcache.cpp): restarts the cache file when the
    // program's modification time or size changed, and takes its record count.
    void checkProgramCache();
    // Prepares a start at `line`: from the cache's record at or before it (item 9 set) when
    // the cache is usable, else a full replay (item 14 set); items 7 and 10 cleared, 3 set.
    void readEnvCache(int line);
    // Lines of the machining file through its ".msg" file; -1 when it cannot be read.
    int countProgramLines();
    // Records the error result that ends a parse, so a run can tell an error stop.
    int filterResult(int result) override;

    // The main window's 100 ms tick (GUI thread): status of the machine interpreter and the
    // parameter backups at ticks 49 and 99 of every hundred.
    virtual void refreshStatus(int tickCount);

    // ---- Program line grid: first and last program line per 2 x 2 cell of the X/Y area ----
    // The grid has its own leaf lock (nothing else is taken under it), so the parameter
    // writer, the GUI thread and the program thread may call these at any time.
    // Rebuilds the grid from the X/Y soft limits of #322; no grid unless both are on.
    void resizeLineGrid();
    // With true, forgets every marked line; the bounds stay.
    void clearLineGrid(bool clear);
    // Marks the cells crossed by the segment's X/Y travel with its program line.
    void rasterizeSegment(const PARSELIST *segment);
    // rasterizeSegment for a feed move while a grid exists.
    void rasterizeFeedLine(const PARSELIST *segment);
    // First and last line near (x, y) in machine mm; -1 for none.
    void lookupLineGrid(float x, float y, int *first, int *last);

    // ---- Hooks of the view, the status refresh and the run of one program ----
    virtual void updateLayoutStatistics(const PARSELIST *segment);
    virtual void updateTrackView();
    virtual double swingArmLength();
    virtual double rotaryTableOffset(int axis);  // axis 0 to 2
    // Turns pending run-flag requests into states; true when one was handled.
    virtual bool checkRunState();
    virtual void onInterpolationTime(const double step[7]);
    virtual void beforeProgramRun();
    virtual void afterProgramRun();
    virtual bool isMachineIdle();
    virtual int controllerState();
    virtual void saveLayoutInfo();
    // Copies the segment's six direction bytes into #320 items 0 to 5 as booleans.
    virtual void setAxisDirections(const PARSELIST *segment);

    // ---- Segment senders of the consumer: 0 handled, anything else offers the segment again.
    virtual void sendInterpolatedPoint(double step[7], PARSELIST *segment);
    virtual int sendBlockMarker(PARSELIST *segment);
    virtual int sendSyncOutput(PARSELIST *segment);
    virtual int sendSyncOutputRepeat(PARSELIST *segment);
    virtual int sendDirectPositioning(PARSELIST *segment, double step[7]);
    virtual int sendProbeMove(PARSELIST *segment, double step[7]);
    virtual int sendHoming(PARSELIST *segment);
    virtual int sendDwellOrStop(PARSELIST *segment);
    virtual int sendAuxActions(PARSELIST *segment);
    virtual int sendOtherSegment(PARSELIST *segment);
    virtual int sendWorkOffsetSegment(PARSELIST *segment);
    virtual int sendToolSegment(PARSELIST *segment);
    virtual int sendShiftSegment(PARSELIST *segment);
    virtual void checkSoftLimit(const PARSELIST *segment, int axis, double machineValue);
    virtual void remapStoragePath(const QString &path, bool mounted);
    virtual void resetRepeatLimit();
    // Machine-side actions; each returns the delay still to wait, s.
    virtual double setSpindle(int mCode, double speedRpm);
    virtual double setCoolant(bool on);
    virtual double setLubrication(bool on);
    virtual void onRunStart();
    virtual void onSimulationStart();
    virtual void onHomeProgram();
    virtual void onGotoZProgram();
    virtual void onProbeProgram();
    virtual void onAutoMeasureProgram();
    virtual void onOtherProgram();
    virtual void onRunLoopPass();
    virtual void requestPause();
    virtual void requestReset();
    virtual void restoreBreakContext(const PARSELIST &segment);
    virtual void restoreBreakPosition();
    virtual void setOutputBits(int bits, int mask, int group);
    // The break file ".break<interpreter>-<index>" (breakpointfile.cpp). The readers return 1
    // when a break file of the unchanged program was read and applied, else 0.
    virtual void saveBreakpoint(int index);
    virtual int resumeFromBreakpoint(int index);
    virtual int readBreakpointInfo(int index);
    // buffer: at least breakfile::kFileNameBytes bytes.
    static void breakFileName(char *buffer, int interpreter, int index);
    // Thread bodies: each returns soon after workerStop is set, so the threads can be joined
    // before the process-wide objects go away.
    virtual void runProgramLoop();
    virtual void consumeSegments();
    virtual void watchRunState();
    virtual void onStatusRefresh();
    virtual void resetMotionBatch();
    virtual void flushMotionBatch(bool onlyWhenFull);
    // PC-side interpolation of one segment; the distances are the parts travelled in the
    // period that spans the joint with the neighbouring segment, mm.
    virtual void interpolateSegment(PARSELIST *segment, double carriedInMm, double *carriedOutMm);

    // For a straight segment: true with out = direction x distance while the distance lies
    // inside it, else false with out = its whole travel. Other segments: false, out untouched.
    bool advanceIntoSegment(PARSELIST *segment, double distanceMm, double out[6]);
    // Publishes the current line ("%1:" and its text) into #324 item 0 when the line record
    // moved; true when it had not moved.
    bool readProgramLine();
    // The line that starts at byte `position` of a UTF-8 text file; empty when it cannot be read.
    static QString readLineAt(const QString &path, qint64 position);
    // Appends the block of #332 item 0 to the program cache file.
    void writeEnvCache();

    // Position hooks of block execution: nothing to synchronise without a controller.
    void syncMachinePosition(bool flag) override;
    void updatePositionVariables(bool flag, int workOffsetIndex, int tool1, int tool2, int tool3) override;

    // ---- Run-control state shared by the run, the consumer and the status refresh ----
    //
    // Lock order, never reversed: programMutex, then breakpointMutex, then the segment-queue
    // mutex of the planner. The status refresh takes the first two before it walks the queue;
    // every run takes programMutex around its queue clears; the break snapshot
    // takes breakpointMutex alone.
    std::mutex programMutex;
    std::mutex breakpointMutex;

    // 1 while the segment consumer polls without work. It starts at 1: a run started before
    // the consumer's first poll would otherwise wait for an idle consumer for ever.
    std::atomic<quint8> consumerIdle{1};
    // Asks every worker thread of this interpreter to leave its loop.
    std::atomic<bool> workerStop{false};
    // Set while the storage holding the machining file is removed: machining runs and the
    // chained special programs are refused.
    std::atomic<bool> machiningFileUnavailable{false};
    // The last run ended on an error (a statement's error code or a parse that failed).
    bool runErrorStopped = false;
    // True while the run-program loop is inside a pass.
    std::atomic<bool> passRunning{false};
    // Interpolation period (s), then the six per-axis increments not yet sent; the segment
    // thread's, zeroed by the program thread before a run starts the consumer.
    double interpolationStep[7] = {};
    QElapsedTimer runTimer;             // invalid until the program thread starts it
    // Guards runTimer: the program thread starts it while the status refresh reads it.
    std::mutex runTimerMutex;
    void startRunTimer();
    qint64 lastShownPosition = -1;      // file position of the line last shown as current
    // Block records in the program cache file: the program thread sets it before a run, the
    // status refresh counts its appends.
    std::atomic<qint32> cacheRecordCount{0};
    // Delays to wait for after the run start: bit 0 spindle start, 1 spindle stop,
    // 2 coolant on, 3 lubrication on.
    qint32 pendingActions = 0;

    // Titles, values and kinds of the six file records of interpreter `interpreterNumber`
    // (only the four interpreters of the process have records); run by the constructor.
    static void setUpFileRecords(int interpreterNumber);

private:
    // ---- Segment consumer and PC-side interpolation (gexecute_consumer.cpp,
    // gexecute_interpolation.cpp) ----
    // Pause (7) or termination (6) raised, or the worker asked to stop.
    bool consumerHeld() const;
    // Termination raised or the worker asked to stop: nothing more is sent.
    bool consumerStopped() const;
    // A pause while the carried profile moves: braking to rest on released segments begins.
    void startHold();
    bool holdBraking() const { return profileCarried && carriedProfile.holding(); }
    // The consumer cursor; one that ran off the tail is put back on the first segment the
    // consumer has not passed, so a segment appended after the tail was passed is not lost.
    PARSELIST *attachConsumerCursor();
    // Works the chain of segments from q until a pause, a refused segment or the queue's end.
    void consumeChain(PARSELIST *q);
    // Waits for the segment's ready flag in 1 ms steps (flushing the batch at each when asked);
    // false when held first (a pause while moving starts the hold, which releases the stop).
    bool waitUntilReady(const PARSELIST *segment, bool flushWhileWaiting);
    // The sender of the segment's type: 0 handled (or passed over), else refused.
    int dispatchSegment(PARSELIST *segment);
    // Advances the cursor and marks every segment from q up to the new cursor as passed; in
    // simulation their ids go to #324 item 3. The new cursor, null at the tail.
    PARSELIST *passSegments(PARSELIST *q, bool simulation);
    // Simulation of a segment that is not interpolated: frame items, then the positions.
    void simulateNonMotion(const PARSELIST *segment);
    // Derived position items of #300 from the machine coordinates m (stored too).
    void storeSimulatedPositions(const double m[6]);
    // The simulated period: machine position, soft limits, run time, speed; increments zeroed.
    void simulateInterpolationStep(const PARSELIST *segment);
    // The rest of a period after a corner of at most 60 degrees goes on into the following
    // straight segments; those it covers are passed with the segment's id. False when held.
    bool carryIntoFollowing(PARSELIST *segment, double restMm, double *carriedOutMm);
    void advanceBlockPosition(PARSELIST *segment, double carriedInMm);
    PARSELIST *successorOf(PARSELIST *segment);
    qint32 segmentId(const PARSELIST *segment);
    void addToIncrements(const double direction[6], double distanceMm);
    // Starts the segment's speed profile, or goes on with the one carried from the segment
    // before when the planner continues the ramp across the join.
    void enterProfileOf(const PARSELIST *segment, bool carriedIn);
    interpolation::SpeedProfile carriedProfile;  // the segment thread's
    bool profileCarried = false;

    // ---- Status refresh (gexecute_refresh.cpp) ----
    PARSELIST *attachDisplayCursor();
    void addRunTime();
    void writeBackups(int tickCount);
    void showSegment(PARSELIST *segment, const double correction[9], bool mdi, bool simulation);
    void firstSightOfMachiningSegment(PARSELIST *segment, const double correction[9], bool simulation);
    void translateDisplayFields(PARSELIST *segment);
    void writeStatusTexts(const PARSEBLOCK &block);
    void applySegmentFrameItems(const PARSELIST *segment);
    // Steps of runProgram.
    void prepareFreshStart(bool mdi);
    void applySequenceRotation(bool mdi);
    void prepareResume();
    void restoreResumeFrame(const PARSEBLOCK &block);
    void resetRunBuffers();
    void runStartHooks(bool mdi, bool simulating, bool resuming);
    void restoreBreakAuxiliaries();
    void startDefaultSpindle();
    void waitForConsumerIdle();
    void finishRun(bool mdi, bool simulating);
    // Steps of runProgramLoop.
    void runPass();
    void beginPass();
    void runMachiningPass();
    void endMachiningPass();
    void runMdiPass();
    void endMdiPass(int savedStartLine, int savedRunStartLine, bool savedResume);
    void startSequence(int savedStartLine, int savedRunStartLine, bool savedResume);
    void translateBreakRecord();
    void writeConvertedLineFile();
    bool sleepUnlessStopped(int periodMs);
    QString breakFilePath(int index) const;
    bool readBreakFile(int index, PARSELIST &segment);
    qint32 runErrorResult = 0;     // error result of the current parse, 0 none
    bool ranSinceIdle = false;
    bool pauseBeforeMdi = false;
    bool lastSourceConverted = false;

    bool lineGridCellOf(double x, double y, qint64 *column, qint64 *row) const;
    void markLineGridCell(qint64 column, qint64 row, qint32 line);
    void freeLineGrid();

protected:
    // Guards every line-grid member below.
    std::mutex lineGridMutex;
    std::vector<qint32> gridFirst;  // row-major, width x height; -1 = none
    std::vector<qint32> gridLast;
    qint32 gridWidth = 0;   // columns
    qint32 gridHeight = 0;  // rows
    double gridXMinMm = 0.0;  // bounds the grid was built for; all 0 without a grid
    double gridXMaxMm = 0.0;
    double gridYMinMm = 0.0;
    double gridYMaxMm = 0.0;
    const double gridCellMm = 2.0;

    // The commanded speed of the last interpolated period, mm/s (read by the tests of the hold).
    double interpolatedSpeed() const { return carriedProfile.speed(); }
};
