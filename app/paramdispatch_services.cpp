// FRAM, the "ShareMem" mirror, Modbus, the link, outputs, keys, spindle and external reset.
#include "param/paramdispatch.h"
#include "param/paramnumbers.h"
#include "param/paramdispatch_deferred.h"
#include "app/paramdispatch_table.h"
#include "param/paramsharemem.h"
#include "machine/vorn1system.h"
#include "param/runmode.h"
#include "param/systemparam.h"
#include "link/modbusservice.h"
#include "link/tcptool.h"

#include <cstring>

namespace paramdispatch {

namespace {

constexpr int kFramUserAddress = 950;
constexpr int kPwmClockHz = 40000000;

// Lock order: paramMutex (held), then the segment's own lock, for one double.
void mirrorIntoShareMem(int index, double value)
{
    QSharedMemory *segment = paramShareMemory();
    // Index -1, the parameter's own value, has no slot in the segment and ends here, as does a
    // missing segment.
    if (!segment || index < 0 || index >= kShareMemDoubleCount)
        return;
    // The last byte of the slot must lie inside the segment: item 3 takes bytes 24 to 31, so at
    // least 32 are needed.
    if (!segment->isAttached() || segment->size() < int((index + 1) * sizeof(double)))
        return;
    if (!segment->lock())
        return;
    std::memcpy(static_cast<char *>(segment->data()) + index * sizeof(double), &value, sizeof value);
    segment->unlock();
}

// The value written picks one of four requests and other values do nothing. Requests 2 and 3 take
// their arguments from fields of this same record, so those must be set before the request number
// is written.
void sendFramRequest(int request)
{
    const SystemParamStruct &fram = systemParam[kFramParam];
    switch (request) {
    case 0: return machineSystem.sendFramReadItems();
    case 1: return machineSystem.sendFramWriteItems();
    // Only the low 16 bits are passed on: 0x10005 goes out as 5.
    case 2: return machineSystem.sendFramRead(fram.channel & 0xFFFF, fram.version & 0xFFFF);
    case 3: return machineSystem.sendFramWrite(fram.channel & 0xFFFF, fram.description);
    default: return;
    }
}

// Called inside the deferred actions, not before them, so each sees the link object as it is when
// it runs; null while there is none.
ModBusService *modbus() { return tcpTool ? tcpTool->modbusService : nullptr; }

// A connect waits for the link thread, so it runs after the unlock; for #9045's own value
// the result then replaces the stored request and the caller's value.
void connectModbusLater(QVariant *callerValue)
{
    // Only the pointer is captured, so the caller's QVariant must still exist when this action
    // runs.
    runAfterParamUnlock([callerValue] {
        ModBusService *service = modbus();
        if (!service)
            return;
        const int result = service->connectModbus();
        if (!callerValue)
            return;
        {
            // Taken again because the write has released it by now, and only after the connect, so
            // the table is not blocked during the wait.
            std::lock_guard<std::mutex> lock(paramMutex);
            systemParam[kModbusConnectionParam].value = result;
        }
        *callerValue = result;
    });
}

void dispatchModbus(int number, int index, QVariant &value)
{
    if (runMode != kStandaloneMode && runMode != kContainerMode)
        return;
    if (number == kModbusRequestParam) {
        if (index != -1)
            return;
        // Value and version are stored before the signal is queued, so a receiver finds them. The
        // emit waits for the unlock because a directly connected slot that locked paramMutex would
        // otherwise deadlock.
        systemParam[kModbusRequestParam].value = value;
        systemParam[kModbusRequestParam].version = 1;
        runAfterParamUnlock([] { if (tcpTool) emit tcpTool->modbus_sig(); });
        return;
    }
    // An item write stores a setting and reconnects. A write of the bare value disconnects on 0
    // and connects on anything else, so 1 and 5 act alike.
    if (index >= 0) {
        if (index >= itemListSize(kModbusConnectionParam))
            return;
        storeItem(kModbusConnectionParam, index, value);
        // A setting is not a connect request, so the result must not overwrite the item value the
        // caller wrote: null is passed.
        connectModbusLater(nullptr);
    } else if (index == -1 && value.toInt() == 0) {
        runAfterParamUnlock([] {
            if (ModBusService *service = modbus())
                // Writer thread -> link thread, where the clients live; not waited for.
                QMetaObject::invokeMethod(service, &ModBusService::disconnnectModbus, Qt::QueuedConnection);
        });
    } else if (index == -1) {
        connectModbusLater(&value);
    }
}

void emitLinkSignalLater(void (TCPTool::*signal)())
{
    runAfterParamUnlock([signal] { if (tcpTool) emit (tcpTool->*signal)(); });
}

void dispatchNetwork(int index, const QVariant &value)
{
    // Items 17, 18, 19 and 29 are triggers: writing them acts whatever the value is. Only item 26
    // uses its value, as the text written to FRAM.
    switch (index) {
    case 17: return machineSystem.sendNetworkConfig();
    case 18: return machineSystem.sendCommand241();
    case 19:
        runAfterParamUnlock([] {
            // Writer thread -> link thread, which owns the sockets; not waited for.
            if (tcpTool)
                QMetaObject::invokeMethod(tcpTool, [] { tcpTool->BroadcastGetIpCommand(false); },
                                          Qt::QueuedConnection);
        });
        return;
    case 26: return machineSystem.sendFramWrite(kFramUserAddress, value.toString());
    case 29: return emitLinkSignalLater(&TCPTool::loaddown_param_sig);
    default: return;
    }
}

} // namespace

// The value is a non-const reference because a connect request writes its result back into it.
void dispatchServiceChange(int number, int index, QVariant &value)
{
    if (number == kFramParam) {
        if (index == -1)
            sendFramRequest(value.toInt());
    } else if (number == kShareMemParam) {
        mirrorIntoShareMem(index, value.toDouble());
    } else {
        dispatchModbus(number, index, value);
    }
}

void dispatchLinkChange(int number, int index, const QVariant &value)
{
    switch (number) {
    case kDiscoveredParam: {
        const int n = value.toInt();
        // Only a write of the bare value selects an entry, counted from 0; with 4 entries, 0 to 3
        // are accepted.
        if (index != -1 || runMode == kContainerMode || n < 0 || n >= itemListSize(kDiscoveredParam))
            return;
        // Selecting entry 2 copies its value to the address item and its version to the in-use
        // item. Both are in the table before the rebind signal goes out after the unlock.
        storeItem(kNetworkParam, kControllerAddressItem, item(kDiscoveredParam, n));
        storeItem(kNetworkParam, kInUseItem, itemVersion(kDiscoveredParam, n));
        return emitLinkSignalLater(&TCPTool::UdpRebindSignal);
    }
    case kNetworkParam: return dispatchNetwork(index, value);
    case kOutputStatesParam:
        if (index >= 0)
            machineSystem.sendOutput(index & 0xFF, value.toBool());
        return;
    case kKeyStateParam:
        // Items here count from 1, unlike the outputs above: item 0 and the bare value send
        // nothing.
        if (index >= 1)
            machineSystem.sendCommand68(index & 0xFF, value.toBool());
        return;
    case kModbusInputsParam:
        // Compared with the stored item as integers, so a poll that repeats a reading emits
        // nothing: 1 after 1 is silent, 1 after 0 is reported.
        if (index >= 0 && index < itemListSize(kModbusInputsParam)
            && item(kModbusInputsParam, index).toInt() != value.toInt())
            emitExtKey(kModbusInputsParam, index, value.toInt());
        return;
    default: return;
    }
}

void dispatchSpindleChange(int index, const QVariant &value)
{
    switch (index) {
    case kSpindleInterfaceItem:
    case kServoSpindleAxisItem:
        // The send takes no argument, so the new value has to be in the table before it is called.
        storeItem(kSpindleParam, index, value);
        return machineSystem.sendServoSpindleAxis();
    case machine::kPwmFrequencyItem: {
        // No period is defined for 0 Hz: nothing is sent.
        const int frequencyHz = value.toInt();
        // The send takes a period in clock ticks: 1000 Hz gives 40000000 / 1000 = 40000. Integer
        // division drops any remainder.
        if (frequencyHz != 0)
            machineSystem.sendPwmFrequency(kPwmClockHz / frequencyHz);
        return;
    }
    case 7: return machineSystem.sendPwmAdjustRate(value.toInt());
    case 8: return machineSystem.sendPwmDefaultLevel(value.toBool());
    case machine::kSpindleSpeedItem:
        storeItem(kSpindleParam, index, value);
        // The speed is read back from the table, so the store must come first. The spindle code
        // comes from the motion status, so a new speed goes out with the code already in force.
        return machineSystem.setSpindleSpeed(int(item(kMotionStatusParam, machine::kSpindleCodeItem).toDouble()),
                                             item(kSpindleParam, index).toDouble());
    default: return;
    }
}

void dispatchExternalReset(int index, const QVariant &value)
{
    if (index < 0 || index > 2)
        return;
    // Stored first because the send is given neither the item nor its value.
    storeItem(kExternalResetParam, index, value);
    machineSystem.sendExternalResetConfig();
}

} // namespace paramdispatch
