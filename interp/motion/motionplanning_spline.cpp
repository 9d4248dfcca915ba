// Spline stage of the small-segment buffer. Each small segment places up to three control
// points (after its start corner, before its end corner, its end) into six per-axis cubic
// B-spline channels; every pushed point yields one sample, planned as a short line. The
// corner trims follow from the contour error R: a turn of theta is cut at R / sin(theta/2)
// on both sides, so the curve rounds the corner instead of stopping at it. Closing a curve
// repeats the last point until the curve ends on it.
#include "interp/motion/motionplanning.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kSpanPeriods = 10.0;  // one span lasts ten interpolation periods
constexpr int kSamplesPerSpan = 1;
constexpr int kClosingSpans = 3;

}  // namespace

// Records of no length carry no direction and would divide by their length: skipped.
int MotionPlanning::splineInterpolateBlock(SmallSegmentStruct &record)
{
    if (!(record.length > 0.0))
        return LinePlanDone;
    if (splineRestart)
        return startSplineCurve(record);
    SmallSegmentStruct next = record;
    trimSplineCorner(next);
    const int result = placeSplinePoints(splineRecord);
    if (result != LinePlanDone)
        return result;
    splineRecord = next;
    return LinePlanDone;
}

int MotionPlanning::startSplineCurve(const SmallSegmentStruct &record)
{
    const double spanDuration = kSpanPeriods * motionSetting(SettingInterpolationPeriod).toDouble();
    for (SplineChannel &channel : splineChannels) {
        channel.reset();
        // A period of 0 or less gives no span: refuse rather than drop the curve silently.
        if (channel.setSpanDuration(spanDuration) != SplineAccepted)
            return LinePlanInputInvalid;
        channel.setSamplesPerSpan(kSamplesPerSpan);
    }
    splineRestart = false;
    splineRecord = record;
    splineRecord.headTrim = 0.0;
    std::copy(record.startPosition, record.startPosition + kMovePositionCount, splinePosition);
    return LinePlanDone;
}

int MotionPlanning::finishSplineCurve()
{
    if (splineRestart)
        return LinePlanDone;
    splineRestart = true;
    splineRecord.tailTrim = 0.0;
    const int result = placeSplinePoints(splineRecord);
    if (result != LinePlanDone)
        return result;
    return flushSplineWindow(splineRecord);
}

// Trims of the corner between splineRecord and next from the contour error.
void MotionPlanning::trimSplineCorner(SmallSegmentStruct &next)
{
    const double contourErrorMm = motionSetting(SettingContourError).toDouble();
    double dot = 0.0;
    for (int k = 0; k < kMovePositionCount; ++k)
        dot += splineRecord.unitDirection[k] * next.unitDirection[k];
    const double theta = dot <= -1.0 ? M_PI : (dot >= 1.0 ? 0.0 : std::acos(dot));
    const double q = splineRecord.length;
    const double x = splineRecord.headTrim;
    if (contourErrorMm == 0.0) {
        next.headTrim = 0.0;
        splineRecord.tailTrim = 0.0;
    } else if (theta == 0.0) {
        next.headTrim = next.length;
        if (q > x)
            splineRecord.tailTrim = q - x;
    } else {
        const double w = contourErrorMm / std::sin(theta / 2.0);
        next.headTrim = w;
        splineRecord.tailTrim = w;
        if (q < w + x) {
            if (w >= x)
                splineRecord.tailTrim = q - x;
            else if (q < 2.0 * w)
                splineRecord.tailTrim = splineRecord.headTrim = q / 2.0;
            else
                splineRecord.headTrim = q - w;
        }
    }
}

// Control points at the head trim, before the tail trim and at the end of record.
int MotionPlanning::placeSplinePoints(const SmallSegmentStruct &record)
{
    const double c = record.length;
    const double h = record.headTrim;
    const double e = record.tailTrim;
    if (!(c > 0.0))
        return LinePlanDone;
    double a = 0.0;
    for (int pass = 0;; ++pass) {
        double advance = 0.0;
        bool last = false;
        if (pass == 0) {
            last = h >= c;
            advance = last ? c : h;
        } else if (pass == 1) {
            last = e != 0.0 && c - h - e < 0.0;
            advance = (e != 0.0 && !last) ? c - h - e : c - a;
        } else {
            advance = e;
            last = true;
        }
        a = std::min(c, a + advance);
        const double fraction = a / c;
        for (int k = 0; k < kMovePositionCount; ++k)
            splineChannels[k].pushPoint(record.startPosition[k] + fraction * record.endPosition[k]);
        const int result = planSplineSpan(record);
        if (result != LinePlanDone || last)
            return result;
    }
}

int MotionPlanning::flushSplineWindow(const SmallSegmentStruct &record)
{
    for (int span = 0; span < kClosingSpans; ++span) {
        for (SplineChannel &channel : splineChannels)
            channel.closeSpan();
        const int result = planSplineSpan(record);
        if (result != LinePlanDone)
            return result;
    }
    return LinePlanDone;
}

// Samples the open span of every channel and plans a line to each sample.
int MotionPlanning::planSplineSpan(const SmallSegmentStruct &record)
{
    while (!splineChannels[0].isSpanDone()) {
        double target[kMovePositionCount];
        double deltas[kMovePositionCount];
        for (int k = 0; k < kMovePositionCount; ++k) {
            target[k] = splineChannels[k].sample();
            deltas[k] = target[k] - splinePosition[k];
        }
        const int result = planLineMove(record.motionCode, splinePosition, deltas, record.feed, record.block);
        if (result != LinePlanDone)
            return result;
        std::copy(target, target + kMovePositionCount, splinePosition);
    }
    return LinePlanDone;
}
