/*
 * Constructing a machine and then a script interpreter must give consecutive interpreter numbers.
 */
#include "machine/vorn1system.h"
#include "script/qtexecute.h"

#include <gtest/gtest.h>

TEST(InterpreterChain, NumbersFollowConstructionOrder)
{
    VORN1System machine;
    QTExecute script;
    EXPECT_EQ(script.interpreterNumber(), machine.interpreterNumber() + 1);
}
