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

// Items of the frame. #300: machine position X..C, work position, joint offset.
constexpr int kRotaryPositionFirstItem = 3;  // A, B, C in degrees
constexpr int kWorkPositionFirstItem = 6;
constexpr int kJointOffsetFirstItem = 24;
constexpr int kWorkOffsetCount = 7;          // #301 G92, #302..#307 G54..G59
using ::kLocalShiftParam;                    // the G52 offset
using ::kAxisSoftLimitParam;
constexpr int kLowerLimitFirstItem = 6;
constexpr int kUpperLimitFirstItem = 12;
constexpr int kLengthCompFirstItem = 8;      // #324 items 8..10: current length compensation
using ::kMotionParam;
using ::kRotaryConfigItem;
constexpr int kSwingArmItem = 37;
constexpr int kRotaryCentreFirstItem = 40;   // #330 items 40..42
constexpr int kSwingCentreFirstItem = 50;    // #330 items 50..52
constexpr int kToolAxisItem = 53;            // 0 X, 1 Y, 2 Z
constexpr int kToolAxisNegativeItem = 54;
using ::kAxisAngleParam;
constexpr int kMountingAngleFirstItem = 3;   // #361 items 3..6: q3 (5th 1), q4 (5th 2), q5 (4th 1), q6 (4th 2)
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

// Projection.
constexpr float kFieldOfViewDegrees = 45.0f;
constexpr float kFarPlane = 20.0f;

} // namespace view3d
