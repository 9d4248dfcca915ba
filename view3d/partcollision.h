#pragma once
// The collision check between machine-model parts of the full build: boxes in scene
// coordinates, candidate pairs (watched pairs or two collision groups), a queue with a
// per-frame budget, the exact test of a pair with a cache of detected collisions, and the
// controller outputs of watched pairs. Runs on the GUI thread inside the frame; the caller
// holds the view's part lock.
#include "view3d/partmesh.h"

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QMatrix4x4>
#include <QPair>
#include <QVector3D>
#include <QVector>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct PartBox {
    float min[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
    float max[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};

    bool isValid() const { return max[0] >= min[0] && max[1] >= min[1] && max[2] >= min[2]; }
    // Boxes that only touch overlap.
    bool overlaps(const PartBox &other) const;
    void include(const QVector3D &point);
    QVector3D centre() const;
    // The box of the eight mapped corners; invalid for an invalid box.
    PartBox mapped(const QMatrix4x4 &matrix) const;
};

struct PairResult {
    QMatrix4x4 transformA;
    QMatrix4x4 transformB;
    bool collided = false;
};

// True when the translations differ by more than `distance` or a basis column turns by more
// than `angleDegrees`; equal values count as unchanged.
bool transformChanged(const QMatrix4x4 &cached, const QMatrix4x4 &current, float distance, float angleDegrees);

class PartCollision {
public:
    using Pair = QPair<int, int>;
    // The exact test; replaceable in tests.
    using Tester = std::function<bool(const PartMesh &mesh, const std::vector<MeshTriangle> &triangles)>;
    // Sends one controller output (index, level); the default hands it to a sender thread so the
    // GUI thread never waits for the link.
    using OutputSink = std::function<void(int index, bool level)>;

    static constexpr int kPairTestBudget = 200;
    static constexpr qint64 kPairTestTimeMs = 100;
    static constexpr int kCoarseIndexThreshold = 14999;
    static constexpr double kCoarseRatio = 0.2;
    static constexpr float kNearCentreDistance = 5.0f;
    static constexpr float kCacheDistance = 0.05f;
    static constexpr float kCacheAngle = 0.05f;
    static constexpr qint64 kOutputRefreshMs = 1000;
    static constexpr int kMaxOutputIndex = 255;

    PartCollision();
    ~PartCollision();

    // ---- Part list (syncParts) --------------------------------------------------------------
    void removePart(int index);
    // Appends a part with its merged vertex positions and triangle indices.
    void appendPart(const QVector<QVector3D> &vertices, const QVector<int> &indices);
    // Collision group (1, 2, other) per part, in list order.
    void setGroups(const QVector<int> &groupOfPart);
    // #364: one (itemmin, itemmax, source item) per item; pairs naming a missing, negative or
    // identical part are skipped, duplicates dropped.
    void setWatchedPairs(const QVector<QPair<double, double>> &items);
    // The part list changed: queued pairs and cached results name old indices.
    void forgetPairs();
    int partCount() const { return int(localBoxes.size()); }

    // ---- Frame ----------------------------------------------------------------------------
    // Part `index` was placed with `transform` this frame.
    void placePart(int index, const QMatrix4x4 &transform);
    // Broad phase, queue and exact tests; then the outputs of watched pairs (`outputOf` gives
    // the output number of a #364 item, 0 or less for none).
    void runFrame(const std::function<int(int sourceItem)> &outputOf);
    bool partCollides(int index) const;
    bool isWatched(int index) const;
    bool watchedMode() const { return !watchedPairs.empty(); }

    // ---- Read by the view's drawing and by tests -------------------------------------------
    std::vector<PartBox> localBoxes;
    std::vector<PartBox> worldBoxes;
    std::vector<QMatrix4x4> transforms;
    std::vector<QVector<QVector3D>> vertices;
    std::vector<QVector<int>> indices;
    std::vector<std::unique_ptr<PartMesh>> meshes;
    std::vector<std::unique_ptr<PartMesh>> coarseMeshes;
    std::vector<int> group1;
    std::vector<int> group2;
    std::vector<Pair> watchedPairs;
    std::vector<int> watchedPairSources;
    std::vector<Pair> candidatePairs;
    QVector<Pair> pairQueue;
    std::vector<Pair> pairHits;
    std::vector<Pair> testedPairs;  // pairs that reached the exact test this frame
    QHash<quint64, PairResult> pairResultCache;
    Tester tester;
    OutputSink sendOutput;
    int pairTestBudget = kPairTestBudget;
    qint64 pairTestTimeMs = kPairTestTimeMs;

    void computeCandidates();
    void runQueue();
    void checkPartPair(const Pair &pair);

private:
    static quint64 keyOf(const Pair &pair) { return (quint64(quint32(pair.first)) << 32) | quint32(pair.second); }
    bool boxesOverlap(int a, int b) const;
    void sendWatchedOutputs(const std::function<int(int)> &outputOf);

    std::mutex hitsMutex;
    QHash<int, bool> sentLevels;   // output index -> last level handed to the sink
    QHash<quint64, bool> pairLevels;  // watched pair -> its last known state
    QElapsedTimer refreshTimer;
    class OutputSender;
    std::unique_ptr<OutputSender> sender;
};
