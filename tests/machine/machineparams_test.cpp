// The controller-group numbers: one reading for the builders and the change dispatcher.
#include "app/paramdispatch_table.h"
#include "param/systemparam.h"
#include "machine/machineparams.h"
#include "support/paramtable.h"

#include <gtest/gtest.h>

namespace {

// Puts the controller-group list, systemParam[337], into five states and checks that
// controllerGroupNumber and paramdispatch::controllerGroup both give the expected number for each.
// Every row starts from a reset table, so no value carries over from the row before.
TEST(ControllerGroups, BuildersAndDispatcherReadTheListAlike)
{
    const struct {
        const char *name;
        int baseItem;
        QVariant stored;  // invalid: the item holds no value
        bool listExists;
        int expected;
    } rows[] = {
        {"stored axis base", 0, QVariant(2000), true, 2000},
        {"unset axis base names the factory group", 0, QVariant(), true, 1010},
        {"unset status base", 2, QVariant(), true, 1021},
        {"no list at all (older settings)", 5, QVariant(), false, 1024},
        {"item the list does not have", 7, QVariant(), false, -1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        vornvtest::resetParamTable();
        // The row for item 7 must keep listExists false: a list of seven ends at index 6, and
        // storing into it would run past the end.
        if (row.listExists) {
            std::lock_guard<std::mutex> lock(paramMutex);
            systemParam[337].item = QVector<QVariant>(7);
            systemParam[337].item[row.baseItem] = row.stored;
        }
        EXPECT_EQ(controllerGroupNumber(row.baseItem), row.expected);
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(paramdispatch::controllerGroup(row.baseItem), row.expected);
    }
    vornvtest::resetParamTable();
}

} // namespace
