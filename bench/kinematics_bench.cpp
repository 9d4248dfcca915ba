// Forward + reverse kinematics pairs per second for five-axis configurations: the chain
// alone (settings read once) and the machine interpreter's members, which read the settings
// from the parameter table at every call as the link and the view do.
#include "param/systemparam.h"
#include "machine/kinematicchain.h"
#include "machine/vorn1system.h"

#include <benchmark/benchmark.h>

#include <mutex>
#include <random>
#include <vector>

namespace {

// Times a forward transform followed by the reverse one on the same pose, cycling through 4,096
// pseudo-random joint positions. One benchmark hands a settings struct straight to the chain
// functions; the other writes such values into the parameter table and calls the members of a
// machine object. Both draw their joints from the same fixed seed and finish all preparation
// before the timed loop, so neither the generator nor the table writes enter the figures.
struct Joint {
    float pose[3];
    float a, b, c;
};

std::vector<Joint> randomJoints()
{
    std::mt19937 random(7);
    std::uniform_real_distribution<float> travel(-400.0f, 400.0f), angle(-180.0f, 180.0f);
    // The count has to stay a power of two: the loops pick a joint with k & (size - 1), so k =
    // 4096 wraps to 0, while another size would leave some joints unused.
    std::vector<Joint> joints(4096);
    for (Joint &j : joints)
        j = {{travel(random), travel(random), travel(random)}, angle(random), angle(random), angle(random)};
    return joints;
}

KinematicSettings settingsOf(int config, bool misaligned)
{
    KinematicSettings s;
    s.config = config;
    s.armLength = 150.0;
    s.pivot[0] = s.pivot[1] = s.pivot[2] = -35.0;
    s.swing[0] = 0.5;
    if (misaligned) {
        s.fourthAngle[0] = 0.02;
        s.fourthAngle[1] = -0.01;
        s.fifthAngle[0] = 0.015;
        s.fifthAngle[1] = 0.03;
    }
    return s;
}

const double kOffset[3] = {120.0, -40.0, 15.0};
const double kTool[3] = {0.0, 0.0, 85.0};

// Arguments: configuration, misalignment angles set (1) or zero (0).
void chainPairs(benchmark::State &state)
{
    const KinematicSettings settings = settingsOf(int(state.range(0)), state.range(1) != 0);
    const std::vector<Joint> joints = randomJoints();
    size_t k = 0;
    for (auto _ : state) {
        const Joint &j = joints[k++ & (joints.size() - 1)];
        // The transforms get a working copy, so the shared joints stay as drawn and every visit
        // starts from the same pose.
        float pose[3] = {j.pose[0], j.pose[1], j.pose[2]};
        forwardKinematicChain(settings, pose, j.a, j.b, j.c, kOffset, kTool);
        reverseKinematicChain(settings, pose, j.a, j.b, j.c, kOffset, kTool);
        benchmark::DoNotOptimize(pose);
    }
    // One item is a forward and reverse pair, not a single transform.
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(chainPairs)->Args({10, 0})->Args({10, 1})->Args({16, 0})->Args({16, 1})->Args({6, 1});

void setItem(int number, int item, const QVariant &value)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    QVector<QVariant> &items = systemParam[number].item;
    // The list only grows: writing item 36 of an empty list first makes it 37 long, with invalid
    // QVariants in between.
    if (items.size() <= item)
        items.resize(item + 1);
    items[item] = value;
}

void memberPairs(benchmark::State &state)
{
    const KinematicSettings s = settingsOf(int(state.range(0)), true);
    setItem(330, 36, s.config);
    setItem(330, 37, s.armLength);
    for (int i = 0; i < 3; ++i) {
        setItem(330, 40 + i, s.pivot[i]);
        setItem(330, 50 + i, s.swing[i]);
    }
    // The group order differs from the struct's: the fifthAngle pair sits at items 3 and 4, ahead
    // of the fourthAngle pair at 5 and 6.
    setItem(361, 3, s.fifthAngle[0]);
    setItem(361, 4, s.fifthAngle[1]);
    setItem(361, 5, s.fourthAngle[0]);
    setItem(361, 6, s.fourthAngle[1]);
    VORN1System machine;
    const std::vector<Joint> joints = randomJoints();
    size_t k = 0;
    for (auto _ : state) {
        const Joint &j = joints[k++ & (joints.size() - 1)];
        float pose[3] = {j.pose[0], j.pose[1], j.pose[2]};
        machine.computeForwardKinematics(pose, j.a, j.b, j.c, kOffset, kTool, 1);
        machine.computeReverseKinematics(pose, j.a, j.b, j.c, kOffset, kTool, 1);
        benchmark::DoNotOptimize(pose);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(memberPairs)->Arg(10)->Arg(16);

} // namespace

BENCHMARK_MAIN();
