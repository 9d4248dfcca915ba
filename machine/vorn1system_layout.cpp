// Layout statistics of a program's tool path and the machining file set's layout fields.
#include "param/paramwrite_records.h"
#include "param/paramnumbers.h"
#include "param/sequencetemplate.h"
#include "param/storedvalue.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"

#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <cmath>

namespace {

using machine::kDrawAxisItem;
using machine::kLayoutKnownItem;
using machine::kWallMinItem;
// Keeps the extents of a tool path in #336 and turns them into a path type and a wall minimum and
// maximum for the layout record. Saving writes the statistics list and then the run time to a
// cache file named after the program; loading expects the same order and derives the type again.
// The file holds bare values without item numbers, so item count and order must agree on both
// sides. The tables are shared, so loading for a sequence record also replaces what they held
// before.
constexpr int kExtentItems = 24;             // #336 items 0..23 hold extents
// An untouched axis spans -100000 - 100000 = -200000, which cannot pass for travel, while a
// coordinate such as 12.5 lies below the empty minimum and above the empty maximum.
constexpr float kEmptyExtent = 100000.0f;
constexpr double kExtentEpsilon = 1e-9;
// The version the files have always been written with, named so both sides agree.
constexpr QDataStream::Version kLayoutStreamVersion = QDataStream::Qt_5_15;

QString layoutInfoPath(const QString &programPath)
{
    // /jobs/part.nc gives cache/.part.nc.pos, relative to the working directory; the program's
    // folder does not enter the name.
    return QStringLiteral("cache/.") + QFileInfo(programPath).fileName() + QStringLiteral(".pos");
}

// Minima are items 0-5, 12-14, 18, 20, 22; the others up to 23 are maxima.
bool isMinimumExtent(int item)
{
    return item < 6 || (item >= 12 && item <= 14) || item == 18 || item == 20 || item == 22;
}

double layoutItem(int item) { return machineParam(::kLayoutStatsParam, item).toDouble(); }

struct LayoutKind {
    int type;
    double wallMin;
    double wallMax;
};

LayoutKind deriveLayoutKind()
{
    bool fourAxis = false;
    // Axes 3 to 5 have minima in items 3-5 and maxima in items 9-11. With item 4 at 0 and item 10
    // at 90 the span is 90, so the path is type 2 and its walls come from the draw axis's pair
    // instead of items 2 and 8.
    for (int axis = 3; axis < 6; ++axis)
        fourAxis = fourAxis || layoutItem(6 + axis) - layoutItem(axis) > kExtentEpsilon;
    if (!fourAxis)
        return {1, layoutItem(2), layoutItem(8)};
    const int drawAxis = machineParam(::kLayoutStatsParam, kDrawAxisItem).toInt();
    // Minimum and maximum are neighbours: 0 selects items 18 and 19, 1 selects 20 and 21, and any
    // other value falls through to 22 and 23.
    const int first = drawAxis == 0 ? 18 : drawAxis == 1 ? 20 : 22;
    return {2, layoutItem(first), layoutItem(first + 1)};
}

int drawAxisOfConfig(int config)
{
    switch (config) {
    case 2: case 3: case 4: case 5: case 6: case 10: case 13: case 16: return 1;
    case 0: case 1: case 7: case 11: case 12: case 17: return 0;
    case 8: case 9: case 14: case 15: case 18: return 2;
    // The caller takes -1 as a sign to leave the stored draw axis alone.
    default: return -1;
    }
}

} // namespace

void VORN1System::resetLayoutStatistics()
{
    for (int item = 0; item < kExtentItems; ++item)
        storeMachineParam(::kLayoutStatsParam, item,
                          isMinimumExtent(item) ? kEmptyExtent : -kEmptyExtent);
}

void VORN1System::loadLayoutInfo(const QString &programPath)
{
    QFile file(layoutInfoPath(programPath));
    // The program itself must exist too, so a cache file that outlived its program is ignored.
    // Only the type is set to 0 here; statistics and wall limits keep their old values.
    if (!QFileInfo::exists(programPath) || !file.exists() || !file.open(QIODevice::ReadOnly)) {
        storeMachineParam(kLayoutParam, machine::kToolPathTypeItem, 0);
        return;
    }
    // Read into memory so the stored-value reader can check counts against the bytes left.
    QDataStream in(file.readAll());
    in.setVersion(kLayoutStreamVersion);
    const int items = machineParamItemListSize(::kLayoutStatsParam);
    for (int item = 0; item < items; ++item) {
        QVariant value;
        if (!readStoredValue(in, &value))
            break;
        storeMachineParam(::kLayoutStatsParam, item, value);
    }
    // The run time is a time of day, as the run keeps it; a file that ends early keeps none.
    QTime runTime;
    in >> runTime;
    storeMachineParam(kMotionStatusParam, kRunTimeItem,
                      in.status() == QDataStream::Ok ? QVariant(runTime) : QVariant(QTime()));
    const LayoutKind kind = deriveLayoutKind();
    storeMachineParam(kLayoutParam, machine::kToolPathTypeItem, kind.type);
    storeMachineParam(kLayoutParam, kWallMinItem, kind.wallMin);
    storeMachineParam(kLayoutParam, kWallMinItem + 1, kind.wallMax);
}

void VORN1System::refreshToolPathPanel()
{
    loadLayoutInfo(machineParam(kMachiningFileParam).toString());
    if (machineParam(kLayoutParam, machine::kToolPathTypeItem).toInt() == 0) {
        const int axis = drawAxisOfConfig(machineParam(kMotionParam,
                                                       kRotaryConfigItem).toInt());
        if (axis >= 0)
            storeMachineParam(::kLayoutStatsParam, kDrawAxisItem, axis);
    }
    // The type and wall limits derived by the load stay in the layout record; only the extents go
    // back to empty.
    resetLayoutStatistics();
}

void VORN1System::updateSequenceLayout(int recordIndex)
{
    const QVariant stored = machineParam(kMachiningSetParam, recordIndex);
    if (recordIndex < 0 || !stored.isValid())
        return;
    SEQUENCETEMPLATE record = sequenceTemplateOf(stored);
    // Must run before the fields are copied, since it fills the tables the next lines read.
    loadLayoutInfo(record.programPath);
    record.toolPathType = machineParam(kLayoutParam, machine::kToolPathTypeItem).toInt();
    for (int axis = 0; axis < 3; ++axis) {
        record.minCoordinate[axis] = layoutItem(machine::kRtcpMinItem + axis);
        record.maxCoordinate[axis] = layoutItem(machine::kRtcpMinItem + 3 + axis);
    }
    storeMachineParam(kMachiningSetParam, recordIndex, QVariant::fromValue(record));
}

void VORN1System::saveLayoutInfo()
{
    if (machineParam(kLayoutParam, kLayoutKnownItem).toBool())
        return;
    QFile file(layoutInfoPath(machineParam(kMachiningFileParam).toString()));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        QDataStream out(&file);
        out.setVersion(kLayoutStreamVersion);
        const int items = machineParamItemListSize(::kLayoutStatsParam);
        for (int item = 0; item < items; ++item)
            out << machineParam(::kLayoutStatsParam, item);
        out << machineParam(kMotionStatusParam, kRunTimeItem).toTime();
    }
    const LayoutKind kind = deriveLayoutKind();
    // The fresh result is compared whether or not the file could be opened. Agreement sets the
    // known flag, and while it stands further saves return at once; a difference stores the new
    // type and walls and empties the extents.
    const bool same =
        machineParam(kLayoutParam, machine::kToolPathTypeItem).toInt() == kind.type
        && std::fabs(machineParam(kLayoutParam, kWallMinItem).toDouble() - kind.wallMin) <= kExtentEpsilon
        && std::fabs(machineParam(kLayoutParam, kWallMinItem + 1).toDouble() - kind.wallMax) <= kExtentEpsilon;
    if (same) {
        storeMachineParam(kLayoutParam, kLayoutKnownItem, true);
    } else {
        storeMachineParam(kLayoutParam, kLayoutKnownItem, false);
        storeMachineParam(kLayoutParam, machine::kToolPathTypeItem, kind.type);
        storeMachineParam(kLayoutParam, kWallMinItem, kind.wallMin);
        storeMachineParam(kLayoutParam, kWallMinItem + 1, kind.wallMax);
        resetLayoutStatistics();
    }
    updateSequenceLayout(machineParam(kSequenceStateParam, kSequenceEntryItem).toInt());
}
