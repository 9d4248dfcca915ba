// The status thread: about every 50 ms a status text to the link while online, none while
// offline (yet #299 goes on changing), and a prompt end once the worker is asked to stop.
#include "machine/recordinglink.h"

#include "machine/vorn1system.h"
#include "param/paramnumbers.h"
#include "support/paramtable.h"
#include "support/testsupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace machinetest;
using namespace std::chrono_literals;

namespace {

TEST(StatusLoop, SendsAboutEveryFiftyMillisecondsOnlyWhileOnlineAndStopsPromptly)
{
    vornvtest::resetParamTable();
    setUpMachineTable();
    setUpGroup(kCoordinatesParam, 57, 0.0);
    LinkThreadFixture fixture;
    machineSystem.workerStop = false;
    std::thread status([] { machineSystem.statusLoop(); });

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(vornvtest::waitFor([&] { return fixture.link.received().size() >= 6; }, 10000ms));
    // Six passes need at least five periods.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);

    setItem(kMotionStatusParam, 12, false);
    ASSERT_TRUE(vornvtest::waitFor(
        [&] {
            setItem(kMotionStatusParam, kCurrentSpeedItem, 4321);
            return ParamHandle(kMachineStatusTextParam).toString().contains(QStringLiteral("<<4321<<"));
        },
        5000ms));
    const size_t sentWhileOnline = fixture.link.received().size();
    ASSERT_TRUE(vornvtest::waitFor(
        [&] {
            setItem(kMotionStatusParam, kCurrentSpeedItem, 9876);
            return ParamHandle(kMachineStatusTextParam).toString().contains(QStringLiteral("<<9876<<"));
        },
        5000ms));
    EXPECT_LE(fixture.link.received().size(), sentWhileOnline + 1);  // at most the pass under way

    const auto stopAt = std::chrono::steady_clock::now();
    machineSystem.workerStop = true;
    status.join();
    EXPECT_LT(std::chrono::steady_clock::now() - stopAt, 1000ms);
    machineSystem.workerStop = false;
    vornvtest::resetParamTable();
}

} // namespace
