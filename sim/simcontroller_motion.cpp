// The simulated controller's motion: the status report stream, positioning, homing, and the
// control lines that hold or move the axes and set the reported words.
#include "sim/simbytes.h"
#include "sim/simconstants.h"
#include "sim/simcontroller.h"

#include <QTcpSocket>
#include <QTimer>

using sim::appendU16;
using sim::appendU32;
using sim::appendU8;

namespace {

// Six whole numbers (decimal, or hex with 0x); false for anything else.
bool parseSix(const QStringList &args, qint32 out[sim::kChannels])
{
    if (args.size() != sim::kChannels)
        return false;
    for (int c = 0; c < sim::kChannels; ++c) {
        bool ok = false;
        out[c] = qint32(args.at(c).toLongLong(&ok, 0));
        if (!ok)
            return false;
    }
    return true;
}

bool parseWord(const QString &text, quint32 &out)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 0);
    out = quint32(value);
    return ok && value >= -0x80000000LL && value <= 0xFFFFFFFFLL;
}

qint32 clampedStep(qint64 remaining)
{
    return qint32(qBound<qint64>(-sim::kPositioningPulsesPerReport, remaining, sim::kPositioningPulsesPerReport));
}

} // namespace

void SimController::registerMotion()
{
    statusTimer = new QTimer(this);
    statusTimer->setTimerType(Qt::PreciseTimer);
    statusTimer->setInterval(sim::kStatusPeriodMs);
    connect(statusTimer, &QTimer::timeout, this, &SimController::streamStatus);
    if (options.stream)
        statusTimer->start();

    // Positioning: a pulse step per channel; the motion follows in the status reports with the
    // moving bits set until the channels arrive, and the answer comes when they have.
    frameHandlers[sim::kPositioning] = [this](const Received &r) {
        for (int c = 0; c < sim::kChannels; ++c) {
            const qint32 step = qint32(sim::u32At(r.data, 4 * c));
            if (step == 0)
                continue;
            target[c] = pulses[c] + step;
            movingMask |= quint8(1u << c);
        }
        positioningPending = movingMask != 0;
        if (!positioningPending)
            sendSyncReply(sim::kPositioning);
    };
    // Homing: each masked channel reports state 0, runs to 0 and then reports its final state
    // ("homing ok|pause|fail"); the answer comes when the last one has arrived.
    frameHandlers[sim::kHoming] = [this](const Received &r) {
        const quint8 mask = sim::u8At(r.data, 0) & ((1u << sim::kChannels) - 1);
        if (mask == 0)
            sendSyncReply(sim::kHoming);
        for (int c = 0; c < sim::kChannels; ++c) {
            if (!(mask & (1u << c)))
                continue;
            target[c] = 0;
            movingMask |= quint8(1u << c);
            homingMask |= quint8(1u << c);
            QByteArray state;
            appendU8(state, quint8(c));
            appendU8(state, sim::kAxisStateHoming);
            sendToClient(sim::kAxisState, state);
        }
    };
    registerMotionControls();
    registerBatches();
}

void SimController::sendToClient(quint8 command, const QByteArray &data)
{
    if (silent || !client || client->state() != QAbstractSocket::ConnectedState)
        return;
    quint8 frame[qvtframe::kMaxFrameBytes];
    const int length = QvtParser::motionDataToFrame(QByteArray(1, char(command)) + data, frame);
    if (length > 0)
        client->write(reinterpret_cast<const char *>(frame), length);
}

// Controller time never stands still between two reports, so the program's time step is
// never 0.
void SimController::streamStatus()
{
    if (!client || client->state() != QAbstractSocket::ConnectedState)
        return;
    advanceMotion();
    const quint32 now = quint32(clock.nsecsElapsed() / (1000000 / sim::kTicksPerMs));
    statusTicks = qint32(now - statusTicks) > 0 ? now : statusTicks + 1;
    sendToClient(sim::kMotionStatus, statusReport());
    queueMovingMask = 0;
}

void SimController::advanceMotion()
{
    executeQueue();
    const bool homing = homingMask != 0;
    for (int c = 0; c < sim::kChannels; ++c) {
        const quint8 bit = quint8(1u << c);
        if (!(movingMask & bit)) {
            pulses[c] += velocity[c];
            continue;
        }
        pulses[c] += clampedStep(qint64(target[c]) - pulses[c]);
        if (pulses[c] != target[c])
            continue;
        movingMask &= quint8(~bit);
        if (homingMask & bit) {
            homingMask &= quint8(~bit);
            QByteArray state;
            appendU8(state, quint8(c));
            appendU8(state, quint8(homingOutcome));
            sendToClient(sim::kAxisState, state);
        }
    }
    if (homing && homingMask == 0)
        finishHoming();
    if (movingMask == 0 && positioningPending) {
        positioningPending = false;
        if (probing) {
            probing = false;
            logLine(QStringLiteral("event probing done"));
            if (probeOutcome != 0)
                sendEvent(sim::kWholeController, probeOutcome);
        } else {
            logLine(QStringLiteral("event positioning done"));
            sendSyncReply(sim::kPositioning);
        }
    }
}

QByteArray SimController::statusReport() const
{
    quint16 bits = extraStatusBits | movingMask | queueMovingMask;
    for (int c = 0; c < sim::kChannels; ++c)
        bits |= velocity[c] != 0 ? quint16(1u << c) : 0;
    if ((bits & ((1u << sim::kChannels) - 1)) || !batchQueue.empty())
        bits |= sim::kBusyBit;
    QByteArray data;
    appendU32(data, statusTicks);
    appendU32(data, stateWord);
    for (qint32 position : pulses)
        appendU32(data, quint32(position));
    appendU16(data, loadWord);
    appendU16(data, bits);
    appendU32(data, quint32(spindleWord));
    appendU16(data, auxWord);
    return data;
}

void SimController::registerMotionControls()
{
    controlHandlers[QStringLiteral("stream")] = [this](const QStringList &args, QStringList &) {
        if (args.size() != 1 || (args.first() != QLatin1String("on") && args.first() != QLatin1String("off")))
            return false;
        if (args.first() == QLatin1String("on"))
            statusTimer->start();
        else
            statusTimer->stop();
        return true;
    };
    // Channel positions in pulses, held there; the motion queue is emptied.
    controlHandlers[QStringLiteral("pulses")] = [this](const QStringList &args, QStringList &) {
        qint32 values[sim::kChannels];
        if (!parseSix(args, values))
            return false;
        for (int c = 0; c < sim::kChannels; ++c) {
            pulses[c] = values[c];
            velocity[c] = 0;
        }
        movingMask = 0;
        homingMask = 0;
        clearQueue();
        return true;
    };
    // Pulses per report on each channel until "hold".
    controlHandlers[QStringLiteral("move")] = [this](const QStringList &args, QStringList &) {
        return parseSix(args, velocity);
    };
    controlHandlers[QStringLiteral("hold")] = [this](const QStringList &, QStringList &) {
        for (qint32 &v : velocity)
            v = 0;
        movingMask = 0;
        homingMask = 0;
        clearQueue();
        return true;
    };
    // report state|bits|load|spindle|aux VALUE: a word of the following status reports.
    controlHandlers[QStringLiteral("report")] = [this](const QStringList &args, QStringList &) {
        quint32 value = 0;
        if (args.size() != 2 || !parseWord(args.at(1), value))
            return false;
        const QString &field = args.first();
        if (field == QLatin1String("state"))
            stateWord = value;
        else if (field == QLatin1String("bits"))
            extraStatusBits = quint16(value);
        else if (field == QLatin1String("load"))
            loadWord = quint16(value);
        else if (field == QLatin1String("spindle"))
            spindleWord = qint32(value);
        else if (field == QLatin1String("aux"))
            auxWord = quint16(value);
        else
            return false;
        return true;
    };
    // Result byte of the factory password answer.
    controlHandlers[QStringLiteral("factory")] = [this](const QStringList &args, QStringList &) {
        bool ok = false;
        const int value = args.size() == 1 ? args.first().toInt(&ok) : -1;
        if (!ok || value < 0 || value > 255)
            return false;
        factoryPasswordResult = quint8(value);
        return true;
    };
    // The frames of the current connection in order: the start-up series first.
    controlHandlers[QStringLiteral("series")] = [this](const QStringList &, QStringList &output) {
        for (const QString &frame : qAsConst(connectionFrames))
            output << QStringLiteral("frame ") + frame;
        return true;
    };
}
