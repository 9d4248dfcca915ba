// The statement actions of the grammar: index registration in index mode, block state and
// statement dispatch in execute mode.
#include "interp/language/gcode_driver.h"
#include "interp/language/gcode_expressions.h"

using namespace gcode;

namespace {

// Carries out what the grammar recognises, in two passes that share the same actions. In index
// mode (executeMode 0) lines are registered as program blocks and labels, and program numbers are
// tracked through call frames. In execute mode the word actions first collect the codes and values
// of a block in driver state, then the line action dispatches the statement, jumps or calls a
// subprogram. Lines of programs other than the active one are only reported as skipped. Helper
// values such as -1 for "no jump" link the value functions to the line action.
constexpr int kWordT = 17;
constexpr int kLoopLimit = 1000;
constexpr int kLoopLabelBase = 100000;
constexpr int kGCodeIntegerMask = 0xFFFF;

// Loop numbers beyond the table are not registered; their labels must still not overflow.
int loopLabel(int loop, int end)
{
    // Each loop owns two neighbouring labels, the even one for its start and the next for its end:
    // loop 3 has 100006 and 100007.
    return gcode_expr::clampToInt(double(kLoopLabelBase) + end + 2.0 * double(loop));
}

bool isMacroStruct(const QVariant &v) { return v.userType() == qMetaTypeId<MacroStruct>(); }

// The mark of a staged assignment: a QChar value whose upper bytes a real character never
// sets (QVariant zeroes its data before storing the 16 bits of one). A plain value, so the
// parser's value stack copies it as bytes.
constexpr qulonglong kStagedAssignmentMark = 0x5354414745000000ull;
bool isStagedAssignmentMark(const QVariant &v)
{
    // The type is checked first, then all 64 data bits, so an ordinary character value does not
    // match.
    return v.userType() == QMetaType::QChar && v.data_ptr().data.ull == kStagedAssignmentMark;
}
bool isSubCallStruct(const QVariant &v) { return v.userType() == qMetaTypeId<SubCallStruct>(); }

} // namespace

void gcode_driver::programLineAction(const QVariant &number)
{
    const int n = number.toInt();
    // The frame must be pushed before currentProgram changes, because it records the old value as
    // the caller. returnLineAction follows that link back.
    if (executeMode == 0) {
        addProgramBlock(n, statementPosition, mainLineStart, currentFilePath());
        pushCallFrame(n, currentProgram, 0, 0, 0, nullptr, nullptr, 0, QString());
        currentProgram = n;
    } else if (runFlagSet(kRunFlagParseMode)) {
        currentProgram = n;
        executeStatement(StatementProgramLine);
    }
}

void gcode_driver::returnLineAction()
{
    if (executeMode == 0) {
        // Steps back to the program that was current before this one was opened. With no such
        // frame the error is reported and the scanner is moved away from the text.
        currentProgram = findCallerFrame(currentProgram);
        if (currentProgram == -1) {
            reportError(ErrorNoCaller, mainLineStart, statementPosition, currentFilePath());
            scanner->seekTo(-1);
            scanner->resetPosition();
        }
        return;
    }
    if (currentProgram != activeProgram) {
        executeStatement(StatementSkipped);
        return;
    }
    // The return is done first, so the statement that follows already runs in the state it
    // restored.
    returnFromSubprogram();
    executeStatement(StatementAfterReturn);
}

void gcode_driver::statementLineAction(int kind, int label, const QVariant &value)
{
    if (executeMode == 0) {
        const QString path = currentFilePath();
        // In index mode the value of a WHILE or END line is its own loop label, or -1 when the
        // loop number was refused.
        const int loopLabel = kind == LineWhile || kind == LineEnd ? paramVariantToInt(value) : -1;
        // The start label points at the beginning of the WHILE statement, so a jump back from END
        // reads the condition again.
        if (kind == LineWhile && loopLabel != -1)
            addLabelCode(currentProgram, loopLabel, statementPosition, qint32(statementPosition),
                         mainLineStart, path);
        // The end label uses the current position instead of the statement start, so a loop that
        // is left does not land on its END line again.
        if (kind == LineEnd && loopLabel != -1)
            addLabelCode(currentProgram, loopLabel, position, qint32(position), mainLine, path);
        // A line is registered once as a whole: under its label if it has one, otherwise as a
        // plain block.
        if (label >= 0)
            addLabelCode(currentProgram, label, statementPosition, qint32(statementPosition),
                         mainLineStart, path);
        else
            addProgramBlock(currentProgram, statementPosition, mainLineStart, path);
        const bool stopCheck = kind == LineBlock || kind == LineLabelOnly || kind == LineDialog
                               || kind == LineDebug || kind == LineAssignment;
        if (stopCheck && runFlagSet(kRunFlagTerminated)) {
            scanner->seekTo(-1);
            scanner->resetPosition();
        }
        return;
    }
    if (currentProgram != activeProgram) {
        executeStatement(StatementSkipped);
        return;
    }
    switch (kind) {
    case LineBlock:
        classifyBlock();
        break;
    case LineLabelOnly:
        executeStatement(StatementSequenceNumber);
        break;
    case LineDialog:
        if (value.type() == QVariant::String) {
            statementArgs = QVariantList{value};
            executeStatement(StatementDialog);
        }
        break;
    case LineDebug:
        statementValue = value;
        executeStatement(StatementDebug);
        break;
    case LineAssignment:
        // The mark carries no data, so it counts only while something is staged. Clearing the flag
        // lets each staged assignment run once.
        if (isStagedAssignmentMark(value) && assignmentStaged) {
            assignmentStaged = false;
            statementTarget = stagedTarget;
            statementValue = stagedValue;
            executeStatement(StatementAssignment);
        } else if (isMacroStruct(value)) {
            const MacroStruct target = value.value<MacroStruct>();
            statementTarget = target.reference();
            statementValue = target.value;
            executeStatement(StatementAssignment);
        }
        break;
    case LineGoto:
        // -1 means the condition was false: no jump is made, but the statement is still executed.
        if (paramVariantToInt(value) != -1)
            jumpToLabel(paramVariantToInt(value));
        executeStatement(StatementGoto);
        break;
    case LineWhile:
        // In execute mode whileValue gives the end label when the condition is 0, and -1 to go on
        // into the body.
        if (paramVariantToInt(value) != -1)
            jumpToLoopEnd(paramVariantToInt(value));
        executeStatement(StatementWhile);
        break;
    case LineEnd:
        // Jumps back without a test of its own; the WHILE line decides whether another round runs.
        jumpToLoopStart(paramVariantToInt(value));
        executeStatement(StatementEnd);
        break;
    case LineCall:
    case LineCallWithArgs:
        executeStatement(kind == LineCall ? StatementCall : StatementMacroCall);
        // Arguments are handed over before the call, since they are meant for the program about to
        // start.
        if (isSubCallStruct(value)) {
            const SubCallStruct call = value.value<SubCallStruct>();
            if (kind == LineCallWithArgs)
                passMacroArguments(call.program);
            callSubprogram(call.program, call.repeatLimit, 1);
        }
        break;
    default:
        break;
    }
}

// Which statement type a block is, and which implicit macro it calls.
void gcode_driver::classifyBlock()
{
    // Makes the call only when executeStatement gives 0. Branches that do not use this helper call
    // the subprogram whatever the result is.
    const auto typeThenCall = [this](int type, int program) {
        if (executeStatement(type) == 0)
            callSubprogram(program, 1, 1);
    };
    // Group 0 is tested first and ends the classification, so other codes in the block do not
    // select a macro. In these tables -1 means that no code of the group was given.
    const int g0 = gCodeCurrent[0];
    if (g0 != -1) {
        // These codes map to 9000 plus the number, for example 28 to program 9028.
        if (g0 == 28 || g0 == 29 || g0 == 30 || g0 == 53)
            typeThenCall(StatementMacroBlock, 9000 + g0);
        else
            executeStatement(StatementBlock);
        return;
    }
    const int m0 = mCodeCurrent[0];
    if (m0 != -1) {
        // M47 calls its macro only while repeats remain; at the limit it is just executed as a
        // statement.
        if (m0 == 47 && repeatCount < repeatLimit) {
            executeStatement(StatementRepeatBelowLimit);
            callSubprogram(10047, 1, 1);
        } else if (m0 == 47) {
            executeStatement(StatementRepeatAtLimit);
        } else {
            executeStatement(StatementProgramFlowM);
            callSubprogram(10000 + m0, 1, 1);
        }
        return;
    }
    const int *m = mCodeCurrent;
    // The first match wins, in group order 1 to 4, so one block starts at most one of these
    // macros.
    if (m[1] != -1 && isMCodeMacro(m[1])) {
        typeThenCall(StatementMacroBlock, 10000 + m[1]);
    } else if (m[2] != -1 && isSpindleCodeMacro()) {
        typeThenCall(StatementMacroBlock, 10000 + m[2]);
    } else if (m[3] != -1 && isCoolantCodeMacro()) {
        executeStatement(StatementAuxMacroBlock);
        callSubprogram(10000 + m[3], 1, 1);
    } else if (m[4] != -1 && isLubricationCodeMacro()) {
        executeStatement(StatementAuxMacroBlock);
        callSubprogram(10000 + m[4], 1, 1);
    } else {
        // A code in any M group from 2 up keeps the G macro below from being chosen, even if that
        // code has no macro of its own.
        bool auxiliaryM = false;
        for (int group = 2; group < kMCodeGroupCount; ++group)
            auxiliaryM = auxiliaryM || m[group] != -1;
        const int g1 = gCodeCurrent[1];
        // The mask compares only the integer part of the encoded code. Numbers below 4 do not
        // reach the macro lookup.
        if (g1 != -1 && (g1 & kGCodeIntegerMask) >= 4 && !auxiliaryM && isGCodeMacro(g1))
            typeThenCall(StatementMacroBlock, 9000 + g1);
        else if (wordGiven[kWordT] != 0)
            typeThenCall(StatementMacroBlock, 20000);
        else
            executeStatement(StatementBlock);
    }
}

void gcode_driver::addressWordAction(int word, const QVariant &value)
{
    // The index is checked here because word addresses both arrays directly.
    if (!gcode_expr::executingActive(*this) || word < 0 || word >= kAddressWordCount)
        return;
    wordValue[word] = value;
    wordGiven[word] = 1;
}

// Codes outside the tables, negative ones included, are reported and never index them.
void gcode_driver::gWordAction(const QVariant &value)
{
    if (!gcode_expr::executingActive(*this))
        return;
    // The integer is only for the table lookup: 54.1 looks up entry 54. The encoding below starts
    // from the unrounded value.
    const int g = gcode_expr::toIntClamped(value);
    if (g < 0 || g >= kGCodeTableSize) {
        reportError(ErrorGCodeRange, mainLineStart, statementPosition, currentFilePath());
        return;
    }
    const int group = gCodeGroupTable[g];
    if (group < 0 || group >= kGCodeGroupCount) {
        reportError(ErrorGCodeGroup, mainLineStart, statementPosition, currentFilePath());
        return;
    }
    // One slot per group: a later code of the same group in the block replaces the earlier one.
    gCodeCurrent[group] = encodeGCodeNumber(paramVariantToDouble(value));
}

void gcode_driver::mWordAction(const QVariant &value)
{
    if (!gcode_expr::executingActive(*this))
        return;
    const int m = gcode_expr::toIntClamped(value);
    if (m < 0 || m >= kMCodeTableSize) {
        reportError(ErrorMCodeRange, mainLineStart, statementPosition, currentFilePath());
        return;
    }
    const int group = mCodeGroupTable[m];
    // Unlike a G code, an M code without a valid group is dropped without an error.
    if (group >= 0 && group < kMCodeGroupCount)
        mCodeCurrent[group] = m;
}

void gcode_driver::callArgumentAction(int word, const QVariant &value)
{
    if (!gcode_expr::executingActive(*this) || word < 0 || word >= kAddressWordCount)
        return;
    macroArgGiven[word] = 1;
    macroArgValue[word] = paramVariantToDouble(value);
}

QVariant gcode_driver::callValue(const QVariant &program, const QVariant &repeat)
{
    SubCallStruct call;
    call.program = paramVariantToInt(program);
    // A repeat count that is missing, zero or negative becomes 1, so a written call runs at least
    // once.
    call.repeatLimit = repeat.isValid() && paramVariantToInt(repeat) > 0 ? paramVariantToInt(repeat) : 1;
    return QVariant::fromValue(call);
}

QVariant gcode_driver::gotoValue(const QVariant &condition, int label)
{
    // An invalid condition means that none was written, which makes the jump unconditional.
    if (condition.isValid() && paramVariantToInt(condition) == 0)
        return QVariant(-1);
    return QVariant(label);
}

QVariant gcode_driver::whileValue(const QVariant &condition, int loop)
{
    // The label depends on the mode. Indexing loop 3 gives its own start label 100006; executing
    // it gives the end label 100007 if the condition is 0, otherwise -1.
    if (executeMode == 1)
        return QVariant(paramVariantToInt(condition) == 0 ? loopLabel(loop, 1) : -1);
    // The range is checked during indexing only; -1 then keeps the label from being registered.
    if (loop < 0 || loop >= kLoopLimit) {
        reportError(ErrorLoopNumber, mainLine, position, currentFilePath());
        return QVariant(-1);
    }
    return QVariant(loopLabel(loop, 0));
}

QVariant gcode_driver::endValue(int loop)
{
    // The mirror image of whileValue: execution gives the start label to jump back to, indexing
    // gives the end label to register.
    if (executeMode == 1)
        return QVariant(loopLabel(loop, 0));
    if (loop < 0 || loop >= kLoopLimit) {
        reportError(ErrorLoopNumber, mainLine, position, currentFilePath());
        return QVariant(-1);
    }
    return QVariant(loopLabel(loop, 1));
}

QVariant gcode_driver::stageAssignment(const MacroReference &target, const QVariant &value)
{
    // There is one slot, so staging again before the line action has run replaces the earlier
    // assignment.
    stagedTarget = target;
    stagedValue = value;
    assignmentStaged = true;
    // Constructing from a QChar sets the type first; the raw data is overwritten afterwards. A
    // QChar variant owns no heap data, so changing its bytes does not disturb its destruction.
    QVariant mark{QChar()};
    mark.data_ptr().data.ull = kStagedAssignmentMark;
    return mark;
}

QVariant gcode_driver::conditionalAssignment(const QVariant &condition, const QVariant &inner)
{
    if (!gcode_expr::executingActive(*this))
        return QVariant(-1);
    // The inner assignment was already built or staged when this runs. With a false condition its
    // value is dropped here, so the line action finds no mark or record and does not execute it.
    return paramVariantToInt(condition) != 0 ? inner : QVariant(-1);
}
