// The run of one program on an interpreter object: the start state (fresh or from the break
// record), the start hooks chosen by the special program's name, the parse, the wait for the
// consumer, and the clean-up after an end, a pause or a termination.
#include "interp/language/gexecute.h"

#include "interp/language/g_scanner.h"
#include "interp/language/languageconstants.h"
#include "interp/language/languagetexts.h"
#include "param/parselist.h"
#include "param/sequencetemplate.h"

#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <iterator>
#include <mutex>
#include <thread>

using namespace gcode;

namespace {

constexpr int kStartRotationCode = 69;
constexpr int kStartMotionCode = 1;
constexpr int kStartPlaneCode = 17;
constexpr int kStartDistanceCode = 90;
constexpr int kStartPolarCode = 15;
constexpr int kStartFeedModeCode = 94;
constexpr int kMetricCode = 21;
constexpr int kInchCode = 20;
constexpr int kStartCutterCode = 40;
constexpr int kStartReturnCode = 99;
constexpr int kStartMirrorCode = 25;
constexpr int kLengthCompCode = 43;
constexpr int kFirstWorkOffsetCode = 53;   // G54 for system 1
constexpr int kShiftFrameCode = 92;        // system 0
constexpr int kWorkOffsetSystems = 6;
constexpr int kRtcpTenths = 4;             // G43.4

int statusItem(int item) { return ParamHandle(kMotionStatusParam, item).toInt(); }

// The start G code of the work-offset group: G54 to G59 for systems 1 to 6, G92 otherwise.
int workOffsetCode(int system)
{
    return system >= 1 && system <= kWorkOffsetSystems ? kFirstWorkOffsetCode + system : kShiftFrameCode;
}

bool nameIsSpecialProgram(const QString &name)
{
    for (const char *special : {kSafeZProgram, kArrayProgram, kReturnToBreakProgram, kPauseProgram}) {
        if (name == QLatin1String(special))
            return true;
    }
    return false;
}

PARSELIST breakRecord()
{
    return ParamHandle(kCurrentSegmentParam, 0).value().value<PARSELIST>();
}

} // namespace

void GExecute::runProgram(const QString &path)
{
    const bool simulating = runFlagOn(kSimulationItem);
    const bool mdi = runFlagOn(kMdiItem);
    const bool resuming = runFlagOn(kResumeItem);
    mainFileRecord.store(QVariant(path));
    currentFileRecord.store(QVariant(path));
    surfaceStartPending = 1;
    std::fill(std::begin(interpolationStep), std::end(interpolationStep), 0.0);
    const QVariant savedLengthNumber = ParamHandle(kMotionStatusParam, kCurrentLengthNumberItem).value();
    const QVariant savedLengthCode = ParamHandle(kMotionStatusParam, kCurrentLengthCodeItem).value();
    if (resuming)
        prepareResume();
    else
        prepareFreshStart(mdi);
    resetRunBuffers();
    runStartHooks(mdi, simulating, resuming);
    beforeProgramRun();
    runErrorResult = 0;
    const int parsed = parseFile(path, position);
    flushSmallSegments(true);
    waitForConsumerIdle();
    afterProgramRun();
    runErrorStopped = parsed != 0 || runErrorResult != 0;
    finishRun(mdi, simulating);
    if (simulating) {
        ParamHandle(kMotionStatusParam, kCurrentLengthNumberItem).store(savedLengthNumber);
        ParamHandle(kMotionStatusParam, kCurrentLengthCodeItem).store(savedLengthCode);
    }
}

// An error code of a statement ends the parse (the driver reports it); remember it so that
// the run is not counted, nor chained, as a completed one.
int GExecute::filterResult(int result)
{
    if (result > 0 && result != ResultTerminated)
        runErrorResult = result;
    return result;
}

void GExecute::prepareFreshStart(bool mdi)
{
    activeProgram = currentProgram = motionSetting(kMainProgramItem).toInt();
    inMainFile = true;
    fileLineStart = fileLine = mainLineStart = mainLine = 0;
    statementPosition = position = 0;
    executeMode = 1;
    for (int w = 0; w < kAddressWordCount; ++w) {
        wordModal[w] = QVariant(0.0);
        wordGiven[w] = 0;
    }
    wordModal[WordF] = QVariant(motionSetting(kDefaultFeedItem).toDouble());
    wordModal[WordS] = QVariant(motionSetting(kDefaultSpindleSpeedItem).toDouble());

    const bool rtcp = motionSetting(kRtcpOnItem).toBool();
    const int lengthCode = statusItem(kCurrentLengthCodeItem);
    int lengthGroup = lengthCode;
    if (rtcp)
        lengthGroup = kGCode43_4;
    else if (lengthCode == kGCode43_4)
        lengthGroup = kLengthCompCode;
    const int workSystem = statusItem(kCurrentWorkOffsetItem);
    const qint32 start[kGCodeGroupCount] = {
        kGCodeGroupNone, kStartMotionCode, kStartPlaneCode, kStartDistanceCode, kStartPolarCode,
        kStartFeedModeCode, motionSetting(kUnitSelectionItem).toBool() ? kInchCode : kMetricCode,
        kStartCutterCode, lengthGroup, kStartRotationCode, kStartReturnCode, kStartMirrorCode,
        workOffsetCode(workSystem)};
    std::copy(std::begin(start), std::end(start), gCodeCurrent);
    std::copy(std::begin(start), std::end(start), gCodePrevious);

    const int hNumber = statusItem(kCurrentLengthNumberItem);
    wordValue[WordH] = wordModal[WordH] = QVariant(hNumber);
    currentBlock.lengthCompCode = lengthCode;
    currentBlock.lengthCompNumber = hNumber;
    currentBlock.workOffsetIndex = workSystem;
    applySequenceRotation(mdi);
    for (int i = 0; i < kBlockAxisCount; ++i)
        currentBlock.localShift[i] = ParamHandle(kLocalShiftParam, i).toDouble();
    std::fill(std::begin(mCodeCurrent), std::end(mCodeCurrent), -1);
    std::fill(std::begin(mCodePrevious), std::end(mCodePrevious), -1);
    rotationPending = false;
    tiltActive = false;
    polarMode = false;
    placementPending = false;
    cutterCompSide = -1;
    cutterCompRadius = 0.0;
    cutterCompDNumber = 0;
    resetRepeatLimit();
    if (!runFlagOn(kStartAtLineItem) && !runFlagOn(kResumeItem))
        syncMachinePosition(rtcp);
    if (!mdi)
        motionSetting(kRigidTapItem).store(QVariant(false));
}

// A machining run of a file-set entry of tool-path type 1 starts rotated by the entry's
// angle about its centre; every other run starts unrotated.
void GExecute::applySequenceRotation(bool mdi)
{
    if (mdi) {
        currentBlock.rotationVector[0] = 0.0;
        return;
    }
    std::fill(std::begin(currentBlock.rotationVector), std::end(currentBlock.rotationVector), 0.0);
    const int entry = ParamHandle(kSequenceStateParam, kSequenceEntryItem).toInt();
    const QVariant record = ParamHandle(kMachiningSetParam, entry).value();
    if (entry < 0 || !record.canConvert<SEQUENCETEMPLATE>())
        return;
    const SEQUENCETEMPLATE sequence = record.value<SEQUENCETEMPLATE>();
    if (sequence.toolPathType != kToolPathTypeRotated || std::abs(sequence.rotationAngle) <= kRotationEpsilon)
        return;
    gCodeCurrent[GroupRotation] = gCodePrevious[GroupRotation] = makeGCodeNumber(68, 0);
    currentBlock.rotationVector[0] = sequence.rotationAngle;
    currentBlock.rotationVector[3] = sequence.rotationCentreX;
    currentBlock.rotationVector[4] = sequence.rotationCentreY;
    tiltActive = false;
}

// The state before the break block is restored, so that the block is carried out again.
// In parse mode the program runs again from its start, planning from the break line.
void GExecute::prepareResume()
{
    const PARSEBLOCK block = breakRecord().block;
    if (runFlagOn(kRunParseModeItem)) {
        motionSetting(kStartLineItem).store(QVariant(block.fileLine));
        prepareFreshStart(runFlagOn(kMdiItem));
        return;
    }
    fileLine = block.fileLine - 1;
    mainLine = block.line - 1;
    inMainFile = true;
    position = statementPosition = block.position;
    executeMode = 1;
    activeProgram = block.blockProgram;
    currentProgram = block.readProgram;
    repeatLimit = block.repeatLimit;
    repeatCount = block.repeatCount;
    restoreResumeFrame(block);
    std::copy(std::begin(block.gCodesBefore), std::end(block.gCodesBefore), gCodeCurrent);
    gCodeCurrent[GroupNonModal] = kGCodeGroupNone;
    std::copy(std::begin(block.gCodesBefore), std::end(block.gCodesBefore), gCodePrevious);
    gCodePrevious[GroupMirror] = kStartMirrorCode;
    std::copy(std::begin(block.mCodes), std::end(block.mCodes), mCodePrevious);
    std::fill(std::begin(mCodeCurrent), std::end(mCodeCurrent), -1);
    for (int w = 0; w < kAddressWordCount; ++w) {
        wordModal[w] = block.wordsBefore[w];
        wordGiven[w] = 0;
    }
    if (block.mCodes[MGroupSpindle] == kRigidTapCode)
        setSpindle(kRigidTapCode, block.wordsBefore[WordS].toDouble());
}

// Frames, compensation and positions of the break block.
void GExecute::restoreResumeFrame(const PARSEBLOCK &block)
{
    ParamHandle(kMotionStatusParam, kCurrentWorkOffsetItem).store(QVariant(block.workOffsetIndex));
    ParamHandle(kMotionStatusParam, kCurrentLengthNumberItem).store(QVariant(block.lengthCompNumber));
    ParamHandle(kMotionStatusParam, kCurrentLengthCodeItem).store(QVariant(block.lengthCompCode));
    ParamHandle(kMotionStatusParam, kCurrentLengthPlaneItem).store(QVariant(block.plane));
    toolOffsetVector(block.lengthCompCode, block.lengthCompNumber, block.plane, toolOffset);
    const bool rtcp = gCodeTenths(block.lengthCompCode) == kRtcpTenths;
    motionSetting(kRtcpOnItem).store(QVariant(rtcp));
    currentBlock.lengthCompCode = block.lengthCompCode;
    currentBlock.lengthCompNumber = block.lengthCompNumber;
    currentBlock.workOffsetIndex = block.workOffsetIndex;
    currentBlock.radiusCompNumber = block.radiusCompNumber;
    currentBlock.toolDiameter = block.toolDiameter;
    currentBlock.radiusCompType = block.radiusCompType;
    cutterCompDNumber = block.radiusCompNumber;
    cutterCompRadius = block.toolDiameter;
    cutterCompSide = block.radiusCompType;

    std::copy(std::begin(block.blockPosition), std::end(block.blockPosition), programPosition);
    std::copy(std::begin(block.rotationVector), std::end(block.rotationVector), currentBlock.rotationVector);
    tiltActive = false;
    updatePositionVariables(rtcp, block.workOffsetIndex, block.lengthCompCode, block.lengthCompNumber, block.plane);
    double machine[kBlockAxisCount];
    toMachinePosition(machine, programPosition, block.workOffsetIndex, block.lengthCompCode, block.lengthCompNumber);
    const int first = rtcp ? WordA : WordX;
    std::copy(machine + first, machine + kBlockAxisCount, machinePosition + first);
    if (block.gCodes[GroupRotation] == kGCode68_2)
        tiltActive = block.gCodes[GroupNonModal] != kGCode53_1;
    int order[kBlockAxisCount];
    planeAxisOrder(block.plane, order);
    for (int i = 0; i < 2; ++i)
        compStartPoint[i] = machinePosition[order[i]] + block.compPlaneOffset[i];
}

void GExecute::resetRunBuffers()
{
    {
        // The status refresh walks the queue under programMutex and keeps pointers into it
        // between its short holds of the queue lock.
        std::lock_guard<std::mutex> lock(programMutex);
        clearSegments();
    }
    smallSegments.clear();
    shapeWindow.clear();
    splineRestart = true;
    pendingActions = 0;
}

void GExecute::runStartHooks(bool mdi, bool simulating, bool resuming)
{
    if (!mdi) {
        checkProgramCache();
        simulating ? onSimulationStart() : onRunStart();
        if (!resuming && !simulating && motionSetting(kSpindleSpeedSourceItem).toBool())
            startDefaultSpindle();
        return;
    }
    const QString name = mdiFileRecord.toString();
    if (nameIsSpecialProgram(name))
        simulating ? onSimulationStart() : onRunStart();
    else if (name.startsWith(QLatin1String(kHomePrefix)))
        onHomeProgram();
    else if (name.startsWith(QLatin1String(kGotoZPrefix)))
        onGotoZProgram();
    else if (name.startsWith(QLatin1String(kProbePrefix)))
        onProbeProgram();
    else if (name.startsWith(QLatin1String(kAutoMeasurePrefix)))
        onAutoMeasureProgram();
    else
        onOtherProgram();
    if (name == QLatin1String(kReturnToBreakProgram) && !simulating)
        restoreBreakAuxiliaries();
}

void GExecute::startDefaultSpindle()
{
    const double speed = motionSetting(kDefaultSpindleSpeedItem).toDouble();
    wordValue[WordS] = QVariant(speed);
    mCodePrevious[MGroupSpindle] = kSpindleForwardCode;
    setSpindle(kSpindleForwardCode, speed);
    if (ParamHandle(kSpindleParam, kSpindleInterfaceItem).toInt() != kServoSpindleInterface)
        pendingActions |= 1;
}

// Spindle, coolant and lubrication as the break block had them, before the return move.
void GExecute::restoreBreakAuxiliaries()
{
    const bool servo = ParamHandle(kSpindleParam, kSpindleInterfaceItem).toInt() == kServoSpindleInterface;
    const PARSEBLOCK block = breakRecord().block;
    if (motionSetting(kSpindleSpeedSourceItem).toBool()) {
        startDefaultSpindle();
    } else {
        const int code = block.mCodes[MGroupSpindle];
        const double speed = block.wordsBefore[WordS].toDouble();
        if (code == kRigidTapCode) {
            setSpindle(kSpindleStopCode, speed);
            if (!servo)
                pendingActions |= 2;
        } else if (code != -1 && code != 0) {
            setSpindle(code, speed);
            if (!servo)
                pendingActions |= code == kSpindleStopCode ? 2 : 1;
        }
    }
    if (block.mCodes[MGroupCoolant] == kCoolantOnCode) {
        setCoolant(true);
        pendingActions |= 4;
    }
    if (block.mCodes[MGroupLubrication] == kLubricationOnCode) {
        setLubrication(true);
        pendingActions |= 8;
    }
}

// The consumer takes every planned segment it can. The wait ends early on a termination, a
// pause, a stop of the worker threads and, outside simulation, when the controller is gone.
void GExecute::waitForConsumerIdle()
{
    if (!sleepUnlessStopped(kConsumerSettleMs))
        return;
    while (consumerIdle.load() == 0 && !workerStop.load()) {
        if (runFlagOn(kRunTerminatedItem) || runFlagOn(kPauseItem))
            return;
        if (!runFlagOn(kSimulationItem) && !ParamHandle(kMotionStatusParam, kControllerOnlineItem).toBool())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(kConsumerIdlePollMs));
    }
}

void GExecute::finishRun(bool mdi, bool simulating)
{
    const bool terminated = runFlagOn(kRunTerminatedItem);
    const bool paused = runFlagOn(kPauseItem);
    if (terminated || paused) {
        // The consumer finishes a segment it is interpolating before the queue is freed.
        const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (consumerIdle.load() == 0 && !workerStop.load() && std::chrono::steady_clock::now() < bound)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        {
            std::lock_guard<std::mutex> lock(programMutex);
            clearSegments();
        }
        if (!mdi && paused && !terminated)
            saveBreakpoint(0);
    } else if (!mdi && !simulating && !resumeFound && !runErrorStopped) {
        ++restartCount;
    }
    setRunFlag(kStartAtLineItem, false);
    setRunFlag(kResumeItem, false);
    if (terminated || (paused && simulating))
        setSpindle(kSpindleStopCode, 0.0);
    motionSetting(kStartLineItem).store(QVariant(0));
    runStartLine = 0;
    setRunFlag(kPauseRequestItem, false);
}

void GExecute::startFile(const QString &path, bool resetIndex)
{
    currentFileRecord.store(QVariant(path));
    fileLineStart = mainLineStart = mainLine = 0;
    position = statementPosition = 0;
    currentProgram = motionSetting(kMainProgramItem).toInt();
    executeMode = 0;
    inMainFile = true;
    if (resetIndex)
        resetProgramIndex();
    parseFile(path, 0);
}

// The machining file may live on removable storage: a root that goes away makes machining
// runs refuse to start (and a running one switch to "error.nc"); a root that comes back with
// the file under it lifts that.
void GExecute::remapStoragePath(const QString &path, bool mounted)
{
    const QString file = machiningFileRecord.toString();
    if (!mounted) {
        if (machiningFileUnavailable.load() || file != path)
            return;
        machiningFileUnavailable = true;
        if (runFlagOn(kRunRequestItem)) {
            scanner->setErrorFlag(true);
            reportError(ErrorStoragePath, -1, -1, file);
        }
        return;
    }
    if (!machiningFileUnavailable.load() || path.left(kStorageRootLength) != file.left(kStorageRootLength))
        return;
    if (file.startsWith(QLatin1String(kUdiskRoot))) {
        const int second = file.indexOf(QLatin1Char('/'), 1);
        if (second < 0)
            return;
        const QString candidate = path + file.mid(second);
        if (!QFileInfo::exists(candidate))
            return;
        machiningFileRecord.store(QVariant(candidate));
    } else if (!file.startsWith(QLatin1String(kShareRoot)) || !QFileInfo::exists(file)) {
        return;
    }
    machiningFileUnavailable = false;
    scanner->setErrorFlag(false);
}
