#pragma once
// Named numbers of the script interpreters.
#include "param/paramnumbers.h"
#include <QtGlobal>

namespace script {

// Status parameter of script interpreter N is #(kStatusParamBase + N): #420 to #422.
constexpr int kStatusParamBase = ::kScriptStatusFirstParam - 1;
constexpr int kStatusParamType = 5;
constexpr int kStatusParamValue = 1;
constexpr int kStatusParamClassify = 0;
constexpr int kRunFlagCount = 23;  // one status item per run flag

constexpr int kPollPeriodMs = 40;

// The controller's flash image of the axis groups, its transfer, and the FRAM read.
constexpr quint32 kFlashMagic = 23130;
constexpr quint32 kFlashImageVersion = 539300401;
constexpr int kFlashHeaderBytes = 12;         // length, magic, version
constexpr int kFlashLengthBytes = 4;
constexpr int kFlashPageBytes = 4096;
constexpr int kFlashChunkBytes = 1024;
constexpr int kFlashImageMaxBytes = 1 << 20;  // larger lengths are not an image we wrote
constexpr int kFlashReplyWaitMs = 2000;       // one flash read's answer
constexpr int kFramReadingRequest = 2;        // #9989 value: a raw read
constexpr int kFramPolls = 500;               // 1 ms each
constexpr int kNetMessageParts = 3;           // number, item, attribute

// Unit of the display settings' file size limit (kFileSizeLimitItem).
constexpr qint64 kLineCountLimitUnitBytes = 1000;

// Seconds of a day, an hour and a minute, for the elapsed-time text.
constexpr int kSecondsPerDay = 86400;
constexpr int kSecondsPerHour = 3600;
constexpr int kSecondsPerMinute = 60;

// The wait box, in pixels: the window, the white area's margin and corner radius, its
// children and the blue shadow.
constexpr int kWaitBoxSize = 250;
constexpr int kWaitBoxMargin = 9;
constexpr int kWaitBoxCornerRadius = 8;
constexpr int kWaitBoxFrame[4] = {10, 10, 230, 230};
constexpr int kWaitBoxMovie[4] = {55, 10, 120, 120};
constexpr int kWaitBoxTip[4] = {5, 130, 220, 50};
constexpr int kWaitBoxCancel[4] = {25, 180, 180, 35};
constexpr int kWaitBoxMovieSize = 120;
constexpr int kWaitBoxShadowRgb[3] = {32, 101, 165};
constexpr int kWaitBoxShadowBlur = 10;

} // namespace script
