// The built-in "AxisCalib": samples from #9528, the current machine model from the settings,
// the fit written into #9530. Every item is read or written under paramMutex on its own; the
// settings are read once per call.
#include "cam/axiscalibration.h"

#include "machine/vorn1system.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"

#include <QtDebug>

namespace {

constexpr int kParamItems = 14;             // p0-p13 in items 0-13
// The four values of each run land on the first four items of the final statistics, which replace
// them when the runs are over.
constexpr int kRmsItem = 14;                // rmsX, rmsY, rmsZ, rms of a run
constexpr int kFinalStatisticsItem = 14;
// A statistics block takes 15 items: the final one fills 14-28, this one 29-43, and the work
// correction follows at 44.
constexpr int kCurrentStatisticsItem = 29;
constexpr int kWorkCorrectionItem = 44;     // p14-p16, machine interpreter only
// Covers p0-p13 and the four rms values in items 14-17.
constexpr int kClearedItems = 18;           // items 0-17 start as 0
constexpr int kScriptTrials = 7;
constexpr int kMachineTrials = 11;

struct ItemRef {
    int number;
    int item;
};

// The settings of p0-p13 in the current machine model.
constexpr ItemRef kModelSettings[kParamItems] = {
    {kAxisAngleParam, 5}, {kAxisAngleParam, 6}, {kAxisAngleParam, 3}, {kAxisAngleParam, 4},
    {kMotionParam, 40},   {kMotionParam, 41},   {kMotionParam, 42},   {kMotionParam, 50},
    {kMotionParam, 51},   {kMotionParam, 52},   {kMotionParam, 37},   {kFixedShiftParam, 0},
    {kFixedShiftParam, 1}, {kFixedShiftParam, 2}};

// Takes paramMutex itself, and a std::mutex cannot be locked twice by one thread, so the caller
// must not hold it. An item beyond the list gives an invalid QVariant, which converts to 0.
QVariant readItem(int number, int item)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number].item.value(item);
}

class ResultWriter {
public:
    // Writes a whole value into #9530; items the parameter does not have are skipped, with
    // one log line per call.
    void write(int item, const QVariant &value)
    {
        {
            // The inner scope releases the mutex before the warning below is logged.
            std::lock_guard<std::mutex> lock(paramMutex);
            QVector<QVariant> &items = systemParam[kCalibResultParam].item;
            if (item >= 0 && item < items.size()) {
                items[item] = value;
                return;
            }
        }
        if (!skippedLogged) {
            skippedLogged = true;
            qWarning().noquote() << QStringLiteral("AxisCalib: #%1 has no item %2; results beyond its items are not written")
                                        .arg(kCalibResultParam)
                                        .arg(item);
        }
    }

    // Offsets from first: 0-3 rms values, 4-6 largest, 7-9 smallest, 10 largest length, 11 worst
    // sample, 12-14 the worst sample's differences. With first = 29 the worst sample number goes
    // to item 40.
    void writeStatistics(int first, const AxisCalibStatistics &s)
    {
        write(first + 0, s.rmsX), write(first + 1, s.rmsY), write(first + 2, s.rmsZ), write(first + 3, s.rms);
        for (int k = 0; k < 3; ++k) {
            write(first + 4 + k, s.largest[k]);
            write(first + 7 + k, s.smallest[k]);
            write(first + 12 + k, s.worst[k]);
        }
        write(first + 10, s.largestLength);
        write(first + 11, s.worstSample);
    }

private:
    bool skippedLogged = false;
};

// Indices 0-13 map to themselves and 14-16 to items 44-46, for example 15 to 44 + 15 - 14 = 45,
// which skips the two statistics blocks.
int paramItemOf(int index) { return index < kParamItems ? index : kWorkCorrectionItem + index - kParamItems; }

// Samples over the entries present in all five lists of #9528.
QVector<AxisCalibSampleStruct> readSamples()
{
    // One lock spans the whole read, so the five lists belong to the same state of the parameter.
    // The reference p must not be used after it is released.
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &p = systemParam[kCalibSampleParam];
    // The shortest list decides: with sizes 5, 5, 5, 4 and 5 there are four samples.
    const int n = std::min({p.item.size(), p.itemtitle.size(), p.itemdesc.size(), p.itemmin.size(), p.itemmax.size()});
    QVector<AxisCalibSampleStruct> samples(n);
    for (int i = 0; i < n; ++i) {
        // The title and description lists carry the two axis angles; item, itemmin and itemmax
        // carry x, y and z.
        samples[i].angleA = p.itemtitle[i].toDouble();
        samples[i].angleB = p.itemdesc[i].toDouble();
        samples[i].x = float(p.item[i].toDouble());
        samples[i].y = float(p.itemmin[i]);
        samples[i].z = float(p.itemmax[i]);
    }
    return samples;
}

AxisCalibMachine readMachine()
{
    AxisCalibMachine m;
    m.config = readItem(kMotionParam, kRotaryConfigItem).toInt();
    for (int k = 0; k < 3; ++k)
        m.toolShift[k] = readItem(kFixedShiftParam, kToolCoordinateFirstItem + k).toDouble();
    const int offsetIndex = readItem(kMotionStatusParam, kCurrentWorkOffsetItem).toInt();
    // An offset index outside the table contributes 0, which leaves just the local shift.
    for (int k = 0; k < 3; ++k) {
        const double work = offsetIndex >= 0 && offsetIndex < kWorkOffsetCount
                                ? readItem(kWorkOffsetFirstParam + offsetIndex, k).toDouble()
                                : 0.0;
        m.workOffset[k] = work + readItem(kLocalShiftParam, k).toDouble();
    }
    double tool[6];
    machineSystem.toolOffsetVector(readItem(kMotionStatusParam, kCurrentLengthCodeItem).toInt(),
                                   readItem(kMotionStatusParam, kCurrentLengthNumberItem).toInt(), tool);
    for (int k = 0; k < 3; ++k)
        m.toolOffset[k] = tool[k];
    return m;
}

} // namespace

int axisCalibBuiltin(int runs, bool machineInterpreter)
{
    const QVector<AxisCalibSampleStruct> samples = readSamples();
    // The reference lies on the Z axis at minus the mean of two probe settings: values of 4 and 2
    // give z = -3.
    const QVector3D reference(0.0f, 0.0f,
                              float(-(readItem(kProbeSettingsParam, 2).toDouble() +
                                      readItem(kProbeSettingsParam, 3).toDouble()) / 2.0));
    const AxisCalibMachine machine = readMachine();
    ResultWriter out;

    const AxisCalibMask currentMask = currentModelMask(machine.config);
    // Parameters that the configuration does not use stay 0, whatever their settings hold.
    AxisCalibParams current{};
    for (int i = 0; i < kParamItems; ++i)
        if (currentMask[i])
            current[i] = readItem(kModelSettings[i].number, kModelSettings[i].item).toDouble();
    out.writeStatistics(kCurrentStatisticsItem, evaluateAxisCalib(samples, current, reference, machine));

    // The runs below read their start values from these items, so clearing them makes the first
    // run start from 0.
    for (int item = 0; item < kClearedItems; ++item)
        out.write(item, 0);
    if (machineInterpreter)
        for (int k = 0; k < 3; ++k)
            out.write(kWorkCorrectionItem + k, 0);

    const AxisCalibMask freeMask = freeParameterMask(machine.config, machineInterpreter);
    AxisCalibBounds bounds;
    // p14-p16 get bounds just when they can be free; the refinement leaves a parameter without an
    // entry unbounded.
    const int boundCount = machineInterpreter ? kAxisCalibParamCount : kParamItems;
    for (int i = 0; i < boundCount; ++i) {
        // p0-p3 are angles in degrees and stay within 30 either way; p10 may not become negative;
        // the other lengths are practically unlimited.
        bounds.lower << (i < 4 ? -30.0 : i == 10 ? 0.0 : -1e9);
        bounds.upper << (i < 4 ? 30.0 : 1e9);
    }
    AxisCalibSettings settings;
    settings.stepScaleLength = machineInterpreter ? 3.0 : 5.0;
    settings.initialDamping = machineInterpreter ? 0.001 : 0.03;
    const int trials = machineInterpreter ? kMachineTrials : kScriptTrials;

    AxisCalibResult best;
    // A run becomes the best one only with an rms below 10 and below that of the earlier runs.
    best.rms = 10.0;
    // Each run writes its free parameters to the result items and the next run reads them back as
    // its start, so the runs continue one another.
    for (int run = 0; run < runs; ++run) {
        AxisCalibParams start{};
        for (int i = 0; i < kAxisCalibParamCount; ++i)
            if (freeMask[i])
                start[i] = readItem(kCalibResultParam, paramItemOf(i)).toDouble();
        const AxisCalibResult result =
            searchAxisCalib(samples, start, {freeMask}, reference, trials, bounds, settings, machine);
        for (int i = 0; i < kAxisCalibParamCount; ++i)
            if (freeMask[i])
                out.write(paramItemOf(i), result.params[i]);
        out.write(kRmsItem + 0, result.rmsX), out.write(kRmsItem + 1, result.rmsY);
        out.write(kRmsItem + 2, result.rmsZ), out.write(kRmsItem + 3, result.rms);
        if (result.rms < best.rms)
            best = result;
    }
    // In configurations 6 to 13 p9 and p10 are shifts along the same direction and act only
    // through their difference. Hence p9 = 2 and p10 = 50 are stored as 0 and 48, which describe
    // the same machine.
    const bool headFold = machine.config >= 6 && machine.config <= 13;
    for (int i = 0; i < kAxisCalibParamCount; ++i) {
        if (!freeMask[i])
            continue;
        double value = best.params[i];
        if (headFold && i == 9)
            value = 0.0;
        else if (headFold && i == 10)
            value = best.params[10] - best.params[9];
        out.write(paramItemOf(i), value);
    }
    // Uses the unfolded parameters, whose p10 - p9 is the same. This also replaces the last run's
    // rms in items 14-17 with that of the best run.
    out.writeStatistics(kFinalStatisticsItem, evaluateAxisCalib(samples, best.params, reference, machine));
    return 0;
}
