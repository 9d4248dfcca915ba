#pragma once
// Block execution against the modal state: frames, offsets, compensation and move release.
//
// Frames. Positions are six values X Y Z A B C in the machine's length unit (A to C in
// degrees). machinePosition is where the next move starts; the program position is the
// machine position minus the work offset, the two fixed shift vectors, the tool-length vector
// and the G52 shift. Settings are parameter items read through their handles at every use,
// never cached; unbound ones read 0.
//
// Threads. The block executor and the emission run on the program thread only. The tool
// vector, the conversions, toMachinePosition, mapPlaneAxes and rotateInPlane are also called
// from the segments, link and GUI threads: they only read items (each call under one short
// paramMutex lock, so never call them with paramMutex held) and write their output arrays.
#include "param/systemparam.h"
#include "param/parseblock.h"
#include "interp/motion/motionplanning.h"
#include "interp/motion/movestructs.h"

#include <QFile>
#include <QStringList>
#include <QVector>

// The item values of one record, from a first item on: index n reads item firstItem + n.
struct ParamItemList {
    int number = -1;
    int firstItem = 0;

    ParamItemList() = default;
    ParamItemList(int parameterNumber, int first = 0) : number(parameterNumber), firstItem(first) {}

    ParamHandle at(int index) const { return number < 0 ? ParamHandle() : ParamHandle(number, firstItem + index); }
    double valueAt(int index) const { return at(index).toDouble(); }
    // The same under a paramMutex the caller holds.
    double valueAtLocked(int index) const { return number < 0 ? 0.0 : paramHandleDoubleLocked(at(index)); }
    // Values 0 .. count - 1 into out, under a paramMutex the caller holds.
    void valuesLocked(double *out, int count) const { paramItemDoublesLocked(number, firstItem, count, out); }
    // The record's item count (the length of its item descriptions), under paramMutex.
    int count() const;
    int countLocked() const;
};

class TrackClass : public MotionPlanning {
public:
    explicit TrackClass(QObject *parent = nullptr);
    ~TrackClass() override;

    // 0 for the machine interpreter, 1 to 3 for the script interpreters: the order of construction.
    int interpreterNumber() const { return interpreterIndex; }

    // ---- Interpreter hooks: defaults for the script interpreters, overridden by the machine ----
    virtual void machineToProgram(const double in[6], double out[6], const PARSEBLOCK &block);
    virtual void programToMachine(const double in[6], double out[6], const PARSEBLOCK &block);
    virtual void machineToProgramBase(const double in[6], double out[6], const PARSEBLOCK &block);
    virtual void programToMachineBase(const double in[6], double out[6], const PARSEBLOCK &block);
    virtual void machineToToolTip(double values[6]) {}
    virtual void presetWorkOffset(const BlockStatementStruct &statement) {}
    virtual void refreshKinematicState() {}
    virtual void resyncPosition(bool rtcpOrTilt, const double toolVector[6], int changed,
                                int lengthCode, int hNumber, int compPlane) {}
    virtual void rtcpCompensationForFrame(int workOffsetIndex, const double toolVector[6],
                                          double out[6], int flag) {}
    virtual void rtcpCompensation(const double values[6], const double toolVector[6], double out[6],
                                  int flag) {}
    virtual void syncMachinePosition(bool flag) {}
    virtual void updatePositionVariables(bool flag, int workOffsetIndex, int tool1, int tool2, int tool3) {}
    virtual int tiltedPlanePosition(const PARSEBLOCK &block, double out[6]) { return 0; }
    virtual int adaptMovesToSurface(QVector<OutputMoveStruct> &moves) { return 0; }
    virtual int planRtcpVectorMove(OutputMoveStruct &move, QVector<OutputMoveStruct> &replacement,
                                   int convertFeed) { return 0; }
    virtual void appendTrackLine() {}
    virtual bool isGCodeMacro(int gCode) { return true; }
    virtual bool isMCodeMacro(int mCode) { return true; }
    virtual bool isSpindleCodeMacro();
    virtual bool isCoolantCodeMacro();
    virtual bool isLubricationCodeMacro();
    virtual void Forwardkinematics(float pose[3], const float angles[3], int frameType, int flag) {}

    // ---- Frames ------------------------------------------------------------------------
    // Binds the frame settings to the machine interpreter's groups; the script interpreters
    // stay unbound and use none of the frame operations.
    void bindFrameParameters();

    // The tool count: the item count of the tool-length table.
    int toolCount() const;
    // X, Y, Z of the G43/G44 tool vector of tool hNumber into out (other codes write nothing);
    // the caller has zeroed out and checked 0 < hNumber <= toolCount().
    void toolLengthOffset(int lengthCode, int hNumber, double out[6]) const;
    // The six-value tool vector, zero for an H number outside the tool table. The plane is not
    // used. Safe on any thread (plain reads of the items).
    void toolOffsetVector(int lengthCode, int hNumber, double out[6]) const;
    void toolOffsetVector(int lengthCode, int hNumber, int plane, double out[6]) const;
    // Program to machine position with the global G52 shift rather than the block's.
    void toMachinePosition(double out[6], const double in[6], int workOffsetIndex, int lengthCode,
                           int hNumber) const;
    void updateProgramPosition();
    // The same with paramMutex held by the caller.
    void updateProgramPositionLocked();
    int applyUnits(const BlockStatementStruct &statement);
    int polarToCartesian(const BlockStatementStruct &statement);
    // Rotates the two in-plane values of point about centre; plane 1 X/Z, 2 Y/Z, else X/Y.
    static void rotateInPlane(int plane, double angleDegrees, const double centre[2], double point[6],
                              bool inverse);
    int fillMoveAtPosition(BlockMoveStruct &move, const BlockStatementStruct &statement) const;
    static int mapPlaneAxes(double out[6], const double in[6], int planeIndex);
    // Axis index of each plane-order slot: G17 X Y Z, G18 X Z Y, G19 Y Z X, then A B C.
    static void planeAxisOrder(int planeIndex, int order[6]);

    // ---- Motion emission with cutter-radius compensation --------------------------------
    // Releases blockMoves into outputMoves: 0, 36 (a compensation sequence that cannot go on)
    // or 37 (a corner that cannot be built).
    int emitMotion();

    // ---- State ---------------------------------------------------------------------------
    // Modal flags, set by the block executor.
    double unitFactor = 1.0;     // program unit -> machine unit for X, Y, Z words
    bool absoluteMode = true;    // G90 until a block states G91; every block re-states it
    bool polarMode = false;      // G16

    bool mirrorUpdated = false;
    qint32 mirrorMode = 0;
    double mirrorPoint[2] = {};
    bool rotationPending = false;
    bool tiltActive = false;

    double workOffset[6] = {};       // the G54..G59 values in force
    double toolOffset[6] = {};       // tool-length vector in force; A..C always 0
    double programPosition[6] = {};
    double machinePosition[6] = {};
    double programTarget[6] = {};

    PARSEBLOCK currentBlock;
    QVector<BlockMoveStruct> blockMoves;
    QVector<OutputMoveStruct> outputMoves;
    // blockMoves' size right after buildMotionMove appended a record whose block is
    // currentBlock, else -1: the radius-compensation step then need not copy the block again.
    int freshMotionMoveCount = -1;
    QStringList convertedLines;
    QFile convertedLineFile;

    // Cutter-radius compensation in force.
    qint32 cutterCompSide = -1;      // -1 off, 0 left, 1 right
    double cutterCompRadius = 0.0;   // mm, not negative
    qint32 cutterCompDNumber = 0;
    double compStartPoint[2] = {};   // in-plane start of the next released compensated move

    // Parameter bindings.
    ParamItemList workOffsetTable[7];     // 0 the G92 shift, 1..6 G54..G59
    ParamItemList axisCentreOffset;
    ParamItemList toolCoordinateOffset;
    ParamItemList localShift;             // global G52 shift
    ParamItemList toolLengthTable;        // tool n is item n-1
    ParamItemList toolLengthWearTable;
    ParamItemList toolDiameterTable;
    ParamItemList toolDiameterWearTable;
    ParamItemList toolXOffsetTable;
    ParamItemList toolYOffsetTable;
    ParamItemList homeFlags;
    ParamItemList homeTargets;
    ParamItemList referencePoints[4];     // 0 the G28 point, 1.. the G30 points
    ParamItemList displayedMachinePosition;
    ParamHandle inchMachineSetting;
    ParamHandle rotaryAxisConfigSetting;
    ParamHandle rtcpSetting;
    ParamHandle toolAxisSetting;
    ParamHandle toolAxisNegativeSetting;
    ParamHandle spindleInterfaceSetting;
    ParamHandle servoSpindleAxisSetting;
    ParamHandle spindleCodeModeSetting;

private:
    // out = in + sign * (W + axis centre + tool coordinates + T [+ L]), term by term.
    void convertFrame(const double in[6], double out[6], const PARSEBLOCK &block, double sign,
                      bool withLocal) const;
    // The offsets a conversion adds for a block's work offset and tool-length compensation.
    struct FrameTerms {
        bool valid = false;
        qint32 workOffsetIndex = 0;
        qint32 lengthCompCode = 0;
        qint32 lengthCompNumber = 0;
        double tool[6] = {};
        double work[6] = {};
        double centre[6] = {};
        double toolCoordinates[6] = {};

        bool serves(const PARSEBLOCK &block) const
        {
            return valid && workOffsetIndex == block.workOffsetIndex && lengthCompCode == block.lengthCompCode
                && lengthCompNumber == block.lengthCompNumber;
        }
    };
    void readFrameTerms(const PARSEBLOCK &block, FrameTerms &terms) const;
    static void addFrameTerms(const double in[6], double out[6], const PARSEBLOCK &block, double sign,
                              bool withLocal, const FrameTerms &terms);
    struct FrameShifts;
    // The same with paramMutex held by the caller; the axis centre, the tool coordinates and
    // the work offset record it holds come from shifts when given (the program thread's own,
    // see FrameShifts), else from the table.
    void readFrameTermsLocked(const PARSEBLOCK &block, FrameTerms &terms, const FrameShifts *shifts) const;
    // While set (the transformation phases of one block's released moves, which write no
    // parameter), conversions share one reading of their offsets instead of reading the
    // table at each of them; a setting written meanwhile acts from the next block.
    bool frameTermsHeld = false;
    mutable FrameTerms heldFrameTerms;
    friend class HeldFrameTerms;
    friend class BlockFrameShiftsScope;
    // The axis centre, tool coordinate and G52 shifts, read once per block. Every position
    // update reads them from the table and keeps them here; the update after the block's
    // modal codes reuses what the update of the block record's snapshot read at the start of
    // the same statement, so a setting written meanwhile acts from the next block. Only a
    // statement of the main program has that snapshot update (one from another file skips it),
    // and executeBlock drops the shifts when it ends, so a block executed on its own, or the
    // first block after a statement that was no block, reads the table again. From that
    // update on (ofBlock), the release of the block's moves (their tool offsets and frame
    // conversions) uses these too instead of reading the table again, and the work offset
    // record that the block's preset step read (workOffsetIndex, -1 for none).
    struct FrameShifts {
        bool valid = false;
        bool ofBlock = false;
        double centre[6] = {};
        double toolCoordinates[6] = {};
        double shift[6] = {};
        qint32 workOffsetIndex = -1;
        double work[6] = {};
    };
    FrameShifts blockFrameShifts;
    // The default-feed switch as the block's first step read it: 0 or 1 within executeBlock,
    // else -1 (then the motion step reads the table).
    qint8 blockDefaultFeedSelect = -1;
    // applyUnits for executeBlock, which reads the default-feed switch (#330 item 26) under the
    // same lock.
    int applyUnitsForBlock(const BlockStatementStruct &statement);
    void setUnitFactor(const BlockStatementStruct &statement, bool inchMachine);
    void programPositionFromShifts();
    // The update of runMotionSteps: the shifts of this block's snapshot when it has one.
    void updateProgramPositionForBlock();
    // The tool vector and the single-lock bodies of the frame operations: one conversion reads
    // all its items under one hold of paramMutex, which the caller holds.
    void toolLengthOffsetLocked(int lengthCode, int hNumber, double out[6]) const;
    void toolOffsetVectorLocked(int lengthCode, int hNumber, double out[6]) const;
    ParamItemList workOffsetRecord(int workOffsetIndex) const;
    bool wordIsEmptyText(const BlockStatementStruct &statement, int word) const;
    double linearWord(const BlockStatementStruct &statement, int word) const;
    void polarTarget(const BlockStatementStruct &statement);

    // Steps of emitMotion.
    int firstPathMove(int from) const;
    void releasePlain(bool compensationOff);
    void releasePlungesAtStart();
    void releaseCancelAtStart(int k);
    int releaseHeldPath(int k);
    int releaseCorner(int k, const CornerPoints &corner, bool cancelling);
    void releaseAtPoint(const BlockMoveStruct &move, const double point[2], const double *axesFrom,
                        const double *axesTo);
    void setPlaneCompValues(PARSEBLOCK &block, const double point[2], const double *inPlaneStart) const;

    int interpreterIndex;

    // ==== Small segments, rotation, tilted planes and tool compensation ====================
    // (trackclass_smallsegments.cpp, trackclass_rotation.cpp, trackclass_toolcomp.cpp)
public:
    // Turns a block's released moves (positions converted in place) into planned segments.
    // 0, -3 (planning re-enters at resumeBlock), or the first non-zero planner result.
    int addLinearMove(int count, OutputMoveStruct *moves);
    // The same with the shaping and spline switches the block has read.
    int addLinearMove(int count, OutputMoveStruct *moves, const PlanningSwitches &switches);

    // Frame steps of the block executor: 0 go on, -1 block complete, else the flush result.
    int applyRotation(BlockStatementStruct &statement);
    int applyToolCompensation(const BlockStatementStruct &statement);
    int applyPositionPreset(const BlockStatementStruct &statement);
    int applyMirror(const BlockStatementStruct &statement);

private:
    int gateMoves(int count, OutputMoveStruct *moves, bool shaping);
    // The shaping output of one move in gateMoves, kept so that its buffer serves every block.
    QVector<SmallSegmentStruct> shapedRecords;
    int searchResumePoint(int count, const OutputMoveStruct *moves);
    int queueSmallSegments(bool spline);
    int queueNonMotionRecord(int index);
    int planPathRecord(SmallSegmentStruct &record, bool spline);
    int flushShapingAsLines();
    int submitRecord(int segmentType, const SmallSegmentStruct &record);

    int defineRotation(BlockStatementStruct &statement);
    int activateTiltedPlane(const BlockStatementStruct &statement);
    int cancelRotation(const BlockStatementStruct &statement);
    void anglesFromRotaryAxes(BlockStatementStruct &statement);
    void reloadWorkOffset(const BlockStatementStruct &statement);
    void resyncWithCurrentBlock(bool rtcpOrTilt, const double toolVector[6], int changed);
    // machinePosition through the rotation frame of currentBlock: forward (M) or inverse
    // (M^-1), in program coordinates with or without the block's G52 shift; the transformed
    // program point goes to programPoint.
    // aboutCentre: the forward map of an in-plane G68 rotation, which turns about its centre.
    void transformMachinePosition(bool inverse, bool withLocal, double programPoint[6], bool aboutCentre = false);
    void prepareFrameMove(BlockMoveStruct &move, int kind, const BlockStatementStruct &statement) const;
    // ---- end of small segments, rotation, tilted planes and tool compensation ------------

    // ==== Output move transformation (trackclass_output.cpp) ==============================
public:
    // Transforms outputMoves in place: placement, mirror, rotation frame, rotary-axis targets
    // and feeds, axis squareness. 0, or the first non-zero result of the RTCP hook.
    int finishOutputMoves(const BlockStatementStruct &statement);
    int applyRotationFrame(const BlockStatementStruct &statement);

    qint32 lastMirrorMode = 0;  // mirror mode as last applied to moves

private:
    // What the release, transformation and planning of one block's moves read of the table,
    // under one hold of paramMutex when the moves are released; a setting written meanwhile
    // acts from the next block. The stop and pause requests are not among them: the planner
    // reads those at each line.
    struct BlockOutputSwitches {
        bool resumeStart = false;        // #330 item 30
        bool resume = false;             // cleared by the first released path move
        bool mdi = false;
        bool conversion = false;
        bool rtcp = false;
        bool shortestPaths = false;
        bool toolTipFeeds = false;
        bool simulation = false;
        bool surfaceAdaptation = false;
        PlanningSwitches planning;
        double axisAngles[3] = {};       // X-Y, X-Z, Y-Z, degrees
    };
    // Reads the switches and fills heldFrameTerms for currentBlock.
    void readBlockOutputSwitches(BlockOutputSwitches &switches);
    int finishOutputMoves(const BlockStatementStruct &statement, const BlockOutputSwitches &switches);
    void applyPlacement();
    void applyMirrorToMoves();
    int applyRtcpMoves();
    void applyShortestRotaryPaths();
    void applyToolTipFeeds();
    // angles: the X-Y, X-Z and Y-Z axis angles in degrees.
    void applyAxisSquareness(const double angles[3]);
    double toolTipLength(const OutputMoveStruct &move);
    // ---- end of output move transformation -----------------------------------------------

    // ==== Reference returns, macro blocks, modal codes, probing and feed modes =============
    // (trackclass_reference.cpp, trackclass_moves.cpp, trackclass_modal.cpp,
    // trackclass_radiuscomp.cpp)
public:
    // Chooses the library program of a macro block and fills its arguments from entry 0 on;
    // program -1 when none applies. 0, 39, or a non-zero result of a frame step or flush.
    virtual int executeMacroBlock(BlockStatementStruct &statement, QVariantList &values, int &program,
                                  int &count, int &firstIndex);

    // Move-record builders: 0, or -1 (radius too small), 31, 33 for an arc.
    int checkArcWords(const BlockStatementStruct &statement) const;
    int buildLineMove(BlockMoveStruct &move, const BlockStatementStruct &statement) const;
    int buildArcMove(BlockMoveStruct &move, const BlockStatementStruct &statement) const;
    int buildThreePointArcMove(BlockMoveStruct &move, const BlockStatementStruct &statement) const;

    // Block-executor steps: 0 go on, -1 statement handled, else an error number.
    int applyModalCodes(BlockStatementStruct &statement, qint32 programLine, qint64 filePosition);
    int probeMove(const BlockStatementStruct &statement);
    int buildMotionMove(const BlockStatementStruct &statement);
    int syncMachinePositionFromMoves();
    int updateRadiusCompensation(const BlockStatementStruct &statement);
    int addMCodeMoves(const BlockStatementStruct &statement);

    // G67 placement transform, consumed by the output pass.
    bool placementPending = false;
    double placementAngle = 0.0;      // degrees
    double placementOffset[2] = {};   // mm

private:
    int chooseMacroProgram(BlockStatementStruct &statement, QVariantList &values, int &program, int &count,
                           int &firstIndex);
    // move is constructed from currentBlock: sets its plane, compensation fields and positions.
    void prepareMove(BlockMoveStruct &move, const BlockStatementStruct &statement) const;
    void stampCutterCompensation(BlockMoveStruct &move, const BlockStatementStruct &statement) const;
    bool isServoSpindleAxis(int axis) const;
    bool isTiltedCase(const BlockStatementStruct &statement) const;
    int synchroniseWithController();
    void tiltedProgramPoint(double point[6]);
    int referenceReturnForm(const BlockStatementStruct &statement, QVariantList &values);
    int machineMoveForm(const BlockStatementStruct &statement, QVariantList &values);
    int toolAxisAnglesForm(QVariantList &values) const;
    void cannedCycleForm(const BlockStatementStruct &statement, QVariantList &values) const;
    int generalForm(const BlockStatementStruct &statement, QVariantList &values);
    int generalProgramNumber(const BlockStatementStruct &statement);
    void orientationMove(BlockMoveStruct &move);
    int startRadiusCompensation(const BlockStatementStruct &statement, BlockMoveStruct &last, int &d);
    // ---- end of reference returns, macro blocks, modal codes, probing and feed modes -----

    // ==== Arcs, helices and corner arcs (trackclass_arcs.cpp) ====
    // (their expansion phase, expandArcMoves, is the first phase of trackclass_output.cpp)
public:
    // Appends the chords of a G2/G3 arc record (plane order) to chords; with helicalCoupling
    // (a Q word) the normal axis follows the second in-plane axis. 0, or 33 for non-finite
    // input. Chords keep the record's header; an inverse-time feed becomes per minute.
    int interpolateCircularArc(const OutputMoveStruct &arc, QVector<OutputMoveStruct> &chords,
                               bool helicalCoupling);
    // Appends the chords of a three-point arc record (positions and intermediate point in
    // X..C order) to chords, in plane order. 0, or 33 when the points give no circle.
    int interpolateThreePointArc(const OutputMoveStruct &arc, QVector<OutputMoveStruct> &chords);
    void planArcMove(double tangentDistance, const double axisChange[3], double cornerAngleDegrees,
                     double feedMmPerMin, QVector<OutputMoveStruct> &pieces) override;

private:
    // Replaces every arc of outputMoves by its chords: 0, or the first interpolator error
    // (outputMoves then unchanged).
    int expandArcMoves(const BlockStatementStruct &statement);
    bool arcFeed(OutputMoveStruct &pattern, double radiusMm, double sweepDeg) const;
    // ---- end of arcs, helices and corner arcs -----------------------------------------------

    // ==== Block executor (trackclass_execute.cpp) ========================================
public:
    // Runs one program block through the modal steps, releases its moves and plans them:
    // 0/-1 done, -2/-3 stop, 41 terminated, else an error number.
    virtual int executeBlock(BlockStatementStruct &statement, qint32 line, qint64 filePosition);

    // Run-flag items of the block executor.
    enum ExecutorRunFlag : int {
        RunFlagResume = 9,             // "恢复加工?:", cleared by the first released path move
        RunFlagConversion = 17,        // blocks become converted lines, nothing is planned
        RunFlagReverseForm = 18,       // converted lines in the full form, newest first
        RunFlagConvertedFile = 19,     // path of the converted-line file
        RunFlagSurfaceAdaptation = 22  // the surface hook may rework the moves
    };
    // Set at every program start: the first piece laid onto the surface keeps its start.
    quint8 surfaceStartPending = 0;

    // Converted lines carry over between runs; the run control writes and empties the list.
    double lastConvertedPosition[6] = {};  // program X..C of the last compact converted line
    double lastConvertedFeed = 0.0;        // F last written to the compact list
    bool convertedFeedWritten = false;     // the compact list holds an F word

private:
    // Where the steps before the emission leave a block.
    enum class StepFlow { GoOn, Emit, Answer };
    StepFlow afterStep(int stepResult, int movesBefore, int &answer) const;
    StepFlow runFrameSteps(BlockStatementStruct &statement, int &answer);
    StepFlow runMotionSteps(BlockStatementStruct &statement, qint32 line, qint64 filePosition, int &answer);
    void setDistanceAndPolarModes(const BlockStatementStruct &statement);
    int finishBlock(const BlockStatementStruct &statement, const BlockOutputSwitches &switches);

    // The release loop over outputMoves; true in a conversion run (outside MDI), where the
    // block becomes converted lines and nothing is planned. The tool offsets are those of
    // heldFrameTerms, which readBlockOutputSwitches filled.
    bool releaseOutputMoves(const BlockOutputSwitches &switches);
    void applyResumeStartPoint(OutputMoveStruct &move);

    // Converted lines (trackclass_convertedlines.cpp).
    struct ConvertedEnds {
        double start[6];   // program X..C
        double end[6];
        double midpoint[3];  // three-point arc: program X, Y, Z of the intermediate point
    };
    ConvertedEnds convertedEnds(const OutputMoveStruct &move);
    void appendConvertedLines(const OutputMoveStruct &move);
    void appendCompactStraight(const OutputMoveStruct &move, const ConvertedEnds &ends);
    void appendCompactArc(const OutputMoveStruct &move, const ConvertedEnds &ends);
    void prependFullFormLines(const OutputMoveStruct &move, const ConvertedEnds &ends);
    QString compactFeedWord(double feed);
    // ---- end of block executor -------------------------------------------------------------
};
