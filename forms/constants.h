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

// Widget registry of the main form: one parameter per widget class.
constexpr int kRegistryLastParam = 9816;
constexpr int kRegistryClassify = 2;

// Axes X Y Z A B C.
constexpr int kAxisCount = 6;
constexpr int kLinearAxisCount = 3;

// Coordinate blocks of #300, each six items.
constexpr int kMachineBlock = 0;
constexpr int kWorkBlock = 6;
constexpr int kRtcpWorkBlock = 12;
constexpr int kJointBlock = 18;
constexpr int kJointOffsetBlock = 24;
constexpr int kMachineDisplayBlock = 30;
constexpr int kWorkDisplayBlock = 36;
constexpr int kRtcpDisplayBlock = 42;

// Work offsets: #(301 + k) for work coordinate system k (0 G92, 1 to 6 G54 to G59).
constexpr int kWorkOffsetCount = 7;
// #308: items 0-5 rotary-centre offsets, 6-11 tool offsets.
constexpr int kToolOffsetFirstItem = 6;

// Run flags of the machine interpreter.
constexpr int kInterpreterStartedItem = 3;

// Real-time status.
constexpr int kWorkSystemItem = 4;
constexpr int kLengthCompPlaneItem = 5;
constexpr int kLengthCompCodeItem = 6;
constexpr int kLengthCompNumberItem = 7;

// Group numbers: item 0 the first axis group, item 1 the card-control group.

// Axis group: the two manual jog speeds. Card-control group: jog keys 1-12, speed choice 13.
constexpr int kJogSpeedLowItem = 2;
constexpr int kJogSpeedHighItem = 3;
constexpr int kJogSpeedChoiceItem = 13;

// Operators of the expression compiler: text and precedence.
struct OperatorPrecedence {
    const char *text;
    int precedence;
};
constexpr OperatorPrecedence kOperatorPrecedences[] = {
    {"+", 5}, {"-", 5}, {"*", 6}, {"/", 6}, {"==", 3}, {"!=", 3}, {">", 3}, {"<", 3}, {">=", 3},
    {"<=", 3}, {"||", 2}, {"&&", 2}, {".", 7}, {"=", 4}, {"(", 0}, {")", 0}, {"[", 0}, {"]", 0},
};

} // namespace forms
