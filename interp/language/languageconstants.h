#pragma once
// Named numbers of the language driver: parameter numbers it reads and writes, run-flag
// items, statement types, result and error codes, buffer sizes.
#include "param/paramnumbers.h"
#include <QtGlobal>

namespace gcode {

// Items with fixed roles.
constexpr int kLastErrorItemCount = 2;
constexpr int kStepTypeItem = 1;
constexpr int kToolPathSaveItem = 31;      // "刀路版本文件保存?"
constexpr int kSingleStepItem = 32;        // "速度优化标记(false:优化 true:不优化):"
constexpr int kStartLineItem = 33;         // "运动规划起始行号:"
constexpr int kEndLineItem = 34;           // "运动规划结束行号:"
constexpr int kInterpreterFileParams[4] = {400, 406, 412, 450};  // first file record per interpreter
constexpr int kFileRecordCount = 6;
constexpr int kFolderRecord = 5;           // the MDI path: a folder, the others name files
constexpr int kFileRecordType = 7;
constexpr int kFolderRecordType = 8;
constexpr int kDriverRepeatLimit = 10000;
constexpr int kWorkOffsetRecordCount = 7;   // #301 (G92 frame) to #307 (G59)

// Segment consumer and status refresh.
constexpr int kConsumerPollMs = 10;        // idle poll of the segment consumer
constexpr int kRunFlagGotoConverted = 20;  // run the converted program instead of the machining file
constexpr int kRunFlagConvertedPath = 19;  // text: path of the converted program

// Run-flag items the driver reads.
constexpr int kRunFlagParseMode = 5;     // "解析模式:"
constexpr int kRunFlagTerminated = 6;    // "异常终止?:"
constexpr int kRunFlagPaused = 7;        // "暂停?:"
constexpr int kRunFlagMdi = 10;          // "MDI?:"
constexpr int kRunFlagStartAtLine = 14;  // "指定行启动?:"
constexpr int kRunFlagSimulation = 11;   // "仿真?:"
constexpr int kRunFlagConvertOnly = 17;

// Program runs, the run-program thread and the watchdog.
constexpr int kWatchdogPeriodMs = 20;
constexpr int kRunLoopIdleMs = 1;
constexpr int kConsumerSettleMs = 20;      // before a run's end waits for an idle consumer
constexpr int kConsumerIdlePollMs = 1;
constexpr int kSoftLimitErrorBase = 42;    // 42 + axis: X .. C beyond a soft limit
constexpr int kRigidTapCode = 29;
constexpr int kSpindleForwardCode = 3;
constexpr int kSpindleStopCode = 5;
constexpr int kCoolantOnCode = 8;
constexpr int kLubricationOnCode = 10;
constexpr int kServoSpindleInterface = 2;  // #338 item 0
constexpr double kStartSearchDistance = 99999.999;
constexpr double kRotationEpsilon = 1e-9;
constexpr int kToolPathTypeRotated = 1;    // a file-set entry whose run starts rotated
constexpr int kStorageRootLength = 6;      // "/udisk", "/share"
constexpr double kTerminatedSetMarker = 2.0;  // #319 itemmin entry 2 after a terminated run
constexpr int kTerminatedMarkerEntry = 2;

// Statement types passed by the grammar to the dispatcher.
enum StatementType : int {
    StatementProgramLine = 1,
    StatementReturnRestore = 2,
    StatementBlock = 3,
    StatementMacroBlock = 4,
    StatementSequenceNumber = 5,
    StatementAssignment = 6,
    StatementGoto = 7,
    StatementWhile = 8,
    StatementEnd = 9,
    StatementCall = 10,
    StatementMacroCall = 11,
    StatementSkipped = 12,
    StatementAuxMacroBlock = 13,
    StatementRepeatBelowLimit = 14,
    StatementRepeatAtLimit = 15,
    StatementProgramFlowM = 16,
    StatementDialog = 17,
    StatementDebug = 18,
    StatementAfterReturn = 19,
};

// Statement results other than error codes.
enum StatementResult : int {
    ResultDone = 0,
    ResultDoneNoMotion = -1,
    ResultPaused = -2,
    ResultStopped = -3,
    ResultTerminated = 41,
};

// Error codes: indexes of the error-text list.
enum GCodeErrorCode : int {
    ErrorClear = -1,
    ErrorProgramNotFound = 2,
    ErrorLoopStartNotFound = 3,
    ErrorLoopEndNotFound = 4,
    ErrorLabelNotFound = 5,
    ErrorNoCaller = 6,
    ErrorSyntax = 7,
    ErrorParserStack = 8,
    ErrorDivisionByZero = 10,
    ErrorLoopNumber = 11,
    ErrorMCodeRange = 12,
    ErrorGCodeRange = 13,
    ErrorVariableRefused = 14,
    ErrorProgramFile = 16,
    ErrorStoragePath = 19,
    ErrorFormEvent = 26,
    ErrorGCodeGroup = 31,
    ErrorTerminated = 41,
    ErrorModbusSlave = 83,
};

// Text targets of a parameter-definition block.
enum ParamDefTextMode : int {
    ParamDefNoText = 0,
    ParamDefTitleText = 1,
    ParamDefUnitText = 2,
    ParamDefDescriptionText = 3,
    ParamDefAppendItemText = 4,
    ParamDefReplaceItemText = 5,
    ParamDefValueText = 6,
};

// Group tables.
constexpr int kGCodeTableSize = 200;
constexpr int kMCodeTableSize = 10000;
constexpr int kGCodeGroupNone = -1;

// Scanner buffers.
constexpr int kTextBufferBytes = 32768;  // string literals and quoted texts, zero-terminated
constexpr int kParamTypeMax = 15;
constexpr int kDefaultSpindleSpeedItem = 14;   // #330 "默认主轴速度:"
constexpr int kSpindleSpeedSourceItem = 27;    // #330 "主轴速度选择(false:G代码 true:默认):"

// Operators of the form expressions: text and precedence. The brackets sit at 0 so popping
// stops at them; "IND" has no entry (it is written for "]", never pushed).
struct OperatorPrecedence {
    const char *text;
    int precedence;
};
constexpr OperatorPrecedence kOperatorPrecedences[] = {
    {"+", 5}, {"-", 5}, {"*", 6}, {"/", 6}, {"==", 3}, {"!=", 3}, {">", 3}, {"<", 3}, {">=", 3},
    {"<=", 3}, {"||", 2}, {"&&", 2}, {".", 7}, {"=", 4}, {"(", 0}, {")", 0}, {"[", 0}, {"]", 0},
};

} // namespace gcode
