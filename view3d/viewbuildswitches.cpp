/*
 * Holds a process-wide pointer to the switch set in use, which is full until another is installed,
 * and builds the executable's path from that set's file name.
 */
#include "view3d/viewbuildswitches.h"

#include <QCoreApplication>
#include <atomic>

const ViewBuildSwitches ViewBuildSwitches::full{"vornv-check", true, true, true, -0.01f, 0.008f, "vornv-check"};
const ViewBuildSwitches ViewBuildSwitches::tool{"vornv-tool", false, true, true, -0.01f, 0.008f, "vornv-tool"};
const ViewBuildSwitches ViewBuildSwitches::operator_{"vornv", false, false, false, -0.001f, 0.00008f, "vornv"};

namespace {
// A pointer, so that a set installed while other threads read it is never seen half-written.
std::atomic<const ViewBuildSwitches *> installedSet{&ViewBuildSwitches::full};
} // namespace

const ViewBuildSwitches &viewBuildSwitches()
{
    return *installedSet.load(std::memory_order_acquire);
}

void installViewBuildSwitches(const ViewBuildSwitches &set)
{
    // Only the address is kept, so the set must outlive every later read.
    installedSet.store(&set, std::memory_order_release);
}

QString ownExecutablePath()
{
    // applicationDirPath needs an existing QCoreApplication.
    return QCoreApplication::applicationDirPath() + QLatin1Char('/')
           + QLatin1String(viewBuildSwitches().ownExeName);
}
