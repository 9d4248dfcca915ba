/*
 * Drives the collision search between placed parts, from bounding boxes and pair selection to the
 * tests made per frame and the outputs they switch. The fixture fills a PartCollision with equal
 * cubes and can swap its triangle tester for one that counts calls and its output sender for one
 * that records them. Parts have to be appended before pairs or groups refer to them, and placed
 * before a frame runs. State carries over from frame to frame in the queue, the result cache and
 * the last outputs, so several tests run two or more frames in a row.
 */
#include "view3d/partcollision.h"

#include <gtest/gtest.h>

namespace {

// A unit cube of 12 triangles at the origin.
void cube(QVector<QVector3D> &vertices, QVector<int> &indices)
{
    // Corners 0 to 3 form the bottom and corner k + 4 lies above corner k. Each group of six
    // indices is one side, wound so that its normal points outwards.
    vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    indices = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4,
               1, 2, 6, 1, 6, 5, 2, 3, 7, 2, 7, 6, 3, 0, 4, 3, 4, 7};
}

QMatrix4x4 at(float x, float y = 0, float z = 0)
{
    QMatrix4x4 m;
    m.translate(x, y, z);
    return m;
}

class PartCollisionTest : public ::testing::Test {
protected:
    // The parts share one geometry at the origin; tests tell them apart through placePart().
    void addCubes(int count)
    {
        QVector<QVector3D> v;
        QVector<int> i;
        cube(v, i);
        for (int k = 0; k < count; ++k)
            collision.appendPart(v, i);
    }
    // The fixed result makes the outcome independent of the geometry, so tests counts just the
    // pairs that get past the box check and the cache. A second call replaces the result but does
    // not reset the counter.
    void fakeTester(bool result)
    {
        collision.tester = [this, result](const PartMesh &, const std::vector<MeshTriangle> &) {
            ++tests;
            return result;
        };
    }
    void recordOutputs()
    {
        collision.sendOutput = [this](int index, bool level) { outputs.append(qMakePair(index, level)); };
    }

    PartCollision collision;
    int tests = 0;
    QVector<QPair<int, bool>> outputs;
};

} // namespace

TEST(PartBoxTest, OverlapAndMapping)
{
    PartBox a;
    a.include({0, 0, 0});
    a.include({1, 1, 1});
    // Boxes that share only a face count as overlapping, because the triangle test also counts
    // touching as a hit.
    PartBox touching = a.mapped(at(1));  // shares the face x = 1
    PartBox apart = a.mapped(at(1.001f));
    EXPECT_TRUE(a.overlaps(touching));
    EXPECT_FALSE(a.overlaps(apart));
    // A box that has not included a point is invalid and overlaps nothing.
    EXPECT_FALSE(a.overlaps(PartBox()));
    EXPECT_FALSE(PartBox().isValid());
    QMatrix4x4 turn;
    // A quarter turn about Z sends (x, y) to (-y, x), so the mapped box spans -1 to 0 in x.
    turn.rotate(90, 0, 0, 1);
    const PartBox turned = a.mapped(turn);
    EXPECT_NEAR(turned.min[0], -1.0f, 1e-6f);
    EXPECT_NEAR(turned.max[0], 0.0f, 1e-6f);
}

TEST(TransformChangedTest, DistanceAndAngleTolerances)
{
    QMatrix4x4 turned;
    // 0.06 and 0.04 degrees lie on either side of the 0.05 angle tolerance.
    turned.rotate(0.06f, 0, 0, 1);
    QMatrix4x4 slightly;
    slightly.rotate(0.04f, 1, 0, 0);
    EXPECT_FALSE(transformChanged(QMatrix4x4(), QMatrix4x4(), 0.05f, 0.05f));
    EXPECT_FALSE(transformChanged(QMatrix4x4(), at(0.05f), 0.05f, 0.05f));  // equal counts as unchanged
    EXPECT_TRUE(transformChanged(QMatrix4x4(), at(0.06f), 0.05f, 0.05f));
    EXPECT_TRUE(transformChanged(QMatrix4x4(), turned, 0.05f, 0.05f));
    EXPECT_FALSE(transformChanged(QMatrix4x4(), slightly, 0.05f, 0.05f));
}

TEST_F(PartCollisionTest, WatchedPairsAreNormalisedAndBoundedByThePartCount)
{
    addCubes(4);
    // With four parts, (3, 1) becomes (1, 3) and merges with its duplicate, (2, 2) pairs a part
    // with itself, and (-1, 0) and (5, 0) name no part. What remains is sorted, with each pair
    // keeping its place in this list as its source: (0, 1) came from entry 5.
    collision.setWatchedPairs({{3, 1}, {1, 3}, {2, 2}, {-1, 0}, {5, 0}, {0, 1}});
    ASSERT_EQ(collision.watchedPairs.size(), 2u);
    EXPECT_EQ(collision.watchedPairs[0], qMakePair(0, 1));
    EXPECT_EQ(collision.watchedPairSources[0], 5);
    EXPECT_EQ(collision.watchedPairs[1], qMakePair(1, 3));
}

TEST_F(PartCollisionTest, BudgetLeavesTheRestAtTheHeadOfTheQueue)
{
    addCubes(30);
    QVector<QPair<double, double>> items;
    // 30 parts would give 435 pairs; both loops stop at 250. The items come out already sorted, so
    // watchedPairs has the same order.
    for (int a = 0; a < 30 && items.size() < 250; ++a)
        for (int b = a + 1; b < 30 && items.size() < 250; ++b)
            items.append(qMakePair(double(a), double(b)));
    collision.setWatchedPairs(items);
    // With the parts all in one place, each watched pair overlaps and needs a test.
    for (int k = 0; k < 30; ++k)
        collision.placePart(k, QMatrix4x4());
    fakeTester(false);
    recordOutputs();
    collision.pairTestTimeMs = 60000;  // the count decides here, not a slow machine's clock
    collision.runFrame(nullptr);
    // The default budget of 200 is used up, which leaves 250 - 200 = 50 pairs queued, starting
    // with the 201st.
    EXPECT_EQ(tests, 200);
    ASSERT_EQ(collision.pairQueue.size(), 50);
    const PartCollision::Pair firstLeft = collision.pairQueue.first();
    EXPECT_EQ(firstLeft, collision.watchedPairs[200]);
    tests = 0;
    // The leftovers go first, so no pair starves. They fill only 50 of the 200 tests; the rest are
    // pairs tested before, which come round again because a miss is not reused.
    collision.runFrame(nullptr);
    EXPECT_EQ(tests, 200);
    EXPECT_EQ(collision.testedPairs.front(), firstLeft);
}

TEST_F(PartCollisionTest, CachedHitIsReusedWhileThePartsStay)
{
    addCubes(2);
    collision.setWatchedPairs({{0, 1}});
    collision.placePart(0, QMatrix4x4());
    collision.placePart(1, at(0.5f));
    fakeTester(true);
    collision.runFrame(nullptr);
    collision.runFrame(nullptr);
    EXPECT_EQ(tests, 1);
    EXPECT_TRUE(collision.partCollides(1));
    collision.placePart(1, at(0.6f));  // moved more than 0.05
    collision.runFrame(nullptr);
    EXPECT_EQ(tests, 2);
    // A cached non-collision is tested again in every frame.
    fakeTester(false);
    tests = 0;
    // The move of 0.1 drops the hit cached at 0.6, so the new tester is asked at all.
    collision.placePart(1, at(0.7f));
    collision.runFrame(nullptr);
    collision.runFrame(nullptr);
    EXPECT_EQ(tests, 2);
    EXPECT_FALSE(collision.partCollides(1));
}

TEST_F(PartCollisionTest, OutputsFollowChangesAndKeepUntestedOverlappingHits)
{
    addCubes(4);
    collision.setWatchedPairs({{0, 1}, {2, 3}});
    // One test per frame forces the two overlapping pairs to take turns.
    collision.pairTestBudget = 1;
    for (int k = 0; k < 4; ++k)
        collision.placePart(k, at(0.5f * (k % 2)));
    fakeTester(true);
    recordOutputs();
    const auto outputOf = [](int source) { return source == 0 ? 3 : 300; };  // 300 drives nothing
    collision.runFrame(outputOf);
    // Source 0 maps to output 3, which is sent with index 2, counting from 0. Pair (2, 3) has not
    // been tested yet.
    EXPECT_EQ(outputs, (QVector<QPair<int, bool>>{{2, true}}));
    outputs.clear();
    // The second frame tests (2, 3) only; (0, 1) overlaps untested and stays set: no packet.
    collision.runFrame(outputOf);
    EXPECT_TRUE(outputs.isEmpty());
    // Apart: clear at once.
    collision.placePart(1, at(5));
    // The tester still answers true, so the clearing comes from the separated boxes and not from a
    // test result.
    collision.runFrame(outputOf);
    EXPECT_EQ(outputs, (QVector<QPair<int, bool>>{{2, false}}));
}

TEST_F(PartCollisionTest, GroupsSweepAlongTheLongestAxis)
{
    addCubes(4);
    // Parts 0 and 3 form group 1, parts 1 and 2 group 2, and only pairs across the groups count.
    // In x the parts span 0 to 1, 1 to 2, 3 to 4 and 2.5 to 3.5, so 0 meets 1 and 3 meets 2. The
    // group 1 part is listed first, which is why the second pair reads (3, 2).
    collision.setGroups({1, 2, 2, 1});
    collision.placePart(0, QMatrix4x4());
    collision.placePart(1, at(1));       // touches part 0
    collision.placePart(2, at(3));       // apart from both
    collision.placePart(3, at(2.5f));    // overlaps part 2
    collision.computeCandidates();
    EXPECT_EQ(collision.candidatePairs, (std::vector<PartCollision::Pair>{{0, 1}, {3, 2}}));
    collision.setGroups({1, 1, 1, 1});
    collision.computeCandidates();
    EXPECT_TRUE(collision.candidatePairs.empty());
}

TEST_F(PartCollisionTest, RealMeshesCollideWhenTheyMeetOnly)
{
    addCubes(2);
    collision.setWatchedPairs({{0, 1}});
    collision.placePart(0, QMatrix4x4());
    // Shifted by half an edge on each axis, the cube surfaces really cross, and the built-in
    // tester has to find that.
    collision.placePart(1, at(0.5f, 0.5f, 0.5f));
    collision.runFrame(nullptr);
    EXPECT_TRUE(collision.partCollides(0));
    collision.placePart(1, at(1.01f));
    collision.runFrame(nullptr);
    EXPECT_FALSE(collision.partCollides(0));
}

TEST_F(PartCollisionTest, ForgettingPairsClearsQueueAndCache)
{
    addCubes(2);
    collision.setWatchedPairs({{0, 1}});
    collision.placePart(0, QMatrix4x4());
    collision.placePart(1, QMatrix4x4());
    fakeTester(true);
    collision.runFrame(nullptr);
    // Shows that the cache was filled; otherwise the checks after forgetPairs() would prove
    // nothing.
    EXPECT_FALSE(collision.pairResultCache.isEmpty());
    collision.forgetPairs();
    EXPECT_TRUE(collision.pairResultCache.isEmpty());
    EXPECT_TRUE(collision.pairQueue.isEmpty());
}
