// The inbound dispatcher: one handler per command of the controller.
#include "link/constants.h"
#include "link/inbound.h"
#include "link/motionstatus.h"
#include "link/tcptool.h"

#include <QLoggingCategory>

// The category itself is defined in tcptool.cpp; this only makes it usable here.
Q_DECLARE_LOGGING_CATEGORY(linkLog)

using namespace link;

// Each handler reads its fields through the reader: a short frame reads zeros, surplus bytes
// are ignored. Commands without a handler are absorbed.
void TCPTool::dispatchFrame(int source, quint8 command, const quint8 *data, quint16 length)
{
    // For a TCP frame, data points into the parser's own buffer, which the next byte fed may
    // overwrite. A handler that needs the bytes after it returns has to keep its own copy.
    const FrameReader frame(data, length);
    switch (command) {
    case DeviceInfoReply: return inbound::deviceInfo(*this, frame);
    case KeepAliveReply: return inbound::keepAlive(frame);
    case NetworkConfigReply: return inbound::networkConfig(frame);
    // The report is decoded into a struct first, so the position arithmetic never touches raw
    // bytes.
    case MotionStatusReport: return processMotionStatus(MotionStatusStruct::fromFrame(frame));
    case Command8Reply: return inbound::store(inbound::cardStatusGroup(), kCardCommand8Item, int(frame.u8(0)));
    case CardStatusReport: return inbound::cardStatus(frame);
    // Accepted without effect; the case of its own keeps this report out of the debug message
    // below.
    case Command10Report: return;
    case AlarmFlagsReport: return inbound::alarmFlags(*this, frame);
    case ServoAlarmReport: return inbound::servoAlarm(frame);
    case MpgStateReport: return inbound::mpgState(frame);
    case InputPortsReport: return inbound::inputPorts(*this, frame);
    case AxisEventReport: return inbound::axisEvent(frame);
    // Read as a signed byte, unlike the reply to command 8 above: 0xFF is stored as -1 here and as
    // 255 there.
    case HandwheelGuideReply: return inbound::store(kRunFlagsParam, kHandwheelGuideItem, int(frame.i8(0)));
    case AxisStateReport: return inbound::axisState(frame);
    // Shares its wake call with PositioningDoneReply. The call takes no argument, so it does not
    // carry which of the two replies arrived.
    case HomingDoneReply: return inbound::wakeSyncRequesters();
    case AxisDirectionReport: return inbound::axisDirection(frame);
    case PositioningDoneReply: return inbound::wakeSyncRequesters();
    case Command35Reply: return inbound::rateReply35(frame);
    case Command36Reply: return inbound::rateReply36(frame);
    case OutputPortsReport: return inbound::outputPorts(*this, frame);
    case QueueCountReply: return inbound::queueCount(frame);
    case Command58Reply: return inbound::store(kAxisRowsParam, -1, int(frame.u16(0)));
    case Command59Reply: return inbound::axisRows(frame);
    case FramReadReply: return inbound::framData(frame);
    case MpgCommand65Reply: return inbound::store(kMpgStateParam, kMpgCommand65Item, int(frame.i8(0)));
    case Command68Event: return inbound::keyEvent(frame);
    case MpgInfoReport: return inbound::mpgInfo(frame);
    case NetMessage: return inbound::netMessage(*this, frame);
    case Command71Reply: return inbound::rateReply71(frame);
    case SpiFlashReadReply: return inbound::flashData(frame);
    case FactoryPasswordReply: return inbound::factoryPassword(frame);
    default:
        // An unknown command is no fault of the link: the frame has already passed its checksum,
        // so it is noted at debug level and dropped, and the connection carries on.
        qCDebug(linkLog, "TCPTool::dispatchFrame: source %d command %d (%d bytes) not handled", source,
                int(command), int(length));
        return;
    }
}
