#pragma once
// Named numbers of the simulated controller.
#include <QtGlobal>

namespace sim {

constexpr quint16 kDefaultUdpPort = 4000;
constexpr char kDefaultModel[] = "MAVR4 sim";
constexpr char kDefaultLogFile[] = "vornv-ctrlsim.log";

// Commands it answers or sends.
constexpr quint8 kDeviceInfo = 0x01;
constexpr quint8 kKeepAlive = 0x02;
constexpr quint8 kNetworkConfig = 0x03;
constexpr quint8 kMotionStatus = 0x07;
constexpr quint8 kAxisState = 0x1F;         // 31: u8 channel, i8 state
constexpr quint8 kHoming = 0x20;            // 32: u8 channel mask; answered by 32
constexpr quint8 kPositioning = 0x22;       // 34: six i32 pulse steps; answered by 34
constexpr quint8 kQueueCount = 0x27;
constexpr quint8 kFramWrite = 0x3F;         // 63: u16 address, u16 n, n bytes
constexpr quint8 kFramRead = 0x40;          // 64: u16 address, u16 n; answered by 64
constexpr quint8 kFlashRead = 0x48;         // 72: u32 address, u16 n; answered by 72
constexpr quint8 kFlashWrite = 0x49;        // 73: u16 offset, u16 n, n bytes into the page buffer
constexpr quint8 kFlashCommit = 0x4A;       // 74: u16 page
constexpr quint8 kFactoryPassword = 0xF5;   // 245: 16 bytes; answered by 245 u8 result
constexpr quint8 kDiscovery = 0xFF;

// Motion status stream: one report per period, each 42 bytes.
constexpr int kStatusPeriodMs = 10;
constexpr int kStatusReportBytes = 42;
constexpr int kTicksPerMs = 10;             // controller time: 0.1 ms ticks
constexpr int kBusyBit = 0x40;
constexpr qint32 kPositioningPulsesPerReport = 2000;
constexpr int kAxisStateHoming = 0;
constexpr int kAxisStateHomed = 1;
constexpr int kChannels = 6;

// Motion queue and the commands around it.
constexpr quint8 kMotionBatch = 0x10;       // 16: u8 n, n 38-byte items
constexpr quint8 kPause = 0x11;             // 17: pause, answered by the pause event
constexpr quint8 kProbeMove = 0x13;         // 19: i16 channel, i32 id, six i32 pulses, ...
constexpr quint8 kAxisEvent = 0x0F;         // 15: u8 channel (0xFF the controller), u16 bits
constexpr quint8 kRestart = 0x14;           // 20: the queue starts again
constexpr quint8 kReset = 0x1D;             // 29
constexpr quint8 kOutput = 0x25;            // 37: u8 port, u8 level
constexpr quint8 kPwmDuty = 0x2A;           // 42: i32 duty
constexpr quint8 kWholeController = 0xFF;
constexpr quint16 kPauseEvent = 0x1000;
constexpr quint16 kProbeFailEvent = 0x0004;
constexpr quint16 kResetEvent = 0x0001;    // the motion was aborted by a reset
constexpr int kQueueBatchLimit = 16;        // batches the controller holds
constexpr int kProbePulsesOffset = 6;
constexpr int kPwmSettleMs = 50;
constexpr quint32 kPwmSettledBit = 0x80000000u;
constexpr qint64 kNsPerSecond = 1000000000;

// Memories.
constexpr int kFramBytes = 8192;
constexpr int kFlashPageBytes = 4096;
constexpr int kFlashPages = 256;
constexpr int kFlashChunkBytes = 1024;      // largest read or write of one frame
constexpr char kBlankFlashByte = char(0xFF);

// Device information: three version words, a 20-byte model text, an 8-byte id.
constexpr quint16 kVersionWords[3] = {0x0001, 0x0002, 0x0003};
constexpr int kModelTextBytes = 20;
constexpr quint8 kDeviceId[8] = {0x56, 0x4E, 0x53, 0x49, 0x4D, 0x00, 0x00, 0x01};
// Network configuration: netmask of the reported address and the hardware address.
constexpr quint32 kNetmaskWord = 0x00FFFFFF;  // 255.255.255.0, first part in the low byte
constexpr quint8 kHardwareAddress[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
// Keep-alive answer: clock of the simulated board.
constexpr quint32 kClockHz = 168000000;

} // namespace sim
