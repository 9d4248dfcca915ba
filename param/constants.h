#pragma once
// Named numbers of the application core and the parameter store.
#include "param/paramnumbers.h"
#include <QtGlobal>

// The parameter table.
constexpr int kParamCount = 10000;
constexpr int kParamNumberMin = 0;
constexpr int kParamNumberMax = kParamCount - 1;
constexpr int kAttributeCount = 21;

// Stream format of every parameter file.
constexpr int kParamStreamVersion = 19;  // QDataStream::Qt_5_12 .. Qt_5_15 all encode as 19

// Record-list parameters: records of these kinds have this many fields.
constexpr int kRecordListParamType = 9;
constexpr int kSequenceTemplateFieldCount = 20;
constexpr int kMachineModelPartFieldCount = 59;
constexpr int kParseListFieldCount = 185;
constexpr int kParseListLinkField0 = 130;  // the two queue links read as invalid
constexpr int kParseListLinkField1 = 131;

// A classify above this means the parameter has no editing range.
constexpr int kClassifyWithoutRange = 1000;

// Parameters with fixed roles in the reads.
constexpr int kRealTimeGCodeItem = 6;
constexpr int kUnitSelectionItem = 8;
constexpr int kShareMemDoubleCount = 500;
constexpr int kShareMemSizeBytes = 4000;

// G-code numbers carry a tenths digit in the bits above 16.
constexpr int kGCodeTenthShift = 16;
constexpr int kGCodeLowMask = 0xFFFF;
constexpr int kGCodeCancelToolLength = 49;

// Duration display.
constexpr int kSecondsPerDay = 86400;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

// Decimals of a real in the display form.
constexpr int kRealDecimalsMetric = 3;
constexpr int kRealDecimalsInch = 4;
