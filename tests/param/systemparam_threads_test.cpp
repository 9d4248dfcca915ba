/*
 * Runs four readers and a resizer against one parameter record while the main thread writes to it.
 * Every stored number is zero or more, so a negative result marks a bad read. Readers and resizer
 * loop until the main thread sets writerDone, and the counters are checked only after all threads
 * are joined. The parameter table is global, so the test resets it before and after.
 */
#include "param/constants.h"
#include "param/paramgroups.h"
#include "param/paramread.h"
#include "param/systemparam.h"
#include "support/paramtable.h"

#include <atomic>
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int kRecord = 500;
constexpr int kSourceRecord = 501;  // indirect source naming kRecord
constexpr int kReaders = 4;
constexpr int kWrites = 20000;

// An item of -1 is passed when the attribute concerns the whole group, such as its count.
ParamItemStruct itemRef(int attribute, int item)
{
    ParamItemStruct r;
    r.number = kRecord;
    r.attribute = attribute;
    r.itemIndex = item;
    return r;
}

} // namespace

// Readers, a writer and a resizer on one record: every read either resolves or comes out
// invalid, and nothing crashes or races while the item lists are reallocated.
TEST(SystemParamThreads, ReadersWriterAndResizerShareOneRecord)
{
    vornvtest::resetParamTable();
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        // The value 500 stored in record 501 is the record number that the readers' indirect
        // reference resolves to.
        systemParam[kSourceRecord].value = kRecord;
        resizeParamGroup(kRecord, 8);
    }
    std::atomic<bool> writerDone{false};
    std::atomic<int> badReads{0};
    std::atomic<long> reads{0};

    auto reader = [&](int seed) {
        ParamItemStruct indirect;
        indirect.kind = ParamRefIndirect;
        indirect.number = kSourceRecord;
        indirect.attribute = ParamAttrValue;
        int n = seed;
        while (!writerDone.load()) {
            // Indexes run from 0 to 39 while the group has between 4 and 41 items, so the same
            // index is sometimes inside the list and sometimes past its end.
            const int item = n++ % 40;
            const QVariant shown = getParamAttribute(itemRef(ParamAttrItem, item), 0, 0, ParamFormatDisplay);
            const QVariant raw = getParamAttribute(indirect, 0, 0, ParamFormatRaw);
            const QVariant count = getParamAttribute(itemRef(ParamAttrGroupNum, -1), 0, 0, ParamFormatRaw);
            const double viaHandle = ParamHandle(kRecord, item).toDouble();
            const int valueViaHandle = ParamHandle(kRecord).toInt();
            // An invalid display value is allowed, because the item may be gone at that moment; a
            // valid one must be text. Invalid values convert to 0 and so pass the sign checks.
            if ((shown.isValid() && shown.userType() != QMetaType::QString) || raw.toInt() < 0
                || valueViaHandle < 0 || viaHandle < 0 || count.toInt() < 0)
                badReads.fetch_add(1);
            ParamHandle(kRecord, item).isValid();
            reads.fetch_add(1);
        }
    };
    std::vector<std::thread> threads;
    // The seeds 0, 7, 14 and 21 start the readers on different items.
    for (int i = 0; i < kReaders; ++i)
        threads.emplace_back(reader, i * 7);
    std::thread resizer([&] {
        int size = 8;
        while (!writerDone.load()) {
            // Sizes go 8, 11, up to 41, then drop to 4 and climb to 40 before dropping again, so
            // the list both grows and shrinks.
            size = size >= 40 ? 4 : size + 3;
            std::lock_guard<std::mutex> lock(paramMutex);
            resizeParamGroup(kRecord, size);
        }
    });
    for (int i = 0; i < kWrites; ++i) {
        ParamHandle(kRecord).store(i);
        ParamHandle(kRecord, i % 40).store(double(i));
    }
    // On a loaded machine the writes can end before a reader ran; let them overlap the resizer.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for 400 reads in total; the deadline keeps a stalled reader from hanging the test
    // here.
    while (reads.load() < kReaders * 100 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    // This must come before the joins, as both loops end only on this flag. The threads use locals
    // by reference, so they must be joined before the function returns.
    writerDone.store(true);
    resizer.join();
    for (std::thread &t : threads)
        t.join();

    EXPECT_EQ(badReads.load(), 0);
    EXPECT_GT(reads.load(), 0);
    // The resizer touches only the item lists, so the last stored value, 19999, must still be
    // there.
    EXPECT_EQ(ParamHandle(kRecord).toInt(), kWrites - 1);
    vornvtest::resetParamTable();
}
