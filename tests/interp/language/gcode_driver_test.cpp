// Statement dispatch: result handling, commit of the modal state, the end line, the single
// step, and the formats of the error reporter.
#include "support/languagetestsupport.h"
#include "param/paramnumbers.h"

#include "interp/language/gcode_tokens.h"

#include <gtest/gtest.h>
#include <mutex>

using namespace gcode;

namespace {

constexpr int kRunFlagsParam = 8700;  // scratch record standing in for the run-flag block

// A driver whose block executor and dialog answer what the test asks.
class ScriptedDriver : public gcode_driver {
public:
    // An executor result of 0 counts as success, so a test that sets nothing gets a block that
    // commits.
    int blockResult = 0;
    int dialogResult = 0;
    int blockCalls = 0;
    QStringList dialogs;

    // The block's three arguments are ignored. Counting calls is what tells a skipped statement
    // from an executed one, since both can end in result 0.
    int executeBlock(BlockStatementStruct &, qint32, qint64) override
    {
        ++blockCalls;
        return blockResult;
    }
    // The path is recorded before the answer is given, so the size of the list is the number of
    // forms shown, whatever the operator's answer was.
    int showDialog(const QString &path) override
    {
        dialogs << path;
        return dialogResult;
    }
};

// The first interpreter object of the process is number 0, the machine interpreter: only it
// shows the single-step form. It is built during static initialisation and kept.
ScriptedDriver *const machineDriver = new ScriptedDriver;

// The constructor puts known values into six shared parameter records. A test then calls prepare()
// to bind a driver to them and open a program, changes single items through setFlag() and
// setMotion(), runs one statement, and looks at the driver, the records and, through
// parseStopped(), the scanner. Tests that need neither records nor input skip prepare().
class DriverDispatch : public ::testing::Test {
protected:
    DriverDispatch()
        : guards{langtest::ParamRecordGuard(kRunFlagsParam), langtest::ParamRecordGuard(kMotionParam),
                 langtest::ParamRecordGuard(kErrorTextParam), langtest::ParamRecordGuard(kLastErrorParam),
                 langtest::ParamRecordGuard(kProgramLineParam), langtest::ParamRecordGuard(kStepTypeParam)}
    {
        // The table is written directly here, so the lock is held to the end of the constructor.
        // It is free again before a test goes through ParamHandle.
        std::lock_guard<std::mutex> lock(paramMutex);
        // With all 23 flags off a run is neither paused nor terminated until a test says so.
        systemParam[kRunFlagsParam].item = QVector<QVariant>(23, QVariant(false));
        systemParam[kMotionParam].item = QVector<QVariant>(80, QVariant(0));
        QVector<QVariant> texts(90, QVariant(QStringLiteral("T")));
        texts[9] = QVariant(QString());
        systemParam[kErrorTextParam].item = texts;
        // "old" and 7 are markers: finding them later proves that the last-error record was not
        // written.
        systemParam[kLastErrorParam].value = QVariant(QStringLiteral("old"));
        systemParam[kLastErrorParam].item = {QVariant(QStringLiteral("old")), QVariant(7)};
        systemParam[kProgramLineParam].channel = -100;
        systemParam[kStepTypeParam].item = QVector<QVariant>(2, QVariant(0));
    }


    // The records are bound first, then the file name is stored, since ResultHandlingTable expects
    // "a.nc" back in lastErrorFile. The scan must be started too, because parseStopped() reads
    // tokens from the driver's scanner.
    void prepare(ScriptedDriver &driver, const QString &program)
    {
        driver.bindPlannerSettings(kRunFlagsParam);
        driver.bindFileRecords(8600);
        ParamHandle(8601).store(QVariant(QStringLiteral("a.nc")));
        langtest::startScan(driver, program);
        // Starts switched on, so that a stopped statement can be seen to switch it off.
        setMotion(kToolPathSaveItem, true);
    }
    static void setFlag(int item, bool on) { ParamHandle(kRunFlagsParam, item).store(QVariant(on)); }
    static void setMotion(int item, const QVariant &v) { ParamHandle(330, item).store(v); }
    static QString lastError() { return ParamHandle(kLastErrorParam).toString(); }

    // Whether the driver stopped the parse: the scanner then gives one line end and the end.
    static bool parseStopped(gcode_driver &driver)
    {
        QVariant value;
        // Each check consumes a token, so this is asked once per statement, and a test that goes
        // on afterwards must call seekTo(0). The position is compared only after yylex() has
        // returned, as the || evaluates from left to right.
        if (driver.scanner->yylex(&value, &driver) != gcode_token::LineEnd || driver.position != -1)
            return false;
        return driver.scanner->yylex(&value, &driver) == gcode_token::EndOfInput;
    }

    // One guard for each record the constructor fills. Members are initialised before the
    // constructor body runs, so every guard exists before its record is changed.
    langtest::ParamRecordGuard guards[6];
};

// The first three values are the input: what the executor returns and which run flags are on. The
// rest is the outcome. "committed" stands for four things at once: the X word became modal, the
// group 0 code was cleared, the parse goes on, and the tool path item stays on.
struct ResultRow {
    const char *name;
    int blockResult;
    bool paused;
    bool terminated;
    int expectedResult;
    bool committed;
    int reportedCode;  // 0: nothing reported
};

// Results 0 and -1 commit. -2 and -3 stop the parse without a report, while anything below -3 or
// above 0 stops it with one. A run flag overrides a result of 0: pause gives -2, terminate gives
// 41, and terminate wins when both are on.
const ResultRow kResultRows[] = {
    {"DoneCommits", 0, false, false, 0, true, 0},
    {"NoMotionCommits", -1, false, false, -1, true, 0},
    {"PausedResultStopsSilently", -2, false, false, -2, false, 0},
    {"StoppedResultStopsSilently", -3, false, false, -3, false, 0},
    {"BelowMinusThreeIsReported", -4, false, false, -4, false, -4},
    {"ErrorCodeIsReported", 25, false, false, 25, false, 25},
    {"PauseFlagStopsSilently", 0, true, false, -2, false, 0},
    {"PauseAndTerminateReport41", 0, true, true, 41, false, 41},
    {"TerminateFlagReports41", 0, false, true, 41, false, 41},
    {"ResultTerminatedIsReported", 41, false, false, 41, false, 41},
};

TEST_F(DriverDispatch, ResultHandlingTable)
{
    for (const ResultRow &row : kResultRows) {
        SCOPED_TRACE(row.name);
        // Reporting rows overwrite this text and the silent rows compare with it, so it is put
        // back for each row.
        ParamHandle(kLastErrorParam).store(QVariant(QStringLiteral("old")));
        ScriptedDriver driver;
        // Also switches the tool path item on again, which a stopped row before this one has left
        // off.
        prepare(driver, QStringLiteral(VORNV_TEST_DATA "/linestart.nc"));
        setFlag(kRunFlagPaused, row.paused);
        setFlag(kRunFlagTerminated, row.terminated);
        driver.blockResult = row.blockResult;
        driver.mainLineStart = 4;
        driver.statementPosition = 29;
        // A commit clears this code to -1 and moves the X word below into wordModal, so the two
        // together show whether it took place.
        driver.gCodeCurrent[0] = 4;
        driver.wordGiven[WordX] = 1;
        driver.wordValue[WordX] = QVariant(5.0);

        EXPECT_EQ(driver.executeStatement(StatementBlock), row.expectedResult);
        // Holds for the flagged rows too: a pause or terminate flag changes the result but does
        // not keep the block from being executed.
        EXPECT_EQ(driver.blockCalls, 1);
        EXPECT_EQ(driver.wordModal[WordX] == QVariant(5.0), row.committed);
        EXPECT_EQ(driver.gCodeCurrent[0] == -1, row.committed);
        EXPECT_EQ(parseStopped(driver), !row.committed);
        EXPECT_EQ(ParamHandle(330, kToolPathSaveItem).toBool(), row.committed);
        EXPECT_EQ(driver.lastErrorCode, row.reportedCode);
        if (row.reportedCode != 0) {
            EXPECT_EQ(driver.lastErrorLine, 4);
            EXPECT_EQ(driver.lastErrorPosition, 29);
            EXPECT_EQ(driver.lastErrorFile, QStringLiteral("a.nc"));
        } else {
            EXPECT_EQ(lastError(), QStringLiteral("old"));
        }
    }
}

// The end line is inclusive: with 5 set, a statement starting at 6 is skipped and stops the parse,
// while one at 5 still runs. Both return 0, so only blockCalls tells them apart.
TEST_F(DriverDispatch, StatementPastEndLineIsNotExecuted)
{
    ScriptedDriver driver;
    prepare(driver, QStringLiteral(VORNV_TEST_DATA "/linestart.nc"));
    setMotion(kEndLineItem, 5);
    driver.mainLineStart = 6;
    EXPECT_EQ(driver.executeStatement(StatementBlock), 0);
    EXPECT_EQ(driver.blockCalls, 0);
    EXPECT_TRUE(parseStopped(driver));
    driver.mainLineStart = 5;
    // parseStopped() has read the scanner to its end, so it is rewound before the next statement.
    driver.scanner->seekTo(0);
    EXPECT_EQ(driver.executeStatement(StatementBlock), 0);
    EXPECT_EQ(driver.blockCalls, 1);
}

TEST_F(DriverDispatch, StartLineDecidesRealRunAndScanRecord)
{
    ScriptedDriver driver;
    prepare(driver, QStringLiteral(VORNV_TEST_DATA "/linestart.nc"));
    setMotion(kStartLineItem, 10);
    driver.mainLineStart = 7;
    driver.statementPosition = 40;
    driver.runStartLine = 8;
    driver.executeStatement(StatementSequenceNumber);
    EXPECT_FALSE(driver.realRun);
    EXPECT_TRUE(driver.pastRunStartLine);
    // While the run is not real, the statement's line (7 + 1) and its position are recorded.
    EXPECT_EQ(driver.scanLineRecord.load(), 8);
    EXPECT_EQ(driver.scanPositionRecord.load(), 40);
    driver.mainLineStart = 9;
    driver.executeStatement(StatementSequenceNumber);
    EXPECT_TRUE(driver.realRun);
    EXPECT_EQ(driver.scanLineRecord.load(), 8) << "a real statement leaves the record alone";
}

// The codes in force move from the current row to the previous one. G53, M30 and M600 act for one
// block only and must leave -1 there, while G1, G68.2 and M3 must survive.
TEST_F(DriverDispatch, CommitKeepsModalGroupsAndDropsOneShotCodes)
{
    ScriptedDriver driver;
    driver.gCodeCurrent[GroupNonModal] = 53;
    driver.gCodeCurrent[GroupMotion] = 1;
    driver.gCodeCurrent[GroupRotation] = kGCode68_2;
    driver.mCodeCurrent[MGroupStop] = 30;
    driver.mCodeCurrent[MGroupCustom] = 600;
    driver.mCodeCurrent[MGroupSpindle] = 3;
    driver.commitBlockState();
    EXPECT_EQ(driver.gCodeCurrent[GroupNonModal], -1);
    EXPECT_EQ(driver.gCodePrevious[GroupNonModal], -1);
    EXPECT_EQ(driver.gCodePrevious[GroupMotion], 1);
    EXPECT_EQ(driver.gCodePrevious[GroupRotation], kGCode68_2);
    EXPECT_EQ(driver.mCodePrevious[MGroupStop], -1);
    EXPECT_EQ(driver.mCodePrevious[MGroupCustom], -1);
    EXPECT_EQ(driver.mCodePrevious[MGroupSpindle], 3);
    // The current M row is emptied in every group, the modal ones included: after the commit M3 is
    // found only in mCodePrevious.
    for (int group = 0; group < kMCodeGroupCount; ++group)
        EXPECT_EQ(driver.mCodeCurrent[group], -1);
}

// Each given word, whatever its place in the row (the flags are tested in pairs), becomes
// modal and is no longer given; a flag other than 1 and the words not given stay as they were.
TEST_F(DriverDispatch, CommitMakesEveryGivenWordModal)
{
    for (int word = 0; word < kAddressWordCount; ++word) {
        SCOPED_TRACE(word);
        ScriptedDriver driver;
        // -1.0 is a value no word under test is given, so a modal value overwritten by mistake
        // shows up.
        for (int w = 0; w < kAddressWordCount; ++w)
            driver.wordModal[w] = QVariant(-1.0);
        driver.wordGiven[word] = 1;
        driver.wordValue[word] = QVariant(double(word));
        // Flipping the lowest bit gives the other half of the pair: 0 and 1, 6 and 7. This needs
        // an even kAddressWordCount; with an odd one the last word's neighbour would lie outside
        // the arrays.
        const int neighbour = word ^ 1;
        // 2 is nonzero but not 1, so a commit that merely tests for nonzero would take "kept" over
        // and fail here.
        driver.wordGiven[neighbour] = 2;
        driver.wordValue[neighbour] = QVariant(QStringLiteral("kept"));
        driver.commitBlockState();
        for (int w = 0; w < kAddressWordCount; ++w) {
            if (w == word) {
                EXPECT_EQ(driver.wordModal[w], QVariant(double(word)));
                EXPECT_EQ(driver.wordGiven[w], 0);
            } else {
                EXPECT_EQ(driver.wordModal[w], QVariant(-1.0)) << w;
                EXPECT_EQ(driver.wordGiven[w], w == neighbour ? 2 : 0) << w;
            }
        }
    }
}

// X is both given (9) and modal (1), Y is modal only (2). The snapshot must choose 9 for X and 2
// for Y, and keep the old 1 in wordsBefore.
TEST_F(DriverDispatch, SnapshotTakesGivenWordsElseModalOnes)
{
    ScriptedDriver driver;
    driver.inMainFile = true;
    driver.wordModal[WordX] = QVariant(1.0);
    driver.wordModal[WordY] = QVariant(2.0);
    driver.wordGiven[WordX] = 1;
    driver.wordValue[WordX] = QVariant(9.0);
    // No coolant code is set in the current row, so the 8 expected in the snapshot can come only
    // from the previous one.
    driver.mCodePrevious[MGroupCoolant] = 8;
    driver.gCodeCurrent[GroupPlane] = 18;
    driver.mainLineStart = 11;
    driver.statementPosition = 123;
    driver.snapshotBlockContext();
    EXPECT_EQ(driver.currentBlock.words[WordX], QVariant(9.0));
    EXPECT_EQ(driver.currentBlock.words[WordY], QVariant(2.0));
    EXPECT_EQ(driver.currentBlock.wordsBefore[WordX], QVariant(1.0));
    EXPECT_EQ(driver.currentBlock.mCodes[MGroupCoolant], 8);
    // The plane is stored as an index, not as the G number: G18 gives 1.
    EXPECT_EQ(driver.currentBlock.plane, 1);
    // The line is stored counting from 1, so 11 becomes 12.
    EXPECT_EQ(driver.currentBlock.line, 12);
    EXPECT_EQ(driver.currentBlock.position, 123);
    EXPECT_FALSE(driver.currentBlock.subFile);
}

TEST_F(DriverDispatch, SingleStepShowsFormOncePerLineAndItsAnswerWins)
{
    ScriptedDriver &driver = *machineDriver;
    // The number depends on the order of static initialisation across the test program, so the
    // test is skipped when this driver did not come first.
    if (driver.interpreterNumber() != 0)
        GTEST_SKIP() << "another interpreter object was built first";
    prepare(driver, QStringLiteral(VORNV_TEST_DATA "/linestart.nc"));
    setMotion(kSingleStepItem, true);
    // This driver outlives the test, so the paths and the answer of an earlier run are cleared
    // first.
    driver.dialogs.clear();
    driver.dialogResult = 0;
    driver.mainLineStart = 2;
    EXPECT_EQ(driver.executeStatement(StatementBlock), 0);
    EXPECT_EQ(driver.executeStatement(StatementAssignment), 0) << "same line: no second form";
    EXPECT_EQ(driver.dialogs, QStringList{QStringLiteral("/env/onestep.ui")});
    // Still the type of the first statement: the assignment on the same line showed no form and
    // did not replace it.
    EXPECT_EQ(ParamHandle(kStepTypeParam, kStepTypeItem).toInt(), StatementBlock);

    driver.dialogResult = -2;  // the operator pauses on the next line
    driver.mainLineStart = 3;
    // blockResult is still 0, so the -2 comes from the form's answer alone.
    EXPECT_EQ(driver.executeStatement(StatementBlock), -2);
    EXPECT_EQ(driver.dialogs.size(), 2);
    EXPECT_TRUE(parseStopped(driver));

    driver.scanner->seekTo(0);
    driver.inMainFile = false;  // a block from a library file shows nothing
    driver.mainLineStart = 4;
    // The form would still answer -2; the result 0 shows that it was not asked.
    EXPECT_EQ(driver.executeStatement(StatementBlock), -2 + 2);
    EXPECT_EQ(driver.dialogs.size(), 2);
    driver.inMainFile = true;
    // The driver is kept for the whole process, so its input is closed here and not by a
    // destructor.
    driver.scanner->closeInput();
}

TEST_F(DriverDispatch, MacroBlockForUnknownProgramReportsCode2AndGoesOn)
{
    struct MacroDriver : ScriptedDriver {
        // Returning 0 with the outputs filled describes a valid call of program 9001 with one
        // argument, so the failure arises afterwards, in the search for that program.
        int executeMacroBlock(BlockStatementStruct &, QVariantList &values, int &program, int &count,
                              int &firstIndex) override
        {
            values = {QVariant(1.0)};
            program = 9001;
            count = 1;
            firstIndex = 0;
            return 0;
        }
    } driver;
    prepare(driver, QStringLiteral(VORNV_TEST_DATA "/linestart.nc"));
    // -1 is one of the two results that let the parse go on, which is why the error is reported
    // and the scanner still delivers tokens.
    EXPECT_EQ(driver.executeStatement(StatementMacroBlock), -1);
    EXPECT_EQ(driver.lastErrorCode, ErrorProgramNotFound);
    EXPECT_FALSE(parseStopped(driver));
}

// line is passed counting from 0 and shown counting from 1, so 9 gives "[a.nc:10]". Without a file
// the prefix is dropped and the items become " " and -1. For the Modbus code, line carries the
// slave address and is printed unchanged.
struct ReportRow {
    const char *name;
    int code;
    int line;
    const char *file;
    const char *value;
    const char *item0;
    int item1;
};

// Texts: every code has "T" except code 9, which is empty; the list has 90 entries.
const ReportRow kReportRows[] = {
    {"WithFile", 5, 9, "a.nc", "[a.nc:10]:T", "a.nc", 10},
    {"ModbusSlave", 83, 3, "", "T Slave address:3", " ", -1},
    {"WithoutFile", 7, 2, "", "T", " ", -1},
    {"ClearCode", -1, 5, "x.nc", " ", " ", -1},
    {"EmptyTextLeavesRecord", 9, 1, "a.nc", "old", "old", 7},
    {"UnknownCodeIsNamed", 200, 4, "b.nc", "[b.nc:5]:未知错误代码:200", "b.nc", 5},
    {"UnknownNegativeCode", -4, 0, "", "未知错误代码:-4", " ", -1},
    {"PercentSignsStayLiteral", 5, 0, "p%1%2.nc", "[p%1%2.nc:1]:T", "p%1%2.nc", 1},
};

TEST_F(DriverDispatch, ReportErrorFormatsTable)
{
    for (const ReportRow &row : kReportRows) {
        SCOPED_TRACE(row.name);
        {
            // Each row starts from the markers, because the empty-text row expects to find them
            // untouched. The inner block releases the lock before reportError() is called.
            std::lock_guard<std::mutex> lock(paramMutex);
            systemParam[kLastErrorParam].value = QVariant(QStringLiteral("old"));
            systemParam[kLastErrorParam].item = {QVariant(QStringLiteral("old")), QVariant(7)};
        }
        ScriptedDriver driver;
        driver.reportError(row.code, row.line, 77, QString::fromUtf8(row.file));
        EXPECT_EQ(lastError(), QString::fromUtf8(row.value));
        EXPECT_EQ(ParamHandle(kLastErrorParam, 0).toString(), QString::fromUtf8(row.item0));
        EXPECT_EQ(ParamHandle(kLastErrorParam, 1).toInt(), row.item1);
        // The driver's own fields are set for every row, even where the shared record is left
        // alone or cleared.
        EXPECT_EQ(driver.lastErrorCode, row.code);
        EXPECT_EQ(driver.lastErrorLine, row.line);
        EXPECT_EQ(driver.lastErrorPosition, 77);
    }
}

TEST_F(DriverDispatch, ReportErrorGrowsShortLastErrorRecord)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kLastErrorParam].item.clear();
    }
    ScriptedDriver driver;
    driver.reportError(5, 0, 0, QStringLiteral("a.nc"));
    std::lock_guard<std::mutex> lock(paramMutex);
    ASSERT_EQ(systemParam[kLastErrorParam].item.size(), 2);
    EXPECT_EQ(systemParam[kLastErrorParam].item.at(1), QVariant(1));
}

TEST_F(DriverDispatch, ParserErrorsMapToCodes)
{
    ScriptedDriver driver;
    prepare(driver, QStringLiteral(VORNV_TEST_DATA "/linestart.nc"));
    // Parser errors are located by mainLine and position, not by the statement's start as in
    // ResultHandlingTable.
    driver.mainLine = 3;
    driver.position = 50;
    // This text and "syntax error" are the messages a Bison parser produces itself, so they are
    // matched literally.
    driver.parserError(QStringLiteral("memory exhausted"));
    EXPECT_EQ(driver.lastErrorCode, ErrorParserStack);
    driver.parserError(QStringLiteral("syntax error"));
    EXPECT_EQ(driver.lastErrorCode, ErrorSyntax);
    EXPECT_EQ(driver.lastErrorLine, 3);
    EXPECT_EQ(driver.lastErrorPosition, 50);
    // Cleared so that the 0 below proves an unknown message reports nothing.
    driver.clearLastErrorCode();
    driver.parserError(QStringLiteral("something else"));
    EXPECT_EQ(driver.lastErrorCode, 0);
}

// Used for both tables; in the M rows gGroup holds the M group.
struct GroupRow {
    int code;
    int gGroup;
};

TEST(GroupTables, GAndMCodeGroups)
{
    gcode_driver driver;
    // -1 means the code has no group. That covers gaps inside the range, such as 14 and 72, as
    // well as 200 and -1 at its ends.
    const GroupRow gRows[] = {{0, 1}, {4, 0}, {5, -1}, {12, 1}, {14, -1}, {17, 2}, {31, 0},
                              {43, 8}, {49, 8}, {53, 0}, {59, 12}, {67, 0}, {68, 9}, {72, -1},
                              {95, -1}, {100, 1}, {128, 0}, {199, 1}, {200, -1}, {-1, -1}};
    for (const GroupRow &row : gRows)
        EXPECT_EQ(driver.gCodeGroup(row.code), row.gGroup) << "G" << row.code;
    // The M range ends at 9999: codes without a group of their own, such as 98, fall into group 1,
    // and 10000 has none.
    const GroupRow mRows[] = {{0, 1}, {2, 0}, {3, 2}, {8, 3}, {11, 4}, {30, 0}, {45, 2},
                              {47, 0}, {98, 1}, {105, 5}, {110, 10}, {9999, 1}, {10000, -1}};
    for (const GroupRow &row : mRows)
        EXPECT_EQ(driver.mCodeGroup(row.code), row.gGroup) << "M" << row.code;
}

} // namespace
