// Defaults of the run control's hooks: no machine traffic, senders report "handled". The run
// operations of the later run-control parts are not in the program yet; each says so once in
// the log and returns its failure value.
#include "interp/language/gexecute.h"

#include "param/systemparam.h"
#include "interp/language/languageconstants.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"

void GExecute::updateLayoutStatistics(const PARSELIST *) {}
void GExecute::updateTrackView() {}
double GExecute::swingArmLength() { return 0.0; }
double GExecute::rotaryTableOffset(int) { return 0.0; }
// The array is a copy made by simulateInterpolationStep, period in seconds first and then six axis
// increments, so writing to it leaves interpolationStep unchanged.
void GExecute::onInterpolationTime(const double[7]) {}
void GExecute::beforeProgramRun() {}
void GExecute::afterProgramRun() {}
bool GExecute::isMachineIdle() { return true; }
int GExecute::controllerState() { return 0; }
void GExecute::saveLayoutInfo() {}

// Stores one flag per axis, true for a nonzero direction, so 1 and -1 both give true. A null
// segment leaves the earlier flags in place.
void GExecute::setAxisDirections(const PARSELIST *segment)
{
    if (!segment)
        return;
    // Held over the whole loop, so a reader under the same mutex never sees flags of two segments
    // mixed.
    std::lock_guard<std::mutex> lock(paramMutex);
    for (int axis = 0; axis < kBlockAxisCount; ++axis)
        paramHandleStoreLocked(ParamHandle(kAxisDirectionParam, axis),
                               QVariant(segment->axisDirection[axis] != 0));
}

// Receives interpolationStep itself. interpolateSegment only adds to it, so a body that sends must
// subtract what it sent and leave the remainder.
void GExecute::sendInterpolatedPoint(double[7], PARSELIST *) {}
// Zero lets consumeChain mark the segment as sent and move on; any other value keeps it under the
// cursor for the next poll.
int GExecute::sendBlockMarker(PARSELIST *) { return 0; }
// dispatchSegment does not flush before the two synchronised outputs, so points batched earlier
// may still be pending here.
int GExecute::sendSyncOutput(PARSELIST *) { return 0; }
int GExecute::sendSyncOutputRepeat(PARSELIST *) { return 0; }
int GExecute::sendDirectPositioning(PARSELIST *, double[7]) { return 0; }
int GExecute::sendProbeMove(PARSELIST *, double[7]) { return 0; }
int GExecute::sendHoming(PARSELIST *) { return 0; }
int GExecute::sendDwellOrStop(PARSELIST *) { return 0; }
int GExecute::sendAuxActions(PARSELIST *) { return 0; }
int GExecute::sendOtherSegment(PARSELIST *) { return 0; }
int GExecute::sendWorkOffsetSegment(PARSELIST *) { return 0; }
int GExecute::sendToolSegment(PARSELIST *) { return 0; }
int GExecute::sendShiftSegment(PARSELIST *) { return 0; }
void GExecute::resetRepeatLimit() { repeatLimit = gcode::kDriverRepeatLimit; }
double GExecute::setSpindle(int, double) { return 0.0; }
double GExecute::setCoolant(bool) { return 0.0; }
double GExecute::setLubrication(bool) { return 0.0; }
void GExecute::onRunStart() {}
void GExecute::onSimulationStart() {}
void GExecute::onHomeProgram() {}
void GExecute::onGotoZProgram() {}
void GExecute::onProbeProgram() {}
void GExecute::onAutoMeasureProgram() {}
void GExecute::onOtherProgram() {}
void GExecute::onRunLoopPass() {}
void GExecute::requestPause() { setRunFlag(kPauseRequestItem, true); }
void GExecute::requestReset() { setRunFlag(kResetRequestItem, true); }
void GExecute::restoreBreakContext(const PARSELIST &) {}
void GExecute::restoreBreakPosition() {}
void GExecute::setOutputBits(int, int, int) {}
void GExecute::onStatusRefresh() {}
void GExecute::resetMotionBatch() {}
// Called before most senders, when a chain ends and while waiting for an unready segment, so it
// must tolerate an empty batch.
void GExecute::flushMotionBatch(bool) {}

void GExecute::syncMachinePosition(bool) {}
void GExecute::updatePositionVariables(bool, int, int, int, int) {}
