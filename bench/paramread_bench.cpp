// Typed reads of the parameter table, as the 40 ms form refresh makes them: one thread alone,
// and four readers while another thread keeps writing the same record.
#include "param/paramread.h"
#include "param/systemparam.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <thread>

namespace {

// Measures reads of the 16 items of one record, in display and in raw form, through a loop shared
// by all the benchmarks. The contended variants start a writer thread in their setup hook and join
// it in their teardown hook, so it runs for the whole measurement. The stop flag and the thread
// object are globals because the two hooks have no other way to share them.
constexpr int kRecord = 20;
constexpr int kItems = 16;

ParamItemStruct itemRef(int item)
{
    ParamItemStruct r;
    r.number = kRecord;
    r.attribute = ParamAttrItem;
    r.itemIndex = item;
    return r;
}

void fillRecord()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &r = systemParam[kRecord];
    r.item = QVector<QVariant>(kItems, 12.345);
    r.itemtype = QVector<qint32>(kItems, 2);  // real: the display form formats decimals
    r.itemtitle = r.itemdesc = r.itemunit = QVector<QString>(kItems);
    r.itemmin = r.itemmax = QVector<double>(kItems);
    r.itemversion = QVector<qint32>(kItems);
}

std::atomic<bool> writerStop{false};
std::thread writer;

void startWriter(const benchmark::State &)
{
    fillRecord();
    // The previous teardown left the flag true; without this reset the next writer would stop at
    // once.
    writerStop.store(false);
    writer = std::thread([] {
        for (int i = 0; !writerStop.load(std::memory_order_relaxed); ++i)
            ParamHandle(kRecord, i % kItems).store(double(i));
    });
}

void stopWriter(const benchmark::State &)
{
    writerStop.store(true);
    // The join is needed before the next setup, as assigning to a thread object that is still
    // joinable terminates the program.
    writer.join();
}

void readLoop(benchmark::State &state, ParamFormatMode mode)
{
    // The single-threaded runs have no setup hook, so the record is filled here, by one thread
    // only.
    if (state.thread_index() == 0)
        fillRecord();
    int item = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(getParamAttribute(itemRef(item), 0, 0, mode));
        item = (item + 1) % kItems;
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DisplayRead(benchmark::State &state) { readLoop(state, ParamFormatDisplay); }
void BM_RawRead(benchmark::State &state) { readLoop(state, ParamFormatRaw); }

} // namespace

BENCHMARK(BM_DisplayRead);
BENCHMARK(BM_RawRead);
// Wall-clock time also counts the time a reader spends waiting, which its CPU time would hide.
BENCHMARK(BM_DisplayRead)->Name("BM_DisplayRead/4readers+writer")->Threads(4)->UseRealTime()->Setup(startWriter)->Teardown(stopWriter);
BENCHMARK(BM_RawRead)->Name("BM_RawRead/4readers+writer")->Threads(4)->UseRealTime()->Setup(startWriter)->Teardown(stopWriter);

BENCHMARK_MAIN();
