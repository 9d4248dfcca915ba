// Overrides of the machine interpreter that other parts of it supply. Until they exist each
// one says so once in the log and returns its failure value: a segment sender asks for the
// segment again, a variable access is refused, a remote call or dialog stops the program.
#include "machine/vorn1system.h"

#include "interp/language/languageconstants.h"
#include "platform/notbuilt.h"

using gcode::ErrorVariableRefused;
using gcode::ResultStopped;
using machine::kControllerStateUnknown;
using machine::kSenderUnavailable;


QVariant VORN1System::widgetFunc(const QString &, const QString &, const QString &, const QVariant &)
{
    VORNV_NOT_BUILT(QVariant());
}
int VORN1System::callRemoteParser(const QVariantList &) { VORNV_NOT_BUILT(ResultStopped); }
int VORN1System::setRemoteParam(const QVariantList &) { VORNV_NOT_BUILT(ResultStopped); }
QVariant VORN1System::getRemoteParam(const QVariantList &) { VORNV_NOT_BUILT(QVariant()); }
int VORN1System::showDialog(const QString &) { VORNV_NOT_BUILT(ResultStopped); }

void VORN1System::acknowledgeEvent() { VORNV_NOT_BUILT(); }
// In simulation the run control's own check applies; the controller's events are still to come.
bool VORN1System::checkRunState()
{
    if (isSimulating())
        return GExecute::checkRunState();
    VORNV_NOT_BUILT(false);
}
void VORN1System::beforeProgramRun() { VORNV_NOT_BUILT(); }
void VORN1System::afterProgramRun() { VORNV_NOT_BUILT(); }
// Simulation and an absent controller have nothing in motion; otherwise the controller's
// busy bit decides. The status refresh clears the planner's sync flag only when this holds.
bool VORN1System::isMachineIdle()
{
    return isSimulating() || !isOnline() || (cardStatusBits.load() & (1u << machine::kCardBusyBit)) == 0;
}
int VORN1System::controllerState() { VORNV_NOT_BUILT(kControllerStateUnknown); }
int VORN1System::sendBlockMarker(PARSELIST *) { VORNV_NOT_BUILT(kSenderUnavailable); }
int VORN1System::sendSyncOutput(PARSELIST *) { VORNV_NOT_BUILT(kSenderUnavailable); }
int VORN1System::sendSyncOutputRepeat(PARSELIST *) { VORNV_NOT_BUILT(kSenderUnavailable); }
int VORN1System::sendDirectPositioning(PARSELIST *, double[7]) { VORNV_NOT_BUILT(kSenderUnavailable); }
int VORN1System::sendProbeMove(PARSELIST *, double[7]) { VORNV_NOT_BUILT(kSenderUnavailable); }
int VORN1System::sendHoming(PARSELIST *) { VORNV_NOT_BUILT(kSenderUnavailable); }
int VORN1System::sendDwellOrStop(PARSELIST *) { VORNV_NOT_BUILT(kSenderUnavailable); }
int VORN1System::sendAuxActions(PARSELIST *) { VORNV_NOT_BUILT(kSenderUnavailable); }
// One implementation serves the three kinds of frame segment.
int VORN1System::sendWorkOffsetSegment(PARSELIST *) { VORNV_NOT_BUILT(kSenderUnavailable); }
int VORN1System::sendToolSegment(PARSELIST *segment) { return sendWorkOffsetSegment(segment); }
int VORN1System::sendShiftSegment(PARSELIST *segment) { return sendWorkOffsetSegment(segment); }

void VORN1System::sendInterpolatedPoint(double[7], PARSELIST *) { VORNV_NOT_BUILT(); }
void VORN1System::resetMotionBatch() { VORNV_NOT_BUILT(); }
void VORN1System::flushMotionBatch(bool) { VORNV_NOT_BUILT(); }
void VORN1System::setOutputBits(int, int, int) { VORNV_NOT_BUILT(); }
double VORN1System::setSpindle(int, double) { VORNV_NOT_BUILT(0.0); }
double VORN1System::setCoolant(bool) { VORNV_NOT_BUILT(0.0); }
double VORN1System::setLubrication(bool) { VORNV_NOT_BUILT(0.0); }


int VORN1System::queueIoCommand(int, int, int) { VORNV_NOT_BUILT(ErrorVariableRefused); }
int VORN1System::queueIoRepeatCommand(int, int, int, int, int) { VORNV_NOT_BUILT(ErrorVariableRefused); }
