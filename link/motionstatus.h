#pragma once
// The controller's motion status report (command 7) and the arithmetic that turns it into
// displayed positions, kept apart from the table so it can be checked on its own.
#include "link/framereader.h"

#include <QtGlobal>

// The report's 42 data bytes, little-endian; a short frame reads its missing fields as 0.
struct MotionStatusStruct {
    quint32 timeTicks = 0;      // controller time, 0.1 ms ticks
    quint32 stateWord = 0;      // controller state word
    qint32 pulses[6] = {};      // position of physical channels 0-5, pulses
    quint16 loadWord = 0;       // 2048 is 100 %
    quint16 statusBits = 0;     // bit 6 busy, bits 0-5 channel moving
    qint32 spindleWord = 0;     // bits 0-30 spindle count, bit 31 PWM settled
    quint16 auxWord = 0;

    static constexpr int kBytes = 42;
    static MotionStatusStruct fromFrame(const FrameReader &frame);
};

// What the link keeps between reports, for the whole process (not reset on reconnection):
// the previous controller time and per logical axis the current and previous position.
struct MotionStatusMemory {
    quint32 previousTimeTicks = 0;
    double current[6] = {};
    double previous[6] = {};
};

namespace motionstatus {

// Seconds between two controller times, the difference taken modulo 2^32.
double timeStepSeconds(quint32 previous, quint32 now);

// A position step of a rotary axis across 0/360 degrees is the short way round.
double wrappedStep(double d, bool rotary);

// v on the axis's pulse grid, truncated toward zero: (int32)(v * ratio) / ratio. False,
// leaving `out` alone, for a ratio of 0 or a product that is no 32-bit integer.
bool truncateToPulses(double v, double ratio, double &out);

// Whole value of x truncated toward zero; false when x is not finite or does not fit 32 bits.
bool truncateToInt32(double x, qint32 &out);

// Machine coordinates on the real axes of a machine whose X, Y and Z are not square:
// a, b, c the XY, XZ and YZ angles in degrees. False when the angles give no finite result.
bool correctAxisAngles(const double machine[3], double a, double b, double c, double out[3]);

// Tool orientation as Euler angles I, J, K (degrees) from the rotary positions A, B, C
// (degrees) of rotary-axis configuration `config`.
void eulerAngles(int config, double a, double b, double c, double out[3]);

} // namespace motionstatus
