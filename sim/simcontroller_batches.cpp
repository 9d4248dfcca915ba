// The simulated controller's motion queue: batches (opcode 16) are queued as they arrive and
// executed in simulated time at their items' periods on the 40 MHz clock, moving the pulse
// counters, switching outputs and reporting the executed segment in the state word. The queue
// count answers the flow control; control lines stall the queue, hold back replies, cut the
// connection after some batches and set the outcome of homing and probing.
#include "sim/simbytes.h"
#include "sim/simconstants.h"
#include "sim/simcontroller.h"

#include <QTcpSocket>
#include <QTimer>

using motionitems::MotionItemStruct;
using sim::appendU16;
using sim::appendU8;

namespace {

bool parseOnOff(const QStringList &args, bool &value)
{
    if (args.size() != 1 || (args.first() != QLatin1String("on") && args.first() != QLatin1String("off")))
        return false;
    value = args.first() == QLatin1String("on");
    return true;
}

// "ok", "pause" or "fail" as the homing state or probing event that ends the motion.
bool parseOutcome(const QStringList &args, int ok, int pause, int fail, int &out)
{
    if (args.size() != 1)
        return false;
    const QString &word = args.first();
    if (word == QLatin1String("ok"))
        out = ok;
    else if (word == QLatin1String("pause"))
        out = pause;
    else if (word == QLatin1String("fail"))
        out = fail;
    else
        return false;
    return true;
}

} // namespace

void SimController::registerBatches()
{
    frameHandlers[sim::kMotionBatch] = [this](const Received &r) {
        const int count = qint8(sim::u8At(r.data, 0));
        std::vector<MotionItemStruct> items;
        for (int k = 0; k < count && 1 + (k + 1) * motionitems::kItemBytes <= r.data.size(); ++k)
            items.push_back(MotionItemStruct::fromBytes(r.data.constData() + 1 + k * motionitems::kItemBytes));
        ++batchesReceived;
        itemsReceived += items.size();
        largestBatch = qMax(largestBatch, count);
        if (int(batchQueue.size()) >= sim::kQueueBatchLimit) {
            ++queueOverflows;
            logLine(QStringLiteral("fault queue overflow"));
        } else if (!items.empty()) {
            if (batchQueue.empty())
                lastExecuteNs = clock.nsecsElapsed();
            batchQueue.push_back(std::move(items));
            queuePeak = qMax(queuePeak, int(batchQueue.size()));
        }
        if (cutAfterBatches > 0 && --cutAfterBatches == 0) {
            logLine(QStringLiteral("event cut"));
            // Out of the read handler: the socket goes once this frame is done.
            QTimer::singleShot(0, this, [this] {
                if (client)
                    client->abort();
            });
        }
    };
    // Queue count, by TCP or UDP: the batches not yet executed to their end.
    frameHandlers[sim::kQueueCount] = [this](const Received &r) {
        QByteArray data;
        appendU16(data, quint16(batchQueue.size()));
        reply(r, sim::kQueueCount, data);
    };
    frameHandlers[sim::kRestart] = [this](const Received &) {
        clearQueue();
        motionPaused = false;
    };
    // Reset: every motion ends where it is and the program learns of it by an event, as it
    // does of a pause; a pending positioning or homing reply is not sent any more.
    frameHandlers[sim::kReset] = [this](const Received &) {
        clearQueue();
        motionPaused = false;
        movingMask = 0;
        homingMask = 0;
        positioningPending = false;
        probing = false;
        sendEvent(sim::kWholeController, sim::kResetEvent);
    };
    // Pause: the queue stops where it is and the pause event goes to the program.
    frameHandlers[sim::kPause] = [this](const Received &) {
        motionPaused = true;
        sendEvent(sim::kWholeController, sim::kPauseEvent);
    };
    frameHandlers[sim::kProbeMove] = [this](const Received &r) {
        for (int c = 0; c < sim::kChannels; ++c) {
            const qint32 step = qint32(sim::u32At(r.data, sim::kProbePulsesOffset + 4 * c));
            if (step == 0)
                continue;
            target[c] = pulses[c] + step;
            movingMask |= quint8(1u << c);
        }
        probing = positioningPending = movingMask != 0;
        stateWord = sim::u32At(r.data, 2);  // the probing move's segment
    };
    frameHandlers[sim::kOutput] = [this](const Received &r) {
        const quint8 port = sim::u8At(r.data, 0);
        if (port < 32)
            outputWord = sim::u8At(r.data, 1) ? outputWord | (1u << port) : outputWord & ~(1u << port);
    };
    // The PWM output settles a little after each new duty (unless held by "pwm hold").
    frameHandlers[sim::kPwmDuty] = [this](const Received &r) {
        spindleWord = qint32(sim::u32At(r.data, 0) & ~sim::kPwmSettledBit);
        QTimer::singleShot(sim::kPwmSettleMs, this, [this] {
            if (!pwmHold)
                spindleWord = qint32(quint32(spindleWord) | sim::kPwmSettledBit);
        });
    };
    spindleWord = qint32(sim::kPwmSettledBit);
    registerBatchControls();
}

void SimController::clearQueue()
{
    batchQueue.clear();
    itemIndex = 0;
    itemDoneTicks = 0;
    tickBudget = 0.0;
}

// Simulated time since the last call, spent on the items in order; an item that does not fit
// keeps what it got for the next call. An idle or held queue saves no time for later.
void SimController::executeQueue()
{
    const qint64 now = clock.nsecsElapsed();
    const qint64 elapsedNs = lastExecuteNs < 0 ? 0 : now - lastExecuteNs;
    lastExecuteNs = now;
    if (batchQueue.empty() || queueStalled || motionPaused) {
        tickBudget = 0.0;
        return;
    }
    tickBudget += double(elapsedNs) * motionitems::kTicksPerSecond / double(sim::kNsPerSecond) * timeScale;
    while (!batchQueue.empty()) {
        std::vector<MotionItemStruct> &front = batchQueue.front();
        const MotionItemStruct &item = front[itemIndex];
        const qint64 needed = motionitems::itemDurationTicks(item) - itemDoneTicks;
        if (double(needed) > tickBudget) {
            itemDoneTicks += qint64(tickBudget);
            tickBudget = 0.0;
            return;
        }
        tickBudget -= double(needed);
        itemDoneTicks = 0;
        const MotionItemStruct done = item;
        if (++itemIndex >= front.size()) {
            batchQueue.pop_front();
            itemIndex = 0;
        }
        completeItem(done);
    }
    tickBudget = 0.0;
}

void SimController::completeItem(const MotionItemStruct &item)
{
    stateWord = quint32(item.segmentId);
    if (item.header & (motionitems::kOutputBit | motionitems::kRepeatOutputBit)) {
        const quint32 mask = quint32(item.counts[2]);
        outputWord = (outputWord & ~mask) | (quint32(item.counts[1]) & mask);
        logLine(QStringLiteral("event output %1 mask %2").arg(item.counts[1]).arg(item.counts[2]));
        return;
    }
    if (!item.isMotion())
        return;
    qint32 step[sim::kChannels];
    item.channelPulses(step);
    for (int c = 0; c < sim::kChannels; ++c) {
        pulses[c] += step[c];
        if (step[c] != 0)
            queueMovingMask |= quint8(1u << c);
    }
}

void SimController::sendEvent(quint8 channel, quint16 bits)
{
    QByteArray data;
    appendU8(data, channel);
    appendU16(data, bits);
    logLine(QStringLiteral("event axis-event %1 %2").arg(channel).arg(bits, 4, 16, QLatin1Char('0')));
    sendToClient(sim::kAxisEvent, data);
}

void SimController::sendSyncReply(quint8 command)
{
    int &skipped = skippedReplies[command];
    if (skipped > 0) {
        --skipped;
        logLine(QStringLiteral("event skipped reply %1").arg(command));
        return;
    }
    logLine(QStringLiteral("event reply %1").arg(command));
    sendToClient(command, QByteArray());
}

void SimController::finishHoming()
{
    logLine(QStringLiteral("event homing done"));
    sendSyncReply(sim::kHoming);
}

void SimController::registerBatchControls()
{
    controlHandlers[QStringLiteral("stall")] = [this](const QStringList &args, QStringList &) {
        return parseOnOff(args, queueStalled);
    };
    controlHandlers[QStringLiteral("pwm")] = [this](const QStringList &args, QStringList &) {
        if (args.size() != 1 || (args.first() != QLatin1String("hold") && args.first() != QLatin1String("settle")))
            return false;
        pwmHold = args.first() == QLatin1String("hold");
        if (!pwmHold)
            spindleWord = qint32(quint32(spindleWord) | sim::kPwmSettledBit);
        return true;
    };
    // Simulated time per real time, e.g. 0.5 for a controller at half speed.
    controlHandlers[QStringLiteral("timescale")] = [this](const QStringList &args, QStringList &) {
        bool ok = false;
        const double scale = args.size() == 1 ? args.first().toDouble(&ok) : 0.0;
        if (!ok || !(scale > 0.0) || scale > 1000.0)
            return false;
        timeScale = scale;
        return true;
    };
    // skip COMMAND [COUNT]: the next COUNT replies 32 or 34 are not sent.
    controlHandlers[QStringLiteral("skip")] = [this](const QStringList &args, QStringList &) {
        bool ok = false;
        const int command = args.isEmpty() ? -1 : args.first().toInt(&ok, 0);
        if (!ok || (command != sim::kHoming && command != sim::kPositioning) || args.size() > 2)
            return false;
        int count = 1;
        if (args.size() == 2) {
            count = args.at(1).toInt(&ok);
            if (!ok || count < 0)
                return false;
        }
        skippedReplies[quint8(command)] = count;
        return true;
    };
    // cut N: the connection is closed after N more motion batches.
    controlHandlers[QStringLiteral("cut")] = [this](const QStringList &args, QStringList &) {
        bool ok = false;
        const int count = args.size() == 1 ? args.first().toInt(&ok) : -1;
        if (!ok || count < 1)
            return false;
        cutAfterBatches = count;
        return true;
    };
    controlHandlers[QStringLiteral("homing")] = [this](const QStringList &args, QStringList &) {
        return parseOutcome(args, sim::kAxisStateHomed, 2, 3, homingOutcome);
    };
    controlHandlers[QStringLiteral("probe")] = [this](const QStringList &args, QStringList &) {
        int outcome = 0;
        if (!parseOutcome(args, 0, sim::kPauseEvent, sim::kProbeFailEvent, outcome))
            return false;
        probeOutcome = quint16(outcome);
        return true;
    };
    // event CHANNEL BITS: an axis event (channel 255: the controller's event word).
    controlHandlers[QStringLiteral("event")] = [this](const QStringList &args, QStringList &) {
        bool channelOk = false;
        bool bitsOk = false;
        const int channel = args.size() == 2 ? args.at(0).toInt(&channelOk, 0) : -1;
        const int bits = args.size() == 2 ? args.at(1).toInt(&bitsOk, 0) : -1;
        if (!channelOk || !bitsOk || channel < 0 || channel > 255 || bits < 0 || bits > 0xFFFF)
            return false;
        sendEvent(quint8(channel), quint16(bits));
        return true;
    };
    controlHandlers[QStringLiteral("motion")] = [this](const QStringList &, QStringList &output) {
        QStringList positions;
        for (qint32 p : pulses)
            positions << QString::number(p);
        output << QStringLiteral("motion queue %1 peak %2 overflow %3 batches %4 items %5 largest %6 state %7 "
                                 "outputs %8 paused %9 pulses %10")
                      .arg(batchQueue.size())
                      .arg(queuePeak)
                      .arg(queueOverflows)
                      .arg(batchesReceived)
                      .arg(itemsReceived)
                      .arg(largestBatch)
                      .arg(stateWord)
                      .arg(outputWord)
                      .arg(motionPaused ? 1 : 0)
                      .arg(positions.join(QLatin1Char(' ')));
        return true;
    };
}
