// Programs parsed against a driver that records what the grammar's actions hand it.
#include "interp/language/gcode_expressions.h"

#include "support/languagetestsupport.h"
#include "support/testsupport.h"

#include <QStringList>
#include <mutex>
#include <gtest/gtest.h>

using namespace gcode;

namespace {

// One executed statement as it stood when the driver was called. It is a copy, because a test
// looks at the statements only after the whole text has been parsed, when the driver's own block
// state has moved on.
struct Recorded {
    int type;
    // Indexed by slot of gCodeCurrent, not by position in the line; mCodes follows mCodeCurrent in
    // the same way. G1 is found at gCodes[1] and M3 at mCodes[2].
    QVector<int> gCodes;
    QVector<int> mCodes;
    QString words;  // "X=10 Y=2"
};

// Stands in for the interpreter: flow control is written down as text and not carried out. After
// "goto 20" the parser simply goes on with the next line, so one text can exercise many statements
// in order.
class RecordingDriver : public gcode_driver {
public:
    QVector<Recorded> statements;
    QStringList calls;      // "call 100 x3", "args 9010", "goto 20", "loopEnd 100003"
    QStringList index;      // index-mode registrations
    // Both the store that expressions read from and the place where results land. Tests may fill
    // it before run() to give a condition its operands. The key is the number alone, so #5 and ^5
    // share an entry.
    QMap<int, QVariant> variables;
    // One entry for each executed assignment, in order. It keeps the kind, attribute and item
    // index of the target, which the variables map cannot show.
    QList<MacroStruct> assignments;
    int callerOf = 0;

    // Copies codes and words into a Recorded, applies an assignment to the variables map, and only
    // then commits the block.
    int executeStatement(int type) override
    {
        Recorded r{type, {}, {}, {}};
        for (int g : gCodeCurrent)
            r.gCodes << g;
        for (int m : mCodeCurrent)
            r.mCodes << m;
        QStringList words;
        for (int i = 0; i < kAddressWordCount; ++i)
            if (wordGiven[i])
                words << QStringLiteral("%1=%2").arg(kAddressWordLetters[i]).arg(wordValue[i].toString());
        r.words = words.join(' ');
        statements << r;
        if (type == StatementAssignment) {
            MacroStruct m;
            m.kind = statementTarget.kind;
            m.number = statementTarget.number;
            m.attribute = statementTarget.attribute;
            m.itemIndex = statementTarget.itemIndex;
            m.value = statementValue;
            assignments << m;
            // A later assignment in the same text can read this value back through getVariable, as
            // "#9 = #1 + ^5" does.
            variables[statementTarget.number] = statementValue;
        }
        // Has to stay last: the codes, words, target and value above are read as the grammar left
        // them for this statement.
        commitBlockState();
        return 0;
    }
    // An unknown number still returns 0 and leaves value as the caller passed it, so reading an
    // unset variable is no error here.
    int getVariable(const MacroReference &source, QVariant &value) override
    {
        if (variables.contains(source.number))
            value = variables.value(source.number);
        return 0;
    }
    int setVariable(const MacroReference &target, const QVariant &value) override
    {
        variables[target.number] = value;
        return 0;
    }
    void callSubprogram(int program, int limit, int) override
    {
        // The limit is the repeat count the grammar worked out: L3 is recorded as x3, while L0 and
        // a missing L are both recorded as x1.
        calls << QStringLiteral("call %1 x%2").arg(program).arg(limit);
    }
    void passMacroArguments(int program) override
    {
        QStringList given;
        for (int i = 0; i < kAddressWordCount; ++i)
            if (macroArgGiven[i])
                given << QStringLiteral("%1=%2").arg(kAddressWordLetters[i]).arg(macroArgValue[i]);
        // Without this reset the A and B of "G65 P9010 A1 B2" would show up again in the later
        // "M98 P100 X5", which must record X=5 alone.
        std::fill(std::begin(macroArgGiven), std::end(macroArgGiven), 0);
        calls << QStringLiteral("args %1 %2").arg(program).arg(given.join(' '));
    }
    void returnFromSubprogram() override { calls << QStringLiteral("return"); }
    void jumpToLabel(int label) override { calls << QStringLiteral("goto %1").arg(label); }
    void jumpToLoopEnd(int label) override { calls << QStringLiteral("loopEnd %1").arg(label); }
    void jumpToLoopStart(int label) override { calls << QStringLiteral("loopStart %1").arg(label); }
    ProgramBlockStruct *addProgramBlock(int number, qint64, int line, const QString &) override
    {
        index << QStringLiteral("block %1 line %2").arg(number).arg(line);
        // No block object exists in these tests; the parser gets null back and has to carry on
        // indexing.
        return nullptr;
    }
    void addLabelCode(int program, int number, qint64, qint32, int line, const QString &) override
    {
        index << QStringLiteral("label %1:%2 line %3").arg(program).arg(number).arg(line);
    }
    int findCallerFrame(int) override { return callerOf; }

    QVector<int> types() const
    {
        QVector<int> t;
        for (const Recorded &r : statements)
            t << r.type;
        return t;
    }
};

class Grammar : public ::testing::Test {
protected:
    vornvtest::TempAppFolder folder;
    RecordingDriver driver;

    // Parses text from a file and returns the parser's result: 0 when the text was accepted, 1
    // after a syntax error, 2 when the parser stack ran out. Mode 1 executes statements, mode 0
    // only indexes. Recorded statements, calls and variables are not cleared, so they add up over
    // several runs within a test.
    int run(const QByteArray &text, int mode = 1)
    {
        driver.executeMode = mode;
        driver.clearLastErrorCode();
        // Line counters and positions belong to the driver and outlive a parse. Starting from 0
        // makes the line numbers expected by the tests zero-based in each run.
        driver.mainLine = driver.mainLineStart = driver.fileLine = driver.fileLineStart = 0;
        driver.position = driver.statementPosition = 0;
        return driver.parseFile(folder.writeFile("p.nc", text), 0);
    }
};

TEST_F(Grammar, BlocksCarryTheirWordsAndCodes)
{
    // Three of the seven lines carry refused codes only, and G200 stands beside a good word, yet
    // the result is 0: a refused code does not end the parse, and each line still yields a
    // statement.
    ASSERT_EQ(run("G1 X10 Y[1+2] F500\nG200 X1\nG5\nM10000\nG-1 M-3\nM3 S100\nT2\n"), 0);
    ASSERT_EQ(driver.statements.size(), 7);
    const Recorded &first = driver.statements[0];
    EXPECT_EQ(first.type, StatementBlock);
    EXPECT_EQ(first.gCodes[1], 1);
    EXPECT_EQ(first.words, QStringLiteral("X=10 Y=3 F=500"));
    // G200 and G5 are refused; the block runs without them.
    EXPECT_EQ(driver.statements[1].words, QStringLiteral("X=1"));
    // Negative codes never index the group tables: they are reported as out of range.
    EXPECT_EQ(driver.statements[4].type, StatementBlock);
    EXPECT_EQ(driver.statements[5].mCodes[2], 3);
    EXPECT_EQ(driver.statements[5].type, StatementMacroBlock);  // spindle macro
    EXPECT_EQ(driver.statements[6].type, StatementMacroBlock);  // T word
    // M3 and the T word are handed on as subprogram calls, with the numbers 10003 and 20000, and
    // run once each.
    EXPECT_TRUE(driver.calls.contains(QStringLiteral("call 10003 x1")));
    EXPECT_TRUE(driver.calls.contains(QStringLiteral("call 20000 x1")));
}

// A refused code or a division by zero is reported through lastErrorCode while run() still returns
// 0, unlike a syntax error. G200 and G-1 fail the range check; G5 gets a different code, the group
// error.
TEST_F(Grammar, RefusedCodesReportTheirErrors)
{
    struct Case {
        const char *text;
        int code;
    } cases[] = {
        {"G200 X1\n", ErrorGCodeRange}, {"G5\n", ErrorGCodeGroup}, {"M10000\n", ErrorMCodeRange},
        {"G-1\n", ErrorGCodeRange}, {"M-3\n", ErrorMCodeRange}, {"#1 = 10 / 0\n", ErrorDivisionByZero},
        {"#1 = MOD[7, 0]\n", ErrorDivisionByZero},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(c.text), 0);
        EXPECT_EQ(driver.lastErrorCode, c.code);
    }
}

// One assignment per line, so line n of the text is assignments[n - 1]. Later lines use the
// results of earlier ones, and their order matters.
TEST_F(Grammar, ExpressionsEvaluateThroughAssignments)
{
    ASSERT_EQ(run("#1 = 1 + 2 * 3\n#2 = 1 - 2 - 3\n#3 = - 2 * 3\n#4 = ROUND[3.14159, 3]\n"
                  "#5 = FUP[2]\n#6 = \"Axis\" + 1.5\n#7 = 2 << 1 EQ 4\n^8 = 1\n"
                  "#[#1 + 2] item[3] = 2\n#9 = #1 + ^5\n#10 = #300 title\n"),
              0);
    EXPECT_EQ(driver.variables[1], QVariant(7.0));
    // Subtraction groups from the left: (1 - 2) - 3 is -4, where grouping from the right would
    // give 2.
    EXPECT_EQ(driver.variables[2], QVariant(-4.0));
    EXPECT_EQ(driver.variables[3], QVariant(-6.0));
    // A second argument of 3 leaves two decimals: 3.14159 becomes 3.14, not 3.142.
    EXPECT_DOUBLE_EQ(driver.variables[4].toDouble(), 3.14);
    // FUP moves a whole number up as well, so 2 gives 3.
    EXPECT_EQ(driver.variables[5], QVariant(3.0));
    // A number joined to a string is written with three decimals, hence 1.500.
    EXPECT_EQ(driver.variables[6], QVariant(QStringLiteral("Axis1.500")));
    // The shift binds tighter than EQ: 2 << 1 is 4, and 4 EQ 4 is true.
    EXPECT_EQ(driver.variables[7], QVariant(true));
    const MacroStruct &caret = driver.assignments[7];
    // Kind 1 marks a target written with ^.
    EXPECT_EQ(caret.kind, 1);
    const MacroStruct &item = driver.assignments[8];
    // The target number is itself an expression: #1 is 7, and 7 + 2 gives 9. The next line then
    // writes #9 again, which is why the map ends with 10 and not 2.
    EXPECT_EQ(item.number, 9);
    EXPECT_EQ(item.attribute, 13);
    EXPECT_EQ(item.itemIndex, 3);
    EXPECT_EQ(driver.variables[9], QVariant(10.0));  // ^5 reads #5, 3.0
}

// #1 is never set, and the expected calls show it comparing equal to 0: GOTO 30 is taken, GOTO 40
// is not, and the WHILE condition holds, so no loopEnd is recorded.
TEST_F(Grammar, FlowControlCallsAndLabels)
{
    ASSERT_EQ(run("N10 GOTO 20\nIF [#1 EQ 0] GOTO 30\nIF [#1 EQ 1] GOTO 40\nWHILE [#1 LT 3] DO 1\n"
                  "END 1\nM98 P100 L3\nM98 P100 3\nM98 P100 L0\nG65 P9010 A1 B2\nM98 P100 X5\n"
                  "N5\nM99\n"),
              0);
    // For a call with arguments, "args" comes before "call", so the arguments are in place when
    // the program is entered. "M98 P100 3" means the same as L3.
    EXPECT_EQ(driver.calls,
              QStringList({"goto 20", "goto 30", "loopStart 100002", "call 100 x3", "call 100 x3",
                           "call 100 x1", "args 9010 A=1 B=2", "call 9010 x1", "args 100 X=5",
                           "call 100 x1", "return"}));
    // There are three StatementGoto entries but only two jumps in calls: the IF whose condition is
    // false is still executed as a statement. An M98 with an address word, such as X5, counts as a
    // macro call.
    EXPECT_EQ(driver.types(), QVector<int>({StatementGoto, StatementGoto, StatementGoto,
                                            StatementWhile, StatementEnd, StatementCall,
                                            StatementCall, StatementCall, StatementMacroCall,
                                            StatementMacroCall, StatementSequenceNumber,
                                            StatementAfterReturn}));
}

TEST_F(Grammar, IndexModeRegistersProgramsLabelsAndLoopPoints)
{
    driver.callerOf = 0;
    ASSERT_EQ(run("O100\nN10 G1 X1\nWHILE [#1 LT 3] DO 1\nEND 1\nM99\nWHILE [1] DO 1000\n", 0), 0);
    EXPECT_EQ(driver.index,
              QStringList({"block 100 line 0", "label 100:10 line 1", "label 100:100002 line 2",
                           "block 100 line 2", "label 100:100003 line 4", "block 100 line 3",
                           "block 0 line 5"}));
    EXPECT_EQ(driver.lastErrorCode, ErrorLoopNumber);  // DO 1000 registers no loop point
    EXPECT_EQ(driver.currentProgram, 0);
    EXPECT_TRUE(driver.statements.isEmpty());
}

TEST_F(Grammar, StatementsOfAnotherProgramAreSkipped)
{
    // The text has no O number and so does not belong to program 5. Its lines are still parsed and
    // reported, but as StatementSkipped, with no words and no assignment.
    driver.activeProgram = 5;
    ASSERT_EQ(run("G1 X1\n#1 = 2\n"), 0);
    EXPECT_EQ(driver.types(), QVector<int>({StatementSkipped, StatementSkipped}));
    EXPECT_TRUE(driver.variables.isEmpty());
    EXPECT_TRUE(driver.statements[0].words.isEmpty());
}

TEST_F(Grammar, ConditionalAssignmentAndHostCallsRunWhateverTheCondition)
{
    driver.variables[1] = 1;
    ASSERT_EQ(run("IF [#1 EQ 0] THEN #2 = 5\nIF [#1 EQ 1] THEN #3 = 6\nMarcoDialog 5\n"
                  "MarcoDialog \"a.ui\"\nDebug 4\n"),
              0);
    EXPECT_FALSE(driver.variables.contains(2));
    EXPECT_EQ(driver.variables[3], QVariant(6));
    // Five lines give three statements: the IF whose condition is false gives none, and the two
    // MarcoDialog lines give one between them.
    EXPECT_EQ(driver.types(), QVector<int>({StatementAssignment, StatementDialog, StatementDebug}));
    // Debug 4 ran afterwards, yet the list still holds the dialog's string.
    EXPECT_EQ(driver.statementArgs, QVariantList({QStringLiteral("a.ui")}));
}

// An assignment that did not run (its condition false) is never run by a later line whose value
// is not an assignment, and each assignment runs with its own target and value.
TEST_F(Grammar, AssignmentsRunOnceWithTheirOwnTargetAndValue)
{
    ASSERT_EQ(run("IF [0] THEN #2 = 5\n7\n\"x\"\nN3 #4 = \"t\"\nIF [1] THEN ^5 = 6\n#[2 + 4] = #4\n"), 0);
    EXPECT_FALSE(driver.variables.contains(2));
    EXPECT_EQ(driver.types(), QVector<int>({StatementAssignment, StatementAssignment, StatementAssignment}));
    ASSERT_EQ(driver.assignments.size(), 3);
    EXPECT_EQ(driver.assignments[0].number, 4);
    EXPECT_EQ(driver.assignments[0].value, QVariant(QStringLiteral("t")));
    EXPECT_EQ(driver.assignments[1].kind, 1);
    EXPECT_EQ(driver.assignments[1].number, 5);
    EXPECT_EQ(driver.assignments[1].value, QVariant(6));
    EXPECT_EQ(driver.assignments[2].number, 6);
    // The value is read back from #4, which the fourth line set, and the target 2 + 4 is worked
    // out to 6.
    EXPECT_EQ(driver.assignments[2].value, QVariant(QStringLiteral("t")));
}

TEST_F(Grammar, RejectedLinesGiveSyntaxErrorAtTheirLine)
{
    // Lines count from 0, so an error in the second line is reported as 1. A call after an axis
    // word, a sequence number before M99 and blanks before N are all refused.
    struct Case {
        const char *text;
        int line;
    } cases[] = {
        {"G1 X1\nG1 X10 M98 P100\n", 1},
        {"G1 X1\nN10 M99\n", 1},
        {"G1\n  N10 G1 X1\n", 1},
        {"#1 = [1 + 2\n", 1},  // found at the line end, which already counts the next line
        {"#1 = 1 + 2]\n", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(run(c.text), 1);
        EXPECT_EQ(driver.lastErrorCode, ErrorSyntax);
        EXPECT_EQ(driver.lastErrorLine, c.line);
    }
}

TEST_F(Grammar, GeometricStatementsWriteTheirResultsToVariables)
{
    constexpr int kPoints = 8712;
    langtest::ParamRecordGuard guard(kPoints);
    {
        // The lock is confined to this scope, so the parser does not run while the test holds
        // paramMutex.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kPoints].item = {0.0, 0.0, 2.0, 0.0, 2.0, 2.0, 0.0, 2.0};
    }
    ASSERT_EQ(run("#1 = CircleByThreePt[0, 0, 0, 1, 1, 2, 0, 20, 21]\n"
                  "#2 = getGravityPoint[8712, 22, 23]\n"
                  "#3 = shrinkQuad[0, 0, 1, 0, 1, 1, 0, 1, 0.1, 30, 31, 32, 33, 34, 35, 36, 37, 0]\n"),
              0);
    // The points (0, 0), (1, 1) and (2, 0) lie on a circle of radius 1 around (1, 0), which goes
    // to #20 and #21.
    EXPECT_NEAR(driver.variables[20].toDouble(), 1.0, 1e-12);
    EXPECT_NEAR(driver.variables[21].toDouble(), 0.0, 1e-12);
    // The corners stored above form a 2 x 2 square, whose centre is (1, 1).
    EXPECT_NEAR(driver.variables[22].toDouble(), 1.0, 1e-12);
    EXPECT_NEAR(driver.variables[23].toDouble(), 1.0, 1e-12);
    // Each side of the unit square moves in by 0.1: the first corner becomes (0.1, 0.1), and #37
    // is the y of the last corner, 1 - 0.1.
    EXPECT_NEAR(driver.variables[30].toDouble(), 0.1, 1e-12);
    EXPECT_NEAR(driver.variables[37].toDouble(), 0.9, 1e-12);
    // The assigned variable gets 0; the geometry itself arrives only in the variables named by the
    // arguments.
    EXPECT_EQ(driver.variables[1], QVariant(0));
    // In index mode nothing is called.
    driver.variables.clear();
    ASSERT_EQ(run("#2 = getGravityPoint[8712, 22, 23]\n", 0), 0);
    EXPECT_TRUE(driver.variables.isEmpty());
}

TEST_F(Grammar, DeepNestingExhaustsTheFixedStack)
{
    const QByteArray deep = "#1 = " + QByteArray(300, '[') + "1" + QByteArray(300, ']') + "\n";
    // 300 open brackets exceed the stack, and this gives result 2, apart from the 1 of a syntax
    // error. 60 still fit, and the same driver parses them after the failure.
    EXPECT_EQ(run(deep), 2);
    EXPECT_EQ(driver.lastErrorCode, ErrorParserStack);
    const QByteArray fits = "#1 = " + QByteArray(60, '[') + "1" + QByteArray(60, ']') + "\n";
    EXPECT_EQ(run(fits), 0);
    EXPECT_EQ(driver.variables[1], QVariant(1.0));
}

} // namespace
