#pragma once
// Named numbers of the controller link.
#include "param/paramnumbers.h"

namespace link {

constexpr int kMaxFrameDataBytes = 1410;  // data part of one frame, opcode included
constexpr int kDiscoveryPort = 4000;
constexpr int kReconnectPeriodMs = 200;
constexpr int kKeepAlivePeriodMs = 1000;
constexpr int kDownloadPacketPauseMs = 10;
constexpr int kDownloadSeriesPauseMs = 100;

constexpr int kContainerDevicesParam = 1005;
constexpr int kContainerDeviceRows = 3;

} // namespace link
