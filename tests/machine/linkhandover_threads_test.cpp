#include "machine/linkhandover.h"

#include <QThread>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

constexpr auto kDeadline = std::chrono::seconds(10);

} // namespace

// A maker waits until the link has taken its packet; detaching the link releases it.
TEST(LinkHandoverThreads, DetachReleasesAWaitingMaker)
{
    LinkHandover handover;
    std::atomic<int> sent{0};
    QThread neverDraining;  // not started: nothing ever drains
    handover.attach(&neverDraining, [&sent](const QByteArray &) { ++sent; }, nullptr);
    std::future<void> maker = std::async(std::launch::async, [&handover] { handover.deliver("\x11"); });
    EXPECT_TRUE(handover.waitForPending(std::chrono::milliseconds(2000)));
    EXPECT_EQ(maker.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    handover.detach();
    ASSERT_EQ(maker.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(sent.load(), 0);
}

// On the link thread a packet is sent at once; from elsewhere it waits for the drain.
TEST(LinkHandoverThreads, LinkThreadSendsDirectlyOthersWaitForTheDrain)
{
    LinkHandover handover;
    std::vector<char> order;
    std::mutex orderMutex;
    auto record = [&](const QByteArray &p) {
        std::lock_guard<std::mutex> lock(orderMutex);
        order.push_back(p.at(0));
    };
    handover.attach(QThread::currentThread(), record, nullptr);
    handover.deliver("a");  // this thread is the link thread here
    std::future<void> maker = std::async(std::launch::async, [&handover] { handover.deliver("b"); });
    ASSERT_TRUE(handover.waitForPending(kDeadline));
    handover.drain();
    ASSERT_EQ(maker.wait_for(kDeadline), std::future_status::ready);
    std::lock_guard<std::mutex> lock(orderMutex);
    EXPECT_EQ(order, (std::vector<char>{'a', 'b'}));
}
