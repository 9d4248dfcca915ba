// Statement dispatch: one call per statement, then either the commit of the modal state (the
// parse goes on) or a stop that moves the scanner to the end of its input.
#include "interp/language/gcode_driver.h"
#include "interp/language/programindex.h"

#include <QVector>
#include <QtDebug>
#include <cstring>
#include <mutex>

using namespace gcode;

namespace {
const char kSingleStepForm[] = "/env/onestep.ui";

// The flags and settings that every statement reads, taken under one lock: the statement
// rate is bounded by these reads otherwise.
struct StatementFlags {
    bool parseMode;
    bool startAtLine;
    int startLine;
    int endLine;
};

// The statement's word rows: `words` the given value else the modal one, and (with `before`)
// `wordsBefore` the modal one. The modal rows go as whole rows (bytes while no cell holds a heap
// value), then the few given words over them.
void snapshotWordRows(WordValue *words, WordValue *before, const qint32 *given, const WordValue *value,
                      const WordValue *modal)
{
    WordValue::assignRow(words, modal, kAddressWordCount);
    for (int w = 0; w < kAddressWordCount; ++w) {
        if (given[w] == 1)
            words[w] = value[w];
    }
    if (before != nullptr)
        WordValue::assignRow(before, modal, kAddressWordCount);
}

} // namespace

int gcode_driver::executeStatement(int type)
{
    // One hold of the lock for the flags and the block record's settings.
    std::unique_lock<std::mutex> lock(paramMutex);
    StatementFlags flags;
    flags.parseMode = paramHandleBoolLocked(runFlag(kRunFlagParseMode));
    flags.startAtLine = paramHandleBoolLocked(runFlag(kRunFlagStartAtLine));
    flags.startLine = paramHandleIntLocked(motionSetting(kStartLineItem));
    flags.endLine = paramHandleIntLocked(motionSetting(kEndLineItem));
    const int line = flags.parseMode ? fileLineStart : mainLineStart;
    realRun = !flags.startAtLine && line >= flags.startLine - 1;
    // The scan records follow the statements that are skipped on the way to the start line.
    const bool recordScan = !realRun && !paramHandleBoolLocked(runFlag(kRunFlagMdi));
    if (flags.endLine > 0 && line > flags.endLine) {
        lock.unlock();
        return stopParse(ResultDone);
    }
    pastRunStartLine = runStartLine != 0 && line >= runStartLine - 1;
    // The planner's names for the same gate and start search.
    planningActive = realRun;
    resumeLine = runStartLine;
    resumeSearchActive = pastRunStartLine;
    snapshotBlockContextLocked(lock);
    if (lock.owns_lock())
        lock.unlock();
    if (recordScan) {
        scanLineRecord = currentBlock.line;
        scanPositionRecord = currentBlock.position;
    }
    return handleResult(filterResult(dispatchStatement(type)));
}

int gcode_driver::dispatchStatement(int type)
{
    switch (type) {
    case StatementBlock:
    case StatementAuxMacroBlock:
        return singleStepPoint(type, executeBlock(statement, mainLineStart, statementPosition));
    case StatementMacroBlock:
        return runMacroBlock();
    case StatementAssignment:
        return singleStepPoint(type, setVariable(statementTarget, QVariant(statementValue)));
    case StatementDialog:
        return singleStepPoint(type, showDialog(statementArgs.value(0).toString()));
    case StatementDebug:
        return singleStepPoint(type, setDebugValue(QVariant(statementValue)));
    default:
        return singleStepPoint(type, ResultDone);
    }
}

// A block followed by a macro call: the executor names the program whose locals receive its
// values; a program the index does not hold is error 2 and the statement counts as done.
int gcode_driver::runMacroBlock()
{
    QVariantList values;
    int program = -1;
    int count = 0;
    int firstIndex = 0;
    const int result = executeMacroBlock(statement, values, program, count, firstIndex);
    if (program == -1)
        return result;
    if (findBlock(program) == nullptr) {
        reportError(ErrorProgramNotFound, mainLineStart, statementPosition, currentFilePath());
        return ResultDoneNoMotion;
    }
    const QVector<QVariant> array = values.toVector();
    setProgramLocals(program, firstIndex, array.constData(), qMin(count, array.size()));
    return result;
}

// Shows the single-step form once per line of the main program file of the machine
// interpreter; the form's answer replaces the statement's result.
int gcode_driver::singleStepPoint(int type, int result)
{
    if (interpreterNumber() != 0 || currentBlock.subFile)
        return result;
    bool mdi = false;
    bool singleStep = false;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        mdi = paramHandleBoolLocked(runFlag(kRunFlagMdi));
        singleStep = paramHandleBoolLocked(motionSetting(kSingleStepItem));
    }
    if (mdi || !singleStep)
        return result;
    const int stepLine = type == StatementGoto ? mainLine : currentBlock.line - 1;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        qint32 &lastStepLine = systemParam[kProgramLineParam].channel;
        if (lastStepLine == stepLine)
            return result;
        lastStepLine = stepLine;
    }
    ParamHandle(kStepTypeParam, kStepTypeItem).store(QVariant(type));
    return showDialog(QString::fromLatin1(kSingleStepForm));
}

int gcode_driver::handleResult(int result)
{
    const auto report = [this](int code) {
        reportError(code, mainLineStart, statementPosition, currentFilePath());
    };
    bool paused;
    bool terminated;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        paused = paramHandleBoolLocked(runFlag(kRunFlagPaused));
        terminated = paramHandleBoolLocked(runFlag(kRunFlagTerminated));
    }
    if (paused) {
        if (!terminated)
            return stopParse(ResultPaused);
        report(ResultTerminated);
        return stopParse(ResultTerminated);
    }
    if (terminated) {
        report(ResultTerminated);
        return stopParse(ResultTerminated);
    }
    if (result == ResultDone || result == ResultDoneNoMotion) {
        commitBlockState();
        return result;
    }
    if (result != ResultPaused && result != ResultStopped)
        report(result);
    return stopParse(result);
}

int gcode_driver::stopParse(int result)
{
    scanner->seekTo(-1);
    scanner->resetPosition();
    motionSetting(kToolPathSaveItem).store(QVariant(false));
    return result;
}

bool gcode_driver::runFlagSet(int item) const
{
    return runFlagOn(item);
}

// A block read from another file records where the run goes on in the main program file:
// the return address of the outermost pending call made from it, found by walking the
// callers. A chain that ends before the main file (or runs in a circle) leaves the fields
// as the previous statement set them.
void gcode_driver::recordMainFileReturn(PARSEBLOCK &block)
{
    const QString mainFile = mainFilePath();
    int steps = 0;
    for (const ProgramBlockStruct *node = programIndex.head; node != nullptr; node = node->next)
        ++steps;
    int program = currentProgram;
    for (; steps > 0; --steps) {
        const ProgramBlockStruct *caller = findBlock(program);
        if (caller == nullptr)
            return;
        if (!caller->returnFile.isNull() && QString::fromLocal8Bit(caller->returnFile) == mainFile) {
            block.mainPosition = qint32(caller->returnPosition);
            block.mainLine = caller->returnLine + 1;
            return;
        }
        program = caller->callerProgram;
    }
}

// Fills the block record of the statement. A block read from another file than the main
// program keeps the previous statement's main-file fields.
void gcode_driver::snapshotBlockContext()
{
    std::unique_lock<std::mutex> lock(paramMutex);
    snapshotBlockContextLocked(lock);
}

void gcode_driver::snapshotBlockContextLocked(std::unique_lock<std::mutex> &paramLock)
{
    PARSEBLOCK &block = currentBlock;
    block.subFile = !inMainFile;
    // A block from another file keeps the previous statement's modal row.
    snapshotWordRows(block.words, block.subFile ? nullptr : block.wordsBefore, wordGiven, wordValue, wordModal);
    for (int group = 0; group < kMCodeGroupCount; ++group)
        block.mCodes[group] = mCodeCurrent[group] != -1 ? mCodeCurrent[group] : mCodePrevious[group];
    block.outputMask = 0;
    block.outputBits = 0;
    const bool defaultSpindleSpeed = paramHandleBoolLocked(motionSetting(kSpindleSpeedSourceItem));
    block.spindleSpeed = defaultSpindleSpeed ? paramHandleDoubleLocked(motionSetting(kDefaultSpindleSpeedItem))
                                             : wordModal[WordS].toDouble();
    if (block.subFile) {
        // The walk reads the main file's record through the table's own lock.
        paramLock.unlock();
        recordMainFileReturn(block);
        return;
    }
    block.fileLine = fileLine;
    std::copy(std::begin(gCodePrevious), std::end(gCodePrevious), std::begin(block.gCodesBefore));
    block.plane = gCodeCurrent[GroupPlane] - 17;
    std::copy(std::begin(gCodeCurrent), std::end(gCodeCurrent), std::begin(block.gCodes));
    updateProgramPositionLocked();
    block.blockProgram = activeProgram;
    block.readProgram = currentProgram;
    block.repeatLimit = repeatLimit;
    block.repeatCount = repeatCount;
    std::copy(std::begin(programPosition), std::end(programPosition), std::begin(block.blockPosition));
    block.line = mainLineStart + 1;
    block.position = qint32(statementPosition);
}
