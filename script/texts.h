#pragma once
// Texts and script keys of the script interpreters (UTF-8).

namespace script {

// Title of the status parameter; %1 is the interpreter number.
constexpr char kStatusParamTitle[] = "%1号解释器状态";

// Separator of a list carried as one text; empty parts are kept.
constexpr char kListSeparator[] = "<<";

// Scripts run by the link slots and the poll timer, below the application folder.
constexpr char kNetlinkScript[] = "/env/netlink";
constexpr char kGotoXScript[] = "/env/gotox";
constexpr char kGotoYScript[] = "/env/gotoy";
constexpr char kGotoZScript[] = "/env/gotoz";
constexpr char kGotoAScript[] = "/env/gotoa";
constexpr char kGotoBScript[] = "/env/gotob";
constexpr char kGotoCScript[] = "/env/gotoc";
constexpr char kExternalResetScript[] = "/env/extrst";
constexpr char kSpindleControlScript[] = "/env/spindlectrl";
constexpr char kTimerScript[] = "/env/timer";

// Extension scripts below the application folder.
constexpr char kExtendWidgetFuncScript[] = "extScripts/extendWidgetFunc.js";
constexpr char kVerticesMapScript[] = "extScripts/processComplexVerticesMap.js";

// Logged once per host function whose body is not built yet; %1 is its name.
constexpr char kHostFunctionMissing[] = "host function %1 is not available";

} // namespace script
