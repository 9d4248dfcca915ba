// Axis map of the rotary-axis configuration and the per-axis parameter packets.
#include "machine/commandpacket.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"
#include "platform/softassert.h"

namespace {

constexpr int kRotaryConfigCount = 19;  // 0..18; others leave the map as it is

struct RotaryChannels {
    qint8 a, b, c;          // physical channels of A, B, C
    qint8 letter4, letter5; // rotary letter (0 A, 1 B, 2 C) on channels 3 and 4
};

// In every row a, b and c are a permutation of 3..5, and the two letters are the inverse of it for
// channels 3 and 4. In {4, 5, 3, 2, 0} C sits on channel 3 and A on channel 4, hence letters 2 and
// 0. A new row must keep both properties, because updateAxisMap() inverts the channels.
RotaryChannels rotaryChannels(int config)
{
    switch (config) {
    case 2: case 3: case 6: case 11: case 17: return {4, 3, 5, 1, 0};
    case 8: case 12: case 18: return {4, 5, 3, 2, 0};
    case 9: case 13: return {5, 4, 3, 2, 1};
    case 14: return {3, 5, 4, 0, 2};
    case 15: return {5, 3, 4, 1, 2};
    default: return {3, 4, 5, 0, 1};
    }
}

// Block layout of one axis group: kind of each byte run, in item order.
enum class Field { Float, Truth, Byte, Item26, Reserved };
// Stands for count consecutive items from firstItem on, all written in the same format.
struct BlockRun {
    Field field;
    int firstItem;
    int count;
};
// The order of the runs is the byte order in the packet. Items 0..26 come first, then ten zero
// bytes, then items 29..59; items 27 and 28 are not sent.
constexpr BlockRun kAxisBlock[] = {
    {Field::Float, 0, 19},  {Field::Truth, 19, 1}, {Field::Float, 20, 1},
    {Field::Truth, 21, 2},  {Field::Float, 23, 3}, {Field::Item26, 26, 1},
    {Field::Reserved, 0, 10}, {Field::Truth, 29, 4}, {Field::Byte, 33, 5},
    {Field::Truth, 38, 15}, {Field::Float, 53, 2}, {Field::Byte, 55, 1},
    {Field::Truth, 56, 1},  {Field::Float, 57, 3},
};

} // namespace

// Fills both halves of axisMap: the first gives the channel of an axis, the second, from
// kAxisCount on, the axis of a channel.
void VORN1System::updateAxisMap()
{
    const int config = machineParam(kMotionParam, kRotaryConfigItem).toInt();
    // An unknown configuration keeps the earlier map and letters, but the unused mark below is
    // still stored from that map.
    if (config >= 0 && config < kRotaryConfigCount) {
        const RotaryChannels rotary = rotaryChannels(config);
        const qint8 forward[machine::kAxisCount] = {0, 1, 2, rotary.a, rotary.b, rotary.c};
        for (int axis = 0; axis < machine::kAxisCount; ++axis) {
            // For configuration 8, A (axis 3) gets channel 4, so entry 3 becomes 4 and entry
            // kAxisCount + 4 becomes 3.
            axisMap[axis] = forward[axis];
            axisMap[machine::kAxisCount + forward[axis]] = qint8(axis);
        }
        // The item numbers are one above the channel: item 4 describes channel 3 and item 5
        // channel 4.
        storeMachineParam(::kRotaryLettersParam, 4, int(rotary.letter4));
        storeMachineParam(::kRotaryLettersParam, 5, int(rotary.letter5));
    }
    // The rotary axis left on the last channel shows as not in use.
    storeMachineParam(kHomedParam, axisMap[machine::kAxisMapSize - 1].load(), machine::kAxisStateUnused);
}

// Builds the block in a packet of its own and appends it as the last step, so the caller's packet
// never holds a partial block.
void VORN1System::appendAxisParams(int channel, QByteArray &packet)
{
    VORNV_SOFT_ASSERT(channel >= 0 && channel < machine::kAxisCount, );
    const int axis = axisMap[machine::kAxisCount + channel].load();
    VORNV_SOFT_ASSERT(axis >= 0 && axis < machine::kAxisCount, );
    // Parameters are grouped by axis, while the packet is addressed by channel. For configuration
    // 8, channel 3 carries the group of axis 5.
    const int group = controllerGroupNumber(machine::kAxisGroupBaseItem) + axis;

    CommandPacket block(machine::kOpAxisParams);
    block.u8(channel);
    for (const BlockRun &run : kAxisBlock) {
        for (int k = 0; k < run.count; ++k) {
            const QVariant item = machineParam(group, run.firstItem + k);
            switch (run.field) {
            case Field::Float: block.f32(item.toFloat()); break;
            case Field::Truth: block.boolean(item.toBool()); break;
            case Field::Byte: block.u8(item.toInt()); break;
            case Field::Item26: block.i16(item.toInt() / machine::kAxisItem26Divisor); break;
            // The padding is zero whatever the item read above holds.
            case Field::Reserved: block.u8(0); break;
            }
        }
    }
    // The 2 stands for the opcode and channel bytes. A change to kAxisBlock that alters its byte
    // length needs the same change in kAxisParamBlockBytes.
    VORNV_SOFT_ASSERT(block.data().size() == 2 + machine::kAxisParamBlockBytes, );
    packet.append(block.data());
}

void VORN1System::sendServoSpindleAxis()
{
    if (!isOnline())
        return;
    emitPacket(CommandPacket(machine::kOpServoSpindleAxis).u8(servoSpindleChannelByte()).data());
}

// Gives kNoChannel both when the spindle is not on the servo interface and when its axis has no
// physical channel.
int VORN1System::servoSpindleChannelByte() const
{
    if (machineParam(kSpindleParam, kSpindleInterfaceItem).toInt() != machine::kServoSpindleInterface)
        return machine::kNoChannel;
    const int channel = physicalChannel(machineParam(kSpindleParam, kServoSpindleAxisItem).toInt());
    return channel < 0 ? machine::kNoChannel : channel;
}

// Emitted whether online or not: the link drops them while offline, and the controller's
// start-up series sends the same set after the next connection.
void VORN1System::sendAxisReconfiguration()
{
    const int base = controllerGroupNumber(machine::kAxisGroupBaseItem);
    for (int axis = 0; axis < machine::kAxisCount; ++axis) {
        // The link item is translated to a physical channel, and a negative result is sent as
        // kNoChannel.
        const int channel = physicalChannel(machineParam(base + axis, kAxisLinkItem).toInt());
        emitPacket(CommandPacket(machine::kOpCommand54).u8(axis).u8(channel < 0 ? machine::kNoChannel : channel).data());
    }
    for (int channel = 0; channel < machine::kAxisCount; ++channel) {
        QByteArray packet;
        appendAxisParams(channel, packet);
        // The packet is new for each channel; if nothing was appended, that channel is skipped and
        // the others still go out.
        if (!packet.isEmpty())
            emitPacket(packet);
    }
    emitPacket(CommandPacket(machine::kOpServoSpindleAxis).u8(servoSpindleChannelByte()).data());
}
