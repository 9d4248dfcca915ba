// The program index: registration by the index pass, first-match lookups, label seeks, the
// placeholder blocks of local variables, trimming before a run and the diagnostic dump.
#include "support/indexrundriver.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <gtest/gtest.h>

using namespace gcode;
using langtest::IndexRunDriver;

namespace {

// Checks the interpreter's list of program blocks and the labels hanging from them, both through
// real index passes over small files and through blocks added by hand. A test writes its program
// text to a file, binds a driver, indexes or runs the file, then compares lookups, seeks and list
// order with line numbers and byte positions counted from that text. Lines count from 0 and
// positions are byte offsets from the start of the file. The table tests build a fresh driver for
// each row, because a seek or a trim changes driver state that the next row must not inherit.
class ProgramIndex : public ::testing::Test, public langtest::IndexRunFixture {
protected:
    IndexRunDriver driver;
};

TEST_F(ProgramIndex, IndexPassRecordsProgramsLabelsAndLoopPoints)
{
    const QString path = write("p.nc", "G1 X1\n"
                                       "M30\n"
                                       "O100\n"
                                       "N10 G1 X2\n"
                                       "WHILE [#1 LT 3] DO 1\n"
                                       "END 1\n"
                                       "M99\n"
                                       "O10030\n"
                                       "M99\n");
    bind(driver);
    ASSERT_EQ(indexFile(driver, path), 0);
    EXPECT_EQ(driver.lastErrorCode, 0);
    EXPECT_EQ(driver.programNumbers(), (QVector<int>{1, 100, 10030}));

    QString file;
    EXPECT_EQ(driver.findProgramBlock(100, file), 10);
    EXPECT_EQ(file, path);
    EXPECT_EQ(driver.programLine(100), 2);
    EXPECT_EQ(driver.findCallerFrame(100), 1);
    EXPECT_EQ(driver.findLabelLine(100, 10), 3);
    EXPECT_EQ(driver.findLabelPosition(100, 10), 15);
    // Loop points are stored among the labels of their program, under numbers of their own: for DO
    // 1 the start is 100002 and the end is 100003. The end point lies one line past END, so a
    // finished loop does not read END again.
    EXPECT_EQ(driver.findLabelLine(100, 100002), 4);    // the WHILE line
    EXPECT_EQ(driver.findLabelLine(100, 100003), 6);    // the line after END 1
    EXPECT_EQ(driver.findLabelLine(1, 10), -1);         // labels belong to their program
    EXPECT_EQ(driver.findProgramBlock(555, file), -1);
    EXPECT_EQ(file, path);                              // unchanged when missing
    for (int missing : {driver.programLine(555), driver.returnLine(555), driver.savedRepeatLimit(555),
                        driver.savedRepeatCount(555), driver.findCallerFrame(555)})
        EXPECT_EQ(missing, -1);
}

// Programs and labels defined twice: every lookup takes the first in reading order.
TEST_F(ProgramIndex, FirstDefinitionWins)
{
    const QString path = write("p.nc", "M98 P100\n"
                                       "GOTO 10\n"
                                       "G1 X0\n"
                                       "N10 G1 X1\n"
                                       "M30\n"
                                       "N10 G1 X2\n"
                                       "M30\n"
                                       "O100\n"
                                       "G1 X100\n"
                                       "M99\n"
                                       "O100\n"
                                       "G1 X200\n"
                                       "M99\n"
                                       "O10030\n"
                                       "M99\n");
    ASSERT_EQ(run(driver, path), 0);
    EXPECT_EQ(driver.executed, (QStringList{"9", "4"}));
    EXPECT_EQ(driver.programLine(100), 7);
    EXPECT_EQ(driver.findLabelLine(1, 10), 3);
}

// One seek to try. The member pointer lets a single loop drive the three jump methods, which
// differ in their error code and in how they treat label -1.
struct JumpRow {
    const char *name;
    void (gcode_driver::*jump)(int);
    int label;
    int expectedCode;  // 0: moved to the label, -1: nothing happened
};

// Label -1 means no target for the GOTO and WHILE seeks, which then leave the position alone, but
// the seek back to a loop start reports it as an error. The loop seeks can be tried with the plain
// label N20, since they look among the same labels.
const JumpRow kJumpRows[] = {
    {"GotoFindsLabel", &gcode_driver::jumpToLabel, 20, 0},
    {"GotoMinusOneDoesNothing", &gcode_driver::jumpToLabel, -1, -1},
    {"GotoMissingIs5", &gcode_driver::jumpToLabel, 77, ErrorLabelNotFound},
    {"WhileFalseFindsLoopEnd", &gcode_driver::jumpToLoopEnd, 20, 0},
    {"WhileMinusOneDoesNothing", &gcode_driver::jumpToLoopEnd, -1, -1},
    {"WhileMissingIs4", &gcode_driver::jumpToLoopEnd, 77, ErrorLoopEndNotFound},
    {"EndFindsLoopStart", &gcode_driver::jumpToLoopStart, 20, 0},
    {"EndMinusOneIs3", &gcode_driver::jumpToLoopStart, -1, ErrorLoopStartNotFound},
    {"EndMissingIs3", &gcode_driver::jumpToLoopStart, 77, ErrorLoopStartNotFound},
};

TEST_F(ProgramIndex, SeeksTable)
{
    const QString path = write("p.nc", "G1 X1\nG1 X2\nN20 G1 X3\nM30\n");
    for (const JumpRow &row : kJumpRows) {
        SCOPED_TRACE(row.name);
        IndexRunDriver d;
        bind(d);
        ASSERT_EQ(indexFile(d, path), 0);
        // Labels are looked up within the current program only, so it has to be set before the
        // jump.
        d.currentProgram = langtest::kIndexMainProgram;
        langtest::startScan(d, path);
        d.mainLine = 1;
        d.position = 6;
        // Cleared after the setup, so that the code checked below can only come from the jump.
        d.clearLastErrorCode();
        (d.*row.jump)(row.label);
        // Both 0 and -1 in the row mean that no error is reported; the two cases are told apart by
        // the position below.
        EXPECT_EQ(d.lastErrorCode, row.expectedCode > 0 ? row.expectedCode : 0);
        if (row.expectedCode == 0) {
            EXPECT_EQ(d.mainLine, 2);
            EXPECT_EQ(d.position, 12);
            QVariant value;
            // Line and position alone could be right while the scanner still reads from its old
            // place. The first token after the jump must be the N word of the target line.
            EXPECT_EQ(d.scanner->yylex(&value, &d), gcode_token::N_WORD);  // reads the labelled line
        } else if (row.expectedCode == -1) {
            EXPECT_EQ(d.mainLine, 1);
            EXPECT_EQ(d.position, 6);
        } else {
            EXPECT_TRUE(parseStopped(d));
        }
    }
}

// A label of another program is not a target: error 5 and the run stops there.
TEST_F(ProgramIndex, GotoIntoAnotherProgramStopsWith5)
{
    const QString path = write("p.nc", "G1 X1\n"
                                       "GOTO 50\n"
                                       "G1 X2\n"
                                       "M30\n"
                                       "O100\n"
                                       "N50 G1 X3\n"
                                       "M99\n");
    ASSERT_EQ(run(driver, path), 0);
    EXPECT_EQ(driver.executed, (QStringList{"1"}));
    EXPECT_EQ(driver.lastErrorCode, ErrorLabelNotFound);
    EXPECT_EQ(driver.lastErrorLine, 1);
}

// Locals set before the program is indexed wait in a placeholder, which the O line completes
// in place: same list position, same frame, no second block and no cycle.
TEST_F(ProgramIndex, PlaceholderBecomesTheRealBlock)
{
    bind(driver);
    // Creates the block for 9001 before any file defines it, which puts it at the head of the
    // list, ahead of 7000, although O7000 comes first in the file.
    driver.setProgramLocal(9001, 5, QVariant(7.0));
    QString file = QStringLiteral("unchanged");
    EXPECT_EQ(driver.findProgramBlock(9001, file), -1);
    EXPECT_EQ(file, QStringLiteral("unchanged"));

    const QString path = write("lib.nc", "O7000\nM99\nO9001\nN5 G1 X1\nM99\nO7001\nM99\n");
    ASSERT_EQ(indexFile(driver, path), 0);
    EXPECT_EQ(driver.programNumbers(), (QVector<int>{9001, 7000, 7001}));
    EXPECT_EQ(driver.findProgramBlock(9001, file), 10);
    EXPECT_EQ(file, path);
    EXPECT_EQ(driver.programLine(9001), 2);
    EXPECT_EQ(driver.findLabelLine(9001, 5), 3);
    EXPECT_EQ(driver.findCallerFrame(9001), 1);
    EXPECT_EQ(driver.getProgramLocal(9001, 5), QVariant(7.0));
    // The third block must end the list. Linking the completed placeholder in a second time would
    // leave a further block or a loop here.
    EXPECT_EQ(driver.programIndexHead()->next->next->next, nullptr);

    // Indexing the file again adds nothing.
    ASSERT_EQ(indexFile(driver, path), 0);
    EXPECT_EQ(driver.blockCount(), 3);
    // The file has a single label in O9001, so the entry behind it can only come from the second
    // pass.
    EXPECT_EQ(driver.findLabel(9001, 5)->next->number, 5);  // labels are not checked for duplicates
}

struct TrimRow {
    const char *name;
    const char *prefix;   // library prefix record; null: keepLibraryBlocks
    QVector<int> kept;
};

// Blocks: 1 "/app/env/slibA.nc", 2 "/app/env/slib-port.nc", 3 "slibB.nc", 4 "/app/slibdir/x.nc",
// 5 "/work/prog.nc", 6 "/app/env/slibC.nc" marked active, 7 a placeholder without a file.
const TrimRow kTrimRows[] = {
    {"EmptyPrefixKeepsEveryIndexedBlock", "", {1, 2, 3, 4, 5}},
    {"PrefixComparesBytes", "/app/env/slib", {1, 2}},
    {"PrefixMatchingNothingEmptiesTheIndex", "/nowhere", {}},
    {"LibraryFilesByName", nullptr, {1, 3}},
};

// Block 6 is dropped in every row because it is active, even where its path matches, and block 7
// because it has no file. Selection by name looks at the file name, not the folder, so 4 is
// dropped although its folder begins with slib, and slib-port.nc is not kept either, while the
// plain prefix comparison does keep it.
TEST_F(ProgramIndex, TrimTable)
{
    const char *paths[] = {"/app/env/slibA.nc", "/app/env/slib-port.nc", "slibB.nc", "/app/slibdir/x.nc",
                           "/work/prog.nc", "/app/env/slibC.nc"};
    for (const TrimRow &row : kTrimRows) {
        SCOPED_TRACE(row.name);
        IndexRunDriver d;
        bind(d);
        for (int n = 1; n <= 6; ++n)
            d.addProgramBlock(n, 10 * n, n, QString::fromLatin1(paths[n - 1]));
        d.setProgramLocal(7, 1, QVariant(1.0));
        ASSERT_EQ(d.activateProgram(6), 0);
        if (row.prefix != nullptr) {
            // The reset takes its prefix from this parameter record, so it must be stored before
            // the call.
            ParamHandle(langtest::kIndexFileRecordsParam + 2).store(QVariant(QString::fromLatin1(row.prefix)));
            d.resetProgramIndex();
        } else {
            d.keepLibraryBlocks();
        }
        EXPECT_EQ(d.programNumbers(), row.kept);
        // Each removed block closes its frame once: with two of the seven kept, five frames are
        // closed.
        EXPECT_EQ(d.closedFrames.size(), 7 - row.kept.size());
        // Blocks are created in number order, so the frame of block n is the base plus n. With
        // nothing kept, the base itself is looked up, which belongs to no block.
        EXPECT_FALSE(d.closedFrames.contains(langtest::kFrameHandleBase + (row.kept.isEmpty() ? 0 : row.kept[0])));
        // The tail is right: a new block lands at the end.
        d.addProgramBlock(99, 0, 0, QStringLiteral("n.nc"));
        EXPECT_EQ(d.programNumbers().last(), 99);
        EXPECT_EQ(d.activeProgramNumber(), 0);
    }
}

TEST_F(ProgramIndex, ActiveMarkAndRemoval)
{
    bind(driver);
    EXPECT_EQ(driver.activateProgram(1), -1);  // empty index
    for (int n : {1, 2, 3})
        driver.addProgramBlock(n, 0, 0, QStringLiteral("p.nc"));
    EXPECT_EQ(driver.activateProgram(2), 0);
    EXPECT_EQ(driver.activeProgramNumber(), 2);
    EXPECT_EQ(driver.isProgramActive(2), 1);
    EXPECT_EQ(driver.isProgramActive(3), 0);
    EXPECT_EQ(driver.activateProgram(9), -1);  // clears the old mark anyway
    EXPECT_EQ(driver.activeProgramNumber(), 0);

    // Taking away the tail and then the head leaves block 2 as both. Adding 4 afterwards shows
    // that the tail was moved back, since a stale one would lose the new block.
    driver.removeProgramBlock(3);  // the tail
    driver.removeProgramBlock(1);  // the head
    driver.removeProgramBlock(8);  // none
    EXPECT_EQ(driver.programNumbers(), (QVector<int>{2}));
    driver.addProgramBlock(4, 0, 0, QStringLiteral("p.nc"));
    EXPECT_EQ(driver.programNumbers(), (QVector<int>{2, 4}));
    // Frames close in the order of removal, and removing the unknown program 8 closes none.
    EXPECT_EQ(driver.closedFrames, (QVector<int>{1003, 1001}));

    driver.clearProgramIndex();
    EXPECT_EQ(driver.programIndexHead(), nullptr);
    // The two frames closed earlier plus those of blocks 2 and 4.
    EXPECT_EQ(driver.closedFrames.size(), 4);
    driver.addProgramBlock(5, 0, 0, QStringLiteral("p.nc"));
    EXPECT_EQ(driver.programNumbers(), (QVector<int>{5}));
}

TEST_F(ProgramIndex, DumpListsBlocksLabelsAndTheirWords)
{
    const QString path = write("d.nc", "O100\nN10 G1 X1\nM99\n");
    bind(driver);
    driver.currentProgram = 0;
    ASSERT_EQ(indexFile(driver, path), 0);
    const QString previous = QDir::currentPath();
    // The dump goes to the current directory, so the test moves into its own folder first.
    ASSERT_TRUE(QDir::setCurrent(QFileInfo(path).absolutePath()));
    driver.dumpProgramIndex();
    QFile dump(QStringLiteral("jl%1.txt").arg(driver.interpreterNumber()));
    const bool opened = dump.open(QIODevice::ReadOnly);
    const QByteArray text = dump.readAll();
    // Restored before the assertion, which would otherwise leave the test on failure with the
    // whole process still in the temporary folder.
    QDir::setCurrent(previous);
    ASSERT_TRUE(opened);
    const QByteArray expected = "\n" + path.toLocal8Bit()
                                + "[100block:filepos:0:lineno:0]\n\tO100\n"
                                  "\t10code:filepos:5:lineno:1\n\t\tN10\n";
    EXPECT_EQ(text, expected);
}

} // namespace
