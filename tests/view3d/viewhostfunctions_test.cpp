/*
 * Calls the host function syncParts by name, as interpreter1, and checks its effect on the view
 * registered with machineSystem. The result is 0 in each case, so only partCount and partSource
 * tell whether the call reached the view.
 */
#include "view3d/viewhostfunctions.h"

#include "machine/vorn1system.h"
#include "param/machinemodelpart.h"
#include "param/systemparam.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "support/paramtable.h"
#include "view3d/trackopenglwidget.h"

#include <gtest/gtest.h>

namespace {

constexpr int kPartParam = 600;

QVariant callSyncParts(const QVariant &argument)
{
    return hostFunctionTable().call(interpreter1, QStringLiteral("syncParts"), QString(), QString(), argument);
}

} // namespace

TEST(ViewHostFunctionsTest, SyncPartsReachesOnlyALiveViewWithinTheTable)
{
    vornvtest::resetParamTable();
    MACHINEMODELPART record;
    record.name = QStringLiteral("P");
    record.modelFile = QStringLiteral("/p.stl");
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kPartParam].item = {QVariant::fromValue(record)};
    }
    machineSystem.setTrackView(nullptr);
    EXPECT_EQ(callSyncParts(kPartParam), QVariant(0)) << "no live view: nothing, result 0";

    {
        trackOpenGLwidget view;
        machineSystem.setTrackView(&view);
        // One number lies below the parameter table and one above it; both must leave the view
        // without parts.
        for (const QVariant &outside : {QVariant(-1), QVariant(10000)}) {
            EXPECT_EQ(callSyncParts(outside), QVariant(0));
            EXPECT_EQ(view.partCount(), 0) << outside.toInt();
        }
        // The parameter number may also arrive as text.
        EXPECT_EQ(callSyncParts(QString::number(kPartParam)), QVariant(0));
        EXPECT_EQ(view.partCount(), 1);
        // The view keeps the address of the item list in systemParam, not a copy.
        EXPECT_EQ(view.partSource, &systemParam[kPartParam].item);
    }
    // The widget was still registered when its scope ended, so its destruction alone must end the
    // live state; otherwise the next call would reach a destroyed view.
    EXPECT_FALSE(machineSystem.trackViewLive()) << "the view is gone with its object";
    EXPECT_EQ(callSyncParts(kPartParam), QVariant(0));
    machineSystem.setTrackView(nullptr);
    vornvtest::resetParamTable();
}
