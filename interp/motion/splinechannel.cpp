/*
 * Smooths one axis by running a cubic B-spline through a sliding window of four control points.
 * Duration and sample count must both be set before points are accepted; each push or close then
 * shifts the window and computes the cubic of a new span, which sample walks step by step until
 * the span is done. Setup and window live in the same object, so clearWindow can drop the points
 * alone.
 */
#include "interp/motion/splinechannel.h"

#include <cmath>

namespace {

// (a + 4b + c) / 6, exactly b when the three agree, so a closed curve ends on its last point.
double bsplinePoint(double a, double b, double c)
{
    // Points 0, 6, 0 give 4, so the curve passes near a control point rather than through it. The
    // equality test avoids rounding in the division.
    return a == b && b == c ? b : (a + 4.0 * b + c) / 6.0;
}

}  // namespace

void SplineChannel::reset()
{
    *this = SplineChannel();
}

void SplineChannel::clearWindow()
{
    // reset wipes the setup too, so it is saved here and the channel stays ready afterwards.
    const int flags = setupFlags;
    const double duration = spanDuration;
    const int samples = samplesPerSpan;
    const double step = sampleStep;
    reset();
    setupFlags = flags;
    spanDuration = duration;
    samplesPerSpan = samples;
    sampleStep = step;
}

int SplineChannel::setSpanDuration(double duration)
{
    if (!(duration > 0.0))
        return SplineRefused;
    spanDuration = duration;
    setupFlags |= kDurationSet;
    // The step needs both values, so whichever setter runs second computes it.
    if (setupFlags & kSamplesSet)
        sampleStep = spanDuration / samplesPerSpan;
    return SplineAccepted;
}

int SplineChannel::setSamplesPerSpan(int count)
{
    if (count <= 0)
        return SplineRefused;
    samplesPerSpan = count;
    setupFlags |= kSamplesSet;
    if (setupFlags == kReady)
        sampleStep = spanDuration / samplesPerSpan;
    return SplineAccepted;
}

// The Hermite cubic with the B-spline segment's end values and slopes over [0, d].
void SplineChannel::computeSpan()
{
    const double d = spanDuration;
    spanStartValue = bsplinePoint(window[0], window[1], window[2]);
    spanEndValue = bsplinePoint(window[1], window[2], window[3]);
    spanStartSlope = d > 0.0 ? (window[2] - window[0]) / (2.0 * d) : 0.0;
    spanEndSlope = d > 0.0 ? (window[3] - window[1]) / (2.0 * d) : 0.0;
    const double c2 = 3.0 * (spanEndValue - spanStartValue) / (d * d) - (2.0 * spanStartSlope + spanEndSlope) / d;
    cubic[0] = (spanEndSlope - spanStartSlope) / (3.0 * d * d) - 2.0 * c2 / (3.0 * d);
    cubic[1] = c2;
    cubic[2] = spanStartSlope;
    cubic[3] = spanStartValue;
    spanParameter = 0.0;
    spanDone = 0;
}

int SplineChannel::pushPoint(double value)
{
    if (!isReady() || !spanDone)
        return SplineRefused;
    if (!initialised) {
        // Four equal points give a constant first span, so the curve starts at rest on the first
        // value.
        for (double &p : window)
            p = value;
        initialised = true;
    } else {
        window[0] = window[1];
        window[1] = window[2];
        window[2] = window[3];
        window[3] = value;
    }
    computeSpan();
    return SplineAccepted;
}

int SplineChannel::closeSpan()
{
    if (!isReady())
        return SplineRefused;
    // Unlike pushPoint, this does not wait for the open span to finish. From a, b, c, d two closes
    // give c, d, d, d, a span that ends exactly on d.
    window[0] = window[1];
    window[1] = window[2];
    window[2] = window[3];
    computeSpan();
    return SplineAccepted;
}

double SplineChannel::sample()
{
    if (!isReady())
        return 0.0;
    if (spanDone)
        pushPoint(window[3]);
    const double t = spanParameter;
    const double value = ((cubic[0] * t + cubic[1]) * t + cubic[2]) * t + cubic[3];
    spanParameter += sampleStep;
    // Half a step of tolerance absorbs the rounding of the summed steps. With duration 1 and 4
    // samples the values are taken at 0, 0.25, 0.5 and 0.75; the end value is left to the start of
    // the next span.
    if (std::abs(spanDuration - spanParameter) < sampleStep / 2.0)
        spanDone = 1;
    return value;
}
