// Block-executor steps for the non-modal codes (G4, G52, G67, G80, G128, G53.1), probing
// (G31), the motion group with the feed modes G93/G94/G95, and the M-code group actions.
#include "interp/motion/eulerangles.h"
#include "param/parselist.h"
#include "interp/motion/trackclass.h"
#include "interp/motion/trackclass_blockcodes.h"

#include <cmath>
#include <utility>

namespace {

// Turns the non-modal codes, probes, G0 to G3 motion and M codes of one parsed block into records
// in blockMoves. A record starts as a copy of currentBlock and passes through prepareMove, which
// stamps plane, compensation and position before the step adds its own kind, target and feed. G67
// and G80 make no record: G67 stores placement state that applyPlacement uses later, and G80 edits
// the statement's motion code. The steps share machinePosition, to which program changes are added
// and which syncMachinePositionFromMoves reads back from the last record, so that call belongs
// after the appends.
constexpr int kDwellCode = 4;
constexpr int kProbeCode = 31;
constexpr int kLocalShiftCode = 52;
constexpr int kPlacementCode = 67;
constexpr int kCycleCancelCode = 80;
constexpr int kHomingCode = 128;
constexpr int kProgramStopDwell = -1;      // G4 P-1: stop, resume at the next line
constexpr double kDirectionTolerance = 1e-6;

// G40 counts only while the previous code was G41 or G42, so the block that cancels compensation
// still carries its data and later G40 blocks do not.
bool cutterCompInForce(const BlockStatementStruct &statement)
{
    const int g = statement.groupCodes[GroupCutterRadius];
    const int previous = statement.previousGroupCodes[GroupCutterRadius];
    return g == 41 || g == 42 || (g == 40 && (previous == 41 || previous == 42));
}

// Call this before changing block.line or block.position: the G4 P-1 case redirects those to the
// resume point while the display stays on the block itself.
void setDisplayPoint(PARSEBLOCK &block)
{
    block.displayLine = block.line;
    block.displayPosition = block.position;
}

double degrees(double radians) { return radians * 180.0 / M_PI; }

Vector3f toolDirection(const Matrix4f &rotation) { return rotation.mapVector(Vector3f(0, 0, -1)); }

// The rotary angles of the check rotation of a solution family, as a matrix.
Matrix4f checkRotation(int config, double a, double b, double c)
{
    // The order of the rotate calls must match solveRotaryAngles, which undoes the first rotation
    // listed here before it solves for the second. Families 8, 12, 14 and 18 reach the default in
    // both functions.
    Matrix4f m;
    switch (config) {
    case 0: case 1: m.rotate(float(a), 1, 0, 0); break;
    case 2: case 3: m.rotate(float(b), 0, 1, 0); break;
    case 4: case 5: m.rotate(float(a), 0, 1, 0); break;
    case 6: case 11: case 16: m.rotate(float(b), 0, 1, 0); m.rotate(float(a), 1, 0, 0); break;
    case 7: case 10: case 17: m.rotate(float(a), 1, 0, 0); m.rotate(float(b), 0, 1, 0); break;
    case 9: case 13: case 15: m.rotate(float(c), 0, 0, 1); m.rotate(float(b), 0, 1, 0); break;
    default: m.rotate(float(c), 0, 0, 1); m.rotate(float(a), 1, 0, 0); break;
    }
    return m;
}

Vector3f rotated(const Vector3f &v, float angle, float x, float y, float z)
{
    Matrix4f m;
    m.rotate(angle, x, y, z);
    return m.mapVector(v);
}

// Folds end towards start so that the rotary axis turns at most half a turn.
double foldTowards(double start, double end)
{
    // Whole turns are dropped first, then the remainder is folded into -180 to 180. From 10 to 350
    // the difference 340 becomes -20 and the result is -10; a difference of exactly 180 is kept.
    double d = end - start;
    d -= 360.0 * std::trunc(d / 360.0);
    if (d > 180.0)
        d -= 360.0;
    else if (d < -180.0)
        d += 360.0;
    return start + d;
}

// The rotary target angles (degrees) that point the tool along v, by solution family; true for
// the families that turn C. Angles of axes the family does not use are left as they are.
bool solveRotaryAngles(int config, const Vector3f &v, double &a, double &b, double &c)
{
    switch (config) {
    // The signs follow from the tool pointing along -Z at zero angles. For v = (0, 0.707, -0.707),
    // atan2(0 - 0.707, 0.707) is -45 degrees, so a becomes 45.
    case 0: case 1: a = -degrees(std::atan2(-v.y(), -v.z())); break;
    case 2: case 3: b = degrees(std::atan2(-v.x(), -v.z())); break;
    case 4: case 5: a = degrees(std::atan2(-v.x(), -v.z())); break;
    case 6: case 11: case 16: {
        // Two-axis families are solved in sequence: the first angle comes from v, then v is turned
        // back by it, which leaves a tilt about the second axis alone.
        b = degrees(std::atan2(-v.x(), -v.z()));
        const Vector3f w = rotated(v, float(-b), 0, 1, 0);
        a = -degrees(std::atan2(-w.y(), -w.z()));
        break;
    }
    case 7: case 10: case 17: {
        a = -degrees(std::atan2(-v.y(), -v.z()));
        const Vector3f w = rotated(v, float(-a), 1, 0, 0);
        b = degrees(std::atan2(-w.x(), -w.z()));
        break;
    }
    case 9: case 13: case 15: {
        // With no Y component C stays 0 and B takes a signed tilt; this also avoids an arbitrary C
        // from rounding noise when the tool is vertical. Otherwise C brings the horizontal part of
        // v onto -X, so B comes out positive: v = (0, 0.5, -0.866) gives C -90 and B 30.
        c = std::fabs(v.y()) <= kDirectionTolerance ? 0.0 : degrees(std::atan2(-v.y(), -v.x()));
        const Vector3f w = rotated(v, float(-c), 0, 0, 1);
        b = degrees(std::atan2(-w.x(), -w.z()));
        return true;
    }
    default: {
        // Same scheme with A as the tilt: C brings the horizontal part of v onto -Y, so A comes
        // out negative unless the X component was within tolerance.
        c = std::fabs(v.x()) <= kDirectionTolerance ? 0.0 : degrees(std::atan2(v.x(), -v.y()));
        const Vector3f w = rotated(v, float(-c), 0, 0, 1);
        a = -degrees(std::atan2(-w.y(), -w.z()));
        return true;
    }
    }
    return false;
}

}  // namespace

// The compensation in force (also the G40 block that ends it) travels with the move.
void TrackClass::stampCutterCompensation(BlockMoveStruct &move, const BlockStatementStruct &statement) const
{
    if (cutterCompInForce(statement)) {
        move.block.radiusCompNumber = cutterCompDNumber;
        move.block.toolDiameter = cutterCompRadius;
        move.block.radiusCompType = cutterCompSide;
        move.compMode = CompNoPlaneMotion;
    } else {
        move.block.radiusCompNumber = 0;
        move.block.toolDiameter = 0.0;
        // -1 stands for no side here, the same value probeMove tests in cutterCompSide.
        move.block.radiusCompType = -1;
        move.compMode = CompOff;
    }
}

// move was constructed from currentBlock.
void TrackClass::prepareMove(BlockMoveStruct &move, const BlockStatementStruct &statement) const
{
    // syncMachinePositionFromMoves uses this index to put a record's positions back into axis
    // order, so records without motion need it too.
    move.planeIndex = planeIndexOfCode(statement.groupCodes[GroupPlane]);
    stampCutterCompensation(move, statement);
    fillMoveAtPosition(move, statement);
}

int TrackClass::applyModalCodes(BlockStatementStruct &statement, qint32 programLine, qint64 filePosition)
{
    const int code = statement.groupCodes[GroupNonModal];
    // G31 is left to probeMove.
    if (code == -1 || code == kProbeCode)
        return StepContinue;
    if (code == kPlacementCode) {
        // A word the statement does not write reads 0, not a value left from an earlier one.
        mirrorUpdated = false;
        // Clearing the mode together with mirrorUpdated keeps applyMirrorToMoves from running, so
        // G67 ends a mirror without the start-point correction that a normal switch to mode 0
        // gets.
        mirrorMode = 0;
        // Makes applyPlacement leave the start of the next straight or arc move alone, since the
        // machine still stands at the unplaced point.
        placementPending = true;
        placementAngle = statement.given(WordR) ? statement.word(WordR) : 0.0;
        placementOffset[0] = statement.given(WordX) ? statement.word(WordX) * unitFactor : 0.0;
        placementOffset[1] = statement.given(WordY) ? statement.word(WordY) * unitFactor : 0.0;
        return StepHandled;
    }
    if (code == kCycleCancelCode) {
        // A cycle or arc code falls back to rapid, while G0 and G1 survive: 81 becomes 0, 1 stays
        // 1.
        if (statement.groupCodes[GroupMotion] > 1)
            statement.groupCodes[GroupMotion] = 0;
        return StepHandled;
    }
    if (code != kDwellCode && code != kLocalShiftCode && code != kHomingCode && code != kGCode53_1)
        return StepContinue;

    BlockMoveStruct move(currentBlock);
    prepareMove(move, statement);
    PARSEBLOCK &block = move.block;
    switch (code) {
    case kDwellCode:
        move.moveKind = SegmentDwell;
        setDisplayPoint(block);
        // The cast truncates, so a P of -1.5 also counts as -1.
        if (int(block.words[WordP].toDouble()) == kProgramStopDwell) {
            // The resume point: the caller's line in the main file, else the next line.
            block.line = block.subFile ? block.mainLine : programLine + 1;
            block.position = block.subFile ? block.mainPosition : qint32(filePosition);
        }
        break;
    case kLocalShiftCode:
        move.moveKind = SegmentLocalShift;
        for (int i = 0; i < 6; ++i) {
            if (!statement.given(i))
                continue;
            // Only X, Y and Z are lengths and take the unit factor; rotary shifts remain in
            // degrees. Axes that are not written keep their earlier shift.
            const double value = i <= WordZ ? statement.word(i) * unitFactor : statement.word(i);
            block.localShift[i] = value;
            // The record was copied before the shift changed, so both need the value: the record
            // for this step, currentBlock for the moves built after it.
            currentBlock.localShift[i] = value;
        }
        setDisplayPoint(block);
        break;
    case kHomingCode:
        move.moveKind = SegmentHoming;
        // The axis words become 1 or 0 flags. The cast truncates, so X0 and X0.5 both give 0 and
        // X1 gives 1.
        for (int i = 0; i < 6; ++i)
            block.words[i] = (statement.given(i) && int(statement.word(i)) != 0) ? 1 : 0;
        setDisplayPoint(block);
        break;
    default:
        orientationMove(move);
        break;
    }
    blockMoves.append(move);
    return StepHandled;
}

// G53.1: turns the rotary axes so that the tool points along the tilted plane's tool axis.
// The angles are taken only when they change the tool direction, so a repeated G53.1 on the
// same plane moves nothing.
void TrackClass::orientationMove(BlockMoveStruct &move)
{
    move.moveKind = MoveStraight;
    move.motionCode = 1;
    move.feed = motionSetting(kRapidFeedItem).toDouble();
    move.feedMode = FeedPerMinute;

    const double angles[3] = {currentBlock.rotationAngle(0), currentBlock.rotationAngle(1),
                              currentBlock.rotationAngle(2)};
    const double noCentre[3] = {};
    const Vector3f v = toolDirection(rotationFrame(angles, noCentre));
    const int config = rotaryAxisConfigSetting.toInt();
    // With an unknown family the angles stay untouched, but applyModalCodes still appends the
    // record.
    if (config < 0 || config > 18)
        return;
    const double startA = move.startPosition[3], startB = move.startPosition[4], startC = move.startPosition[5];
    double a = startA, b = startB, c = startC;
    const bool withC = solveRotaryAngles(config, v, a, b, c);
    if (withC) {
        // A tilted direction has two solutions: negating the tilt and turning C by half a turn
        // points the tool the same way. The setting picks the sign, so B 30 with C -90 becomes B
        // -30 with C 90 when positive swing is off.
        double &swing = (config == 9 || config == 13 || config == 15) ? b : a;
        const bool positiveSwing = motionSetting(kSwingDirectionItem).toBool();
        if ((!positiveSwing && swing > 0.0) || (positiveSwing && swing < 0.0)) {
            swing = -swing;
            c = c > 0.0 ? c - 180.0 : c + 180.0;
        }
    }
    // Directions are compared rather than angles, because different angle pairs can give the same
    // tool direction.
    const Vector3f before = toolDirection(checkRotation(config, startA, startB, startC));
    const Vector3f after = toolDirection(checkRotation(config, a, b, c));
    const Vector3f change = after - before;
    if (std::fabs(change.x()) > kDirectionTolerance || std::fabs(change.y()) > kDirectionTolerance
        || std::fabs(change.z()) > kDirectionTolerance) {
        move.endPosition[3] = machinePosition[3] = a;
        move.endPosition[4] = machinePosition[4] = b;
        move.endPosition[5] = machinePosition[5] = c;
    }
    if (withC) {
        const int swingAxis = (config == 9 || config == 13 || config == 15) ? 4 : 3;
        // Only the tilt axis and C are folded. C from 170 to -170 ends at 190, a turn of 20
        // degrees instead of 340.
        for (int axis : {swingAxis, 5})
            move.endPosition[axis] = foldTowards(move.startPosition[axis], move.endPosition[axis]);
    }
}

int TrackClass::probeMove(const BlockStatementStruct &statement)
{
    if (statement.groupCodes[GroupNonModal] != kProbeCode)
        return StepContinue;
    // Refused while a compensation side is set, before any record is built.
    if (cutterCompSide != -1)
        return StepProbeUnderCompensation;
    BlockMoveStruct move(currentBlock);
    prepareMove(move, statement);
    // The words were copied from currentBlock, so a P this statement did not write must be
    // cleared.
    if (!statement.given(WordP))
        move.block.words[WordP] = 0;
    setDisplayPoint(move.block);
    double target[6];
    // Only the program change is added, so offsets between the two systems carry over: machine 100
    // with program 20 to 50 gives 130.
    for (int i = 0; i < 6; ++i)
        target[i] = machinePosition[i] + programTarget[i] - programPosition[i];
    int order[6];
    planeAxisOrder(move.planeIndex, order);
    // target is in X to C order; order[k] names the axis that goes into plane slot k.
    for (int k = 0; k < 6; ++k)
        move.endPosition[k] = target[order[k]];
    move.moveKind = SegmentProbe;
    blockMoves.append(move);
    return StepHandled;
}

int TrackClass::buildMotionMove(const BlockStatementStruct &statement)
{
    const int code = statement.groupCodes[GroupMotion];
    const int base = gCodeBase(code);
    if (base < 0 || base > 3)
        return StepContinue;
    // Any tenths digit on G0 to G3 selects the three-point arc, whatever the base.
    const int kind = gCodeTenths(code) != 0 ? 4 : code;
    // Stays -1 on each early error return below; only an appended motion move sets it to the list
    // size.
    freshMotionMoveCount = -1;

    BlockMoveStruct move(currentBlock);
    prepareMove(move, statement);
    bool anyPositionWord = false;
    for (int word : {WordX, WordY, WordZ, WordI, WordJ, WordK})
        anyPositionWord = anyPositionWord || statement.given(word);
    // Catches arc codes that are merely still modal, for example in a block with only an F word,
    // before the arc checks could reject them.
    if (kind == 0 || ((base == 2 || base == 3) && !anyPositionWord)) {
        buildLineMove(move, statement);
        // Must follow buildLineMove, which writes the statement's own motion code.
        move.motionCode = 0;  // a rapid straight move, also for an arc code without words
        move.feed = motionSetting(kRapidFeedItem).toDouble();
        move.feedMode = FeedPerMinute;
        blockMoves.append(std::move(move));
        freshMotionMoveCount = blockMoves.size();
        return StepContinue;
    }
    if (kind == 2 || kind == 3) {
        const int check = checkArcWords(statement);
        if (check != StepContinue)
            return check;
    }
    if (kind == 4 && !statement.given(WordI) && !statement.given(WordJ) && !statement.given(WordK))
        return StepBadArcWords;

    const int feedCode = statement.groupCodes[GroupFeedMode];
    // A negative blockDefaultFeedSelect means no choice for the block, so the setting decides. The
    // default feed then overrides F and the feed mode, but not in subprograms or MDI.
    const bool defaultFeed = blockDefaultFeedSelect >= 0 ? blockDefaultFeedSelect != 0
                                                         : motionSetting(kDefaultFeedSelectItem).toBool();
    if (defaultFeed && !currentBlock.subFile && !runFlagOn(PlannerFlagMdi)) {
        move.feed = motionSetting(kDefaultFeedItem).toDouble();
        move.feedMode = FeedPerMinute;
    } else if (feedCode == 93 || feedCode == 95) {
        // A modal F is not accepted here: G93 and G95 need F in the same statement.
        if (!statement.given(WordF))
            return StepMissingFeed;
        // G93 gives 1 and G95 gives -1, so the FeedMode values are tied to this subtraction.
        move.feedMode = 94 - feedCode;
        move.feed = statement.word(WordF);
    } else {
        move.feedMode = FeedPerMinute;
        const double f = statement.given(WordF) ? statement.word(WordF) : statement.modalWord(WordF);
        move.feed = f * unitFactor;
    }

    int built = StepContinue;
    if (kind == 1)
        built = buildLineMove(move, statement);
    else if (kind == 4)
        built = buildThreePointArcMove(move, statement);
    else
        built = buildArcMove(move, statement);
    // Also drops the move on StepHandled, which buildArcMove returns for a radius below
    // kLeastArcRadius.
    if (built != StepContinue)
        return built;
    blockMoves.append(std::move(move));
    freshMotionMoveCount = blockMoves.size();
    return StepContinue;
}

int TrackClass::syncMachinePositionFromMoves()
{
    if (blockMoves.isEmpty())
        return StepContinue;
    // The last record counts whatever its kind. With no records the position is left as it is.
    const BlockMoveStruct &last = blockMoves.last();
    // The three-point arc keeps X..C order; every other record is in plane order.
    if (last.moveKind == MoveArc && last.motionCode == ArcThreePoint) {
        for (int i = 0; i < 6; ++i)
            machinePosition[i] = last.endPosition[i];
        return StepContinue;
    }
    mapPlaneAxes(machinePosition, last.endPosition, last.planeIndex);
    return StepContinue;
}

int TrackClass::addMCodeMoves(const BlockStatementStruct &statement)
{
    // Most blocks carry no M code: build the record only when one is appended.
    bool anyRecord = statement.mCodeGroups[MGroupSpindle] < 0 && statement.given(WordS)
                     && statement.word(WordS) != statement.modalWord(WordS);
    for (int group = MGroupSpindle; group <= MGroupHomeC && !anyRecord; ++group)
        anyRecord = statement.mCodeGroups[group] >= 0;
    if (!anyRecord)
        return StepContinue;
    BlockMoveStruct move(currentBlock);
    prepareMove(move, statement);
    setDisplayPoint(move.block);
    for (int group = MGroupSpindle; group <= MGroupHomeC; ++group) {
        if (statement.mCodeGroups[group] < 0)
            continue;
        // Ties the two enumerations together: the segment kinds must follow the M groups in the
        // same order, two higher. Reordering either one breaks this.
        move.moveKind = group + 2;
        blockMoves.append(move);
    }
    // A new S alone takes effect before the block's moves.
    if (statement.mCodeGroups[MGroupSpindle] < 0 && statement.given(WordS)
        && statement.word(WordS) != statement.modalWord(WordS)) {
        move.moveKind = SegmentSpindle;
        // Goes ahead of records already in blockMoves, including motion appended earlier. A
        // spindle M code in the statement suppresses this extra record.
        blockMoves.prepend(move);
    }
    return StepContinue;
}
