// The motion item: its byte form, its kinds, and one interpolated move turned into pulses.
#include "machine/motionitems.h"

#include <QList>
#include <cmath>
#include <gtest/gtest.h>

using namespace motionitems;

namespace {

// Checks how motion items are built, packed into bytes and read back as pulses per channel. The
// tests of moves pass a PulseSettings and a step array to interpolatedItem: entry 0 is the period
// in seconds, entries 1 to 6 are the travel of axes 0 to 5. The call writes to that array, leaving
// in it the travel that made no whole pulse, so the order of calls on one array matters.
PulseSettings identitySettings(double gear, double maxSpeed = 6000.0)
{
    PulseSettings settings;
    for (int axis = 0; axis < 6; ++axis) {
        settings.channelOfAxis[axis] = axis;
        settings.gear[axis] = gear;
    }
    settings.maxSpeedUnitsPerMin = maxSpeed;
    return settings;
}

QList<qint32> countsOf(const MotionItemStruct &item)
{
    return QList<qint32>(item.counts, item.counts + kCounts);
}

} // namespace

TEST(MotionItems, ByteFormIsLittleEndianWithoutPadding)
{
    MotionItemStruct item;
    item.header = 0x0203;
    item.segmentId = 0x11223344;
    item.halfPulseRate = -2;
    item.period = 400;
    for (int k = 0; k < kCounts; ++k)
        item.counts[k] = k + 1;
    QByteArray bytes;
    item.appendTo(bytes);
    // The size is 2 + 3 x 4 + 6 x 4 = 38 bytes. A wrong size ends the test here, before fromBytes
    // reads a whole item from the buffer.
    ASSERT_EQ(bytes.size(), kItemBytes);
    EXPECT_EQ(bytes.toHex(), QByteArray("0302" "44332211" "feffffff" "90010000"
                                        "01000000" "02000000" "03000000" "04000000" "05000000" "06000000"));
    EXPECT_EQ(MotionItemStruct::fromBytes(bytes.constData()), item);
}

TEST(MotionItems, KindsCarryTheirHeadersPeriodsAndCounts)
{
    // Periods are ticks of 40 MHz, so 40000 is 1 ms. The repeat rows divide the time by the fourth
    // argument and multiply 40 by it: 1000 / 4 gives count 250 and period 160, 3 / 4 would be 0
    // and is raised to 1, and a divisor of 0 leaves 1000 and 40. A time of 0 moves dwell and
    // output from the 0x0800 to the 0x0400 kind.
    const struct {
        const char *name;
        MotionItemStruct item;
        quint16 header;
        qint32 period;
        QList<qint32> counts;
    } rows[] = {
        {"marker", markerItem(7), 0x0400, 0, {0, 0, 0, 0, 0, 0}},
        {"dwell 500 ms", dwellItem(500, 7), 0x0800, 40000, {500, 0, 0, 0, 0, 0}},
        {"dwell 0 ms", dwellItem(0, 7), 0x0400, 40000, {0, 0, 0, 0, 0, 0}},
        {"wait of 1 ms", waitItem(0.001, 7), 0x0C00, 40000, {1, 0, 0, 0, 0, 0}},
        {"output", outputItem(5, 4, 0, 7), 0x4400, 40, {0, 5, 4, 0, 0, 0}},
        {"timed output", outputItem(5, 4, 1000, 7), 0x4800, 40, {1000, 5, 4, 0, 0, 0}},
        {"repeat 1000 / 4 flagged", repeatOutputItem(1, 2, 1000, 4, 1, 7), 0xA800, 160, {250, 1, 2, 0, 0, 0}},
        {"repeat 3 / 4", repeatOutputItem(1, 2, 3, 4, 0, 7), 0x8800, 160, {1, 1, 2, 0, 0, 0}},
        {"repeat without count", repeatOutputItem(1, 2, 1000, 0, 0, 7), 0x8800, 40, {1000, 1, 2, 0, 0, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.item.header, row.header);
        EXPECT_EQ(row.item.segmentId, 7);
        EXPECT_EQ(row.item.halfPulseRate, 0);
        EXPECT_EQ(row.item.period, row.period);
        EXPECT_EQ(countsOf(row.item), row.counts);
    }
}

// 0.0104 mm at 100 pulses/mm is one pulse with 0.0004 mm left; the next 0.0104 added to it is
// one pulse with 0.0008 left: rounding never adds up to a position error.
TEST(MotionItems, RemaindersAreCarriedToTheNextPeriod)
{
    const PulseSettings settings = identitySettings(100.0);
    double step[7] = {0.001, 0.0104, 0, 0, 0, 0, 0};
    MotionItemStruct item = interpolatedItem(step, settings, 1, false, 3);
    EXPECT_EQ(item.counts[0], 1);
    EXPECT_NEAR(step[1], 0.0004, 1e-12);
    step[1] += 0.0104;
    item = interpolatedItem(step, settings, 1, false, 3);
    EXPECT_EQ(item.counts[0], 1);
    EXPECT_NEAR(step[1], 0.0008, 1e-12);

    // A long run of periods ends on the whole travel, whatever the rounding on the way.
    double travelled = 0.0;
    qint64 pulses = 0;
    double run[7] = {0.001, 0, 0, 0, 0, 0, 0};
    for (int period = 0; period < 1000; ++period) {
        // New travel goes on top of the remainder left by the last call: 1.37 pulses a period make
        // 1370 over the 13.7 mm.
        run[1] += 0.0137;
        travelled += 0.0137;
        qint32 channels[6];
        const MotionItemStruct moved = interpolatedItem(run, settings, 1, false, 1);
        // A period without a whole pulse comes back as a wait, whose first count is not a number
        // of pulses and must stay out of the sum.
        if (moved.isMotion()) {
            moved.channelPulses(channels);
            pulses += channels[0];
        }
    }
    EXPECT_EQ(pulses, std::llround(travelled * 100.0));
}

// Channel 3 with -200 pulses and channel 0 with 150: channel 3 leads, the counts follow it in
// channel order, and each direction bit tells the sign of its count.
TEST(MotionItems, DominantChannelLeadsTheCountsAndDirections)
{
    const PulseSettings settings = identitySettings(1.0);
    double step[7] = {0.001, 150, 10, -20, -200, 0, 30};
    const MotionItemStruct item = interpolatedItem(step, settings, 1, false, 9);
    EXPECT_EQ(item.dominantChannel(), 3);
    EXPECT_EQ(countsOf(item), QList<qint32>({200, 150, 10, 20, 0, 30}));
    // The direction bits go down from bit 9 in the order of the counts, not by channel number:
    // here 9 is channel 3, 8 is channel 0, 7 is channel 1 and 6 is channel 2. A set bit means
    // positive.
    EXPECT_FALSE(item.header & (1u << 9)) << "channel 3 runs negative";
    EXPECT_TRUE(item.header & (1u << 8));
    EXPECT_TRUE(item.header & (1u << 7));
    EXPECT_FALSE(item.header & (1u << 6)) << "channel 2 runs negative";
    EXPECT_EQ(item.header & 1, 1) << "feed subtype";
    EXPECT_EQ(item.halfPulseRate, 100000) << "200 pulses in 2 x 1 ms";
    qint32 channels[6];
    item.channelPulses(channels);
    EXPECT_EQ(QList<qint32>(channels, channels + 6), QList<qint32>({150, 10, -20, -200, 0, 30}));

    double tie[7] = {0.001, 0, 5, -5, 0, 0, 0};
    EXPECT_EQ(interpolatedItem(tie, settings, 0, false, 9).dominantChannel(), 1) << "the lower of equals";
}

// Ticks per pulse of the dominant channel at the maximum speed: 6000 mm/min at 1000 pulses/mm
// is 100,000 pulses a second, 400 ticks of 40 MHz each; a diagonal move scales it by the axis's
// share of the length.
TEST(MotionItems, PeriodIsTicksPerPulseAtTheMaximumSpeed)
{
    const PulseSettings settings = identitySettings(1000.0, 6000.0);
    double straight[7] = {0.001, 0.1, 0, 0, 0, 0, 0};
    EXPECT_EQ(interpolatedItem(straight, settings, 1, false, 1).period, 400);
    double diagonal[7] = {0.001, 0.3, 0.4, 0, 0, 0, 0};
    // The length is 0.5 mm, so Y runs at 0.4 / 0.5 of 100,000 pulses a second: 40,000,000 / 80,000
    // = 500 ticks.
    EXPECT_EQ(interpolatedItem(diagonal, settings, 1, false, 1).period, 400 * 5 / 4) << "Y leads with 4/5";

    PulseSettings stopped = settings;
    stopped.maxSpeedUnitsPerMin = 0.0;
    double step[7] = {0.001, 0.1, 0, 0, 0, 0, 0};
    EXPECT_EQ(interpolatedItem(step, stopped, 1, false, 1).period, 0);
}

TEST(MotionItems, MovesWithoutPulsesBecomeWaitsAndBrokenInputsMakeNoPulses)
{
    PulseSettings settings = identitySettings(100.0);
    double small[7] = {0.002, 0.001, 0, 0, 0, 0, 0};
    const MotionItemStruct wait = interpolatedItem(small, settings, 1, false, 4);
    // 0.001 mm is 0.1 pulse, so the 2 ms pass as a wait: one count of 80000 ticks.
    EXPECT_EQ(wait.header, 0x0C00);
    EXPECT_EQ(wait.period, 80000);
    EXPECT_EQ(wait.counts[0], 1);
    EXPECT_DOUBLE_EQ(small[1], 0.001) << "kept for the next period";

    settings.gear[1] = 0.0;
    settings.channelOfAxis[2] = -1;
    // Entry n belongs to axis n - 1: the NaN goes to axis 0, 5.0 to axis 1 with no gear, 7.0 to
    // axis 2 with no channel.
    double broken[7] = {0.001, std::nan(""), 5.0, 7.0, 0, 0, 0};
    const MotionItemStruct item = interpolatedItem(broken, settings, 1, false, 4);
    EXPECT_EQ(item.header & kTimeKindMask, kWaitKind);
    EXPECT_DOUBLE_EQ(broken[2], 5.0) << "no gear: nothing taken";
    EXPECT_DOUBLE_EQ(broken[3], 7.0) << "no channel: untouched";
}

TEST(MotionItems, DurationOfAQueuedItem)
{
    const PulseSettings settings = identitySettings(1000.0);
    double step[7] = {0.001, 0.1, 0, 0, 0, 0, 0};
    // 0.1 mm is 100 pulses of 400 ticks each, which fills the 1 ms period exactly.
    EXPECT_EQ(itemDurationTicks(interpolatedItem(step, settings, 1, false, 1)), 40000);
    EXPECT_EQ(itemDurationTicks(dwellItem(500, 1)), 500 * 40000);
    EXPECT_EQ(itemDurationTicks(waitItem(0.002, 1)), 80000);
    EXPECT_EQ(itemDurationTicks(markerItem(1)), 0);
    EXPECT_EQ(itemDurationTicks(outputItem(1, 1, 1000, 1)), 0);
}
