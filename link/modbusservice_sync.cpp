// Synchronous single requests on endpoint 0: the slots that send them on the link thread and
// the waiting side of the scripts and other threads.
//
// A waiter takes a ticket and posts its request under replyMutex, so the requests reach the
// link thread in ticket order; the slot takes the first posted request with its own
// arguments and the ticket travels on the reply. The reply wakes every waiter, and each one
// looks only for its own ticket's outcome:
//
//   waiter:  lock, post {ticket, request}, emit ------> slot: take posted, send (ticket on reply)
//            wait until outcome[ticket] or deadline        reply: outcome[ticket], wakeAll
//
// A waiter that gives up leaves its request marked abandoned: the slot drops it unsent.
#include "link/modbusservice.h"

#include "link/constants.h"
#include "link/tcptool.h"

#include <algorithm>
#include <chrono>
#include <QDeadlineTimer>
#include <QThread>

using namespace link;

void ModBusService::onWriteReg(int slaveId, QModbusDataUnit::RegisterType type, int startAddress,
                               QList<quint16> values)
{
    if (QThread::currentThread() != thread()) {
        // Caller's thread -> link thread; not waited for here.
        QMetaObject::invokeMethod(this, [=] { onWriteReg(slaveId, type, startAddress, values); },
                                  Qt::QueuedConnection);
        return;
    }
    PostedRequest call;
    call.write = true;
    call.slave = slaveId;
    call.type = type;
    call.start = startAddress;
    call.values = values;
    bool abandoned = false;
    const quint64 ticket = takePostedRequest(call, &abandoned);
    if (abandoned)
        return;
    ensureDefaultEndpoint();
    sendWrite(endpoints[0], slaveId, type, startAddress, values, true, ticket);
}

void ModBusService::onReadReg(int slaveId, QModbusDataUnit::RegisterType type, int startAddress, int size)
{
    if (QThread::currentThread() != thread()) {
        // Caller's thread -> link thread; not waited for here.
        QMetaObject::invokeMethod(this, [=] { onReadReg(slaveId, type, startAddress, size); }, Qt::QueuedConnection);
        return;
    }
    PostedRequest call;
    call.slave = slaveId;
    call.type = type;
    call.start = startAddress;
    call.size = size;
    bool abandoned = false;
    const quint64 ticket = takePostedRequest(call, &abandoned);
    if (abandoned)
        return;
    ensureDefaultEndpoint();
    sendRead(endpoints[0], slaveId, type, startAddress, size, kModbusSyncKind, ticket);
}

quint64 ModBusService::takePostedRequest(const PostedRequest &call, bool *abandoned)
{
    std::unique_lock<std::mutex> lock(replyMutex);
    for (int i = 0; i < postedRequests.size(); ++i) {
        const PostedRequest &posted = postedRequests.at(i);
        if (posted.write != call.write || posted.slave != call.slave || posted.type != call.type
            || posted.start != call.start || posted.size != call.size || posted.values != call.values)
            continue;
        *abandoned = posted.abandoned;
        const quint64 ticket = posted.ticket;
        postedRequests.removeAt(i);
        if (!*abandoned)
            waitingTickets.insert(ticket);
        return ticket;
    }
    *abandoned = false;
    return 0;
}

// The shared outcome (lastResult, readValues) follows every synchronous request that still
// has a waiter or never had one; a given-up request changes nothing.
void ModBusService::finishSync(quint64 ticket, bool ok, const QList<quint16> *values)
{
    std::unique_lock<std::mutex> lock(replyMutex);
    if (ticket != 0 && !waitingTickets.remove(ticket))
        return;
    lastResult = ok;
    if (ok && values)
        readValues = *values;
    if (ticket != 0)
        finishedRequests.insert(ticket, SyncOutcome{ok, values && ok ? *values : QList<quint16>()});
    replyWait.notify_all();
}

void ModBusService::endAllWaits()
{
    std::unique_lock<std::mutex> lock(replyMutex);
    for (quint64 ticket : qAsConst(waitingTickets))
        finishedRequests.insert(ticket, SyncOutcome());
    waitingTickets.clear();
    for (PostedRequest &posted : postedRequests) {
        if (!posted.abandoned)
            finishedRequests.insert(posted.ticket, SyncOutcome());
        posted.abandoned = true;
    }
    replyWait.notify_all();
}

bool ModBusService::readRegisters(TCPTool &link, int slave, QModbusDataUnit::RegisterType type, int start,
                                  int count, QList<quint16> *values, const CancelCheck &cancelled)
{
    PostedRequest request;
    request.slave = slave;
    request.type = type;
    request.start = start;
    request.size = count;
    return waitForRequest(request, [&] { emit link.modubs_readreg_sig(slave, type, start, count); }, values,
                          cancelled);
}

bool ModBusService::writeRegisters(TCPTool &link, int slave, QModbusDataUnit::RegisterType type, int start,
                                   const QList<quint16> &values, const CancelCheck &cancelled)
{
    PostedRequest request;
    request.write = true;
    request.slave = slave;
    request.type = type;
    request.start = start;
    request.values = values;
    return waitForRequest(request, [&] { emit link.modubs_wirtereg_sig(slave, type, start, values); }, nullptr,
                          cancelled);
}

// The service's own thread never waits: the reply it waited for could not arrive.
bool ModBusService::waitForRequest(PostedRequest request, const std::function<void()> &emitRequest,
                                   QList<quint16> *values, const CancelCheck &cancelled)
{
    if (values)
        values->clear();
    if (QThread::currentThread() == thread())
        return false;
    std::unique_lock<std::mutex> lock(replyMutex);
    request.ticket = ++lastTicket;
    const quint64 ticket = request.ticket;
    postedRequests.append(request);
    // Held from before the emit, so the reply cannot be handled before the wait begins.
    emitRequest();
    const int boundMs = syncWaitMs.load() > 0 ? syncWaitMs.load() : kModbusTimeoutMs + kModbusSyncMarginMs;
    QDeadlineTimer deadline(boundMs);
    // A cancellable wait wakes every few ms to ask, without the lock (the check may read the
    // parameter table); the reply still wakes it at once.
    while (!finishedRequests.contains(ticket) && !deadline.hasExpired()) {
        if (cancelled) {
            lock.unlock();
            const bool stop = cancelled();
            lock.lock();
            if (stop && !finishedRequests.contains(ticket))
                break;
        }
        QDeadlineTimer slice = deadline;
        if (cancelled && QDeadlineTimer(kModbusCancelPollMs) < deadline)
            slice = QDeadlineTimer(kModbusCancelPollMs);
        replyWait.wait_for(lock, std::chrono::milliseconds(std::max<qint64>(0, slice.remainingTime())));
    }
    if (!finishedRequests.contains(ticket)) {
        waitingTickets.remove(ticket);
        for (PostedRequest &posted : postedRequests) {
            if (posted.ticket == ticket)
                posted.abandoned = true;
        }
        lastResult = false;
        return false;
    }
    const SyncOutcome outcome = finishedRequests.take(ticket);
    if (values)
        *values = outcome.values;
    return outcome.ok;
}
