// Subprogram and macro calls, returns and the local variables of call frames. The data of a
// pending call lives in the callee's index block, so a program has at most one pending call.
#include "interp/language/gcode_driver.h"
#include "interp/language/programindex.h"

#include <algorithm>

using namespace gcode;

namespace {

constexpr int kLocalVariableCount = 100;     // #0 to #99
constexpr int kLastSubprogramNumber = 9999;  // above: M, tool and special macros
constexpr int kM2Macro = 10002;
constexpr int kM30Macro = 10030;
constexpr int kM47Macro = 10047;
// The reference-return macros keep group 1: they run inside a canned cycle's block.
constexpr int kKeepMotionGroupMacros[] = {9028, 9029, 9053};

// Local variable of each address word of a G65 line, in the word order XYZABCIJKRLHPQDFSTUVWE.
constexpr int kMacroArgumentLocal[kAddressWordCount] = {
    24, 25, 26, 1, 2, 3, 9, 10, 11, 18, 12, 8, 16, 17, 4, 6, 19, 20, 21, 22, 23, 5};

bool restoredOnReturn(int group)
{
    return group != GroupToolLength && group != GroupRotation;
}

} // namespace

int gcode_driver::pushCallFrame(int callee, int caller, int limit, int count, qint64 returnPosition,
                                const qint32 *gCodes, const WordValue *words, int returnLine,
                                const QString &returnFile)
{
    ProgramBlockStruct *block = findBlock(callee);
    if (block == nullptr)
        return 0;
    block->callerProgram = caller;
    block->savedRepeatLimit = limit;
    block->savedRepeatCount = count;
    block->returnPosition = returnPosition;
    if (gCodes != nullptr)
        std::copy(gCodes + 1, gCodes + kGCodeGroupCount, block->savedGCodes);
    if (words != nullptr)
        std::copy(words, words + kAddressWordCount, block->savedWords);
    block->returnLine = returnLine;
    block->returnFile = returnFile.isEmpty() ? QByteArray() : returnFile.toLocal8Bit();
    return 1;
}

// Macros above 9999 are passed over while a start line is sought, in simulation and when
// only converting: they stand for machine actions. Subprograms are always called.
bool gcode_driver::macroCallAllowed(int program) const
{
    if (program <= kLastSubprogramNumber)
        return true;
    const int line = runFlagSet(kRunFlagParseMode) ? fileLineStart : mainLineStart;
    const int startLine = ParamHandle(kMotionParam, kStartLineItem).toInt();
    return !runFlagSet(kRunFlagStartAtLine) && line >= startLine - 1 && !runFlagSet(kRunFlagConvertOnly)
           && !runFlagSet(kRunFlagSimulation);
}

void gcode_driver::callSubprogram(int program, int limit, int count)
{
    if (!macroCallAllowed(program))
        return;
    const QString callingFile = currentFilePath();
    pushCallFrame(program, currentProgram, repeatLimit, repeatCount, position, gCodeCurrent, wordModal,
                  mainLine, callingFile);
    QString path;
    const qint64 target = findProgramBlock(program, path);
    if (target < 0) {
        reportError(ErrorProgramNotFound, mainLineStart, statementPosition, callingFile);
        return;
    }
    currentProgram = activeProgram = program;
    repeatLimit = limit;
    repeatCount = count;
    position = target;
    switchInputFile(path, target);
    inMainFile = mainFilePath() == currentFilePath();
    if (inMainFile)
        mainLine = programLine(program);
    if (std::find(std::begin(kKeepMotionGroupMacros), std::end(kKeepMotionGroupMacros), program)
        == std::end(kKeepMotionGroupMacros))
        gCodeCurrent[GroupMotion] = 0;
}

void gcode_driver::returnFromSubprogram()
{
    const int program = currentProgram;
    if (program == kM30Macro || program == kM2Macro
        || program == ParamHandle(kMotionParam, kMainProgramItem).toInt()) {
        scanner->seekTo(-1);
        scanner->resetPosition();
        return;
    }
    const ProgramBlockStruct *block = findBlock(program);
    if (block == nullptr) {
        reportError(ErrorNoCaller, mainLineStart, statementPosition, currentFilePath());
        scanner->seekTo(-1);
        scanner->resetPosition();
        return;
    }
    restoreModalCodes(program, gCodeCurrent);
    restoreModalWords(program, wordModal);
    const int result = executeStatement(StatementReturnRestore);
    // A pause or stop during the commit has ended the parse: it must not be moved on again.
    if (result != ResultDone && result != ResultDoneNoMotion)
        return;
    if (repeatCount < repeatLimit) {
        repeatSubprogram(program);
        return;
    }
    returnToCaller(*block);
    // Only a return gives control back: a repeat goes on in the subprogram itself.
    currentProgram = activeProgram = block->callerProgram;
}

void gcode_driver::repeatSubprogram(int program)
{
    ++repeatCount;
    QString path;
    position = findProgramBlock(program, path);
    switchInputFile(path, position);
    mainLine = programLine(program);
}

// M47's macro returns to the start of the caller's file: the caller runs again from there.
void gcode_driver::returnToCaller(const ProgramBlockStruct &block)
{
    const QString file = QString::fromLocal8Bit(block.returnFile);
    position = block.returnPosition;
    repeatLimit = block.savedRepeatLimit;
    repeatCount = block.savedRepeatCount;
    switchInputFile(file, position);
    inMainFile = mainFilePath() == file;
    if (inMainFile)
        mainLine = block.returnLine;
    if (block.programNumber != kM47Macro)
        return;
    ++repeatCount;
    ++restartCount;
    mainLineStart = mainLine = 0;
    position = statementPosition = 0;
    scanner->seekTo(0);
    scanner->resetPosition();
}

// Groups 8 (tool length) and 9 (rotation) stay as the subprogram left them.
int gcode_driver::restoreModalCodes(int program, qint32 *codes)
{
    const ProgramBlockStruct *block = findBlock(program);
    if (block == nullptr)
        return -1;
    for (int group = 1; group < kGCodeGroupCount; ++group)
        if (restoredOnReturn(group))
            codes[group] = block->savedGCodes[group - 1];
    return 1;
}

// The H word stays as the subprogram left it, with the length compensation it selects.
int gcode_driver::restoreModalWords(int program, WordValue *words)
{
    const ProgramBlockStruct *block = findBlock(program);
    if (block == nullptr)
        return -1;
    for (int word = 0; word < kAddressWordCount; ++word)
        if (word != WordH)
            words[word] = block->savedWords[word];
    return 1;
}

void gcode_driver::passMacroArguments(int program)
{
    for (int word = 0; word < kAddressWordCount; ++word) {
        if (macroArgGiven[word] != 1)
            continue;
        setProgramLocal(program, kMacroArgumentLocal[word], QVariant(macroArgValue[word]));
        macroArgGiven[word] = 0;
    }
}

ProgramBlockStruct *gcode_driver::findOrAddPlaceholder(int program)
{
    ProgramBlockStruct *block = findBlock(program);
    return block != nullptr ? block : addProgramBlock(program, 0, 0, QString());
}

void gcode_driver::setProgramLocal(int program, int index, const QVariant &value)
{
    const ProgramBlockStruct *block = findOrAddPlaceholder(program);
    if (block != nullptr && index >= 0 && index < kLocalVariableCount)
        setLocalVariable(block->frameHandle, index, value);
}

// A run reaching #99 is refused (first + count must stay at or below 99); a single local may be #99.
void gcode_driver::setProgramLocals(int program, int firstIndex, const QVariant *values, int count)
{
    const ProgramBlockStruct *block = findOrAddPlaceholder(program);
    if (block != nullptr && values != nullptr && count >= 0 && firstIndex >= 0 && firstIndex + count <= kLocalVariableCount - 1)
        setLocalVariables(block->frameHandle, firstIndex, values, count);
}

QVariant gcode_driver::getProgramLocal(int program, int index)
{
    const ProgramBlockStruct *block = findBlock(program);
    if (block == nullptr || index < 0 || index >= kLocalVariableCount)
        return QVariant();
    return getLocalVariable(block->frameHandle, index);
}
