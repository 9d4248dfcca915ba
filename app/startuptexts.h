#pragma once
// Texts of start-up, the run modes and the main window that operators and stored files see.

namespace startuptexts {

inline const char kOrganisationName[] = "TERVANE";
inline const char kApplicationName[] = "VORNV";

// Single-instance guard.
inline const char kShareMemKey[] = "ShareMem";
inline const char kAlreadyRunningTitle[] = "错误";
inline const char kAlreadyRunningText[] = "应用程序已运行.";

// Crash report.
inline const char kCrashTitle[] = "Application Error";
inline const char kCrashTextHead[] = "The application has encountered an unexpected error and needs to close.";
inline const char kCrashTextPath[] = "\n\nA crash dump has been saved to:\n";
inline const char kCrashTextTail[] = "\n\nPlease send this file to the development team for analysis.";

// Script keys run by start-up and the main window.
inline const char kMainScript[] = "/env/main";
inline const char kChildMainScript[] = "/env/main-client";
inline const char kContainerMainScript[] = "/env_container/main";
inline const char kContainerMdiScript[] = "/env_container/mdirun";
inline const char kCloseScript[] = "/env/close";
inline const char kAuxCloseScript[] = "/env/auxclose";
inline const char kScriptFolder[] = "/env";
inline const char kContainerScriptFolder[] = "/env_container";

// Files of start-up.
inline const char kStartupSnapshot[] = "/parambackup.mprj";
inline const char kExceptionBreakFile[] = "/exceptionBkp";
inline const char kLogoImage[] = "/images/logo.png";
inline const char kIdFile[] = "ID.ini";
inline const char kIdKey[] = "T1";

// Items set up when their groups are grown.
inline const char kConsulItemTitle[] = "Consul service addr:";
inline const char kConsulDefaultAddress[] = "http://127.0.0.1:8500";
inline const char kAdReadModeTitle[] = "A/D寄存器读取方式：";
inline const char kAdReadModeOptions[] = "输入寄存器<<保持寄存器";
inline const char kToolOffsetItemTitle[] = "%1号刀具:";
inline const char kToolXOffsetTitle[] = "刀具X轴偏置";
inline const char kToolYOffsetTitle[] = "刀具Y轴偏置";

// Main window.
inline const char kWindowTitle[] = "Tervane";
inline const char kQuitQuestion[] = "Are you sure you want to quit?";
inline const char kMakerLine[] = "TERVANE";
inline const char kBorderFunction[] = "WindowsSetHasBorderInFullScreen";
inline const char kTitleSeparator[] = "<<";

} // namespace startuptexts
