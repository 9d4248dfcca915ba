#pragma once
// Named numbers of the controller link.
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
constexpr quint8 kQueueCountCommand = 0x27;
constexpr quint8 kDiscoveryCommand = 0xFF;
constexpr int kDiscoveryReplyBytes = 3;    // u16 TCP port, u8 in-use flag

constexpr int kLinkLostAlarm = 82;
constexpr int kTcpSource = 0;
constexpr int kUdpSource = 1;

constexpr int kContainerDevicesParam = 1005;
constexpr int kContainerDeviceRows = 3;
constexpr int kInUseItem = 20;             // #1008: in-use flag of the chosen controller
using ::kModbusRequestParam;
using ::kDiscoveredParam;

} // namespace link
