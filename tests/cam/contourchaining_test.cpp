/*
 * Joins line segments into chains of points and checks which ends meet. Ends are matched by an
 * integer grid key, the coordinate divided by the tolerance and rounded, with a small allowance
 * for noise across a key boundary. The tests start with chainSegments, gridKey and
 * filterDegenerateSegments on bare values and then run whole drawings through chainContours, which
 * works layer by layer and numbers the results.
 */
#include "cam/contourchaining.h"
#include "dxfdrawing.h"
#include "dxfreading.h"

#include <gtest/gtest.h>
#include <iostream>
#include <sstream>

using namespace camtest;

namespace {

using Chain = QVector<QVector3D>;

std::vector<ExactSegment> segments(const QVector<QPair<QPointF, QPointF>> &lines)
{
    std::vector<ExactSegment> out;
    // The coordinates pass through float first, so they carry the same rounding as the QVector3D
    // points they are later compared with for equality.
    for (const auto &l : lines)
        out.push_back({{float(l.first.x()), float(l.first.y())},
                       {float(l.second.x()), float(l.second.y())}});
    return out;
}

// Captures the error stream for the lifetime of the object.
class ErrorCapture {
public:
    // rdbuf with an argument installs the new buffer and returns the previous one, which is kept
    // for the destructor.
    ErrorCapture() : old(std::cerr.rdbuf(buffer.rdbuf())) {}
    ~ErrorCapture() { std::cerr.rdbuf(old); }
    std::string text() const { return buffer.str(); }

private:
    // Must stay declared before old: members are initialised in declaration order, and the
    // initialiser of old already uses this buffer.
    std::ostringstream buffer;
    std::streambuf *old;
};

} // namespace

TEST(ContourChainingTest, ChainTable)
{
    // With tolerance 0.001, 10.0003 and 10.0008 round to the keys 10000 and 10001 and stay apart
    // although they are only 0.0005 from each other. 10.0006 and 10.0011 both round to 10001 and
    // join, and the chain keeps the point it already had, 10.0006. In the noise rows the keys
    // differ as well, but 1.0004998 is 5e-7 from 1.0005003 and joins, while 1.0004990 is 1.3e-6
    // away and does not.
    struct Row {
        const char *name;
        QVector<QPair<QPointF, QPointF>> lines;
        QVector<Chain> chains;
    } rows[] = {
        {"two lines in order", {{{0, 0}, {10, 0}}, {{10, 0}, {10, 5}}},
         {{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}}},
        {"two lines reversed, extended at the start", {{{10, 0}, {10, 5}}, {{0, 0}, {10, 0}}},
         {{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}}}},
        {"ends under different keys stay apart", {{{0, 0}, {10.0003, 0}}, {{10.0008, 0}, {20, 0}}},
         {{{0, 0, 0}, {10.0003f, 0, 0}}, {{10.0008f, 0, 0}, {20, 0, 0}}}},
        {"ends under one key join", {{{0, 0}, {10.0006, 0}}, {{10.0011, 0}, {20, 0}}},
         {{{0, 0, 0}, {10.0006f, 0, 0}, {20, 0, 0}}}},
        {"there and back", {{{0, 0}, {5, 0}}, {{5, 0}, {0, 0}}},
         {{{0, 0, 0}, {5, 0, 0}, {0, 0, 0}}}},
        {"three lines meeting at T", {{{0, 0}, {5, 0}}, {{5, 0}, {10, 0}}, {{5, 0}, {5, 5}}},
         {{{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, {{5, 0, 0}, {5, 5, 0}}}},
        {"noise across a key boundary joins", {{{0, 0}, {1.0004998, 0}}, {{1.0005003, 0}, {2, 0}}},
         {{{0, 0, 0}, {1.0004998f, 0, 0}, {2, 0, 0}}}},
        {"noise beyond 1e-6 across a boundary stays apart",
         {{{0, 0}, {1.0004990, 0}}, {{1.0005003, 0}, {2, 0}}},
         {{{0, 0, 0}, {1.0004990f, 0, 0}}, {{1.0005003f, 0, 0}, {2, 0, 0}}}},
    };
    for (const Row &row : rows)
        EXPECT_EQ(chainSegments(segments(row.lines), 0.001), row.chains) << row.name;
}

TEST(ContourChainingTest, GridKeysAndDistance)
{
    // 10.0003 and 10.0008 lie under the keys 10000 and 10001.
    EXPECT_EQ(gridKey(QVector3D(10.0003f, 0, 0), 0.001), 10000);
    // x fills the lower 32 bits and y the upper 32. Here y is -0.002 / 0.001 = -2, stored as its
    // unsigned bit pattern.
    EXPECT_EQ(gridKey(QVector3D(10.0008f, -0.002f, 0), 0.001),
              qint64(10001) | (qint64(quint32(-2)) << 32));
    // The noise rows above straddle the keys 1000 and 1001.
    EXPECT_EQ(gridKey(QVector3D(1.0004998f, 0, 0), 0.001), 1000);
    EXPECT_EQ(gridKey(QVector3D(1.0005003f, 0, 0), 0.001), 1001);
    // z is left out of the distance; with it the result would be the root of 125 instead of 5.
    EXPECT_EQ(distance2D(QVector3D(0, 0, 5), QVector3D(3, 4, -5)), 5.0);
    // Huge and NaN coordinates give a key, not undefined behaviour.
    gridKey(QVector3D(3e38f, std::nanf(""), 0), 1e-9);
}

TEST(ContourChainingTest, DegenerateSegmentsAreReportedAndDropped)
{
    ErrorCapture capture;
    // The limit is 1e-6: the first segment is 5e-7 long and the last has no length, so only the
    // one from (0, 0) to (1, 0) remains.
    const std::vector<ExactSegment> kept = filterDegenerateSegments(
        segments({{{0, 0}, {0.0000005, 0}}, {{0, 0}, {1, 0}}, {{1, 1}, {1, 1}}}), 1e-6);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(kept[0].target.x, 1.0);
    EXPECT_EQ(capture.text(), "过滤掉退化线段: (0, 0) -> (5e-07, 0)\n"
                              "过滤掉退化线段: (1, 1) -> (1, 1)\n");
}

TEST(ContourChainingTest, NoPositiveToleranceJoinsNothing)
{
    // The two segments share the exact point (1, 0) and still stay apart. NaN needs its own case
    // because a check such as tol <= 0 is false for it.
    for (const double tol : {0.0, -1.0, std::nan("")})
        EXPECT_EQ(chainSegments(segments({{{0, 0}, {1, 0}}, {{1, 0}, {2, 0}}}), tol).size(), 2) << tol;
}

TEST(ContourChainingTest, DrawingsChainPerLayer)
{
    DxfDrawing d;
    // The line of length 5e-7 is there to be filtered out. The 3DFACE repeats its third corner and
    // so becomes a triangle, and the SOLID gives its last two corners in crosswise order, as DXF
    // does.
    d.layerTable({"A"}).beginSection("ENTITIES").circle(0, 0, 5).line(100, 0, 100, 0.0000005)
        .trace("3DFACE", {{20, 0}, {30, 0}, {30, 10}, {30, 10}})
        .trace("SOLID", {{40, 0}, {50, 0}, {40, 10}, {50, 10}})
        .endSection();
    auto handler = readDrawing(d.finish());
    // A second layer touching the first: its line stays a chain of its own.
    handler->layers["B"].append({"B", DL_LineData(5, 0, 0, 5, -5, 0)});
    // An entity without geometry and a block insert add no segments, so the count of four below
    // also shows that both are passed over.
    handler->layers["A"].append({"A", std::monostate{}});
    handler->layers["A"].append({"A", DL_InsertData("X", 0, 0, 0, 1, 1, 1, 0, 1, 1, 0, 0)});
    ErrorCapture capture;
    const QVector<ContourStruct> contours = chainContours(*handler, 0.001, 1.0, 1.0);
    ASSERT_EQ(contours.size(), 4);
    EXPECT_EQ(contours[0].points.size(), 361);
    EXPECT_EQ(contours[0].points.first(), contours[0].points.last());
    EXPECT_EQ(contours[1].points.size(), 4);  // triangle face: 3 segments, closed
    EXPECT_EQ(contours[2].points.size(), 5);  // quad: 4 segments, closed
    // The line starts at (5, 0), which is also where the circle starts and ends, so only the
    // separation by layer keeps the two from joining.
    EXPECT_EQ(contours[3].points, Chain({{5, 0, 0}, {5, -5, 0}}));
    for (int i = 0; i < contours.size(); ++i) {
        // The numbering runs on across layers and does not restart at B.
        EXPECT_EQ(contours[i].index, i);
        EXPECT_TRUE(contours[i].endPoints.isEmpty());
    }
    EXPECT_NE(capture.text().find("过滤掉退化线段"), std::string::npos);
}

TEST(ContourChainingTest, ChainPointsLieInThePlane)
{
    MyDxfHandler handler;
    // The ends have z 7 and 9, and both must come out as 0.
    handler.layers["0"].append({"0", DL_LineData(0, 0, 7, 1, 0, 9)});
    const QVector<ContourStruct> contours = chainContours(handler, 0.001, 1.0, 1.0);
    ASSERT_EQ(contours.size(), 1);
    for (const QVector3D &p : contours[0].points)
        EXPECT_EQ(p.z(), 0.0f);
}

TEST(ContourChainingTest, ArcWindingManyTimesOverItselfChainsInOnePass)
{
    // A thousand turns put a thousand ends under each grid key; the lookups must not rescan
    // the used ones each time.
    MyDxfHandler handler;
    handler.layers["0"].append({"0", DL_ArcData(0, 0, 0, 5, 0, 360000)});
    const QVector<ContourStruct> contours = chainContours(handler, 0.001, 1.0, 1.0);
    ASSERT_EQ(contours.size(), 1);
    // 360000 steps of one degree and the starting point.
    EXPECT_EQ(contours[0].points.size(), 360001);
}
