// Macro blocks: the blocks a library subprogram carries out. The modal state is brought up to
// date as in the block executor, then the subprogram is chosen and its argument list filled:
// G28/G30 (O9028, O9030), G53 (O9053), G53.1 (O9054), canned cycles (O9000 + code) and the
// general form for G29, custom and library spindle M codes, motion codes from 4 and T words.
#include "interp/motion/eulerangles.h"
#include "interp/motion/trackclass.h"
#include "interp/motion/trackclass_blockcodes.h"
#include "interp/motion/trackclass_constants.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

namespace {

constexpr int kReferenceReturnCode = 28;
constexpr int kSecondReferenceCode = 30;
constexpr int kMachineMoveCode = 53;
constexpr int kSurfaceCode = 29;
constexpr int kSyncMCode = 32;            // custom M code that reads the controller's position
constexpr int kGCodeProgramBase = 9000;
constexpr int kMCodeProgramBase = 10000;
constexpr int kToolProgram = 20000;
constexpr int kToolAxisProgram = 9054;
constexpr int kReferenceArgumentCount = 13;
constexpr int kMachineMoveArgumentCount = 6;
constexpr int kToolAxisArgumentCount = 3;
constexpr int kCycleArgumentCount = 20;
constexpr int kGeneralArgumentCount = 59;
constexpr double kDefaultCycleK = 0.1;

void setValue(QVariantList &values, int index, const QVariant &value)
{
    while (values.size() <= index)
        values.append(QVariant());
    values[index] = value;
}

bool isCannedCycle(int code)
{
    return code == 73 || code == 74 || code == 76 || (code >= 81 && code <= 89);
}

double degrees(double radians) { return radians * 180.0 / M_PI; }

// Angle between two vectors in radians; a zero vector has no angle (false).
bool angleBetween(const Vector3f &a, const Vector3f &b, double &radians)
{
    const double lengths = double(a.length()) * double(b.length());
    if (!(lengths > 0.0))
        return false;
    radians = std::acos(std::clamp(double(Vector3f::dotProduct(a, b)) / lengths, -1.0, 1.0));
    return true;
}

double polarAngleDegrees(const double *p)
{
    double theta = degrees(std::atan2(p[1], p[0]));
    return theta < 0.0 ? theta + 360.0 : theta;
}

}  // namespace

int TrackClass::executeMacroBlock(BlockStatementStruct &statement, QVariantList &values, int &program,
                                  int &count, int &firstIndex)
{
    const int result = chooseMacroProgram(statement, values, program, count, firstIndex);
    // Entries a form leaves alone still exist, so that count entries can always be read.
    if (program != -1)
        while (values.size() < count)
            values.append(QVariant());
    return result;
}

int TrackClass::chooseMacroProgram(BlockStatementStruct &statement, QVariantList &values, int &program,
                                   int &count, int &firstIndex)
{
    program = -1;
    firstIndex = 0;
    // In this order; the first non-zero result (a G92's -1 included) ends the block.
    int prepared = applyUnits(statement);
    if (prepared == 0)
        prepared = applyToolCompensation(statement);
    if (prepared == 0)
        prepared = applyPositionPreset(statement);
    if (prepared != 0)
        return prepared;
    setDistanceAndPolarModes(statement);
    updateProgramPosition();
    polarToCartesian(statement);

    const int nonModal = statement.groupCodes[GroupNonModal];
    const int motion = statement.groupCodes[GroupMotion];
    if (nonModal == kReferenceReturnCode || nonModal == kSecondReferenceCode) {
        count = kReferenceArgumentCount;
        const int result = referenceReturnForm(statement, values);
        if (result == 0)
            program = kGCodeProgramBase + nonModal;
        return result;
    }
    if (nonModal == kMachineMoveCode) {
        count = kMachineMoveArgumentCount;
        const int result = machineMoveForm(statement, values);
        if (result == 0)
            program = kGCodeProgramBase + kMachineMoveCode;
        return result;
    }
    if (nonModal == kGCode53_1) {
        count = kToolAxisArgumentCount;
        const int result = toolAxisAnglesForm(values);
        if (result == 0)
            program = kToolAxisProgram;
        return result;
    }
    if (isCannedCycle(motion)) {
        count = kCycleArgumentCount;
        cannedCycleForm(statement, values);
        program = kGCodeProgramBase + motion;
        return 0;
    }
    count = kGeneralArgumentCount;
    const int result = generalForm(statement, values);
    if (result == 0)
        program = generalProgramNumber(statement);
    return result;
}

bool TrackClass::isServoSpindleAxis(int axis) const
{
    return spindleInterfaceSetting.toInt() == 2 && axis == servoSpindleAxisSetting.toInt();
}

bool TrackClass::isTiltedCase(const BlockStatementStruct &statement) const
{
    return statement.groupCodes[GroupRotation] == kGCode68_2 || rtcpSetting.toBool();
}

// Plans the buffered small segments and gives the controller time to report the position it
// reached; the displayed machine position is read after this.
int TrackClass::synchroniseWithController()
{
    const int flushed = flushSmallSegments(true);
    if (flushed != 0)
        return flushed;
    if (!runFlagOn(PlannerFlagSimulation))
        std::this_thread::sleep_for(std::chrono::milliseconds(kMacroSyncPauseMs));
    return 0;
}

// Machine point -> program point of the tilted frame: tool tip, program frame, then the
// inverse tilt of currentBlock.
void TrackClass::tiltedProgramPoint(double point[6])
{
    machineToToolTip(point);
    const PARSEBLOCK block = currentBlock;
    double program[6];
    machineToProgram(point, program, block);
    const double angles[3] = {block.rotationAngle(0), block.rotationAngle(1), block.rotationAngle(2)};
    const double centre[3] = {block.rotationCentre(0), block.rotationCentre(1), block.rotationCentre(2)};
    mapThroughRotationFrame(angles, centre, true, program);
    std::copy(program, program + 6, point);
}

// Arguments 0-5 move to the intermediate point, 6-11 from there to the reference point,
// argument 12 the distance mode of that second leg.
int TrackClass::referenceReturnForm(const BlockStatementStruct &statement, QVariantList &values)
{
    int k = 0;
    if (statement.groupCodes[GroupNonModal] == kSecondReferenceCode) {
        const double p = statement.word(WordP);
        k = (statement.given(WordP) && p >= 1.0 && p < double(kReferencePointCount)) ? int(p) : 1;
    }
    double compensation[6] = {};
    rtcpCompensation(workOffset, toolOffset, compensation, 0);
    double leg[6];
    for (int i = 0; i < 6; ++i) {
        const double scale = i < 3 ? unitFactor : 1.0;
        if (!statement.given(i) || isServoSpindleAxis(i))
            leg[i] = 0.0;
        else
            leg[i] = absoluteMode ? statement.word(i) - programPosition[i] / scale : statement.word(i);
    }
    const ParamItemList &reference = referencePoints[k];
    if (isTiltedCase(statement)) {
        setValue(values, 12, qint32(90));
        const int synced = synchroniseWithController();
        if (synced != 0)
            return synced;
        double point[6];
        for (int i = 0; i < 3; ++i)
            point[i] = statement.given(i) ? reference.valueAt(i) : displayedMachinePosition.valueAt(i);
        for (int i = 3; i < 6; ++i)
            point[i] = programPosition[i];
        tiltedProgramPoint(point);
        for (int i = 0; i < 6; ++i) {
            setValue(values, i, leg[i]);
            setValue(values, 6 + i, i < 3 ? point[i] / unitFactor : point[i]);
        }
        return 0;
    }
    setValue(values, 12, qint32(91));
    double point[6], program[6];
    for (int i = 0; i < 6; ++i)
        point[i] = reference.valueAt(i) - (i < 3 ? compensation[i] : 0.0);
    const PARSEBLOCK block = currentBlock;
    machineToProgram(point, program, block);
    for (int i = 0; i < 6; ++i) {
        if (!statement.given(i) || isServoSpindleAxis(i)) {
            setValue(values, i, 0.0);
            setValue(values, 6 + i, qint32(0));
            continue;
        }
        const double scale = i < 3 ? unitFactor : 1.0;
        setValue(values, i, leg[i]);
        setValue(values, 6 + i, (program[i] - programPosition[i]) / scale - leg[i]);
    }
    return 0;
}

// Arguments 0-5: the increment of each axis to the machine-coordinate target.
int TrackClass::machineMoveForm(const BlockStatementStruct &statement, QVariantList &values)
{
    if (!isTiltedCase(statement)) {
        double compensation[6] = {};
        rtcpCompensation(workOffset, toolOffset, compensation, 0);
        for (int i = 0; i < 6; ++i) {
            double value = 0.0;
            if (statement.given(i))
                value = i < 3 ? statement.word(i) - (machinePosition[i] + compensation[i]) / unitFactor
                              : statement.word(i) - machinePosition[i];
            setValue(values, i, value);
        }
        return 0;
    }
    const int synced = synchroniseWithController();
    if (synced != 0)
        return synced;
    const bool simulation = runFlagOn(PlannerFlagSimulation);
    double point[6];
    for (int i = 0; i < 6; ++i) {
        if (!statement.given(i)) {
            point[i] = displayedMachinePosition.valueAt(i);
            continue;
        }
        if (!homeFlags.at(i).toBool() && !simulation)
            return StepAxisNotHomed;
        point[i] = statement.word(i);
    }
    tiltedProgramPoint(point);
    for (int i = 0; i < 6; ++i)
        setValue(values, i, i < 3 ? point[i] / unitFactor - programPosition[i] / unitFactor
                                  : point[i] - programPosition[i]);
    return 0;
}

// Arguments 0-2: the tool-axis angles of the tilted plane in the form the rotary
// configuration's library program expects.
int TrackClass::toolAxisAnglesForm(QVariantList &values) const
{
    const double angles[3] = {currentBlock.rotationAngle(0), currentBlock.rotationAngle(1),
                              currentBlock.rotationAngle(2)};
    const double noCentre[3] = {};
    const Matrix4f m = rotationFrame(angles, noCentre);
    const Vector3f e1(1, 0, 0), e2(0, 1, 0), e3(0, 0, 1);
    double a1 = 0.0, a2 = 0.0, a3 = 0.0;
    angleBetween(e1, m.mapVector(e1), a1);
    angleBetween(e2, m.mapVector(e2), a2);
    angleBetween(e3, m.mapVector(e3), a3);
    a1 = degrees(a1);
    a3 = degrees(a3);
    const QVariant zero = qint32(0);
    switch (rotaryAxisConfigSetting.toInt()) {
    case 0: case 1:
        values = QVariantList{a1, zero, zero} + values.mid(3);
        break;
    case 2: case 3:
        values = QVariantList{zero, a3, zero} + values.mid(3);
        break;
    case 4: case 5:
        values = QVariantList{a3, zero, zero} + values.mid(3);
        break;
    case 6: case 7: case 10: case 11: case 16: case 17:
        values = QVariantList{a1, a3, zero} + values.mid(3);
        break;
    case 8: case 12: case 14: case 18:
        values = QVariantList{a1, zero, 360.0 - degrees(a2)} + values.mid(3);
        break;
    case 9: case 13: case 15: {
        // With the tool axis along Z there is no direction in the XY plane to turn C to.
        const Vector3f w = m.mapVector(e3);
        double phi = 0.0, psi = 0.0;
        if (!angleBetween(e1, Vector3f(w.x(), w.y(), 0), phi))
            return StepUndefinedOrientation;
        phi = degrees(phi);
        if (phi < 90.0)
            phi = 360.0 - phi;
        Matrix4f turn;
        turn.rotate(float(-phi), 0, 0, 1);
        const Vector3f turned = turn.mapVector(w);
        if (!angleBetween(Vector3f(turned.x(), 0, turned.z()), e3, psi))
            return StepUndefinedOrientation;
        values = QVariantList{zero, degrees(psi) - programPosition[4], phi - programPosition[5]} + values.mid(3);
        break;
    }
    default:
        break;
    }
    return 0;
}

void TrackClass::cannedCycleForm(const BlockStatementStruct &statement, QVariantList &values) const
{
    for (int i : {0, 1, 3, 4, 5})
        setValue(values, i, programTarget[i] - programPosition[i]);
    if (polarMode) {
        setValue(values, 0, std::hypot(programTarget[0], programTarget[1])
                                - std::hypot(programPosition[0], programPosition[1]));
        setValue(values, 1, polarAngleDegrees(programTarget) - polarAngleDegrees(programPosition));
    }
    auto givenOrModal = [&statement](int word) {
        return statement.given(word) ? statement.word(word) : statement.modalWord(word);
    };
    setValue(values, 10, givenOrModal(WordR));
    setValue(values, 11, givenOrModal(WordZ));
    const int returnLevel = statement.groupCodes[GroupReturnLevel];
    if (returnLevel == 98)
        setValue(values, 12, programPosition[2]);
    else if (returnLevel == 99)
        setValue(values, 12, values.at(10));
    setValue(values, 13, statement.given(WordL) ? QVariant(statement.word(WordL)) : QVariant(qint32(1)));
    const double p = givenOrModal(WordP);
    setValue(values, 14, p <= 0.0 ? QVariant(qint32(0)) : QVariant(p));
    setValue(values, 15, givenOrModal(WordQ));
    setValue(values, 16, statement.given(WordK) ? statement.word(WordK) : kDefaultCycleK);
}

int TrackClass::generalForm(const BlockStatementStruct &statement, QVariantList &values)
{
    if (statement.mCodeGroups[MGroupCustom] == kSyncMCode) {
        const int synced = synchroniseWithController();
        if (synced != 0)
            return synced;
        syncMachinePosition(rtcpSetting.toBool());
    }
    for (int i = 0; i < 6; ++i) {
        const double scale = i < 3 ? unitFactor : 1.0;
        const bool given = statement.given(i);
        const double w = statement.word(i);
        setValue(values, i, given ? w : 0.0);
        setValue(values, 22 + i, qint32(given ? 1 : 0));
        setValue(values, 44 + i, programPosition[i] / scale);
        double target = programPosition[i] / scale;
        if (given)
            target = absoluteMode ? w : w + programPosition[i] / scale;
        setValue(values, 50 + i, target);
    }
    for (int k = WordI; k <= WordE; ++k) {
        const bool given = statement.given(k);
        setValue(values, k, given ? statement.word(k) : statement.modalWord(k));
        setValue(values, 22 + k, qint32(given ? 1 : 0));
    }
    setValue(values, 56, absoluteMode);
    setValue(values, 57, unitFactor);
    setValue(values, 58, qint32(statement.groupCodes[GroupPlane]));
    return 0;
}

int TrackClass::generalProgramNumber(const BlockStatementStruct &statement)
{
    const int customM = statement.mCodeGroups[MGroupCustom];
    const int spindleM = statement.mCodeGroups[MGroupSpindle];
    const int motion = statement.groupCodes[GroupMotion];
    if (statement.groupCodes[GroupNonModal] == kSurfaceCode)
        return kGCodeProgramBase + kSurfaceCode;
    if (customM >= 0)
        return kMCodeProgramBase + customM;
    if (spindleM >= 0 && isSpindleCodeMacro())
        return kMCodeProgramBase + spindleM;
    if (motion > 3)
        return kGCodeProgramBase + motion;
    if (statement.given(WordT))
        return kToolProgram;
    return -1;
}
