// The configuration packets of a new connection and of a parameter download: the
// configuration series, the axis announcements, the axis-parameter blocks and the spindle
// axis, each in its own frame.
#include "link/tcptool.h"

#include "link/constants.h"
#include "machine/commandpacket.h"
#include "machine/machineparams.h"
#include "machine/vorn1system.h"

#include <QThread>

namespace {

using Send = std::function<void(const QByteArray &)>;

int intItem(int number, int item) { return machineParam(number, item).toInt(); }
bool boolItem(int number, int item) { return machineParam(number, item).toBool(); }
float floatItem(int number, int item) { return float(machineParam(number, item).toDouble()); }

// 40 MHz ticks of one PWM period. A base frequency of 0 has no period: 0 is sent rather
// than a division by zero.
qint32 pwmPeriodTicks(int frequencyHz)
{
    return frequencyHz == 0 ? 0 : qint32(machine::kPwmClockHz / frequencyHz);
}

// The channel byte of a logical axis named by a parameter value: a value that names no axis
// 0..5, or an axis without a channel, is "no channel".
int channelByte(int axisValue)
{
    const int channel = machineSystem.physicalChannel(axisValue);
    return channel < 0 ? machine::kNoChannel : channel;
}

void sendConfigurationSeries(const Send &send)
{
    using namespace link;
    constexpr int control = kCardControlParam;
    const auto u8Packet = [&send](quint8 opcode, int number, int item) {
        send(CommandPacket(opcode).u8(intItem(number, item)).data());
    };
    const auto f32Packet = [&send](quint8 opcode, int number, int item) {
        send(CommandPacket(opcode).f32(floatItem(number, item)).data());
    };
    send(CommandPacket(machine::kOpExternalResetConfig)
             .u8(intItem(kExternalResetParam, kExternalResetPortItem))
             .boolean(boolItem(kExternalResetParam, kExternalResetLevelItem))
             .boolean(boolItem(kExternalResetParam, kExternalResetEnableItem))
             .data());
    u8Packet(machine::kOpCommand55, control, kControlCommand55Item);
    f32Packet(machine::kOpPauseDecelRate, kMotionParam, machine::kPauseDecelItem);
    f32Packet(machine::kOpFaultDecelRate, kMotionParam, machine::kFaultDecelItem);
    u8Packet(machine::kOpCommand27, control, kControlCommand27Item);
    u8Packet(machine::kOpCommand46, control, kControlCommand46Item);
    f32Packet(machine::kOpCommand47, control, kControlCommand47Item);
    u8Packet(machine::kOpCommand48, control, kControlCommand48Item);
    u8Packet(machine::kOpCommand49, control, kControlCommand49Item);
    for (int index = 0; index < 2; ++index) {
        const int value = intItem(kMpgStateParam, kMpgCommand67FirstItem + index);
        send(CommandPacket(machine::kOpMpg67).u8(index).u8(value).data());
    }
    storeMachineParam(kRunFlagsParam, kHandwheelGuideItem, 0);
    send(CommandPacket(machine::kOpHandwheelGuide).u8(0).data());
    u8Packet(machine::kOpMpg65, kMpgStateParam, kMpgCommand65Item);
    send(CommandPacket(machine::kOpPwmFrequency).i32(pwmPeriodTicks(intItem(kSpindleParam, kPwmFrequencyItem))).data());
    send(CommandPacket(machine::kOpPwmAdjustRate).i16(intItem(kSpindleParam, kPwmAdjustRateItem)).data());
    send(CommandPacket(machine::kOpPwmDefaultLevel).i16(intItem(kSpindleParam, kPwmDefaultLevelItem)).data());
    f32Packet(machine::kOpCommand50, control, kControlCommand50Item);
}

// Axis group i announces the logical axis its item 28 names.
void sendAxisAssignments(const Send &send)
{
    for (int group = 0; group < machine::kAxisCount; ++group) {
        const int axis = intItem(::kAxisGroupFirstParam + group, ::kAxisLinkItem);
        send(CommandPacket(machine::kOpCommand54).u8(group).u8(channelByte(axis)).data());
    }
}

void sendAxisParameterBlocks(const Send &send)
{
    for (int channel = 0; channel < machine::kAxisCount; ++channel) {
        QByteArray packet;
        machineSystem.appendAxisParams(channel, packet);
        if (!packet.isEmpty())
            send(packet);
    }
}

void sendSpindleAxis(const Send &send)
{
    const bool servo = intItem(kSpindleParam, kSpindleInterfaceItem) == link::kServoSpindleInterface;
    const int channel = servo ? channelByte(intItem(kSpindleParam, kServoSpindleAxisItem)) : machine::kNoChannel;
    send(CommandPacket(machine::kOpServoSpindleAxis).u8(channel).data());
}

} // namespace

void TCPTool::sendStartupFrames()
{
    const Send send = [this](const QByteArray &packet) { sendFrame(packet); };
    sendConfigurationSeries(send);
    sendAxisAssignments(send);
    sendAxisParameterBlocks(send);
    sendSpindleAxis(send);
    send(QByteArray(1, char(link::kNetworkConfigRequest)));
    send(QByteArray(1, char(link::kDeviceInfoRequest)));
    if (!machineParam(kRunFlagsParam, kRunRequestItem).toBool())
        storeMachineParam(kRunFlagsParam, kSimulationItem, false);
}

// Blocks the link thread for about half a second: the controller takes the blocks in its
// own time, and no acknowledgement tells when it is ready for the next.
void TCPTool::setParam()
{
    const Send send = [this](const QByteArray &packet) {
        sendFrame(packet);
        QThread::msleep(link::kDownloadPacketPauseMs);
    };
    machineSystem.updateAxisMap();
    sendAxisParameterBlocks(send);
    QThread::msleep(link::kDownloadSeriesPauseMs);
    sendAxisAssignments(send);
    sendSpindleAxis(send);
    sendConfigurationSeries(send);
    QThread::msleep(link::kDownloadSeriesPauseMs);
}
