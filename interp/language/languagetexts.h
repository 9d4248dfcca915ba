#pragma once
// Operator texts of the language driver (UTF-8).

// Message for an error code that the error-text list (#9049) has no entry for; %1 the code.
constexpr char kUnknownErrorText[] = "未知错误代码:%1";

// Titles of an interpreter's six file records; %1 the interpreter number.
constexpr const char *kFileRecordTitles[] = {"%1号解释器解析文件",       "%1号解释器当前解析中文件",
                                             "%1号解释器解析库文件形式", "%1号解释器加工文件",
                                             "%1号解释器MDI文件",        "%1号解释器MDI路径"};

// Special programs of the machine, run as MDI programs, and the names that select a start hook.
constexpr char kEndProgram[] = "end.nc";
constexpr char kSafeZProgram[] = "safez.nc";
constexpr char kPauseProgram[] = "pause.nc";
constexpr char kReturnToBreakProgram[] = "rtnbreak.nc";
constexpr char kArrayProgram[] = "array.nc";
constexpr char kHomePrefix[] = "home";
constexpr char kGotoZPrefix[] = "gotoz";
constexpr char kProbePrefix[] = "probe";
constexpr char kAutoMeasurePrefix[] = "AutoMeasure";
// A machining file whose path holds this is indexed before it runs.
constexpr char kIndexedProgramMark[] = "program";
constexpr char kUdiskRoot[] = "/udisk";
constexpr char kShareRoot[] = "/share";
