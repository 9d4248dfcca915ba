// The tool-path store fed as the status tick feeds it: 1,000,000 segments in batches of 2,000,
// chunk limit high enough to keep them all, into a live view's GL buffers; whole frames of a
// view holding that store, with the built-in machine hidden (#331 item 18) and shown; and the
// frame after a hover, which adds the tool-path pick pass. Needs a display with OpenGL (run
// under scripts/xvfb-test).
#include "machine/vorn1system.h"
#include "param/paramgroups.h"
#include "param/sequencetemplate.h"
#include "param/systemparam.h"
#include "view3d/trackopenglwidget.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <memory>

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
    // Hidden before it goes: a visible view could be painted while its context is destroyed.
    struct HideAtEnd {
        QWidget &widget;
        ~HideAtEnd() { widget.hide(); }
    } hideAtEnd{view};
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

// A machine table for frames: travel limits, the view group, one enabled workpiece.
void setUpFrameTable(bool machineHidden)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    const int groups[][2] = {{300, 57}, {301, 12}, {302, 12}, {308, 12}, {309, 12}, {322, 18},
                             {324, 14}, {330, 60}, {331, 51}, {361, 7}, {419, 25}, {9980, 8}};
    for (const auto &group : groups) {
        resizeParamGroup(group[0], group[1]);
        for (QVariant &item : systemParam[group[0]].item)
            item = 0.0;
    }
    for (int k = 0; k < 3; ++k) {
        systemParam[322].item[6 + k] = -600.0;
        systemParam[322].item[12 + k] = 600.0;
    }
    systemParam[331].value = 0;
    systemParam[331].item[18] = machineHidden;
    systemParam[9980].item[5] = kSegments;
    SEQUENCETEMPLATE workpiece;
    workpiece.selected = true;
    systemParam[334].type = 9;
    systemParam[334].item = {QVariant::fromValue(workpiece)};
}

// A view holding the 1,000,000-segment store, along X through the middle of the view.
class MillionSegmentView {
public:
    explicit MillionSegmentView(int segments, float distance = -2.0f)
    {
        machineSystem.viewDistance = distance;
        view.resize(800, 600);
        view.show();
        view.grabFramebuffer();
        if (!view.trackProgram)
            return;
        for (int first = 0; first < segments; first += kBatch) {
            Batch batch = makeBatch(first);
            for (TrackVertex &vertex : batch.vertices)
                vertex.pos[0] = vertex.pos[0] / float(kSegments) * 1000.0f - 500.0f;
            view.appendTrack(batch.vertices, batch.segments);
        }
    }
    // Hidden before it goes: a visible view could be painted while its context is destroyed.
    ~MillionSegmentView() { view.hide(); }
    bool ready() const { return view.trackProgram != nullptr; }

    trackOpenGLwidget view;
};

// Close enough that about a quarter of the path is in view.
constexpr float kCloseUpDistance = -0.2f;

// The view of the benchmark case running now, kept over its repetitions so that each one
// times a further frame of the same view, as an operator's frames follow each other. Its
// first frame is drawn before any is timed: the renderer compiles its programs for the
// path's buffers there, once per view.
std::unique_ptr<MillionSegmentView> sharedScene;
int sharedSceneCase = -1;

MillionSegmentView *sceneFor(int caseKey, bool machineHidden, int segments, float distance, bool strips)
{
    setUpFrameTable(machineHidden);
    if (sharedSceneCase != caseKey || !sharedScene) {
        sharedScene.reset();
        sharedScene = std::make_unique<MillionSegmentView>(segments, distance);
        sharedSceneCase = caseKey;
        sharedScene->view.trackStrips = strips;
        if (sharedScene->ready())
            sharedScene->view.grabFramebuffer();
    }
    return sharedScene->ready() ? sharedScene.get() : nullptr;
}

// One frame per repetition, read back so that the software renderer has finished it. The CPU
// column is the time of every thread of the process, so that a loaded machine shows as real
// time above it.
void frameOfMillionSegments(benchmark::State &state)
{
    const int segments = state.range(0) == 2 ? 0 : kSegments;
    MillionSegmentView *scene = sceneFor(int(state.range(0)), state.range(0) != 0, segments,
                                         state.range(0) == 3 ? kCloseUpDistance : -2.0f, state.range(0) != 4);
    if (!scene) {
        state.SkipWithError("no OpenGL context (run under a virtual X display)");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(scene->view.grabFramebuffer());
    state.counters["segments"] = segments;
}
// Argument 1: the built-in machine hidden; 0: shown; 2: hidden, with an empty store (the cost
// of the frame without the tool path); 3: hidden, seen from close up; 4: as 1 with every
// segment drawn as a pair, not in line strips. The median of 20 frames is the figure.
BENCHMARK(frameOfMillionSegments)
    ->Arg(1)
    ->Arg(4)
    ->Arg(0)
    ->Arg(2)
    ->Arg(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

// The frame after a mouse move: the tool-path pick pass over every segment, its read-back and
// decoding, then the frame itself. The cursor stands on the path in the middle of the view.
void frameAfterHover(benchmark::State &state)
{
    constexpr int kHoverCase = 100;
    MillionSegmentView *scene = sceneFor(kHoverCase + int(state.range(0)), state.range(0) != 0, kSegments, -2.0f, true);
    if (!scene) {
        state.SkipWithError("no OpenGL context (run under a virtual X display)");
        return;
    }
    for (auto _ : state) {
        scene->view.pickPos[0] = 400.0f;
        scene->view.pickPos[1] = 300.0f;
        scene->view.pickIsClick = 0;
        scene->view.trackPickPending = true;
        benchmark::DoNotOptimize(scene->view.grabFramebuffer());
    }
    std::lock_guard<std::mutex> lock(paramMutex);
    state.counters["picked_line"] = systemParam[9048].version;
}
// Argument 1: the built-in machine hidden; 0: shown.
BENCHMARK(frameAfterHover)
    ->Arg(1)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(1)
    ->Repetitions(20)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    sharedScene.reset();
    benchmark::Shutdown();
    return 0;
}
