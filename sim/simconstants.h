#pragma once
// Named numbers of the simulated controller.
#include <QtGlobal>

namespace sim {

constexpr quint16 kDefaultUdpPort = 4000;
constexpr char kDefaultModel[] = "MAVR4 sim";
constexpr char kDefaultLogFile[] = "vornv-ctrlsim.log";

// Commands it answers.
constexpr quint8 kDeviceInfo = 0x01;
constexpr quint8 kKeepAlive = 0x02;
constexpr quint8 kNetworkConfig = 0x03;
constexpr quint8 kQueueCount = 0x27;
constexpr quint8 kDiscovery = 0xFF;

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
