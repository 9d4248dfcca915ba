// Interpreter throughput end to end: a program file is indexed, executed block by block and
// planned into the segment queue, while a drain thread empties the queue as fast as it fills.
// Two programs: straight feed blocks with four decimals (20,000 and 200,000 of them, to show
// that memory does not grow with the program), and a WHILE loop of 200,000 passes (and one of
// 20,000, short enough for an instruction profile) with SIN/COS, one assignment and one move
// per pass. The straight blocks run once more with the interpreter's own segment consumer
// (PC-side interpolation, every period handed to the default sender) and a status-refresh
// thread that frees what the consumer has passed.
// Each reports the process's resident memory when it starts and its peak over the runs
// (the high-water mark is reset first); most of it is the pages of the shared libraries.
#include "tests/interp/language/support/programrunfixture.h"
#include "bench/peakmemory.h"
#include "param/runmode.h"
#include "param/systemparam.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

// This program links the levels up to the language only, not the shell that defines the
// process-wide objects; the ones those levels use are defined here, as the shell defines them.
int runMode = kStandaloneMode;
std::atomic<bool> appClosing{false};
SystemParamStruct systemParam[kParamCount];

namespace {

constexpr int kBlocks = 200000;
constexpr int kShortBlocks = 20000;
constexpr int kLoopPasses = 200000;
constexpr int kShortLoopPasses = 20000;

QString writeFile(const QTemporaryDir &dir, const char *name, const QByteArray &text)
{
    const QString path = dir.filePath(QLatin1String(name));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return QString();
    return path;
}

// A spiral of short chords (about 0.3 mm), so that every block is a new direction.
QByteArray straightBlocksProgram(int blocks)
{
    QByteArray text = "G90 G17 G1 F3000\n";
    text.reserve(blocks * 34);
    char line[96];
    for (int k = 0; k < blocks; ++k) {
        const double angle = k * 0.01;
        const double radius = 20.0 + k * 0.0001;
        const int n = std::snprintf(line, sizeof line, "G1 X%.4f Y%.4f Z%.4f\n", radius * std::cos(angle),
                                    radius * std::sin(angle), -0.0001 * (k % 1000));
        text.append(line, n);
    }
    text.append("M30\n");
    return text;
}

QByteArray loopProgram(int passes)
{
    return QByteArray("#1 = 0\n#2 = 0\nG90 G17 G1 F3000\n"
                      "WHILE [#1 LT ") + QByteArray::number(passes) + "] DO 1\n"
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
    QString shortBlocks;
    QString loop;
    QString shortLoop;

    Bench()
    {
        programrun::configureParameters();
        library = writeFile(dir, "slib-end.nc", "O10030\nM99\n");
        blocks = writeFile(dir, "blocks.nc", straightBlocksProgram(kBlocks));
        shortBlocks = writeFile(dir, "shortblocks.nc", straightBlocksProgram(kShortBlocks));
        loop = writeFile(dir, "loop.nc", loopProgram(kLoopPasses));
        shortLoop = writeFile(dir, "shortloop.nc", loopProgram(kShortLoopPasses));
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
    state.counters["start_MB"] = benchmemory::peakMemoryMb();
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
    if (state.range(0) == kShortBlocks)
        runProgram(state, bench().shortBlocks, kShortBlocks, "blocks_per_second");
    else
        runProgram(state, bench().blocks, kBlocks, "blocks_per_second");
}

// The interpreter's segment consumer on its own thread, interpolating every straight segment
// period by period; a second thread plays the status refresh: it frees the segments at the
// head that the consumer has passed and clears the synchronisation flag once the queue is
// empty, so the closing flush can end.
class ConsumedRun {
public:
    explicit ConsumedRun(programrun::RunInterpreter &run) : interpreter(run)
    {
        interpreter.workerStop = false;
        consumer = std::thread([this] { interpreter.consumeSegments(); });
        refresh = std::thread([this] { freePassedSegments(); });
    }
    ~ConsumedRun()
    {
        stopRequested = true;
        interpreter.workerStop = true;
        refresh.join();
        consumer.join();
    }
    long long freed() const { return freedCount.load(); }

private:
    void freePassedSegments()
    {
        while (!stopRequested.load()) {
            PARSELIST *head = interpreter.firstSegment();
            if (head && head->sent.get()) {
                interpreter.removeSegment(head);
                freedCount.fetch_add(1, std::memory_order_relaxed);
                continue;
            }
            if (!head && ParamHandle(::kRunFlagsParam, programrun::kSyncFlag).toBool())
                interpreter.endSynchronisationIfDrained();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    }

    programrun::RunInterpreter &interpreter;
    std::thread consumer;
    std::thread refresh;
    std::atomic<bool> stopRequested{false};
    std::atomic<long long> freedCount{0};
};

void straightBlocksConsumed(benchmark::State &state)
{
    Bench &b = bench();
    long long segments = 0;
    const bool peakReset = benchmemory::resetPeakMemory();
    state.counters["start_MB"] = benchmemory::peakMemoryMb();
    for (auto _ : state) {
        programrun::RunInterpreter interpreter;
        interpreter.libraryPrefixRecord.store(QVariant(b.dir.filePath(QStringLiteral("slib"))));
        programrun::indexLibraryFile(interpreter, b.library);
        int result = 0;
        long long freed = 0;
        {
            // The index pass runs before the consumer starts, as a machining run's does.
            interpreter.mainFileRecord.store(QVariant(b.blocks));
            interpreter.currentFileRecord.store(QVariant(b.blocks));
            interpreter.executeMode = 0;
            interpreter.currentProgram = programrun::kMainProgram;
            interpreter.resetProgramIndex();
            result = interpreter.parseFile(b.blocks, 0);
            programrun::prepareFreshStart(interpreter);
            interpreter.currentFileRecord.store(QVariant(b.blocks));
            ConsumedRun consumed(interpreter);
            if (result == 0)
                result = interpreter.parseFile(b.blocks, 0);
            if (result == 0)
                result = interpreter.flushSmallSegments(true);
            freed = consumed.freed();
        }
        if (result != 0 || interpreter.lastErrorCode.load() != 0) {
            state.SkipWithError("program run failed");
            return;
        }
        segments += freed;
    }
    state.counters["blocks_per_second"] =
        benchmark::Counter(double(kBlocks) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["segments"] = double(segments) / std::max<double>(1.0, double(state.iterations()));
    if (peakReset)
        state.counters["peak_MB"] = benchmemory::peakMemoryMb();
}

void whileLoop(benchmark::State &state)
{
    if (state.range(0) == kShortLoopPasses)
        runProgram(state, bench().shortLoop, kShortLoopPasses, "iterations_per_second");
    else
        runProgram(state, bench().loop, kLoopPasses, "iterations_per_second");
}

}  // namespace

BENCHMARK(straightBlocks)->Arg(kShortBlocks)->Arg(kBlocks)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(straightBlocksConsumed)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(whileLoop)->Arg(kShortLoopPasses)->Arg(kLoopPasses)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK_MAIN();
