#pragma once
// Named numbers of the machine interpreter: opcodes, parameter numbers and items, limits.
#include <QtGlobal>

namespace machine {

// Physical channels of the controller and logical axes X, Y, Z, A, B, C.
constexpr int kAxisCount = 6;
constexpr int kAxisMapSize = 2 * kAxisCount;
constexpr int kNoChannel = 255;  // "no channel / no port / no index" in a packet

// Largest command packet, opcode included (the frame's data part).
constexpr int kMaxPacketBytes = 1410;

// Controller time base: rates become periods of a 2e9 numerator, PWM of 40 MHz ticks.
constexpr double kRatePeriodNumerator = 2000000000.0;
constexpr double kMinimumRate = 1e-9;
constexpr int kPwmClockHz = 40000000;

// Axis parameter block of opcode 24 (bytes).
constexpr int kAxisParamBlockBytes = 153;
constexpr int kAxisItem26Divisor = 25;

// Parameters and items.
constexpr int kMotionStatusParam = 324;
constexpr int kOnlineItem = 12;             // "控制卡联机"
constexpr int kSpindleCodeItem = 13;        // "当前主轴指令"
constexpr int kMultiStepSpeedItem = 11;     // "主轴转速"
constexpr int kRunFlagsParam = 319;
constexpr int kSimulationItem = 11;         // "仿真?:"
constexpr int kMotionSettingsParam = 330;
constexpr int kRigidTapSpeedItem = 24;
constexpr int kRigidTapItem = 28;
constexpr int kRotaryConfigItem = 36;       // "旋转轴配置方式:"
constexpr int kPauseDecelItem = 46;
constexpr int kFaultDecelItem = 47;
constexpr int kHomedParam = 314;
constexpr int kControllerGroupsParam = 337; // items: group numbers
constexpr int kAxisGroupBaseItem = 0;
constexpr int kCardControlBaseItem = 1;
constexpr int kCardStatusBaseItem = 2;
constexpr int kInputBaseItem = 3;
constexpr int kOutputBaseItem = 4;
constexpr int kMpgBaseItem = 5;
constexpr int kAxisStateBaseItem = 6;
constexpr int kControllerGroupItems = 7;
constexpr int kAxisGroupItems = 64;         // each of the six physical axis groups
constexpr int kCardControlItems = 34;       // the controller control group
constexpr int kSpindleParam = 338;
constexpr int kSpindleInterfaceItem = 0;    // 0 PWM, 1 multi-step, 2 servo
constexpr int kSpindleMaxSpeedItem = 1;
constexpr int kServoSpindleAxisItem = 5;
constexpr int kPwmFrequencyItem = 6;
constexpr int kMultiStepCountItem = 15;
constexpr int kMultiStepPort1Item = 16;
constexpr int kMultiStepLevelItem = 20;
constexpr int kSpindleSpeedItem = 21;
constexpr int kServoSpindleInterface = 2;
constexpr int kPwmSpindleInterface = 0;
constexpr int kMultiStepSpindleInterface = 1;
constexpr int kMaxMultiStepPorts = 4;
constexpr int kSpindleOverrideStatusItem = 11;  // card-status group: override percent
constexpr int kExternalResetParam = 342;
constexpr int kNetworkParam = 1008;
constexpr int kControllerAddressItem = 9;
constexpr int kPortItem = 16;
constexpr int kSixAxisRowsParam = 1027;
constexpr int kFramParam = 9989;
constexpr int kFramUserAddress = 950;
constexpr int kRotaryLettersParam = 9529;
constexpr int kLayoutParam = 331;
constexpr int kToolPathTypeItem = 5;
constexpr int kLayoutStatsParam = 336;
constexpr int kRtcpMinItem = 12;            // #336 items 12..17: min X, Y, Z then max X, Y, Z
constexpr int kMachiningSetParam = 334;
constexpr int kAxisStateUnused = 4;         // axis state "not in use"

// Groups that second-phase initialisation brings up to this version's layout.
constexpr int kCoordinateParam = 300;
constexpr int kCoordinateItems = 57;
constexpr int kRetitledFirstItem = 24;      // #300 items 24..56 get their titles back
constexpr int kEulerAngleFirstItem = 54;    // its title tells whether the titles are there
constexpr int kRunFlagsItems = 23;
constexpr int kRunRequestItem = 3;          // "解释器启动:"
constexpr int kSyncItem = 8;                // "同步?:"
constexpr int kMotionSettingsItems = 77;
constexpr int kSpindleItems = 23;
constexpr int kSpindleCodeModeItem = 22;    // "主轴M代码解析方式"
constexpr int kModelAdjustParam = 361;
constexpr int kModelAdjustItems = 7;
constexpr int kModelAdjustRightAngleItems = 3;  // items 0..2 start at 90 degrees
constexpr double kRightAngleDegrees = 90.0;
constexpr int kCurrentSegmentParam = 332;   // one PARSELIST value
// G codes per group of the segment a fresh table holds: non-modal, motion, plane, programming
// mode, polar mode, feed mode, units, radius and length compensation, group 9, canned-cycle
// return, group 11, coordinate system.
constexpr qint32 kFactorySegmentGCodes[] = {0, 1, 17, 90, 0, 94, 21, 40, 49, 0, 99, 0, 54};
constexpr int kShownSegmentParam = 357;     // one PARSELIST value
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

} // namespace machine
