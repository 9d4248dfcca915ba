// The link thread, the GUI thread and the program thread report errors at once: #9997 must
// always hold one report whole (message, file and line from the same call).
#include "support/languagetestsupport.h"

#include <atomic>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

using namespace gcode;

namespace {

// Three writers share one driver while a reader checks that each record it sees could have come
// from a single call.
TEST(ReportErrorThreads, LastErrorRecordIsNeverMixed)
{
    const langtest::ParamRecordGuard texts(kErrorTextParam), last(kLastErrorParam);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kErrorTextParam].item = QVector<QVariant>(90, QVariant(QStringLiteral("T")));
        // Starts empty, so the reader may look before the first report and must accept a short
        // list.
        systemParam[kLastErrorParam].item.clear();
    }
    gcode_driver driver;
    constexpr int kReportsPerThread = 400;
    std::atomic<bool> mixed{false};
    std::atomic<int> writersDone{0};
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t) {
        // t is captured by value, as the loop changes it while the thread runs.
        writers.emplace_back([&driver, &writersDone, t] {
            const QString file = QStringLiteral("f%1.nc").arg(t);
            // Thread 2 reports without a file and passes 2000 to 2399 as the slave address;
            // threads 0 and 1 name their own file.
            for (int i = 0; i < kReportsPerThread; ++i)
                driver.reportError(t == 2 ? ErrorModbusSlave : 5, t * 1000 + i, i, t == 2 ? QString() : file);
            ++writersDone;
        });
    }
    std::thread reader([&] {
        while (writersDone.load() < 3) {
            std::lock_guard<std::mutex> lock(paramMutex);
            const SystemParamStruct &record = systemParam[kLastErrorParam];
            if (record.item.size() < 2)
                continue;
            const QString message = record.value.toString();
            const QString file = record.item.at(0).toString();
            const int line = record.item.at(1).toInt();
            // A file of " " must come with line -1 and an address starting with 2. Otherwise the
            // message must be rebuilt exactly from the two items, as in "[f1.nc:1001]:T".
            const bool whole = file == QStringLiteral(" ")
                                   ? message.startsWith(QStringLiteral("T Slave address:2")) && line == -1
                                   : message == QStringLiteral("[%1:%2]:T").arg(file).arg(line);
            if (!whole)
                mixed = true;
        }
    });
    for (std::thread &writer : writers)
        writer.join();
    reader.join();
    EXPECT_FALSE(mixed.load());
    // Which writer finishes last is not fixed, so either code is right.
    EXPECT_TRUE(driver.lastErrorCode == 5 || driver.lastErrorCode == ErrorModbusSlave);
}

} // namespace
