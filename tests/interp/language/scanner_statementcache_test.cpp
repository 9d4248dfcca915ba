// Statements read again after a jump back come from the scanner's statement cache: the run
// must see exactly what it sees when the scanner reads every statement itself (blocks
// executed with their lines, modal codes and words, variables, errors with their lines and
// positions, the counters at the end), and the cache must really be used.
#include "interp/language/g_scanner.h"
#include "support/indexrundriver.h"

#include <gtest/gtest.h>

using namespace gcode;
using langtest::IndexRunDriver;

namespace {

class StatementCache : public ::testing::Test, public langtest::IndexRunFixture {
protected:
    struct Outcome {
        QStringList seen;
        quint64 replayed = 0;
    };

    Outcome runWith(bool cache, const QString &path)
    {
        IndexRunDriver driver;
        driver.scanner->statementCacheEnabled = cache;
        const int result = run(driver, path);
        Outcome outcome;
        QStringList &seen = outcome.seen;
        seen << QStringLiteral("result %1 error %2 line %3 at %4")
                    .arg(result).arg(driver.lastErrorCode.load()).arg(driver.lastErrorLine).arg(driver.lastErrorPosition);
        seen << driver.executed;
        for (const auto &line : driver.gCodesAtLine) {
            QStringList codes;
            for (qint32 code : line.second)
                codes << QString::number(code);
            seen << QStringLiteral("G %1: %2").arg(line.first).arg(codes.join(' '));
        }
        for (const auto &line : driver.wordsAtLine) {
            QStringList words;
            for (const QVariant &word : line.second)
                words << word.toString();
            seen << QStringLiteral("W %1: %2").arg(line.first).arg(words.join(' '));
        }
        for (const auto &global : driver.globals)
            seen << QStringLiteral("#%1 = %2").arg(global.first).arg(global.second.toString());
        for (const auto &frame : driver.frames)
            for (const auto &local : frame.second)
                seen << QStringLiteral("frame %1 #%2 = %3").arg(frame.first).arg(local.first).arg(local.second.toString());
        seen << QStringLiteral("counters %1 %2 %3 %4 %5 %6")
                    .arg(driver.mainLine).arg(driver.mainLineStart).arg(driver.fileLine).arg(driver.fileLineStart)
                    .arg(driver.position).arg(driver.statementPosition);
        outcome.replayed = driver.scanner->replayedStatements;
        return outcome;
    }

    void expectAlike(const char *name, const QByteArray &text, bool replays = true)
    {
        const QString path = write(QLatin1String(name), text);
        const Outcome read = runWith(false, path);
        const Outcome cached = runWith(true, path);
        EXPECT_EQ(cached.seen, read.seen) << name;
        EXPECT_EQ(read.replayed, 0u);
        if (replays)
            EXPECT_GT(cached.replayed, 0u) << name;
    }
};

TEST_F(StatementCache, LoopsCallsAndJumpsBackRunAlike)
{
    expectAlike("loop.nc", "#100 = 0\n"
                           "G90 G1 F1000\n"
                           "WHILE [#100 LT 5] DO 1\n"
                           "  #101 = #100 * 0.9\n"
                           "G1 X[20 * COS[#101]] Y[20 * SIN[#101]] (a comment)\n"
                           "N20 G1 Z-#100 ; another\r\n"
                           "(a comment\nover two lines) G1 X1\n"
                           "#102 = \"text\" + #100\n"
                           "#100 = #100 + 1\n"
                           "END 1\n"
                           "M98 P100 L3\n"
                           "#103 = #103 + 1\n"
                           "IF [#103 LT 3] GOTO 20\n"
                           "M30\n"
                           "O100\n"
                           "G91 G1 X1 Y[#103]\n"
                           "G90\n"
                           "M99\n");
    // Nested loops, and a loop whose last line has no line end.
    expectAlike("nested.nc", "#100 = 0\n"
                             "WHILE [#100 LT 3] DO 1\n"
                             "#101 = 0\n"
                             "WHILE [#101 LT 2] DO 2\n"
                             "G1 X#100 Y#101\n"
                             "#101 = #101 + 1\n"
                             "END 2\n"
                             "#100 = #100 + 1\n"
                             "END 1");
}

// An error inside a loop body is reported with the line and position of its pass.
TEST_F(StatementCache, ErrorsInsideALoopReportAlike)
{
    expectAlike("error.nc", "#100 = 3\n"
                            "WHILE [#100 GE 0] DO 1\n"
                            "G1 X[10 / #100]\n"
                            "#100 = #100 - 1\n"
                            "END 1\n"
                            "M30\n");
    expectAlike("gcode.nc", "#100 = 0\n"
                            "N5 G1 X#100\n"
                            "G7 G1 X1\n"
                            "#100 = #100 + 1\n"
                            "IF [#100 LT 3] GOTO 5\n"
                            "M30\n");
}

// A program without a jump back keeps no statements.
TEST_F(StatementCache, StraightProgramsAreNotCached)
{
    expectAlike("straight.nc", "G1 X1\nG1 X2\nM98 P100\nM30\nO100\nG1 X3\nM99\n", false);
}

} // namespace
