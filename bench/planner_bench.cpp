// Segments planned per second: straight moves through planLine and the look-ahead, the queue
// drained as it fills, for random short segments and for a circle of 0.01 mm chords. And the
// machining time of 2,000 segments of 0.1 mm (the consumer's periods rebuilt from the released
// segments) against one ideal jerk-limited profile over the same length. The throughput runs
// report the process's peak resident memory.
#include "param/systemparam.h"
#include "interp/motion/motionplanning.h"
#include "support/tablebuilders.h"
#include "tests/interp/motion/support/periodreplay.h"
#include "bench/peakmemory.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <random>
#include <vector>

namespace {

// Plans straight moves into a queue and removes them from its head as soon as they are marked
// ready, which keeps the queue short during long runs. Two generators feed the same throughput
// loop through a callback that fills in the next move. The third benchmark keeps copies of the
// removed segments instead and replays them into periods, so its result lies in the counters
// rather than in the measured time. In each case the settings are written before the planner binds
// them, and a closing look-ahead comes after the last move.
constexpr int kSegmentsPerRun = 100000;

using vornvtest::setItem;

void setUpSettings(int lookAheadDepth)
{
    const std::pair<int, QVariant> motion[] = {
        {SettingInterpolationPeriod, 0.001}, {SettingSCurveCoefficient, 0},
        {SettingFeedAcceleration, 2000.0},   {SettingFeedJerk, 2e5},
        {SettingFeedCornerAcceleration, 2000.0}, {SettingRapidAcceleration, 3000.0},
        {SettingRapidJerk, 3e5},             {SettingRapidCornerAcceleration, 3000.0},
        {SettingStartVelocity, 60.0},        {SettingLowestVelocity, 30.0},
        {SettingLookAheadDepth, lookAheadDepth}, {SettingQueueCapacity, 2000},
        {SettingRapidBlendMode, true},       {SettingStopAtRapidFeedChange, false},
    };
    for (const auto &setting : motion)
        setItem(kMotionParam, setting.first, setting.second);
    for (int k = 0; k < 18; ++k) {
        for (int number : {kAxisDirectionParam, kAxisBacklashParam, kAxisPositiveSpeedParam,
                           kAxisNegativeSpeedParam, kAxisAccelerationParam, kAxisJerkParam, kSpindleParam})
            setItem(number, k, 0);
    }
    setItem(kRunFlagsParam, 23, false);
}

// The consumer and the status refresh in one: every released segment at the head goes.
void drainReleased(MotionPlanning &planner)
{
    // The head is fetched anew after each removal, so no removed segment is ever followed. The
    // loop ends at the first segment not yet ready, which leaves the ones behind it in the queue
    // for later planning.
    for (PARSELIST *head = planner.firstSegment(); head && head->ready; head = planner.firstSegment())
        planner.removeSegment(head);
}

template <typename NextDelta>
void planSegments(benchmark::State &state, NextDelta nextDelta)
{
    setUpSettings(static_cast<int>(state.range(0)));
    MotionPlanning planner;
    planner.bindPlannerSettings(kRunFlagsParam);
    const PARSEBLOCK block;
    double position[6] = {};
    double delta[6] = {};
    const bool peakReset = benchmemory::resetPeakMemory();
    for (auto _ : state) {
        for (int i = 0; i < kSegmentsPerRun; ++i) {
            nextDelta(i, delta);
            if (planner.planLine(SubtypeFeed, position, delta, 6000, block) != 0)
                state.SkipWithError("planLine failed");
            // Only the first three components are added up, because neither generator touches the
            // others and they stay zero.
            for (int k = 0; k < 3; ++k)
                position[k] += delta[k];
            // Draining after every move matters: a pass plans 100,000 moves against a queue
            // capacity setting of 2,000.
            drainReleased(planner);
        }
        planner.lookAhead(true);
        planner.clearSegments();
    }
    state.SetItemsProcessed(state.iterations() * kSegmentsPerRun);
    // Without a successful reset the peak could stem from an earlier benchmark in the same
    // process, so no figure is given then.
    if (peakReset)
        state.counters["peak_MB"] = benchmemory::peakMemoryMb();
}

void randomShortSegments(benchmark::State &state)
{
    std::mt19937_64 random(20251231);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    double heading = 0.0;
    planSegments(state, [&](int, double delta[6]) {
        // About nine moves in ten turn by at most 0.3 rad, the rest by up to 3 rad, so smooth
        // stretches are broken by sharp corners. The heading adds up from move to move.
        heading += (unit(random) - 0.5) * (unit(random) < 0.1 ? 6.0 : 0.6);
        const double length = 0.005 + unit(random) * 0.5;
        delta[0] = length * std::cos(heading);
        delta[1] = length * std::sin(heading);
        delta[2] = (unit(random) - 0.5) * 0.01;
    });
}

void circleChords(benchmark::State &state)
{
    constexpr double radius = 20.0;
    constexpr double chord = 0.01;
    // The angle that a chord spans: 2 * asin(0.01 / 40) is about 0.0005 rad, so a pass of 100,000
    // chords goes round nearly eight times.
    const double step = 2.0 * std::asin(chord / (2.0 * radius));
    planSegments(state, [&](int i, double delta[6]) {
        delta[0] = radius * (std::cos((i + 1) * step) - std::cos(i * step));
        delta[1] = radius * (std::sin((i + 1) * step) - std::sin(i * step));
        delta[2] = 0.0;
    });
}

// Time of one continuous jerk-limited profile from v0 up to v and down to v0 over the length.
double idealProfileSeconds(double lengthMm, double v0, double v, double a, double j)
{
    const double dv = v - v0;
    // If the speed change is large enough to reach acceleration a, the ramp takes dv / a + a / j;
    // otherwise the acceleration peaks below a and the ramp is two equal jerk phases. With a =
    // 2000 and j = 2e5 the limit is dv = 20, where both forms give 0.02 s.
    const double rampS = dv >= a * a / j ? dv / a + a / j : 2.0 * std::sqrt(dv / j);
    const double rampMm = (v0 + v) / 2.0 * rampS;
    // Holds only if the length has room for both ramps, as the cruise part would otherwise be
    // negative. For 200 mm from 1 to 100 mm/s, each ramp takes 0.0595 s over about 3.0 mm, and the
    // total is about 2.059 s.
    return 2.0 * rampS + (lengthMm - 2.0 * rampMm) / v;
}

void machiningTime(benchmark::State &state)
{
    setUpSettings(static_cast<int>(state.range(0)));
    const double periodS = 0.001;
    double seconds = 0.0;
    for (auto _ : state) {
        MotionPlanning planner;
        planner.bindPlannerSettings(kRunFlagsParam);
        const PARSEBLOCK block;
        double position[6] = {};
        const double delta[6] = {0.1, 0, 0, 0, 0, 0};
        std::vector<PARSELIST> taken;
        auto take = [&] {
            for (PARSELIST *head = planner.firstSegment(); head && head->ready; head = planner.firstSegment()) {
                // Copied before the removal, because the replay needs the segments after they have
                // left the queue.
                taken.push_back(*head);
                planner.removeSegment(head);
            }
        };
        for (int i = 0; i < 2000; ++i) {
            planner.planLine(SubtypeFeed, position, delta, 6000, block);
            position[0] += 0.1;
            take();
        }
        // The closing look-ahead has to precede the last take, or segments still waiting for
        // release would be missing from the replayed time.
        planner.lookAhead(true);
        take();
        seconds = periodS * plannertest::PeriodReplay(periodS).replay(taken).size();
    }
    // These arguments must follow the settings and the loop above: 2,000 moves of 0.1 mm make 200
    // mm, 6000 mm/min is 100 mm/s, and the start velocity of 60 is 1 mm/s. A ratio of 1 would
    // match the ideal profile.
    const double ideal = idealProfileSeconds(200.0, 1.0, 100.0, 2000.0, 2e5);
    state.counters["machining_s"] = seconds;
    state.counters["ideal_s"] = ideal;
    state.counters["ratio"] = seconds / ideal;
}

}  // namespace

// The argument is the look-ahead depth, so the runs show how the ratio changes with it.
BENCHMARK(machiningTime)->Arg(10)->Arg(30)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(randomShortSegments)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK(circleChords)->Arg(30)->Arg(200)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
