// A generated program of a few thousand blocks (straight moves, arcs in two planes, cutter
// compensation, a WHILE loop and a subprogram) runs end to end, and every segment it plans is
// compared bit for bit with the list recorded when the program was first run: the segment's
// path (type, start, travel and the whole parsed block in its stream form) and the whole
// record with its planned velocities. Changes that only make the interpreter faster must
// leave both as they are.
//
// To print the fingerprints of the current code: VORNV_PRINT_FINGERPRINTS=1.
#include "support/programrunfixture.h"

#include "param/parselist.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <QDataStream>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>

using namespace programrun;

namespace {

// Recorded from the interpreter before its throughput work.
constexpr quint64 kPathFingerprint = 0x948c58f0e5cf1c4dULL;
// Recorded again when ramps began to run on across the joins of short segments: the planned
// velocities, ramps and profile kinds changed on purpose (chains of kind 9), the path did not.
// And again when the drain began to play the status refresh's update of #320: two segments
// that start on an emptied queue now keep the last segment's directions for the axes they do
// not move, as they do with the real refresh; nothing else changed.
constexpr quint64 kSegmentFingerprint = 0x541991827109704fULL;
constexpr size_t kSegmentCount = 3099;

quint64 fnv1a(quint64 hash, const QByteArray &bytes)
{
    for (const char c : bytes) {
        hash ^= quint8(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

constexpr quint64 kFnvOffset = 1469598103934665603ULL;

// Where the segment goes and the block that produced it, from the segment's stream form.
QByteArray pathBytes(const QByteArray &streamed)
{
    QDataStream in(streamed);
    in.setVersion(QDataStream::Qt_5_15);
    PARSELIST s;
    in >> s;
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_5_15);
    out << s.segmentType << s.subtype;
    for (int k = 0; k < kBlockAxisCount; ++k)
        out << s.startPosition[k] << s.axisDelta[k];
    out << s.block;
    return bytes;
}

// About 3,000 blocks: the spiral and the arcs are written out, the loop and the subprogram
// compute theirs.
QByteArray generatedProgram()
{
    QByteArray text = "G90 G17 G40 G54 G0 X0 Y0 Z5\nG1 Z0 F1800\n#1 = 0\n";
    text += "WHILE [#1 LT 300] DO 1\n"
            "#2 = #1 * 1.7\n"
            "G1 X[30 * COS[#2]] Y[30 * SIN[#2]] Z[-0.001 * #1]\n"
            "#1 = #1 + 1\n"
            "END 1\n";
    text += "G0 Z5\nG0 X0 Y0\nM98 P300 L4\nG90 G0 X0 Y0 Z5\n";
    char line[128];
    for (int k = 0; k < 2000; ++k) {
        const double angle = k * 0.013;
        const double radius = 25.0 + k * 0.003;
        const int n = std::snprintf(line, sizeof line, "G1 X%.4f Y%.4f Z%.4f F%d\n", radius * std::cos(angle),
                                    radius * std::sin(angle), -0.0002 * (k % 500), 1500 + (k % 7) * 300);
        text.append(line, n);
        if (k % 250 == 249) {
            const double x = radius * std::cos(angle);
            const double y = radius * std::sin(angle);
            const int m = std::snprintf(line, sizeof line, "G%d X%.4f Y%.4f I%.4f J%.4f\n", k % 500 == 249 ? 2 : 3,
                                        x + 4.0, y, 2.0, 0.0);
            text.append(line, m);
            text.append(QByteArray("G1 X") + QByteArray::number(x, 'f', 4) + " Y" + QByteArray::number(y, 'f', 4)
                        + "\n");
        }
    }
    text += "G0 X0 Y0 Z0\nG18 G2 X10 Z0 I5 K0 F1200\nG17\n";
    // A compensated pocket, entered and left on straight moves.
    text += "G0 X30 Y20 Z5\nG1 Z-2 F300\nG41 D1 X30 Y0 F600\nX60\nY40\nX0\nY0\nX30\nG40 X30 Y20\nG0 Z5\n";
    text += "M30\n";
    text += "O300\nG91 G1 X2 Y0.5 F900\nG3 X2 Y0 I1 J0\nG2 X2 Y0 I1 J0\nG1 Y-0.5\nG90\nM99\n";
    return text;
}

// Every run starts from the same table: a run leaves its last axis directions in #320.
class ProgramIdentity : public ::testing::Test {
protected:
    void TearDown() override { vornvtest::resetParamTable(); }

    RunOutcome runGenerated(gcode_driver::ParserEntry entry = &gcodeParserRun)
    {
        vornvtest::resetParamTable();
        configureParameters();
        setToolDiameters({6.0});
        RunInterpreter interpreter;
        interpreter.parserEntry = entry;
        const QString library = folder.writeFile(QStringLiteral("slib-end.nc"), "O10030\nM99\n");
        const QString program = folder.writeFile(QStringLiteral("generated.nc"), generatedProgram());
        interpreter.libraryPrefixRecord.store(QVariant(folder.filePath(QStringLiteral("slib"))));
        indexLibraryFile(interpreter, library);
        return runProgramFile(interpreter, program, false, std::chrono::milliseconds(60000), true);
    }

    vornvtest::TempAppFolder folder;
};

TEST_F(ProgramIdentity, GeneratedProgramPlansTheRecordedSegmentsBitForBit)
{
    const RunOutcome outcome = runGenerated();
    ASSERT_EQ(outcome.errorCode, 0) << "error at line " << outcome.errorLine + 1;
    ASSERT_EQ(outcome.flushResult, 0);
    ASSERT_FALSE(outcome.stalled);
    quint64 path = kFnvOffset;
    quint64 whole = kFnvOffset;
    for (const QByteArray &s : outcome.streamedSegments) {
        path = fnv1a(path, pathBytes(s));
        whole = fnv1a(whole, s);
    }
    if (std::getenv("VORNV_PRINT_FINGERPRINTS"))
        std::printf("segments %zu path 0x%016llxULL whole 0x%016llxULL\n", outcome.streamedSegments.size(),
                    static_cast<unsigned long long>(path), static_cast<unsigned long long>(whole));
    EXPECT_EQ(outcome.streamedSegments.size(), kSegmentCount);
    EXPECT_EQ(path, kPathFingerprint) << "the path or a parsed block changed";
    EXPECT_EQ(whole, kSegmentFingerprint) << "a planned field changed";
}

// The execute pass whose token reader carries out plain statements itself plans what the
// grammar over the whole input plans.
int executeWithWholeGrammar(gcode_driver *driver)
{
    return driver->executeMode == 0 ? gcodeParserRun(driver) : gcodeParserRunFullGrammar(driver);
}

TEST_F(ProgramIdentity, PlainStatementsReadAsideFromTheGrammarPlanAlike)
{
    const RunOutcome grammar = runGenerated(&executeWithWholeGrammar);
    const RunOutcome light = runGenerated();
    ASSERT_EQ(grammar.errorCode, 0);
    EXPECT_EQ(light.errorCode, grammar.errorCode);
    EXPECT_EQ(light.executeResult, grammar.executeResult);
    ASSERT_EQ(light.streamedSegments.size(), grammar.streamedSegments.size());
    for (size_t i = 0; i < grammar.streamedSegments.size(); ++i)
        ASSERT_EQ(light.streamedSegments[i], grammar.streamedSegments[i]) << "segment " << i;
}

// The run does not depend on how the drain thread's timing falls.
TEST_F(ProgramIdentity, TwoRunsPlanTheSameSegments)
{
    const RunOutcome first = runGenerated();
    const RunOutcome second = runGenerated();
    ASSERT_EQ(first.streamedSegments.size(), second.streamedSegments.size());
    for (size_t i = 0; i < first.streamedSegments.size(); ++i)
        ASSERT_EQ(first.streamedSegments[i], second.streamedSegments[i]) << "segment " << i;
}

}  // namespace
