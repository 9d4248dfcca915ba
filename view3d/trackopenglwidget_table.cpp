// The table side of the built-in machine: the rotation that carries the workpieces and the
// rotary-table models with their axis triads, by rotary-axis configuration.
#include "view3d/trackopenglwidget.h"

#include "view3d/constants.h"
#include "view3d/machinepose.h"

using namespace machinepose;

namespace {

// Each colour is set just before the model it belongs to, since setVertColour holds until the next
// call.
const QVector3D kSupportColour(0.0f, 0.0f, 0.8f);
const QVector3D kXDiskColour(0.125f, 0.4f, 0.5f);
const QVector3D kYDiskColour(0.5f, 0.5f, 0.0f);
const QVector3D kCSupportColour(0.3f, 0.3f, 0.3f);
const QVector3D kCPlateColourSingle(0.0f, 0.5f, 0.0f);
const QVector3D kCPlateColourDouble(0.0f, 0.4f, 0.0f);

// Both gaps are in millimetres, and tableSizes divides them by kMmPerInch on an inch machine.
constexpr double kGap1 = 2.5;
constexpr double kGap2 = 5.0;
constexpr double kTriadScale = 0.1;

// Sizes of the table models, from #331.
struct TableSizes {
    double g1 = 0.0, g2 = 0.0;   // the fixed gaps, in machine units
    double dX = 0.0, lX = 0.0;
    double dY = 0.0, lY = 0.0;
    double dC = 0.0, hC = 0.0;
    double e = 0.0;              // tailstock distance
};

TableSizes tableSizes(const FrameParams &p, bool inch)
{
    using namespace view3d;
    // Only the two fixed gaps are converted. The sizes read from the parameters are used as
    // stored, so they have to be in the machine's unit already.
    const double u = inch ? kMmPerInch : 1.0;
    TableSizes s;
    s.g1 = kGap1 / u;
    s.g2 = kGap2 / u;
    s.dX = p.real(kLayoutParam, kXTableSizeItem);
    s.lX = p.real(kLayoutParam, kXTableLengthItem);
    s.dY = p.real(kLayoutParam, kYTableSizeItem);
    s.lY = p.real(kLayoutParam, kYTableLengthItem);
    s.dC = p.real(kLayoutParam, kCTableDiameterItem);
    s.hC = p.real(kLayoutParam, kCTableHeightItem);
    s.e = p.real(kLayoutParam, kTailstockItem);
    return s;
}

// The support model stands along Y for the tables about Y.
QMatrix4x4 alongY()
{
    // The rightmost factor acts first: Rx(90) leaves the model's X axis alone, Rz(90) turns it
    // onto Y and Ry(-90) leaves it there. A length scaled along X therefore ends up along Y.
    return Ry(-90) * Rz(90) * Rx(90);
}

} // namespace

void trackOpenGLwidget::applyTableRotation(QMatrix4x4 &m)
{
    // Multiplying on the right makes the table rotation act on the workpiece before the transforms
    // that m already holds.
    m *= tableRotation(poseValues(frameParams));
}

void trackOpenGLwidget::drawModelAt(Model *model, const QMatrix4x4 &matrix)
{
    setModelMatrix(matrix);
    drawModel(model);
}

void trackOpenGLwidget::drawTableTriad(const QMatrix4x4 &matrix, bool transparent)
{
    // Transparency is switched off for the triad and stays off, so a caller with more transparent
    // parts to draw has to switch it on again.
    if (transparent)
        setTransparent(false);
    QMatrix4x4 triad = matrix;
    drawAxisTriad(triad, false, view3d::kNoHighlight, false);
}

void trackOpenGLwidget::drawTableParts(QMatrix4x4 m)
{
    noteStep("drawTableParts");
    const FrameParams &p = frameParams;
    // This return comes before transparency is switched on, so there is nothing to restore.
    if (p.flag(view3d::kLayoutParam, view3d::kHideTableItem))
        return;
    const bool transparent = p.flag(view3d::kLayoutParam, view3d::kTableTransparentItem);
    if (transparent)
        setTransparent(true);
    const PoseValues pose = poseValues(p);
    const TableSizes s = tableSizes(p, pose.inch);
    const int cfg = pose.cfg;
    const bool plate = p.flag(view3d::kLayoutParam, view3d::kTablePlateItem);
    // These are exactly the configurations with a case in the switch below. A new one has to be
    // added in both places, or its parts are drawn without this offset.
    const bool known = cfg == 0 || cfg == 2 || cfg == 4 || (cfg >= 6 && cfg <= 9) || (cfg >= 14 && cfg <= 18);
    if (known)
        m *= T(framestate::centreAndToolOffset(p));

    // The first table of a double table is drawn as the single one, with e != 0 as the
    // tailstock test and the plate drawn without the plate flag.
    const bool doubleTable = cfg >= 14 && cfg <= 17;
    // A negative e, such as -5, therefore gives a tailstock to configurations 14 to 17 but not to
    // the single tables.
    const bool tailstock = doubleTable ? s.e != 0.0 : s.e > 0.0;
    const bool tablePlate = doubleTable || plate;
    // Needed before the second table because the triad of the first one has switched transparency
    // off.
    auto secondTable = [&]() {
        if (transparent)
            setTransparent(true);
    };

    switch (cfg) {
    case 0: case 7: case 14: case 16: {
        setVertColour(kSupportColour);
        drawModelAt(supportModel, m * T(-s.lX - s.g1, 0, 0) * S(s.lX, s.dX, s.dX));
        // m grows joint by joint, and each part moves with what m holds when it is drawn. The
        // first support comes before any rotation and stays fixed, the tailstock support follows
        // t6 and t5 only, and the disks and plate also turn with a.
        m *= Rz(pose.t6) * Ry(pose.t5);
        if (tailstock)
            drawModelAt(supportModel, m * T(s.g1 + s.e, 0, 0) * S(s.lX, s.dX, s.dX));
        m *= Rx(-pose.a);
        setVertColour(kXDiskColour);
        // The shift and the X scale are both lX + g2. With lX = 50 and g2 = 5 the model's origin
        // sits at x = -55 and its point x = 1 lands on 0.
        drawModelAt(diskModel, m * T(-s.lX - s.g2, 0, 0) * S(s.lX + s.g2, s.dX, s.dX));
        if (tailstock) {
            drawModelAt(diskModel, m * T(s.e, 0, 0) * S(s.g2 + s.lX, s.dX, s.dX));
            if (tablePlate) {
                // A copy, so that m stays at the joint for the triad and the second table. For
                // configuration 14 the plate is moved below the second table by half its own
                // thickness lX: o z = 100, hC = 40 and lX = 50 give z = 100 - 40 - 25 = 35.
                QMatrix4x4 place = m;
                if (cfg == 14)
                    place *= T(0, 0, (pose.o[2] - s.hC) - s.lX * 0.5);
                else if (cfg == 16)
                    place *= T(0, (pose.o[1] - s.lY) - s.lX * 0.5, 0);
                place *= T(s.e * 0.5, 0, 0);
                if (cfg == 16)
                    place *= Rx(90);
                setVertColour(kXDiskColour);
                // Ry(90) turns the model's Z, scaled by e, onto X, so the plate bridges the
                // distance between the disks, and puts the thickness lX along Z. For configuration
                // 16 the Rx(90) above moves that thickness onto Y.
                drawModelAt(tableModel, place * Ry(90) * S(s.lX, s.dX * 3 * 0.25, s.e));
            }
        }
        drawTableTriad(m * S(kTriadScale * s.dX), transparent);
        if (cfg == 14) {
            secondTable();
            // m already contains Ry(t5), so only the difference is added. With t5 = 10, f4 = 30
            // and a = 0 the extra turn is 20, and the second table stands at 30 about Y. The other
            // double tables subtract t5 or t6 in the same way.
            m *= T(pose.o) * Ry(pose.f4 - pose.t5) * Rx(pose.f3) * Rz(-pose.c);
            setVertColour(kCPlateColourDouble);
            drawModelAt(platcModel, m * Rz(-180) * S(s.dC, s.dC, s.hC));
            drawTableTriad(m * S(kTriadScale * s.dC), transparent);
        } else if (cfg == 16) {
            secondTable();
            m *= T(pose.o) * Rz(pose.f4 - pose.t6) * Rx(pose.f3) * Ry(-pose.b);
            setVertColour(kYDiskColour);
            drawModelAt(diskModel, m * T(0, -s.lY, 0) * Rz(90) * Rx(90) * S(s.lY, s.dY + s.dY, s.dY + s.dY));
            drawTableTriad(m * S(kTriadScale * s.dY), transparent);
        }
        break;
    }
    case 2: case 6: case 4: case 15: case 17: {
        // Configuration 4 turns this table about Y by the A angle, the other four by B. The steps
        // mirror the X table above with X and Y exchanged, so t5 acts about X here.
        const double w = cfg == 4 ? pose.a : pose.b;
        setVertColour(kSupportColour);
        drawModelAt(supportModel, m * T(0, -s.lY - s.g1, 0) * alongY() * S(s.lY, s.dY, s.dY));
        m *= Rz(pose.t6) * Rx(pose.t5);
        if (tailstock)
            drawModelAt(supportModel, m * T(0, s.g1 + s.e, 0) * alongY() * S(s.lY, s.dY, s.dY));
        m *= Ry(-w);
        setVertColour(kYDiskColour);
        drawModelAt(diskModel, m * T(0, -s.lY - s.g2, 0) * Rz(90) * S(s.lY + s.g2, s.dY, s.dY));
        if (tailstock) {
            drawModelAt(diskModel, m * T(0, s.e, 0) * Rz(90) * S(s.g2 + s.lY, s.dY, s.dY));
            if (tablePlate) {
                QMatrix4x4 place = m;
                if (cfg == 15)
                    place *= T(0, 0, (pose.o[2] - s.hC) - s.lY * 0.5);
                else if (cfg == 17)
                    place *= T((pose.o[0] - s.lX) - s.lY * 0.5, 0, 0);
                place *= T(0, s.e * 0.5, 0);
                if (cfg == 17)
                    place *= Ry(90);
                setVertColour(kYDiskColour);
                // The length e goes from the model's Z to X by Ry(90) and on to the Y line by
                // Rz(-90), while the thickness lY stays along Z. Configuration 17 then turns that
                // thickness onto X.
                drawModelAt(tableModel, place * Rz(-90) * Ry(90) * S(s.lY, s.dY, s.e));
            }
        }
        // Configuration 4 sizes its triad by the X table.
        drawTableTriad(m * S(kTriadScale * (cfg == 4 ? s.dX : s.dY)), transparent);
        if (cfg == 15) {
            secondTable();
            m *= T(pose.o) * Ry(pose.f4) * Rx(pose.f3 - pose.t5) * Rz(-pose.c);
            setVertColour(kCPlateColourDouble);
            drawModelAt(platcModel, m * Rz(-180) * S(s.dC, s.dC, s.hC));
            drawTableTriad(m * S(kTriadScale * s.dC), transparent);
        } else if (cfg == 17) {
            secondTable();
            m *= T(pose.o) * Rz(pose.f4 - pose.t6) * Ry(pose.f3) * Rx(-pose.a);
            setVertColour(kXDiskColour);
            drawModelAt(diskModel, m * T(-s.lX, 0, 0) * S(s.lX, s.dX + s.dX, s.dX + s.dX));
            drawTableTriad(m * S(kTriadScale * s.dX), transparent);
        }
        break;
    }
    case 8: case 9: {
        setVertColour(kCSupportColour);
        const QMatrix4x4 cross = cfg == 8 ? S(s.dC, 1.5 * s.dC, 3 * s.hC) : S(1.5 * s.dC, s.dC, 3 * s.hC);
        drawModelAt(supportcModel, m * T(0, 0, -s.hC) * cross);
        // The c rotation stands last, so the plate spins about its own axis, which t5 and t6 have
        // tilted. Here t6 acts about Y, not about Z as in the X and Y tables.
        m *= Ry(pose.t6) * Rx(pose.t5) * Rz(-pose.c);
        setVertColour(kCPlateColourSingle);
        drawModelAt(platcModel, m * Rz(cfg == 8 ? -90 : -180) * S(s.dC, s.dC, s.hC));
        drawTableTriad(m * S(kTriadScale * s.dC), transparent);
        break;
    }
    case 18: {
        // No support; the disk is offset by o but carries no 5th-axis mounting angles.
        setVertColour(kSupportColour);
        // The c rotation enters m before the disk is drawn, so the disk is carried round by it.
        // The offset o and the a rotation appear only in the draw calls, which keeps them out of
        // the C plate's matrix.
        m *= Rz(pose.t6) * Ry(pose.t5) * Rz(-pose.c);
        setVertColour(kXDiskColour);
        drawModelAt(diskModel, m * T(pose.o) * Rx(-pose.a) * T(-s.lX - s.g2, 0, 0) * S(s.g2 + s.lX, s.dX, s.dX));
        drawTableTriad(m * T(pose.o) * S(kTriadScale * s.dX), transparent);
        secondTable();
        m *= Ry(pose.f4) * Rx(pose.f3);
        setVertColour(kCPlateColourDouble);
        drawModelAt(platcModel, m * Rz(-180) * S(s.dC, s.dC, s.hC));
        drawTableTriad(m * S(kTriadScale * s.dC), transparent);
        break;
    }
    default:
        break;
    }
    // The triad that ends each case has already done this, but a configuration without a case
    // draws none and would leave transparency on.
    if (transparent)
        setTransparent(false);
}
