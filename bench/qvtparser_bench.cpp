// The frame codec on the link thread's hot path: frames encoded into a stack buffer and
// decoded byte by byte, at the keep-alive size, a full motion batch and the largest frame.
// Heap allocations are counted by the replaced global operator new.
#include "link/qvtparser.h"

#include <QByteArray>
#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <new>

namespace {

// Constant initialisation makes the counter valid before any dynamic initialiser runs, so
// allocations made during program start-up can already be counted.
std::atomic<quint64> allocations{0};

constexpr int kFramesPerStream = 256;
constexpr int kBatchPayloadBytes = 2 + 26 * 38;  // opcode, count, 26 motion items

// Needs a size of at least 1, because byte 0 is overwritten below. The factor 37 is odd, so any
// 256 consecutive generated bytes take each value once.
QByteArray payloadOf(int size)
{
    QByteArray payload(size, '\0');
    for (int i = 0; i < size; ++i)
        payload[i] = char((i * 37 + 11) & 0xFF);  // 0xAA and 0x55 inside the data too
    payload[0] = 0x10;
    return payload;
}

// The caller takes the earlier count right before its timed loop, which keeps the buffers it set
// up out of the figure. With no frames the quotient is reported as 0.
void setAllocationCounter(benchmark::State &state, quint64 before, double frames)
{
    state.counters["allocs/frame"] = frames > 0 ? double(allocations.load() - before) / frames : 0.0;
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

void BM_Encode(benchmark::State &state)
{
    const QByteArray payload = payloadOf(int(state.range(0)));
    quint8 frame[qvtframe::kMaxFrameBytes];
    const quint64 before = allocations.load();
    qint64 bytes = 0;
    for (auto _ : state) {
        const int length = QvtParser::motionDataToFrame(payload, frame);
        benchmark::DoNotOptimize(frame);
        bytes += length;
    }
    state.SetBytesProcessed(bytes);
    setAllocationCounter(state, before, double(state.iterations()));
}

// The stream holds 256 equal frames back to back, and one parser reads it over and over, so its
// state carries across iterations.
void BM_Decode(benchmark::State &state)
{
    const QByteArray payload = payloadOf(int(state.range(0)));
    QByteArray stream;
    quint8 frame[qvtframe::kMaxFrameBytes];
    const int length = QvtParser::motionDataToFrame(payload, frame);
    for (int i = 0; i < kFramesPerStream; ++i)
        stream.append(reinterpret_cast<const char *>(frame), length);
    // Taken after the last append, since appending can move the data.
    const auto *bytes = reinterpret_cast<const quint8 *>(stream.constData());
    const int size = stream.size();

    QvtParser parser;
    qint64 frames = 0;
    const quint64 before = allocations.load();
    for (auto _ : state) {
        for (int i = 0; i < size; ++i) {
            if (parser.feedByte(bytes[i]))
                ++frames;
        }
        benchmark::DoNotOptimize(frames);
    }
    // Each pass must yield 256 complete frames: 10 iterations need 2,560, and any other number
    // turns the run into an error.
    if (frames != qint64(state.iterations()) * kFramesPerStream)
        state.SkipWithError("frames lost");
    state.SetBytesProcessed(qint64(state.iterations()) * size);
    setAllocationCounter(state, before, double(frames));
}

} // namespace

BENCHMARK(BM_Encode)->Arg(1)->Arg(kBatchPayloadBytes)->Arg(qvtframe::kMaxPayloadBytes);
BENCHMARK(BM_Decode)->Arg(1)->Arg(kBatchPayloadBytes)->Arg(qvtframe::kMaxPayloadBytes);

// Replaces the allocation function for the whole program. A request for 0 bytes asks for 1,
// because malloc(0) may return null, which would be mistaken for exhausted memory.
void *operator new(std::size_t size)
{
    // Relaxed order is enough, as the counter guards no other data.
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

// Memory from the replaced operator new comes from malloc, so both forms of delete have to release
// it with free.
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
