// The head parts that do not swing: the tool setter, the tool racks with their parked tools,
// the carrier of a swing head, the heads of several spindles, or the single spindle turned
// to the tool axis.
#include "view3d/trackopenglwidget.h"

#include "view3d/constants.h"
#include "view3d/machinepose.h"
#include "view3d/viewbuildswitches.h"

#include <algorithm>
#include <cmath>

using namespace machinepose;

namespace {

const QVector3D kToolSetterColour(0.8f, 0.8f, 0.0f);
const QVector3D kRackColour(0.8f, 0.8f, 0.8f);
const QVector3D kPickHeadColour(float(view3d::kPickHead) / 255.0f, 0.0f, 0.0f);
const QVector3D kSelectedColour(0.8f, 0.0f, 0.0f);
const QVector3D kSpindleColour(0.8f, 0.4f, 0.2f);

constexpr double kPocketSpacing = 20.0;           // rack pockets beside the displayed Y, times k
constexpr double kInchPocketSpacing = 20.0 / 25.4;
constexpr float kInchScale = 0.0393700786f;       // 1 / 25.4
constexpr double kHolderInset = 0.1;              // holders and clips are this much narrower
constexpr double kToolMeshWidth = 3.176;
constexpr double kToolMeshLength = 40.0;
constexpr double kSpindleAbove = 20.0;            // the spindle sits this far above its tool
constexpr double kModelLength = 120.0;
constexpr double kLinkageLength = 40.0;
constexpr int kPairFields = 2;
constexpr int kTripleFields = 3;

QMatrix4x4 inchScale(bool inch)
{
    QMatrix4x4 m;
    if (inch)
        m.scale(kInchScale);
    return m;
}

// The turn of the pockets of a rack by its version attribute.
QMatrix4x4 pocketTurn(int changer, int version)
{
    if (changer == view3d::kPairRackChanger)
        return version == 1 ? Rz(180) : QMatrix4x4();
    switch (version) {
    case 1: return Rz(180);
    case 2: return Rz(90);
    case 3: return Rz(270);
    default: return QMatrix4x4();
    }
}

// The spindle turned from +Z to the configured tool axis.
QMatrix4x4 toolAxisTurn(int axis, bool negative)
{
    switch (axis) {
    case 0: return Ry(negative ? -90 : 90);
    case 1: return Rx(negative ? 90 : -90);
    case 2: return negative ? Rx(180) : QMatrix4x4();
    default: return QMatrix4x4();
    }
}

bool carrierTurned(int cfg)
{
    return cfg == 3 || cfg == 5 || cfg == 7 || cfg == 9 || cfg == 10;
}

} // namespace

void trackOpenGLwidget::drawSpindleHead(QMatrix4x4 m, bool picking, bool toolSelected)
{
    noteStep("drawSpindleHead");
    using namespace view3d;
    const FrameParams &p = frameParams;
    const ViewBuildSwitches &switches = viewBuildSwitches();
    beginHead();
    const PoseValues pose = poseValues(p);
    const QMatrix4x4 inch = inchScale(pose.inch);
    const double k = p.real(kLayoutParam, kSizeFactorItem);
    const int changer = p.integer(kToolChangerParam, kChangerKindItem);
    const int active = p.integer(kToolChangerParam, kActivePocketItem);
    double h = 0.0;
    if (pose.ls != 0.0)
        h = pose.ls - (pose.swing[2] + (pose.cfg >= 10 && pose.cfg <= 13 ? pose.o[2] : 0.0));
    const QVector3D spindleColour = picking ? kPickHeadColour : toolSelected ? kSelectedColour : kSpindleColour;

    setVertColour(spindleColour);
    if (switches.toolSetter && toolSetterModel) {
        setVertColour(kToolSetterColour);
        drawModelAt(toolSetterModel, m * T(p.real(kLayoutParam, kToolSetterFirstItem),
                                           p.real(kLayoutParam, kToolSetterFirstItem + 1),
                                           p.real(kLayoutParam, kToolSetterFirstItem + 2) - h) * inch);
        setVertColour(spindleColour);
    }
    if (changer == kPairRackChanger || changer == kTripleRackChanger)
        drawToolRack(m, changer, active, k, switches.toolMesh ? h : pose.ls, pose.inch);

    if (pose.ls != 0.0) {
        // The carrier takes the colour current now: the spindle colour, or the rack grey.
        const bool modelSize = p.flag(kLayoutParam, kHideMachineItem);
        QMatrix4x4 carrier = m * headOrigin(p);
        if (!modelSize) {
            carrier *= S(pose.ls / kModelLength);
            if (pose.cfg == 10 || pose.cfg == 11)
                carrier *= S(1, 1, std::fabs(pose.r) / kLinkageLength);
        }
        if (carrierTurned(pose.cfg))
            carrier *= Rz(90);
        Model *model = pose.cfg == 10 || pose.cfg == 11   ? carrierabModel
                       : pose.cfg == 12 || pose.cfg == 13 ? carriercModel
                                                          : carrierModel;
        drawModelAt(model, carrier);
        endHead();
        return;
    }

    setVertColour(spindleColour);
    if (changer == kMultiSpindleChanger || changer == kUnitModelChanger) {
        drawSpindles(m, changer, active, k, pose.inch);
    } else {
        drawSingleSpindle(m, changer, active, k, pose);
    }
    endHead();
}

// Rack kinds 2 (pairs x, z beside the displayed Y) and 3 (triples x, y, z); every pocket
// shows its clip, the pockets other than the active one a holder and the parked tool.
void trackOpenGLwidget::drawToolRack(const QMatrix4x4 &m, int changer, int active, double k, double lower, bool inch)
{
    using namespace view3d;
    const FrameParams &p = frameParams;
    const bool toolMesh = viewBuildSwitches().toolMesh;
    const QMatrix4x4 inchM = inchScale(inch);
    setVertColour(kRackColour);
    const bool pairs = changer == kPairRackChanger;
    const int list = pairs ? kPairRackParam : kTripleRackParam;
    const int pockets = p.itemCount(list) / (pairs ? kPairFields : kTripleFields);
    const QMatrix4x4 turn = pocketTurn(changer, p.version(list));
    double y = p.real(kCoordinatesParam, kMachineShownItem + 1);
    if (pairs) {
        // The operator build keeps the spacing in machine units also in inch.
        const double spacing = (inch && toolMesh ? kInchPocketSpacing : kPocketSpacing) * k;
        const int side = p.channel(list);
        y += side == 0 ? spacing : side == 1 ? -spacing : 0.0;
    }
    const QMatrix4x4 holderScale = S(k - kHolderInset, k - kHolderInset, k) * inchM;
    for (int j = 0; j < pockets; ++j) {
        QMatrix4x4 q = m;
        if (pairs)
            q *= T(p.real(list, kPairFields * j), y, p.real(list, kPairFields * j + 1));
        else
            q *= T(p.real(list, kTripleFields * j), p.real(list, kTripleFields * j + 1),
                   p.real(list, kTripleFields * j + 2) - lower);
        q *= turn;
        const bool parked = j + 1 != active;
        if (!toolMesh) {
            q *= holderScale;
            if (parked) {
                drawModelAt(toolModel, q);
                drawModelAt(hiltModel, q * T(0, 0, kSpindleAbove));
            }
            drawModelAt(clipModel, q * T(0, 0, kSpindleAbove));
            continue;
        }
        if (parked) {
            int tool = j;
            const int listed = kRackToolsFirstItem + j;
            if (!pairs && p.itemCount(kRackToolsParam) > listed)
                tool = p.integer(kRackToolsParam, listed) - 1;
            ToolRow row;
            if (toolRow(p, tool, &row)) {
                drawModelAt(hiltModel, q * holderScale);
                const double d = (row.diameter - row.diameterWear) / kToolMeshWidth;
                drawModelAt(quillettoolModel, q * T(0, 0, row.lengthWear - row.length)
                                                  * S(d, d, (row.length - row.lengthWear) / kToolMeshLength));
            }
        }
        drawModelAt(clipModel, q * holderScale);
    }
}

// Kinds 1 and 5: several spindles at their #353/#354 positions under the displayed machine
// position, the idle ones retracted by r.
void trackOpenGLwidget::drawSpindles(const QMatrix4x4 &m, int changer, int active, double k, bool inch)
{
    using namespace view3d;
    const FrameParams &p = frameParams;
    const QMatrix4x4 inchM = inchScale(inch);
    const bool toolMesh = viewBuildSwitches().toolMesh;
    const double r = p.real(kLayoutParam, kRetractItem);
    const QMatrix4x4 base = m * T(p.real(kCoordinatesParam, kMachineShownItem),
                                  p.real(kCoordinatesParam, kMachineShownItem + 1),
                                  p.real(kCoordinatesParam, kMachineShownItem + 2));
    // A spindle that the position lists do not hold is not drawn.
    const int count = std::min({p.integer(kToolChangerParam, kSpindleCountItem), p.itemCount(kToolXOffsetParam),
                                p.itemCount(kToolYOffsetParam)});
    ToolRow first;
    const bool haveFirst = toolRow(p, 0, &first);
    for (int j = 0; j < count; ++j) {
        const double x = p.real(kToolXOffsetParam, j);
        const double y = p.real(kToolYOffsetParam, j);
        ToolRow row;
        const bool haveRow = toolRow(p, j, &row);
        const bool isActive = j + 1 == active;
        if (changer == kMultiSpindleChanger) {
            // The idle spindles stand at tool 1's length and wear.
            QMatrix4x4 q = base;
            bool haveTool = isActive ? haveRow : haveFirst;
            if (isActive)
                q *= T(-x, -y, row.lengthWear - row.length);
            else
                q *= T(-x, -y, (r - first.length) + first.lengthWear);
            q *= S(k) * inchM;
            if (haveTool)
                drawModelAt(toolModel, q);
            drawModelAt(spindleModel, q * T(0, 0, kSpindleAbove));
            continue;
        }
        // Kind 5: the idle spindles stand at spindle 1's Y.
        QMatrix4x4 q = base;
        if (isActive)
            q *= T(-x, -y, row.lengthWear - row.length);
        else
            q *= T(-x, r - p.real(kToolYOffsetParam, 0), row.lengthWear - row.length);
        if (p.itemVersion(kToolLengthParam, j) == 1)
            q *= Rx(-90);
        if (haveRow) {
            const double d = row.diameter / kToolMeshWidth;
            QMatrix4x4 tool = q * S(d, d, k);
            if (!toolMesh)
                tool *= inchM;
            drawModelAt(quillettoolModel, tool);
        }
        drawModelAt(spindleModel, q * S(k) * inchM * T(0, 0, kSpindleAbove));
    }
}

// One spindle at the tool position, turned to the tool axis, with the current tool.
void trackOpenGLwidget::drawSingleSpindle(const QMatrix4x4 &m, int changer, int active, double k,
                                          const PoseValues &pose)
{
    using namespace view3d;
    const FrameParams &p = frameParams;
    const QMatrix4x4 inchM = inchScale(pose.inch);
    Vec3d correction{};
    for (int axis = 0; axis < 3; ++axis)
        correction[size_t(axis)] = p.real(kCoordinatesParam, kJointOffsetCoordItem + axis)
                                   - pose.lengthComp[size_t(axis)] + p.real(kFixedShiftParam, axis);
    QMatrix4x4 q = m * T(framestate::toolPosition(p)) * T(correction)
                   * toolAxisTurn(p.integer(kMotionParam, kToolAxisItem), p.flag(kMotionParam, kToolAxisNegativeItem));
    const double lz = pose.lengthComp[2];
    ToolRow row;
    const bool haveRow = toolRow(p, pose.tool - 1, &row);
    if (viewBuildSwitches().toolMesh) {
        if (haveRow) {
            const double d = (row.diameter - row.diameterWear) / kToolMeshWidth;
            drawModelAt(quillettoolModel, q * S(d, d, lz / kToolMeshLength));
        }
        drawModelAt(spindleModel, q * T(0, 0, lz) * S(k) * inchM);
        return;
    }
    // The operator build: the fixed tool mesh without a tool number, none on an empty rack
    // spindle.
    if (!(changer == kTripleRackChanger && active == 0)) {
        if (pose.tool == 0) {
            drawModelAt(toolModel, q * S(k) * inchM);
        } else if (haveRow) {
            const double d = row.diameter / kToolMeshWidth;
            drawModelAt(quillettoolModel, q * S(d, d, k) * inchM);
        }
    }
    drawModelAt(spindleModel, q * S(k) * inchM * T(0, 0, kSpindleAbove));
}
