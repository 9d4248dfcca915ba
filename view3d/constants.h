#pragma once
// Named numbers of the 3D view: parameters and items it reads, and its fixed sizes.
#include "param/paramnumbers.h"

namespace view3d {

constexpr int kTrackColorModeCount = 3;
constexpr int kViewPresetCount = 4;
constexpr int kHintCount = 4;

// Parameters and items.
using ::kCustomModelParam;
using ::kLayoutParam;
constexpr int kPresetOptionFirstItem = 19;  // items 19..22: alternative presets 3, 2, 1, 0
using ::kMotionStatusParam;
constexpr int kWorkCoordinateItem = 4;      // "当前工件坐标系": 0 G92, 1..6 G54..G59
constexpr int kMachineStatusParam = kCoordinatesParam;
constexpr int kDisplayedPositionFirstItem = 30;  // items 30..32: displayed X, Y, Z
using ::kWorkOffsetFirstParam;
constexpr int kG54OffsetParam = kWorkOffsetFirstParam + 1;
constexpr int kAxisOffsetParam = kFixedShiftParam;  // items 0..2 axis-centre offsets, 6..8 tool offsets
constexpr int kToolOffsetFirstItem = 6;
using ::kMachiningSetParam;
constexpr int kHintTitlesParam = 9516;      // item titles 0..3 replace the default hints
constexpr int kWindowConfigParam = 9980;
constexpr int kChunkLimitItem = 5;          // chunks kept for the newest workpiece track

// A layout record admits edits when its tool-path type is 1 or names a program parameter.
constexpr int kEditableLayoutType = 1;
constexpr int kProgramParamLayoutType = 6000;

// Axis triad picks.
constexpr int kAxisX = 3;
constexpr int kAxisY = 4;
constexpr int kAxisZ = 5;

constexpr float kAxisDragGain = 0.4f;       // scene units per pixel of an axis drag
constexpr double kLayoutDragGain = 0.5;     // mm per pixel of a layout drag
constexpr float kMiddleZoomGain = 10.0f;    // distance fraction per widget width of a middle drag

// Projection.
constexpr float kFieldOfViewDegrees = 45.0f;
constexpr float kFarPlane = 20.0f;

} // namespace view3d
