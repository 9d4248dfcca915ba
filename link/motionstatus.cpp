/*
 * Turns a fixed-layout frame into a status record and supplies arithmetic for time steps, rotary
 * steps, whole pulses, axes that are not square and Euler angles. The functions keep no state
 * between calls and need no particular order. eulerAngles maps a configuration number to a
 * rotation order, builds the matrix and reads three angles in degrees back from it in one of two
 * ways. Functions that return bool write their output only on success.
 */
#include "link/motionstatus.h"

#include "link/constants.h"

#include <QMatrix4x4>
#include <QtMath>
#include <cmath>
#include <limits>

// The byte offsets leave no gaps: the six 4-byte pulse counts fill bytes 8 to 31, and the last
// field ends after byte 41.
MotionStatusStruct MotionStatusStruct::fromFrame(const FrameReader &frame)
{
    MotionStatusStruct report;
    report.timeTicks = frame.u32(0);
    report.stateWord = frame.u32(4);
    for (int p = 0; p < 6; ++p)
        report.pulses[p] = frame.i32(8 + 4 * p);
    report.loadWord = frame.u16(32);
    report.statusBits = frame.u16(34);
    report.spindleWord = frame.i32(36);
    report.auxWord = frame.u16(40);
    return report;
}

namespace motionstatus {

namespace {

// The names give the order of multiplication. YByA turns about Y by the first angle, whereas YOnly
// uses the second.
enum class Rotations { YThenX, XThenY, XOnly, YOnly, YByA, ZThenX, ZThenY, None };

Rotations rotationsOf(int config)
{
    switch (config) {
    case 6: case 11: case 16: return Rotations::YThenX;
    case 7: case 10: case 17: return Rotations::XThenY;
    case 0: case 1: return Rotations::XOnly;
    case 2: case 3: return Rotations::YOnly;
    case 4: case 5: return Rotations::YByA;
    case 8: case 12: case 14: case 18: return Rotations::ZThenX;
    case 9: case 13: case 15: return Rotations::ZThenY;
    default: return Rotations::None;
    }
}

// Rotations multiplied on the right, starting from the identity, in single precision.
QMatrix4x4 rotationMatrix(Rotations rotations, float a, float b, float c)
{
    QMatrix4x4 r;
    switch (rotations) {
    case Rotations::YThenX: r.rotate(b, 0, 1, 0); r.rotate(a, 1, 0, 0); break;
    case Rotations::XThenY: r.rotate(a, 1, 0, 0); r.rotate(b, 0, 1, 0); break;
    case Rotations::XOnly: r.rotate(a, 1, 0, 0); break;
    case Rotations::YOnly: r.rotate(b, 0, 1, 0); break;
    case Rotations::YByA: r.rotate(a, 0, 1, 0); break;
    case Rotations::ZThenX: r.rotate(c, 0, 0, 1); r.rotate(a, 1, 0, 0); break;
    case Rotations::ZThenY: r.rotate(c, 0, 0, 1); r.rotate(b, 0, 1, 0); break;
    case Rotations::None: break;
    }
    return r;
}

// Radians to degrees in [-180, 180).
double wrapDegrees(double radians)
{
    // Shifting by half a turn moves the cut to 180: 190 becomes 370, then 10, then -170. fmod
    // keeps the sign of its dividend, hence the correction for negative results.
    double d = std::fmod(qRadiansToDegrees(radians) + link::kHalfTurnDegrees, link::kFullTurnDegrees);
    if (d < 0.0)
        d += link::kFullTurnDegrees;
    return d - link::kHalfTurnDegrees;
}

// Configurations whose rotations end about X or Y after one about the other: the angles wrap.
void firstExtraction(const QMatrix4x4 &r, double out[3])
{
    const double r22 = r(2, 2);
    // r22 is the cosine of the middle angle. Near 1 or -1 the outer rotations share an axis, so
    // the whole turn goes into out[0]. The range test keeps acos from values that rounding has
    // pushed past 1.
    const bool pole = r22 >= -1.0 && r22 <= 1.0 && std::abs(std::sin(std::acos(r22))) <= link::kEulerPoleSine;
    if (r22 > 1.0 || (pole && r22 > 0.0)) {
        out[0] = wrapDegrees(std::atan2(r(1, 0), r(0, 0)));
        out[1] = 0.0;
        out[2] = 0.0;
    } else if (r22 < -1.0 || pole) {
        out[0] = wrapDegrees(std::atan2(-r(1, 0), -r(0, 0)));
        out[1] = link::kHalfTurnDegrees;
        out[2] = 0.0;
    } else {
        // The sine of the middle angle is a common positive factor of both arguments, so it
        // cancels in atan2.
        out[0] = wrapDegrees(std::atan2(r(0, 2), -r(1, 2)));
        out[1] = qRadiansToDegrees(std::acos(r22));
        out[2] = wrapDegrees(std::atan2(r(2, 0), r(2, 1)));
    }
}

void secondExtraction(const QMatrix4x4 &r, double out[3])
{
    const double r22 = r(2, 2);
    if (std::abs(r22) <= 1.0) {
        out[0] = -qRadiansToDegrees(std::atan2(r(0, 2), r(1, 2)));
        out[1] = -qRadiansToDegrees(std::acos(r22));
        out[2] = -qRadiansToDegrees(std::atan2(r(2, 0), -r(2, 1)));
    } else {
        out[0] = -0.0;
        out[1] = -0.0;
        out[2] = -qRadiansToDegrees(std::atan2(r(0, 1), r(0, 0)));
    }
}

// Sine and cosine of an angle in degrees, exact at multiples of 90 degrees: a square machine's
// cos 90 of 6e-17 would otherwise pull a position just below a whole pulse, and the
// truncating display would show one pulse less.
void sineCosineDegrees(double degrees, double &sine, double &cosine)
{
    const double quarter = degrees / 90.0;
    if (std::isfinite(quarter) && quarter == std::trunc(quarter)) {
        constexpr double kSines[4] = {0.0, 1.0, 0.0, -1.0};
        // Reduces the quarter count to 0..3, negative angles included: -90 gives -1, then 3, so
        // sine -1 and cosine 0.
        const int k = int(std::fmod(std::fmod(quarter, 4.0) + 4.0, 4.0));
        sine = kSines[k];
        cosine = kSines[(k + 1) % 4];
        return;
    }
    sine = std::sin(qDegreesToRadians(degrees));
    cosine = std::cos(qDegreesToRadians(degrees));
}

} // namespace

double timeStepSeconds(quint32 previous, quint32 now)
{
    // Unsigned subtraction survives one counter overflow: from 4294967290 to 10 is 16 ticks.
    return double(quint32(now - previous)) / link::kTicksPerSecond;
}

double wrappedStep(double d, bool rotary)
{
    // Steps of up to half a turn keep their sign; beyond that the size of the shorter way is
    // returned, so 350 gives 10.
    if (rotary && std::abs(d) > link::kHalfTurnDegrees)
        return link::kFullTurnDegrees - std::abs(d);
    return d;
}

bool truncateToInt32(double x, qint32 &out)
{
    if (!std::isfinite(x))
        return false;
    // The range is tested before the cast, because converting a double that does not fit is
    // undefined.
    const double whole = std::trunc(x);
    if (whole < double(std::numeric_limits<qint32>::min()) || whole > double(std::numeric_limits<qint32>::max()))
        return false;
    out = qint32(whole);
    return true;
}

bool truncateToPulses(double v, double ratio, double &out)
{
    qint32 pulses = 0;
    if (ratio == 0.0 || !truncateToInt32(v * ratio, pulses))
        return false;
    // Back in units, cut to a whole pulse: 1.2345 at ratio 1000 gives 1234 pulses and 1.234.
    out = pulses / ratio;
    return true;
}

bool correctAxisAngles(const double machine[3], double a, double b, double c, double out[3])
{
    double sinA, cosA, sinB, cosB, sinC, cosC;
    sineCosineDegrees(a, sinA, cosA);
    sineCosineDegrees(b, sinB, cosB);
    sineCosineDegrees(c, sinC, cosC);
    // The third axis has the unit direction (cosB, t, s), with t chosen so that its angle to the
    // second axis is c. If sinA is 0, t is infinite or NaN and the finite test below returns
    // false. With three right angles t is 0, s is 1 and the position is unchanged.
    const double t = (cosC - cosB * cosA) / sinA;
    const double square = 1.0 - cosB * cosB - t * t;
    // Rounding, or angles that no three axes can form, may make the square negative; it is then
    // taken as 0.
    const double s = square < 0.0 ? 0.0 : std::sqrt(square);
    const double corrected[3] = {machine[0] + cosA * machine[1] + cosB * machine[2], sinA * machine[1] + t * machine[2],
                                 s * machine[2]};
    for (double v : corrected) {
        if (!std::isfinite(v))
            return false;
    }
    for (int j = 0; j < 3; ++j)
        out[j] = corrected[j];
    return true;
}

void eulerAngles(int config, double a, double b, double c, double out[3])
{
    const Rotations rotations = rotationsOf(config);
    const QMatrix4x4 r = rotationMatrix(rotations, float(a), float(b), float(c));
    if (rotations == Rotations::YThenX || rotations == Rotations::XThenY)
        firstExtraction(r, out);
    else
        secondExtraction(r, out);
}

} // namespace motionstatus
