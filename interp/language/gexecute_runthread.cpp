// The run-program thread: the only place where part programs start on the machine. Others
// write a program into #403/#404 and set run flags; this loop polls them every millisecond,
// runs the program and, from the way it ended, chains the next one:
//
//   machining finished -> "end.nc" -> "safez.nc" -> idle (or the next file-set entry)
//   any program paused -> "pause.nc" -> idle, pause state restored
//   resume             -> "rtnbreak.nc" -> the machining program from the break record
//   terminated, or ended on an error -> idle
#include "interp/language/gexecute.h"

#include "interp/language/languageconstants.h"
#include "interp/language/languagetexts.h"
#include "param/parselist.h"
#include "param/sequencetemplate.h"
#include "platform/applicationfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>
#include <QTime>
#include <chrono>
#include <mutex>
#include <thread>

using namespace gcode;

namespace {

QString text(int parameter) { return ParamHandle(parameter).toString(); }
bool mdiNameIs(const char *name) { return text(kMdiFileParam) == QLatin1String(name); }
void setMdiName(const char *name) { ParamHandle(kMdiFileParam).store(QVariant(QString::fromLatin1(name))); }

PARSELIST breakRecord() { return ParamHandle(kCurrentSegmentParam, 0).value().value<PARSELIST>(); }
void storeBreakRecord(const PARSELIST &record) { ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(record)); }

// The program position at the pause (#300 items 48-53).
void takePausePosition(PARSEBLOCK &block)
{
    for (int i = 0; i < kBlockAxisCount; ++i)
        block.blockPosition[i] = ParamHandle(kCoordinatesParam, kPausePositionItem + i).toDouble();
}

// The folder text and a bare name joined by exactly one separator.
QString joinMdiPath(const QString &folder, const QString &name)
{
    if (folder.isEmpty())
        return name;
    QString joined = folder;
    while (joined.endsWith(QLatin1Char('/')))
        joined.chop(1);
    QString rest = name;
    while (rest.startsWith(QLatin1Char('/')))
        rest.remove(0, 1);
    return joined + QLatin1Char('/') + rest;
}

// A joined MDI path must name a file inside the application folder, so that a name such as
// "../x" cannot reach out of it; links are followed before the test.
bool insideApplicationFolder(const QString &path)
{
    const QString root = QDir(applicationFolder()).canonicalPath();
    const QFileInfo info(path);
    const QString resolved = info.exists() ? info.canonicalFilePath() : QDir::cleanPath(info.absoluteFilePath());
    return !root.isEmpty() && resolved.startsWith(root + QLatin1Char('/'));
}

int sequenceCount()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[kMachiningSetParam].item.size();
}

} // namespace

void GExecute::startRunTimer()
{
    std::lock_guard<std::mutex> lock(runTimerMutex);
    runTimer.start();
}

// A start request made while the termination state is set is dropped; while a request is
// being handled (item 0) it waits. The idle test and the drop are made under one hold of the
// table lock, so a request raised in between is not lost.
void GExecute::runProgramLoop()
{
    while (!workerStop.load()) {
        bool startNow;
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            const bool start = paramHandleBoolLocked(runFlag(kRunRequestItem));
            const bool terminated = paramHandleBoolLocked(runFlag(kRunTerminatedItem));
            const bool handling = paramHandleBoolLocked(runFlag(kRequestHandledItem));
            startNow = start && !terminated && !handling;
            if (!startNow && !handling && start)
                paramHandleStoreLocked(runFlag(kRunRequestItem), QVariant(false));
        }
        if (startNow) {
            // Marked before workerStop is read again: a stop either sees the pass and
            // terminates it, or the pass sees the stop and does not begin.
            passRunning = true;
            if (workerStop.load()) {
                passRunning = false;
                break;
            }
            runPass();
            passRunning = false;
            continue;
        }
        if (ranSinceIdle)
            onRunLoopPass();
        std::this_thread::sleep_for(std::chrono::milliseconds(kRunLoopIdleMs));
        ranSinceIdle = false;
    }
}

void GExecute::runPass()
{
    beginPass();
    if (runFlagOn(kMdiItem))
        runMdiPass();
    else
        runMachiningPass();
}

void GExecute::beginPass()
{
    blockMoves.clear();
    outputMoves.clear();
    smallSegments.clear();
    ranSinceIdle = true;
    runErrorStopped = false;
}

void GExecute::runMachiningPass()
{
    convertedLines.clear();
    if (machiningFileUnavailable.load()) {
        setRunFlag(kRunRequestItem, false);
        return;
    }
    const QString machiningFile = text(kMachiningFileParam);
    const QString program = runFlagOn(kRunConvertedItem) ? runFlag(kConvertedPathItem).toString() : machiningFile;
    if (runFlagOn(kMacroParseItem) && !resumeFound) {
        startFile(program, true);
        if (!runFlagOn(kStartAtLineItem))
            motionSetting(kStartLineItem).store(QVariant(0));
        setRunFlag(kRunParseModeItem, true);
    } else {
        if (machiningFile.contains(QLatin1String(kIndexedProgramMark)))
            startFile(machiningFile, true);
        setRunFlag(kRunParseModeItem, false);
    }
    resumeFound = false;
    const bool converted = runFlagOn(kRunConvertedItem);
    if (runFlagOn(kResumeItem) && converted != lastSourceConverted) {
        lastSourceConverted = converted;
        translateBreakRecord();
    }
    runProgram(program);
    endMachiningPass();
    if (runFlagOn(kConvertOnlyItem))
        writeConvertedLineFile();
}

// The first matching case decides what runs next.
void GExecute::endMachiningPass()
{
    const bool terminated = runFlagOn(kRunTerminatedItem);
    const bool paused = runFlagOn(kPauseItem);
    if (resumeFound) {
        PARSELIST record = breakRecord();
        record.block = resumeBlock;
        if (motionSetting(kResumeStartPointItem).toBool())
            takePausePosition(record.block);
        storeBreakRecord(record);
        setMdiName(kReturnToBreakProgram);
        setRunFlag(kRunParseModeItem, false);
        setRunFlag(kPauseItem, false);
        setRunFlag(kMdiItem, true);
        setRunFlag(kResumeItem, true);
        setRunFlag(kRunRequestItem, true);
    } else if (paused && !terminated) {
        setRunFlag(kMdiItem, true);
        setMdiName(kPauseProgram);
        setRunFlag(kRunRequestItem, true);
        pauseBeforeMdi = true;
        lastSourceConverted = runFlagOn(kRunConvertedItem);
    } else if (!paused && !terminated && !runErrorStopped) {
        setMdiName(kEndProgram);
        setRunFlag(kMdiItem, true);
        setRunFlag(kRunRequestItem, true);
    } else if (terminated) {
        setRunFlag(kRunRequestItem, false);
        if (runFlagsParameter() < 0 || runFlagsParameter() >= kParamCount)
            return;
        std::lock_guard<std::mutex> lock(paramMutex);
        QVector<double> &minima = systemParam[runFlagsParameter()].itemmin;
        if (minima.size() > kTerminatedMarkerEntry)
            minima[kTerminatedMarkerEntry] = kTerminatedSetMarker;
    } else {
        // Ended on an error: not a completed pass, so nothing is chained.
        setRunFlag(kRunRequestItem, false);
    }
}

void GExecute::runMdiPass()
{
    if (machiningFileUnavailable.load()
        && (mdiNameIs(kSafeZProgram) || mdiNameIs(kReturnToBreakProgram) || mdiNameIs(kEndProgram))) {
        setRunFlag(kRunRequestItem, false);
        return;
    }
    setRunFlag(kRunParseModeItem, true);
    if (mdiNameIs(kReturnToBreakProgram) && runFlagOn(kResumeItem)) {
        PARSELIST record = breakRecord();
        if (!resumeFound && motionSetting(kResumeStartPointItem).toBool())
            takePausePosition(record.block);
        restoreBreakContext(record);
    } else if (mdiNameIs(kPauseProgram)) {
        PARSELIST record = breakRecord();
        const QVariant toolChange = ParamHandle(kToolChangerParam, 0).value();
        const QVariant tool = ParamHandle(kToolChangerParam, 1).value();
        if (toolChange.toInt() > 0 && tool.isValid()) {
            record.block.wordsBefore[WordT] = QVariant(tool.toInt());
            record.block.words[WordT] = QVariant(tool.toInt());
        }
        storeBreakRecord(record);
        restoreBreakPosition();
    }
    const int savedStartLine = motionSetting(kStartLineItem).toInt();
    const int savedRunStartLine = runStartLine;
    const bool savedResume = runFlagOn(kResumeItem);
    if (!mdiNameIs(kPauseProgram))
        pauseBeforeMdi = runFlagOn(kPauseItem);
    setRunFlag(kPauseItem, false);
    motionSetting(kStartLineItem).store(QVariant(0));
    runStartLine = 0;
    setRunFlag(kResumeItem, false);

    const QString name = text(kMdiFileParam);
    const QString joined = joinMdiPath(text(kLibraryPathParam), name);
    const QString program = QFileInfo(name).isFile() ? name : joined;
    if (program == joined && !insideApplicationFolder(joined)) {
        reportError(ErrorProgramFile, 0, -1, joined);
        runErrorStopped = true;
    } else {
        const bool returning = name == QLatin1String(kReturnToBreakProgram);
        startFile(returning ? joined : program, !returning);
        runProgram(program);
    }
    endMdiPass(savedStartLine, savedRunStartLine, savedResume);
}

// What follows a special program, by its name read again after the run.
void GExecute::endMdiPass(int savedStartLine, int savedRunStartLine, bool savedResume)
{
    const bool terminated = runFlagOn(kRunTerminatedItem) || runErrorStopped;
    const bool paused = !terminated && runFlagOn(kPauseItem);
    const bool normal = !terminated && !paused;
    const auto restoreLines = [&] {
        motionSetting(kStartLineItem).store(QVariant(savedStartLine));
        runStartLine = savedRunStartLine;
    };
    const auto chainPause = [&] {
        setMdiName(kPauseProgram);
        setRunFlag(kMdiItem, true);
        setRunFlag(kRunRequestItem, true);
    };
    const auto stopIdle = [&] {
        setRunFlag(kPauseItem, false);
        setRunFlag(kRunRequestItem, false);
    };

    if (mdiNameIs(kReturnToBreakProgram)) {
        motionSetting(kToolPathSaveItem).store(QVariant(false));
        restoreLines();
        if (normal) {
            setRunFlag(kMdiItem, false);
            setRunFlag(kResumeItem, savedResume);
            setRunFlag(kPauseItem, pauseBeforeMdi);
            setRunFlag(kRunRequestItem, true);
            if (motionSetting(kResumeStartPointItem).toBool() && resumeFound) {
                PARSELIST record = breakRecord();
                record.block = resumeBlock;
                storeBreakRecord(record);
            }
        } else if (paused) {
            chainPause();
            pauseBeforeMdi = true;
        } else {
            stopIdle();
        }
        if (!runFlagOn(kSimulationItem))
            startRunTimer();
    } else if (mdiNameIs(kSafeZProgram) || mdiNameIs(kEndProgram)) {
        const bool end = mdiNameIs(kEndProgram);
        if (normal && end) {
            setMdiName(kSafeZProgram);
            setRunFlag(kMdiItem, true);
            restoreLines();
            setRunFlag(kResumeItem, savedResume);
            setRunFlag(kRunRequestItem, true);
        } else if (normal && ParamHandle(kSequenceStateParam, kSequenceConfirmedItem).toBool()) {
            startSequence(savedStartLine, savedRunStartLine, savedResume);
        } else if (paused) {
            restoreLines();
            chainPause();
            pauseBeforeMdi = true;
        } else {
            restoreLines();
            stopIdle();
        }
    } else if (mdiNameIs(kPauseProgram)) {
        setRunFlag(kPauseItem, pauseBeforeMdi);
        setRunFlag(kRunRequestItem, false);
    } else if (paused) {
        chainPause();
    } else {
        setRunFlag(kPauseItem, pauseBeforeMdi);
        setRunFlag(kRunRequestItem, false);
    }
}

// After "safez.nc" with sequence machining confirmed: the machining program runs next with
// the lines of the current file-set entry, from a start line or from the machine position.
void GExecute::startSequence(int savedStartLine, int savedRunStartLine, bool savedResume)
{
    setRunFlag(kMdiItem, false);
    runStartLine = savedRunStartLine;
    setRunFlag(kResumeItem, savedResume);
    setRunFlag(kRunRequestItem, true);
    const int entry = ParamHandle(kSequenceStateParam, kSequenceEntryItem).toInt();
    if (entry >= 0 && entry < sequenceCount()) {
        const SEQUENCETEMPLATE sequence = ParamHandle(kMachiningSetParam, entry).value().value<SEQUENCETEMPLATE>();
        motionSetting(kStartLineItem).store(QVariant(sequence.startLine));
        motionSetting(kEndLineItem).store(QVariant(sequence.endLine));
    } else {
        motionSetting(kStartLineItem).store(QVariant(savedStartLine));
        motionSetting(kEndLineItem).store(QVariant(-1));
    }
    if (!runFlagOn(kStartAtPositionItem)) {
        const int startLine = motionSetting(kStartLineItem).toInt();
        motionSetting(kToolPathSaveItem).store(QVariant(startLine == 0));
        setRunFlag(kStartAtLineItem, startLine != 0);
        if (startLine != 0)
            readEnvCache(startLine);
    } else {
        const double x = ParamHandle(kCoordinatesParam, kMachineShownItem).toDouble();
        const double y = ParamHandle(kCoordinatesParam, kMachineShownItem + 1).toDouble();
        int first = -1;
        int last = -1;
        lookupLineGrid(float(x), float(y), &first, &last);
        if (first <= 0 || last <= 0) {
            setRunFlag(kPauseItem, false);
            setRunFlag(kRunRequestItem, false);
        } else {
            resumePoint[0] = x - motionSetting(kAxisCentreFirstItem).toDouble();
            resumePoint[1] = y - motionSetting(kAxisCentreFirstItem + 1).toDouble();
            runStartLine = first;
            resumeBestDistance = kStartSearchDistance;
            readEnvCache(first);
            motionSetting(kStartLineItem).store(QVariant(last));
            motionSetting(kToolPathSaveItem).store(QVariant(false));
            setRunFlag(kStartAtLineItem, true);
        }
        setRunFlag(kStartAtPositionItem, false);
    }
    ParamHandle(kMotionStatusParam, kRunTimeItem).store(QVariant(QTime(0, 0, 0, 0)));
    if (!runFlagOn(kSimulationItem))
        startRunTimer();
}

// The break record between the machining program and its converted form: each converted line
// ends in ";line,parse line,file position" of its source statement.
void GExecute::translateBreakRecord()
{
    QFile file(runFlag(kConvertedPathItem).toString());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QTextStream in(&file);
    in.setCodec("UTF-8");
    PARSELIST record = breakRecord();
    if (runFlagOn(kRunConvertedItem)) {
        record.block.fileLine = 1;
        while (!in.atEnd()) {
            const QString line = in.readLine();
            ++record.block.fileLine;
            const QString tail = line.section(QLatin1Char(';'), -1);
            if (tail.section(QLatin1Char(','), -1).toInt() == record.block.position)
                break;
        }
    } else {
        in.seek(record.block.position);
        const QString tail = in.readLine().section(QLatin1Char(';'), -1);
        record.block.line = tail.section(QLatin1Char(','), 0, 0).toInt();
        record.block.fileLine = tail.section(QLatin1Char(','), 1, 1).toInt();
    }
    storeBreakRecord(record);
    setRunFlag(kRunParseModeItem, true);
}

// Replaces the converted-line file; one that cannot be opened keeps the lines for later.
void GExecute::writeConvertedLineFile()
{
    convertedLineFile.setFileName(runFlag(kConvertedPathItem).toString());
    if (!convertedLineFile.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return;
    const bool bare = runFlagOn(kConvertedBareItem);
    QString title;
    QString description;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        title = systemParam[kConvertedTextsParam].title;
        description = systemParam[kConvertedTextsParam].description;
    }
    QTextStream out(&convertedLineFile);
    out.setCodec("UTF-8");
    if (!bare)
        out << title;
    for (const QString &line : convertedLines)
        out << line << '\n';
    if (!bare)
        out << description;
    out.flush();
    convertedLines.clear();
    convertedLineFile.close();
}
