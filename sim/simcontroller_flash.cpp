// Faults of the simulated flash: a connection that breaks in the middle of a flash read.
#include "sim/simconstants.h"
#include "sim/simcontroller.h"

#include <QTcpSocket>
#include <memory>

// "flashclose N": the next N flash reads are answered, the one after them closes the
// program's connection instead; "flashclose off" ends the fault.
void SimController::registerFlashFaults()
{
    auto answersLeft = std::make_shared<int>(-1);  // -1: no fault armed
    const FrameHandler answer = frameHandlers[sim::kFlashRead];
    frameHandlers[sim::kFlashRead] = [this, answersLeft, answer](const Received &r) {
        if (*answersLeft == 0 && r.transport == Transport::Tcp && client) {
            *answersLeft = -1;
            logLine(QStringLiteral("event flash-close"));
            client->disconnectFromHost();
            return;
        }
        if (*answersLeft > 0)
            --*answersLeft;
        answer(r);
    };
    controlHandlers[QStringLiteral("flashclose")] = [answersLeft](const QStringList &args, QStringList &) {
        if (args.size() != 1)
            return false;
        if (args.first() == QLatin1String("off")) {
            *answersLeft = -1;
            return true;
        }
        bool ok = false;
        const int count = args.first().toInt(&ok);
        if (!ok || count < 0)
            return false;
        *answersLeft = count;
        return true;
    };
}
