#pragma once
// Named numbers of the run-time forms.
#include "param/paramnumbers.h"
#include <QtGlobal>

namespace forms {

// The form's tick and the travel of one tick at a speed in units per minute.
constexpr int kTickPeriodMs = 40;
constexpr double kTickSeconds = 0.04;
constexpr double kSpeedSecondsPerMinute = 60.0;

// Interpreter numbers as form modes; only the main form behaves differently.
constexpr int kMainFormMode = 1;

// Run modes that change the tick.
constexpr int kStandaloneRunMode = 0;
constexpr int kContainerRunMode = 1;

// Embedded child instances: "ID.ini" is looked for every 1 ms, after a pause of 1 s for a
// device-table start, for at most 30 s.
constexpr int kChildIdPollMs = 1;
constexpr int kChildStartPauseMs = 1000;
constexpr int kChildIdWaitLimitMs = 30000;

// Widget registry of the main form (kWidgetRegistryFirstParam on): the classes' parameters.
constexpr int kRegistryClassify = 2;
struct RegistryClass {
    const char *className;
    int param;
};
constexpr RegistryClass kRegistryByClass[] = {
    {"QLabel", 9803},   {"QLineEdit", 9804},    {"QPlainTextEdit", 9805}, {"QPushButton", 9806},
    {"QCheckBox", 9807}, {"QComboBox", 9808},   {"QDoubleSpinBox", 9809}, {"QSpinBox", 9810},
    {"QRadioButton", 9811}, {"QDial", 9812},    {"QProgressBar", 9813},   {"QSlider", 9814},
    {"QSplitter", 9815}, {"QListWidget", 9816},
};
constexpr int kRegistryItemType = 1;

// Item views: tree indentation in pixels.
constexpr int kTreeIndentationPx = 28;

// Tables: a row grows with its multi-line cells up to this height.
constexpr int kMaxTableRowHeightPx = 300;

// QR symbols: the smallest version drawn, the pixels per module of the label built-in and the
// share of the label's width and height that the symbol fills.
constexpr int kQrMinimumVersion = 2;
constexpr unsigned kQrLabelScale = 2;
constexpr float kQrLabelFill = 0.9f;

// Sub-form grids: a row, column or span beyond this is refused rather than letting the grid
// grow without bound.
constexpr int kGridCellLimit = 1000;

// Program editor: font, margin, marker and colours.
constexpr int kEditorFontPoints = 9;
constexpr int kEditorFontWeight = 75;
constexpr int kEditorCaretWidthPx = 2;
constexpr int kLineMarker = 0;
constexpr int kLineMarkerRgb[3] = {19, 179, 255};
constexpr int kCurrentLineRgb[3] = {100, 250, 100};

// Bound editors: list numbers and edit types that change an editor.
constexpr int kBooleanListNumber = 6;
constexpr int kDurationListNumber = 15;
constexpr int kGroupedComboStride = 59;
constexpr int kSplitterHandleWidthPx = 10;
constexpr int kEditorButtonIconPx = 32;
constexpr int kEditorButtonMargins[4] = {0, 1, 0, 1};  // left, top, right, bottom
constexpr int kMinExpressionsForHoverHint = 5;
constexpr int kMinExpressionsForActionButton = 4;
constexpr double kSpinBoxLimit = 100000000.0;
constexpr int kSpinBoxDecimals = 4;
constexpr double kSpinBoxStep = 0.0001;

// File views: size limits are set in thousands of bytes.
constexpr qint64 kBytesPerLimitUnit = 1000;

// Axes X Y Z A B C.
constexpr int kAxisCount = 6;
constexpr int kLinearAxisCount = 3;

// Work offsets: #(301 + k) for work coordinate system k (0 G92, 1 to 6 G54 to G59).
// Axis group: the two manual jog speeds. Card-control group: jog keys 1-12, speed choice 13.
constexpr int kJogSpeedLowItem = 2;
constexpr int kJogSpeedHighItem = 3;
constexpr int kJogSpeedChoiceItem = 13;

// Form events: a held button fires at once, after the first delay, then every period.
constexpr int kRepeatFirstDelayMs = 500;
constexpr int kRepeatPeriodMs = 50;
// Tool tips stand this far below the widget's top-left corner.
constexpr int kHoverTipOffsetPx = 20;
constexpr int kRangeTipOffsetPx = 10;
// Edit types of a list item that open an in-place editor in a combo box.
constexpr int kInPlaceEditTypes[] = {2, 3, 4, 6, 7, 8, 12};

// Keys. The application filter hands these keys to the form even while an editor has the
// focus: F1 to F35 and the seven keys after them.
constexpr int kFirstFunctionKey = 0x01000030;
constexpr int kLastFunctionKey = 0x01000059;
// External keys: item i is F13 + i, except the two items that stand for Return and Escape.
constexpr int kExtReturnItem = 30;
constexpr int kExtEscapeItem = 31;
constexpr int kPulseKeyLevel = 2;  // an item version marking a key that presses and releases
// Key-state bindings write these into their attribute.
constexpr int kKeyStateUp = 0;
constexpr int kKeyStateDown = 1;
constexpr int kKeyStateRepeat = 2;
// Editor zoom keys with Control: ")", "+", "-", "0" and "=".
constexpr int kZoomKeyCodes[] = {0x29, 0x2B, 0x2D, 0x30, 0x3D};

} // namespace forms
