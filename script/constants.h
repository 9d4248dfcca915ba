#pragma once
// Named numbers of the script interpreters.
#include "param/paramnumbers.h"
#include <QtGlobal>

namespace script {

// Status parameter of script interpreter N is #(kStatusParamBase + N): #420 to #422.
constexpr int kStatusParamBase = 419;
constexpr int kStatusParamType = 5;
constexpr int kStatusParamValue = 1;
constexpr int kStatusParamClassify = 0;
constexpr int kRunFlagCount = 23;  // one status item per run flag


constexpr int kFirstParam = 0;
constexpr int kLastParam = 9999;

constexpr int kPollPeriodMs = 40;

} // namespace script
