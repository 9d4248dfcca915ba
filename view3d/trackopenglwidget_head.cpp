// The head side of the built-in machine for the swing-head configurations: the swing arm
// with its tool and the rotary links (linkages, joint disks, offset shafts).
#include "view3d/trackopenglwidget.h"

#include "view3d/constants.h"
#include "view3d/machinepose.h"
#include "view3d/viewbuildswitches.h"

#include <cmath>

using namespace machinepose;

namespace {

const QVector3D kPickHeadColour(float(view3d::kPickHead) / 255.0f, 0.0f, 0.0f);
const QVector3D kSelectedColour(0.8f, 0.0f, 0.0f);
const QVector3D kArmColour(0.9f, 0.0f, 0.92f);
const QVector3D kPrimitiveToolColour(0.8f, 0.8f, 0.8f);
const QVector3D kLinkColour(0.6f, 0.6f, 0.6f);
const QVector3D kShaftXColour(0.25f, 0.8f, 1.0f);
const QVector3D kShaftYColour(1.0f, 1.0f, 0.0f);
const QVector3D kShaftZColour(0.0f, 0.8f, 0.0f);

constexpr double kModelLength = 120.0;       // the arm, disk and linkage models are sized for this arm
constexpr double kMeshArmDivisor = 90.0;     // the arm's Z divisor with the tool mesh
constexpr double kToolMeshWidth = 3.176;     // the tool mesh is this wide and 40 long
constexpr double kToolMeshLength = 40.0;
constexpr double kConeLength = 7.0;          // primitive tool: cone, then a thin shank to 40
constexpr double kShankEnd = 40.0;
constexpr double kShankWidth = 1.5625;
constexpr double kHolderWidth = 3.0;
constexpr double kLinkageLength = 40.0;

// Arm, disks and carriers of cfg 3, 5, 7, 9 (and some double heads) turn to swing about Y.
bool armTurned(int cfg)
{
    return cfg == 3 || cfg == 5 || cfg == 7 || cfg == 9 || cfg == 10 || cfg == 13;
}

enum class Pattern { X, Y, Z12, Z13 };

} // namespace

// Blending for the transparent head, around each head operation.
void trackOpenGLwidget::beginHead()
{
    if (frameParams.flag(view3d::kLayoutParam, view3d::kHeadTransparentItem))
        setTransparent(true);
}

void trackOpenGLwidget::endHead()
{
    if (frameParams.flag(view3d::kLayoutParam, view3d::kHeadTransparentItem))
        setTransparent(false);
}

void trackOpenGLwidget::drawArmAndTool(QMatrix4x4 m, bool picking, bool toolSelected)
{
    noteStep("drawArmAndTool");
    beginHead();
    const PoseValues pose = poseValues(frameParams);
    if (!drawsHead(pose.cfg)) {
        endHead();
        return;
    }
    const bool modelSize = frameParams.flag(view3d::kLayoutParam, view3d::kHideMachineItem);
    const bool toolMesh = viewBuildSwitches().toolMesh;
    m *= headOrigin(frameParams) * headFirstGroup(pose);
    if (pose.cfg >= 10 && pose.cfg <= 13)
        m *= T(pose.o) * armSecondGroup(pose);
    const double lx = pose.lengthComp[0], ly = pose.lengthComp[1], lz = pose.lengthComp[2];
    m *= T(pose.swing) * T(-lx, -ly, -pose.arm - lz);
    setVertColour(picking ? kPickHeadColour : toolSelected ? kSelectedColour : kArmColour);

    QMatrix4x4 arm = m * T(0, 0, pose.arm + lz);
    if (!modelSize) {
        const double across = pose.ls / kModelLength;
        arm *= S(across, across, pose.ls / (toolMesh ? kMeshArmDivisor : kModelLength));
    }
    if (armTurned(pose.cfg))
        arm *= Rz(90);
    drawModelAt(armModel, arm);

    if (toolMesh) {
        // A tool that the table does not hold is not drawn.
        ToolRow row;
        if (toolRow(frameParams, pose.tool - 1, &row)) {
            const double d = (row.diameter - row.diameterWear) / kToolMeshWidth;
            drawModelAt(quillettoolModel, m * S(d, d, lz / kToolMeshLength));
        }
    } else {
        drawPrimitiveTool(m, pose.arm + lz, picking, toolSelected);
    }
    endHead();
}

// The operator build's tool: a cone, a thin shank to 40 and a wider holder above, each
// pointing down from its top.
void trackOpenGLwidget::drawPrimitiveTool(const QMatrix4x4 &m, double l, bool picking, bool toolSelected)
{
    setVertColour(picking ? kPickHeadColour : toolSelected ? kSelectedColour : kPrimitiveToolColour);
    if (l <= kConeLength) {
        drawModelAt(coneModel, m * T(0, 0, l) * Rx(180) * S(kShankWidth, kShankWidth, l));
        return;
    }
    drawModelAt(coneModel, m * T(0, 0, kConeLength) * Rx(180) * S(kShankWidth, kShankWidth, kConeLength));
    if (l <= kShankEnd) {
        drawModelAt(cylinderModel, m * T(0, 0, l) * Rx(180) * S(kShankWidth, kShankWidth, l - kConeLength));
        return;
    }
    drawModelAt(cylinderModel,
                m * T(0, 0, kShankEnd) * Rx(180) * S(kShankWidth, kShankWidth, kShankEnd - kConeLength));
    drawModelAt(cylinderModel, m * T(0, 0, l) * Rx(180) * S(kHolderWidth, kHolderWidth, l - kShankEnd));
}

// Three cylinders from the joint along an offset (a, b, c), thick first, each coloured by
// its direction; a Z pattern starts with a grey piece.
void trackOpenGLwidget::drawShafts(const QMatrix4x4 &m, const Vec3d &offset, int pattern, bool plainColours)
{
    const double a = offset[0], b = offset[1], c = offset[2];
    struct Piece {
        QMatrix4x4 place;
        QVector3D colour;
    };
    Piece pieces[3];
    switch (Pattern(pattern)) {
    case Pattern::X:
        pieces[0] = {Ry(90) * S(4, 4, a), kShaftXColour};
        pieces[1] = {T(a, 0, c) * Rx(180) * S(3, 3, c), kShaftZColour};
        pieces[2] = {T(a, 0, c) * Rx(-90) * S(3, 3, b), kShaftYColour};
        break;
    case Pattern::Y:
        pieces[0] = {Rx(-90) * S(4, 4, b), kShaftYColour};
        pieces[1] = {T(0, b, c) * Rx(180) * S(3, 3, c), kShaftZColour};
        pieces[2] = {T(0, b, c) * Ry(90) * S(3, 3, a), kShaftXColour};
        break;
    case Pattern::Z12:
        pieces[0] = {T(0, 0, c) * Rx(180) * S(4, 4, c), kLinkColour};
        pieces[1] = {T(0, 0, c) * Rx(-90) * S(3, 3, b), kShaftYColour};
        pieces[2] = {T(0, b, c) * Ry(90) * S(3, 3, a), kShaftXColour};
        break;
    case Pattern::Z13:
        pieces[0] = {T(0, 0, c) * Rx(180) * S(4, 4, c), kLinkColour};
        pieces[1] = {T(0, 0, c) * Ry(90) * S(3, 3, a), kShaftXColour};
        pieces[2] = {T(a, 0, c) * Rx(-90) * S(3, 3, b), kShaftYColour};
        break;
    }
    for (const Piece &piece : pieces) {
        if (plainColours)
            setVertColour(piece.colour);
        drawModelAt(cylinderModel, m * piece.place);
    }
}

void trackOpenGLwidget::drawRotaryLinks(QMatrix4x4 m, bool picking, bool toolSelected)
{
    noteStep("drawRotaryLinks");
    beginHead();
    const PoseValues pose = poseValues(frameParams);
    const int cfg = pose.cfg;
    if (!drawsHead(cfg)) {
        endHead();
        return;
    }
    const bool modelSize = frameParams.flag(view3d::kLayoutParam, view3d::kHideMachineItem);
    // Picking and selection colour every link alike; otherwise each piece has its own.
    const bool plain = !picking && !toolSelected;
    setVertColour(picking ? kPickHeadColour : toolSelected ? kSelectedColour : kLinkColour);
    m *= headOrigin(frameParams) * headFirstGroup(pose);
    const double k = pose.ls / kModelLength;
    // With the machine hidden, the pick pass sees the links at their model sizes.
    auto scaled = [modelSize](const QMatrix4x4 &scale) { return modelSize ? QMatrix4x4() : scale; };
    const QMatrix4x4 diskScale = scaled(S(5, 40 * k, 40 * k));
    const QMatrix4x4 secondDiskScale = scaled(S(6, 40 * k, 40 * k));
    auto jointDisks = [&](double place, const QMatrix4x4 &turn) {
        if (plain)
            setVertColour(kLinkColour);
        drawModelAt(diskModel, m * turn * T(place * k, 0, 0) * diskScale);
        drawModelAt(diskModel, m * turn * T(-5 - place * k, 0, 0) * diskScale);
    };
    auto linkage = [&](Model *model, bool turn) {
        if (plain)
            setVertColour(kLinkColour);
        QMatrix4x4 place = m * S(1, 1, std::fabs(pose.r) / kLinkageLength) * scaled(S(k, k, 1));
        if (turn)
            place *= Rz(90);
        drawModelAt(model, place);
    };

    if (cfg <= 9) {
        const bool aboutY = cfg == 3 || cfg == 5 || cfg == 7 || cfg == 9;
        jointDisks(20, aboutY ? Rz(90) : QMatrix4x4());
        drawShafts(m, pose.swing, int(aboutY ? Pattern::Y : Pattern::X), plain);
    } else if (cfg == 10 || cfg == 11) {
        const bool ten = cfg == 10;
        linkage(linkageModel, !ten);
        jointDisks(35, ten ? QMatrix4x4() : Rz(90));
        drawShafts(m, pose.o, int(ten ? Pattern::X : Pattern::Y), plain);
        const QMatrix4x4 second = ten ? Rz(-pose.f4) * Rx(-pose.f3) * Ry(pose.b)
                                      : Rz(-pose.f4) * Ry(-pose.f3) * Rx(pose.a);
        // The second joint disk shows the colour of the shaft drawn before it.
        QMatrix4x4 disk = m * (ten ? T(pose.o[0], pose.o[1] + 1, pose.o[2]) : T(pose.o[0] + 1, pose.o[1], pose.o[2]))
                          * second;
        if (ten)
            disk *= Rz(90);
        drawModelAt(diskModel, disk * secondDiskScale);
        drawShafts(m * T(pose.o) * second, pose.swing, int(ten ? Pattern::X : Pattern::Y), plain);
    } else {
        const bool twelve = cfg == 12;
        linkage(linkagecModel, !twelve);
        drawShafts(m, pose.o, int(twelve ? Pattern::Z12 : Pattern::Z13), plain);
        const QMatrix4x4 second = twelve ? Rz(-pose.f4) * Ry(-pose.f3) * Rx(pose.a)
                                         : Rz(-pose.f4) * Rx(-pose.f3) * Ry(pose.b);
        QMatrix4x4 disk = m * (twelve ? T(pose.o[0] + 1, pose.o[1], pose.o[2]) : T(pose.o[0], pose.o[1] + 1, pose.o[2]))
                          * second;
        if (!twelve)
            disk *= Rz(90);
        drawModelAt(diskModel, disk * secondDiskScale);
        drawShafts(m * T(pose.o) * second, pose.swing, int(twelve ? Pattern::Y : Pattern::X), plain);
    }
    endHead();
}
