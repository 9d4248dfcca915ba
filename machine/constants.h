#pragma once
// Named numbers of the machine interpreter: opcodes, parameter numbers and items, limits.
#include "param/paramnumbers.h"
#include <QtGlobal>

namespace machine {

// Numbers homed in the table's header, under the names this folder uses.
using ::kMotionStatusParam;
using ::kRotaryConfigItem;
using ::kControllerGroupsParam;
using ::kCardStatusBaseItem;
using ::kCardControlBaseItem;
using ::kAxisGroupBaseItem;
using ::kSimulationItem;
using ::kRunRequestItem;
using ::kRunFlagsParam;
using ::kNetworkParam;
using ::kControllerAddressItem;
using ::kAxisDirectionParam;

// Physical channels of the controller and logical axes X, Y, Z, A, B, C.
constexpr int kAxisCount = 6;
constexpr int kAxisMapSize = 2 * kAxisCount;
constexpr int kNoChannel = 255;  // "no channel / no port / no index" in a packet

// Largest command packet, opcode included: 1410 data bytes of one frame.
constexpr int kMaxPacketBytes = 1411;

// Controller time base: rates become periods of a 2e9 numerator, PWM of 40 MHz ticks.
constexpr double kRatePeriodNumerator = 2000000000.0;
constexpr double kMinimumRate = 1e-9;
constexpr int kPwmClockHz = 40000000;

// Axis parameter block of opcode 24 (bytes).
constexpr int kAxisParamBlockBytes = 153;
constexpr int kAxisItem26Divisor = 25;

// Parameters and items.
constexpr int kSpindleCodeItem = 13;        // "当前主轴指令"
constexpr int kRigidTapSpeedItem = 24;
constexpr int kPauseDecelItem = 46;
constexpr int kFaultDecelItem = 47;
constexpr int kInputBaseItem = 3;
constexpr int kOutputBaseItem = 4;
constexpr int kControllerGroupItems = 7;
constexpr int kAxisGroupItems = 64;         // each of the six physical axis groups
constexpr int kCardControlItems = 34;       // the controller control group
using ::kSpindleParam;
using ::kSpindleInterfaceItem;
constexpr int kSpindleMaxSpeedItem = 1;
constexpr int kPwmFrequencyItem = 6;
constexpr int kMultiStepCountItem = 15;
constexpr int kMultiStepPort1Item = 16;
constexpr int kMultiStepLevelItem = 20;
constexpr int kSpindleSpeedItem = 21;
constexpr int kServoSpindleInterface = 2;
constexpr int kPwmSpindleInterface = 0;
constexpr int kMultiStepSpindleInterface = 1;
constexpr int kMaxMultiStepPorts = 4;
constexpr int kFramUserAddress = 950;
constexpr int kToolPathTypeItem = 5;
constexpr int kRtcpMinItem = 12;            // #336 items 12..17: min X, Y, Z then max X, Y, Z
// Tool-path view feed and layout statistics.
constexpr int kLayoutKnownItem = 1;         // #331 "刀路绘制完成:": neither drawn nor counted again
constexpr int kWallMinItem = 6;             // #331 items 6, 7: wall range of the colours
constexpr int kWallRadiusXItem = 18;        // #336 items 18..23: min, max wall radius about X, Y, Z
constexpr int kDrawAxisItem = 24;           // #336: drawing rotation axis 0 X, 1 Y, 2 Z
constexpr int kAxisGroupDirectionItem = 21; // of each axis group: the segment's direction
constexpr int kMaxRotarySubdivisions = 3600;
constexpr int kAxisStateUnused = 4;         // axis state "not in use"

// Kinematics, RTCP and positions.
using ::kWorkOffsetFirstParam;
using ::kFixedShiftParam;
using ::kLocalShiftParam;
constexpr int kBacklashAmountFirstItem = 6;
using ::kGearRatioParam;
using ::kDefaultFeedItem;
constexpr int kRtcpFeedModeItem = 72;       // #330 "RTCP速度(F)规划模式:"
constexpr int kResumeProgram = 8000;        // receives the break context in locals #0..#14
constexpr int kResumeLocalCount = 15;
constexpr int kStatusReportPollMs = 55;     // syncMachinePosition checks the controller this often
constexpr int kStatusReportWaitMs = 2000;   // and gives up on a silent controller after this
constexpr int kResyncPauseMs = 100;         // lets the last position report arrive first
constexpr double kSurfacePieceLength = 1.0; // longest piece laid onto the measured surface
constexpr double kSurfaceRayStart = 1000.0; // height from which the surface is searched
// Most pieces of one move: a longer split is refused rather than allowed to exhaust memory.
constexpr int kMaxSurfacePieces = 100000;
constexpr int kMaxRtcpSubMoves = 100000;
constexpr double kLeastToolTipTravel = 0.001;  // below it the tool-tip feed is the default feed
constexpr double kFullTurnDegrees = 360.0;
constexpr double kHalfTurnDegrees = 180.0;
// Error numbers of the vector moves (texts in the error-text list).
constexpr int kErrorNotFinite = 33;         // a position or setting that is not a number
constexpr int kErrorUndefinedOrientation = 40;

// Groups that second-phase initialisation brings up to this version's layout.
constexpr int kCoordinateItems = 57;
constexpr int kRetitledFirstItem = 24;      // #300 items 24..56 get their titles back
constexpr int kEulerAngleFirstItem = 54;    // its title tells whether the titles are there
constexpr int kRunFlagsItems = 23;
constexpr int kMotionSettingsItems = 77;
constexpr int kSpindleItems = 23;
constexpr int kModelAdjustItems = 7;
constexpr int kModelAdjustRightAngleItems = 3;  // items 0..2 start at 90 degrees
constexpr double kRightAngleDegrees = 90.0;
using ::kCurrentSegmentParam;
// G codes per group of the segment a fresh table holds: non-modal, motion, plane, programming
// mode, polar mode, feed mode, units, radius and length compensation, group 9, canned-cycle
// return, group 11, coordinate system.
constexpr qint32 kFactorySegmentGCodes[] = {0, 1, 17, 90, 0, 94, 21, 40, 49, 0, 99, 0, 54};
using ::kShownSegmentParam;
constexpr int kRealItemType = 2;
constexpr int kIntegerItemType = 3;
constexpr int kOptionItemType = 4;

// Failure values of operations not in the program yet: a sender asks for the segment again,
// a statement-level call stops the program.
constexpr int kSenderUnavailable = 1;
constexpr int kControllerStateUnknown = -1;


// Parameter message address: number << 16 | item << 8 | attribute.
constexpr int kNetMessageNumberShift = 16;
constexpr int kNetMessageItemShift = 8;
constexpr int kFactoryCodeBytes = 8;

// Opcodes.
enum Opcode : quint8 {
    kOpNetworkConfig = 4,
    kOpCommand8 = 8,
    kOpPause = 17,
    kOpCommand20 = 20,
    kOpAxisDirections = 21,
    kOpCommand22 = 22,
    kOpHandwheelGuide = 23,
    kOpAxisParams = 24,
    kOpAxisParam = 25,
    kOpCommand26 = 26,
    kOpCommand27 = 27,
    kOpReset = 29,
    kOpCommand30 = 30,
    kOpCommand35 = 35,
    kOpCommand36 = 36,
    kOpOutput = 37,
    kOpCommand38 = 38,
    kOpQueueCountQuery = 39,
    kOpPwmFrequency = 40,
    kOpPwmAdjustRate = 41,
    kOpPwmDuty = 42,
    kOpPwmDefaultLevel = 43,
    kOpServoSpindleAxis = 44,
    kOpServoSpindle = 45,
    kOpCommand46 = 46,
    kOpCommand47 = 47,
    kOpCommand48 = 48,
    kOpCommand49 = 49,
    kOpCommand50 = 50,
    kOpExternalResetConfig = 51,
    kOpPauseDecelRate = 52,
    kOpFaultDecelRate = 53,
    kOpCommand54 = 54,
    kOpCommand55 = 55,
    kOpCommand56 = 56,
    kOpCommand57 = 57,
    kOpCommand58 = 58,
    kOpCommand59 = 59,
    kOpCommand60 = 60,
    kOpCommand61 = 61,
    kOpCommand62 = 62,
    kOpFramWrite = 63,
    kOpFramRead = 64,
    kOpMpg65 = 65,
    kOpMpg66 = 66,
    kOpMpg67 = 67,
    kOpCommand68 = 68,
    kOpNetMessage = 70,
    kOpCommand71 = 71,
    kOpSpiFlashRead = 72,
    kOpSpiFlashWrite = 73,
    kOpSpiFlashCommit = 74,
    kOpCommand241 = 241,
    kOpFactoryPassword = 245,
};

// Sources of the machine status text (#299) that no operation here defines: scripts and
// the other subsystems store what they like there.
using ::kMachineStatusTextParam;
constexpr int kStatusCardControlItem = 13;
constexpr int kStatusLoopPeriodMs = 50;
constexpr int kStatusMessageItem = 255;        // parameter message: the record's value
constexpr double kFullSimulationRate = 100.0;  // "仿真倍率" at which the pacing is slack
constexpr int kSlackPacingMs = 120000;
constexpr int kPacingMsPerRatePercent = 10;
constexpr int kPacingPauseMs = 1;

// ---- Motion batch, flow control, senders, spindle and outputs.
constexpr int kMaxQueuedBatches = 14;          // controller's count + batches sent since it
constexpr int kQueueCountPollMs = 55;
constexpr int kStatusPollMs = 20;              // fresh status and idle waits
constexpr int kMotionEndPollMs = 55;
constexpr int kHomingPollMs = 40;
constexpr int kRunEndPollMs = 40;
constexpr int kSpindleReadyPollMs = 100;
constexpr int kActionDelayStepMs = 10;         // a switching delay is slept in these steps
// Bounds of the waits on a connected controller. Each ends at once on link loss, termination,
// pause and a stop of the worker threads; reaching a bound is reported as an error.
constexpr int kStatusSilenceLimitMs = 2000;    // no status report for this long: no controller
constexpr int kReplyAfterMotionLimitMs = 2000; // no reply 32/34 this long after motion ended
constexpr int kQueueReplyLimitMs = 2000;       // no answer to the queue-count queries
constexpr int kQueueStallLimitMs = 60000;      // queue full and not draining, beyond dwells
constexpr int kSpindleReadyLimitMs = 5000;     // PWM adjusted state after a spindle command
constexpr int kErrorControllerTimeout = 89;    // error text: the controller did not answer in time
constexpr int kMaxSpeedItem = 11;              // #330 "最大速度:", units per minute
constexpr int kCardBusyBit = 0x40;
constexpr int kMovingBitsMask = 0x3F;
constexpr quint16 kPauseEventBit = 0x1000;     // card event: acknowledged pause
constexpr quint16 kAxisPauseEventBit = 0x08;
constexpr int kHomingInProgress = 0;
constexpr int kHomingFailed = 3;
constexpr int kHomingPaused = 2;
constexpr int kDirectionsBeforeMove = 0;       // opcode 21 modes
constexpr int kDirectionsAtRunEnd = 1;
constexpr int kSpindleCodeModeBuiltIn = 1;     // #338 item 22
constexpr int kSpindleStartDelayItem = 3;      // #338, s
constexpr int kSpindleStopDelayItem = 4;
constexpr int kClockwisePortItem = 11;
constexpr int kClockwiseLevelItem = 12;
constexpr int kCounterClockwisePortItem = 13;
constexpr int kCounterClockwiseLevelItem = 14;
constexpr int kSwitchOnDelayItem = 0;
constexpr int kSwitchOffDelayItem = 1;
constexpr int kSwitchPortItem = 2;
constexpr int kSwitchLevelItem = 3;
constexpr int kSpindleStart = 3;
constexpr int kSpindleReverse = 4;
constexpr int kSpindleStop = 5;
constexpr int kRigidTapping = 29;
constexpr int kNoSpindleCode = -1;
constexpr int kActionSpindleStart = 1;         // pending action flags of a resumed run
constexpr int kActionSpindleStop = 2;
constexpr int kActionCoolant = 4;
constexpr int kActionLubrication = 8;
constexpr int kIoQueueFullPollMs = 200;
constexpr int kProbeStructBytes = 51;
constexpr quint8 kOpMotionBatch = 16;
constexpr quint8 kOpProbeMove = 19;
constexpr quint8 kOpHoming = 32;
constexpr quint8 kOpDirectPositioning = 34;

// Built-ins, remote calls and dialogs of the part programs.
constexpr int kFormPollMs = 20;                  // a program waiting for its form asks this often
using ::kDisplaySettingsParam;
constexpr int kLineCountLimitUnitBytes = 1000;
// Modbus register types of the built-ins (the values of the Modbus data unit's types).
constexpr int kModbusDiscreteInputs = 1;
constexpr int kModbusCoils = 2;
constexpr int kModbusInputRegisters = 3;
constexpr int kModbusHoldingRegisters = 4;

} // namespace machine
