/*
 * Builds the transforms that place the machine's table and head for its rotary configuration.
 * poseValues() reads the parameters once, and tableRotation(), headFirstGroup() and
 * armSecondGroup() each choose a matrix product by the configuration number. In these products the
 * rightmost factor acts on a point first. A configuration that a function does not list yields
 * identity, so a caller can multiply the result in without testing for it. headOrigin() and
 * toolRow() read the parameter copy directly.
 */
#include "view3d/machinepose.h"

#include "machine/armgeometry.h"
#include "view3d/constants.h"

namespace machinepose {

namespace {

// Index into X, Y, Z, as rotaryTableOffsetFor() receives it along with the pivot.
constexpr int kRotaryAxisZ = 2;

} // namespace

// Narrowing to float happens here, so sums of large coordinates are better made in double before
// the call.
QMatrix4x4 T(double x, double y, double z)
{
    QMatrix4x4 m;
    m.translate(float(x), float(y), float(z));
    return m;
}

QMatrix4x4 T(const Vec3d &v)
{
    return T(v[0], v[1], v[2]);
}

// The angle is in degrees and follows the right-hand rule: Rx(90) takes +Y to +Z, Ry(90) takes +Z
// to +X and Rz(90) takes +X to +Y.
QMatrix4x4 Rx(double degrees)
{
    QMatrix4x4 m;
    m.rotate(float(degrees), 1.0f, 0.0f, 0.0f);
    return m;
}

QMatrix4x4 Ry(double degrees)
{
    QMatrix4x4 m;
    m.rotate(float(degrees), 0.0f, 1.0f, 0.0f);
    return m;
}

QMatrix4x4 Rz(double degrees)
{
    QMatrix4x4 m;
    m.rotate(float(degrees), 0.0f, 0.0f, 1.0f);
    return m;
}

QMatrix4x4 S(double x, double y, double z)
{
    QMatrix4x4 m;
    m.scale(float(x), float(y), float(z));
    return m;
}

QMatrix4x4 S(double k)
{
    return S(k, k, k);
}

PoseValues poseValues(const FrameParams &p)
{
    using namespace view3d;
    PoseValues pose;
    // A missing item reads 0, which is a real table configuration, unlike the struct's default of
    // -1, which gives identity.
    pose.cfg = p.integer(kMotionParam, kRotaryConfigItem);
    pose.a = p.real(kCoordinatesParam, kRotaryPositionFirstItem);
    pose.b = p.real(kCoordinatesParam, kRotaryPositionFirstItem + 1);
    pose.c = p.real(kCoordinatesParam, kRotaryPositionFirstItem + 2);
    pose.t5 = p.real(kAxisAngleParam, kFourthAngle1Item);
    pose.t6 = p.real(kAxisAngleParam, kFourthAngle2Item);
    pose.f3 = p.real(kAxisAngleParam, kFifthAngle1Item);
    pose.f4 = p.real(kAxisAngleParam, kFifthAngle2Item);
    double pivot[3];
    for (int k = 0; k < 3; ++k) {
        pivot[k] = p.real(kMotionParam, kAxisCentreFirstItem + k);
        pose.o[size_t(k)] = pivot[k];
        pose.swing[size_t(k)] = p.real(kMotionParam, kSwingCentreFirstItem + k);
        pose.lengthComp[size_t(k)] = p.real(kMotionStatusParam, kCurrentToolVectorItem + k);
    }
    pose.arm = p.real(kMotionParam, kArmLengthItem);
    // Needs cfg and arm, and the next line needs the whole pivot, so both stay after the reads
    // above.
    pose.ls = swingArmLengthFor(pose.cfg, pose.arm);
    pose.r = rotaryTableOffsetFor(pose.cfg, pivot, kRotaryAxisZ);
    pose.tool = p.integer(kMotionStatusParam, kCurrentLengthNumberItem);
    pose.inch = p.flag(kMotionParam, kInchMachineItem);
    return pose;
}

QMatrix4x4 tableRotation(const PoseValues &p)
{
    switch (p.cfg) {
    case 0: case 7: return Rz(p.t6) * Ry(p.t5) * Rx(-p.a);
    case 2: case 6: return Rz(p.t6) * Rx(p.t5) * Ry(-p.b);
    case 4: return Rz(p.t6) * Rx(p.t5) * Ry(-p.a);
    case 8: case 9: return Ry(p.t6) * Rx(p.t5) * Rz(-p.c);
    // The second axis' tilt takes off t5 because the first group adds it again. With a = 0, t5 =
    // 10 and f4 = 30, the turns about Y are 20 and then 10, which leaves 30.
    case 14: return Rz(p.t6) * Ry(p.t5) * Rx(-p.a) * T(p.o) * Ry(p.f4 - p.t5) * Rx(p.f3) * Rz(-p.c);
    case 15: return Rz(p.t6) * Rx(p.t5) * Ry(-p.b) * T(p.o) * Ry(p.f4) * Rx(p.f3 - p.t5) * Rz(-p.c);
    case 16: return Rz(p.t6) * Ry(p.t5) * Rx(-p.a) * T(p.o) * Rz(p.f4 - p.t6) * Rx(p.f3) * Ry(-p.b);
    case 17: return Rz(p.t6) * Rx(p.t5) * Ry(-p.b) * T(p.o) * Rz(p.f4 - p.t6) * Ry(p.f3) * Rx(-p.a);
    // Both factors on the right turn about X, so they add: f3 = 20 with a = 5 is one turn of 15.
    case 18: return Rz(p.t6) * Ry(p.t5) * Rz(-p.c) * T(p.o) * Ry(p.f4) * Rx(p.f3) * Rx(-p.a);
    default: return QMatrix4x4();
    }
}

// Configurations 6 to 9 count here and also have a product in tableRotation(), since they turn one
// axis in the table and one in the head.
bool drawsHead(int cfg)
{
    return cfg == 1 || cfg == 3 || (cfg >= 5 && cfg <= 13);
}

QMatrix4x4 headFirstGroup(const PoseValues &p)
{
    switch (p.cfg) {
    case 1: case 10: return Rz(-p.t6) * Ry(-p.t5) * Rx(p.a);
    case 3: case 11: return Rz(-p.t6) * Rx(-p.t5) * Ry(p.b);
    case 5: return Rz(-p.t6) * Rx(-p.t5) * Ry(p.a);
    // In 6 to 9 the table already uses t5 and t6, so the head takes the fifth-axis angles f3 and
    // f4 instead.
    case 6: case 8: return Rz(-p.f4) * Ry(-p.f3) * Rx(p.a);
    case 7: case 9: return Rz(-p.f4) * Rx(-p.f3) * Ry(p.b);
    case 12: case 13: return Ry(-p.t6) * Rx(-p.t5) * Rz(p.c);
    default: return QMatrix4x4();
    }
}

QMatrix4x4 armSecondGroup(const PoseValues &p)
{
    switch (p.cfg) {
    case 10: return Rz(-p.f4) * Rx(-p.f3) * Ry(p.b);
    case 11: case 12: return Rz(-p.f4) * Ry(-p.f3) * Rx(p.a);
    // The first group has already turned by -t5 about X. With c and f4 at 0, t5 = 10 and f3 = 30,
    // this adds -20 to that -10, which leaves -30.
    case 13: return Rz(-p.f4) * Rx(p.t5 - p.f3) * Ry(p.b);
    default: return QMatrix4x4();
    }
}

QMatrix4x4 headOrigin(const FrameParams &params)
{
    using namespace view3d;
    Vec3d correction{};
    for (int k = 0; k < 3; ++k)
        correction[size_t(k)] = params.real(kCoordinatesParam, kJointOffsetCoordItem + k)
                                + params.real(kFixedShiftParam, k);
    // Both factors are pure translations, so they simply add and their order does not matter.
    return T(framestate::toolPosition(params)) * T(correction);
}

bool toolRow(const FrameParams &params, int k, ToolRow *row)
{
    using namespace view3d;
    // k counts from 0, so tool number 0 arrives as -1 and is refused. On false the row is left as
    // the caller passed it.
    if (k < 0 || k >= params.itemCount(kToolLengthParam) || k >= params.itemCount(kToolDiameterParam))
        return false;
    row->length = params.real(kToolLengthParam, k);
    row->lengthWear = params.real(kToolLengthWearParam, k);
    row->diameter = params.real(kToolDiameterParam, k);
    row->diameterWear = params.real(kToolDiameterWearParam, k);
    return true;
}

} // namespace machinepose
