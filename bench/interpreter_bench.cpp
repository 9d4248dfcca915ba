// Interpreter throughput end to end: a program file is indexed, executed block by block and
// planned into the segment queue, while a drain thread empties the queue as fast as it fills.
// Two programs: 200,000 straight feed blocks with four decimals, and a WHILE loop of 200,000
// passes with SIN/COS, one assignment and one move per pass. Each reports the process's peak
// resident memory over its runs (the high-water mark is reset before the first run).
#include "tests/interp/language/support/programrunfixture.h"
#include "bench/peakmemory.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>

namespace {

constexpr int kBlocks = 200000;
constexpr int kLoopPasses = 200000;

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &text)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return QString();
    return path;
}

// A spiral of short chords (about 0.3 mm), so that every block is a new direction.
QByteArray straightBlocksProgram()
{
    QByteArray text = "G90 G17 G1 F3000\n";
    text.reserve(kBlocks * 34);
    char line[96];
    for (int k = 0; k < kBlocks; ++k) {
        const double angle = k * 0.01;
        const double radius = 20.0 + k * 0.0001;
        const int n = std::snprintf(line, sizeof line, "G1 X%.4f Y%.4f Z%.4f\n", radius * std::cos(angle),
                                    radius * std::sin(angle), -0.0001 * (k % 1000));
        text.append(line, n);
    }
    text.append("M30\n");
    return text;
}

QByteArray loopProgram()
{
    return QByteArray("#1 = 0\n#2 = 0\nG90 G17 G1 F3000\n"
                      "WHILE [#1 LT ") + QByteArray::number(kLoopPasses) + "] DO 1\n"
           "#2 = #1 * 0.9\n"
           "G1 X[20 * COS[#2]] Y[20 * SIN[#2]]\n"
           "#1 = #1 + 1\n"
           "END 1\n"
           "M30\n";
}

struct Bench {
    QTemporaryDir dir;
    QString library;
    QString blocks;
    QString loop;

    Bench()
    {
        programrun::configureParameters();
        library = writeFile(dir, "slib-end.nc", "O10030\nM99\n");
        blocks = writeFile(dir, "blocks.nc", straightBlocksProgram());
        loop = writeFile(dir, "loop.nc", loopProgram());
    }
};

Bench &bench()
{
    static Bench instance;
    return instance;
}

// One full run per iteration; a run that fails stops the benchmark with the reason.
void runProgram(benchmark::State &state, const QString &path, int perRun, const char *counter)
{
    Bench &b = bench();
    long long segments = 0;
    const bool peakReset = benchmemory::resetPeakMemory();
    for (auto _ : state) {
        programrun::RunInterpreter interpreter;
        interpreter.libraryPrefixRecord.store(QVariant(b.dir.filePath(QStringLiteral("slib"))));
        programrun::indexLibraryFile(interpreter, b.library);
        const programrun::RunOutcome outcome = programrun::runProgramFile(interpreter, path, false);
        if (outcome.errorCode != 0 || outcome.flushResult != 0 || outcome.stalled) {
            state.SkipWithError("program run failed");
            return;
        }
        segments += outcome.segmentsTaken;
    }
    state.counters[counter] = benchmark::Counter(double(perRun) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["segments"] = double(segments) / std::max<double>(1.0, double(state.iterations()));
    if (peakReset)
        state.counters["peak_MB"] = benchmemory::peakMemoryMb();
}

void straightBlocks(benchmark::State &state)
{
    runProgram(state, bench().blocks, kBlocks, "blocks_per_second");
}

void whileLoop(benchmark::State &state)
{
    runProgram(state, bench().loop, kLoopPasses, "iterations_per_second");
}

}  // namespace

BENCHMARK(straightBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(whileLoop)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
