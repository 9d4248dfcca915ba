// Random short paths through the line planner, checked against the invariants of the planned
// profiles. VORNV_PLANNER_SEED fixes the paths; VORNV_PLANNER_PATHS sets how many.
#include "interp/motion/velocityplanning.h"
#include "lineplannerfixture.h"
#include "support/joinpaths.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>

namespace lineplannertest {
namespace {

unsigned long envNumber(const char *name, unsigned long fallback)
{
    const char *text = std::getenv(name);
    return text && *text ? std::strtoul(text, nullptr, 10) : fallback;
}

class RandomPaths : public LinePlannerTest {
protected:
    int continuous = 0;
    int braked = 0;

    // A path of short segments turning by mostly small, sometimes sharp angles.
    void queueRandomPath(std::mt19937_64 &random, int segmentCount)
    {
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        std::normal_distribution<double> gentle(0.0, 0.3);
        double heading = unit(random) * 2 * M_PI;
        double climb = 0.0;
        for (int i = 0; i < segmentCount; ++i) {
            heading += unit(random) < 0.15 ? (unit(random) - 0.5) * 2 * M_PI : gentle(random);
            climb = unit(random) < 0.1 ? (unit(random) - 0.5) * M_PI : 0.0;
            const double length = 0.001 * std::pow(5000.0, unit(random));
            const double feed = 300 + unit(random) * 20000;
            const int subtype = unit(random) < 0.1 ? SubtypeRapid : SubtypeFeed;
            const double dx = length * std::cos(heading) * std::cos(climb);
            const double dy = length * std::sin(heading) * std::cos(climb);
            const double dz = length * std::sin(climb);
            ASSERT_EQ(lineBy(dx, dy, dz, feed, subtype), LinePlanDone);
        }
        ASSERT_EQ(planner.lookAhead(true), LinePlanDone);
    }

    // Velocity never above the feed (up to the half step by which a ramp rounds to whole steps),
    // exit equal to the next entry, no axis over the junction acceleration.
    void checkPlannedPath(const std::string &where)
    {
        const VelocityPlanner velocity(kPeriodS, kLowestVelocity);
        for (PARSELIST *p = planner.firstSegment(); p; p = p->next) {
            ASSERT_TRUE(p->ready) << where;
            ASSERT_GE(p->profileKind, 0) << where;
            ASSERT_LE(p->profileKind, kProfileContinuesRamp) << where;
            for (double v : {p->feed, p->entryVelocity, p->exitVelocity, p->decelDistance})
                ASSERT_TRUE(std::isfinite(v)) << where;
            const double halfStep = velocity.velocityStepMmPerMin(p->jerk) / 2 + 1e-6;
            EXPECT_LE(p->entryVelocity, p->feed + halfStep) << where << " segment " << p->id;
            EXPECT_LE(p->exitVelocity, p->feed + halfStep) << where << " segment " << p->id;
            SpeedRamp up;
            up.jerkPeriods = p->n1[0];
            up.constantPeriods = p->n2[0];
            up.remainderSteps = p->k[0];
            // A too-short accelerating segment (kind 1) is cut where its velocity reaches the
            // lowered feed; the consumer holds it there.
            const double peak = velocity.rampEndVelocity(p->jerk, p->entryVelocity, up, true);
            if (p->profileKind != 1) {
                EXPECT_LE(peak, p->feed + halfStep) << where << " segment " << p->id << " kind " << p->profileKind;
            }

            PARSELIST *q = p->next;
            if (!q)
                continue;
            // Equal, except where a segment too short to brake (kind 2) walked back: its entry
            // is then one period of its deceleration below the exit of its predecessor, which
            // brakes to the velocity of the period before. Never a rise.
            const double drop = p->exitVelocity - q->entryVelocity;
            EXPECT_GE(drop, -1e-9) << where << " segment " << p->id;
            EXPECT_LE(drop, std::max(p->acceleration, q->acceleration) * kPeriodS * 60 + 1e-9)
                << where << " segment " << p->id << " kinds " << p->profileKind << "/" << q->profileKind;
            if (drop > 1e-9)
                ++braked;
            else
                ++continuous;
            if (p->cornerAngle >= 180 || p->exitVelocity <= kStartVelocity)
                continue;
            for (int k = 0; k < kPlannerAxisCount; ++k) {
                const double change = p->exitVelocity * std::fabs(q->startDirection[k] - p->endDirection[k]);
                EXPECT_LE(change / 60 / kPeriodS, p->junctionAcceleration * (1 + 1e-9))
                    << where << " segment " << p->id << " axis " << k;
            }
        }
    }
};

TEST_F(RandomPaths, PlannedProfilesKeepTheirLimits)
{
    const unsigned long seed = envNumber("VORNV_PLANNER_SEED", 20251231);
    const unsigned long paths = envNumber("VORNV_PLANNER_PATHS", 2000);
    std::mt19937_64 random(seed);
    for (unsigned long path = 0; path < paths && !HasFailure(); ++path) {
        planner.clearSegments();
        // Windows close at near-stops only: a window closed by its depth is released and is not
        // braked again for the next one (see ReleasedPredecessorIsLeftAlone).
        setMotion(SettingLookAheadDepth, 1000);
        queueRandomPath(random, 20);
        checkPlannedPath("seed " + std::to_string(seed) + " path " + std::to_string(path));
    }
    // Most junctions hand over exactly; the braked ones are the one-period drops above.
    EXPECT_GT(continuous, braked) << "seed " << seed;
}

// Every path at every depth, taken by a consumer that takes each released segment at once
// (and frees it), and by one that takes nothing until the end.
class JoinLimits : public ::testing::TestWithParam<bool> {
protected:
    void TearDown() override { planner.clearSegments(); }
    MotionPlanning planner;
};

TEST_P(JoinLimits, EveryPeriodKeepsTheLimitsAcrossJoins)
{
    const bool takesAtOnce = GetParam();
    plannertest::checkEveryJoinCase(planner, [&](const plannertest::NamedPath &path) {
        std::vector<PARSELIST> taken;
        plannertest::planPath(planner, path, [&] {
            if (takesAtOnce)
                plannertest::takeReleased(planner, taken);
        });
        plannertest::takeReleased(planner, taken);
        return taken;
    });
}

INSTANTIATE_TEST_SUITE_P(Consumers, JoinLimits, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool> &info) {
                             return info.param ? "TakesAtOnce" : "TakesNothingUntilTheEnd";
                         });

// A pause refuses the move that meets it and releases nothing; the run sends the move again
// when it goes on. The path released around the pause is the one released without it.
TEST(JoinLimitsPaused, APauseWhilePlanningLeavesThePlanAsItWas)
{
    const plannertest::NamedPath path = plannertest::joinPaths(plannertest::joinSeed(), 0)[0];
    auto planWithPause = [&](int pauseAt) {
        MotionPlanning planner;
        plannertest::setUpJoinSettings(30);
        planner.bindPlannerSettings(::kRunFlagsParam);
        std::vector<PARSELIST> taken;
        double position[6] = {};
        for (size_t i = 0; i < path.steps.size(); ++i) {
            const double delta[6] = {path.steps[i].delta[0], path.steps[i].delta[1], 0, 0, 0, 0};
            if (static_cast<int>(i) == pauseAt) {
                vornvtest::setItem(::kRunFlagsParam, PlannerFlagPaused, true);
                const size_t before = taken.size();
                EXPECT_EQ(planner.planLine(SubtypeFeed, position, delta, plannertest::kJoinFeed, PARSEBLOCK()),
                          LinePlanPaused);
                plannertest::takeReleased(planner, taken);
                EXPECT_EQ(taken.size(), before);
                vornvtest::setItem(::kRunFlagsParam, PlannerFlagPaused, false);
            }
            EXPECT_EQ(planner.planLine(SubtypeFeed, position, delta, plannertest::kJoinFeed, PARSEBLOCK()),
                      LinePlanDone);
            position[0] += path.steps[i].delta[0];
            plannertest::takeReleased(planner, taken);
        }
        EXPECT_EQ(planner.lookAhead(true), LinePlanDone);
        plannertest::takeReleased(planner, taken);
        return taken;
    };
    const std::vector<PARSELIST> plain = planWithPause(-1);
    const std::vector<PARSELIST> paused = planWithPause(1000);
    ASSERT_EQ(paused.size(), plain.size());
    for (size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(paused[i].entryVelocity, plain[i].entryVelocity) << "segment " << i;
        EXPECT_EQ(paused[i].exitVelocity, plain[i].exitVelocity) << "segment " << i;
        EXPECT_EQ(paused[i].profileKind, plain[i].profileKind) << "segment " << i;
        EXPECT_EQ(paused[i].decelDistance, plain[i].decelDistance) << "segment " << i;
    }
    plannertest::checkJoins(paused, path, "straight path paused at segment 1000");
}


// A hold releases the stop that the plan kept back: everything examined goes to the consumer,
// ending at rest, and the path goes on from rest. Every join and every period keeps its
// limits across it, at every depth.
TEST(JoinLimitsHeld, AHoldReleasesTheStopTheReleasedPlanKept)
{
    MotionPlanning planner;
    const unsigned long seed = plannertest::joinSeed();
    for (const plannertest::NamedPath &path : plannertest::joinPaths(seed, 1)) {
        for (int depth : {10, 30, 100}) {
            for (size_t holdAt : {size_t(40), path.steps.size() / 3, path.steps.size() - 3}) {
                const std::string where = path.name + " depth " + std::to_string(depth) + " hold at step "
                                          + std::to_string(holdAt) + " seed " + std::to_string(seed);
                SCOPED_TRACE(where);
                plannertest::setUpJoinSettings(depth);
                planner.bindPlannerSettings(::kRunFlagsParam);
                planner.clearSegments();
                std::vector<PARSELIST> taken;
                size_t step = 0;
                plannertest::planPath(planner, path, [&] {
                    if (step++ == holdAt) {
                        int keptBack = 0;
                        for (PARSELIST *s = planner.firstSegment(); s; s = s->next)
                            keptBack += s->ready ? 0 : 1;
                        // Along the path at speed the plan keeps a braking tail back.
                        if (holdAt > 40)
                            EXPECT_GT(keptBack, 1);
                        planner.releaseStopForHold();
                        // Only the segment the producer appended last waits.
                        int waiting = 0;
                        for (PARSELIST *s = planner.firstSegment(); s; s = s->next)
                            waiting += s->ready ? 0 : 1;
                        EXPECT_LE(waiting, 1);
                        PARSELIST *last = planner.lastSegment();
                        if (last && last->prev && !last->ready && last->prev->segmentType == SegmentStraight) {
                            EXPECT_GE(last->prev->cornerAngle, 180.0);
                            EXPECT_LE(last->prev->exitVelocity, plannertest::kJoinStartVelocity);
                        }
                    }
                    plannertest::takeReleased(planner, taken);
                });
                ASSERT_FALSE(::testing::Test::HasFatalFailure());
                plannertest::checkJoins(taken, path, where);
            }
        }
    }
}

}  // namespace

// The planned velocities, ramps and kinds of long runs of random short segments and of circle
// chords at several look-ahead depths, taken as they are released, hashed field by field.
// Recorded before the look-ahead was made faster: speed work must leave every bit as it was.
// VORNV_PRINT_FINGERPRINTS=1 prints the current values.
namespace {

quint64 identityHashBytes(quint64 hash, const void *data, size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ULL;
    }
    return hash;
}

template <typename T>
quint64 identityHashValue(quint64 hash, const T &value)
{
    return identityHashBytes(hash, &value, sizeof value);
}

quint64 hashPlanned(quint64 hash, const PARSELIST &s)
{
    for (double v : {s.entryVelocity, s.exitVelocity, s.feed, s.decelDistance, s.cornerAngle, s.junctionAcceleration})
        hash = identityHashValue(hash, v);
    hash = identityHashValue(hash, s.profileKind);
    for (int r = 0; r < 2; ++r) {
        for (int v : {s.n1[r], s.n2[r], s.k[r]})
            hash = identityHashValue(hash, v);
    }
    return hash;
}

struct IdentityCase {
    const char *name;
    bool circle;
    int depth;
    quint64 fingerprint;
};

class PlannedVelocityIdentity : public LinePlannerTest {
protected:
    // The benchmark's limits: steps of 12 mm/min, full acceleration after 10 periods.
    quint64 planCase(const IdentityCase &c, int segmentCount)
    {
        setMotion(SettingFeedAcceleration, 2000.0);
        setMotion(SettingFeedJerk, 2e5);
        setMotion(SettingFeedCornerAcceleration, 2000.0);
        setMotion(SettingLookAheadDepth, c.depth);
        setMotion(SettingQueueCapacity, 2000);
        std::mt19937_64 random(20251231);
        std::uniform_real_distribution<double> unit(0.0, 1.0);
        double heading = 0.0;
        const double radius = 20.0;
        const double angleStep = 2.0 * std::asin(0.01 / (2.0 * radius));
        quint64 hash = 1469598103934665603ULL;
        size_t taken = 0;
        auto take = [&] {
            for (PARSELIST *head = planner.firstSegment(); head && head->ready; head = planner.firstSegment()) {
                hash = hashPlanned(hash, *head);
                ++taken;
                planner.removeSegment(head);
            }
        };
        for (int i = 0; i < segmentCount; ++i) {
            double dx = 0.0;
            double dy = 0.0;
            double dz = 0.0;
            double feed = 6000.0;
            if (c.circle) {
                dx = radius * (std::cos((i + 1) * angleStep) - std::cos(i * angleStep));
                dy = radius * (std::sin((i + 1) * angleStep) - std::sin(i * angleStep));
            } else {
                heading += (unit(random) - 0.5) * (unit(random) < 0.1 ? 6.0 : 0.6);
                const double length = 0.005 + unit(random) * 0.5;
                dx = length * std::cos(heading);
                dy = length * std::sin(heading);
                dz = (unit(random) - 0.5) * 0.01;
                feed = unit(random) < 0.05 ? 600.0 : 6000.0;
            }
            EXPECT_EQ(lineBy(dx, dy, dz, feed), LinePlanDone);
            take();
        }
        EXPECT_EQ(planner.lookAhead(true), LinePlanDone);
        take();
        EXPECT_EQ(taken, static_cast<size_t>(segmentCount));
        return hash;
    }
};

TEST_F(PlannedVelocityIdentity, RandomSegmentsAndChordsPlanAsRecorded)
{
    const IdentityCase cases[] = {
        {"random depth 10", false, 10, 0xf5784cd00fb80705ULL},  {"random depth 30", false, 30, 0x3038621280b4b7faULL},
        {"random depth 200", false, 200, 0x7d8b3dd95d6e2d8dULL}, {"chords depth 10", true, 10, 0x888cb68255921b3eULL},
        {"chords depth 30", true, 30, 0x275ced280806f3d7ULL},    {"chords depth 200", true, 200, 0x9740658e90266d48ULL},
    };
    const bool print = std::getenv("VORNV_PRINT_FINGERPRINTS") != nullptr;
    for (const IdentityCase &c : cases) {
        planner.clearSegments();
        std::fill(position, position + 6, 0.0);
        const quint64 hash = planCase(c, 20000);
        if (print)
            std::printf("%s 0x%016llxULL\n", c.name, static_cast<unsigned long long>(hash));
        EXPECT_EQ(hash, c.fingerprint) << c.name;
    }
}

}  // namespace
}  // namespace lineplannertest
