// The execute pass that carries out plain statements itself must run exactly as the grammar over
// the whole input runs: every statement dispatched with the same counters, words (type and
// bits) and modal codes, the same errors at the same moments, the same variables, result and
// end state of the driver and the scanner. Both run on each program below: the test programs,
// generated programs with loops, labels, jumps and calls into another file, malformed lines,
// runs stopped by the run flag, and random programs.
#include "interp/language/gcode_indexscan.h"
#include "support/indexrundriver.h"
#include "support/plainstatementprograms.h"

#include <cstring>
#include <gtest/gtest.h>
#include <random>

using namespace gcode;
using langtest::IndexRunDriver;

namespace {

// A value with its type; a real with its bits.
QString exactText(const QVariant &value)
{
    if (value.userType() == QMetaType::Double) {
        const double real = value.toDouble();
        quint64 bits = 0;
        std::memcpy(&bits, &real, sizeof bits);
        return QStringLiteral("r%1").arg(bits, 0, 16);
    }
    return QStringLiteral("%1:%2").arg(QLatin1String(value.typeName()), value.toString());
}

// Logs every statement dispatched with what it sees; sets the terminated flag at the
// statement numbered stopAt.
class DispatchLoggingDriver : public IndexRunDriver {
public:
    QStringList log;
    int stopAt = 0;
    int dispatched = 0;

    int executeStatement(int type) override
    {
        if (++dispatched == stopAt)
            langtest::IndexRunFixture::setFlag(kRunFlagTerminated, true);
        QStringList seen{QString::number(type), counters()};
        for (int w = 0; w < kAddressWordCount; ++w)
            seen << (wordGiven[w] != 0 ? exactText(wordValue[w]) : QStringLiteral(".")) << exactText(wordModal[w]);
        for (const qint32 code : gCodeCurrent)
            seen << QString::number(code);
        for (const qint32 code : mCodeCurrent)
            seen << QString::number(code);
        log << seen.join(QLatin1Char(' '));
        return IndexRunDriver::executeStatement(type);
    }

    QString counters() const
    {
        return QStringList{QString::number(mainLine), QString::number(mainLineStart), QString::number(fileLine),
                           QString::number(fileLineStart), QString::number(position),
                           QString::number(statementPosition), QString::number(currentProgram),
                           QString::number(activeProgram), QString::number(repeatCount),
                           QString::number(restartCount), QString::number(lastErrorCode.load()),
                           QString::number(lastErrorLine), QString::number(lastErrorPosition), lastErrorFile,
                           currentFilePath(), QString::number(int(inMainFile)),
                           QString::number(scanner->bytePosition), QString::number(scanner->linePosition)}
            .join(QLatin1Char(' '));
    }

    // Everything the pass leaves behind.
    QStringList state() const
    {
        QStringList lines = log;
        lines << executed.join(QLatin1Char(' '));
        for (const auto &global : globals)
            lines << QStringLiteral("#%1 = %2").arg(global.first).arg(exactText(global.second));
        for (const auto &frame : frames)
            for (const auto &local : frame.second)
                lines << QStringLiteral("frame %1 #%2 = %3").arg(frame.first).arg(local.first).arg(exactText(local.second));
        for (const int frame : closedFrames)
            lines << QStringLiteral("closed %1").arg(frame);
        lines << QStringLiteral("end %1").arg(counters())
              << QStringLiteral("scanner %1 %2 restart %3 condition %4 seeks %5 line start %6")
                     .arg(scanner->bytePosition).arg(scanner->linePosition).arg(int(scanner->restartFlag))
                     .arg(scanner->startCondition()).arg(scanner->seekCount).arg(int(scanner->atLineStart()));
        std::lock_guard<std::mutex> lock(paramMutex);
        lines << systemParam[kLastErrorParam].value.toString();
        return lines;
    }
};

class ExecutePass : public ::testing::Test, public langtest::IndexRunFixture {
protected:
    // The execute pass with the given parse function, after the index passes of the library
    // and the program (run even where the index pass failed, so that malformed lines reach it);
    // the results and what the run left.
    QStringList runWith(gcode_driver::ParserEntry entry, const QString &path, int stopAt)
    {
        ParamHandle(kLastErrorParam).store(QVariant(QString()));
        setFlag(kRunFlagTerminated, false);
        DispatchLoggingDriver driver;
        driver.stopAt = stopAt;
        bind(driver);
        indexFile(driver, library);
        const int indexed = indexFile(driver, path);
        driver.parserEntry = entry;
        const int executed = executeFile(driver, path);
        return QStringList{QStringLiteral("results %1 %2").arg(indexed).arg(executed)} + driver.state();
    }

    // Programs whose jumps never end are stopped by the run flag.
    void expectSameRun(const QString &path, int stopAt = 5000)
    {
        const QStringList full = runWith(&gcodeParserRunFullGrammar, path, stopAt);
        const QStringList light = runWith(&gcodeParserRun, path, stopAt);
        int k = 0;
        while (k < full.size() && k < light.size() && full[k] == light[k])
            ++k;
        if (k < full.size() || k < light.size())
            ADD_FAILURE() << qPrintable(path) << " stop at " << stopAt << ", line " << k << " of " << full.size()
                          << "\n grammar: " << qPrintable(full.value(k)) << "\n   light: " << qPrintable(light.value(k));
    }

    QString program(const char *name, const QByteArray &text) { return write(QLatin1String(name), text); }

    // Records the parameter-definition test file writes (a number beyond the table writes #0).
    langtest::ParamRecordGuard defined[2]{langtest::ParamRecordGuard(100), langtest::ParamRecordGuard(0)};
    const QString library = write(QStringLiteral("slibA.nc"),
                                  "O9500\nG1 Y1\n#3 = #3 + 1\nIF [#3 LT 2] GOTO 5\nG1 Y3 X-1.\nN5 G1 Y2 (back)\nM99\n");
};

// Plain blocks of every form between loops, labels, jumps back across the file, calls into
// this file and the library, text and comments; repeated to span several reading windows.
// Labels need a line feed before them (a carriage return alone does not start a line).
QByteArray executedProgram(const char *end, int repeats)
{
    const QByteArray e(end);
    const QByteArray labelled = e + "\n";
    QByteArray text = "%" + e + "(header)" + e + "G90 G17 G21 G0 X0 Y0 Z5" + e + "#1 = 0" + labelled
                      + "N10 G1 X1.5 Y-.5 Z-1. F1200" + e;
    for (int k = 1; k <= repeats; ++k) {
        const QByteArray loop = QByteArray::number(k);
        text += "G2 X10.5 Y.5 I-5 J0 (arc)" + e + "g3x1y2r3;lower case" + e + "G41 D1 X5 Y5" + e;
        text += "G1 X - - 2 Y1.5 E1.5e3 M8" + e + "G40 G0 Z5" + e + "#1 = 0" + e;
        text += "WHILE [#1 LT 3] DO " + loop + e + "G1 X1 Y2" + labelled + "N30 G1 X[#1] Y1" + e + "#1 = #1 + 1" + e;
        text += "G1 X2 (c) G1 X3 Y-0" + labelled + "N40" + e + "END " + loop + e;
        text += "(a comment" + e + "over lines) G1 X1" + e + "G4 X.5 T1" + e;
    }
    text += "M98 P100 L2" + e + "M98 P9500" + e + "G65 P200 A1 B2" + e + "G1 X-7 Y1." + e + "#2 = #2 + 1" + e;
    text += "IF [#2 LT 2] GOTO 10" + e + "MarcoDialog \"text\"" + e + "G1 G999 X1" + e + "M30" + labelled;
    text += "O100" + e + "G91 G1 X1" + e + "M99" + labelled + "O200" + e + "G1 X#1" + e + "M99";
    return text;
}

TEST_F(ExecutePass, TestProgramsRunAlike)
{
    const QStringList files = langtest::languageTestPrograms();
    ASSERT_GE(files.size(), 10);
    for (const QString &file : files)
        expectSameRun(file);
}

// Every line end, with and without one at the end of the file; stops at several statements.
TEST_F(ExecutePass, GeneratedProgramsRunAlike)
{
    const QByteArray spanning = executedProgram("\n", 300);
    ASSERT_GT(spanning.size(), indexscan::FileWindow::kWindowBytes);
    expectSameRun(program("spanning.nc", spanning), 100000);
    for (const char *end : {"\n", "\r\n", "\r", " \t\n\n"}) {
        const QByteArray text = executedProgram(end, 2);
        expectSameRun(program("ends.nc", text));
        expectSameRun(program("ended.nc", text + end));
        for (const int stopAt : {1, 2, 7, 30, 61})
            expectSameRun(program("stopped.nc", text), stopAt);
    }
    // Its jump back never ends.
    expectSameRun(program("endless.nc", langtest::generatedProgram()));
}

// A statement of more words than the reader takes, and one longer than its window.
TEST_F(ExecutePass, LongStatementsRunAlike)
{
    QByteArray words;
    for (int k = 0; k < 40; ++k)
        words += " X" + QByteArray::number(k);
    expectSameRun(program("words.nc", "G1" + words + "\nG1 X1" + words + "\n"));
    while (words.size() < 2 * indexscan::FileWindow::kWindowBytes)
        words += " X1.25";
    expectSameRun(program("long.nc", "G1 X0\nG1" + words + "\nN5 G1 X1\n"));
}

// The parser's stack holds 200 entries: plain statements read without it must leave it as deep
// as the grammar leaves it, at the start of the file and after other statements.
TEST_F(ExecutePass, StackExhaustionAtTheSameDepth)
{
    for (int depth = 192; depth <= 200; ++depth) {
        const QByteArray nested = "G1 X" + QByteArray(depth, '[') + "1" + QByteArray(depth, ']') + "\n";
        expectSameRun(program("deep1.nc", "G1 X1\n" + nested));
        expectSameRun(program("deep2.nc", "#1 = 1\nG1 X1\n" + nested));
    }
}

// Malformed lines and lines whose action reports an error, first, last, and inside a loop.
TEST_F(ExecutePass, MalformedAndFailingLinesRunAlike)
{
    QList<QByteArray> lines;
    for (const char *line : langtest::kMalformedLines)
        lines << line;
    lines << "G999 X1" << "G1 X1 G-1" << "M1000 X1" << "GOTO 77" << "G1 X[1/0]" << "M98 P7777" << "END 5"
          << "N3 G1 X2147483648 Y-99999999999 Z00000000000000000000.5";
    int k = 0;
    for (const QByteArray &line : lines) {
        const QByteArray loop = "#1 = 0\nWHILE [#1 LT 2] DO 1\nN1 G1 X1\n" + line + "\nG1 X2\n#1 = #1 + 1\nEND 1\n";
        expectSameRun(program(qPrintable(QStringLiteral("loop%1.nc").arg(k)), "G1 X0\n" + loop + "N2\nM30\n"));
        expectSameRun(program(qPrintable(QStringLiteral("first%1.nc").arg(k)), line + "\nG1 X2\n"));
        expectSameRun(program(qPrintable(QStringLiteral("last%1.nc").arg(k)), "G1 X2\n" + line));
        ++k;
    }
}

// Random programs.
TEST_F(ExecutePass, RandomProgramsRunAlike)
{
    std::mt19937 random(31);
    for (int n = 0; n < 300; ++n) {
        const QByteArray text = langtest::randomProgram(random, 5 + n % 40);
        expectSameRun(program("random.nc", text), 200);
        if (HasFailure()) {
            ADD_FAILURE() << text.toStdString();
            return;
        }
    }
}

} // namespace
