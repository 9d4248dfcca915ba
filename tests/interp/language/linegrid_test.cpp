// Program line grid: sizing from the soft limits, Bresenham marking, neighbourhood lookup,
// and the limits of what a point or segment may hold.
#include "support/languagetestsupport.h"

#include "interp/language/gexecute.h"
#include "param/parselist.h"
#include "support/tablebuilders.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <mutex>
#include <set>
#include <utility>

using vornvtest::setItem;

namespace {

// Record that holds the switches and bounds of the axes; setLimits() shows which item is which.
constexpr int kSoftLimitParam = 322;
constexpr int kMotionParam = 330;
constexpr int kRunFlagsParam = 8701;  // scratch record standing in for the run-flag block
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Limits {
    bool xOn, yOn;
    double xMin, xMax, yMin, yMax;
};

// Smallest answer of a lookup: the first and last program line near a point, or -1 in both when
// there is none.
struct Hit {
    int first, last;
};

using Cells = std::set<std::pair<int, int>>;  // (column, row)

// Exposes the marked cells, which a lookup cannot tell from their neighbours.
class ProbedGrid : public GExecute {
public:
    // Cells are stored row by row, so index i is column i % width and row i / width. A cell counts
    // as marked when either value differs from -1. Without a grid the loop does not run, and the
    // width is not divided by.
    Cells markedCells()
    {
        std::lock_guard<std::mutex> lock(lineGridMutex);
        Cells cells;
        for (size_t i = 0; i < gridFirst.size(); ++i)
            if (gridFirst[i] != -1 || gridLast[i] != -1)
                cells.insert({int(i % size_t(gridWidth)), int(i / size_t(gridWidth))});
        return cells;
    }
};

class LineGridTest : public ::testing::Test {
protected:
    // The three records are claimed first, then filled with enough items for the indices used
    // below, and last the run flags are bound to the grid.
    LineGridTest()
        : guards{langtest::ParamRecordGuard(kSoftLimitParam), langtest::ParamRecordGuard(kMotionParam),
                 langtest::ParamRecordGuard(kRunFlagsParam)}
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kSoftLimitParam].item = QVector<QVariant>(18, QVariant(0));
        systemParam[kMotionParam].item = QVector<QVariant>(80, QVariant(0.0));
        systemParam[kRunFlagsParam].item = QVector<QVariant>(23, QVariant(false));
        grid.bindRunFlags(kRunFlagsParam);
    }

    // Items 0 and 1 switch the X and Y limits on, 6 and 7 are the lower bounds, 12 and 13 the
    // upper ones. The grid does not change until resizeLineGrid() is called.
    static void setLimits(const Limits &l)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        QVector<QVariant> &items = systemParam[kSoftLimitParam].item;
        items[0] = l.xOn;
        items[1] = l.yOn;
        items[6] = l.xMin;
        items[12] = l.xMax;
        items[7] = l.yMin;
        items[13] = l.yMax;
    }
    void build(const Limits &l)
    {
        setLimits(l);
        grid.resizeLineGrid();
    }
    // A segment is stored as start and delta, so a NaN or huge end reaches the grid through
    // axisDelta.
    static PARSELIST segment(double x0, double y0, double x1, double y1, int line, int fileLine = 0)
    {
        PARSELIST s;
        s.segmentType = SegmentStraight;
        s.subtype = SubtypeFeed;
        s.startPosition[0] = x0;
        s.startPosition[1] = y0;
        s.axisDelta[0] = x1 - x0;
        s.axisDelta[1] = y1 - y0;
        s.block.line = line;
        s.block.fileLine = fileLine;
        return s;
    }
    void mark(double x0, double y0, double x1, double y1, int line)
    {
        PARSELIST s = segment(x0, y0, x1, y1, line);
        grid.rasterizeSegment(&s);
    }
    Hit lookup(float x, float y)
    {
        // -7 is neither a line nor the "nothing" answer -1, so an output that the lookup failed to
        // write shows up.
        Hit h{-7, -7};
        grid.lookupLineGrid(x, y, &h.first, &h.last);
        return h;
    }

    // Declared before the grid, so they are built before it and destroyed after it.
    langtest::ParamRecordGuard guards[3];
    ProbedGrid grid;
};

// Cells are 2 wide: 1200 / 2 + 1 gives 601 each way.
const Limits kFactory{true, true, -600, 600, -600, 600};
const Limits kSmall{true, true, 0, 20, 0, 20};  // 11 x 11 cells; cell (c, r) covers x in [2c-2, 2c)

// Evaluates h once, so a lookup passed in runs a single time for both checks.
#define EXPECT_HIT(h, f, l)            \
    do {                               \
        const Hit hit_ = (h);          \
        EXPECT_EQ(hit_.first, (f));    \
        EXPECT_EQ(hit_.last, (l));     \
    } while (0)

TEST_F(LineGridTest, FactoryLimitsGiveSixHundredAndOneCellsEachWay)
{
    build(kFactory);
    // Truncation toward zero: column 0 holds x in (-604, -602], column 600 holds [598, 600),
    // and 600 itself is already outside.
    mark(-603, -603, -603, -603, 5);
    mark(599, 599, 599, 599, 9);
    // This point and the next lie just past either edge and must leave no mark.
    mark(600, 0, 600, 0, 3);
    mark(-605, 0, -605, 0, 3);
    EXPECT_EQ(grid.markedCells(), (Cells{{0, 0}, {600, 600}}));
}

TEST_F(LineGridTest, SizingFromLimits)
{
    struct Row {
        const char *name;
        Limits limits;
        bool grid;
    };
    // The size is the truncated span / 2, plus 1. A span of -1 gives 0 + 1, one column; a span of
    // -2 gives -1 + 1, no grid. Bounds of 1e9 either way give about 1e9 cells a side, or 1e18 in
    // all.
    const Row rows[] = {
        {"both on", kSmall, true},
        {"x off", {false, true, 0, 20, 0, 20}, false},
        {"y off", {true, false, 0, 20, 0, 20}, false},
        {"less than a cell inverted still one column", {true, true, 0, -1, 0, 20}, true},
        {"inverted by a cell or more", {true, true, 0, -2, 0, 20}, false},
        {"NaN limit", {true, true, kNaN, 20, 0, 20}, false},
        {"cell count beyond 32 bits", {true, true, -1e9, 1e9, -1e9, 1e9}, false},
        {"infinite limit", {true, true, 0, std::numeric_limits<double>::infinity(), 0, 20}, false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        build({true, true, 100, 200, 100, 200});  // a different grid, so the next sizing acts
        build(row.limits);
        // A NaN bound would make the point NaN too, so 0 takes its place; that row expects no
        // marks anyway.
        const double x = std::isfinite(row.limits.xMin) ? row.limits.xMin - 3 : 0.0;  // cell (0, 0)
        const double y = row.limits.yMin - 3;
        mark(x, y, x, y, 4);
        EXPECT_EQ(grid.markedCells(), row.grid ? (Cells{{0, 0}}) : Cells{});
    }
}

TEST_F(LineGridTest, SwitchingALimitOffKeepsTheGridUntilTheBoundsChange)
{
    build(kSmall);
    mark(5, 5, 5, 5, 3);
    // Only the switch differs, the bounds do not, so the mark survives.
    build({false, true, 0, 20, 0, 20});
    EXPECT_HIT(lookup(5, 5), 3, 3);
    // With the limit off, the new upper bound of 22 now drops the grid, and the mark below finds
    // nowhere to go.
    build({false, true, 0, 22, 0, 20});
    EXPECT_HIT(lookup(5, 5), -1, -1);
    mark(5, 5, 5, 5, 3);
    EXPECT_HIT(lookup(5, 5), -1, -1);
    // Back on with the bounds that were zeroed: a fresh grid, nothing marked.
    build(kSmall);
    EXPECT_HIT(lookup(5, 5), -1, -1);
}

TEST_F(LineGridTest, UnchangedBoundsKeepMarksAndClearForgetsThem)
{
    build(kSmall);
    mark(5, 5, 5, 5, 3);
    // The bounds are the same as before, so this sizing must leave the marks alone.
    build(kSmall);
    EXPECT_HIT(lookup(5, 5), 3, 3);
    // With false the call changes nothing; only true forgets the marks.
    grid.clearLineGrid(false);
    EXPECT_HIT(lookup(5, 5), 3, 3);
    grid.clearLineGrid(true);
    EXPECT_HIT(lookup(5, 5), -1, -1);
    mark(5, 5, 5, 5, 8);
    EXPECT_HIT(lookup(5, 5), 8, 8);  // the bounds survived the clear
}

// kSmall: x in [0, 2) is column 1, x in (-4, -2] column 0; rows likewise.
TEST_F(LineGridTest, RasterizedCells)
{
    struct Row {
        const char *name;
        double x0, y0, x1, y1;
        Cells cells;
    };
    // The longer direction sets the steps: (1, 1) to (9, 5) runs from cell (1, 1) to (5, 3), one
    // cell per column, and the steep line takes one per row. Cells outside are skipped one by one,
    // but an end that is NaN or too large for a 32-bit cell drops the whole segment, including its
    // start inside the grid.
    const Row rows[] = {
        {"single cell", 3, 3, 3, 3, {{2, 2}}},
        {"shallow line", 1, 1, 9, 5, {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}}},
        {"steep line", 1, 1, 3, 7, {{1, 1}, {1, 2}, {2, 3}, {2, 4}}},
        {"diagonal backwards", 5, 5, 1, 1, {{3, 3}, {2, 2}, {1, 1}}},
        {"leaving the grid marks the inside", 17, 5, 40, 5, {{9, 3}, {10, 3}}},
        {"entering from outside", -7, 5, 3, 5, {{0, 3}, {1, 3}, {2, 3}}},
        {"entirely outside", 100, 100, 300, 140, {}},
        {"below and left", -50, -50, -10, -30, {}},
        {"NaN end", 5, 5, kNaN, 5, {}},
        {"far beyond 32-bit cells", 5, 5, 1e12, 5, {}},
    };
    build(kSmall);
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Marks of the previous row would otherwise be counted in this one.
        grid.clearLineGrid(true);
        mark(row.x0, row.y0, row.x1, row.y1, 6);
        EXPECT_EQ(grid.markedCells(), row.cells);
    }
}

TEST_F(LineGridTest, FirstAndLastLinesAccumulate)
{
    build(kSmall);
    mark(5, 5, 5, 5, 12);
    // Changes neither value: 4 is below the last line, 12, and the first line is not replaced by a
    // smaller one.
    mark(5, 5, 5, 5, 4);
    mark(5, 5, 5, 5, 30);
    EXPECT_HIT(lookup(5, 5), 12, 30);  // first is the first line marked, last the largest
}

TEST_F(LineGridTest, LookupNeighbourhood)
{
    struct Row {
        const char *name;
        float x, y;
        int first, last;
    };
    build(kSmall);
    mark(5, 5, 5, 5, 0);   // cell (3, 3) holds line 0
    mark(7, 7, 7, 7, 9);   // cell (4, 4)
    mark(3, 5, 3, 5, 2);   // cell (2, 3)
    mark(15, 15, 15, 15, 20);
    // In the first row cell (3, 3) holds 0, so the block from (2, 2) to (4, 4) is searched and
    // finds 0, 2 and 9. Point (7, 5) is the empty cell (4, 3), with 0 and 9 beside it. Point (11,
    // 15) is cell (6, 8), two columns from the mark at (8, 8), and so out of reach.
    const Row rows[] = {
        {"own cell holds 0: the 3 x 3 block answers", 5, 5, 0, 9},
        {"empty cell answered by a neighbour", 7, 5, 0, 9},
        {"marked cell with lines above 0 answers alone", 7, 7, 9, 9},
        {"nothing nearby", 11, 15, -1, -1},
        {"grid corner skips missing neighbours", -3, -3, -1, -1},
        {"negative column", -5, 5, -1, -1},
        {"beyond the width", 20, 5, -1, -1},
        {"NaN point", float(kNaN), 5, -1, -1},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_HIT(lookup(row.x, row.y), row.first, row.last);
    }
}

TEST_F(LineGridTest, NoGridAnswersMinusOne)
{
    EXPECT_HIT(lookup(0, 0), -1, -1);
    // With no grid yet, marking and clearing have no effect.
    mark(0, 0, 0, 0, 3);
    grid.clearLineGrid(true);
    EXPECT_HIT(lookup(0, 0), -1, -1);
    grid.lookupLineGrid(0, 0, nullptr, nullptr);  // must not crash
}

TEST_F(LineGridTest, AxisCentreOffsetAndMacroParseLine)
{
    build(kSmall);
    // Items 40 and 41 shift the segment before it is marked: (1 + 4, 7 - 2) is (5, 5), the point
    // looked up below.
    setItem(kMotionParam, 40, 4.0);
    setItem(kMotionParam, 41, -2.0);
    PARSELIST s = segment(1, 7, 1, 7, 6, 40);
    grid.rasterizeSegment(&s);
    EXPECT_HIT(lookup(5, 5), 6, 6);
    // With this flag on, the cell takes the segment's fileLine, 40, in place of its line, 6.
    setItem(kRunFlagsParam, 4, true);
    grid.clearLineGrid(true);
    grid.rasterizeSegment(&s);
    EXPECT_HIT(lookup(5, 5), 40, 40);
}

TEST_F(LineGridTest, FeedLineSkipsRapidsAndMissingGrid)
{
    PARSELIST s = segment(5, 5, 5, 5, 6);
    // Called before any grid exists; the segment is not kept for later, as the lookup after
    // build() shows.
    grid.rasterizeFeedLine(&s);
    build(kSmall);
    EXPECT_HIT(lookup(5, 5), -1, -1);
    s.subtype = SubtypeRapid;
    grid.rasterizeFeedLine(&s);
    EXPECT_HIT(lookup(5, 5), -1, -1);
    s.subtype = SubtypeFeed;
    grid.rasterizeFeedLine(&s);
    EXPECT_HIT(lookup(5, 5), 6, 6);
}

} // namespace
