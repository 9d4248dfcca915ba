// Frame steps of the block executor: G43/G44/G43.4 tool-length compensation with G49, the
// G92 preset and the change of the G54 to G59 coordinate system. A change appends a move
// record (kind 17 or 18) so that the controller switches frames in step with the motion.
#include "interp/motion/eulerangles.h"
#include "interp/motion/trackclass.h"
#include "interp/motion/trackclass_constants.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <iterator>
#include <mutex>

namespace {

constexpr int kPresetCode = 92;
constexpr int kRtcpTenths = 4;  // G43.4

int workOffsetIndexOf(const BlockStatementStruct &statement)
{
    const int code = statement.groupCodes[GroupWorkOffset];
    return (code >= 55 && code <= 59) ? code - 53 : 1;
}

// The H word truncated; a value no int can hold selects no tool.
int hNumberOf(const BlockStatementStruct &statement, int inForce)
{
    if (!statement.given(WordH))
        return inForce;
    const double h = std::trunc(statement.word(WordH));
    if (!std::isfinite(h) || h < double(INT_MIN) || h > double(INT_MAX))
        return 0;
    return int(h);
}

}  // namespace

void TrackClass::prepareFrameMove(BlockMoveStruct &move, int kind, const BlockStatementStruct &statement) const
{
    move.moveKind = kind;
    move.planeIndex = planeIndexOfCode(statement.groupCodes[GroupPlane]);
    move.block = currentBlock;
    for (int i = 0; i < 6; ++i)
        move.block.blockPosition[i] = programPosition[i];
    move.block.displayLine = move.block.line;
    stampCutterCompensation(move, statement);
}

int TrackClass::applyToolCompensation(const BlockStatementStruct &statement)
{
    const int code = statement.groupCodes[GroupToolLength];
    const int previousCode = statement.previousGroupCodes[GroupToolLength];
    int h = hNumberOf(statement, currentBlock.lengthCompNumber);
    double oldTool[6];
    for (int i = 0; i < 6; ++i)
        oldTool[i] = toolOffset[i];

    const int base = gCodeBase(code);
    if (base == kLengthCompPositive || base == kLengthCompNegative) {
        toolOffset[0] = toolOffset[1] = toolOffset[2] = 0.0;
        // The G44 sign is already in the vector: it is applied once, here.
        if (h > 0 && h <= toolCount())
            toolLengthOffset(code, h, toolOffset);
        else
            h = 0;
    } else {
        for (double &value : toolOffset)
            value = 0.0;
        h = 0;
    }
    if (h == currentBlock.lengthCompNumber && code == previousCode)
        return 0;

    BlockMoveStruct move;
    prepareFrameMove(move, SegmentToolLength, statement);
    currentBlock.plane = move.block.plane = move.planeIndex;
    currentBlock.lengthCompCode = move.block.lengthCompCode = code;
    const int flushed = flushSmallSegments(true);
    if (flushed != 0)
        return flushed;
    currentBlock.lengthCompNumber = move.block.lengthCompNumber = h;

    int changed = 0;
    const bool rtcpNow = gCodeTenths(code) == kRtcpTenths;
    const bool rtcpBefore = gCodeTenths(previousCode) == kRtcpTenths;
    if (rtcpNow != rtcpBefore) {
        rtcpSetting.store(QVariant(rtcpNow));
        changed = 1;
    }

    if (tiltActive) {
        // Leave the tilted frame with the old vector, resync, and enter it with the new one.
        double newTool[6];
        for (int i = 0; i < 6; ++i)
            newTool[i] = toolOffset[i];
        reloadWorkOffset(statement);
        double programPoint[6];
        transformMachinePosition(false, true, programPoint);
        resyncPosition(false, newTool, 1, code, h, currentBlock.plane);
        resyncPosition(true, newTool, 1, code, h, currentBlock.plane);
        transformMachinePosition(true, true, currentBlock.blockPosition);
    } else {
        reloadWorkOffset(statement);
        resyncPosition(rtcpSetting.toBool(), oldTool, changed, code, h, currentBlock.plane);
    }

    fillMoveAtPosition(move, statement);
    blockMoves.append(move);
    return 0;
}

int TrackClass::applyPositionPreset(const BlockStatementStruct &statement)
{
    const int k = workOffsetIndexOf(statement);
    const bool preset = statement.groupCodes[GroupNonModal] == kPresetCode;
    if (preset) {
        // A preset goes ahead whatever the flush returned: the operator asked for it.
        flushSmallSegments(true);
        double old[6];
        for (int i = 0; i < 6; ++i)
            old[i] = workOffset[i] = workOffsetTable[k].valueAt(i);
        presetWorkOffset(statement);
        for (int i = 0; i < 6; ++i)
            workOffsetTable[0].at(i).store(QVariant(old[i] - workOffsetTable[k].valueAt(i)));
    }
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        workOffsetTable[k].valuesLocked(workOffset, 6);
    }
    blockFrameShifts.workOffsetIndex = k;
    std::copy(std::begin(workOffset), std::end(workOffset), std::begin(blockFrameShifts.work));
    if (k == currentBlock.workOffsetIndex && !preset)
        return 0;

    BlockMoveStruct move;
    prepareFrameMove(move, SegmentWorkOffset, statement);
    currentBlock.workOffsetIndex = move.block.workOffsetIndex = k;
    fillMoveAtPosition(move, statement);
    updateProgramPosition();
    for (int i = 0; i < 6; ++i)
        move.block.blockPosition[i] = programPosition[i];
    blockMoves.append(move);
    return preset ? kBlockComplete : 0;
}
