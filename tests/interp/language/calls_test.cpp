// Subprogram and macro calls through the index pass and the execute pass: repeats, returns,
// ends of run, M47 restarts, G65 arguments, implicit G macros, start-line seeking and the
// modal state restored on return. Each run records the 1-based lines of the executed blocks.
#include "support/indexrundriver.h"

#include <gtest/gtest.h>

using namespace gcode;
using langtest::IndexRunDriver;

namespace {

// gtest builds a new fixture object for each test, so every test starts with a fresh driver. What
// a run did stays readable in the driver afterwards: the executed lines, the program locals and
// the last error. The table tests build a driver per row instead, so that no row sees what an
// earlier one left behind.
class Calls : public ::testing::Test, public langtest::IndexRunFixture {
protected:
    IndexRunDriver driver;
};

// Loop, conditional jump, repeated subprogram with a nested call, macro with arguments, an
// unknown program and a missing label, in one run.
TEST_F(Calls, CombinedControlFlow)
{
    const QString path = write("main.nc", "#1 = 0\n"                 // 1
                                          "WHILE [#1 LT 3] DO 1\n"   // 2
                                          "G1 X#1\n"                 // 3
                                          "#1 = #1 + 1\n"            // 4
                                          "END 1\n"                  // 5
                                          "IF [#1 EQ 3] GOTO 20\n"   // 6
                                          "G1 X99\n"                 // 7
                                          "N20 M98 P100 L3\n"        // 8
                                          "G65 P9010 X1 I2\n"        // 9
                                          "M98 P555\n"               // 10
                                          "G1 X7\n"                  // 11
                                          "GOTO 99\n"                // 12
                                          "G1 X8\n"                  // 13
                                          "M30\n"                    // 14
                                          "O100\n"                   // 15
                                          "G1 Y1\n"                  // 16
                                          "M98 P200\n"               // 17
                                          "M99\n"                    // 18
                                          "O200\n"                   // 19
                                          "G1 Z2\n"                  // 20
                                          "M99\n"                    // 21
                                          "O9010\n"                  // 22
                                          "G1 X#24 Y#9\n"            // 23
                                          "M99\n"                    // 24
                                          "O10030\n"                 // 25
                                          "M99\n");                  // 26
    bind(driver);
    driver.setProgramLocal(9010, 26, QVariant(5.0));  // an old value the call must not touch
    ASSERT_EQ(run(driver, path), 0);
    EXPECT_EQ(driver.executed, (QStringList{"3", "3", "3", "16", "20", "16", "20", "16", "20", "23", "11!2"}));
    EXPECT_EQ(driver.lastErrorCode, ErrorLabelNotFound);
    EXPECT_EQ(driver.lastErrorLine, 11);
    EXPECT_EQ(driver.getProgramLocal(9010, 24), QVariant(1.0));
    EXPECT_EQ(driver.getProgramLocal(9010, 9), QVariant(2.0));
    EXPECT_EQ(driver.getProgramLocal(9010, 26), QVariant(5.0));
    // Local 25 was neither passed nor set before, so it reads as an invalid QVariant and not as 0.
    EXPECT_FALSE(driver.getProgramLocal(9010, 25).isValid());
    // The main text has no O line before its first block; its #1 is found under program 1 and
    // still holds the 3 that ended the loop.
    EXPECT_EQ(driver.getProgramLocal(1, 1).toDouble(), 3.0);
    EXPECT_EQ(driver.wordsAtLine[20][WordY].toDouble(), 1.0);  // O200 ran inside O100
    // The marks for passed arguments must all be down again after the run, although the G65 call
    // passed two.
    for (int given : driver.macroArgGiven)
        EXPECT_EQ(given, 0);
    // The return data of the last call of O200 points after its calling statement.
    QString file;
    EXPECT_EQ(driver.returnLine(200), 17);
    EXPECT_EQ(driver.findCallerFrame(200), 100);
    EXPECT_GT(driver.returnAddress(200, file), 0);
    EXPECT_EQ(file, path);
}

// A program in another file: the scanner switches to it and back; its blocks keep the line of
// the calling statement, because line numbers count the main program file only.
TEST_F(Calls, CallIntoAnotherFileAndBack)
{
    // Both files must go through the index pass of the same driver before the execute pass,
    // because the M98 in the main file names a program that only the library defines.
    const QString library = write("slibA.nc", "O9500\nG1 Y1\nG1 Y2\nM99\n");
    const QString path = write("main.nc", "G1 X1\nM98 P9500\nG1 X2\nM30\nO10030\nM99\n");
    bind(driver);
    driver.currentProgram = 0;
    ASSERT_EQ(indexFile(driver, library), 0);
    ASSERT_EQ(indexFile(driver, path), 0);
    ASSERT_EQ(executeFile(driver, path), 0);
    EXPECT_EQ(driver.executed, (QStringList{"1", "2", "2", "3"}));
    EXPECT_EQ(driver.lastErrorCode, 0);
    EXPECT_EQ(driver.currentFilePath(), path);
    EXPECT_TRUE(driver.inMainFile);
}

// One program text with the block records and the final error code it must give. An executed entry
// is a line number, with "!code" appended when an error was pending at that block.
struct RunRow {
    const char *name;
    const char *text;
    int repeatLimit;
    int repeatCount;
    QStringList executed;
    int lastError;
};

// M98, G65 and M47 statements leave no entry of their own, but a G81 or G28 block is recorded
// before its macro's blocks. In the G81 row the bare X2 calls O9081 again, because the cycle stays
// active until G1. The two rows with an undefined program expect 2!2 and a final code of 0: the
// error shows at the next block and is gone by the end of the run. M30 and M2 run O10030 and
// O10002, whose M99 ends the run instead of returning.
const RunRow kRunRows[] = {
    {"M98WithL3RunsThreeTimes", "M98 P100 L3\nG1 X9\nM30\nO100\nG1 X1\nM99\nO10030\nM99\n", 1, 1,
     {"5", "5", "5", "2"}, 0},
    {"M98WithBareCountRunsThreeTimes", "M98 P100 3\nG1 X9\nM30\nO100\nG1 X1\nM99\nO10030\nM99\n", 1, 1,
     {"5", "5", "5", "2"}, 0},
    {"M98WithL1RunsOnce", "M98 P100 L1\nG1 X9\nM30\nO100\nG1 X1\nM99\nO10030\nM99\n", 1, 1, {"5", "2"}, 0},
    {"M98WithL0RunsOnce", "M98 P100 L0\nG1 X9\nM30\nO100\nG1 X1\nM99\nO10030\nM99\n", 1, 1, {"5", "2"}, 0},
    {"M99InMainProgramEndsTheRun", "O1\nG1 X1\nM99\nG1 X2\nM30\nO10030\nM99\n", 1, 1, {"2"}, 0},
    {"M99InO10030EndsTheRun", "G1 X1\nM30\nG1 X2\nM30\nO10030\nM99\n", 1, 1, {"1"}, 0},
    {"M99InO10002EndsTheRun", "G1 X1\nM2\nG1 X2\nM30\nO10002\nM99\nO10030\nM99\n", 1, 1, {"1"}, 0},
    {"NeverIndexedProgramIs2AndTheRunGoesOn", "M98 P555\nG1 X2\nM30\nO10030\nM99\n", 1, 1, {"2!2"}, 0},
    {"G65OfNeverIndexedProgramIs2", "G65 P556 X1\nG1 X2\nM30\nO10030\nM99\n", 1, 1, {"2!2"}, 0},
    {"M47RestartsTheCallerTwice", "G1 X1\nM47\nG1 X2\nM30\nO10047\nM99\nO10030\nM99\n", 3, 1,
     {"1", "1", "1", "3"}, 0},
    {"M47AtItsLimitPassesOn", "G1 X1\nM47\nG1 X2\nM30\nO10047\nM99\nO10030\nM99\n", 1, 1, {"1", "3"}, 0},
    {"G81CallsItsMacroOncePerBlock", "G81 X1 Z-1\nX2\nG1 X3\nM30\nO9081\nG91 X5\nM99\nO10030\nM99\n", 1, 1,
     {"1", "6", "2", "6", "3"}, 0},
    {"G28CallsO9028", "G28 X0\nG1 X1\nM30\nO9028\nX5\nM99\nO10030\nM99\n", 1, 1, {"1", "5", "2"}, 0},
};

TEST_F(Calls, RunTable)
{
    for (const RunRow &row : kRunRows) {
        SCOPED_TRACE(row.name);
        IndexRunDriver d;
        // The last error is also kept in the parameter table, which outlives the driver, so it is
        // emptied here to keep one row's code out of the next.
        ParamHandle(kLastErrorParam).store(QVariant());
        ASSERT_EQ(run(d, write(QStringLiteral("%1.nc").arg(row.name), row.text), row.repeatLimit, row.repeatCount), 0);
        EXPECT_EQ(d.executed, row.executed);
        EXPECT_EQ(d.lastErrorCode, row.lastError);
    }
}

TEST_F(Calls, M47CountsItsRestarts)
{
    ASSERT_EQ(run(driver, write("m47.nc", "G1 X1\nM47\nG1 X2\nM30\nO10047\nM99\nO10030\nM99\n"), 3, 1), 0);
    EXPECT_EQ(driver.restartCount, 2);
}

// The arguments are stored under program 556 although no such program was indexed: its locals can
// be read, while the search for its block gives -1.
TEST_F(Calls, G65ArgumentsWaitInAPlaceholderOfAnUnknownProgram)
{
    ASSERT_EQ(run(driver, write("g65.nc", "G65 P556 X1 D4\nG1 X2\nM30\nO10030\nM99\n")), 0);
    EXPECT_EQ(driver.getProgramLocal(556, 24), QVariant(1.0));
    EXPECT_EQ(driver.getProgramLocal(556, 4), QVariant(4.0));  // D is #4
    QString file;
    EXPECT_EQ(driver.findProgramBlock(556, file), -1);
}

// One way of running the same program, with the lines that must execute. Either the flag or the
// start line is varied, not both.
struct SeekRow {
    const char *name;
    int flag;       // run flag to set, -1 none
    int startLine;  // #330 item 33
    QStringList executed;
};

// M-code macros stand for machine actions: not called while seeking a start line, in
// simulation or when converting; M98 subprograms are.
const SeekRow kSeekRows[] = {
    {"NormalRunCallsBoth", -1, 0, {"2", "7", "10", "4"}},
    {"SeekingStartLineSkipsMacro", kRunFlagStartAtLine, 0, {"2", "10", "4"}},
    {"SimulationSkipsMacro", kRunFlagSimulation, 0, {"2", "10", "4"}},
    {"ConvertOnlySkipsMacro", kRunFlagConvertOnly, 0, {"2", "10", "4"}},
    {"BeforeTheStartLineSkipsMacro", -1, 5, {"2", "10", "4"}},
    {"AtTheStartLineCallsMacro", -1, 2, {"2", "7", "10", "4"}},
};

TEST_F(Calls, MacroCallsWhileSeekingTable)
{
    const QString path = write("seek.nc", "O1\n"          // 1
                                          "M100\n"        // 2
                                          "M98 P100\n"    // 3
                                          "G1 X2\n"       // 4
                                          "M99\n"         // 5
                                          "O10100\n"      // 6
                                          "G1 X3\n"       // 7
                                          "M99\n"         // 8
                                          "O100\n"        // 9
                                          "G1 X1\n"       // 10
                                          "M99\n");       // 11
    for (const SeekRow &row : kSeekRows) {
        SCOPED_TRACE(row.name);
        IndexRunDriver d;
        // The run flag is not part of the driver, so a new driver does not reset it; it is raised
        // for this run and lowered again before the next row.
        if (row.flag >= 0)
            setFlag(row.flag, true);
        // Stored for each row, also when it is 0, so the start line of an earlier row cannot carry
        // over.
        ParamHandle(330, kStartLineItem).store(QVariant(row.startLine));
        ASSERT_EQ(run(d, path), 0);
        if (row.flag >= 0)
            setFlag(row.flag, false);
        EXPECT_EQ(d.executed, row.executed);
        EXPECT_EQ(d.lastErrorCode, 0);
    }
}

// Groups 8 (length compensation) and 9 (rotation) and the H word stay as the subprogram left
// them; every other group and word goes back to the caller's.
TEST_F(Calls, ReturnRestoresTheCallersModalState)
{
    const QString path = write("modal.nc", "O1\n"
                                           "G90 G43 H1 F100\n"
                                           "M98 P100\n"
                                           "G1 X1\n"
                                           "M99\n"
                                           "O100\n"
                                           "G91 G18 G49 G68 H2 F300\n"
                                           "M99\n");
    ASSERT_EQ(run(driver, path), 0);
    ASSERT_EQ(driver.executed, (QStringList{"2", "7", "4"}));
    const std::vector<qint32> &codes = driver.gCodesAtLine[4];
    EXPECT_EQ(codes[GroupMotion], 1);
    EXPECT_EQ(codes[GroupDistance], 90);
    EXPECT_EQ(codes[GroupPlane], 17);
    EXPECT_EQ(codes[GroupToolLength], 49);
    EXPECT_EQ(codes[GroupRotation], 68);
    const std::vector<QVariant> &words = driver.wordsAtLine[4];
    EXPECT_EQ(words[WordF].toDouble(), 100.0);
    EXPECT_EQ(words[WordH].toDouble(), 2.0);
}

TEST_F(Calls, ReturnWithoutBlockIs6AndStops)
{
    bind(driver);
    const QString path = write("r.nc", "G1 X1\nG1 X2\n");
    langtest::startScan(driver, path);
    // No program 4242 is defined in the text, so there is no block that could hold a return
    // address.
    driver.currentProgram = driver.activeProgram = 4242;
    driver.returnFromSubprogram();
    EXPECT_EQ(driver.lastErrorCode, ErrorNoCaller);
    EXPECT_TRUE(parseStopped(driver));
}

// One call of setProgramLocals with its first local and count, and whether anything may be stored.
// A run from 90 with count 9 ends at 98 and fits; count 10 would reach 99 and is refused as a
// whole.
struct LocalRow {
    const char *name;
    int first;
    int count;
    bool stored;
};

// Single locals accept 0 to 99; a run must end below #99.
const LocalRow kLocalRows[] = {
    {"SingleFirst", 0, 1, true},   {"RunEndingAt98", 90, 9, true}, {"RunReaching99", 90, 10, false},
    {"NegativeFirst", -1, 2, false}, {"NegativeCount", 5, -1, false},
};

TEST_F(Calls, LocalVariableBoundsTable)
{
    bind(driver);
    driver.setProgramLocal(300, 99, QVariant(9.0));
    driver.setProgramLocal(300, 100, QVariant(9.0));
    driver.setProgramLocal(300, -1, QVariant(9.0));
    EXPECT_EQ(driver.getProgramLocal(300, 99), QVariant(9.0));
    // Frames are looked up under the program number plus 1000, here 1300 for program 300 and below
    // 1400 for 400. The refused writes to 100 and -1 must not add a second frame.
    EXPECT_EQ(driver.frames[1300].size(), 1u);
    EXPECT_FALSE(driver.getProgramLocal(300, 100).isValid());
    EXPECT_FALSE(driver.getProgramLocal(301, 1).isValid());
    EXPECT_EQ(driver.findBlock(301), nullptr);  // reading creates nothing

    // Ten values cover the largest count in the table.
    const QVariant values[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    for (const LocalRow &row : kLocalRows) {
        SCOPED_TRACE(row.name);
        IndexRunDriver d;
        bind(d);
        d.setProgramLocals(400, row.first, values, row.count);
        ASSERT_NE(d.findBlock(400), nullptr);  // the placeholder exists either way
        EXPECT_EQ(!d.frames[1400].empty(), row.stored);
    }
}

} // namespace
