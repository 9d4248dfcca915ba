#pragma once
// Texts of the controller link.

namespace linktexts {

inline const char kEmptyPayload[] = "QvtParser::motionDataToFrame: empty data";
inline const char kPayloadTooLarge[] = "QvtParser::motionDataToFrame: payload too large";
inline const char kBroadcastPackingFailed[] = "BroadcastGetIpCommand: frame packing failed";
inline const char kQueueCountPackingFailed[] = "GetMqCountCommand: frame packing failed";
inline const char kLineDataPackingFailed[] = "SendLineDataCommand: frame packing failed";
inline const char kSocketError[] = "TCP socket error:";
inline const char kNetMessageValueRefused[] = "NetMessage: refused, not a plain value:";
inline const char kNetMessageRegistryRefused[] = "NetMessage: refused, widget registry text:";

} // namespace linktexts
