// Waits of the segment thread on the controller: a fresh status report, the machine at rest,
// the reply to a synchronous request, the end of a positioning move, the end of homing.
//
// Every wait polls and ends at once when the link goes offline, the run is terminated or
// paused, or the worker threads stop. A connected controller must keep sending its status
// reports: a wait that sees none for the silence limit gives up. A reply to opcode 32 or 34
// may take as long as the motion it answers, but not much longer than the controller stays
// at rest: without it the wait gives up after the reply limit of rest. Giving up reports the
// controller error and terminates the run; it is never taken for success.
#include "machine/vorn1system.h"

#include "machine/machineparams.h"
#include "param/paramnumbers.h"

#include <QElapsedTimer>
#include <QtDebug>
#include <chrono>
#include <thread>

namespace {

// Time since the controller last sent a status report.
class StatusWatch {
public:
    explicit StatusWatch(const VORN1System &system) : machine(system), seen(system.statusReportCount.load())
    {
        since.start();
    }
    bool silent()
    {
        const quint32 now = machine.statusReportCount.load();
        if (now != seen) {
            seen = now;
            since.restart();
        }
        return since.elapsed() > machine.statusSilenceLimitMs.load();
    }

private:
    const VORN1System &machine;
    quint32 seen;
    QElapsedTimer since;
};

bool controllerMoving(quint16 bits)
{
    return bits & (machine::kCardBusyBit | machine::kMovingBitsMask);
}

void sleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

VORN1System::WaitEnd VORN1System::waitInterruption() const
{
    if (workerStop.load())
        return WaitEnd::Stopped;
    if (!isOnline())
        return WaitEnd::Offline;
    bool terminated = false;
    bool paused = false;
    runFlagsOn(kRunTerminatedItem, kPauseItem, terminated, paused);
    return terminated || paused ? WaitEnd::Stopped : WaitEnd::Done;
}

void VORN1System::reportControllerTimeout(const char *what)
{
    qWarning("VORN1System: the controller did not answer in time (%s)", what);
    reportError(machine::kErrorControllerTimeout, -1, -1, QString());
    setRunFlag(kRunTerminatedItem, true);
}

VORN1System::WaitEnd VORN1System::waitForFreshStatus(int pollMs)
{
    statusReplyFlag = 0;
    StatusWatch watch(*this);
    for (;;) {
        const WaitEnd interruption = waitInterruption();
        if (interruption != WaitEnd::Done)
            return interruption;
        sleepMs(pollMs);
        if (statusReplyFlag.load() == 1)
            return waitInterruption() == WaitEnd::Stopped ? WaitEnd::Stopped : WaitEnd::Done;
        if (watch.silent()) {
            reportControllerTimeout("status report");
            return WaitEnd::TimedOut;
        }
    }
}

// A status report that left the controller before the last batch reached it shows the machine
// at rest while that batch is still to run, so the idle test first waits for the controller's
// queue to be empty by a count newer than the batch.
VORN1System::WaitEnd VORN1System::waitForIdle()
{
    const WaitEnd drained = waitForQueueDrained();
    if (drained != WaitEnd::Done)
        return drained == WaitEnd::Offline ? WaitEnd::Done : drained;
    StatusWatch watch(*this);
    while (!isMachineIdle()) {
        if (cardEventWord.load() != 0)
            return WaitEnd::Event;
        const WaitEnd interruption = waitInterruption();
        if (interruption != WaitEnd::Done)
            return interruption;
        if (watch.silent()) {
            reportControllerTimeout("machine at rest");
            return WaitEnd::TimedOut;
        }
        sleepMs(machine::kStatusPollMs);
    }
    return WaitEnd::Done;
}

// Asks the queue count until a reply to a query sent after the last batch reads 0. A lost reply
// only makes a later, newer one count.
VORN1System::WaitEnd VORN1System::waitForQueueDrained()
{
    if (isSimulating() || !batchesUnconfirmed.load())
        return WaitEnd::Done;
    QElapsedTimer sinceReply;
    sinceReply.start();
    quint32 replies = queueCountReplies.load();
    sendQueueCountQuery();
    quint32 awaited = queueCountQueries.load();
    for (;;) {
        const WaitEnd interruption = waitInterruption();
        if (interruption != WaitEnd::Done)
            return interruption;
        if (queueCountReplies.load() != replies) {
            replies = queueCountReplies.load();
            sinceReply.restart();
        }
        if (qint32(replies - awaited) >= 0) {
            if (cardQueueCount.load() == 0) {
                batchesUnconfirmed = false;
                return WaitEnd::Done;
            }
            sendQueueCountQuery();
            awaited = queueCountQueries.load();
        }
        if (sinceReply.elapsed() > queueReplyLimitMs.load()) {
            reportControllerTimeout("queue count");
            return WaitEnd::TimedOut;
        }
        sleepMs(machine::kStatusPollMs);
        if (qint32(queueCountReplies.load() - awaited) < 0)
            sendQueueCountQuery();
    }
}

// The reply count is noted under replyMutex before the request leaves, so a reply that comes
// before the wait begins still ends it; the mutex is not held while the link takes the packet.
VORN1System::WaitEnd VORN1System::requestAndWaitForReply(const QByteArray &request)
{
    quint64 noted = 0;
    {
        std::lock_guard<std::mutex> lock(replyMutex);
        noted = syncReplyCount;
    }
    emitPacket(request);
    StatusWatch watch(*this);
    QElapsedTimer sinceMotion;
    sinceMotion.start();
    for (;;) {
        bool replied = false;
        {
            std::unique_lock<std::mutex> lock(replyMutex);
            replyWait.wait_for(lock, std::chrono::milliseconds(machine::kStatusPollMs),
                               [this, noted] { return syncReplyCount != noted || workerStop.load(); });
            replied = syncReplyCount != noted;
        }
        if (replied)
            return WaitEnd::Done;
        const WaitEnd interruption = waitInterruption();
        if (interruption != WaitEnd::Done)
            return interruption;
        if (controllerMoving(cardStatusBits.load()))
            sinceMotion.restart();
        if (watch.silent() || sinceMotion.elapsed() > replyAfterMotionLimitMs.load()) {
            reportControllerTimeout(request.isEmpty() ? "reply" : quint8(request.at(0)) == machine::kOpHoming
                                                                      ? "homing reply"
                                                                      : "positioning reply");
            return WaitEnd::TimedOut;
        }
    }
}

// Channels that do not take part in the move are left out by their logical axis's bit.
VORN1System::WaitEnd VORN1System::waitForMotionEnd(const qint32 pulses[machine::kAxisCount])
{
    for (;;) {
        if (!isOnline())
            return WaitEnd::Offline;
        const WaitEnd fresh = waitForFreshStatus(machine::kMotionEndPollMs);
        if (fresh != WaitEnd::Done)
            return fresh;
        quint16 moving = cardStatusBits.load() & machine::kMovingBitsMask;
        for (int channel = 0; channel < machine::kAxisCount; ++channel) {
            const int axis = axisMap[machine::kAxisCount + channel].load();
            if (pulses[channel] == 0 && axis >= 0 && axis < machine::kAxisCount)
                moving &= quint16(~(1u << axis));
        }
        if (moving == 0)
            return WaitEnd::Done;
    }
}

VORN1System::WaitEnd VORN1System::waitForHomingEnd(const bool homed[machine::kAxisCount])
{
    const int statusGroup = controllerGroupNumber(machine::kCardStatusBaseItem);
    StatusWatch watch(*this);
    QElapsedTimer sinceMotion;
    sinceMotion.start();
    for (;;) {
        const WaitEnd interruption = waitInterruption();
        if (interruption != WaitEnd::Done)
            return interruption;
        bool homing = false;
        for (int axis = 0; axis < machine::kAxisCount; ++axis) {
            if (homed[axis]
                && machineParam(statusGroup, ::kCardAxisStateFirstItem + axis).toInt()
                       == machine::kHomingInProgress)
                homing = true;
        }
        if (!homing)
            return WaitEnd::Done;
        if (controllerMoving(cardStatusBits.load()))
            sinceMotion.restart();
        if (watch.silent() || sinceMotion.elapsed() > replyAfterMotionLimitMs.load()) {
            reportControllerTimeout("homing state");
            return WaitEnd::TimedOut;
        }
        sleepMs(machine::kHomingPollMs);
    }
}
