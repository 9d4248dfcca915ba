/*
 * Decides which machine parts touch each other in a frame and reports watched pairs as controller
 * outputs. placePart first brings the world boxes up to date; runFrame then reduces the pairs to
 * those with overlapping boxes, sends a limited batch through the exact triangle test and derives
 * output levels from the hits. The per-part vectors run in parallel, one position per part, and
 * pairs store those positions. A change to the part list therefore has to be followed by
 * forgetPairs and by setting groups and watched pairs anew.
 */
#include "view3d/partcollision.h"

#include "machine/vorn1system.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <thread>

namespace {

constexpr float kPi = 3.1415927f;

} // namespace

bool PartBox::overlaps(const PartBox &o) const
{
    if (!isValid() || !o.isValid())
        return false;
    // One separated axis rules out an overlap. The comparisons are strict, so x ranges 0..1 and
    // 1..2 still count as meeting.
    for (int k = 0; k < 3; ++k)
        if (max[k] < o.min[k] || o.max[k] < min[k])
            return false;
    return true;
}

void PartBox::include(const QVector3D &p)
{
    for (int k = 0; k < 3; ++k) {
        min[k] = std::min(min[k], p[k]);
        max[k] = std::max(max[k], p[k]);
    }
}

QVector3D PartBox::centre() const
{
    return QVector3D((min[0] + max[0]) / 2, (min[1] + max[1]) / 2, (min[2] + max[2]) / 2);
}

PartBox PartBox::mapped(const QMatrix4x4 &matrix) const
{
    PartBox box;
    // Mapping the corners of an empty box would turn it into a valid one spanning nearly the whole
    // float range, so it stays empty.
    if (!isValid())
        return box;
    // The bits of corner pick max or min per axis: 5 is binary 101 and takes max x, min y, max z.
    // A rotation can make a different corner the extreme one, hence all eight.
    for (int corner = 0; corner < 8; ++corner)
        box.include(matrix.map(QVector3D(corner & 1 ? max[0] : min[0], corner & 2 ? max[1] : min[1],
                                         corner & 4 ? max[2] : min[2])));
    return box;
}

// Checks the shift of the origin first, then the largest turn among the three axis columns. The
// columns are normalised, so their direction counts and their scale does not.
bool transformChanged(const QMatrix4x4 &cached, const QMatrix4x4 &current, float distance, float angleDegrees)
{
    if ((cached.column(3).toVector3D() - current.column(3).toVector3D()).length() > distance)
        return true;
    float largest = 0.0f;
    for (int c = 0; c < 3; ++c) {
        const QVector3D a = cached.column(c).toVector3D().normalized();
        const QVector3D b = current.column(c).toVector3D().normalized();
        // Rounding can push the dot product of two unit vectors slightly past 1, where acos gives
        // NaN.
        const float dot = std::max(-1.0f, std::min(1.0f, QVector3D::dotProduct(a, b)));
        largest = std::max(largest, std::acos(dot) * 180.0f / kPi);
    }
    return largest > angleDegrees;
}

// One thread hands the outputs to the machine in the order they were made, so the GUI thread
// never waits for the link and the controller ends in the last state sent.
class PartCollision::OutputSender {
public:
    // Sets stopping under the lock so the worker cannot miss it between checking its condition and
    // going to sleep. Outputs already pushed are still sent before the join returns.
    ~OutputSender()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        // The thread exists only after a first push; joining one that was not started would throw.
        if (worker.joinable())
            worker.join();
    }
    void push(int index, bool level)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            pending.emplace_back(index, level);
            // Started on the first output, under the mutex, so two callers cannot both start it.
            // The new thread waits in run until this lock is released.
            if (!worker.joinable())
                worker = std::thread([this] { run(); });
        }
        wake.notify_one();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            wake.wait(lock, [this] { return stopping || !pending.empty(); });
            // An empty queue here means stopping woke the thread. As long as outputs remain they
            // go out first, even during shutdown.
            if (pending.empty())
                return;
            const std::pair<int, bool> output = pending.front();
            pending.pop_front();
            // Sending runs unlocked, otherwise push would block for the length of the link call.
            // The output was copied out beforehand because the queue may change meanwhile.
            lock.unlock();
            machineSystem.sendOutput(output.first, output.second);
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::pair<int, bool>> pending;
    bool stopping = false;
    std::thread worker;
};

PartCollision::PartCollision() : tester(&trianglesIntersect), sender(std::make_unique<OutputSender>())
{
    sendOutput = [this](int index, bool level) { sender->push(index, level); };
}

// Defined where OutputSender is complete, which deleting it requires. sender is the last member
// and so is destroyed first, finishing its queue.
PartCollision::~PartCollision() = default;

// Erases the same position from each per-part vector, so later parts move down by one: after
// removing 2, the former part 3 is part 2. Groups and watched pairs still hold the old positions
// until they are set again.
void PartCollision::removePart(int index)
{
    if (index < 0 || index >= partCount())
        return;
    localBoxes.erase(localBoxes.begin() + index);
    worldBoxes.erase(worldBoxes.begin() + index);
    transforms.erase(transforms.begin() + index);
    vertices.erase(vertices.begin() + index);
    indices.erase(indices.begin() + index);
    meshes.erase(meshes.begin() + index);
    coarseMeshes.erase(coarseMeshes.begin() + index);
}

void PartCollision::appendPart(const QVector<QVector3D> &partVertices, const QVector<int> &partIndices)
{
    PartBox local;
    for (const QVector3D &v : partVertices)
        local.include(v);
    localBoxes.push_back(local);
    // Left invalid until placePart runs, which keeps an unplaced part out of the candidates.
    worldBoxes.push_back(PartBox());
    transforms.push_back(QMatrix4x4());
    vertices.push_back(partVertices);
    indices.push_back(partIndices);
    meshes.push_back(std::make_unique<PartMesh>());
    buildMeshTree(partVertices, partIndices, *meshes.back());
    // The threshold counts indices, not triangles: a coarse mesh is made from 15000 indices, or
    // 5000 triangles, upwards.
    if (partIndices.size() > kCoarseIndexThreshold) {
        coarseMeshes.push_back(std::make_unique<PartMesh>());
        simplifyMesh(partVertices, partIndices, kCoarseRatio, *coarseMeshes.back());
    } else {
        // The null entry keeps coarseMeshes aligned with the other vectors; checkPartPair then
        // uses the full mesh.
        coarseMeshes.push_back(nullptr);
    }
}

void PartCollision::setGroups(const QVector<int> &groupOfPart)
{
    group1.clear();
    group2.clear();
    for (int i = 0; i < groupOfPart.size(); ++i) {
        if (groupOfPart[i] == 1)
            group1.push_back(i);
        else if (groupOfPart[i] == 2)
            group2.push_back(i);
    }
}

// Needs the part list in place, since positions are checked against partCount. If no pair
// survives, watchedMode is false and the two groups decide the candidates.
void PartCollision::setWatchedPairs(const QVector<QPair<double, double>> &items)
{
    struct Triple {
        int lower, higher, source;
    };
    std::vector<Triple> triples;
    // The range is tested before the cast because converting an oversized double to int is
    // undefined. NaN, infinities and huge values become -1 and are skipped below; 3.9 becomes 3.
    const auto truncated = [](double v) { return std::isfinite(v) && std::abs(v) < 2e9 ? int(v) : -1; };
    for (int j = 0; j < items.size(); ++j) {
        const int b = truncated(items[j].first);   // itemmin
        const int a = truncated(items[j].second);  // itemmax
        if (a < 0 || b < 0 || a == b || a >= partCount() || b >= partCount())
            continue;
        // Lower part first, so (5, 2) and (2, 5) become one pair with one key.
        triples.push_back({std::min(a, b), std::max(a, b), j});
    }
    // Stable, so equal pairs stay in item order and the first item supplies the source. Items (5,
    // 2), (1, 3), (2, 5) end as (1, 3) from item 1 and (2, 5) from item 0.
    std::stable_sort(triples.begin(), triples.end(), [](const Triple &x, const Triple &y) {
        return x.lower != y.lower ? x.lower < y.lower : x.higher < y.higher;
    });
    watchedPairs.clear();
    watchedPairSources.clear();
    for (std::size_t k = 0; k < triples.size(); ++k) {
        if (k > 0 && triples[k].lower == triples[k - 1].lower && triples[k].higher == triples[k - 1].higher)
            continue;
        watchedPairs.emplace_back(triples[k].lower, triples[k].higher);
        watchedPairSources.push_back(triples[k].source);
    }
}

void PartCollision::forgetPairs()
{
    pairResultCache.clear();
    pairQueue.clear();
}

// Has to run before runFrame for a part that moved, as both the boxes and the exact test read what
// is stored here.
void PartCollision::placePart(int index, const QMatrix4x4 &transform)
{
    if (index < 0 || index >= partCount())
        return;
    transforms[std::size_t(index)] = transform;
    worldBoxes[std::size_t(index)] = localBoxes[std::size_t(index)].mapped(transform);
}

bool PartCollision::boxesOverlap(int a, int b) const
{
    const int n = int(worldBoxes.size());
    return a >= 0 && b >= 0 && a < n && b < n && worldBoxes[std::size_t(a)].overlaps(worldBoxes[std::size_t(b)]);
}

// Watched pairs take precedence: if there are any, the groups are ignored. Otherwise a sweep along
// one axis finds group 1 parts whose boxes meet group 2 parts, without comparing all combinations.
void PartCollision::computeCandidates()
{
    candidatePairs.clear();
    if (!watchedPairs.empty()) {
        for (const Pair &pair : watchedPairs)
            if (boxesOverlap(pair.first, pair.second))
                candidatePairs.push_back(pair);
        return;
    }
    if (group1.empty() || group2.empty())
        return;
    const int n = int(worldBoxes.size());
    PartBox all;
    for (int i : group1)
        if (i < n && worldBoxes[std::size_t(i)].isValid()) {
            all.include(QVector3D(worldBoxes[std::size_t(i)].min[0], worldBoxes[std::size_t(i)].min[1],
                                  worldBoxes[std::size_t(i)].min[2]));
            all.include(QVector3D(worldBoxes[std::size_t(i)].max[0], worldBoxes[std::size_t(i)].max[1],
                                  worldBoxes[std::size_t(i)].max[2]));
        }
    if (!all.isValid())
        return;
    const float dx = all.max[0] - all.min[0];
    const float dy = all.max[1] - all.min[1];
    const float dz = all.max[2] - all.min[2];
    // Picks the longest side of the box around group 1, where parts are likely to be spread out
    // most. Sides 10, 4, 20 give axis 2; equal sides give axis 0. The choice affects the work, not
    // the resulting set of pairs.
    const int axis = dy > dx ? (dz > dy ? 2 : 1) : (dz > dx ? 2 : 0);
    struct Entry {
        int part;
        float lo, hi;
    };
    const auto entries = [&](const std::vector<int> &group) {
        std::vector<Entry> list;
        for (int i : group)
            if (i < n && worldBoxes[std::size_t(i)].isValid())
                list.push_back({i, worldBoxes[std::size_t(i)].min[axis], worldBoxes[std::size_t(i)].max[axis]});
        std::stable_sort(list.begin(), list.end(), [](const Entry &x, const Entry &y) { return x.lo < y.lo; });
        return list;
    };
    const std::vector<Entry> list1 = entries(group1);
    const std::vector<Entry> list2 = entries(group2);
    std::size_t s = 0;
    for (const Entry &a : list1) {
        // Later entries of list1 start no lower than a, so what ends before a can be skipped for
        // them too.
        while (s < list2.size() && a.lo > list2[s].hi)
            ++s;
        // list2 is sorted by lower edge, so the first entry starting beyond a ends the scan. For a
        // at 4..6 and list2 at 0..1, 2..5, 7..9, only 2..5 gets the full box check.
        for (std::size_t j = s; j < list2.size() && list2[j].lo <= a.hi; ++j)
            if (boxesOverlap(a.part, list2[j].part))
                candidatePairs.emplace_back(a.part, list2[j].part);
    }
}

// Adds new candidates behind the pairs still waiting, so none is starved. With 500 steady
// candidates, a budget of 200 and enough time, the second frame starts with the 300 left over and
// tests 200 of them.
void PartCollision::runQueue()
{
    if (pairQueue.isEmpty()) {
        pairQueue = QVector<Pair>(candidatePairs.begin(), candidatePairs.end());
    } else {
        QSet<quint64> queued;
        for (const Pair &pair : qAsConst(pairQueue))
            queued.insert(keyOf(pair));
        for (const Pair &pair : candidatePairs)
            if (!queued.contains(keyOf(pair))) {
                queued.insert(keyOf(pair));
                pairQueue.append(pair);
            }
    }
    const int n = std::min(pairQueue.size(), pairTestBudget);
    const QVector<Pair> batch = pairQueue.mid(0, n);
    pairQueue.remove(0, n);
    {
        std::lock_guard<std::mutex> lock(hitsMutex);
        // Hits describe this frame's batch alone; a pair still waiting in the queue shows no hit.
        pairHits.clear();
    }
    testedPairs.clear();
    QElapsedTimer timer;
    timer.start();
    int done = 0;
    while (done < batch.size()) {
        checkPartPair(batch[done]);
        ++done;
        // Checked after a pair is done, so a slow pair can overrun the limit but the queue still
        // advances by at least one.
        if (timer.elapsed() > pairTestTimeMs)
            break;
    }
    // The unprocessed rest of the batch goes back to the front, keeping its turn.
    pairQueue = batch.mid(done) + pairQueue;
}

void PartCollision::checkPartPair(const Pair &pair)
{
    const int a = pair.first;
    const int b = pair.second;
    // A pair may have waited since an earlier frame, so its boxes are compared again at their
    // present places.
    if (a < 0 || b < 0 || a >= partCount() || b >= partCount() || !boxesOverlap(a, b))
        return;
    const QMatrix4x4 &ta = transforms[std::size_t(a)];
    const QMatrix4x4 &tb = transforms[std::size_t(b)];
    const quint64 key = keyOf(pair);
    const auto cached = pairResultCache.constFind(key);
    // Only a detected collision is reused; a cached miss is tested again. The stored transforms
    // are those of the last exact test and are not renewed here, so slow drift adds up: three
    // steps of 0.02 make 0.06, over the 0.05 limit, and force a new test.
    if (cached != pairResultCache.constEnd() && cached->collided &&
        !transformChanged(cached->transformA, ta, kCacheDistance, kCacheAngle) &&
        !transformChanged(cached->transformB, tb, kCacheDistance, kCacheAngle)) {
        std::lock_guard<std::mutex> lock(hitsMutex);
        pairHits.push_back(pair);
        return;
    }
    const float centres = (worldBoxes[std::size_t(a)].centre() - worldBoxes[std::size_t(b)].centre()).length();
    const PartMesh *coarse = coarseMeshes[std::size_t(a)].get();
    // The coarse mesh serves only when the box centres are at least 5 apart and it has a tree.
    // Part b is always tested with its full triangles.
    const PartMesh *mesh = centres < kNearCentreDistance || !coarse || !coarse->hasTree()
                               ? meshes[std::size_t(a)].get()
                               : coarse;
    if (!mesh || !mesh->hasTree())
        return;
    // From here the pair counts as tested, and without a hit its output level becomes 0.
    testedPairs.push_back(pair);
    bool invertible = false;
    // Takes b's local coordinates to the scene and back into a's local ones, so a's tree needs no
    // rebuild when parts move. With a shifted by 10 along x and b by 12, b's origin lands at 2.
    QMatrix4x4 relative = ta.inverted(&invertible) * tb;
    if (!invertible)
        relative = QMatrix4x4();
    const QVector<QVector3D> &vb = vertices[std::size_t(b)];
    const QVector<int> &ib = indices[std::size_t(b)];
    if (vb.isEmpty() || ib.isEmpty() || ib.size() % 3 != 0) {
        pairResultCache.insert(key, {ta, tb, false});
        return;
    }
    std::vector<QVector3D> mapped;
    mapped.reserve(std::size_t(vb.size()));
    for (const QVector3D &v : vb) {
        const QVector4D m = relative * QVector4D(v, 1.0f);
        mapped.push_back(m.w() != 0.0f ? m.toVector3D() / m.w() : m.toVector3D());
    }
    std::vector<MeshTriangle> triangles;
    const unsigned count = unsigned(vb.size());
    for (int k = 0; k + 2 < ib.size(); k += 3) {
        const unsigned i0 = unsigned(ib[k]);
        const unsigned i1 = unsigned(ib[k + 1]);
        const unsigned i2 = unsigned(ib[k + 2]);
        // The unsigned casts turn negative indices into huge values, so one comparison covers both
        // ends of the range.
        if (i0 >= count || i1 >= count || i2 >= count)
            continue;
        const QVector3D &p0 = mapped[i0];
        const QVector3D &p1 = mapped[i1];
        const QVector3D &p2 = mapped[i2];
        // Triangles with coinciding corners are dropped; collinear but distinct corners pass and
        // are handled in trianglesIntersect.
        if (p0 == p1 || p1 == p2 || p0 == p2)
            continue;
        MeshTriangle t;
        for (int d = 0; d < 3; ++d) {
            t.p[0][d] = p0[d];
            t.p[1][d] = p1[d];
            t.p[2][d] = p2[d];
        }
        triangles.push_back(t);
    }
    const bool collided = !triangles.empty() && tester(*mesh, triangles);
    pairResultCache.insert(key, {ta, tb, collided});
    if (collided) {
        std::lock_guard<std::mutex> lock(hitsMutex);
        pairHits.push_back(pair);
    }
}

// The order matters: the queue takes its new pairs from the candidates, and the outputs read the
// hits and tested pairs the queue leaves behind. In group mode no outputs are sent.
void PartCollision::runFrame(const std::function<int(int)> &outputOf)
{
    computeCandidates();
    runQueue();
    if (watchedMode())
        sendWatchedOutputs(outputOf);
}

bool PartCollision::partCollides(int index) const
{
    return std::any_of(pairHits.begin(), pairHits.end(),
                       [index](const Pair &p) { return p.first == index || p.second == index; });
}

bool PartCollision::isWatched(int index) const
{
    return std::any_of(watchedPairs.begin(), watchedPairs.end(),
                       [index](const Pair &p) { return p.first == index || p.second == index; });
}

// A pair hit this frame is 1; tested without a hit, or with boxes apart, 0; overlapping but
// not tested this frame (budget or time), its last known state. Outputs go out on a change and
// all of them once a second, so the controller follows without a packet per frame.
void PartCollision::sendWatchedOutputs(const std::function<int(int)> &outputOf)
{
    // The first call has no running timer and therefore sends every valid output.
    const bool refresh = !refreshTimer.isValid() || refreshTimer.elapsed() >= kOutputRefreshMs;
    if (refresh)
        refreshTimer.start();
    for (std::size_t k = 0; k < watchedPairs.size(); ++k) {
        const Pair &pair = watchedPairs[k];
        const quint64 key = keyOf(pair);
        bool level;
        // Hits are looked up first, because a pair that was tested and collided stands in both
        // lists.
        if (std::find(pairHits.begin(), pairHits.end(), pair) != pairHits.end())
            level = true;
        else if (std::find(testedPairs.begin(), testedPairs.end(), pair) != testedPairs.end() ||
                 !boxesOverlap(pair.first, pair.second))
            level = false;
        else
            level = pairLevels.value(key, false);
        pairLevels.insert(key, level);
        // outputOf expects the original item number, which differs from k once pairs were sorted
        // or skipped.
        const int output = outputOf ? outputOf(watchedPairSources[k]) : 0;
        // Output numbers start at 1 and indices at 0, so 1..256 map to 0..255 and the rest are
        // ignored.
        if (output <= 0 || output - 1 > kMaxOutputIndex)
            continue;
        const int index = output - 1;
        const auto sent = sentLevels.constFind(index);
        if (refresh || sent == sentLevels.constEnd() || *sent != level) {
            sentLevels.insert(index, level);
            if (sendOutput)
                sendOutput(index, level);
        }
    }
}
