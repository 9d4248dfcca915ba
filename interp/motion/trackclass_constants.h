#pragma once
// Parameter numbers and items bound by the frames of TrackClass, and the result codes of the
// motion emission.
#include "param/paramnumbers.h"

constexpr int kReferencePointCount = 4;       // #315 to #318

// Items of #330 and #338 read by the frames.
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
