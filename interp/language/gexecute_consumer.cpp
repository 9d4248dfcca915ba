// The segment consumer: the second half of the producer/consumer pair. The program thread
// plans segments into the queue; this thread takes them in queue order and hands each to the
// sender of its type, or interpolates straight moves on the PC. In simulation nothing is sent
// and the position items follow the path instead.
#include "interp/language/gexecute.h"

#include "interp/language/languageconstants.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"

#include <chrono>
#include <thread>

bool GExecute::consumerHeld() const
{
    if (workerStop.load())
        return true;
    bool terminated = false;
    bool paused = false;
    runFlagsOn(gcode::kRunFlagTerminated, gcode::kRunFlagPaused, terminated, paused);
    return terminated || paused;
}

bool GExecute::consumerStopped() const
{
    return workerStop.load() || runFlagOn(gcode::kRunFlagTerminated);
}

void GExecute::startHold()
{
    carriedProfile.beginHold();
    releaseStopForHold();
}

// A cursor that ran off the tail stays null while the queue still holds passed segments, and
// a segment appended behind them would never be reached: take the first one not yet passed.
PARSELIST *GExecute::attachConsumerCursor()
{
    std::lock_guard<std::mutex> lock(queueMutex);
    if (!consumerCursor) {
        for (PARSELIST *s = queueHead.load(); s; s = s->next) {
            if (!s->sent.get()) {
                consumerCursor = s;
                break;
            }
        }
    }
    return consumerCursor;
}

void GExecute::consumeSegments()
{
    while (!workerStop.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(gcode::kConsumerPollMs));
        consumerIdle = 1;
        if (consumerHeld())
            continue;
        PARSELIST *q = attachConsumerCursor();
        if (!q)
            continue;
        consumerIdle = 0;
        resetMotionBatch();
        consumeChain(q);
    }
    consumerIdle = 1;
}

// A refused segment stays under the cursor and is offered again at the next poll; a pause
// between segments passes nothing, a pause inside an interpolated segment passes the one the
// braking came to rest in. A pause while the path moves brakes to rest first, on through the
// segments that follow.
void GExecute::consumeChain(PARSELIST *q)
{
    double carriedMm = 0.0;
    profileCarried = false;
    for (;;) {
        if (consumerStopped())
            break;
        if (consumerHeld() && !holdBraking()) {
            if (!profileCarried || !(carriedProfile.speed() > 0.0))
                break;
            startHold();
        }
        if (!waitUntilReady(q, true))
            return;
        bool simulation = false;
        bool rtcp = false;
        bool rapidBlend = false;
        {
            std::lock_guard<std::mutex> lock(paramMutex);
            simulation = paramHandleBoolLocked(runFlag(gcode::kRunFlagSimulation));
            rtcp = paramHandleBoolLocked(motionSetting(SettingRtcp));
            rapidBlend = paramHandleBoolLocked(motionSetting(SettingRapidBlendMode));
        }
        if (simulation)
            ParamHandle(kMotionStatusParam, kCurrentSegmentIdItem).store(QVariant(segmentId(q)));
        const bool interpolated =
            q->segmentType == SegmentStraight && (q->subtype == SubtypeFeed || rapidBlend || rtcp || simulation);
        // A ramp is carried only from one interpolated segment into the next; a hold ends
        // before anything else is sent.
        if (!interpolated && holdBraking())
            break;
        if (!interpolated)
            profileCarried = false;
        if (interpolated) {
            interpolateSegment(q, carriedMm, &carriedMm);
        } else if (simulation) {
            simulateNonMotion(q);
        } else if (dispatchSegment(q) != 0) {
            flushMotionBatch(false);
            return;
        }
        PARSELIST *n = passSegments(q, simulation);
        if (!n) {
            flushMotionBatch(false);
            return;
        }
        q = n;
    }
    flushMotionBatch(false);
}

int GExecute::dispatchSegment(PARSELIST *segment)
{
    if (segment->segmentType >= SegmentHomeGroupX && segment->segmentType <= SegmentHomeGroupC) {
        flushMotionBatch(false);
        return sendOtherSegment(segment);
    }
    switch (segment->segmentType) {
    case SegmentStraight:
        flushMotionBatch(false);
        return sendDirectPositioning(segment, interpolationStep);
    case SegmentBlockMarker:
        flushMotionBatch(false);
        return sendBlockMarker(segment);
    case SegmentDwell:
        flushMotionBatch(false);
        return sendDwellOrStop(segment);
    case SegmentSpindle:
    case SegmentCoolant:
    case SegmentLubrication:
        flushMotionBatch(false);
        return sendAuxActions(segment);
    case SegmentHoming:
        flushMotionBatch(false);
        return sendHoming(segment);
    case SegmentProbe:
        flushMotionBatch(false);
        return sendProbeMove(segment, interpolationStep);
    case SegmentSyncOutput:
        return sendSyncOutput(segment);
    case SegmentSyncOutputRepeat:
        return sendSyncOutputRepeat(segment);
    case SegmentToolLength:
        flushMotionBatch(false);
        return sendToolSegment(segment);
    case SegmentWorkOffset:
        flushMotionBatch(false);
        return sendWorkOffsetSegment(segment);
    case SegmentLocalShift:
        flushMotionBatch(false);
        return sendShiftSegment(segment);
    default:
        return 0;  // no sender: passed over
    }
}

// Under the queue lock, so the status refresh cannot free a segment between its mark and the
// read of its link.
PARSELIST *GExecute::passSegments(PARSELIST *q, bool simulation)
{
    qint32 lastId = 0;
    bool passedAny = false;
    PARSELIST *n = nullptr;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (consumerCursor)
            consumerCursor = consumerCursor->next;
        n = consumerCursor;
        for (PARSELIST *s = q; s && s != n;) {
            PARSELIST *following = s->next;
            lastId = s->id;
            passedAny = true;
            s->sent = true;
            s = following;
        }
    }
    if (simulation && passedAny)
        ParamHandle(kMotionStatusParam, kCurrentSegmentIdItem).store(QVariant(lastId));
    return n;
}
