#pragma once
// Texts, file names and script keys of the run-time forms (UTF-8).

namespace forms {

// Periodic scripts of the main form, below the application folder.
inline const char kTimerScript[] = "/env/timer";
inline const char kMainInitScript[] = "/env/mainInit";
inline const char kSlaveTimerScript[] = "/env/timer-slave";
inline const char kSlaveMainInitScript[] = "/env/mainInit-slave";

// The key click, below the application folder.
inline const char kKeySoundFile[] = "/images/key.wav";

// The main window's id file in the working folder and its key.
inline const char kIdFile[] = "ID.ini";
inline const char kIdKey[] = "T1";

// Object names that the form looks for in its screen.
inline const char kTrackFrameName[] = "track";
inline const char kButtonBoxName[] = "buttonBox";
inline const char kDeviceTableName[] = "deviceTable";
inline const char kAppContainerName[] = "appContainer";

} // namespace forms
