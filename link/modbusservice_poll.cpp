// The running side of the Modbus service: the poll tick, the requests it sends, the replies
// into the data tables, and the Modbus alarm.
#include "link/modbusservice.h"

#include "link/constants.h"
#include "link/tcptool.h"
#include "link/texts.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"
#include "param/systemparam.h"

#include <QModbusReply>
#include <QTimer>

using namespace link;

namespace {

// Properties every request's reply carries.
constexpr char kEndpointProperty[] = "endpointPtr";
// Selects the branch in finishReply: a write reply yields only an outcome, a read reply also
// carries values.
constexpr char kWriteProperty[] = "isWrite";
constexpr char kKindProperty[] = "replyKind";
constexpr char kSynchronousProperty[] = "synchronous";
// Ticket 0 stands for a request without a waiter, and finishSync then skips the ticket
// bookkeeping.
constexpr char kTicketProperty[] = "ticket";

int tableInt(int number, int index)
{
    return machineParam(number, index).toInt();
}

int tableSize(int number)
{
    return machineParamItemListSize(number);
}

// Enabled: item 0 true and either polling while offline (item 1) or the controller online.
bool phaseEnabled(int configTable)
{
    if (!machineParam(configTable, kCfgEnableItem).toBool())
        return false;
    return machineParam(configTable, kCfgOfflineItem).toBool()
           || machineParam(machine::kMotionStatusParam, ::kControllerOnlineItem).toBool();
}

// Rounds up so that a partly filled register still counts: with 16 bits per register, 16 bits need
// one word and 17 need two.
int wordsFor(int bits)
{
    return (bits + kModbusBitsPerRegister - 1) / kModbusBitsPerRegister;
}

} // namespace

void ModBusService::updateAllPollMasks()
{
    for (ModbusEndpointStruct &endpoint : endpoints)
        updatePollMask(endpoint);
}

// Bit n of the mask enables phase n of tryPhase. An endpoint with digital outputs and analogue
// inputs enabled gets bits 0 and 2, a mask of 5.
void ModBusService::updatePollMask(ModbusEndpointStruct &endpoint)
{
    quint8 mask = 0;
    // The order of the tests matters: a negative table number ends the check before any lookup,
    // and the size is tested before single items are read.
    if (endpoint.ioCfgTab >= 0 && tableSize(endpoint.ioCfgTab) >= kModbusIoConfigMinItems
        && phaseEnabled(endpoint.ioCfgTab)) {
        if (tableInt(endpoint.ioCfgTab, kCfgOutputCountItem) > 0)
            mask |= 1u << 0;
        if (tableInt(endpoint.ioCfgTab, kCfgInputCountItem) > 0)
            mask |= 1u << 1;
    }
    if (endpoint.adInCfgTab >= 0 && tableSize(endpoint.adInCfgTab) >= kModbusAnalogConfigMinItems
        && phaseEnabled(endpoint.adInCfgTab) && tableInt(endpoint.adInCfgTab, kCfgRegisterCountItem) > 0)
        mask |= 1u << 2;
    if (endpoint.daOutCfgTab >= 0 && tableSize(endpoint.daOutCfgTab) >= kModbusAnalogConfigMinItems
        && phaseEnabled(endpoint.daOutCfgTab) && tableInt(endpoint.daOutCfgTab, kCfgRegisterCountItem) > 0)
        mask |= 1u << 3;
    // The mask is built from zero and stored whole, so a phase that has been switched off in its
    // table drops out here.
    endpoint.phaseMask = mask;
}

void ModBusService::opModbus()
{
    ioTimeout();
    // Locked only after the tick, so the mutex is not held here while a request is being sent.
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[kModbusRequestParam].version = 0;
}

// One endpoint per tick; an endpoint that sent a request keeps the turn, so the next tick
// finds it busy (unless its reply came) and moves on.
void ModBusService::ioTimeout()
{
    if (endpoints.isEmpty())
        return;
    // The index is kept between ticks, so it is brought back into range before it is used on a
    // list that may have become shorter.
    if (pollIndex >= endpoints.size())
        pollIndex = 0;
    ModbusEndpointStruct &endpoint = endpoints[pollIndex];
    // Without this limit a reply that never comes would block the endpoint for good. A late reply
    // is still handled, since it carries its own properties.
    if (endpoint.busy && endpoint.sent.isValid() && endpoint.sent.elapsed() > kModbusBusyLimitMs)
        endpoint.busy = 0;
    if (!pollEndpoint(endpoint))
        pollIndex = (pollIndex + 1) % endpoints.size();
}

// Sends at most one request and returns whether one went out. ioTimeout moves to the next endpoint
// on false, which also covers a missing client, a lost connection and an outstanding request.
bool ModBusService::pollEndpoint(ModbusEndpointStruct &endpoint)
{
    if (!endpoint.client || endpoint.client->state() != QModbusDevice::ConnectedState || endpoint.busy)
        return false;
    // Computed again before each poll, so changes to the configuration tables take effect without
    // a restart.
    updatePollMask(endpoint);
    // Searches for the next phase that can send, starting where the last poll stopped. With mask 5
    // and pollPhase 1, phase 1 is skipped, phase 2 is sent and pollPhase stays at 3; the next poll
    // skips 3 and sends phase 0.
    for (int attempt = 0; attempt < kModbusPhaseCount; ++attempt) {
        const int phase = endpoint.pollPhase & 3;
        const bool sent = (endpoint.phaseMask & (1u << phase)) && tryPhase(endpoint, phase);
        // Advanced before the return, so the phase just sent comes last in the next search and
        // cannot starve the others. The mask with 3 wraps phase 3 back to 0.
        endpoint.pollPhase = (endpoint.pollPhase + 1) & 3;
        if (sent)
            return true;
    }
    return false;
}

// Phases: 0 digital outputs, 1 digital inputs, 2 analogue inputs, 3 analogue outputs.
bool ModBusService::tryPhase(ModbusEndpointStruct &endpoint, int phase)
{
    switch (phase) {
    case 0: return pollOutputs(endpoint);
    case 1: return pollInputs(endpoint);
    case 2: return pollAnalogInputs(endpoint);
    // The caller masks the phase to 0..3, so only phase 3 arrives here.
    default: return pollAnalogOutputs(endpoint);
    }
}

// Register mode packs 16 outputs per register, the last register's bits all taken from the
// table; coil mode writes one coil per output.
bool ModBusService::pollOutputs(ModbusEndpointStruct &endpoint)
{
    const int config = endpoint.ioCfgTab;
    const int data = endpoint.ioOutDataTab;
    const int slave = tableInt(config, kCfgSlaveItem);
    const int count = tableInt(config, kCfgOutputCountItem);
    // The data table is checked here because updatePollMask looks only at the configuration.
    // Returning false lets pollEndpoint try the next phase in the same tick.
    if (slave < 0 || count <= 0 || data < 0)
        return false;
    const int address = tableInt(config, kCfgOutputAddressItem);
    QList<quint16> values;
    if (tableInt(config, kCfgOutputModeItem) != 0) {
        // Table item word * 16 + b becomes bit b of that word, so item 17 is bit 1 of the second
        // register. A count of 20 sends two registers, and items 20 to 31 fill the upper bits of
        // the second.
        for (int word = 0; word < wordsFor(count); ++word) {
            quint16 bits = 0;
            for (int b = 0; b < kModbusBitsPerRegister; ++b) {
                if (tableInt(data, word * kModbusBitsPerRegister + b) != 0)
                    bits |= quint16(1u << b);
            }
            values.append(bits);
        }
        return sendWrite(endpoint, slave, QModbusDataUnit::HoldingRegisters, address, values, false);
    }
    for (int i = 0; i < count; ++i)
        values.append(quint16(tableInt(data, i)));
    return sendWrite(endpoint, slave, QModbusDataUnit::Coils, address, values, false);
}

// Register mode reads 16 inputs per input register.
bool ModBusService::pollInputs(ModbusEndpointStruct &endpoint)
{
    const int config = endpoint.ioCfgTab;
    const int slave = tableInt(config, kCfgSlaveItem);
    const int count = tableInt(config, kCfgInputCountItem);
    if (slave < 0 || count <= 0)
        return false;
    const int mode = tableInt(config, kCfgInputModeItem);
    const int address = tableInt(config, kCfgInputAddressItem);
    // The mode is added to the kind so that the reply tells its own layout: storeDigitalInputs
    // unpacks registers when the low two bits of the kind are not zero. 20 inputs are read as two
    // registers.
    if (mode != 0)
        return sendRead(endpoint, slave, QModbusDataUnit::InputRegisters, address, wordsFor(count),
                        kModbusDigitalKind + mode);
    return sendRead(endpoint, slave, QModbusDataUnit::DiscreteInputs, address, count, kModbusDigitalKind + mode);
}

bool ModBusService::pollAnalogInputs(ModbusEndpointStruct &endpoint)
{
    const int config = endpoint.adInCfgTab;
    const int slave = tableInt(config, kCfgSlaveItem);
    const int count = tableInt(config, kCfgRegisterCountItem);
    // No data table is required here, because storeAnalogInputs falls back to a default table when
    // the number is negative.
    if (slave < 0 || count <= 0)
        return false;
    return sendRead(endpoint, slave, QModbusDataUnit::InputRegisters, tableInt(config, kCfgRegisterAddressItem),
                    count, kModbusAnalogKind);
}

bool ModBusService::pollAnalogOutputs(ModbusEndpointStruct &endpoint)
{
    const int config = endpoint.daOutCfgTab;
    const int data = endpoint.daOutDataTab;
    const int slave = tableInt(config, kCfgSlaveItem);
    const int count = tableInt(config, kCfgRegisterCountItem);
    if (slave < 0 || count <= 0 || data < 0)
        return false;
    QList<quint16> values;
    // The cast keeps the low 16 bits, so a negative value goes out in two's complement: -1 is sent
    // as 65535.
    for (int i = 0; i < count; ++i)
        values.append(quint16(tableInt(data, i)));
    return sendWrite(endpoint, slave, QModbusDataUnit::HoldingRegisters,
                     tableInt(config, kCfgRegisterAddressItem), values, false);
}

// Kind and synchronous mark travel on the reply itself: a script's request sent while a poll
// request of the same endpoint is outstanding cannot take the poll's answer.
bool ModBusService::sendRead(ModbusEndpointStruct &endpoint, int slave, QModbusDataUnit::RegisterType type,
                             int start, int count, int kind, quint64 ticket)
{
    QModbusReply *reply = nullptr;
    if (endpoint.client)
        reply = endpoint.client->sendReadRequest(QModbusDataUnit(type, start, quint16(count)), slave);
    // A missing client and a request the client refuses end up here alike. No reply will follow,
    // so a synchronous waiter must be told now or it would wait until its deadline.
    if (!reply) {
        if (kind == kModbusSyncKind)
            finishSync(ticket, false, nullptr);
        return false;
    }
    // This is the address of an element in the endpoints list, so it may be used only after
    // endpointOf has checked it.
    reply->setProperty(kEndpointProperty, QVariant::fromValue(static_cast<void *>(&endpoint)));
    reply->setProperty(kWriteProperty, false);
    reply->setProperty(kKindProperty, kind);
    reply->setProperty(kSynchronousProperty, kind == kModbusSyncKind);
    reply->setProperty(kTicketProperty, ticket);
    // Kept for finishReply, which names this slave in the alarm if the read fails.
    endpoint.slaveId = slave;
    // Holds off further polls of this endpoint until finishReply clears it or the time limit in
    // ioTimeout passes.
    endpoint.busy = 1;
    endpoint.replyKind = kind;
    endpoint.sent.restart();
    // A reply that has already finished will not emit its signal again. Connecting to it would
    // leave its result unhandled, so finishReply is queued instead.
    if (reply->isFinished())
        // Link thread -> link thread, after this request's bookkeeping.
        QMetaObject::invokeMethod(this, [this, reply] { finishReply(reply); }, Qt::QueuedConnection);
    else
        connect(reply, &QModbusReply::finished, this, &ModBusService::onReplyFinished);
    return true;
}

bool ModBusService::sendWrite(ModbusEndpointStruct &endpoint, int slave, QModbusDataUnit::RegisterType type,
                              int start, const QList<quint16> &values, bool synchronous, quint64 ticket)
{
    QModbusDataUnit unit(type, start, values.toVector());
    QModbusReply *reply = endpoint.client ? endpoint.client->sendWriteRequest(unit, slave) : nullptr;
    // A refused poll write has no waiter; the false result alone makes pollEndpoint go on to the
    // next phase.
    if (!reply) {
        if (synchronous)
            finishSync(ticket, false, nullptr);
        return false;
    }
    endpoint.busy = 1;
    reply->setProperty(kEndpointProperty, QVariant::fromValue(static_cast<void *>(&endpoint)));
    reply->setProperty(kWriteProperty, true);
    reply->setProperty(kKindProperty, kModbusSyncKind);
    reply->setProperty(kSynchronousProperty, synchronous);
    reply->setProperty(kTicketProperty, ticket);
    endpoint.replyKind = kModbusSyncKind;
    endpoint.sent.restart();
    if (reply->isFinished())
        // Link thread -> link thread, after this request's bookkeeping.
        QMetaObject::invokeMethod(this, [this, reply] { finishReply(reply); }, Qt::QueuedConnection);
    else
        connect(reply, &QModbusReply::finished, this, &ModBusService::onReplyFinished);
    return true;
}

void ModBusService::onReplyFinished()
{
    // sender() is valid only inside a slot called by a signal, which is why the queued path for
    // finished replies calls finishReply directly.
    auto *reply = qobject_cast<QModbusReply *>(sender());
    // Without a reply the waiters are merely woken. Each one checks again for its own ticket and
    // goes back to waiting if there is no outcome.
    if (!reply) {
        std::unique_lock<std::mutex> lock(replyMutex);
        replyWait.notify_all();
        return;
    }
    finishReply(reply);
}

// A reply whose endpoint record moved (the list grew) finds no endpoint; its data are
// still stored.
ModbusEndpointStruct *ModBusService::endpointOf(const QModbusReply &reply)
{
    auto *endpoint = static_cast<ModbusEndpointStruct *>(reply.property(kEndpointProperty).value<void *>());
    // The stored address is only compared with the bounds of the list's present storage, and is
    // not dereferenced before it has passed.
    if (endpoints.isEmpty() || endpoint < endpoints.data() || endpoint >= endpoints.data() + endpoints.size())
        return nullptr;
    return endpoint;
}

void ModBusService::finishReply(QModbusReply *reply)
{
    // Placed first so that it covers every return below. The deletion waits for the event loop, so
    // the reply stays usable throughout this function.
    reply->deleteLater();
    ModbusEndpointStruct *endpoint = endpointOf(*reply);
    const bool synchronous = reply->property(kSynchronousProperty).toBool();
    const quint64 ticket = reply->property(kTicketProperty).toULongLong();
    const bool ok = reply->error() == QModbusDevice::NoError;
    if (reply->property(kWriteProperty).toBool()) {
        if (synchronous)
            finishSync(ticket, ok, nullptr);
        if (endpoint)
            endpoint->busy = 0;
        return;
    }
    const int kind = reply->property(kKindProperty).toInt();
    // Without an endpoint record the address is taken from the reply itself, so the alarm can
    // still name a slave.
    const int slave = endpoint ? endpoint->slaveId : reply->serverAddress();
    if (!ok) {
        raiseAlarm(*reply, slave);
        if (synchronous)
            finishSync(ticket, false, nullptr);
    } else {
        const QModbusDataUnit unit = reply->result();
        // Values of a synchronous read go to the waiter and not into the data tables.
        if (synchronous) {
            QList<quint16> values;
            for (uint i = 0; i < unit.valueCount(); ++i)
                values.append(unit.value(int(i)));
            finishSync(ticket, true, &values);
        } else if (kind & kModbusDigitalKind) {
            storeDigitalInputs(endpoint ? *endpoint : ModbusEndpointStruct(), kind, unit);
        } else if (kind & kModbusAnalogKind) {
            storeAnalogInputs(endpoint ? *endpoint : ModbusEndpointStruct(), unit);
        }
    }
    // Cleared after failures too, so a slave that answers with an error does not hold up its
    // endpoint until the time limit.
    if (endpoint)
        endpoint->busy = 0;
}

// Only changed inputs are written, and each change goes to the main form as a key event.
void ModBusService::storeDigitalInputs(const ModbusEndpointStruct &endpoint, int kind, const QModbusDataUnit &unit)
{
    const int table = endpoint.ioInDataTab >= 0 ? endpoint.ioInDataTab : kModbusInputsParam;
    QList<int> inputs;
    const int count = int(unit.valueCount());
    // Packed registers are spread out lowest bit first: a first register of 5 sets inputs 0 and 2
    // and clears input 1. Otherwise each value is one input already.
    if (kind & 3) {
        for (int r = 0; r < count; ++r) {
            for (int b = 0; b < kModbusBitsPerRegister; ++b)
                inputs.append((unit.value(r) >> b) & 1);
        }
    } else {
        for (int i = 0; i < count; ++i)
            inputs.append(unit.value(i));
    }
    // Indexes are collected under the lock and reported after its release, so a hook that takes
    // paramMutex itself cannot deadlock.
    QList<int> changed;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        QVector<QVariant> &items = systemParam[table].item;
        // Bounded by both lists: surplus bits of the last register are dropped and the table keeps
        // its size.
        for (int i = 0; i < inputs.size() && i < items.size(); ++i) {
            if (paramVariantToInt(items.at(i)) == inputs.at(i))
                continue;
            items[i] = inputs.at(i);
            changed.append(i);
        }
    }
    // The hook is optional; the table has been updated by now either way.
    if (!linkhooks::emitExtKey)
        return;
    for (int index : qAsConst(changed))
        linkhooks::emitExtKey(table, index, inputs.at(index));
}

void ModBusService::storeAnalogInputs(const ModbusEndpointStruct &endpoint, const QModbusDataUnit &unit)
{
    const int table = endpoint.adInDataTab >= 0 ? endpoint.adInDataTab : kModbusAnalogInputsParam;
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[table];
    for (int i = 0; i < int(unit.valueCount()) && i < record.item.size(); ++i) {
        const quint16 value = unit.value(i);
        // A nonzero itemversion marks the item as unsigned, and an item without an entry counts as
        // signed. A register of 65535 is stored as 65535 or as -1 accordingly.
        const bool isUnsigned = i < record.itemversion.size() && record.itemversion.at(i) != 0;
        record.item[i] = isUnsigned ? int(value) : int(qint16(value));
    }
}

void ModBusService::raiseAlarm(const QModbusReply &reply, int slave)
{
    QString text;
    if (reply.error() == QModbusDevice::ProtocolError) {
        const QModbusResponse response = reply.rawResult();
        // In a Modbus exception response the first data byte is the exception code. The size is
        // checked before it is read, and other protocol errors get the substitute code.
        const int code = response.isException() && response.dataSize() > 0 ? quint8(response.data().at(0))
                                                                            : kModbusNoExceptionCode;
        text = QString::fromLatin1(linktexts::kModbusExceptionAlarm).arg(reply.errorString(), QString::number(code, 16));
    } else {
        text = QString::fromLatin1(linktexts::kModbusErrorAlarm)
                   .arg(reply.errorString(), QString::number(int(reply.error()), 16));
    }
    machineSystem.reportError(kModbusErrorAlarm, slave, -1, text);
}
