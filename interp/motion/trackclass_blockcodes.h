#pragma once
// Result codes and settings of the macro-block, modal-code and motion-group steps.

// Results of the block-executor steps; the errors index the error-text list.
enum BlockStepResult : int {
    StepContinue = 0,
    StepHandled = -1,
    StepProbeUnderCompensation = 25,
    StepBadMotionCode = 31,
    StepBadDNumber = 32,
    StepBadArcWords = 33,
    StepBadCompensationMove = 36,
    StepMissingFeed = 38,
    StepAxisNotHomed = 39,
    StepUndefinedOrientation = 40
};

// Items of #330 read by these steps.
constexpr int kRapidFeedItem = 12;          // "G0段速度:", mm/min
constexpr int kDefaultFeedSelectItem = 26;  // true: moves run at the default feed
constexpr int kSwingDirectionItem = 43;     // "G68.2转台运动学方向:"

constexpr double kLeastArcRadius = 1e-9;    // mm
constexpr int kMacroSyncPauseMs = 100;        // pause after a flush before reading positions
