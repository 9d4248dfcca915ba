/*
 * Turns one machine-model part record plus a parameter snapshot into a placement matrix and a
 * colour. The record's texts go through evaluate(), which yields plain floats, and partTransform()
 * then starts from an identity matrix, lets attachPlacement() mount the part on the head or table
 * chain, and appends the unit scale and the part's own placement. Every step multiplies on the
 * right, so the call written last acts first on a vertex, and reordering calls changes the result.
 * The text cache in PartExpressions is the one state that survives between calls.
 */
#include "view3d/partplacement.h"

#include "param/constants.h"
#include "param/recordmetatypes.h"
#include "view3d/constants.h"

#include <cmath>

namespace {

constexpr int kCompiledTextLimit = 4096;  // texts kept compiled; a script that keeps
                                          // generating new texts cannot grow the cache
constexpr float kInchScale = float(1.0 / 25.4);

// attachPlacement() compares these values by range: 1 to 4 take the head branch and 5 to 7 the
// table branch. A new mode must keep that grouping.
enum AttachMode {
    kFixed = 0,
    kHeadWithTool = 1,
    kToolAxis = 2,
    kFirstHeadAxis = 3,
    kBothHeadAxes = 4,
    kTableFixedAngles = 5,
    kFirstTableAxis = 6,
    kSecondTableAxis = 7,
};

const QVector3D kX(1.0f, 0.0f, 0.0f);
const QVector3D kY(0.0f, 1.0f, 0.0f);
const QVector3D kZ(0.0f, 0.0f, 1.0f);

// Angles of the rotary chains, degrees: q3..q6 the mounting angles of #361, a3..a5 the axis
// positions (or the part's link values), rc the offset between two rotary axes.
struct ChainAngles {
    double q3 = 0.0, q4 = 0.0, q5 = 0.0, q6 = 0.0;
    float a3 = 0.0f, a4 = 0.0f, a5 = 0.0f;
    QVector3D rc;
};

// Multiplies on the right, so each turn happens in the frame left by the turns before it.
// Differences such as q4 - q5 are formed in double and narrowed here.
void turn(QMatrix4x4 &m, double degrees, const QVector3D &axis)
{
    m.rotate(float(degrees), axis);
}

QVector3D itemTriple(const FrameParams &params, int number, int first)
{
    return QVector3D(params.realF(number, first), params.realF(number, first + 1), params.realF(number, first + 2));
}

Vec3d itemTripleD(const FrameParams &params, int number, int first)
{
    return {params.real(number, first), params.real(number, first + 1), params.real(number, first + 2)};
}

// Must list exactly the configurations that headChain() handles: 1, 3 and 5 to 13. For others
// headChain() leaves the matrix alone, and attachPlacement() skips the swing-centre shift as well.
bool hasHeadChain(int config)
{
    return config == 1 || config == 3 || (config >= 5 && config <= 13);
}

// The swing-head chain of a configuration; `firstAxisOnly` stops at its first rotary axis.
void headChain(QMatrix4x4 &m, int config, const ChainAngles &v, bool firstAxisOnly)
{
    // Heads with a single rotary axis finish in this switch, whatever firstAxisOnly says. The
    // mounting angles come first so that the axis turn happens about the tilted axis.
    switch (config) {
    case 1: turn(m, -v.q6, kZ); turn(m, -v.q5, kY); turn(m, v.a3, kX); return;
    case 6: case 8: turn(m, -v.q4, kZ); turn(m, -v.q3, kY); turn(m, v.a3, kX); return;
    case 3: turn(m, -v.q6, kZ); turn(m, -v.q5, kX); turn(m, v.a4, kY); return;
    case 5: turn(m, -v.q6, kZ); turn(m, -v.q5, kX); turn(m, v.a3, kY); return;
    case 7: case 9: turn(m, -v.q4, kZ); turn(m, -v.q3, kX); turn(m, v.a4, kY); return;
    default: break;
    }
    switch (config) {
    case 10: turn(m, -v.q6, kZ); turn(m, -v.q5, kY); turn(m, v.a3, kX); break;
    case 11: turn(m, -v.q6, kZ); turn(m, -v.q5, kX); turn(m, v.a4, kY); break;
    case 12: case 13: turn(m, -v.q6, kY); turn(m, -v.q5, kX); turn(m, v.a5, kZ); break;
    default: return;
    }
    if (firstAxisOnly)
        return;
    // The offset between the axes is applied after the first axis has turned, so the second axis
    // swings along with the first.
    m.translate(v.rc);
    switch (config) {
    case 10: turn(m, -v.q4, kZ); turn(m, -v.q3, kX); turn(m, v.a4, kY); return;
    case 11: case 12: turn(m, -v.q4, kZ); turn(m, -v.q3, kY); turn(m, v.a3, kX); return;
    // Reached by 13 alone. Adding q5 back cancels the -q5 turn about X made before the first axis:
    // with q5 = 30, q3 = 10 and q4, a5 at 0, the turns -30 and +20 leave -10, which is -q3.
    default: turn(m, -v.q4, kZ); turn(m, v.q5 - v.q3, kX); turn(m, v.a4, kY); return;
    }
}

// The rotary-table chain: depth 0 the fixed angles, 1 up to the first table axis, 2 up to the
// second (double tables).
void tableChain(QMatrix4x4 &m, int config, const ChainAngles &v, int depth)
{
    switch (config) {
    case 0: case 7: case 14: case 16: case 18: turn(m, v.q6, kZ); turn(m, v.q5, kY); break;
    case 2: case 6: case 4: case 15: case 17: turn(m, v.q6, kZ); turn(m, v.q5, kX); break;
    case 8: case 9: turn(m, v.q6, kY); turn(m, v.q5, kX); break;
    default: return;
    }
    // The fixed angles are already in the matrix here, so even depth 0 tilts the part with the
    // table's mounting.
    if (depth < 1)
        return;
    switch (config) {
    case 0: case 7: case 14: case 16: turn(m, -v.a3, kX); break;
    case 2: case 6: case 15: case 17: turn(m, -v.a4, kY); break;
    case 4: turn(m, -v.a3, kY); break;
    default: turn(m, -v.a5, kZ); break;  // 8, 9, 18
    }
    // Callers must pass depth 2 for configurations 14 to 18 only; a single table such as 0 would
    // run into the default case below and receive the turns of 18.
    if (depth < 2)
        return;
    m.translate(v.rc);
    switch (config) {
    // The differences in 14 to 17 take back a mounting angle already applied before the first
    // axis. For 14 with a3 = 0, q5 = 90 and q4 = 0, the Y turns 90 and -90 cancel, leaving q4 as
    // the total about Y.
    case 14: turn(m, v.q4 - v.q5, kY); turn(m, v.q3, kX); turn(m, -v.a5, kZ); return;
    case 15: turn(m, v.q4, kY); turn(m, v.q3 - v.q5, kX); turn(m, -v.a5, kZ); return;
    case 16: turn(m, v.q4 - v.q6, kZ); turn(m, v.q3, kX); turn(m, -v.a4, kY); return;
    case 17: turn(m, v.q4 - v.q6, kZ); turn(m, v.q3, kY); turn(m, -v.a3, kX); return;
    default: turn(m, v.q4, kY); turn(m, v.q3, kX); turn(m, -v.a3, kX); return;  // 18
    }
}

// Turns the part's +Z onto the tool axis: item 0 gives +X or -X, item 1 +Y or -Y, and item 2
// leaves +Z or flips it to -Z. Other values leave the matrix unchanged.
void toolAxisTurn(QMatrix4x4 &m, const FrameParams &params)
{
    const bool negative = params.flag(view3d::kMotionParam, view3d::kToolAxisNegativeItem);
    switch (params.integer(view3d::kMotionParam, view3d::kToolAxisItem)) {
    case 0: turn(m, negative ? -90.0 : 90.0, kY); return;
    case 1: turn(m, negative ? 90.0 : -90.0, kX); return;
    case 2: if (negative) turn(m, 180.0, kX); return;
    default: return;
    }
}

// Per axis: the part's link value when its flag is set, else `fallback`.
QVector3D linkedTranslation(const MACHINEMODELPART &record, const PartValues &values, const QVector3D &fallback)
{
    QVector3D result;
    // The flag decides, not the value: an enabled link whose text evaluates to 0 holds the axis at
    // 0 instead of following the fallback.
    for (int k = 0; k < 3; ++k)
        result[k] = record.axisLinks[k].enabled ? values.links[k] : fallback[k];
    return result;
}

void attachPlacement(QMatrix4x4 &p, const MACHINEMODELPART &record, const PartValues &values,
                     const FrameParams &params, const Vec3d &tool)
{
    // The mode of the first axis link governs the whole part; the modes of the other links are not
    // read here.
    const int mode = record.axisLinks[0].mode;
    if (mode == kFixed) {
        p.translate(linkedTranslation(record, values, QVector3D()));
        const QVector3D axes[3] = {kX, kY, kZ};
        for (int k = 0; k < 3; ++k) {
            // Fixed parts have no chain to follow, so an axis without a link gets neither shift
            // nor turn. Linked angles are negated and applied in the order X, Y, Z.
            if (record.axisLinks[3 + k].enabled)
                turn(p, -values.links[3 + k], axes[k]);
        }
        return;
    }
    // An unknown mode adds no mounting, yet partTransform() still applies the unit scale and the
    // record's own placement.
    if (mode < kHeadWithTool || mode > kSecondTableAxis)
        return;
    ChainAngles v;
    v.q3 = params.real(view3d::kAxisAngleParam, ::kFifthAngle1Item);
    v.q4 = params.real(view3d::kAxisAngleParam, ::kFifthAngle1Item + 1);
    v.q5 = params.real(view3d::kAxisAngleParam, ::kFifthAngle1Item + 2);
    v.q6 = params.real(view3d::kAxisAngleParam, ::kFifthAngle1Item + 3);
    float *rotary[3] = {&v.a3, &v.a4, &v.a5};
    // A linked angle replaces the machine's axis position before any chain is built, so the same
    // chain code serves both sources.
    for (int k = 0; k < 3; ++k) {
        *rotary[k] = record.axisLinks[3 + k].enabled
                         ? values.links[3 + k]
                         : params.realF(::kCoordinatesParam, view3d::kRotaryPositionFirstItem + k);
    }
    v.rc = itemTriple(params, view3d::kMotionParam, ::kAxisCentreFirstItem);
    const int config = params.integer(view3d::kMotionParam, ::kRotaryConfigItem);
    const Vec3d c4 = itemTripleD(params, ::kFixedShiftParam, 0);
    const QVector3D toolPosition{float(tool[0]), float(tool[1]), float(tool[2])};
    if (mode <= kBothHeadAxes) {
        const Vec3d joint = itemTripleD(params, ::kCoordinatesParam, ::kJointOffsetCoordItem);
        // Head parts travel with the tool position on each axis that has no link of its own.
        p.translate(linkedTranslation(record, values, toolPosition));
        p.translate(float(joint[0] + c4[0]), float(joint[1] + c4[1]), float(joint[2] + c4[2]));
        if (mode == kToolAxis) {
            toolAxisTurn(p, params);
            return;
        }
        headChain(p, config, v, mode == kFirstHeadAxis);
        // Mode 1 goes on from the end of the full head chain: out to the swing centre, then back
        // by the current tool vector and, along the turned Z, by the arm length. The other head
        // modes stop at their joint.
        if (mode == kHeadWithTool && hasHeadChain(config)) {
            const QVector3D compensation = itemTriple(params, view3d::kMotionStatusParam, ::kCurrentToolVectorItem);
            p.translate(itemTriple(params, view3d::kMotionParam, ::kSwingCentreFirstItem));
            p.translate(-compensation.x(), -compensation.y(),
                        -params.realF(view3d::kMotionParam, ::kArmLengthItem) - compensation.z());
        }
        return;
    }
    const Vec3d toolOffset = itemTripleD(params, ::kFixedShiftParam, ::kToolCoordinateFirstItem);
    // Table parts take the negated tool position as fallback, so they move against the tool.
    p.translate(linkedTranslation(record, values, -toolPosition));
    p.translate(float(c4[0] + toolOffset[0]), float(c4[1] + toolOffset[1]), float(c4[2] + toolOffset[2]));
    // Mode 7 reaches a second table axis only on the double tables, 14 to 18.
    const bool doubleTable = config >= 14 && config <= 18;
    // Mode 7 on a single table falls back to depth 0, the fixed angles, and not to depth 1. With
    // configuration 7, mode 6 gives 1 and mode 7 gives 0; with 14 they give 1 and 2.
    const int depth = mode == kFirstTableAxis ? 1 : mode == kSecondTableAxis && doubleTable ? 2 : 0;
    tableChain(p, config, v, depth);
}

} // namespace

PartExpressions::PartExpressions(const QMap<QString, int> &precedence) : expressions(precedence) {}

QList<QVariant> PartExpressions::parseExpressionList(const QString &text) const
{
    QList<QVariant> list;
    expressions.parseExpressionList(text, list);
    return list;
}

float PartExpressions::evaluate(const QString &text)
{
    auto found = compiled.constFind(text);
    if (found == compiled.constEnd()) {
        // A full cache is emptied whole. The iterator `found` is not used again until insert()
        // below gives it a new value.
        if (compiled.size() >= kCompiledTextLimit)
            compiled.clear();
        const QList<QVariant> list = parseExpressionList(text);
        // A text without expressions is stored as an invalid QVariant, so it is not parsed again
        // on the next call.
        found = compiled.insert(text, list.isEmpty() ? QVariant() : list.first());
    }
    const QVariant shown = FormExpressions::formatBinding(*found, 0, 0, ParamFormatDisplay);
    bool ok = false;
    const float value = shown.toString().toFloat(&ok);
    // toFloat() also accepts texts such as "inf" and "nan"; the finite check keeps them out of the
    // part matrices.
    return ok && std::isfinite(value) ? value : 0.0f;
}

namespace partplacement {

PartValues evaluate(const MACHINEMODELPART &record, PartExpressions &expressions)
{
    PartValues values;
    for (int k = 0; k < kMachineModelAxisLinkCount; ++k)
        values.links[k] = expressions.evaluate(record.axisLinks[k].expression);
    for (int k = 0; k < kMachineModelTransformCount; ++k)
        values.placement[k] = expressions.evaluate(record.transform[k].expression);
    return values;
}

QMatrix4x4 partTransform(const MACHINEMODELPART &record, const PartValues &values, const FrameParams &params,
                         const Vec3d &toolPosition)
{
    QMatrix4x4 p;
    attachPlacement(p, record, values, params, toolPosition);
    // Placed after the mounting, the inch scale leaves the chain offsets alone and shrinks the
    // record's own translation and the model: a t[3] of 25.4 moves the part by 1.
    if (params.flag(view3d::kMotionParam, kUnitSelectionItem))
        p.scale(kInchScale);
    const float *t = values.placement;
    p.translate(t[3], t[4], t[5]);
    // Scale stands left of the turns, so it stretches the already turned model along the mounting
    // frame's axes. An empty scale text evaluates to 0 and flattens the part along that axis.
    p.scale(t[0], t[1], t[2]);
    // The three turns are about Z, X and Z again; a vertex meets t[8] first and t[6] last.
    p.rotate(t[6], kZ);
    p.rotate(t[7], kX);
    p.rotate(t[8], kZ);
    return p;
}

PartColour colour(const MACHINEMODELPART &record)
{
    PartColour result;
    result.colour = QVector3D(float(record.colourRed) / 255.0f, float(record.colourGreen) / 255.0f,
                              float(record.colourBlue) / 255.0f);
    result.factor = float(double(record.brightness) / view3d::kBrightnessUnit);
    return result;
}

int findRecord(const QVector<QVariant> &items, const QString &name, const QString &modelFile)
{
    const int recordType = machineModelPartTypeId();
    for (int i = 0; i < items.size(); ++i) {
        const QVariant &item = items.at(i);
        // The type check must come before the cast, since constData() returns an untyped pointer
        // and the list may hold other kinds of items. Of several matching records the first wins.
        if (item.userType() != recordType)
            continue;
        const auto *record = static_cast<const MACHINEMODELPART *>(item.constData());
        if (record->modelFile == modelFile && record->name == name)
            return i;
    }
    return -1;
}

} // namespace partplacement
