#pragma once
// A machine interpreter of its own over a table holding the groups the kinematic, RTCP and
// position operations read and write, every item 0: rotary configuration 0, no offsets, no
// tool, RTCP off, offline, not simulating. Tool 1 exists (length 0 until a test sets it).
#include "param/paramgroups.h"
#include "param/systemparam.h"
#include "machine/vorn1system.h"
#include "support/paramtable.h"
#include "support/tablebuilders.h"

#include <QVariant>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <random>

namespace kinematicstest {

using vornvtest::setItem;

inline double itemValue(int number, int item) { return ParamHandle(number, item).toDouble(); }

inline void setGroup(int number, int count)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    resizeParamGroup(number, count);
    for (int i = 0; i < count; ++i)
        systemParam[number].item[i] = 0.0;
}

// The seed of a property test: fixed, or VORNV_TEST_SEED.
inline unsigned testSeed(unsigned fallback)
{
    const char *text = std::getenv("VORNV_TEST_SEED");
    return text ? unsigned(std::strtoul(text, nullptr, 10)) : fallback;
}

// Cases of a property test: small in CI, VORNV_TEST_CASES for a long run.
inline int testCases(int fallback)
{
    const char *text = std::getenv("VORNV_TEST_CASES");
    return text ? std::atoi(text) : fallback;
}

class KinematicsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        // The machine first: its constructor writes the factory groups, which the test then
        // replaces with a neutral table.
        machine = std::make_unique<VORN1System>();
        machine->bindFrameParameters();
        neutralGroups();
    }
    // The groups the kinematics read, all zero, tool axis Z.
    static void neutralGroups()
    {
        const std::pair<int, int> groups[] = {
            {300, 57}, {308, 12}, {309, 6}, {310, 1}, {311, 1}, {353, 1}, {354, 1}, {319, 23}, {320, 6},
            {321, 12}, {324, 13}, {325, 6}, {330, 77}, {337, 7}, {361, 7}};
        for (const auto &group : groups)
            setGroup(group.first, group.second);
        for (int k = 0; k < 7; ++k)
            setGroup(301 + k, 6);
        setItem(330, 53, 2);  // tool axis Z
    }
    void TearDown() override
    {
        machine.reset();
        vornvtest::resetParamTable();
    }

    // Tool 1 of the given length under G43 H1 in #324.
    void useTool(double length)
    {
        setItem(310, 0, length);
        setItem(324, 6, 43);
        setItem(324, 7, 1);
    }
    void setConfig(int config) { setItem(330, 36, config); }

    std::unique_ptr<VORN1System> machine;
};

} // namespace kinematicstest
