/*
 * Packs moves, waits, dwells and outputs into fixed-layout items and reads them back. The builders
 * set the kind bits in the header first, and these decide how period and counts are read later. A
 * move goes from axis increments to rounded pulses per channel, then to counts with the dominant
 * channel first. countOrder fixes that order for both interpolatedItem and channelPulses, so
 * encoder and decoder must keep sharing it. The functions hold no state; the fraction of a pulse
 * left over lives in the caller's step array between calls.
 */
#include "machine/motionitems.h"

#include <QtEndian>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace motionitems {

namespace {

template <typename T>
void appendLittle(QByteArray &out, T v)
{
    char le[sizeof(T)];
    qToLittleEndian(v, le);
    out.append(le, int(sizeof(T)));
}

template <typename T>
T readLittle(const char *bytes)
{
    return qFromLittleEndian<T>(bytes);
}

// Channels in the order of a motion item's counts: the dominant one, then the rest ascending.
void countOrder(int dominant, int order[kChannels])
{
    // Needs dominant in 0..5: with another value the loop skips no channel and writes a seventh
    // entry past the array. Dominant 2 gives 2, 0, 1, 3, 4, 5.
    order[0] = dominant;
    int k = 1;
    for (int c = 0; c < kChannels; ++c) {
        if (c != dominant)
            order[k++] = c;
    }
}

} // namespace

void MotionItemStruct::appendTo(QByteArray &out) const
{
    // Fields go out one by one because the struct in memory may have padding after the 16-bit
    // header. This order fixes the offsets 0, 2, 6, 10 and 14 that fromBytes reads.
    appendLittle(out, header);
    appendLittle(out, segmentId);
    appendLittle(out, halfPulseRate);
    appendLittle(out, period);
    for (qint32 count : counts)
        appendLittle(out, count);
}

MotionItemStruct MotionItemStruct::fromBytes(const char *bytes)
{
    MotionItemStruct item;
    item.header = readLittle<quint16>(bytes);
    item.segmentId = readLittle<qint32>(bytes + 2);
    item.halfPulseRate = readLittle<qint32>(bytes + 6);
    item.period = readLittle<qint32>(bytes + 10);
    for (int k = 0; k < kCounts; ++k)
        item.counts[k] = readLittle<qint32>(bytes + 14 + 4 * k);
    return item;
}

void MotionItemStruct::channelPulses(qint32 out[kChannels]) const
{
    int order[kChannels];
    // The three header bits can hold 6 or 7, which countOrder cannot take, so such a header is
    // read as dominant channel 0.
    countOrder(dominantChannel() < kChannels ? dominantChannel() : 0, order);
    for (int k = 0; k < kChannels; ++k) {
        const bool positive = (header >> (kDirectionTopBit - k)) & 1u;
        out[order[k]] = positive ? counts[k] : -counts[k];
    }
}

bool operator==(const MotionItemStruct &a, const MotionItemStruct &b)
{
    if (a.header != b.header || a.segmentId != b.segmentId || a.halfPulseRate != b.halfPulseRate
        || a.period != b.period)
        return false;
    for (int k = 0; k < kCounts; ++k) {
        if (a.counts[k] != b.counts[k])
            return false;
    }
    return true;
}

MotionItemStruct markerItem(qint32 segmentId)
{
    MotionItemStruct item;
    item.header = kMarkerKind;
    item.segmentId = segmentId;
    return item;
}

MotionItemStruct dwellItem(qint32 milliseconds, qint32 segmentId)
{
    MotionItemStruct item;
    // Both kinds yield counts[0] * period as duration or zero, so a 250 ms dwell lasts 250 * 40000
    // = 10000000 ticks.
    item.header = milliseconds == 0 ? kMarkerKind : kTimedKind;
    item.segmentId = segmentId;
    item.period = kTicksPerMs;
    item.counts[0] = milliseconds;
    return item;
}

MotionItemStruct waitItem(double periodS, qint32 segmentId)
{
    MotionItemStruct item;
    item.header = kWaitKind;
    item.segmentId = segmentId;
    // The whole wait is one count of a long period: 0.25 s becomes 10000000 ticks.
    item.period = truncatedLow32(kTicksPerSecond * periodS);
    item.counts[0] = 1;
    return item;
}

MotionItemStruct outputItem(qint32 bits, qint32 mask, qint32 time, qint32 segmentId)
{
    MotionItemStruct item;
    item.header = kOutputBit | (time != 0 ? kTimedKind : kMarkerKind);
    item.segmentId = segmentId;
    item.period = kTicksPerUs;
    item.counts[0] = time;
    item.counts[1] = bits;
    item.counts[2] = mask;
    return item;
}

MotionItemStruct repeatOutputItem(qint32 bits, qint32 mask, qint32 total, qint32 count, qint32 flag,
                                  qint32 segmentId)
{
    MotionItemStruct item;
    item.header = kRepeatOutputBit | kTimedKind | (flag != 0 ? kFrameBit : 0);
    item.segmentId = segmentId;
    if (count >= 1) {
        // 40 * count in 64 bits, then its low 32 bits like every other cut value.
        item.period = qint32(quint32(qint64(kTicksPerUs) * count));
        // Integer division drops the rest: total 10 with count 4 gives 2 at period 160. Total 3
        // with count 4 would give 0, so the next step raises it to 1.
        item.counts[0] = total / count;
        if (item.counts[0] == 0 && total > 0)
            item.counts[0] = 1;
    } else {
        item.period = kTicksPerUs;
        item.counts[0] = total;
    }
    item.counts[1] = bits;
    item.counts[2] = mask;
    return item;
}

qint32 pulsesOf(double x, double gear)
{
    const double pulses = std::round(gear * x);
    // Checked before the cast, since converting an out-of-range double to an integer is undefined.
    // The limit also excludes -2147483648, so a result can be negated without overflow.
    if (!std::isfinite(pulses) || std::abs(pulses) > double(std::numeric_limits<qint32>::max()))
        return 0;
    return qint32(pulses);
}

qint32 truncatedLow32(double v)
{
    constexpr double kLimit = 9.2e18;  // inside the 64-bit range
    if (!std::isfinite(v) || std::abs(v) >= kLimit)
        return 0;
    // Going through unsigned types keeps the low bits of large values: 4294967301 becomes 5, and
    // 3000000000 becomes -1294967296.
    return qint32(quint32(quint64(qint64(std::trunc(v)))));
}

// The remainder is taken off only where a pulse was made on a real gear, so an axis without a
// gear or channel never turns its increment into a NaN.
MotionItemStruct interpolatedItem(double step[7], const PulseSettings &settings, int subtype, bool frameBit,
                                  qint32 segmentId)
{
    // p and d are indexed by physical channel, while step and gear are indexed by logical axis.
    qint32 p[kChannels] = {};
    double d[kChannels] = {};
    double sum = 0.0;
    for (int axis = 0; axis < kChannels; ++axis) {
        const int c = settings.channelOfAxis[axis];
        if (c < 0 || c >= kChannels)
            continue;
        const double x = step[axis + 1];
        const double g = settings.gear[axis];
        d[c] = x;
        sum += x * x;
        p[c] = pulsesOf(x, g);
        // Rounding can overshoot, so the remainder may be negative: 0.0126 at gear 1000 makes 13
        // pulses and leaves -0.0004. A nonzero count also implies a nonzero gear, which makes the
        // division valid.
        if (p[c] != 0)
            step[axis + 1] = x - double(p[c]) / g;
    }
    int m = 0;
    for (int c = 1; c < kChannels; ++c) {
        // The strict comparison leaves a tie with the lowest channel. Absolute values are taken in
        // 64 bits.
        if (std::abs(qint64(p[c])) > std::abs(qint64(p[m])))
            m = c;
    }
    const qint64 dominantPulses = std::abs(qint64(p[m]));
    const double periodS = step[0];
    // No pulse was made on any channel, so the increments in step are still whole and add up in
    // later periods.
    if (dominantPulses == 0)
        return waitItem(periodS, segmentId);

    MotionItemStruct item;
    item.segmentId = segmentId;
    item.header = quint16((subtype & 1) | (m << kDominantShift)) | (frameBit ? kFrameBit : 0);
    int order[kChannels];
    countOrder(m, order);
    for (int k = 0; k < kChannels; ++k) {
        const qint32 pulses = p[order[k]];
        item.counts[k] = qint32(std::abs(qint64(pulses)));
        // A zero count also sets its bit. Pulses -3, 8, 0, 0, 0, 0 give m = 1, counts 8, 3, 0, 0,
        // 0, 0 and direction bits 0x02F0, with only bit 8 clear.
        if (pulses >= 0)
            item.header |= quint16(1u << (kDirectionTopBit - k));
    }
    // Half the dominant pulse rate per second: 100 pulses in 0.25 s give 200.
    item.halfPulseRate = periodS > 0.0 ? truncatedLow32(double(dominantPulses) / (2.0 * periodS)) : 0;

    int dominantAxis = -1;
    for (int axis = 0; axis < kChannels; ++axis) {
        if (settings.channelOfAxis[axis] == m)
            dominantAxis = axis;
    }
    const double length = std::sqrt(sum);
    // The dominant axis gets its share of the maximum path speed. With increments 3 and 4 and a
    // maximum of 5000, the axis moving 4 runs at 4000; at gear 1000 the period is 20000000 /
    // 4000000 * 120 = 600 ticks.
    const double a = length > 0.0 ? std::abs(settings.maxSpeedUnitsPerMin * d[m] / length) : 0.0;
    const double ag = dominantAxis >= 0 ? a * settings.gear[dominantAxis] : 0.0;
    item.period = ag != 0.0 ? truncatedLow32(kPulsePeriodNumerator / ag * kPulsePeriodFactor) : 0;
    return item;
}

qint64 itemDurationTicks(const MotionItemStruct &item)
{
    // Tested before the time kind, because output items carry a timed or marker kind too and would
    // otherwise count as busy time.
    if (item.header & (kOutputBit | kRepeatOutputBit))
        return 0;
    switch (item.header & kTimeKindMask) {
    case kMarkerKind:
        return 0;
    case kTimedKind:
    case kWaitKind:
        return qint64(qMax(0, item.counts[0])) * qMax(0, item.period);
    default:
        break;
    }
    const qint64 pulses = qMax(0, item.counts[0]);
    // The rate reflects the move's real period, so it takes precedence: 100 pulses at 200 give
    // 10000000 ticks, or 0.25 s. The period, derived from the maximum speed, serves when the rate
    // is not positive.
    if (item.halfPulseRate > 0)
        return qint64(kTicksPerSecond * double(pulses) / (2.0 * item.halfPulseRate));
    return pulses * qMax(0, item.period);
}

} // namespace motionitems
