// Motion status reports from the simulated controller and the positions, speeds and states
// they leave in the table and the machine.
#include "link/support/linkfixture.h"
#include "link/tcptool.h"
#include "machine/vorn1system.h"
#include "param/systemparam.h"
#include "support/tablebuilders.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;
using linktest::item;
using vornvtest::setItem;
using vornvtest::waitFor;

namespace {

// Feeds motion status reports to the link and checks the positions, speeds, spindle values and
// flags derived from them. One test lets the simulator stream and waits for the values to appear;
// the others build each report by hand and send it through inject, so results can be read at once
// and time steps are known exactly. Speeds come from the difference between successive reports, so
// the order of sends within a test matters.
struct Report {
    quint32 time = 0;
    std::array<qint32, 6> pulses{};
    quint16 bits = 0;
    qint32 spindle = 0;
    quint32 state = 0;
    quint16 load = 0;
    quint16 aux = 0;

    // The frame order differs from the member order: time, state, six pulse counts, load, bits,
    // spindle, aux, each low byte first, 42 bytes in all. Signed values pass through quint32,
    // which keeps their two's complement bits.
    QByteArray bytes() const
    {
        QByteArray data;
        const auto put = [&data](quint32 v, int size) {
            for (int k = 0; k < size; ++k)
                data.append(char((v >> (8 * k)) & 0xFF));
        };
        put(time, 4);
        put(state, 4);
        for (qint32 p : pulses)
            put(quint32(p), 4);
        put(load, 2);
        put(bits, 2);
        put(quint32(spindle), 4);
        put(aux, 2);
        return data;
    }
};

double coordinate(int index) { return item(300, index).toDouble(); }

class MotionStatus : public linktest::ControllerTest {
protected:
    void SetUp() override
    {
        linktest::ControllerTest::SetUp();
        // With 1000 pulses per unit, a count of 1000 is position 1.0. Tests needing another ratio
        // set it after this.
        for (int i = 0; i < 6; ++i)
            setItem(325, i, 1000.0);
        setItem(324, 4, 1);  // G54, record #302
        connectLink();
        ASSERT_FALSE(item(319, 11).toBool()) << "the start-up series ends the simulation";
    }
    void send(const Report &report) { inject(7, report.bytes()); }
};

} // namespace

TEST_F(MotionStatus, StreamMovesMachineAndWorkPositionsByPulsesOverGear)
{
    setItem(302, 0, 0.5);
    ASSERT_TRUE(sim.control(QStringLiteral("pulses 1000 -2500 500 0 0 0")));
    ASSERT_TRUE(sim.control(QStringLiteral("stream on")));
    // The stream runs on its own, so the values are waited for. Exact comparison works because
    // 1.0, -2.5 and 0.5 have exact binary forms.
    ASSERT_TRUE(waitFor([] { return coordinate(0) == 1.0 && coordinate(1) == -2.5 && coordinate(2) == 0.5; }));
    EXPECT_EQ(coordinate(30), 1.0) << "square axes leave the machine position as it is";
    EXPECT_EQ(coordinate(31), -2.5);
    EXPECT_NEAR(coordinate(18), 0.5, 1e-9) << "joint X is the machine X less the work offset";
    EXPECT_NEAR(coordinate(6), 0.5, 1e-6);
    EXPECT_NEAR(coordinate(7), -2.5, 1e-6);
    EXPECT_EQ(coordinate(36), 0.5) << "a square machine shows whole pulses as they are";
    EXPECT_EQ(item(1010, 59).toDouble(), 1.0) << "the axis group mirrors the machine position";

    ASSERT_TRUE(sim.control(QStringLiteral("move 100 0 0 0 0 0")));
    // Taken while the stream is running, so the wait proves further motion from here, not just the
    // position reached earlier.
    const double before = coordinate(0);
    ASSERT_TRUE(waitFor([&] { return coordinate(0) > before + 0.5; }));
    EXPECT_GT(item(324, 1).toInt(), 0) << "a moving axis has a path speed";
    ASSERT_TRUE(sim.control(QStringLiteral("stream off")));
}

// Speeds from reports with known time steps: the path, a rotary axis across 0 degrees, an
// axis outside the path; a repeated time and a gear ratio of 0 store no infinity.
TEST_F(MotionStatus, SpeedsFromKnownTimeSteps)
{
    setItem(323, 3, true);
    // A gear ratio of 1 makes one pulse one degree on axes 3 and 4.
    setItem(325, 3, 1.0);
    setItem(1014, 29, true);
    setItem(325, 4, 1.0);
    Report report;
    report.time = 10000;
    report.pulses = {0, 0, 0, 359, 0, 0};
    send(report);
    // 1000 ticks are 0.1 s, so 1 mm per step is 10 mm/s, or 600 mm per minute.
    report.time = 11000;  // 0.1 s later
    report.pulses[0] = 1000;
    send(report);
    EXPECT_EQ(item(324, 1).toInt(), 600) << "1 mm in 0.1 s";

    report.pulses[0] = 2000;
    send(report);  // the same controller time
    EXPECT_EQ(item(324, 1).toInt(), 600) << "no speed from a time step of 0";
    EXPECT_EQ(coordinate(0), 2.0);

    // X stays at 2000, so only the rotary step of 2 degrees counts: 2 / 0.1 s * 60 = 1200. This
    // also shows that the report with the repeated time moved the reference position; measured
    // from X = 1.0, the speed would be higher.
    report.time = 12000;
    report.pulses[3] = 1;
    report.pulses[4] = 36;
    send(report);
    EXPECT_EQ(item(324, 1).toInt(), 1200) << "359 to 1 degree is a step of 2";
    EXPECT_EQ(coordinate(4), 0.0) << "an axis outside the path shows 0";
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        EXPECT_EQ(systemParam[1020].itemmax.value(45), 60.0) << "36 degrees in 0.1 s: 60 turns per minute";
    }

    setItem(325, 2, 0.0);
    setItem(300, 2, 7.5);
    report.time = 13000;
    report.pulses[2] = 400;
    send(report);
    EXPECT_EQ(coordinate(2), 7.5) << "a gear ratio of 0 leaves the position";
    // Infinity and NaN both fail isfinite, so a division by the zero gear ratio or the zero time
    // step would be caught in any of the 48 items.
    for (int i = 0; i < 48; ++i)
        EXPECT_TRUE(std::isfinite(coordinate(i))) << "item " << i;
}

// The display truncates to whole pulses: half a pulse of work offset shows as one pulse less.
TEST_F(MotionStatus, DisplayTruncatesToWholePulses)
{
    setItem(302, 0, 0.0005);
    Report report;
    report.time = 100;
    report.pulses = {1000, 0, 0, 0, 0, 0};
    send(report);
    EXPECT_NEAR(coordinate(6), 0.9995, 1e-9);
    // 1.0 less 0.0005 is 999.5 pulses, cut to 999 and shown as 0.999; rounding to the nearest
    // pulse would show 1.0.
    EXPECT_DOUBLE_EQ(coordinate(36), 0.999);
    EXPECT_DOUBLE_EQ(coordinate(42), std::trunc(coordinate(12) * 1000.0) / 1000.0);
}

TEST_F(MotionStatus, StatusPartSpindleAndWakeUp)
{
    setItem(338, 0, 0);
    setItem(338, 1, 24000);
    setItem(338, 6, 1000);  // a period of 40000 ticks
    machineSystem.readyStatusFlag = 0;
    machineSystem.statusReplyFlag = 0;
    // Noted before the waiter starts, and the report carries a different word, so the wait ends
    // even if the report arrives first.
    const quint32 noted = machineSystem.controllerStateWord.load();
    std::atomic<bool> woken{false};
    std::thread waiter([&] {
        std::unique_lock<std::mutex> lock(machineSystem.statusMutex);
        machineSystem.statusArrived.wait(lock, [&] { return machineSystem.controllerStateWord.load() != noted; });
        woken = true;
    });
    Report report;
    report.time = 500;
    report.state = noted + 7;
    report.bits = 0x41;
    report.load = 1024;
    report.aux = 0xBEEF;
    // The top bit is the spindle's state flag and the rest its on-time: 20000 of 40000 ticks is a
    // duty of 50 percent, and half of the 24000 maximum gives a speed of 12000. The load is scaled
    // too: 1024 shows as 50, so 2048 is full load.
    report.spindle = qint32(0x80000000u | 20000u);
    send(report);
    EXPECT_TRUE(waitFor([&] { return woken.load(); }));
    waiter.join();
    EXPECT_EQ(machineSystem.cardStatusBits.load(), 0x41);
    EXPECT_EQ(item(1021, 12).toInt(), 1);
    EXPECT_EQ(item(1021, 13).toInt(), 1);
    EXPECT_EQ(item(1021, 19).toInt(), 50);
    EXPECT_EQ(item(1020, 37).toInt(), 0xBEEF);
    EXPECT_EQ(item(338, 9).toInt(), 50);
    EXPECT_EQ(item(338, 10).toInt(), 1);
    EXPECT_EQ(machineSystem.spindleReadyFlag.load(), 1);
    EXPECT_DOUBLE_EQ(item(324, 11).toDouble(), 12000.0);
    EXPECT_EQ(machineSystem.readyStatusFlag.load(), 1);
    EXPECT_EQ(machineSystem.statusReplyFlag.load(), 1);

    setItem(338, 6, 0);  // no period: the duty keeps its value
    // Without the top bit the state flag drops to 0 although the duty cannot be worked out, so the
    // two are updated independently.
    report.spindle = 30000;
    send(report);
    EXPECT_EQ(item(338, 9).toInt(), 50);
    EXPECT_EQ(item(338, 10).toInt(), 0);
}

// While the machine simulates, a report changes only the status part.
TEST_F(MotionStatus, SimulationKeepsPositionsAndTakesTheStatus)
{
    Report report;
    report.time = 100;
    report.pulses = {1000, 0, 0, 0, 0, 0};
    send(report);
    ASSERT_EQ(coordinate(0), 1.0);
    // The first report was taken as a real position, which shows that this flag, not the report,
    // holds the axes at 1.0 and 0.0 below.
    setItem(319, 11, true);
    report.time = 200;
    report.pulses = {9000, 9000, 9000, 0, 0, 0};
    report.state = 77;
    report.bits = 0x04;
    send(report);
    EXPECT_EQ(coordinate(0), 1.0);
    EXPECT_EQ(coordinate(1), 0.0);
    EXPECT_EQ(machineSystem.controllerStateWord.load(), 77u);
    EXPECT_EQ(machineSystem.cardStatusBits.load(), 0x04);
    EXPECT_EQ(item(1021, 15).toInt(), 1);
}
