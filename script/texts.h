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

// Question boxes and file dialogs of the scripts.
constexpr char kNullProgram[] = "null.nc";
constexpr char kOpenFileCaption[] = "选取文件";
constexpr char kSaveFileCaption[] = "存储文件";

// Clocks and folder listings.
constexpr char kDateTimeTextFormat[] = "yyyy-MM-dd hh:mm:ss";
constexpr char kFileTimeFormat[] = "yyyy/MM/dd hh:mm:ss";
constexpr char kElapsedTimeFormat[] = "%2:%3:%4";
constexpr char kChinesePattern[] = "[一-龥]";

// The wait box.
constexpr char kWaitMovie[] = "/images/loding.gif";
constexpr char kWaitTip[] = "加载中,请稍候...";
constexpr char kWaitTipStyle[] = "QLabel#tips{font-family:\"Microsoft YaHei\";font-size: 15px;color: #333333;}";
constexpr char kCancelWaitText[] = "取消等待";
constexpr char kCancelWaitStyle[] =
    "QPushButton#cancelBtn{background-color: #edeef6;border-radius: 4px;font-family: \"Microsoft YaHei\";"
    "font-size: 14px;color: #333333;}QPushButton#cancelBtn::hover{background:#dcdeea}";

// Parameter-file dialogs: caption and filter.
constexpr char kSaveMotionCaption[] = "保存运动参数";
constexpr char kLoadMotionCaption[] = "加载运动参数";
constexpr char kMotionFilter[] = "控制参数 (*.motion)";
constexpr char kSaveEnvCaption[] = "保存环境配置";
constexpr char kLoadEnvCaption[] = "加载环境配置";
constexpr char kEnvFilter[] = "环境配置 (*.env)";
constexpr char kSaveHelpCaption[] = "保存帮助信息";
constexpr char kLoadHelpCaption[] = "加载帮助信息";
constexpr char kHelpFilter[] = "帮助信息 (*.hlp)";
constexpr char kSaveProjectCaption[] = "保存加工工程";
constexpr char kOpenProjectCaption[] = "打开加工工程";
constexpr char kProjectFilter[] = "加工工程 (*.mprj)";
constexpr char kAndroidProjectFilter[] = "加工工程 (*.aprj)";
constexpr char kSaveItemCaption[] = "保存参数项";
constexpr char kLoadItemCaption[] = "加载参数项";
constexpr char kItemFilter[] = "参数项 (*.item)";

// The machine interpreter's library roots below the application folder.
constexpr char kScriptFolder[] = "/env";
constexpr char kContainerScriptFolder[] = "/env_container";

// Zip archives: entry names not marked as UTF-8 are GBK.
constexpr char kZipNameCodec[] = "GBK";

// Logged once per host function whose body is not built yet; %1 is its name.
constexpr char kHostFunctionMissing[] = "host function %1 is not available";

} // namespace script
