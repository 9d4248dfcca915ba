#pragma once
// The pose of the built-in machine as pure functions of one frame's parameter copy: the
// values every drawing step of the table and head sides shares, the table rotation and the
// head chain. The table side turns by the negated axis positions, the head side by the
// positive ones with the mounting angles negated.
#include "view3d/frameparams.h"
#include "view3d/framestate.h"

#include <QMatrix4x4>

namespace machinepose {

// Post-multiplying factors; every argument is converted to float at the call.
QMatrix4x4 T(double x, double y, double z);
QMatrix4x4 T(const Vec3d &v);
QMatrix4x4 Rx(double degrees);
QMatrix4x4 Ry(double degrees);
QMatrix4x4 Rz(double degrees);
QMatrix4x4 S(double x, double y, double z);
QMatrix4x4 S(double k);

struct PoseValues {
    int cfg = -1;
    double a = 0.0, b = 0.0, c = 0.0;   // rotary positions, degrees
    double t5 = 0.0, t6 = 0.0;          // mounting angles of the 4th axis
    double f3 = 0.0, f4 = 0.0;          // mounting angles of the 5th axis
    Vec3d o{};                          // offset between the two rotary axes (#330 items 40..42)
    Vec3d swing{};                      // last swing axis to the spindle (#330 items 50..52)
    double arm = 0.0;                   // #330 item 37 as stored
    double ls = 0.0;                    // the swing-arm length, 0 without a swing head
    double r = 0.0;                     // the rotary-table offset along Z
    Vec3d lengthComp{};                 // Lx, Ly, Lz
    int tool = 0;                       // T, the current tool number
    bool inch = false;
};
PoseValues poseValues(const FrameParams &params);

// The table-side product of the configuration; identity for the head configurations and any
// value outside 0..18.
QMatrix4x4 tableRotation(const PoseValues &pose);

// Configurations that swing the head: 1, 3 and 5 to 13.
bool drawsHead(int cfg);
// The first swing group of the head; identity where drawsHead is false.
QMatrix4x4 headFirstGroup(const PoseValues &pose);
// The second swing group of a double swing head (10 to 13) as the arm uses it: after T(o).
QMatrix4x4 armSecondGroup(const PoseValues &pose);
// T(P) x T(J + C): the head origin, P the tool position, J the joint coordinate offset and C
// the axis-centre offset.
QMatrix4x4 headOrigin(const FrameParams &params);

// Diameter minus wear of tool k + 1; false (no tool) when k is outside the length or the
// diameter table. The wear tables read 0 beyond their ends.
struct ToolRow {
    double length = 0.0;
    double lengthWear = 0.0;
    double diameter = 0.0;
    double diameterWear = 0.0;
};
bool toolRow(const FrameParams &params, int k, ToolRow *row);

} // namespace machinepose
