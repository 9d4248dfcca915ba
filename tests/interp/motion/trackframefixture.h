#pragma once
// A TrackClass bound to the planner settings of the line-planner fixture and to frame
// parameters: seven work offsets, three tools, rotary configuration 0, RTCP off. Planning is
// active. Helpers build statements and moves and read the queue back as a type sequence.
#include "interp/motion/trackclass.h"
#include "interp/motion/trackclass_constants.h"
#include "lineplannerfixture.h"

#include <QString>
#include <QStringList>

namespace lineplannertest {

using vornvtest::give;

// Records the calls of the machine hooks that the frame steps make.
class RecordingTrack : public TrackClass {
public:
    struct Resync {
        bool rtcpOrTilt;
        double toolZ;
        int changed;
        int lengthCode;
        int hNumber;
    };
    void resyncPosition(bool rtcpOrTilt, const double toolVector[6], int changed, int lengthCode, int hNumber,
                        int) override
    {
        resyncs.push_back({rtcpOrTilt, toolVector[2], changed, lengthCode, hNumber});
    }
    std::vector<Resync> resyncs;
};

class TrackFrameTest : public LinePlannerTest {
protected:
    void SetUp() override
    {
        LinePlannerTest::SetUp();
        for (int item = 0; item < 24; ++item)
            setItem(kRunFlagsParam, item, false);
        vornvtest::setZeroWorkOffsets();
        vornvtest::setZeroToolTables({kToolLengthParam, kToolLengthWearParam, kToolXOffsetParam, kToolYOffsetParam},
                                     kTools);
        for (int item : {kInchMachineItem, kRotaryConfigItem, kRtcpOnItem, kToolAxisNegativeItem})
            setMotion(item, 0);
        setMotion(kToolAxisItem, 2);
        setMotion(SettingFirstPlannedLine, 0);
        track.bindPlannerSettings(kRunFlagsParam);
        track.bindFrameParameters();
        track.planningActive = true;
        track.currentBlock.workOffsetIndex = 1;
    }
    void TearDown() override
    {
        track.clearSegments();
        LinePlannerTest::TearDown();
    }

    static constexpr int kTools = 3;

    // A statement with the modal groups of a plain G17 G54 G69 G25 G49 G40 program.
    static BlockStatementStruct statement()
    {
        BlockStatementStruct s = vornvtest::statementWithGroups({{GroupPlane, 17}, {GroupWorkOffset, 54},
                                                                  {GroupRotation, 69}, {GroupMirror, 25},
                                                                  {GroupToolLength, 49}, {GroupCutterRadius, 40}});
        s.previousGroupCodes[GroupNonModal] = -1;
        return s;
    }

    // A straight move in plane order, from..to, on program line `line`.
    static OutputMoveStruct straight(const double (&from)[6], const double (&to)[6], double feed = 600,
                                     int motionCode = SubtypeFeed, int line = 1)
    {
        OutputMoveStruct m;
        m.moveKind = MoveStraight;
        m.motionCode = motionCode;
        m.feed = feed;
        for (int k = 0; k < 6; ++k) {
            m.startPosition[k] = from[k];
            m.endPosition[k] = to[k];
        }
        m.block.line = line;
        m.block.position = line * 10;
        return m;
    }
    // A non-motion move of a segment type at a position; dwell time in P.
    static OutputMoveStruct action(int kind, double p = 0.0, int line = 1)
    {
        OutputMoveStruct m;
        m.moveKind = kind;
        m.block.words[WordP] = p;
        m.block.line = line;
        m.block.position = line * 10;
        return m;
    }

    // Queued segment types in order, e.g. "1 1 4 2".
    QString queuedTypes()
    {
        QStringList types;
        for (PARSELIST *s = track.firstSegment(); s; s = s->next)
            types << QString::number(s->segmentType);
        return types.join(' ');
    }

    // Queues one line and sets the terminated flag: a flush then ends at once with 41, so a
    // step that returns 41 has flushed and one that goes on has not.
    void armFlushDetector()
    {
        const double start[6] = {};
        const double delta[6] = {1, 0, 0, 0, 0, 0};
        ASSERT_EQ(track.planLine(SubtypeFeed, start, delta, 600, PARSEBLOCK()), 0);
        setRunFlag(PlannerFlagTerminated, true);
    }

    RecordingTrack track;
};

}  // namespace lineplannertest
