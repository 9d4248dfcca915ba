// Segments interpolated per second by the PC-side interpolation at a 1 ms period. The
// controller takes 1,000 periods a second; the interpolation should make a thousand times that
// on one core. A planned path of straight segments (gentle corners, so periods carry across
// the joins) is walked again and again; the sender only takes the increments.
#include "interp/language/gexecute.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "param/systemparam.h"
#include "support/tablebuilders.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

constexpr int kPathSegments = 2000;

using vornvtest::setItem;

class BenchRun : public GExecute {
public:
    BenchRun() { bindPlannerSettings(kRunFlagsParam); }
    ~BenchRun() override { clearSegments(); }
    void sendInterpolatedPoint(double step[7], PARSELIST *) override
    {
        ++periods;
        for (int axis = 1; axis < 7; ++axis) {
            travelled += step[axis];
            step[axis] = 0.0;
        }
    }
    // Every segment back under the consumer.
    void rewind()
    {
        for (PARSELIST *s = firstSegment(); s; s = s->next)
            s->sent = false;
        std::lock_guard<std::mutex> lock(queueMutex);
        consumerCursor = queueHead.load();
    }
    long long periods = 0;
    double travelled = 0.0;
};

void setUpSettings()
{
    const std::pair<int, QVariant> motion[] = {
        {SettingInterpolationPeriod, 0.001}, {SettingSCurveCoefficient, 0},
        {SettingFeedAcceleration, 2000.0},   {SettingFeedJerk, 2e5},
        {SettingFeedCornerAcceleration, 2000.0}, {SettingStartVelocity, 60.0},
        {SettingLowestVelocity, 30.0},       {SettingLookAheadDepth, 200},
        {SettingQueueCapacity, kPathSegments + 10}, {SettingRapidBlendMode, true},
    };
    for (int item = 0; item <= 80; ++item)
        setItem(kMotionParam, item, 0);
    for (const auto &setting : motion)
        setItem(kMotionParam, setting.first, setting.second);
    for (int k = 0; k < 18; ++k) {
        for (int number : {kAxisDirectionParam, kAxisBacklashParam, kAxisSoftLimitParam, kAxisPositiveSpeedParam,
                           kAxisNegativeSpeedParam, kAxisAccelerationParam, kAxisJerkParam, kSpindleParam})
            setItem(number, k, 0);
    }
    for (int item = 0; item < 23; ++item)
        setItem(kRunFlagsParam, item, false);
}

// A polyline of segments of `lengthMm` turning 10 degrees at every join, at 3000 mm/min.
void planPath(BenchRun &run, double lengthMm)
{
    double position[6] = {};
    for (int k = 0; k < kPathSegments; ++k) {
        const double angle = (k % 36) * 10.0 * M_PI / 180.0;
        const double delta[6] = {lengthMm * std::cos(angle), lengthMm * std::sin(angle), 0, 0, 0, 0};
        run.planLine(SubtypeFeed, position, delta, 3000.0, PARSEBLOCK());
        position[0] += delta[0];
        position[1] += delta[1];
    }
    run.lookAhead(true);
}

void interpolatePath(benchmark::State &state)
{
    setUpSettings();
    BenchRun run;
    planPath(run, state.range(0) / 1000.0);
    long long segments = 0;
    for (auto _ : state) {
        run.rewind();
        double carried = 0.0;
        for (PARSELIST *q = run.currentSegment(); q; q = run.nextSegment()) {
            run.interpolateSegment(q, carried, &carried);
            ++segments;
        }
        benchmark::DoNotOptimize(run.travelled);
    }
    state.SetItemsProcessed(segments);
    state.counters["periods/s"] = benchmark::Counter(double(run.periods), benchmark::Counter::kIsRate);
    state.counters["x real time"] =
        benchmark::Counter(double(run.periods) / 1000.0, benchmark::Counter::kIsRate);
}
// Segment lengths in um: 1 mm segments run at cruise for most periods, 0.1 mm ones are mostly
// joins and carried periods.
BENCHMARK(interpolatePath)->Arg(1000)->Arg(100)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
