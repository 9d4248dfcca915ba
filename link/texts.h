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

// Names of the instance service on the session bus and what it announces.
namespace bustexts {

inline const char kContainerServiceName[] = "com.container.pelq.service";
inline const char kInstanceServiceName[] = "com.pelq%1.service";  // %1: main window id
inline const char kObjectPath[] = "/pelq/path";
inline const char kInterface[] = "com.pelq.public";
inline const char kRegisterSignal[] = "register_service";
inline const char kCloseSignal[] = "close_service";
inline const char kCallParseMethod[] = "call_parse";
inline const char kGetParamMethod[] = "get_param";
inline const char kSetParamMethod[] = "set_param";
inline const char kContainerDeviceId[] = "container";
inline const char kContainerAddress[] = "127.0.0.0";
inline const char kUnknownDeviceId[] = "00:00:00:00:00:00:00:00";
// Scripts of a container: name registration failed; the last child has gone.
inline const char kRegistrationFailedScript[] = "/env_container/dbuserr";
inline const char kContainerResetScript[] = "/env_container/reset";
inline const char kRefusedCaller[] = "refused: the caller runs as another user";
inline const char kRefusedScript[] = "refused: the script lies outside the application folder";

} // namespace bustexts
