#pragma once
// Parameter numbers and items bound by the frames of TrackClass, and the result codes of the
// motion emission.
#include "param/paramnumbers.h"

// Work-offset records: #301 the G92 shift, #302 to #307 G54 to G59; six items X..C each.
constexpr int kWorkOffsetCount = 7;
constexpr int kToolCoordinateFirstItem = 6;
constexpr int kToolLengthWearParam = 311;
constexpr int kToolDiameterParam = 312;
constexpr int kToolDiameterWearParam = 313;
constexpr int kHomeTargetFirstItem = 6;
constexpr int kReferencePointFirstParam = 315; // #315 to #318, six values each
constexpr int kReferencePointCount = 4;
constexpr int kDisplayedMachineFirstItem = 30;

// Items of #330 and #338 read by the frames.
constexpr int kInchMachineItem = 8;            // true: the machine unit is the inch
constexpr int kRotaryAxisConfigItem = 36;
constexpr int kRtcpOnItem = 39;
constexpr int kToolAxisItem = 53;              // 0 X, 1 Y, 2 Z
constexpr int kToolAxisNegativeItem = 54;      // true: "负向"

constexpr double kMillimetresPerInch = 25.4;

// Tool-length compensation codes (low 16 bits of the G-code number).
constexpr int kLengthCompPositive = 43;
constexpr int kLengthCompNegative = 44;

// Results of the motion emission.
constexpr int kEmitDone = 0;
constexpr int kEmitBadCompSequence = 36;
constexpr int kEmitCornerFailed = 37;
