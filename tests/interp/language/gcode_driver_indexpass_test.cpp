// The index pass that reads plain statements itself must leave exactly what the grammar over
// the whole input leaves: the same result, the same index, the same calls in the same order
// with the same counters, the same errors at the same moments, the scanner in the same state.
// Both run on each program below: the test programs, a generated program of several thousand
// lines of every kind, malformed lines, parses stopped by the run flag, and random programs.
#include "interp/language/gcode_indexscan.h"
#include "interp/language/gcode_tokens.h"
#include "support/indexrundriver.h"
#include "support/plainstatementprograms.h"

#include <QFile>
#include <gtest/gtest.h>
#include <random>

using namespace gcode;
using langtest::IndexRunDriver;

namespace {

// Logs every index call and variable read with the counters at that moment.
class LoggingDriver : public IndexRunDriver {
public:
    QStringList log;

    ProgramBlockStruct *addProgramBlock(int number, qint64 at, int line, const QString &path) override
    {
        log << QStringLiteral("block %1 %2 %3 %4 | %5").arg(number).arg(at).arg(line).arg(path, counters());
        return IndexRunDriver::addProgramBlock(number, at, line, path);
    }
    void addLabelCode(int program, int number, qint64 at, qint32 labelAt, int line, const QString &path) override
    {
        log << QStringLiteral("label %1 %2 %3 %4 %5 %6 | %7")
                   .arg(program).arg(number).arg(at).arg(labelAt).arg(line).arg(path, counters());
        IndexRunDriver::addLabelCode(program, number, at, labelAt, line, path);
    }
    int pushCallFrame(int callee, int caller, int limit, int count, qint64 returnAt, const qint32 *codes,
                      const WordValue *words, int returnLine, const QString &returnFile) override
    {
        log << QStringLiteral("push %1 %2 | %3").arg(callee).arg(caller).arg(counters());
        return IndexRunDriver::pushCallFrame(callee, caller, limit, count, returnAt, codes, words, returnLine,
                                             returnFile);
    }
    int getVariable(const MacroReference &source, QVariant &value) override
    {
        log << QStringLiteral("read %1 | %2").arg(source.number).arg(counters());
        return IndexRunDriver::getVariable(source, value);
    }

    QString counters() const
    {
        return QStringList{QString::number(mainLine), QString::number(mainLineStart), QString::number(fileLine),
                           QString::number(fileLineStart), QString::number(position),
                           QString::number(statementPosition), QString::number(currentProgram),
                           QString::number(lastErrorCode.load()), QString::number(lastErrorLine),
                           QString::number(lastErrorPosition)}
            .join(QLatin1Char(' '));
    }

    // Everything the pass leaves behind.
    QStringList state() const
    {
        QStringList lines = log;
        for (const ProgramBlockStruct *b = programIndexHead(); b != nullptr; b = b->next) {
            lines << QStringLiteral("program %1 at %2 line %3 caller %4 path %5")
                         .arg(b->programNumber).arg(b->position).arg(b->line).arg(b->callerProgram)
                         .arg(QString::fromLocal8Bit(b->path));
            for (const LabelCodeStruct *l = b->labelsHead; l != nullptr; l = l->next)
                lines << QStringLiteral("  label %1 at %2 line %3").arg(l->number).arg(l->position).arg(l->line);
        }
        lines << QStringLiteral("end %1 file %2").arg(counters(), lastErrorFile)
              << QStringLiteral("scanner %1 %2 restart %3 condition %4")
                     .arg(scanner->bytePosition).arg(scanner->linePosition)
                     .arg(int(scanner->restartFlag)).arg(scanner->startCondition());
        std::lock_guard<std::mutex> lock(paramMutex);
        lines << systemParam[kLastErrorParam].value.toString();
        return lines;
    }
};

class IndexPass : public ::testing::Test, public langtest::IndexRunFixture {
protected:
    // The parse result and what it left, with either parse function.
    QStringList indexWith(gcode_driver::ParserEntry entry, const QString &path, bool stopped = false)
    {
        ParamHandle(kLastErrorParam).store(QVariant(QString()));
        LoggingDriver driver;
        driver.parserEntry = entry;
        bind(driver);
        setFlag(kRunFlagTerminated, stopped);
        const int result = indexFile(driver, path);
        return QStringList{QStringLiteral("result %1").arg(result)} + driver.state();
    }

    void expectSameIndex(const QString &path, bool stopped = false)
    {
        const QStringList full = indexWith(&gcodeParserRunFullGrammar, path, stopped);
        const QStringList fast = indexWith(&gcodeParserRun, path, stopped);
        EXPECT_EQ(fast, full) << qPrintable(path);
    }

    QString program(const char *name, const QByteArray &text) { return write(QLatin1String(name), text); }

    // Records the parameter-definition test file writes (a number beyond the table writes #0).
    langtest::ParamRecordGuard defined[2]{langtest::ParamRecordGuard(100), langtest::ParamRecordGuard(0)};
};

TEST_F(IndexPass, TestProgramsIndexAlike)
{
    const QStringList files = langtest::languageTestPrograms();
    ASSERT_GE(files.size(), 10);
    for (const QString &file : files)
        expectSameIndex(file);
}

TEST_F(IndexPass, GeneratedProgramIndexesAlikeAcrossWindows)
{
    const QByteArray text = langtest::generatedProgram();
    ASSERT_GT(text.size(), 3 * indexscan::FileWindow::kWindowBytes);
    expectSameIndex(program("generated.nc", text));
    expectSameIndex(program("stopped.nc", text), true);
    // Without a line end at its end, and ending in blanks.
    expectSameIndex(program("open.nc", text + "G1 X2"));
    expectSameIndex(program("blank.nc", text + "G1 X2\n \r\n\t"));
}

// A plain statement longer than the window is read by the grammar.
TEST_F(IndexPass, StatementLongerThanTheWindow)
{
    QByteArray words;
    while (words.size() < 2 * indexscan::FileWindow::kWindowBytes)
        words += " X1.25";
    expectSameIndex(program("long.nc", "G1" + words + "\nN5 G1 X1\nO100\nN5 G1" + words + "\nM99\n"));
}

// Malformed and borderline lines, each after plain statements and before more: the same error
// with the same text, line and position, or the same acceptance.
TEST_F(IndexPass, MalformedLinesReportAlike)
{
    int k = 0;
    for (const char *line : langtest::kMalformedLines) {
        const QByteArray text = QByteArray("G1 X0\n(c)\nN1 G1 X1\n") + line + "\nG1 X2\nN2\nM30\n";
        expectSameIndex(program(qPrintable(QStringLiteral("bad%1.nc").arg(k)), text));
        // The same line first, last and without its line end.
        expectSameIndex(program(qPrintable(QStringLiteral("first%1.nc").arg(k)), QByteArray(line) + "\nG1 X2\n"));
        expectSameIndex(program(qPrintable(QStringLiteral("last%1.nc").arg(k)), QByteArray("G1 X2\n") + line));
        ++k;
    }
}

// The parser's stack holds 200 entries: the depth of a nested line must exhaust it alike
// whether statements were read before it or not.
TEST_F(IndexPass, StackExhaustionAtTheSameDepth)
{
    for (int depth = 180; depth <= 200; ++depth) {
        const QByteArray nested = "G1 X" + QByteArray(depth, '[') + "1" + QByteArray(depth, ']') + "\n";
        expectSameIndex(program("deep1.nc", nested + "G1 X1\n"));
        expectSameIndex(program("deep2.nc", "G1 X1\nN5 G1 X2\n" + nested + "G1 X1\n"));
    }
}

// Random programs made of fragments of every kind, most of them malformed somewhere.
TEST_F(IndexPass, RandomProgramsIndexAlike)
{
    std::mt19937 random(30);
    for (int n = 0; n < 400; ++n) {
        const QByteArray text = langtest::randomProgram(random, 5 + n % 40);
        expectSameIndex(program("random.nc", text));
        if (HasFailure()) {
            ADD_FAILURE() << text.toStdString();
            return;
        }
    }
}

// What the reader takes as plain, and where it ends the statement.
TEST(IndexScan, PlainStatements)
{
    using indexscan::StatementKind;
    struct Row {
        const char *text;
        bool lineStart;
        StatementKind kind;
        int label;
        int length;
        int lineFeeds;
    };
    const Row rows[] = {
        {"G1 X1.5 Y-.5 Z-1.\nG1", true, StatementKind::Block, -1, 18, 1},
        {"N20 G1 X1\n\n  N5", true, StatementKind::Block, 20, 13, 2},
        {"N20\nG1", true, StatementKind::LabelOnly, 20, 4, 1},
        {"N20 G1 X1\n", false, StatementKind::NotPlain, -1, 0, 0},
        {"(note)\r\nG1", true, StatementKind::EmptyLine, -1, 8, 1},
        {"G1 X1 ;c\r\nG1", true, StatementKind::Block, -1, 10, 1},
        {"G1 X1 ;c\rG1\n", true, StatementKind::NotPlain, -1, 0, 0},
        {"M99\n", true, StatementKind::NotPlain, -1, 0, 0},
        {"GOTO 1\n", true, StatementKind::NotPlain, -1, 0, 0},
        {"G1 X#1\n", true, StatementKind::NotPlain, -1, 0, 0},
        {"G1 X1", false, StatementKind::NeedMore, -1, 0, 0},
    };
    for (const Row &row : rows) {
        const indexscan::Statement s =
            indexscan::readStatement(row.text, qint64(std::strlen(row.text)), false, row.lineStart);
        EXPECT_EQ(int(s.kind), int(row.kind)) << row.text;
        if (s.kind == StatementKind::NotPlain || s.kind == StatementKind::NeedMore)
            continue;
        EXPECT_EQ(s.label, row.label) << row.text;
        EXPECT_EQ(s.length, row.length) << row.text;
        EXPECT_EQ(s.lineFeeds, row.lineFeeds) << row.text;
    }
    // At the end of the file an unfinished statement goes to the grammar.
    EXPECT_EQ(int(indexscan::readStatement("G1 X1", 5, true, true).kind), int(StatementKind::NotPlain));
    EXPECT_EQ(indexscan::readStatement("G1 X1\n ", 7, true, true).length, 7);
}

} // namespace
