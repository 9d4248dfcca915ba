#pragma once
// Named numbers of start-up, the runners and the main window (the table's own in app/constants.h).
#include "param/constants.h"

namespace startup {

// Main window tick.
constexpr int kTickPeriodMs = 100;
constexpr int kBlinkTicks = 3;            // #9990 value toggles every three ticks
constexpr int kDefaultWindowWidth = 1280;
constexpr int kDefaultWindowHeight = 800;
constexpr int kMaximumWidgetSize = 16777215;
constexpr int kMakerLineHeight = 30;      // maker line: from H - 30 to H - 11, right edge W - 11
constexpr int kMakerLineMargin = 11;

// Parameters.
constexpr int kVersionParam = 0;
constexpr int kMachineStatusParam = 300;
constexpr int kMachineStatusItems = 54;
constexpr int kPauseCoordinateItem = 48;  // items 48..53: programmed X..C at the pause
constexpr int kToolTableParam = 310;
constexpr int kHomedParam = 314;
constexpr int kHomedClearItem = 6;        // items 6..11 request clearing the homed flags 0..5
constexpr int kRunFlagsParam = 319;
constexpr int kResetRequestItem = 1;
constexpr int kPauseRequestItem = 2;
constexpr int kRunRequestItem = 3;        // its item version is the unfinished-run marker
constexpr int kTerminatedItem = 6;
constexpr int kPauseItem = 7;
constexpr int kSyncItem = 8;
constexpr int kMdiItem = 10;
constexpr int kRunTimeItem = 2;
constexpr int kLayoutParam = 331;
constexpr int kCurrentSegmentParam = 332;
constexpr int kMachiningSetParam = 334;
constexpr int kControllerGroupsParam = 337;
constexpr int kCardControlBaseItem = 1;
constexpr int kCardStatusBaseItem = 2;
constexpr int kMpgBaseItem = 5;
constexpr int kSpindleParam = 338;
constexpr int kSpindleItems = 22;
constexpr int kMachiningFileNamesParam = 362;
constexpr int kFilePathItemType = 7;
constexpr int kMachiningFileParam = 403;
constexpr int kMdiFileParam = 404;
constexpr int kLibraryPathParam = 405;
constexpr int kModelParam = 419;
constexpr int kInterruptedRunParam = 930;
constexpr int kNetworkParam = 1008;
constexpr int kControllerAddressItem = 9;
constexpr int kControllerPortItem = 16;
constexpr int kConsulItem = 29;
constexpr int kCardAxisParam = 1026;
constexpr int kKeyStateParam = 1028;
constexpr int kModbusAdParam = 1036;
constexpr int kAdReadModeItem = 5;
constexpr int kToolXOffsetParam = 353;
constexpr int kToolYOffsetParam = 354;
constexpr int kScratchFirstParam = 8000;
constexpr int kScratchLastParam = 8999;
constexpr int kModbusConnectionParam = 9045;
constexpr int kModbusSettingsParam = 9046;
constexpr int kStartFlagParam = 9516;
constexpr int kWindowConfigParam = 9980;
constexpr int kFullScreenItem = 1;
constexpr int kWindowItem5 = 5;
constexpr int kWindowItem6 = 6;
constexpr int kTickStateParam = 9990;
constexpr int kGeometryParam = 9992;
constexpr int kMainGeometryItem = 0;
constexpr int kAuxGeometryItem = 1;
constexpr int kSysGeometryItem = 2;
constexpr int kToolGeometryItem = 3;
constexpr int kCloseRequestParam = 9993;
constexpr int kResetAtStartParam = 9994;
constexpr int kLastErrorParam = 9997;

// Item types (ParamType codes).
constexpr int kRealItemType = 2;
constexpr int kOptionItemType = 4;
constexpr int kFreeTextItemType = 5;

// Form modes: the interpreter a form belongs to.
constexpr int kSysFormMode = 0;
constexpr int kMainFormMode = 1;
constexpr int kAuxFormMode = 2;
constexpr int kToolFormMode = 3;

} // namespace startup
