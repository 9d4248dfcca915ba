// Controller replies and reports that set the controller's state: identity, network,
// status bits, alarms, hand-wheel, axis events and states, rates and counts.
#include "link/constants.h"
#include "link/dbusservice.h"
#include "link/inbound.h"
#include "link/tcptool.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"
#include "param/systemparam.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTime>
#include <limits>

using namespace link;

namespace inbound {

namespace {

// Channel numbers and logical axis numbers both run from 0 to kAxisCount - 1, so this bound serves
// loops over either.
constexpr int kAxisCount = machine::kAxisCount;

bool bitOf(quint32 word, int bit) { return (word >> bit) & 1u; }

int intItem(int number, int item) { return machineParam(number, item).toInt(); }

// The bytes 0A FF give "0a:ff"; no bytes give an empty string.
QString hexBytes(const QByteArray &bytes)
{
    QStringList parts;
    // A plain char may be signed, so the cast to quint8 makes a byte such as 0xFF format as 255.
    for (char byte : bytes)
        parts.append(QStringLiteral("%1").arg(quint8(byte), 2, 16, QLatin1Char('0')));
    return parts.join(QLatin1Char(':'));
}

// Bytes of a fixed-size field; a short frame gives zeros for the missing ones.
QByteArray fieldBytes(const FrameReader &frame, int offset, int size)
{
    QByteArray bytes = frame.take(offset, size);
    // The padding keeps the printed length constant: four bytes received of six still give six
    // pairs, the last two "00".
    return bytes.append(QByteArray(size - bytes.size(), '\0'));
}

// The first row whose substring occurs in the model text wins, case-sensitively, so a more
// specific substring has to stand before a shorter one that it contains.
const ControllerModelRow &modelRow(const QString &model)
{
    for (const ControllerModelRow &row : kControllerModels) {
        if (model.contains(QLatin1String(row.substring)))
            return row;
    }
    return kUnknownControllerModel;
}

void applyModelRow(const ControllerModelRow &row)
{
    // One lock covers all limits, so another holder of paramMutex never sees the inputs of one
    // model with the axes of another.
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[kInputStatesParam].max = row.inputs;
    systemParam[kOutputStatesParam].max = row.outputs;
    SystemParamStruct &network = systemParam[kNetworkParam];
    network.channel = row.axes;
    // The list is not enlarged here; axes beyond its present size are skipped.
    for (int i = 0; i < kAxisCount && i < network.itemmax.size(); ++i)
        network.itemmax[i] = row.axisPresent[i];
}

// The bus service lives on the GUI thread, which also sets the pointer: both are looked at there.
void announceService()
{
    // Without an application object there is no GUI event loop to post to, so nothing is
    // announced.
    if (!QCoreApplication::instance())
        return;
    // Link thread -> GUI thread; not waited for.
    QMetaObject::invokeMethod(QCoreApplication::instance(), [] {
        if (dbusService)
            dbusService->announceService();
    }, Qt::QueuedConnection);
}

// The first alarm bit that is set decides what is reported.
void reportAlarmFlags(TCPTool &link, quint16 flags)
{
    // A non-zero word with none of the bits tested below reports nothing, neither an alarm nor the
    // clear code.
    if (flags == 0) {
        report(kAlarmClear);
    } else if (flags & kAlarm20Bit) {
        report(kAlarmFlag20);
    } else if (flags & kAlarmExternalResetBit) {
        // The homed entries of all axes are zeroed before the signal goes out, so a directly
        // connected receiver already finds them cleared.
        for (int i = 0; i < kAxisCount; ++i)
            store(kHomedParam, i, 0);
        emit link.m_extrst_signal();
        report(kAlarmExternalReset);
    } else if (flags & kAlarm02Bit) {
        report(kAlarmFlag02);
    } else if (flags & kAlarm04Bit) {
        report(kAlarmFlag04);
    }
}

// One row per servo alarm bit: the axis state it sets, whether it also zeroes the homed entry, and
// the base of its report code.
struct ServoAlarm {
    quint16 flag;
    int axisState;
    bool clearsHomed;
    int firstCode;  // + logical axis
};
// The row order is the priority, because servoAlarm stops at the first match: flags 0x110 are
// handled as 0x100, giving state 3 and a cleared homed entry.
constexpr ServoAlarm kServoAlarms[] = {
    {0x100, 3, true, kServoAlarmFirst100}, {0x10, 2, false, kServoAlarmFirst10},
    {0x20, 2, false, kServoAlarmFirst20},  {0x40, 1, false, kServoAlarmFirst40},
    {0x80, 1, false, kServoAlarmFirst80},
};

// Step code of the hand-wheel: bit 1 set gives 0 (bit 2 set) or 2, clear gives 1.
int mpgStepCode(quint16 w)
{
    // For example, 0x0002 gives 2, 0x0006 gives 0 and 0x0004 gives 1, since bit 2 counts only
    // while bit 1 is set.
    if (bitOf(w, 1))
        return bitOf(w, 2) ? 0 : 2;
    return 1;
}

// The first clear bit of 3..8 names the channel; the value is its logical axis + 1, 0 for none.
int mpgSelectedAxis(quint16 w)
{
    // The bits are active low. With 0x01E8 only bit 4 of 3..8 is clear, so channel 1 is selected;
    // mapped to axis 2 it returns 3. An unmapped channel ends the search with 0.
    for (int p = 0; p < kAxisCount; ++p) {
        if (!bitOf(w, 3 + p)) {
            const int axis = logicalAxisOfChannel(p);
            return axis >= 0 ? axis + 1 : 0;
        }
    }
    return 0;
}

} // namespace

int cardStatusGroup()
{
    return controllerGroupNumber(kCardStatusBaseItem);
}

int axisStateGroup()
{
    return controllerGroupNumber(kAxisStateBaseItem);
}

// Returns -1 for a channel out of range or without a valid mapping. Channel numbers come straight
// from frame bytes, so callers must test the result before using it as an index.
int logicalAxisOfChannel(int channel)
{
    if (channel < 0 || channel >= kAxisCount)
        return -1;
    // The second half of axisMap is indexed by channel: channel 2 is read from entry kAxisCount +
    // 2.
    const int axis = machineSystem.axisMap[kAxisCount + channel].load();
    return axis >= 0 && axis < kAxisCount ? axis : -1;
}

// The controller sends a divisor, so a doubled value means half the rate. The two special values
// are handled first: kNoRate gives 0 and a zero divisor gives infinity.
double rateOf(quint32 v)
{
    if (v == kNoRate)
        return 0.0;
    if (v == 0)
        return std::numeric_limits<double>::infinity();
    return kRateNumerator / double(v);
}

void store(int number, int item, const QVariant &value)
{
    storeMachineParam(number, item, value);
}

// The raw word stays in channel order, while the moving items are written in logical axis order;
// channels without an axis are left out.
void storeCardStatusBits(quint16 bits)
{
    machineSystem.cardStatusBits = bits;
    const int group = cardStatusGroup();
    store(group, kCardBusyItem, int(bitOf(bits, kBusyBit)));
    for (int p = 0; p < kAxisCount; ++p) {
        const int axis = logicalAxisOfChannel(p);
        if (axis >= 0)
            store(group, kCardMovingFirstItem + axis, int(bitOf(bits, p)));
    }
    // A lamp in the reset state is left alone; only alarmFlags takes it out of that state here,
    // once the alarm word is 0.
    if (intItem(kSignalLampParam, kLampStateItem) != kLampStateReset)
        store(kSignalLampParam, kLampStateItem, bits != 0 ? 1 : 0);
}

void report(int code)
{
    machineSystem.reportError(code, -1, -1, QString());
}

void startExtKeyTask(int group, int item, int value)
{
    // The hook is copied once, so the test and the later call use the same function; calling an
    // empty std::function would throw.
    const std::function<void(int, int, int)> emitKey = linkhooks::emitExtKey;
    if (!emitKey)
        return;
    // The task runs on a pool thread after this function may have returned, hence the captures by
    // value.
    QThreadPool::globalInstance()->start([emitKey, group, item, value] { emitKey(group, item, value); });
}

// The frame holds three 16-bit versions, then the model text from byte 6, then the device id.
// Versions are kept as four hex digits, so 0x0102 becomes "0102".
void deviceInfo(TCPTool &link, const FrameReader &frame)
{
    for (int k = 0; k < 3; ++k)
        store(kNetworkParam, kVersionFirstItem + k,
              QStringLiteral("%1").arg(frame.u16(2 * k), 4, 16, QLatin1Char('0')));
    QByteArray modelBytes = frame.take(6, kModelTextBytes);
    // The model text ends at its first zero byte; text that fills the whole field has none and is
    // kept entire.
    const int end = modelBytes.indexOf('\0');
    if (end >= 0)
        modelBytes.truncate(end);
    const QString model = QString::fromLatin1(modelBytes);
    store(kNetworkParam, kModelItem, model);
    // The limits are set before the announcement and the signal below, so their receivers can rely
    // on them.
    applyModelRow(modelRow(model));
    store(kNetworkParam, kDeviceIdItem, hexBytes(fieldBytes(frame, 6 + kModelTextBytes, kDeviceIdBytes)));
    announceService();
    emit link.m_netlink_signal();
    report(kAlarmClear);
}

void keepAlive(const FrameReader &frame)
{
    constexpr quint32 kSecondsPerDay = 86400;
    constexpr quint32 kHzPerMHz = 1000000;
    constexpr quint32 kCountScale = 100;
    // QTime holds less than one day, so the uptime wraps: 90061 s leaves 3661 s and shows as
    // 01:01:01.
    const QTime uptime = QTime(0, 0).addSecs(int(frame.u32(0) % kSecondsPerDay));
    store(kNetworkParam, kUptimeItem, uptime.toString(QStringLiteral("hh:mm:ss")));
    // The integer division drops fractions: 168500000 Hz shows as "168MHz", and below a count of
    // 1250 is stored as 12.
    store(kNetworkParam, kClockItem, QStringLiteral("%1MHz").arg(frame.u32(4) / kHzPerMHz));
    store(kNetworkParam, kFirstCountItem, int(frame.u32(8) / kCountScale));
    store(kNetworkParam, kSecondCountItem, int(frame.u32(12) / kCountScale));
    store(kNetworkParam, kInUseItem, int(frame.u8(16)));
}

void networkConfig(const FrameReader &frame)
{
    // Four 32-bit addresses fill bytes 0 to 15, and the hardware address follows at byte 16.
    for (int k = 0; k < 4; ++k)
        store(kNetworkParam, kControllerAddressItem + k, formatIpv4(frame.u32(4 * k)));
    store(kNetworkParam, kNetworkFlagItem, int(frame.u8(22)));
    store(kNetworkParam, kHardwareAddressItem, hexBytes(fieldBytes(frame, 16, kHardwareAddressBytes)));
    store(kNetworkParam, kUdpQueueCountItem, int(frame.u8(23)));
    store(kNetworkParam, kControllerPortItem, int(frame.u16(24)));
    announceService();
}

void cardStatus(const FrameReader &frame)
{
    storeCardStatusBits(frame.u16(0));
    // Raised after the bits are stored, so that the flag stands for a status already taken over.
    machineSystem.statusReplyFlag = 1;
}

void alarmFlags(TCPTool &link, const FrameReader &frame)
{
    const quint16 flags = frame.u16(0);
    reportAlarmFlags(link, flags);
    // The terminated mark changes only while no run is requested: an aborting alarm sets it, and a
    // word without such bits removes it.
    if (!machineParam(kRunFlagsParam, kRunRequestItem).toBool()) {
        if (flags & kAbortingAlarmBits)
            store(kRunFlagsParam, kRunTerminatedItem, true);
        else if (machineParam(kRunFlagsParam, kRunTerminatedItem).toBool())
            store(kRunFlagsParam, kRunTerminatedItem, false);
    }
    // An alarm without the keep bit puts the lamp in the reset state. Only an all-zero word ends
    // that state, and a lamp in any other state is then left as it is.
    if (flags != 0 && !(flags & kAlarmKeepsLampBit))
        store(kSignalLampParam, kLampStateItem, kLampStateReset);
    else if (flags == 0 && intItem(kSignalLampParam, kLampStateItem) == kLampStateReset)
        store(kSignalLampParam, kLampStateItem, 0);
}

void servoAlarm(const FrameReader &frame)
{
    const int axis = logicalAxisOfChannel(frame.u8(0));
    if (axis < 0)
        return;
    const quint16 flags = frame.u16(1);
    for (const ServoAlarm &alarm : kServoAlarms) {
        if (!(flags & alarm.flag))
            continue;
        store(axisStateGroup(), axis, alarm.axisState);
        if (alarm.clearsHomed)
            store(kHomedParam, axis, 0);
        // Codes are consecutive per axis, so axis 2 reports the row's first code plus 2.
        report(alarm.firstCode + axis);
        return;
    }
    // Reached when none of the table's bits is set: the axis returns to state 0.
    store(axisStateGroup(), axis, 0);
    report(kAlarmClear);
}

void mpgState(const FrameReader &frame)
{
    const quint16 w = frame.u16(0);
    const int step = mpgStepCode(w);
    store(cardStatusGroup(), kCardMpgAxisItem, mpgSelectedAxis(w));
    store(cardStatusGroup(), kCardMpgStepItem, step);
    // These items hold the raw bits per axis, so a deselected axis reads 1 and the selected one 0.
    for (int p = 0; p < kAxisCount; ++p) {
        const int axis = logicalAxisOfChannel(p);
        if (axis >= 0)
            store(kMpgStateParam, axis, int(bitOf(w, 3 + p)));
    }
    store(kMpgStateParam, kMpgStepActiveItem, step != 0 ? 1 : 0);
    store(kMpgStateParam, kMpgBit1Item, int(bitOf(w, 1)));
    store(kMpgStateParam, kMpgBit2Item, int(bitOf(w, 2)));
    store(kMpgStateParam, kMpgBit9Item, int(bitOf(w, 9)));
}

void axisEvent(const FrameReader &frame)
{
    const quint8 channel = frame.u8(0);
    const quint16 bits = frame.u16(1);
    // Tested before the mapping, because this value addresses the controller and not an axis
    // channel.
    if (channel == kWholeController) {
        machineSystem.cardEventWord = bits;
        return;
    }
    const int axis = logicalAxisOfChannel(channel);
    if (axis >= 0)
        machineSystem.axisEventWords[axis] = bits;
}

void axisState(const FrameReader &frame)
{
    const int axis = logicalAxisOfChannel(frame.u8(0));
    if (axis < 0)
        return;
    int state = frame.i8(1);
    // An axis not in use overrides whatever state the controller sent.
    if (intItem(kAxisGroupFirstParam + axis, kAxisInUseItem) == 0)
        state = kAxisStateUnused;
    store(cardStatusGroup(), kCardAxisStateFirstItem + axis, state);
    // The state is copied to the homed table only while the axis's clear item is 0; otherwise the
    // entry there stays.
    if (intItem(kHomedParam, kHomedClearFirstItem + axis) == 0)
        store(kHomedParam, axis, state);
}

// The reply count tells a requester that its reply came even before it began to wait.
void wakeSyncRequesters()
{
    // The count changes under the mutex, so a requester cannot miss the wake-up between testing
    // the count and starting to wait.
    std::lock_guard<std::mutex> lock(machineSystem.replyMutex);
    ++machineSystem.syncReplyCount;
    machineSystem.replyWait.notify_all();
}

void axisDirection(const FrameReader &frame)
{
    const int axis = logicalAxisOfChannel(frame.u8(0));
    if (axis < 0)
        return;
    // The byte is signed: 0xFF is stored as -1, in both the direction table and the axis's own
    // group.
    const int value = frame.i8(1);
    store(kAxisDirectionParam, axis, value);
    store(kAxisGroupFirstParam + axis, kAxisGroupDirectionItem, value);
}

void rateReply35(const FrameReader &frame)
{
    const double rate = rateOf(frame.u32(0));
    store(cardStatusGroup(), kCardRate35Item, rate);
    store(kCardControlParam, kControlRate35Item, rate);
}

// Controller-wide rate, the servo spindle's rate, or the rate of an axis outside the path.
void rateReply36(const FrameReader &frame)
{
    const quint8 channel = frame.u8(0);
    const double rate = rateOf(frame.u32(1));
    if (channel == kWholeController) {
        store(cardStatusGroup(), kCardRateAllItem, rate);
        store(kCardControlParam, kControlRateAllItem, rate);
        return;
    }
    const int axis = logicalAxisOfChannel(channel);
    if (axis < 0)
        return;
    // The servo spindle is tested first, so its axis never falls through to the separate-axis
    // branch.
    if (intItem(kSpindleParam, kSpindleInterfaceItem) == kServoSpindleInterface
        && intItem(kSpindleParam, kServoSpindleAxisItem) == axis) {
        store(cardStatusGroup(), kCardSpindleRateItem, rate);
        store(kCardControlParam, kControlSpindleRateItem, rate);
    } else if (machineParam(kAxisGroupFirstParam + axis, kSeparateAxisItem).toBool()
               && machineParamItemListSize(kCardControlParam) >= kControlAxisRateMinItems) {
        // The size test above protects this write against a control table too short to hold the
        // axis rates.
        store(kCardControlParam, kControlAxisRateFirstItem + axis, rate);
    }
}

void rateReply71(const FrameReader &frame)
{
    const double rate = rateOf(frame.u32(0));
    store(cardStatusGroup(), kCardRate71Item, rate);
    store(kCardControlParam, kControlRate71Item, rate);
}

void queueCount(const FrameReader &frame)
{
    machineSystem.cardQueueCount = frame.u16(0);
    // The fresh count replaces the running tally of sent batches, and the reply counter moves
    // last, when both are in place.
    machineSystem.sentBatchCount = 0;
    ++machineSystem.queueCountReplies;
}

void mpgInfo(const FrameReader &frame)
{
    const quint32 id = frame.u32(0);
    const quint16 w = frame.u16(4);
    store(kMpgStateParam, kMpgIdItem, QVariant::fromValue(id));
    {
        // The id is also shown as eight hex digits, 0x1A2B as "0x00001a2b"; the lock is released
        // before the stores that follow.
        std::lock_guard<std::mutex> lock(paramMutex);
        QVector<QString> &descriptions = systemParam[kMpgStateParam].itemdesc;
        if (kMpgIdItem < descriptions.size())
            descriptions[kMpgIdItem] = QStringLiteral("0x%1").arg(id, 8, 16, QLatin1Char('0'));
    }
    // The word splits into 8, 7 and 1 bits: 0xA5C3 gives 195, 37 and 1.
    store(kMpgStateParam, kMpgLowByteItem, int(w & 0xFF));
    store(kMpgStateParam, kMpgMiddleBitsItem, int((w >> 8) & 0x7F));
    store(kMpgStateParam, kMpgTopBitItem, int(w >> 15));
}

void factoryPassword(const FrameReader &frame)
{
    // Only a zero byte is reported; other values change nothing.
    if (frame.u8(0) == 0)
        report(kAlarmFactoryPassword);
}

} // namespace inbound
