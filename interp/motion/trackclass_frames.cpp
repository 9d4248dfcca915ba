// Coordinate frames of TrackClass: tool vector, frame conversions, units, block target and
// plane order.
#include "interp/motion/trackclass.h"

#include "interp/motion/trackclass_blockcodes.h"
#include "interp/motion/trackclass_constants.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <mutex>

namespace {

constexpr int kAxisCount = 6;
constexpr double kRadiansPerDegree = M_PI / 180.0;

// G20 and G70 both mean inches; every other units code, including no code at all, counts as
// metric.
bool isInchProgram(int unitsCode) { return unitsCode == 20 || unitsCode == 70; }

}  // namespace

int TrackClass::toolCount() const { return toolLengthTable.count(); }

// The length of #310 always acts on Z; the wear acts on the tool axis and keeps its sign
// under G44, where only the length and the X/Y offsets change sign.
void TrackClass::toolLengthOffset(int lengthCode, int hNumber, double out[6]) const
{
    // The Locked variants expect paramMutex to be held already. A std::mutex may not be locked
    // twice by one thread, so code that holds it must call those variants and not this one.
    std::lock_guard<std::mutex> lock(paramMutex);
    toolLengthOffsetLocked(lengthCode, hNumber, out);
}

// The caller holds paramMutex. Only X, Y and Z are written, and nothing at all for a code other
// than the two length compensations, so the caller must have filled out beforehand, as
// toolOffsetVectorLocked does with zeros.
void TrackClass::toolLengthOffsetLocked(int lengthCode, int hNumber, double out[6]) const
{
    const int code = gCodeBase(lengthCode);
    if (code != kLengthCompPositive && code != kLengthCompNegative)
        return;
    // H numbers count from 1 and table rows from 0, so H5 reads row 4.
    const int n = hNumber - 1;
    const double wear = toolLengthWearTable.valueAtLocked(n);
    // Example with length 100, wear 0.2, tool axis Z and the setting off: w is -0.2, which gives
    // 99.8 for the positive code and -100.2 for the negative one. With the setting on, w is +0.2
    // and the results are 100.2 and -99.8.
    const double w = paramHandleBoolLocked(toolAxisNegativeSetting) ? wear : -wear;
    // An axis value other than 0, 1 or 2 matches none of the three tests below, and the wear is
    // then left out altogether.
    const int axis = paramHandleIntLocked(toolAxisSetting);
    const double wearX = axis == 0 ? w : 0.0;
    const double wearY = axis == 1 ? w : 0.0;
    const double wearZ = axis == 2 ? w : 0.0;
    if (code == kLengthCompPositive) {
        out[0] = toolXOffsetTable.valueAtLocked(n) + wearX;
        out[1] = toolYOffsetTable.valueAtLocked(n) + wearY;
        out[2] = toolLengthTable.valueAtLocked(n) + wearZ;
    } else {
        out[0] = wearX - toolXOffsetTable.valueAtLocked(n);
        out[1] = wearY - toolYOffsetTable.valueAtLocked(n);
        out[2] = wearZ - toolLengthTable.valueAtLocked(n);
    }
}

void TrackClass::toolOffsetVector(int lengthCode, int hNumber, double out[6]) const
{
    std::lock_guard<std::mutex> lock(paramMutex);
    toolOffsetVectorLocked(lengthCode, hNumber, out);
}

void TrackClass::toolOffsetVectorLocked(int lengthCode, int hNumber, double out[6]) const
{
    // Zeroing comes first because the lookup below may write nothing: H0, an H number past the end
    // of the length table and a code without compensation all yield a zero vector.
    for (int i = 0; i < kAxisCount; ++i)
        out[i] = 0.0;
    if (hNumber > 0 && hNumber <= toolLengthTable.countLocked())
        toolLengthOffsetLocked(lengthCode, hNumber, out);
}

void TrackClass::toolOffsetVector(int lengthCode, int hNumber, int plane, double out[6]) const
{
    toolOffsetVector(lengthCode, hNumber, out);
}

ParamItemList TrackClass::workOffsetRecord(int workOffsetIndex) const
{
    // An index outside the table yields a default-constructed list, so the array is not read out
    // of bounds.
    if (workOffsetIndex < 0 || workOffsetIndex >= kWorkOffsetCount)
        return ParamItemList();
    return workOffsetTable[workOffsetIndex];
}

void TrackClass::readFrameTerms(const PARSEBLOCK &block, FrameTerms &terms) const
{
    std::lock_guard<std::mutex> lock(paramMutex);
    readFrameTermsLocked(block, terms, nullptr);
}

// The caller holds paramMutex. With shifts given, the centre and tool coordinate terms come from
// the values kept for the block; with null, every term is read from the parameters. The kept work
// offset is used only if its index equals the block's, since the block may select a different
// offset from the one kept.
void TrackClass::readFrameTermsLocked(const PARSEBLOCK &block, FrameTerms &terms, const FrameShifts *shifts) const
{
    toolOffsetVectorLocked(block.lengthCompCode, block.lengthCompNumber, terms.tool);
    if (shifts && shifts->workOffsetIndex == block.workOffsetIndex)
        std::copy(std::begin(shifts->work), std::end(shifts->work), std::begin(terms.work));
    else
        workOffsetRecord(block.workOffsetIndex).valuesLocked(terms.work, kAxisCount);
    if (shifts) {
        std::copy(std::begin(shifts->centre), std::end(shifts->centre), std::begin(terms.centre));
        std::copy(std::begin(shifts->toolCoordinates), std::end(shifts->toolCoordinates),
                  std::begin(terms.toolCoordinates));
    } else {
        axisCentreOffset.valuesLocked(terms.centre, kAxisCount);
        toolCoordinateOffset.valuesLocked(terms.toolCoordinates, kAxisCount);
    }
    // The codes the terms were read for are stored beside them, as the terms hold only for blocks
    // that use the same offset and length compensation.
    terms.workOffsetIndex = block.workOffsetIndex;
    terms.lengthCompCode = block.lengthCompCode;
    terms.lengthCompNumber = block.lengthCompNumber;
    terms.valid = true;
}

// One routine serves both directions: sign +1 goes from program to machine, -1 from machine to
// program. withLocal decides whether the block's own local shift takes part.
void TrackClass::convertFrame(const double in[6], double out[6], const PARSEBLOCK &block, double sign,
                              bool withLocal) const
{
    // The held terms need no local copy (zeroing one costs as much as the sums).
    if (!frameTermsHeld) {
        FrameTerms local;
        readFrameTerms(block, local);
        addFrameTerms(in, out, block, sign, withLocal, local);
        return;
    }
    // Although the method is const, this refreshes the held terms, which stay for later calls.
    // releaseOutputMoves copies toolCoordinates from the same held terms into the released moves.
    if (!heldFrameTerms.serves(block))
        readFrameTerms(block, heldFrameTerms);
    addFrameTerms(in, out, block, sign, withLocal, heldFrameTerms);
}

void TrackClass::addFrameTerms(const double in[6], double out[6], const PARSEBLOCK &block, double sign,
                               bool withLocal, const FrameTerms &terms)
{
    // Term by term in this order; the sums go to a local array first, so that the loop need
    // not allow for out overlapping the terms.
    double sum[kAxisCount];
    // Example for one axis with work offset 100, tool 50 and the rest zero: program 10 becomes
    // machine 160 with sign +1, and 160 becomes 10 again with sign -1.
    for (int i = 0; i < kAxisCount; ++i) {
        double v = in[i];
        v += sign * terms.work[i];
        v += sign * terms.centre[i];
        v += sign * terms.toolCoordinates[i];
        v += sign * terms.tool[i];
        sum[i] = v;
    }
    if (withLocal) {
        for (int i = 0; i < kAxisCount; ++i)
            sum[i] += sign * block.localShift[i];
    }
    std::copy(std::begin(sum), std::end(sum), out);
}

void TrackClass::machineToProgram(const double in[6], double out[6], const PARSEBLOCK &block)
{
    convertFrame(in, out, block, -1.0, true);
}

void TrackClass::programToMachine(const double in[6], double out[6], const PARSEBLOCK &block)
{
    convertFrame(in, out, block, 1.0, true);
}

// The Base pair leaves out block.localShift, so a position converted with one of them must be
// converted back with the other; mixing it with the full pair leaves an error of exactly the local
// shift.
void TrackClass::machineToProgramBase(const double in[6], double out[6], const PARSEBLOCK &block)
{
    convertFrame(in, out, block, -1.0, false);
}

void TrackClass::programToMachineBase(const double in[6], double out[6], const PARSEBLOCK &block)
{
    convertFrame(in, out, block, 1.0, false);
}

// Unlike convertFrame, this ignores the held terms, reads each offset from the parameters on every
// call and takes the local shift from there instead of from a block.
void TrackClass::toMachinePosition(double out[6], const double in[6], int workOffsetIndex, int lengthCode,
                                   int hNumber) const
{
    double tool[kAxisCount];
    double work[kAxisCount];
    double centre[kAxisCount];
    double toolCoordinates[kAxisCount];
    double shift[kAxisCount];
    {
        // All five vectors are read under a single lock, so they belong to the same parameter
        // state; the sums need only the local copies and run after the lock is released.
        std::lock_guard<std::mutex> lock(paramMutex);
        toolOffsetVectorLocked(lengthCode, hNumber, tool);
        workOffsetRecord(workOffsetIndex).valuesLocked(work, kAxisCount);
        axisCentreOffset.valuesLocked(centre, kAxisCount);
        toolCoordinateOffset.valuesLocked(toolCoordinates, kAxisCount);
        localShift.valuesLocked(shift, kAxisCount);
    }
    for (int i = 0; i < kAxisCount; ++i) {
        double v = in[i];
        v += work[i];
        v += tool[i];
        v += centre[i];
        v += toolCoordinates[i];
        v += shift[i];
        out[i] = v;
    }
}

void TrackClass::updateProgramPosition()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    updateProgramPositionLocked();
}

// The caller holds paramMutex. The shifts have to be refreshed before programPositionFromShifts,
// which works from the kept copies and reads no parameters itself.
void TrackClass::updateProgramPositionLocked()
{
    FrameShifts &s = blockFrameShifts;
    axisCentreOffset.valuesLocked(s.centre, kAxisCount);
    toolCoordinateOffset.valuesLocked(s.toolCoordinates, kAxisCount);
    localShift.valuesLocked(s.shift, kAxisCount);
    s.valid = true;
    programPositionFromShifts();
}

// Shifts already kept for this block save reading the parameters again, except in a sub file,
// where they are always reread. polarToCartesian needs the resulting programPosition, so this has
// to run before it.
void TrackClass::updateProgramPositionForBlock()
{
    if (blockFrameShifts.valid && !currentBlock.subFile)
        programPositionFromShifts();
    else
        updateProgramPosition();
    // The mark lasts until BlockFrameShiftsScope clears it, together with valid, when executeBlock
    // returns.
    blockFrameShifts.ofBlock = true;
}

// Subtracts the offsets from the machine position. The work and tool offsets come from the members
// workOffset and toolOffset, the other three from the kept shifts, so both sources must be up to
// date.
void TrackClass::programPositionFromShifts()
{
    const FrameShifts &s = blockFrameShifts;
    for (int i = 0; i < kAxisCount; ++i) {
        double v = machinePosition[i];
        v -= workOffset[i];
        v -= s.centre[i];
        v -= s.toolCoordinates[i];
        v -= toolOffset[i];
        v -= s.shift[i];
        programPosition[i] = v;
    }
}

int TrackClass::applyUnits(const BlockStatementStruct &statement)
{
    setUnitFactor(statement, inchMachineSetting.toBool());
    return 0;
}

int TrackClass::applyUnitsForBlock(const BlockStatementStruct &statement)
{
    bool inchMachine = false;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        inchMachine = paramHandleBoolLocked(inchMachineSetting);
        // Read under the same lock as the units setting and kept as 1 or 0 for the block;
        // BlockFrameShiftsScope puts it back to -1 at the end.
        blockDefaultFeedSelect = paramHandleBoolLocked(motionSetting(kDefaultFeedSelectItem)) ? 1 : 0;
    }
    setUnitFactor(statement, inchMachine);
    return 0;
}

// unitFactor is the number of machine units in one program unit: 25.4 for an inch program on a
// metric machine, 1/25.4 for the reverse, and 1 when both agree.
void TrackClass::setUnitFactor(const BlockStatementStruct &statement, bool inchMachine)
{
    const bool inchProgram = isInchProgram(statement.groupCodes[GroupUnits]);
    if (inchMachine)
        unitFactor = inchProgram ? 1.0 : 1.0 / kMillimetresPerInch;
    else
        unitFactor = inchProgram ? kMillimetresPerInch : 1.0;
}

bool TrackClass::wordIsEmptyText(const BlockStatementStruct &statement, int word) const
{
    const WordValue &value = statement.words[word];
    // The type is tested first because an invalid QVariant also converts to an empty string; only
    // a real text value counts here. polarToCartesian then treats the axis as not programmed.
    return value.type() == QVariant::String && value.toString().isEmpty();
}

// A word's value in machine units: X, Y and Z scaled by the unit factor, A to C as given.
double TrackClass::linearWord(const BlockStatementStruct &statement, int word) const
{
    const double value = statement.word(word);
    return word <= WordZ ? value * unitFactor : value;
}

int TrackClass::polarToCartesian(const BlockStatementStruct &statement)
{
    if (polarMode) {
        polarTarget(statement);
        return 0;
    }
    // An axis without a word keeps its current position. Incremental example: from X10, an inch
    // word of 1 on a metric machine gives 10 + 25.4 = 35.4.
    for (int i = 0; i < kAxisCount; ++i) {
        if (!statement.given(i) || wordIsEmptyText(statement, i)) {
            programTarget[i] = programPosition[i];
            continue;
        }
        const double v = linearWord(statement, i);
        programTarget[i] = absoluteMode ? v : programPosition[i] + v;
    }
    return 0;
}

// G16: the radius word on the plane's first axis, the angle word (degrees) on its second,
// both measured from the program origin and starting from the current point.
void TrackClass::polarTarget(const BlockStatementStruct &statement)
{
    const int planeCode = statement.groupCodes[GroupPlane];
    // G18 takes the radius from X and the angle from Z, G19 takes them from Y and Z, and any other
    // plane code uses X and Y.
    const int radiusAxis = planeCode == 19 ? WordY : WordX;
    const int angleAxis = (planeCode == 18 || planeCode == 19) ? WordZ : WordY;
    const double *p = programPosition;
    // The current point in polar form supplies whichever word is missing and is the base for
    // incremental ones. The point (0, -10) gives rho 10 and an angle of -90, raised to 270.
    double rho = std::hypot(p[radiusAxis], p[angleAxis]);
    double theta = std::atan2(p[angleAxis], p[radiusAxis]) / kRadiansPerDegree;
    if (theta < 0.0)
        theta += 360.0;
    if (statement.given(radiusAxis)) {
        const double v = statement.word(radiusAxis) * unitFactor;
        rho = absoluteMode ? v : rho + v;
    }
    if (statement.given(angleAxis)) {
        const double v = statement.word(angleAxis);
        theta = absoluteMode ? v : theta + v;
    }
    // The axes outside the polar pair follow the ordinary absolute or incremental rule.
    for (int i = 0; i < kAxisCount; ++i) {
        if (i == radiusAxis || i == angleAxis)
            continue;
        if (!statement.given(i)) {
            programTarget[i] = p[i];
            continue;
        }
        const double v = linearWord(statement, i);
        programTarget[i] = absoluteMode ? v : p[i] + v;
    }
    // Example in the X/Y plane: radius 50 and angle 30 give X 43.301 and Y 25.
    programTarget[radiusAxis] = rho * std::cos(theta * kRadiansPerDegree);
    programTarget[angleAxis] = rho * std::sin(theta * kRadiansPerDegree);
}

// centre holds the two plane coordinates in the order u, v, not X, Y, Z. Rotating (10, 0) by 90
// degrees about the origin gives (0, 10); inverse negates the angle and so undoes the turn.
void TrackClass::rotateInPlane(int plane, double angleDegrees, const double centre[2], double point[6],
                               bool inverse)
{
    const int u = plane == 2 ? 1 : 0;
    const int v = (plane == 1 || plane == 2) ? 2 : 1;
    const double theta = (inverse ? -angleDegrees : angleDegrees) * kRadiansPerDegree;
    const double c = std::cos(theta), s = std::sin(theta);
    // Both distances are taken before point is changed, because the second result still needs the
    // old u value.
    const double du = point[u] - centre[0], dv = point[v] - centre[1];
    point[u] = c * du - s * dv + centre[0];
    point[v] = s * du + c * dv + centre[1];
}

// order[k] is the axis found at place k of a plane-ordered position: the two in-plane axes, then
// the normal axis, then A, B, C unchanged. Plane 2 gives Y, Z, X; an unknown index is treated as
// plane 0.
void TrackClass::planeAxisOrder(int planeIndex, int order[6])
{
    static const int orders[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}};
    const int index = (planeIndex == 1 || planeIndex == 2) ? planeIndex : 0;
    for (int k = 0; k < 3; ++k)
        order[k] = orders[index][k];
    for (int k = 3; k < kAxisCount; ++k)
        order[k] = k;
}

// Start and end both receive the current machine position in plane order, so the move has no
// travel until its end is changed.
int TrackClass::fillMoveAtPosition(BlockMoveStruct &move, const BlockStatementStruct &statement) const
{
    int order[kAxisCount];
    planeAxisOrder(planeIndexOfCode(statement.groupCodes[GroupPlane]), order);
    for (int k = 0; k < kAxisCount; ++k) {
        move.startPosition[k] = machinePosition[order[k]];
        move.endPosition[k] = machinePosition[order[k]];
    }
    return 0;
}

// Turns a plane-ordered position back into X to C order, the reverse of the reordering in
// fillMoveAtPosition. For plane 2, the leading values 1, 2, 3 become 3, 1, 2.
int TrackClass::mapPlaneAxes(double out[6], const double in[6], int planeIndex)
{
    int order[kAxisCount];
    planeAxisOrder(planeIndex, order);
    // Through the copy, in and out may be the same array; otherwise values would be overwritten
    // before they were read.
    double copy[kAxisCount];
    for (int k = 0; k < kAxisCount; ++k)
        copy[k] = in[k];
    for (int k = 0; k < kAxisCount; ++k)
        out[order[k]] = copy[k];
    return 0;
}
