#pragma once
// Texts of the controller link.

namespace linktexts {

inline const char kEmptyPayload[] = "QvtParser::motionDataToFrame: empty data";
inline const char kPayloadTooLarge[] = "QvtParser::motionDataToFrame: payload too large";
inline const char kBroadcastPackingFailed[] = "BroadcastGetIpCommand: frame packing failed";
inline const char kQueueCountPackingFailed[] = "GetMqCountCommand: frame packing failed";
inline const char kLineDataPackingFailed[] = "SendLineDataCommand: frame packing failed";
inline const char kSocketError[] = "TCP socket error:";
// Modbus read errors: the reply's error text, then the exception code or the error number.
inline const char kModbusExceptionAlarm[] = "%1 (Mobus exception: 0x%2)";
inline const char kModbusErrorAlarm[] = "%1 (code: 0x%2)";
inline const char kModbusDefaultPort[] = "COM1";
inline const char kModbusDefaultHost[] = "127.0.0.1";
inline const char kNetMessageValueRefused[] = "NetMessage: refused, not a plain value:";
inline const char kNetMessageRegistryRefused[] = "NetMessage: refused, widget registry text:";

} // namespace linktexts
