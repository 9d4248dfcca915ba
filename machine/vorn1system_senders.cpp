// Segment senders that need the controller at rest or an answer: direct positioning, probing,
// homing, dwells and programmed stops, spindle/coolant/lubrication actions and the frame
// markers; the framing of a run, the idle test and the controller's events.
//
// A synchronous request runs from its marker to opcode 20:
//   fresh status -> at rest -> marker -> directions (21) -> request (34/32) -> reply
//   -> end of motion -> axis events -> opcode 20 (the controller's queue restarts)
// A sender returns 0 when the segment is done, 1 to stop the consumer on it.
#include "machine/vorn1system.h"

#include "interp/language/languageconstants.h"
#include "machine/commandpacket.h"
#include "machine/machineparams.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"

#include <QElapsedTimer>
#include <QtEndian>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

using namespace motionitems;
using gcode::kCoolantOnCode;
using gcode::kDefaultSpindleSpeedItem;
using gcode::kLubricationOnCode;
using gcode::kSpindleSpeedSourceItem;

namespace {

// Done lets a sender go on. The three ends listed here make it return 1, so the consumer stops on
// the segment.
bool stopsSender(VORN1System::WaitEnd end)
{
    return end == VORN1System::WaitEnd::Stopped || end == VORN1System::WaitEnd::TimedOut
           || end == VORN1System::WaitEnd::Event;
}

// The fraction is cut toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN, infinity and values too
// large for an int give 0, because converting them to int would be undefined.
int intWord(const PARSEBLOCK &block, int word)
{
    const double v = block.words[word].toDouble();
    return std::isfinite(v) && std::abs(v) < 2147483647.0 ? int(std::trunc(v)) : 0;
}

// The bytes go out least significant first on any host, so 1.0 is sent as 00 00 80 3F.
void appendFloat(QByteArray &out, float v)
{
    quint32 raw;
    std::memcpy(&raw, &v, sizeof raw);
    char le[4];
    qToLittleEndian(raw, le);
    out.append(le, 4);
}

} // namespace

// Turns the segment's move plus the distance carried in step into pulses. The input is indexed by
// axis, with step shifted by one, but the result is indexed by controller channel.
void VORN1System::synchronousPulses(const PARSELIST *segment, double step[7], qint32 pulses[machine::kAxisCount])
{
    double gear[machine::kAxisCount];
    machineParamDoubles(kGearRatioParam, 0, machine::kAxisCount, gear);
    for (int c = 0; c < machine::kAxisCount; ++c)
        pulses[c] = 0;
    for (int axis = 0; axis < machine::kAxisCount; ++axis) {
        const int channel = physicalChannel(axis);
        // An axis without a channel sends nothing and keeps its carried distance in step.
        if (channel < 0)
            continue;
        // With 0.002 carried and a delta of 1.0, the axis converts 1.002. The carry is then
        // cleared so that the next segment does not send it again.
        pulses[channel] = pulsesOf(step[axis + 1] + segment->axisDelta[axis], gear[axis]);
        step[axis + 1] = 0.0;
    }
}

// Sends the move as one request of pulse counts per channel and stays here until the axes have
// stopped and their event words have been read.
int VORN1System::sendDirectPositioning(PARSELIST *segment, double step[7])
{
    // The event word is tested separately from the waits, so an event still pending stops the
    // sender before step is consumed or anything is sent.
    if (stopsSender(waitForFreshStatus(machine::kStatusPollMs)) || stopsSender(waitForIdle())
        || cardEventWord.load() != 0)
        return 1;
    qint32 pulses[machine::kAxisCount];
    synchronousPulses(segment, step, pulses);
    // With no pulses there is no motion end to wait for, so the marker alone stands for the
    // segment.
    if (std::all_of(pulses, pulses + machine::kAxisCount, [](qint32 p) { return p == 0; }))
        return sendBlockMarker(segment);
    // Old axis events are cleared before the request, so the bits read after the motion belong to
    // this move. The upper half of axisMap leads from channel to axis, and a value out of range
    // means the channel has no axis.
    for (int channel = 0; channel < machine::kAxisCount; ++channel) {
        const int axis = axisMap[machine::kAxisCount + channel].load();
        if (axis >= 0 && axis < machine::kAxisCount)
            axisEventWords[axis] = 0;
    }
    if (sendBlockMarker(segment) != 0)
        return 1;
    sendAxisDirections(machine::kDirectionsBeforeMove);
    CommandPacket request(machine::kOpDirectPositioning);
    for (qint32 p : pulses)
        request.i32(p);
    // The motion wait starts only once the request has been answered; a failed request returns at
    // once.
    if (stopsSender(requestAndWaitForReply(request.data())) || stopsSender(waitForMotionEnd(pulses)))
        return 1;
    for (int channel = 0; channel < machine::kAxisCount; ++channel) {
        const int axis = axisMap[machine::kAxisCount + channel].load();
        if (pulses[channel] == 0 || axis < 0 || axis >= machine::kAxisCount)
            continue;
        // The word is loaded once so that both tests judge the same bits. Pause is tested first:
        // an axis with the pause bit and another bit set pauses the run, and only other bits alone
        // terminate it. The first channel with an event decides.
        const quint16 events = axisEventWords[axis].load();
        if (events & machine::kAxisPauseEventBit) {
            setRunFlag(kPauseItem, true);
            return 1;
        }
        if (events != 0) {
            setRunFlag(kRunTerminatedItem, true);
            return 1;
        }
    }
    // Reached only after a move without events; the returns above leave the controller's queue as
    // it is.
    sendCommand20();
    return 0;
}

// The 51-byte body of opcode 19.
static QByteArray probeMoveBody(const PARSELIST *segment, const qint32 pulses[6], int dominant, int dominantAxis,
                                double maxSpeed)
{
    const PARSEBLOCK &block = segment->block;
    // The opcode 0 is only a placeholder that lets the packet class write the integers; mid(1)
    // drops its byte again. What remains is 2 + 4 + 24 + 1 = 31 bytes, and the five floats bring
    // it to 51.
    CommandPacket body(0);
    body.i16(dominant).i32(segment->id);
    for (int c = 0; c < 6; ++c)
        body.i32(pulses[c]);
    // L, K and Q set bits 0 to 2 when their whole part is not zero, so 0.5 counts as off.
    int flags = (intWord(block, WordL) != 0 ? 1 : 0) | (intWord(block, WordK) != 0 ? 2 : 0)
                | (intWord(block, WordQ) != 0 ? 4 : 0);
    // P fills bits 3 to 7, which leaves room for 0 to 31. P3 with L1 gives 24 + 1 = 25, while P33
    // wraps to the same bits as P1.
    flags |= (intWord(block, WordP) << 3) & 0xF8;
    body.u8(flags);
    // Path values are scaled to the dominant axis: a feed of 600 with a direction of -0.5 is sent
    // as 300. Without a dominant axis these fields are 0. The entry velocity goes out unscaled,
    // and the acceleration fills two fields.
    const double direction = dominantAxis >= 0 ? segment->startDirection[dominantAxis] : 0.0;
    QByteArray out = body.data().mid(1);
    appendFloat(out, float(segment->entryVelocity));
    appendFloat(out, float(std::abs(segment->feed * direction)));
    appendFloat(out, float(std::abs(maxSpeed * direction)));
    appendFloat(out, float(std::abs(segment->acceleration * direction)));
    appendFloat(out, float(std::abs(segment->acceleration * direction)));
    return out;
}

int VORN1System::sendProbeMove(PARSELIST *segment, double step[7])
{
    qint32 pulses[machine::kAxisCount];
    synchronousPulses(segment, step, pulses);
    int dominant = 0;
    // The channel with the most pulses leads the move, and on a tie the lower channel stays: 100,
    // -300, 300 picks channel 1. The 64-bit values keep abs defined for the smallest 32-bit
    // number.
    for (int c = 1; c < machine::kAxisCount; ++c) {
        if (std::abs(qint64(pulses[c])) > std::abs(qint64(pulses[dominant])))
            dominant = c;
    }
    // If the largest count is 0, all are, and only the marker is sent.
    if (pulses[dominant] == 0)
        return sendBlockMarker(segment);
    const int dominantAxis = axisMap[machine::kAxisCount + dominant].load();
    const QByteArray body =
        probeMoveBody(segment, pulses, dominant, dominantAxis >= 0 && dominantAxis < machine::kAxisCount ? dominantAxis : -1,
                      machineParam(kMotionParam, machine::kMaxSpeedItem).toDouble());
    if (stopsSender(waitForFreshStatus(machine::kStatusPollMs)) || stopsSender(waitForIdle())
        || cardEventWord.load() != 0)
        return 1;
    emitPacket(CommandPacket(machine::kOpProbeMove).raw(body).data());
    // The status must be newer than the request, since an earlier one could still show the machine
    // at rest.
    if (stopsSender(waitForFreshStatus(machine::kStatusPollMs)) || stopsSender(waitForIdle())
        || cardEventWord.load() != 0)
        return 1;
    // A probing move can end before its programmed target, so the position is synchronised
    // afterwards.
    syncMachinePosition(machineParam(kMotionParam, ::kRtcpOnItem).toBool());
    return 0;
}

int VORN1System::sendHoming(PARSELIST *segment)
{
    if (stopsSender(waitForFreshStatus(machine::kStatusPollMs)) || stopsSender(waitForIdle()))
        return 1;
    if (sendBlockMarker(segment) != 0)
        return 1;
    sendAxisDirections(machine::kDirectionsBeforeMove);
    bool homed[machine::kAxisCount] = {};
    int mask = 0;
    // An axis is homed when its word, cut to an integer, is 1. The mask counts channels while
    // homed counts axes: channels 0 and 2 give 1 + 4 = 5.
    for (int axis = 0; axis < machine::kAxisCount; ++axis) {
        const int channel = physicalChannel(axis);
        if (channel < 0 || intWord(segment->block, WordX + axis) != 1)
            continue;
        homed[axis] = true;
        mask |= 1 << channel;
    }
    if (stopsSender(requestAndWaitForReply(CommandPacket(machine::kOpHoming).u8(mask).data()))
        || stopsSender(waitForHomingEnd(homed)))
        return 1;
    const int statusGroup = controllerGroupNumber(machine::kCardStatusBaseItem);
    for (int axis = 0; axis < machine::kAxisCount; ++axis) {
        if (!homed[axis])
            continue;
        // The axes are judged in order, and the first one that failed or paused decides the run
        // state. The position sync and opcode 20 below need every homed axis to pass.
        const int state = machineParam(statusGroup, ::kCardAxisStateFirstItem + axis).toInt();
        if (state == machine::kHomingFailed) {
            setRunFlag(kRunTerminatedItem, true);
            return 1;
        }
        if (state == machine::kHomingPaused) {
            setRunFlag(kPauseItem, true);
            return 1;
        }
    }
    syncMachinePosition(machineParam(kMotionParam, ::kRtcpOnItem).toBool());
    sendCommand20();
    return 0;
}

// A negative P is a programmed stop: the segment is kept as the current one for the resume.
// The stored copy gets the resume's corrections; the queued segment stays as the refresh sees it.
int VORN1System::sendDwellOrStop(PARSELIST *segment)
{
    const double p = segment->block.words[WordP].toDouble();
    if (p >= 0.0 || std::isnan(p)) {
        // The dwell is in whole milliseconds: 1500.7 becomes 1500, NaN or infinity becomes 0, and
        // large values stop at the int limit.
        const double ms = std::isfinite(p) ? std::min(std::trunc(p), 2147483647.0) : 0.0;
        sendDwell(int(ms), segment->id);
        return 0;
    }
    // In MDI a programmed stop does nothing: no packet, no stored segment, no pause.
    if (runFlagOn(kMdiItem))
        return 0;
    PARSELIST stop = *segment;
    // The stored copy outlives its place in the queue, so it must not keep pointers to its
    // neighbours.
    stop.next = stop.prev = nullptr;
    // The resume starts on the line after the stop; without the step it would meet the same stop
    // again.
    stop.block.fileLine += 1;
    if (stop.block.subFile) {
        stop.block.gCodesBefore[GroupToolLength] = stop.block.lengthCompCode;
        stop.block.wordsBefore[WordH] = QVariant(stop.block.lengthCompNumber);
    }
    {
        std::lock_guard<std::mutex> lock(breakpointMutex);
        ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(stop));
    }
    // The pause is set after the segment has been stored, so whoever reacts to the flag finds the
    // segment in place. The return value stays 0 because the flag, not the sender, holds the run.
    setRunFlag(kPauseItem, true);
    scanLineRecord = segment->block.displayLine;
    scanPositionRecord = segment->block.displayPosition;
    return 0;
}

double VORN1System::spindleSpeedOf(const PARSELIST *segment)
{
    // When this item is set, the default speed replaces the S word even if the block has one.
    if (machineParam(kMotionParam, kSpindleSpeedSourceItem).toBool())
        return machineParam(kMotionParam, kDefaultSpindleSpeedItem).toDouble();
    return segment->block.words[WordS].toDouble();
}

int VORN1System::sendAuxActions(PARSELIST *segment)
{
    if (stopsSender(waitForFreshStatus(machine::kStatusPollMs)) || stopsSender(waitForIdle()))
        return 1;
    // Requests are taken before the action is sent, and each is cleared as it is turned into a run
    // state. If reset and pause are both waiting, only the reset is handled here and the pause
    // request stays set.
    if (runFlagOn(kResetRequestItem)) {
        setRunFlag(kResetRequestItem, false);
        setRunFlag(kRunTerminatedItem, true);
        if (runFlagOn(kRunRequestItem))
            setRunFlag(kPauseItem, true);
        return 1;
    }
    if (runFlagOn(kPauseRequestItem)) {
        setRunFlag(kPauseRequestItem, false);
        setRunFlag(kPauseItem, true);
        return 1;
    }
    double delay = 0.0;
    const PARSEBLOCK &block = segment->block;
    if (segment->segmentType == SegmentSpindle) {
        const int code = block.mCodes[MGroupSpindle];
        // Rigid tapping takes its speed straight from the S word, whatever speed source is
        // selected.
        if (code == machine::kRigidTapping) {
            delay = setSpindle(code, block.words[WordS].toDouble());
        } else if (code == machine::kNoSpindleCode) {
            // An S word without a spindle code repeats the current direction at the new speed, and
            // only while the spindle is commanded to turn.
            const int current = machineParam(kMotionStatusParam, machine::kSpindleCodeItem).toInt();
            if (current == machine::kSpindleStart || current == machine::kSpindleReverse)
                delay = setSpindle(current, spindleSpeedOf(segment));
        } else {
            delay = setSpindle(code, spindleSpeedOf(segment));
        }
    } else if (segment->segmentType == SegmentCoolant) {
        delay = setCoolant(block.mCodes[MGroupCoolant] == kCoolantOnCode);
    } else if (segment->segmentType == SegmentLubrication) {
        delay = setLubrication(block.mCodes[MGroupLubrication] == kLubricationOnCode);
    }
    // Neighbouring actions share one dwell of the longest delay: 2.0 s for the spindle followed by
    // 0.5 s for coolant stays 2.0 s.
    auxActionDelay = std::max(auxActionDelay, delay);
    if (runFlagOn(kRunTerminatedItem))
        return 1;  // the spindle never reported ready
    bool actionFollows = false;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        const PARSELIST *next = segment->next;
        // This relies on the spindle, coolant and lubrication types being adjacent in the enum.
        // The lock keeps the queue's link steady during the look ahead, and a segment not yet
        // ready counts as no action.
        if (next && next->ready.get())
            actionFollows = next->segmentType >= SegmentSpindle && next->segmentType <= SegmentLubrication;
    }
    // The dwell is left to the last action of the group, so auxActionDelay must survive this
    // return.
    if (actionFollows)
        return 0;
    // 2.0 s gives a dwell of 2000 ms. Below one millisecond the marker takes the place of the
    // dwell.
    const double ms = std::trunc(1000.0 * auxActionDelay);
    if (ms > 0.0)
        sendDwell(int(std::min(ms, 2147483647.0)), segment->id);
    else
        sendBlockMarker(segment);
    auxActionDelay = 0.0;
    return 0;
}

// Tool, work offset and shift segments: a marker keeps the controller's segment count in step.
int VORN1System::sendWorkOffsetSegment(PARSELIST *segment)
{
    return isOnline() ? sendBlockMarker(segment) : 1;
}
int VORN1System::sendToolSegment(PARSELIST *segment) { return sendWorkOffsetSegment(segment); }
int VORN1System::sendShiftSegment(PARSELIST *segment) { return sendWorkOffsetSegment(segment); }

// ---- Run framing, idle test and events --------------------------------------------------

void VORN1System::beforeProgramRun()
{
    if (machineParam(kSpindleParam, kSpindleCodeModeItem).toInt() == machine::kSpindleCodeModeBuiltIn)
        waitActionDelay(pendingActions);
    sendCommand20();
    sendCommand22();
}

// The controller finishes what it holds before the run is framed off; a controller that stops
// reporting, a stop of the threads, termination and pause end the wait early.
void VORN1System::afterProgramRun()
{
    QElapsedTimer sinceReport;
    sinceReport.start();
    quint32 seen = statusReportCount.load();
    while (cardStatusBits.load() & machine::kCardBusyBit) {
        if (!isOnline() || isSimulating() || waitInterruption() != WaitEnd::Done)
            break;
        // Each new report restarts the timer, so the limit measures silence and not the length of
        // the remaining motion.
        if (statusReportCount.load() != seen) {
            seen = statusReportCount.load();
            sinceReport.restart();
        }
        if (sinceReport.elapsed() > statusSilenceLimitMs.load()) {
            qWarning("VORN1System: the controller stopped reporting at the end of the run");
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(machine::kRunEndPollMs));
    }
    // This runs however the loop ended, so an event of the finished run is not taken for one of
    // the next.
    cardEventWord = 0;
    sendAxisDirections(machine::kDirectionsAtRunEnd);
    sendCommand22();
}

// The delays overlap, so the longest one counts and not the sum: 3 s for the spindle and 1.5 s for
// coolant wait 3 s. Spindle delays are left out when the spindle codes are macros.
void VORN1System::waitActionDelay(int flags)
{
    double seconds = 0.0;
    const bool builtInSpindle = !isSpindleCodeMacro();
    if ((flags & machine::kActionSpindleStart) && builtInSpindle)
        seconds = machineParam(kSpindleParam, machine::kSpindleStartDelayItem).toDouble();
    if ((flags & machine::kActionSpindleStop) && builtInSpindle)
        seconds = std::max(seconds, machineParam(kSpindleParam, machine::kSpindleStopDelayItem).toDouble());
    if (flags & machine::kActionCoolant)
        seconds = std::max(seconds, machineParam(::kCoolantParam, machine::kSwitchOnDelayItem).toDouble());
    if (flags & machine::kActionLubrication)
        seconds = std::max(seconds, machineParam(::kLubricationParam, machine::kSwitchOnDelayItem).toDouble());
    // Written as a negated comparison so that NaN also returns here.
    if (!(seconds > 0.0) || !std::isfinite(seconds))
        return;
    const auto until = std::chrono::steady_clock::now()
                       + std::chrono::microseconds(qint64(std::trunc(seconds * 1000.0 * 1000.0)));
    // Sleeping in short steps lets a worker stop or a termination end the wait within about one
    // step.
    while (std::chrono::steady_clock::now() < until && !workerStop.load() && !runFlagOn(kRunTerminatedItem))
        std::this_thread::sleep_for(std::chrono::milliseconds(machine::kActionDelayStepMs));
}

bool VORN1System::isMachineIdle()
{
    // Without a live controller the busy bit says nothing about motion, so the machine counts as
    // idle.
    if (isSimulating() || !isOnline())
        return true;
    return !(cardStatusBits.load() & machine::kCardBusyBit);
}

int VORN1System::controllerState()
{
    return int(controllerStateWord.load());
}

// The run state an event stands for is set before the event word is cleared: a sender that
// finds the word clear then finds the run stopped, and does not send its request again.
int VORN1System::checkCardEvents()
{
    // A lost connection is handled as a pause, and the event word is left untouched.
    if (!isOnline()) {
        enterEventRunState(2);
        return 2;
    }
    const quint16 events = cardEventWord.load();
    // Any bit other than pause wins: pause together with another bit gives 1, which terminates.
    // Only a pure pause gives 2 and is acknowledged.
    const int event = (events & ~machine::kPauseEventBit) ? 1 : (events & machine::kPauseEventBit) ? 2 : 0;
    if (event == 0)
        return 0;
    enterEventRunState(event);
    cardEventWord = 0;
    if (event == 2)
        acknowledgeEvent();
    return event;
}

void VORN1System::enterEventRunState(int event)
{
    if (event == 1) {
        // Termination also removes a pause, while a pause leaves a termination already set in
        // place.
        setRunFlag(kRunTerminatedItem, true);
        setRunFlag(kPauseItem, false);
    } else if (event == 2) {
        setRunFlag(kPauseItem, true);
    }
}

bool VORN1System::checkRunState()
{
    if (isSimulating())
        return GExecute::checkRunState();
    // True means the run has to stop. The call also consumes the pending event, so a second call
    // may return false.
    return checkCardEvents() != 0;
}

void VORN1System::acknowledgeEvent()
{
    sendNetMessage(0, 0, 0, QVariant(0));
}
