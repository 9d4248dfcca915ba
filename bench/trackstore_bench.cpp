// The tool-path store fed as the status tick feeds it: 1,000,000 segments in batches of 2,000,
// chunk limit high enough to keep them all, into a live view's GL buffers. Needs a display
// with OpenGL (run under scripts/xvfb-test).
#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "view3d/trackopenglwidget.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

constexpr int kSegments = 1000000;
constexpr int kBatch = 2000;

struct Batch {
    QVector<TrackVertex> vertices;
    QVector<TrackSegment> segments;
};

Batch makeBatch(int first)
{
    Batch batch;
    batch.vertices.resize(2 * kBatch);
    batch.segments.resize(kBatch);
    for (int k = 0; k < kBatch; ++k) {
        batch.segments[k].line = first + k;
        batch.vertices[2 * k].pos[0] = float(first + k);
        batch.vertices[2 * k + 1].pos[0] = float(first + k + 1);
    }
    return batch;
}

void appendMillionSegments(benchmark::State &state)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(9980, 8);
        systemParam[9980].item[5] = kSegments;
    }
    trackOpenGLwidget view;
    view.resize(320, 240);
    view.show();
    view.grabFramebuffer();
    if (!view.trackProgram) {
        state.SkipWithError("no OpenGL context (run under a virtual X display)");
        return;
    }
    QVector<Batch> batches;
    for (int first = 0; first < kSegments; first += kBatch)
        batches.append(makeBatch(first));
    for (auto _ : state) {
        for (Batch &batch : batches)
            view.appendTrack(batch.vertices, batch.segments);
        state.PauseTiming();
        view.clearTrack();
        state.ResumeTiming();
    }
    state.counters["calls"] = benchmark::Counter(double(batches.size()) * double(state.iterations()));
    state.counters["per_call"] = benchmark::Counter(double(batches.size()) * double(state.iterations()),
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(appendMillionSegments)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
