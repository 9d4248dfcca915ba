#pragma once
// Statements for the macro-block and modal-code steps: G90 G94 G21, no non-modal code, no M
// code, and a track whose position hooks are recorded.
#include "interp/motion/trackclass_blockcodes.h"
#include "trackframefixture.h"

namespace lineplannertest {

class MacroTrack : public RecordingTrack {
public:
    void syncMachinePosition(bool rtcp) override { syncCalls.push_back(rtcp); }
    std::vector<bool> syncCalls;
};

class MacroBlockTest : public LinePlannerTest {
protected:
    void SetUp() override;
    void TearDown() override
    {
        track.clearSegments();
        LinePlannerTest::TearDown();
    }

    static BlockStatementStruct block(int motion = 1)
    {
        BlockStatementStruct s = vornvtest::statementWithGroups(
            {{0, -1}, {1, motion}, {2, 17}, {3, 90}, {4, 15}, {5, 94}, {6, 21}, {7, 40}, {8, 49}, {9, 69},
             {10, 98}, {11, 25}, {12, 54}});
        for (int m = 0; m < kMCodeGroupCount; ++m)
            s.mCodeGroups[m] = -1;
        return s;
    }
    void setMachine(std::initializer_list<double> position)
    {
        int i = 0;
        for (double v : position)
            track.machinePosition[i++] = v;
        track.updateProgramPosition();
    }
    // Program position, polar conversion and unit factor, as the executor does before a step.
    void prepare(const BlockStatementStruct &s)
    {
        track.applyUnits(s);
        track.updateProgramPosition();
        track.polarToCartesian(s);
    }

    // Queues one line and sets the terminated flag: a flush then ends at once with 41.
    void armFlushDetector()
    {
        const double start[6] = {};
        const double delta[6] = {1, 0, 0, 0, 0, 0};
        ASSERT_EQ(track.planLine(SubtypeFeed, start, delta, 600, PARSEBLOCK()), 0);
        setRunFlag(PlannerFlagTerminated, true);
    }

    static constexpr int kTools = 3;
    MacroTrack track;
};

inline void MacroBlockTest::SetUp()
{
    LinePlannerTest::SetUp();
    for (int item = 0; item < 24; ++item)
        setItem(kRunFlagsParam, item, false);
    vornvtest::setZeroWorkOffsets();
    vornvtest::setAllAxesHomed();
    for (int i = 0; i < 6; ++i)
        setItem(kCoordinatesParam, kMachineShownItem + i, 0.0);
    vornvtest::setZeroReferencePoints();
    vornvtest::setZeroToolTables({kToolLengthParam, kToolLengthWearParam, kToolDiameterParam, kToolDiameterWearParam,
                                  kToolXOffsetParam, kToolYOffsetParam},
                                 kTools);
    for (int item : {kInchMachineItem, kRotaryConfigItem, kRtcpOnItem, kToolAxisNegativeItem,
                     kDefaultFeedSelectItem, kSwingDirectionItem})
        setMotion(item, 0);
    setMotion(kToolAxisItem, 2);
    setMotion(kRapidFeedItem, 5000);
    setMotion(kDefaultFeedItem, 777);
    setMotion(SettingFirstPlannedLine, 0);
    setItem(kSpindleParam, kSpindleCodeModeItem, false);
    track.bindPlannerSettings(kRunFlagsParam);
    track.bindFrameParameters();
    track.planningActive = true;
    track.currentBlock.workOffsetIndex = 1;
}

}  // namespace lineplannertest
