// The block executor: one program block through the modal steps, the release of its moves
// and their planning.
//
//   frame steps      units, rotation, tool length, G92 / work offset, mirror, G90/G91, G15/G16
//   motion steps     modal codes, positions, probing, motion word, machine position,
//                    cutter-radius state, M codes
//   emission         blockMoves -> outputMoves with cutter-radius compensation
//   release loop     tool offsets, resume start point, converted lines
//   finishing        transformation, surface hook, small-segment buffer
//
// A step that consumes the block (-1) skips the remaining steps: the block goes straight to
// the emission when the step appended moves, else it ends with -1 and nothing planned.
#include "interp/motion/trackclass.h"
#include "param/paramnumbers.h"

#include "interp/motion/smallsegments.h"

#include <algorithm>
#include <iterator>
#include <mutex>

namespace {


}  // namespace

// The frame shifts kept for this block are dropped on every way out.
class BlockFrameShiftsScope {
public:
    // A work offset read by a statement that was no block is not this block's.
    explicit BlockFrameShiftsScope(TrackClass &owner) : track(owner) { track.blockFrameShifts.workOffsetIndex = -1; }
    ~BlockFrameShiftsScope()
    {
        TrackClass::FrameShifts &kept = track.blockFrameShifts;
        kept.valid = kept.ofBlock = false;
        kept.workOffsetIndex = -1;
        track.blockDefaultFeedSelect = -1;
    }
    BlockFrameShiftsScope(const BlockFrameShiftsScope &) = delete;
    BlockFrameShiftsScope &operator=(const BlockFrameShiftsScope &) = delete;

private:
    TrackClass &track;
};

int TrackClass::executeBlock(BlockStatementStruct &statement, qint32 line, qint64 filePosition)
{
    const BlockFrameShiftsScope shiftsScope(*this);
    int answer = 0;
    StepFlow flow = runFrameSteps(statement, answer);
    if (flow == StepFlow::GoOn)
        flow = runMotionSteps(statement, line, filePosition, answer);
    if (flow == StepFlow::Answer)
        return answer;

    const int emitted = emitMotion();
    if (emitted != 0)
        return emitted;
    BlockOutputSwitches switches;
    readBlockOutputSwitches(switches);
    if (releaseOutputMoves(switches))
        return 0;
    return finishBlock(statement, switches);
}

// A -1 ends the steps: with moves appended by that step the block is emitted, else it is done.
TrackClass::StepFlow TrackClass::afterStep(int stepResult, int movesBefore, int &answer) const
{
    if (stepResult == 0)
        return StepFlow::GoOn;
    if (stepResult == kBlockComplete && blockMoves.size() > movesBefore)
        return StepFlow::Emit;
    answer = stepResult;
    return StepFlow::Answer;
}

// Steps 1 to 6. A mirror change ends the block with 0 before the modes are touched.
TrackClass::StepFlow TrackClass::runFrameSteps(BlockStatementStruct &statement, int &answer)
{
    answer = applyUnitsForBlock(statement);
    if (answer == 0)
        answer = applyRotation(statement);
    if (answer == 0)
        answer = applyToolCompensation(statement);
    if (answer != 0)
        return StepFlow::Answer;

    const int movesBefore = blockMoves.size();
    const StepFlow preset = afterStep(applyPositionPreset(statement), movesBefore, answer);
    if (preset != StepFlow::GoOn)
        return preset;

    const int mirror = applyMirror(statement);
    if (mirror != 0) {
        answer = mirror == kBlockComplete ? 0 : mirror;
        return StepFlow::Answer;
    }
    setDistanceAndPolarModes(statement);
    return StepFlow::GoOn;
}

// Codes other than 90/91 and 15/16 leave the modes as they are.
void TrackClass::setDistanceAndPolarModes(const BlockStatementStruct &statement)
{
    const int distance = statement.groupCodes[GroupDistance];
    if (distance == 90 || distance == 91)
        absoluteMode = distance == 90;
    const int polar = statement.groupCodes[GroupPolar];
    if (polar == 15 || polar == 16)
        polarMode = polar == 16;
}

// Steps 7 to 14. The position update and the block target run only after the modal codes.
TrackClass::StepFlow TrackClass::runMotionSteps(BlockStatementStruct &statement, qint32 line, qint64 filePosition,
                                                int &answer)
{
    int movesBefore = blockMoves.size();
    StepFlow flow = afterStep(applyModalCodes(statement, line, filePosition), movesBefore, answer);
    if (flow != StepFlow::GoOn)
        return flow;
    updateProgramPositionForBlock();
    polarToCartesian(statement);

    movesBefore = blockMoves.size();
    flow = afterStep(probeMove(statement), movesBefore, answer);
    if (flow != StepFlow::GoOn)
        return flow;

    answer = buildMotionMove(statement);
    if (answer == kBlockComplete)
        answer = 0;
    if (answer == 0)
        answer = syncMachinePositionFromMoves();
    if (answer == 0)
        answer = updateRadiusCompensation(statement);
    if (answer == 0)
        answer = addMCodeMoves(statement);
    return answer == 0 ? StepFlow::Emit : StepFlow::Answer;
}

// Steps 18 to 20: transformation, the surface hook, planning.
int TrackClass::finishBlock(const BlockStatementStruct &statement, const BlockOutputSwitches &switches)
{
    const int finished = finishOutputMoves(statement, switches);
    if (finished != 0)
        return finished;
    if (switches.surfaceAdaptation) {
        const int adapted = adaptMovesToSurface(outputMoves);
        if (adapted != 0)
            return adapted;
    }
    return addLinearMove(outputMoves.size(), outputMoves.data(), switches.planning);
}

// Every released move carries the tool offsets in force; converted lines are collected here
// because the later passes change the positions.
bool TrackClass::releaseOutputMoves(const BlockOutputSwitches &switches)
{
    // The resume switch is cleared by the first path move.
    bool resume = switches.resume;
    const double *toolOffsets = heldFrameTerms.toolCoordinates;
    for (OutputMoveStruct &move : outputMoves) {
        std::copy(toolOffsets, toolOffsets + kBlockAxisCount, std::begin(move.block.axisOffset));
        if (switches.resumeStart && resume && move.isPathMove()) {
            applyResumeStartPoint(move);
            resume = false;
        }
        if (!switches.mdi && switches.conversion)
            appendConvertedLines(move);
    }
    return !switches.mdi && switches.conversion;
}

// A resumed run starts its first path move at the programmed position of the pause, so the
// move runs from where the machine was stopped. Non-motion moves before it stay as they are.
void TrackClass::applyResumeStartPoint(OutputMoveStruct &move)
{
    if (!move.isPathMove() || !motionSetting(kResumeStartPointItem).toBool() || !runFlagOn(RunFlagResume))
        return;
    const ParamItemList pausePosition(kCoordinatesParam, kPausePositionItem);
    double program[6];
    for (int i = 0; i < 6; ++i)
        program[i] = pausePosition.valueAt(i);
    double machine[6];
    programToMachine(program, machine, move.block);
    // The three-point arc keeps X..C order.
    const bool axisOrder = move.moveKind == MoveArc && move.motionCode == ArcThreePoint;
    int order[6];
    planeAxisOrder(move.planeIndex, order);
    for (int k = 0; k < kMovePositionCount; ++k)
        move.startPosition[k] = machine[axisOrder ? k : order[k]];
    setRunFlag(RunFlagResume, false);
}
