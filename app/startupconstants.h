#pragma once
// Named numbers of start-up, the runners and the main window (the table's own in app/constants.h).
#include "param/paramnumbers.h"
#include "param/constants.h"
#include "forms/constants.h"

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
constexpr int kMachineStatusItems = 54;
constexpr int kSpindleItems = 22;
constexpr int kFilePathItemType = 7;
constexpr int kConsulItem = 29;
constexpr int kAdReadModeItem = 5;
constexpr int kFullScreenItem = 1;
constexpr int kMainGeometryItem = 0;
constexpr int kAuxGeometryItem = 1;
constexpr int kSysGeometryItem = 2;
constexpr int kToolGeometryItem = 3;
using ::kCloseRequestParam;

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
