#pragma once
// The 38-byte motion item of the controller's batch packets (opcode 16), the kinds it comes
// in, and the conversion of one interpolated move into pulses. Plain arithmetic on Qt Core
// only, so the simulated controller decodes with the same code that encodes.
//
//   batch packet:  [16][n][item 0 (38 bytes)] ... [item n-1]        n <= 26, at most 990 bytes
//   item:          header u16 | segmentId i32 | halfPulseRate i32 | period i32 | counts i32[6]
#include <QByteArray>
#include <QtGlobal>

namespace motionitems {

constexpr int kItemBytes = 38;
constexpr int kCounts = 6;
constexpr int kChannels = 6;
constexpr int kBatchHeaderBytes = 2;        // opcode, item count
constexpr quint8 kBatchOpcode = 16;
constexpr int kBatchSendAbove = 25;         // an open batch of more items goes out at once
constexpr int kBatchMaxItems = kBatchSendAbove + 1;
constexpr int kBatchMaxBytes = kBatchHeaderBytes + kBatchMaxItems * kItemBytes;

// Header bits.
constexpr quint16 kSubtypeBit = 0x0001;
constexpr int kDominantShift = 1;           // bits 1-3
constexpr quint16 kDominantMask = 0x000E;
constexpr int kDirectionTopBit = 9;         // bit 9 - k: counts[k] is not negative
constexpr quint16 kDirectionMask = 0x03F0;
constexpr quint16 kTimeKindMask = 0x0C00;
constexpr quint16 kMarkerKind = 0x0400;
constexpr quint16 kTimedKind = 0x0800;
constexpr quint16 kWaitKind = 0x0C00;
constexpr quint16 kFrameBit = 0x2000;       // motion: G43.4/G44.4/G68.2 outside MDI; repeat: flag
constexpr quint16 kOutputBit = 0x4000;
constexpr quint16 kRepeatOutputBit = 0x8000;

// The controller's 40 MHz clock.
constexpr double kTicksPerSecond = 40000000.0;
constexpr qint32 kTicksPerMs = 40000;
constexpr qint32 kTicksPerUs = 40;
// period = 20000000 / (a * g) * 2 * 60: ticks per pulse at a units per minute.
constexpr double kPulsePeriodNumerator = 20000000.0;
constexpr double kPulsePeriodFactor = 2.0 * 60.0;

struct MotionItemStruct {
    quint16 header = 0;
    qint32 segmentId = 0;
    qint32 halfPulseRate = 0;
    qint32 period = 0;
    qint32 counts[kCounts] = {};

    // Little-endian, no padding.
    void appendTo(QByteArray &out) const;
    // From 38 bytes at `bytes`.
    static MotionItemStruct fromBytes(const char *bytes);

    bool isMotion() const { return (header & (kTimeKindMask | kOutputBit | kRepeatOutputBit)) == 0; }
    int dominantChannel() const { return (header & kDominantMask) >> kDominantShift; }
    // Signed pulses of physical channels 0-5 of a motion item (counts are dominant first).
    void channelPulses(qint32 out[kChannels]) const;
};

bool operator==(const MotionItemStruct &a, const MotionItemStruct &b);

MotionItemStruct markerItem(qint32 segmentId);
// A dwell of 0 ms is a marker that carries the dwell's fields.
MotionItemStruct dwellItem(qint32 milliseconds, qint32 segmentId);
MotionItemStruct waitItem(double periodS, qint32 segmentId);
MotionItemStruct outputItem(qint32 bits, qint32 mask, qint32 time, qint32 segmentId);
MotionItemStruct repeatOutputItem(qint32 bits, qint32 mask, qint32 total, qint32 count, qint32 flag,
                                  qint32 segmentId);

// What the conversion of one interpolated move needs of the machine: per logical axis its
// physical channel (-1 none) and gear (pulses per unit), the maximum speed (units per minute).
struct PulseSettings {
    int channelOfAxis[kChannels] = {-1, -1, -1, -1, -1, -1};
    double gear[kChannels] = {};
    double maxSpeedUnitsPerMin = 0.0;
};

// One interpolated move: step[0] the period T (s), step[1..6] the increments of X..C. Whole
// pulses are taken out of the increments; the part that made no pulse stays for the next
// period. A move without pulses is a wait item of one period.
MotionItemStruct interpolatedItem(double step[7], const PulseSettings &settings, int subtype, bool frameBit,
                                  qint32 segmentId);

// Nearest whole pulse count of x units at gear g, halves away from zero; 0 for anything that
// is not a finite count within 32 bits.
qint32 pulsesOf(double x, double gear);

// Low 32 bits of trunc(v); 0 when v is not finite or beyond 64 bits.
qint32 truncatedLow32(double v);

// Time a queued item keeps the controller busy, in 40 MHz ticks.
qint64 itemDurationTicks(const MotionItemStruct &item);

} // namespace motionitems
