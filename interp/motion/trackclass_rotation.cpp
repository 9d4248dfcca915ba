// Frame steps of the block executor: G68 in-plane rotation, the G68.2 tilted working plane,
// G69, and the G24/G25 mirror. A G68.2 program runs in three kinds of blocks: the definition
// (after G69) only stores centre and angles and completes its block; the next block with
// G68.2 in force activates the frame and carries its own motion in it; G69 cancels it.
// Every frame change first flushes the planner so that moves of the old frame are queued.
#include "interp/motion/eulerangles.h"
#include "interp/motion/trackclass.h"
#include "interp/motion/trackclass_constants.h"

namespace {

constexpr int kRotationDefine = 68;
constexpr int kRotationCancel = 69;
constexpr int kMirrorOn = 24;

int planeCodeAxes(int planeCode, int &u, int &v)
{
    u = planeCode == 19 ? WordY : WordX;
    v = (planeCode == 18 || planeCode == 19) ? WordZ : WordY;
    return 0;
}

// G68 or G68.2 (G68.1 and other tenths are not a rotation in force).
bool isRotationInForce(int code)
{
    return gCodeBase(code) == kRotationDefine && (gCodeTenths(code) == 0 || gCodeTenths(code) == 2);
}

double givenWord(const BlockStatementStruct &statement, int word)
{
    return statement.given(word) ? statement.word(word) : 0.0;
}

}  // namespace

int TrackClass::applyRotation(BlockStatementStruct &statement)
{
    const int g = statement.groupCodes[GroupRotation];
    if (g == kGCode68_2) {
        if (statement.groupCodes[GroupNonModal] == kGCode53_1 || !rotationPending)
            return defineRotation(statement);
        return activateTiltedPlane(statement);
    }
    if (g == kRotationDefine)
        return defineRotation(statement);
    if (g != kRotationCancel)
        return 0;
    if (isRotationInForce(statement.previousGroupCodes[GroupRotation]))
        return cancelRotation(statement);
    tiltActive = false;
    return 0;
}

int TrackClass::defineRotation(BlockStatementStruct &statement)
{
    if (statement.previousGroupCodes[GroupRotation] != kRotationCancel)
        return 0;
    const int flushed = flushSmallSegments(true);
    if (flushed != 0)
        return flushed;
    double *angles = currentBlock.rotationVector;
    double *centre = currentBlock.rotationVector + 3;
    if (statement.groupCodes[GroupRotation] == kGCode68_2) {
        for (int i = 0; i < 3; ++i)
            centre[i] = givenWord(statement, WordX + i) * unitFactor;
        if (statement.given(WordI) || statement.given(WordJ) || statement.given(WordK)) {
            for (int i = 0; i < 3; ++i)
                angles[i] = givenWord(statement, WordI + i);
        } else {
            anglesFromRotaryAxes(statement);
        }
        rotationPending = true;
        return kBlockComplete;
    }
    int u = 0, v = 0;
    planeCodeAxes(statement.groupCodes[GroupPlane], u, v);
    double inPlane[2];
    const int axes[2] = {u, v};
    for (int k = 0; k < 2; ++k) {
        const int axis = axes[k];
        inPlane[k] = (statement.given(axis) ? statement.word(axis) : statement.modalWord(axis)) * unitFactor;
        // The centre words do not move the axis.
        statement.words[axis] = statement.modalWords[axis];
    }
    centre[0] = inPlane[0];
    centre[1] = inPlane[1];
    centre[2] = 0.0;
    angles[0] = givenWord(statement, WordR);
    angles[1] = 0.0;
    angles[2] = 0.0;
    rotationPending = true;
    tiltActive = false;
    return kBlockComplete;
}

// G68.2 without I, J, K: the plane follows the rotary axes where they stand.
void TrackClass::anglesFromRotaryAxes(BlockStatementStruct &statement)
{
    const int config = rotaryAxisConfigSetting.toInt();
    const Matrix4f orientation =
        rotaryAxesOrientation(config, machinePosition[3], machinePosition[4], machinePosition[5]);
    double *angles = currentBlock.rotationVector;
    decomposeEulerZXZ(orientation, angles);
    if (!rotaryConfigWritesIjk(config))
        return;
    for (int i = 0; i < 3; ++i) {
        statement.words[WordI + i] = angles[i];
        statement.wordGiven[WordI + i] = 1;
    }
}

int TrackClass::activateTiltedPlane(const BlockStatementStruct &statement)
{
    const int flushed = flushSmallSegments(true);
    if (flushed != 0)
        return flushed;
    tiltActive = true;
    reloadWorkOffset(statement);
    const double tool[6] = {toolOffset[0], toolOffset[1], toolOffset[2], toolOffset[3], toolOffset[4], toolOffset[5]};
    resyncWithCurrentBlock(true, tool, 1);
    transformMachinePosition(true, false, currentBlock.blockPosition);
    return 0;
}

int TrackClass::cancelRotation(const BlockStatementStruct &statement)
{
    const int flushed = flushSmallSegments(true);
    if (flushed != 0)
        return flushed;
    reloadWorkOffset(statement);
    double programPoint[6];
    transformMachinePosition(false, false, programPoint,
                             statement.previousGroupCodes[GroupRotation] == kRotationDefine);
    const double tool[6] = {toolOffset[0], toolOffset[1], toolOffset[2], toolOffset[3], toolOffset[4], toolOffset[5]};
    resyncWithCurrentBlock(false, tool, 1);
    for (double &value : currentBlock.rotationVector)
        value = 0.0;
    tiltActive = false;
    return kBlockComplete;
}

void TrackClass::transformMachinePosition(bool inverse, bool withLocal, double programPoint[6], bool aboutCentre)
{
    const PARSEBLOCK block = currentBlock;
    const double *angles = block.rotationVector;
    const double *centre = block.rotationVector + 3;
    double point[6];
    if (withLocal)
        machineToProgram(machinePosition, point, block);
    else
        machineToProgramBase(machinePosition, point, block);
    if (aboutCentre && !inverse)
        mapAboutRotationCentre(angles, centre, point);
    else
        mapThroughRotationFrame(angles, centre, inverse, point);
    for (int i = 0; i < 6; ++i)
        programPoint[i] = point[i];
    if (withLocal)
        programToMachine(point, machinePosition, block);
    else
        programToMachineBase(point, machinePosition, block);
}

void TrackClass::reloadWorkOffset(const BlockStatementStruct &statement)
{
    const int code = statement.groupCodes[GroupWorkOffset];
    const int index = (code >= 55 && code <= 59) ? code - 53 : 1;
    for (int i = 0; i < 6; ++i)
        workOffset[i] = workOffsetTable[index].valueAt(i);
}

void TrackClass::resyncWithCurrentBlock(bool rtcpOrTilt, const double toolVector[6], int changed)
{
    resyncPosition(rtcpOrTilt, toolVector, changed, currentBlock.lengthCompCode, currentBlock.lengthCompNumber,
                   currentBlock.plane);
}

int TrackClass::applyMirror(const BlockStatementStruct &statement)
{
    const int g = statement.groupCodes[GroupMirror];
    if (g == statement.previousGroupCodes[GroupMirror])
        return 0;
    const int flushed = flushSmallSegments(true);
    if (flushed != 0)
        return flushed;
    reloadWorkOffset(statement);
    const double tool[6] = {toolOffset[0], toolOffset[1], toolOffset[2], toolOffset[3], toolOffset[4], toolOffset[5]};
    resyncWithCurrentBlock(true, tool, 1);
    mirrorUpdated = true;
    if (g != kMirrorOn) {
        mirrorMode = 0;
        return kBlockComplete;
    }
    const bool xGiven = statement.given(WordX);
    const bool yGiven = statement.given(WordY);
    double point[6] = {givenWord(statement, WordX) * unitFactor, givenWord(statement, WordY) * unitFactor, 0, 0, 0, 0};
    const PARSEBLOCK block = currentBlock;
    programToMachine(point, point, block);
    if (xGiven)
        mirrorPoint[0] = point[0];
    if (yGiven)
        mirrorPoint[1] = point[1];
    mirrorMode = xGiven ? (yGiven ? 1 : 2) : (yGiven ? 3 : 0);
    return kBlockComplete;
}
