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
        BlockStatementStruct s;
        const int codes[kGCodeGroupCount] = {-1, motion, 17, 90, 15, 94, 21, 40, 49, 69, 98, 25, 54};
        for (int g = 0; g < kGCodeGroupCount; ++g)
            s.groupCodes[g] = s.previousGroupCodes[g] = codes[g];
        for (int m = 0; m < kMCodeGroupCount; ++m)
            s.mCodeGroups[m] = -1;
        for (int w = 0; w < kAddressWordCount; ++w)
            s.words[w] = s.modalWords[w] = 0.0;
        return s;
    }
    static void give(BlockStatementStruct &s, int word, double value)
    {
        s.words[word] = value;
        s.wordGiven[word] = 1;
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
        setItem(kRunFlags, item, false);
    for (int n = 0; n < kWorkOffsetCount; ++n)
        for (int i = 0; i < 6; ++i)
            setItem(kWorkOffsetFirstParam + n, i, 0.0);
    for (int i = 0; i < 12; ++i)
        setItem(kFixedShiftParam, i, 0.0);
    for (int i = 0; i < 6; ++i) {
        setItem(kLocalShiftParam, i, 0.0);
        setItem(kHomeParam, i, true);
        setItem(kMachineCoordinateParam, kDisplayedMachineFirstItem + i, 0.0);
    }
    for (int k = 0; k < kReferencePointCount; ++k)
        for (int i = 0; i < 6; ++i)
            setItem(kReferencePointFirstParam + k, i, 0.0);
    for (int number : {kToolLengthParam, kToolLengthWearParam, kToolDiameterParam, kToolDiameterWearParam,
                       kToolXOffsetParam, kToolYOffsetParam}) {
        for (int t = 0; t < kTools; ++t)
            setItem(number, t, 0.0);
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[number].itemdesc.resize(kTools);
    }
    for (int item : {kInchMachineItem, kRotaryAxisConfigItem, kRtcpOnItem, kToolAxisNegativeItem,
                     kDefaultFeedSelectItem, kSwingDirectionItem})
        setMotion(item, 0);
    setMotion(kToolAxisItem, 2);
    setMotion(kRapidFeedItem, 5000);
    setMotion(kDefaultFeedItem, 777);
    setMotion(SettingFirstPlannedLine, 0);
    setItem(kSpindleParam, kSpindleCodeModeItem, false);
    track.bindPlannerSettings(kRunFlags);
    track.bindFrameParameters();
    track.planningActive = true;
    track.currentBlock.workOffsetIndex = 1;
}

}  // namespace lineplannertest
