// Motion items per second from the segment consumer into the link's send buffer: a program of
// 0.1 mm segments interpolated at 1 ms periods by the machine interpreter, each period turned
// into a motion item, packed into batches under flow control, handed over to a link thread and
// framed there. The controller takes 1,000 periods a second; the aim is at least 100 times
// that. The link answers every batch as if the controller's queue were empty, so the flow
// control never holds the consumer.
#include "interp/motion/motionplanning.h"
#include "link/qvtparser.h"
#include "machine/vorn1system.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"
#include "param/systemparam.h"
#include "support/tablebuilders.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <future>
#include <thread>

namespace {

constexpr int kPathSegments = 2000;

using vornvtest::setItem;

class BenchMachine : public VORN1System {
public:
    ~BenchMachine() override { clearSegments(); }
    void rewind()
    {
        for (PARSELIST *s = firstSegment(); s; s = s->next)
            s->sent = false;
        std::lock_guard<std::mutex> lock(queueMutex);
        consumerCursor = queueHead.load();
    }
};

// A link thread without an event loop: it drains the hand-over and frames every packet.
class FramingLink {
public:
    explicit FramingLink(VORN1System &machine) : machine(machine)
    {
        std::promise<QThread *> started;
        std::future<QThread *> linkThread = started.get_future();
        worker = std::thread([this, &started] {
            started.set_value(QThread::currentThread());
            while (!stop.load()) {
                if (this->machine.linkHandover.waitForPending(std::chrono::milliseconds(5)))
                    this->machine.linkHandover.drain();
            }
        });
        machine.attachLinkThread(linkThread.get(), [this](const QByteArray &packet) { send(packet); }, nullptr);
    }
    ~FramingLink()
    {
        machine.linkHandover.detach();
        stop = true;
        worker.join();
    }
    std::atomic<long long> items{0};
    std::atomic<long long> bytes{0};

private:
    void send(const QByteArray &packet)
    {
        quint8 frame[qvtframe::kMaxFrameBytes];
        bytes += QvtParser::motionDataToFrame(packet, frame);
        if (!packet.isEmpty() && quint8(packet.at(0)) == motionitems::kBatchOpcode && packet.size() > 1)
            items += quint8(packet.at(1));
        machine.sentBatchCount = 0;  // the controller's queue stays empty
    }
    VORN1System &machine;
    std::atomic<bool> stop{false};
    std::thread worker;
};

void setUpSettings()
{
    const std::pair<int, QVariant> motion[] = {
        {SettingInterpolationPeriod, 0.001}, {SettingFeedAcceleration, 2000.0}, {SettingFeedJerk, 2e5},
        {SettingFeedCornerAcceleration, 2000.0}, {SettingStartVelocity, 60.0}, {SettingLowestVelocity, 30.0},
        {SettingLookAheadDepth, 200}, {SettingQueueCapacity, kPathSegments + 10}, {SettingRapidBlendMode, true},
        {machine::kMaxSpeedItem, 6000.0},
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
    for (int axis = 0; axis < 6; ++axis)
        setItem(kGearRatioParam, axis, 1000.0);
    setItem(kMotionStatusParam, kControllerOnlineItem, true);
}

void consumeIntoLink(benchmark::State &state)
{
    BenchMachine machine;  // writes the factory groups: the settings come after
    setUpSettings();
    machine.updateAxisMap();
    double position[6] = {};
    for (int k = 0; k < kPathSegments; ++k) {
        const double angle = (k % 36) * 10.0 * M_PI / 180.0;
        const double delta[6] = {0.1 * std::cos(angle), 0.1 * std::sin(angle), 0, 0, 0, 0};
        if (machine.planLine(SubtypeFeed, position, delta, 3000.0, PARSEBLOCK()) != 0) {
            state.SkipWithError("the path could not be planned");
            return;
        }
        position[0] += delta[0];
        position[1] += delta[1];
    }
    machine.lookAhead(true);
    FramingLink link(machine);
    for (auto _ : state) {
        machine.rewind();
        machine.resetMotionBatch();
        double carried = 0.0;
        for (PARSELIST *q = machine.currentSegment(); q; q = machine.nextSegment())
            machine.interpolateSegment(q, carried, &carried);
        machine.flushMotionBatch(false);
    }
    state.SetItemsProcessed(link.items.load());
    state.counters["items/s"] = benchmark::Counter(double(link.items.load()), benchmark::Counter::kIsRate);
    state.counters["x controller"] = benchmark::Counter(double(link.items.load()) / 1000.0, benchmark::Counter::kIsRate);
}
// Wall-clock time: the hand-over to the link thread is part of the way.
BENCHMARK(consumeIntoLink)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
