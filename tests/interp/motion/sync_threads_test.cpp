// Synchronisation points with a consumer on its own thread: the program thread waits at each
// point until every segment before it is carried out, and the run flags end the wait.
#include "support/testsupport.h"
#include "trackframefixture.h"

#include <pthread.h>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace lineplannertest {
namespace {

using Clock = std::chrono::steady_clock;

// Consumer and status refresh of one planner in one thread: passes released segments on in
// order, removes them, and clears the synchronisation request once the queue is empty. The
// log holds the segment types carried out and "|" for every synchronisation served.
class Drain {
public:
    explicit Drain(TrackClass &planner) : track(planner)
    {
        worker = std::thread([this] {
            pthread_setname_np(pthread_self(), "consumer");
            run();
        });
    }
    ~Drain() { stop(); }
    void stop()
    {
        stopping = true;
        if (worker.joinable())
            worker.join();
    }
    // Carried out, then what is still queued behind the consumer. Call after stop().
    QString sequence()
    {
        QStringList all = log;
        for (PARSELIST *s = track.currentSegment(); s; s = s->next)
            all << QString::number(s->segmentType);
        return all.join(' ');
    }

private:
    void run()
    {
        while (!stopping) {
            bool busy = false;
            PARSELIST *segment = track.currentSegment();
            if (segment && segment->ready) {
                log << QString::number(segment->segmentType);
                segment->sent = true;
                track.nextSegment();
                busy = true;
            }
            PARSELIST *shown = track.currentDisplaySegment();
            if (shown && shown->sent) {
                shown->displayed = true;
                track.nextDisplaySegment();
                track.removeSegment(shown);
                busy = true;
            }
            if (track.runFlagOn(PlannerFlagSync) && track.segmentCount() == 0) {
                log << QStringLiteral("|");
                track.setRunFlag(PlannerFlagSync, false);
                busy = true;
            }
            if (!busy)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    }

    TrackClass &track;
    std::thread worker;
    std::atomic<bool> stopping{false};
    QStringList log;
};

using Synchronisation = TrackFrameTest;

const double kOrigin[6] = {};
const double kTenX[6] = {10, 0, 0, 0, 0, 0};
const double kTenXY[6] = {10, 10, 0, 0, 0, 0};

TEST_F(Synchronisation, ActionsAreFramedBySynchronisationPoints)
{
    struct Row {
        const char *name;
        QVector<OutputMoveStruct> moves;
        const char *sequence;
    };
    const Row rows[] = {
        {"spindle after feed moves", {straight(kOrigin, kTenX), straight(kTenX, kTenXY), action(SegmentSpindle)},
         "1 1 4 2 |"},
        {"three actions of one family",
         {action(SegmentSpindle), action(SegmentCoolant), action(SegmentLubrication)}, "4 5 6 2 |"},
        {"spindle then a homing group", {action(SegmentSpindle), action(SegmentHomeGroupX)}, "4 2 | 7 2 |"},
        {"dwell P0 is a program stop", {straight(kOrigin, kTenX), action(SegmentDwell, 0)}, "1 | 3 |"},
        {"dwell P1.5 is queued in line", {straight(kOrigin, kTenX), action(SegmentDwell, 1.5)}, "1 3"},
        {"work-offset change between moves",
         {straight(kOrigin, kTenX), action(SegmentWorkOffset), straight(kTenX, kTenXY)}, "1 | 18 | 1"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        track.clearSegments();
        Drain drain(track);
        QVector<OutputMoveStruct> moves = row.moves;
        ASSERT_EQ(track.addLinearMove(moves.size(), moves.data()), 0);
        drain.stop();
        EXPECT_EQ(drain.sequence(), QString(row.sequence));
        EXPECT_FALSE(track.runFlagOn(PlannerFlagSync));
    }
}

class WaitingProducer : public Synchronisation {
protected:
    // Queues a line and starts a producer that waits at a synchronisation point.
    void startWaiting()
    {
        OutputMoveStruct move = straight(kOrigin, kTenX);
        ASSERT_EQ(track.addLinearMove(1, &move), 0);
        producer = std::thread([this] {
            pthread_setname_np(pthread_self(), "producer");
            timespec cpuStart{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuStart);
            const Clock::time_point wallStart = Clock::now();
            result = track.flushSmallSegments(false);
            returnedAt = Clock::now();
            timespec cpuEnd{};
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpuEnd);
            cpuShare = ((cpuEnd.tv_sec - cpuStart.tv_sec) + (cpuEnd.tv_nsec - cpuStart.tv_nsec) * 1e-9) /
                       std::chrono::duration<double>(returnedAt.load() - wallStart).count();
            finished = true;
        });
        ASSERT_TRUE(vornvtest::waitFor([this] { return track.runFlagOn(PlannerFlagSync); }));
    }
    // Sets a run flag and returns how long the producer took to leave the wait.
    double leaveAfter(int flag)
    {
        const Clock::time_point raised = Clock::now();
        setRunFlag(flag, true);
        EXPECT_TRUE(vornvtest::waitFor([this] { return finished.load(); }));
        return std::chrono::duration<double, std::milli>(returnedAt.load() - raised).count();
    }
    void TearDown() override
    {
        setRunFlag(PlannerFlagTerminated, true);
        if (producer.joinable())
            producer.join();
        Synchronisation::TearDown();
    }

    std::thread producer;
    std::atomic<bool> finished{false};
    std::atomic<int> result{-100};
    std::atomic<Clock::time_point> returnedAt{Clock::time_point()};
    std::atomic<double> cpuShare{1.0};
};

// One poll period is 2 ms; the bound leaves room for a loaded or instrumented machine.
constexpr double kLeaveWithinMs = 100;

TEST_F(WaitingProducer, PauseEndsTheWaitAsPaused)
{
    startWaiting();
    EXPECT_FALSE(finished.load());
    EXPECT_LT(leaveAfter(PlannerFlagPaused), kLeaveWithinMs);
    EXPECT_EQ(result.load(), LinePlanPaused);
}

TEST_F(WaitingProducer, TerminateEndsTheWaitAsTerminated)
{
    startWaiting();
    EXPECT_LT(leaveAfter(PlannerFlagTerminated), kLeaveWithinMs);
    EXPECT_EQ(result.load(), LinePlanTerminated);
}

TEST_F(WaitingProducer, ConsumerEndsTheWait)
{
    startWaiting();
    Drain drain(track);
    ASSERT_TRUE(vornvtest::waitFor([this] { return finished.load(); }));
    drain.stop();
    EXPECT_EQ(result.load(), 0);
    EXPECT_EQ(drain.sequence(), QString("1 |"));
}

TEST_F(WaitingProducer, SimulationWaitDoesNotSpinACore)
{
    setRunFlag(PlannerFlagSimulation, true);
    startWaiting();
    // The measurement interval itself: the producer keeps polling meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    leaveAfter(PlannerFlagTerminated);
    EXPECT_EQ(result.load(), LinePlanTerminated);
    EXPECT_LT(cpuShare.load(), 0.5);
}

}  // namespace
}  // namespace lineplannertest
