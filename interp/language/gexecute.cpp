#include "interp/language/gexecute.h"

#include "param/settingsfiles.h"

#include <QtDebug>
#include <atomic>

namespace {

constexpr int kBackupPeriodTicks = 100;
constexpr int kFirstBackupTick = 49;
constexpr int kSecondBackupTick = 99;

} // namespace

GExecute::GExecute(QObject *parent) : gcode_driver(parent) {}

GExecute::~GExecute() = default;

// Only the backup schedule is built; the status display itself is not yet refreshed.
void GExecute::refreshStatus(int tickCount)
{
    static std::atomic<bool> logged{false};
    if (!logged.exchange(true))
        qWarning("GExecute::refreshStatus: the status refresh is not built; only the backups run");
    if (tickCount % kBackupPeriodTicks == kFirstBackupTick)
        saveParamBak(false);
    else if (tickCount % kBackupPeriodTicks == kSecondBackupTick)
        saveParamBak(true);
}
