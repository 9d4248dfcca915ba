#pragma once
// Named numbers of the 3D view: parameters and items it reads, and its fixed sizes.
#include "interp/motion/trackclass_constants.h"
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
using ::kWorkOffsetFirstParam;
using ::kMachiningSetParam;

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

// Items of the frame. #300: machine position X..C, work position, joint offset.
constexpr int kRotaryPositionFirstItem = 3;  // A, B, C in degrees
using ::kWorkOffsetCount;                    // #301 G92, #302..#307 G54..G59
using ::kLocalShiftParam;                    // the G52 offset
using ::kAxisSoftLimitParam;
using ::kMotionParam;
using ::kRotaryConfigItem;
using ::kToolAxisItem;                       // 0 X, 1 Y, 2 Z
using ::kToolAxisNegativeItem;
using ::kAxisAngleParam;
// #331.
constexpr int kHideMachineItem = 18;
constexpr int kHideTravelBoxItem = 33;
constexpr int kHideWorkpieceBoxesItem = 34;
constexpr int kUnitBlendItem = 38;
constexpr int kUnitScaleFirstItem = 39;      // 1/10000 of the natural size
constexpr int kMovingTableFirstItem = 45;
constexpr int kMovingTableOffsetFirstItem = 48;
constexpr int kHiddenTrackValue = 1;         // #331 value: every tool path hidden
constexpr double kUnitScaleDivisor = 10000.0;
// #419: the custom and unit models and the lights.
constexpr int kModelShowItem = 0;
constexpr int kCustomOrientationItem = 1;
constexpr int kCustomShowItem = 2;
constexpr int kCustomBrightnessItem = 3;
constexpr int kCustomColourFirstItem = 4;
constexpr int kLightIntensityFirstItem = 7;  // ambient, key, fill, specular in percent
constexpr int kKeyLightFirstItem = 13;
constexpr int kFillLightFirstItem = 16;
// #901 item 0, the tool-changer kind.
using ::kToolChangerParam;
constexpr int kMultiSpindleChanger = 1;      // the travel box drops by the length compensation
constexpr int kUnitModelChanger = 5;         // the unit model replaces the custom one
using ::kProgramLinkParam;
using ::kProgramLineParam;

constexpr int kFollowFrameType = 2;          // forward kinematics without a work offset

// The built-in machine. #330: inch, the arm, the rotary and swing centre offsets, the tool axis.
constexpr double kMmPerInch = 25.4;
// #331: table sizes, flags and the changer sizes.
constexpr int kXTableSizeItem = 8;           // cross size; item 9 the length along X
constexpr int kXTableLengthItem = 9;
constexpr int kYTableSizeItem = 10;
constexpr int kYTableLengthItem = 11;
constexpr int kCTableDiameterItem = 12;
constexpr int kCTableHeightItem = 13;
constexpr int kTailstockItem = 14;
constexpr int kTableTransparentItem = 15;
constexpr int kTablePlateItem = 16;
constexpr int kHeadTransparentItem = 17;
constexpr int kHideTableItem = 29;
constexpr int kSizeFactorItem = 36;
constexpr int kRetractItem = 37;
constexpr int kToolSetterFirstItem = 42;     // items 42..44: X, Y, Z
// The tool table, item k for tool k + 1.
using ::kToolLengthParam;
using ::kToolXOffsetParam;                   // #353, #354: spindle positions of a multi-spindle head
using ::kToolYOffsetParam;
constexpr int kRackToolsFirstItem = 11;     // tools parked in the triple rack (#511)
// #901 items and the changer kinds.
constexpr int kChangerKindItem = 0;
constexpr int kActivePocketItem = 1;
constexpr int kSpindleCountItem = 2;
constexpr int kPairRackChanger = 2;
constexpr int kTripleRackChanger = 3;

// The pick passes.
constexpr int kPickBlock = 5;                // the block read around the cursor, device pixels
constexpr int kPickHead = 4;                 // red byte of the machine head
constexpr int kPickFirstIgnored = 5;
constexpr float kTrackPickLineWidth = 5.0f;
using ::kDxfOptionsParam;                    // #6000: channel and value of a line held in a parameter
using ::kLastErrorParam;
constexpr int kLastErrorPathItem = 0;
constexpr int kLastErrorLineItem = 1;
constexpr int kPickPrefixTitle = 4;          // #9516 item title 4

// Sizes of the markers.
constexpr float kOriginCubeHalf = 0.25f;     // mm, while the camera is farther than below
constexpr float kOriginCubeNearDistance = 0.005f;
constexpr float kOriginCubeNearFactor = 50.0f;
constexpr float kCornerTriadPlace = 0.08f;   // of the view height
constexpr float kWorkpieceTriadScale = 5.0f;
constexpr float kWorkpieceGridStep = 10.0f;  // mm
constexpr int kNoHighlight = 4;              // triad argument that reddens no arrow
constexpr float kHighlightLineWidth = 5.0f;
constexpr float kIconIdle = 0.4f;
constexpr float kIconPressed = 0.8f;
constexpr int kHintBaselineFirst = 15;       // px from the top; 20 px apart
constexpr int kHintBaselineStep = 20;
constexpr int kHintLeft = 5;
constexpr int kHintPointSize = 12;
constexpr int kHintWeight = 75;
constexpr double kBrightnessUnit = 50.0;     // part colour factor = brightness / 50

// Tool-path line strips: drawn only where the runs of a range are at least this many
// segments long on average, as shorter runs save too few vertices to pay for their draws.
constexpr int kMinAverageStripRun = 2;

// Projection.
constexpr float kFieldOfViewDegrees = 45.0f;
constexpr float kFarPlane = 20.0f;

} // namespace view3d
