// Inward and outward offsets and the "dxfMilling" pocket of one wavy 1,000-vertex outline,
// cutter radius 2 (pocket lines 4 apart).
#include "cam/inwardoffset.h"
#include "cam/monotonepartition.h"
#include "cam/outwardoffset.h"
#include "cam/pocketfill.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <iostream>
#include <sstream>

namespace {

// The outline is sampled at this many equal angle steps; the closing point comes on top.
constexpr int kVertices = 1000;
constexpr double kRadius = 2.0;

// The radius swings between 90 and 110 in eight waves, so the outline has convex crests and
// concave troughs.
QVector<QVector3D> wavyOutline()
{
    QVector<QVector3D> points;
    for (int i = 0; i < kVertices; ++i) {
        const double a = 2 * M_PI * i / kVertices;
        const double r = 100.0 + 10.0 * std::sin(8 * a);
        points.append(QVector3D(float(r * std::cos(a)), float(r * std::sin(a)), 0.0f));
    }
    // Repeating the first vertex closes the outline, which therefore holds 1,001 points.
    points.append(points.first());
    return points;
}

void inwardOffset(benchmark::State &state)
{
    const QVector<QVector3D> outline = wavyOutline();
    for (auto _ : state)
        benchmark::DoNotOptimize(offsetInward(outline, kRadius));
}
BENCHMARK(inwardOffset)->Unit(benchmark::kMillisecond);

void outwardOffset(benchmark::State &state)
{
    const QVector<QVector3D> outline = wavyOutline();
    for (auto _ : state)
        benchmark::DoNotOptimize(offsetOutward(outline, kRadius));
}
BENCHMARK(outwardOffset)->Unit(benchmark::kMillisecond);

void millingPocket(benchmark::State &state)
{
    const QVector<QVector3D> outline = wavyOutline();
    // The scan lines that meet an outline vertex report their count on standard output.
    std::ostringstream sink;
    // The old buffer has to go back before the function ends: sink is local, and std::cout would
    // otherwise keep a pointer to a destroyed buffer.
    std::streambuf *old = std::cout.rdbuf(sink.rdbuf());
    size_t points = 0;
    for (auto _ : state) {
        const QVector<QVector3D> shrunk = offsetInward(outline, kRadius);
        for (const QVector<QVector3D> &piece : partitionMonotone(shrunk))
            points += size_t(zigzagPocketFill(piece, 2 * kRadius).size());
        // Emptied on each pass so that the captured text does not pile up over the iterations;
        // this small cost lies inside the timed loop.
        sink.str({});
    }
    std::cout.rdbuf(old);
    // The sum runs over all iterations, so dividing by their number gives the points of one
    // pocket.
    state.counters["points"] = double(points) / double(state.iterations());
}
BENCHMARK(millingPocket)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
