// Command packets of the controller: one opcode byte, then little-endian arguments.
#include "machine/commandpacket.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"
#include "param/paramnumbers.h"

#include <cmath>
#include <limits>

// Builds the controller's command packets: a sender decides whether its command may go out, packs
// the arguments at fixed widths and hands the bytes to emitPacket(). Where a command addresses a
// channel, physicalChannel() translates the program's axis number first, and rates that travel as
// periods pass through rateToPeriod(). Width and order of the arguments are the agreement with the
// controller, so turning a u8 into an i16 would shift everything behind it. A sender guarded by
// isOnline() drops its command when offline; it neither queues nor reports it.
bool axisParamIsFloat(int item)
{
    // Items 0-18, 20, 23-25, 53, 54, 57-59 are reals; the rest are 16-bit integers.
    constexpr quint64 kFloatItemMask = 0x0E6000000397FFFFull;
    // The range test comes first because shifting a 64-bit value by a negative count or by 64 and
    // more is undefined. Item 20 finds its bit set and is a real; item 19 finds 0 and is an
    // integer.
    return item >= 0 && item < 64 && ((kFloatItemMask >> item) & 1u);
}

// Out-of-range and non-finite rates must not reach the packet as an undefined conversion:
// no rate (NaN included) is -1, and the period saturates at the 32-bit limits.
qint32 VORN1System::rateToPeriod(double rate)
{
    if (std::isnan(rate) || rate <= machine::kMinimumRate)
        return -1;
    // The fraction is cut, not rounded: if the numerator were 1000000, a rate of 3 would give
    // 333333. An infinite rate gives a period of 0.
    const double period = std::trunc(machine::kRatePeriodNumerator / rate);
    if (period >= double(std::numeric_limits<qint32>::max()))
        return std::numeric_limits<qint32>::max();
    return qint32(period);
}

// The channel is written even when the result is false, so callers may pass an uninitialised
// variable. A negative channel means the axis has none, and nothing can be addressed.
bool VORN1System::onlineOnChannel(int axis, int &channel) const
{
    channel = physicalChannel(axis);
    return channel >= 0 && isOnline();
}

void VORN1System::sendAxisParam(int axis, int item, const QVariant &value)
{
    int channel;
    if (!onlineOnChannel(axis, channel))
        return;
    CommandPacket packet(machine::kOpAxisParam);
    packet.u8(channel).u8(item);
    // The controller receives no type mark, so the width chosen here must match what it expects
    // for the item: four bytes for a real, two for an integer. Item 26 is also divided first, so
    // its unit on the wire differs from the stored one.
    if (axisParamIsFloat(item))
        packet.f32(value.toFloat());
    else if (item == 26)
        packet.i16(value.toInt() / machine::kAxisItem26Divisor);
    else
        packet.i16(value.toInt());
    emitPacket(packet.data());
}

void VORN1System::sendCommand8(int value)
{
    // In simulation the value is written straight into the card status record. This happens before
    // the online test so that it also works with no controller connected.
    if (isSimulating())
        storeMachineParam(controllerGroupNumber(machine::kCardStatusBaseItem), 0, value);
    if (!isOnline())
        return;
    emitPacket(CommandPacket(machine::kOpCommand8).u8(value).data());
}

void VORN1System::sendCommand20()
{
    if (!isOnline())
        return;
    // The batch and queue bookkeeping restarts from zero only when the command has gone out;
    // offline, the early return leaves the counters as they were.
    emitPacket(CommandPacket(machine::kOpCommand20).data());
    sentBatchCount = 0;
    cardQueueCount = 0;
    batchesUnconfirmed = false;
    longestQueuedDwellMs = 0;
}

void VORN1System::sendAxisDirections(int mode)
{
    if (!isOnline())
        return;
    CommandPacket packet(machine::kOpAxisDirections);
    packet.u8(mode);
    for (int channel = 0; channel < machine::kAxisCount; ++channel) {
        // The second half of the map leads from channel to axis, the opposite way to
        // physicalChannel(). The entry is loaded once so that the range test and the lookup use
        // the same value even if the map changes meanwhile.
        const int axis = axisMap[machine::kAxisCount + channel].load();
        const bool direction = axis >= 0 && axis < machine::kAxisCount
                               && machineParam(kAxisDirectionParam, axis).toBool();
        // A channel without an axis still sends false, because the controller tells the flags
        // apart by position alone. If channel 0 maps to axis 2, the first flag is the direction of
        // axis 2.
        packet.boolean(direction);
    }
    emitPacket(packet.data());
}

void VORN1System::sendCommand22()
{
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpCommand22).data());
}

void VORN1System::sendCommand26(int axis, int direction, int value)
{
    int channel;
    // Being online is not enough here: a simulated run must not pass this command on to a
    // connected controller.
    if (!onlineOnChannel(axis, channel) || isSimulating())
        return;
    emitPacket(CommandPacket(machine::kOpCommand26).u8(channel).u8(direction).u8(value).data());
}

void VORN1System::sendCommand30(int axis)
{
    int channel;
    if (!onlineOnChannel(axis, channel) || isSimulating())
        return;
    emitPacket(CommandPacket(machine::kOpCommand30).u8(channel).data());
}

void VORN1System::sendCommand35(float rate)
{
    // A rate at or below the minimum is still sent, as a period of -1, rather than being dropped.
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpCommand35).i32(rateToPeriod(rate)).data());
}

void VORN1System::sendCommand36(int axis, float rate)
{
    const int channel = physicalChannel(axis);
    if (channel < 0)
        return;
    emitPacket(CommandPacket(machine::kOpCommand36).u8(channel).i32(rateToPeriod(rate)).data());
}

void VORN1System::sendCommand36All(float rate)
{
    // kNoChannel in the channel byte takes the place of a single axis's channel; the rest of the
    // packet is the same as for one axis.
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpCommand36).u8(machine::kNoChannel).i32(rateToPeriod(rate)).data());
}

void VORN1System::sendCommand38(int axis, float value)
{
    int channel;
    if (onlineOnChannel(axis, channel))
        emitPacket(CommandPacket(machine::kOpCommand38).u8(channel).f32(value).data());
}

void VORN1System::sendCommand54(int axis, int value)
{
    if (!isOnline())
        return;
    // Here it is the second argument that is translated to a channel, while the first goes out as
    // given. A missing channel is sent as kNoChannel instead of cancelling the command.
    const int channel = physicalChannel(value);
    emitPacket(CommandPacket(machine::kOpCommand54).u8(axis).u8(channel < 0 ? machine::kNoChannel : channel).data());
}

void VORN1System::sendCommand56()
{
    // The controller's replies to opcode 59 refill the list.
    resizeMachineParamGroup(::kAxisRowsParam, 0);
    // The request follows the clearing, so a quick reply cannot be wiped out again. Offline, the
    // list simply stays empty.
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpCommand56).data());
}

void VORN1System::sendCommand62(int first, int second, float third)
{
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpCommand62).u8(first).u8(second).f32(third).data());
}

void VORN1System::sendCommand68(int index, bool on)
{
    // kNoChannel as index means there is nothing to switch, so no packet is built.
    if (index == machine::kNoChannel || !isOnline())
        return;
    emitPacket(CommandPacket(machine::kOpCommand68).u8(index).boolean(on).data());
}

void VORN1System::sendCommand71(float rate)
{
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpCommand71).i32(rateToPeriod(rate)).data());
}

void VORN1System::sendCommand241()
{
    // Goes out without asking isOnline(), unlike the single-argument senders below.
    emitPacket(CommandPacket(machine::kOpCommand241).data());
}

// Single-argument commands whose meaning is the controller's: the program forwards values.
void VORN1System::sendCommand27(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand27).u8(value).data()); }
void VORN1System::sendCommand46(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand46).u8(value).data()); }
void VORN1System::sendCommand47(float value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand47).f32(value).data()); }
void VORN1System::sendCommand48(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand48).u8(value).data()); }
void VORN1System::sendCommand49(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand49).u8(value).data()); }
void VORN1System::sendCommand50(float value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand50).f32(value).data()); }
void VORN1System::sendCommand55(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand55).u8(value).data()); }
void VORN1System::sendCommand57(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand57).u8(value).data()); }
void VORN1System::sendCommand58() { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand58).data()); }
void VORN1System::sendCommand59() { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand59).data()); }
void VORN1System::sendCommand60(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand60).u8(value).data()); }
void VORN1System::sendCommand61(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpCommand61).i16(value).data()); }
void VORN1System::sendMpgCommand65(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpMpg65).u8(value).data()); }
void VORN1System::sendMpgCommand66(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpMpg66).i16(value).data()); }
void VORN1System::sendHandwheelGuide(bool on) { if (isOnline()) emitPacket(CommandPacket(machine::kOpHandwheelGuide).boolean(on).data()); }
void VORN1System::sendPause() { if (isOnline()) emitPacket(CommandPacket(machine::kOpPause).data()); }
void VORN1System::sendReset(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpReset).u8(value).data()); }
// Both deceleration rates travel as plain reals and skip rateToPeriod(), so the -1 for no rate
// does not apply to them.
void VORN1System::sendPauseDecelRate(float rate) { if (isOnline()) emitPacket(CommandPacket(machine::kOpPauseDecelRate).f32(rate).data()); }
void VORN1System::sendFaultDecelRate(float rate) { if (isOnline()) emitPacket(CommandPacket(machine::kOpFaultDecelRate).f32(rate).data()); }
void VORN1System::sendPwmFrequency(int periodTicks) { if (isOnline()) emitPacket(CommandPacket(machine::kOpPwmFrequency).i32(periodTicks).data()); }
void VORN1System::sendPwmAdjustRate(int value) { if (isOnline()) emitPacket(CommandPacket(machine::kOpPwmAdjustRate).i16(value).data()); }
// The level takes a 16-bit field holding 1 or 0, not the boolean field used by other switches, so
// the two forms are not interchangeable.
void VORN1System::sendPwmDefaultLevel(bool level) { if (isOnline()) emitPacket(CommandPacket(machine::kOpPwmDefaultLevel).i16(level ? 1 : 0).data()); }
void VORN1System::sendPwmDuty(int dutyTicks) { if (isOnline()) emitPacket(CommandPacket(machine::kOpPwmDuty).i32(dutyTicks).data()); }

void VORN1System::sendMpgCommand67(int index, int value)
{
    if (isOnline())
        emitPacket(CommandPacket(machine::kOpMpg67).u8(index).u8(value).data());
}

void VORN1System::sendOutput(int port, bool level)
{
    // A port of kNoChannel stands for an output that is not assigned; callers can pass it without
    // a test of their own.
    if (port == machine::kNoChannel || !isOnline())
        return;
    emitPacket(CommandPacket(machine::kOpOutput).u8(port).boolean(level).data());
}

void VORN1System::sendExternalResetConfig()
{
    if (!isOnline())
        return;
    // The three settings are read from the table at the moment of sending, so a changed setting
    // reaches the controller only with another call.
    emitPacket(CommandPacket(machine::kOpExternalResetConfig)
                   .u8(machineParam(kExternalResetParam, 0).toInt())
                   .boolean(machineParam(kExternalResetParam, 1).toBool())
                   .boolean(machineParam(kExternalResetParam, 2).toBool())
                   .data());
}
