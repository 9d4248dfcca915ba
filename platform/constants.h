#pragma once
// Names the platform services use: files, programs and environment variables.

// Crash report: written next to the program, named after it with this suffix.
inline const char kCrashDumpSuffix[] = "_crash.dmp";

// Session bus daemon.
inline const char kBusDaemonProgram[] = "dbus-daemon";
inline const char kBusConfigFile[] = "session.conf";
inline const char kBusAddressVariable[] = "DBUS_SESSION_BUS_ADDRESS";
