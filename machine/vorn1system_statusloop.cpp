// The status thread: every 50 ms the current program line and the machine status text, one
// line of 41 values separated by "<<", into #299 and, while online, to the controller.
#include "machine/vorn1system.h"

#include "param/paramnumbers.h"

#include <QStringList>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int kAxes = machine::kAxisCount;
constexpr int kStatusFieldCount = 41;
constexpr char kFieldSeparator[] = "<<";
constexpr int kStopPollMs = 5;  // the period's sleep is cut into these to notice a stop

QVariant itemOf(const SystemParamStruct &record, int item)
{
    return item >= 0 && item < record.item.size() ? record.item.at(item) : QVariant();
}

QString real3(const QVariant &v) { return QString::number(v.toDouble(), 'f', 3); }
QString whole(const QVariant &v) { return QString::number(v.toLongLong()); }
QString general(const QVariant &v) { return QString::number(v.toDouble(), 'g', 6); }
// Truncated toward zero, then written as a whole number.
QString truncatedWhole(double v) { return QString::number(qint64(std::isfinite(v) ? std::trunc(v) : 0.0)); }

} // namespace

// The 41 values in their order; read under one hold of the table's lock, so one text never
// mixes a half-written value. A missing source gives 0 or an empty text, never a lost field.
QString VORN1System::machineStatusText() const
{
    QStringList fields;
    fields.reserve(kStatusFieldCount);
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &coordinates = systemParam[kCoordinatesParam];
    for (int i = 0; i < kAxes; ++i)
        fields << real3(itemOf(coordinates, kMachineCoordItem + i));
    for (int i = 0; i < kAxes; ++i)
        fields << real3(itemOf(coordinates, kWorkShownItem + i));
    for (int i = 0; i < kAxes; ++i)
        fields << whole(itemOf(systemParam[kHomedParam], i));
    fields << whole(itemOf(systemParam[::kCardStatusParam], 0));
    fields << whole(itemOf(systemParam[::kStatusScriptValueParam], 0));
    const SystemParamStruct &runFlags = systemParam[kRunFlagsParam];
    for (int item : {kRunRequestItem, int(PlannerFlagTerminated), kPauseItem, kMdiItem})
        fields << whole(itemOf(runFlags, item));
    fields << systemParam[kLastErrorParam].value.toString() << systemParam[kLastErrorParam].unit;
    const SystemParamStruct &status = systemParam[kMotionStatusParam];
    fields << itemOf(status, kCurrentLineTextItem).toString() << systemParam[kProgramLinkParam].unit;
    fields << QString::number(systemParam[kProgramLineParam].channel)
           << QString::number(systemParam[kProgramLineParam].permission);
    const SystemParamStruct &selector = systemParam[::kStatusSelectorParam];
    fields << whole(selector.value) << general(itemOf(selector, selector.value.toInt()));
    const SystemParamStruct &range = systemParam[::kStatusRangeParam];
    for (int i = 0; i < kAxes; ++i)
        fields << truncatedWhole(i < range.itemmax.size() ? range.itemmax.at(i) : 0.0);
    fields << whole(itemOf(status, kCurrentSpeedItem)) << whole(itemOf(status, kCurrentSpindleSpeedItem));
    fields << whole(itemOf(systemParam[::kCardControlParam], machine::kStatusCardControlItem));
    return fields.join(QLatin1String(kFieldSeparator));
}

void VORN1System::statusPass()
{
    readProgramLine();
    QString text = machineStatusText();
    const QVariant value(text);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kMachineStatusTextParam].value = value;
        // Our reference goes while the table is locked, so a thread that copies the record
        // later frees the text only after this release.
        text = QString();
    }
    sendNetMessage(kMachineStatusTextParam, machine::kStatusMessageItem, 0, value);
}

void VORN1System::statusLoop()
{
    using Clock = std::chrono::steady_clock;
    while (!workerStop.load()) {
        statusPass();
        const Clock::time_point wake = Clock::now() + std::chrono::milliseconds(machine::kStatusLoopPeriodMs);
        while (!workerStop.load() && Clock::now() < wake)
            std::this_thread::sleep_for(std::min<Clock::duration>(std::chrono::milliseconds(kStopPollMs),
                                                                  wake - Clock::now()));
    }
}
