#pragma once
// Named numbers of the controller link.
#include "machine/constants.h"
#include "param/paramnumbers.h"

#include <QtGlobal>

namespace link {

constexpr int kDiscoveryPort = 4000;       // every datagram of the link goes to this port
constexpr int kReconnectPeriodMs = 200;
constexpr int kKeepAlivePeriodMs = 1000;
constexpr int kDisconnectWaitMs = 1000;
constexpr int kDownloadPacketPauseMs = 10;
constexpr int kDownloadSeriesPauseMs = 100;
constexpr int kReadChunkBytes = 4096;      // bytes taken from the socket per read call

constexpr quint8 kKeepAliveCommand = 0x02;
constexpr quint8 kNetworkConfigRequest = 0x03;
constexpr quint8 kDeviceInfoRequest = 0x01;
constexpr quint8 kQueueCountCommand = 0x27;
constexpr quint8 kDiscoveryCommand = 0xFF;
constexpr int kDiscoveryReplyBytes = 3;    // u16 TCP port, u8 in-use flag

constexpr int kLinkLostAlarm = 82;
constexpr int kTcpSource = 0;
constexpr int kUdpSource = 1;

constexpr int kContainerDeviceRows = 3;
using ::kModbusRequestParam;
using ::kDiscoveredParam;

// ---- The Modbus service.
using ::kModbusConnectionParam;
using ::kModbusInputsParam;
using ::kModbusOutputsParam;
using ::kModbusIoConfigParam;
using ::kModbusAnalogInConfigParam;
using ::kModbusAnalogInputsParam;
using ::kModbusAnalogOutConfigParam;
using ::kModbusAnalogOutputsParam;
constexpr int kModbusPollPeriodMs = 100;
constexpr int kModbusBusyLimitMs = 2000;     // an unanswered request frees its endpoint after this
constexpr int kModbusTimeoutMs = 1000;       // client response time-out
constexpr int kModbusSyncMarginMs = 500;     // a synchronous wait: client time-out plus this
constexpr int kModbusCancelPollMs = 20;      // a cancellable synchronous wait asks this often
constexpr int kModbusTcpPort = 502;         // also the record template's (modbusservice.h)
constexpr int kModbusDefaultDataBits = 8;
constexpr int kModbusBitsPerRegister = 16;
constexpr int kModbusPhaseCount = 4;
constexpr int kModbusIoConfigMinItems = 30;  // a shorter digital I/O configuration is absent
constexpr int kModbusAnalogConfigMinItems = 5;
constexpr int kModbusSyncKind = 1;           // reply kinds: synchronous, analogue, digital + mode
constexpr int kModbusAnalogKind = 64;
constexpr int kModbusDigitalKind = 128;
constexpr int kModbusErrorAlarm = 83;
constexpr int kModbusNoExceptionCode = 0xFF;
// #9045, the serial settings of endpoint 0 when it is RTU.
constexpr int kModbusPortItem = 0;
constexpr int kModbusBaudItem = 1;
constexpr int kModbusDataBitsItem = 2;
constexpr int kModbusParityItem = 3;
constexpr int kModbusStopBitsItem = 4;
constexpr int kModbusTimeoutItem = 5;
constexpr int kModbusRetriesItem = 6;
constexpr int kModbusBaudRates[] = {1200, 2400, 4800, 9600, 14400, 19200, 38400, 57600, 115200};
constexpr int kModbusFallbackBaud = 9600;
constexpr int kModbusFirstDataBits = 5;      // data-bits index 0 .. 3: 5 .. 8 bits
// Items of the configuration tables.
constexpr int kCfgEnableItem = 0;
constexpr int kCfgOfflineItem = 1;           // poll also while the controller is offline
constexpr int kCfgSlaveItem = 2;
constexpr int kCfgInputCountItem = 3;
constexpr int kCfgInputModeItem = 4;
constexpr int kCfgRegisterCountItem = 3;     // analogue tables
constexpr int kCfgRegisterAddressItem = 4;
constexpr int kCfgInputAddressItem = 5;
constexpr int kCfgOutputCountItem = 7;
constexpr int kCfgOutputModeItem = 8;
constexpr int kCfgOutputAddressItem = 9;

// ---- Parameters and items the link writes from the controller's frames.
using ::kMachineStatusTextParam;
using ::kSignalLampParam;
using ::kCardControlParam;
using ::kInputStatesParam;
using ::kOutputStatesParam;
using ::kMpgStateParam;
using ::kAxisRowsParam;
using ::kKeyStateParam;
using ::kFramParam;
using ::kHomedParam;
using ::kAxisDirectionParam;
using ::kAxisBacklashParam;
using ::kRotaryAxisParam;
using ::kGearRatioParam;
using ::kSpindleParam;
using ::kExternalResetParam;
using ::kAxisAngleParam;
using ::kCoordinatesParam;
using ::kWidgetRegistryFirstParam;
using ::kWidgetRegistryLastParam;

// Numbers homed with the machine interpreter, under the names this folder uses.
using ::kControllerPortItem;
using machine::kAxisStateUnused;
using machine::kSpindleMaxSpeedItem;
using machine::kPwmFrequencyItem;
using machine::kServoSpindleInterface;
using machine::kPwmSpindleInterface;
using ::kCurrentWorkOffsetItem;
using ::kCurrentLengthPlaneItem;
using ::kCurrentLengthCodeItem;
using ::kCurrentLengthNumberItem;
using ::kCurrentToolVectorItem;
using ::kMachineCoordItem;
using ::kWorkCoordItem;
using ::kRtcpWorkCoordItem;
using ::kJointCoordItem;
using ::kJointOffsetCoordItem;
using ::kMachineShownItem;
using ::kWorkShownItem;
using ::kRtcpShownItem;
using machine::kEulerAngleFirstItem;
using machine::kCoordinateItems;
using machine::kPwmClockHz;
using machine::kHalfTurnDegrees;
using machine::kFullTurnDegrees;

// #1008, the controller's identity and network settings.
constexpr int kModelItem = 0;
constexpr int kDeviceIdItem = 1;
constexpr int kVersionFirstItem = 2;        // items 2-4
constexpr int kClockItem = 5;
constexpr int kFirstCountItem = 6;
constexpr int kSecondCountItem = 7;
constexpr int kUptimeItem = 8;
constexpr int kHardwareAddressItem = 14;

// Items of the card-status group (#337 item 2).
constexpr int kCardCommand8Item = 0;
constexpr int kCardMpgAxisItem = 1;
constexpr int kCardMpgStepItem = 2;
constexpr int kCardRate35Item = 9;
constexpr int kCardBusyItem = 12;
constexpr int kCardMovingFirstItem = 13;    // items 13-18, by logical axis
constexpr int kCardLoadItem = 19;
constexpr int kCardRate71Item = 20;

// Items of #1020 sent in the configuration series, and those that mirror the controller's
// rates and words.
constexpr int kControlCommand27Item = 13;
constexpr int kControlCommand46Item = 29;
constexpr int kControlCommand47Item = 30;
constexpr int kControlCommand48Item = 31;
constexpr int kControlCommand49Item = 32;
constexpr int kControlCommand50Item = 33;
constexpr int kControlCommand55Item = 34;
constexpr int kControlRate35Item = 20;
constexpr int kControlRateAllItem = 21;
constexpr int kControlSpindleRateItem = 22;
constexpr int kControlAuxWordItem = 37;
constexpr int kControlAxisRateFirstItem = 41;  // items 41-46, by logical axis
constexpr int kControlRate71Item = 51;
constexpr int kControlAuxWordMinItems = 38;    // #1020 must have more than 37 items
constexpr int kControlAxisRateMinItems = 51;   // and more than 50 for the axis rates

// #342, the external reset input.
constexpr int kExternalResetPortItem = 0;
constexpr int kExternalResetLevelItem = 1;
constexpr int kExternalResetEnableItem = 2;

// Axis group items.
using machine::kAxisGroupDirectionItem;
constexpr int kSeparateAxisItem = 29;       // the axis is not part of the path
constexpr int kAxisInUseItem = 36;          // 0: the axis state reads "not in use"
constexpr int kAxisMirrorItem = 59;         // mirror of the machine coordinate

// #1024, the hand-wheel.
constexpr int kMpgStepActiveItem = 6;
constexpr int kMpgBit1Item = 7;
constexpr int kMpgBit2Item = 8;
constexpr int kMpgBit9Item = 9;
constexpr int kMpgCommand65Item = 10;
constexpr int kMpgCommand67FirstItem = 12;  // items 12, 13: indexes 0, 1 of command 67
constexpr int kMpgIdItem = 14;
constexpr int kMpgLowByteItem = 15;
constexpr int kMpgMiddleBitsItem = 16;
constexpr int kMpgTopBitItem = 17;

// Run flags (#319), homed flags (#314), lamp state (#341), spindle (#338).
constexpr int kHandwheelGuideItem = 15;     // #319 "手轮引导?:"
constexpr int kLampStateItem = 6;           // #341 "运动卡状态"
constexpr int kLampStateReset = 2;
constexpr int kPwmAdjustRateItem = 7;
constexpr int kPwmDefaultLevelItem = 8;
constexpr int kPwmDutyItem = 9;
constexpr int kPwmSettledItem = 10;

// #324, the real-time status.
constexpr int kSpindleDirectionItem = 14;

// #300 blocks of six items and the Euler angles.

// Commands of the controller's frames.
enum InboundCommand : quint8 {
    DeviceInfoReply = 1,
    KeepAliveReply = 2,
    NetworkConfigReply = 3,
    MotionStatusReport = 7,
    Command8Reply = 8,
    CardStatusReport = 9,
    Command10Report = 10,
    AlarmFlagsReport = 11,
    ServoAlarmReport = 12,
    MpgStateReport = 13,
    InputPortsReport = 14,
    AxisEventReport = 15,
    HandwheelGuideReply = 23,
    AxisStateReport = 31,
    HomingDoneReply = 32,
    AxisDirectionReport = 33,
    PositioningDoneReply = 34,
    Command35Reply = 35,
    Command36Reply = 36,
    OutputPortsReport = 37,
    QueueCountReply = 39,
    Command58Reply = 58,
    Command59Reply = 59,
    FramReadReply = 64,
    MpgCommand65Reply = 65,
    Command68Event = 68,
    MpgInfoReport = 69,
    NetMessage = 70,
    Command71Reply = 71,
    SpiFlashReadReply = 72,
    FactoryPasswordReply = 245,
};

// Frame layouts and values.
constexpr int kModelTextBytes = 20;
constexpr int kDeviceIdBytes = 8;
constexpr int kHardwareAddressBytes = 6;
constexpr int kAxisRowValues = 6;           // reply 59: values per row
constexpr int kPortBits = 32;
constexpr quint8 kWholeController = 0xFF;   // channel byte of a controller-wide event or rate
constexpr quint32 kNoRate = 0xFFFFFFFF;
constexpr double kRateNumerator = 2000000000.0;
constexpr int kLoadScale = 2048;            // load word of 100 %
constexpr double kTicksPerSecond = 10000.0; // controller time: 0.1 ms ticks
constexpr double kEulerPoleSine = 1e-12;

// Bits of the alarm flags (reply 11) and of the servo alarm (reply 12).
constexpr quint16 kAlarmExternalResetBit = 0x01;
constexpr quint16 kAlarm02Bit = 0x02;
constexpr quint16 kAlarm04Bit = 0x04;
constexpr quint16 kAlarmKeepsLampBit = 0x08;  // set: the lamp state is not forced to reset
constexpr quint16 kAlarm20Bit = 0x20;
constexpr quint16 kAbortingAlarmBits = 0x17;  // any of them marks the run as aborted
constexpr int kBusyBit = 6;                   // of the status bits

// Alarm codes raised by the controller's reports (texts in the error-text list).
constexpr int kAlarmClear = -1;
constexpr int kAlarmExternalReset = 78;
constexpr int kAlarmFlag02 = 79;
constexpr int kAlarmFlag04 = 80;
constexpr int kAlarmFlag20 = 81;
constexpr int kAlarmFactoryPassword = 88;
constexpr int kServoAlarmFirst100 = 48;     // + logical axis
constexpr int kServoAlarmFirst40 = 54;
constexpr int kServoAlarmFirst80 = 60;
constexpr int kServoAlarmFirst10 = 66;
constexpr int kServoAlarmFirst20 = 72;

// Model rows of the device information: the first substring found names the row.
struct ControllerModelRow {
    const char *substring;
    int inputs;
    int outputs;
    int axes;
    double axisPresent[6];
};
constexpr ControllerModelRow kControllerModels[] = {
    {"VORN_QZR1.5", 16, 11, 6, {1, 1, 1, 1, 1, 1}},
    {"VORN_QZR1.6", 16, 11, 6, {1, 1, 1, 1, 1, 1}},
    {"MAVR6", 24, 18, 6, {1, 1, 1, 1, 1, 1}},
    {"MAVR3", 12, 8, 3, {1, 1, 1, 0, 0, 0}},
    {"MAVR4", 16, 12, 4, {1, 1, 1, 1, 0, 0}},
};
constexpr ControllerModelRow kUnknownControllerModel = {"", 0, 0, 0, {0, 0, 0, 0, 0, 0}};

// Instance service: a container that lost its last child closes once the machine's
// interpreter has stopped, looking every 100 ms, and at the latest after 30 s.
constexpr int kContainerCloseCheckMs = 100;
constexpr int kContainerCloseLimitMs = 30000;

} // namespace link
