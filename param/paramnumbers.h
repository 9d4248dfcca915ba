#pragma once
// Parameter numbers and fixed item indexes that more than one file uses: their one home.
// Parameters are k<Name>Param, fixed items of a parameter k<Name>Item.

// #319: the machine interpreter's run flags.
constexpr int kRunFlagsParam = 319;
constexpr int kRunRequestItem = 3;  // its item version is the unfinished-run marker
constexpr int kPauseItem = 7;
constexpr int kSyncItem = 8;
constexpr int kMdiItem = 10;

constexpr int kMachiningFileParam = 403;
constexpr int kMdiFileParam = 404;

// #6000, #6001: the options and the result and selection list of the DXF built-ins, which the
// forms show; #9048's version is the program line picked in the 3D view.
constexpr int kDxfOptionsParam = 6000;
constexpr int kDrillModeItem = 0;     // drill ordering mode
constexpr int kSerpentineItem = 1;    // rows run back and forth
constexpr int kDxfItemParam = 6001;
constexpr int kProgramLineParam = 9048;
