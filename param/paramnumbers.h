#pragma once
// Parameter numbers and fixed item indexes that more than one file uses: their one home.
// Parameters are k<Name>Param, fixed items of a parameter k<Name>Item.

// #319: the machine interpreter's run flags.
constexpr int kRunFlagsParam = 319;
constexpr int kRunRequestItem = 3;  // its item version is the unfinished-run marker
constexpr int kPauseItem = 7;
constexpr int kSyncItem = 8;
constexpr int kMdiItem = 10;
constexpr int kResetRequestItem = 1;  // "外部复位请求:"
constexpr int kPauseRequestItem = 2;  // "外部暂停请求:"

// #320: last travel direction per axis, items 0 to 5 (bool).
constexpr int kAxisDirectionParam = 320;

constexpr int kMachiningFileParam = 403;
constexpr int kMdiFileParam = 404;
