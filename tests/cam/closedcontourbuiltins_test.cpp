/*
 * Follows closed contours from drawing entities to tool paths. Init joins the handler's lines and
 * circles into contours with islands and lists them in the item table in systemParam. The path
 * builtins then read selection, order and tool from that table and return paths keyed by machining
 * position and tool, so init or setItemTable has to come first. Most tests pass the fixture's own
 * handler; the last one goes through the script function table, which works on the global
 * dxfHandler.
 */
#include "cam/closedcontourbuiltins.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "script/hostfunctiontable.h"
#include "script/qtexecute.h"
#include "polygonfixtures.h"
#include "streamcapture.h"
#include "support/paramtable.h"
#include "support/testsupport.h"
#include "tracksink.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace camtest;

namespace {

// Returns a copy taken under the lock, so the checks can read it without holding paramMutex.
SystemParamStruct record(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number];
}

// Fills the table by hand in place of init. A flag of 1 selects the item, and order[p] is the item
// machined at position p. Tools are named after the item, so item 0 gets T1 and a key shows which
// contour its path came from.
void setItemTable(const QVector<double> &flags, const QVector<qint32> &order)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &items = systemParam[kDxfItemParam];
    items.itemmin = flags;
    items.itemversion = order;
    items.itemdesc.clear();
    for (int i = 0; i < flags.size(); ++i)
        items.itemdesc.append(QString("T%1").arg(i + 1));
}

class ClosedContourBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override { vornvtest::resetParamTable(); }
    void TearDown() override { vornvtest::resetParamTable(); }

    void addRectangle(const QString &layer, double x0, double y0, double x1, double y1)
    {
        const double xs[] = {x0, x1, x1, x0};
        const double ys[] = {y0, y0, y1, y1};
        // Line i runs from corner i to corner (i + 1) % 4, so the last one returns to the start
        // and the four separate lines can be joined into a closed contour.
        for (int i = 0; i < 4; ++i)
            handler.layers[layer].append(
                {layer, DL_LineData(xs[i], ys[i], 0, xs[(i + 1) % 4], ys[(i + 1) % 4], 0)});
    }
    void addCircle(const QString &layer, double cx, double cy, double r)
    {
        handler.layers[layer].append({layer, DL_CircleData(cx, cy, 0, r)});
    }
    // Closed contours given directly, each its own item, no islands.
    void setContours(const QVector<Points> &outlines)
    {
        // Skips init, so the outlines stay in the given order and the index i ties each one to its
        // table row.
        handler.closedContours.clear();
        for (int i = 0; i < outlines.size(); ++i)
            handler.closedContours.append({{}, outlines[i], i});
    }

    MyDxfHandler handler;
    // No builtin is handed this sink; it receives the drawn track lines just by existing during
    // the test.
    RecordingTrackSink sink;
};

} // namespace

TEST_F(ClosedContourBuiltinsTest, InitListsEveryRegionWithItsIslandsBeside)
{
    // Layer 0 holds a rectangle with a circle inside, which makes one region with one island.
    // Layer 1 adds a second region without islands, so two contours and two island lists are
    // expected.
    addRectangle("0", 0, 0, 100, 50);
    addCircle("0", 30, 25, 10);
    addRectangle("1", 200, 0, 210, 10);
    EXPECT_EQ(builtinDxfCloseContourInit(handler, "T1"), 0);
    ASSERT_EQ(handler.closedContours.size(), 2);
    ASSERT_EQ(handler.closedContourIslands.size(), 2);
    EXPECT_EQ(handler.closedContourIslands[0].size(), 1);
    EXPECT_TRUE(handler.closedContourIslands[1].isEmpty());
    const SystemParamStruct items = record(kDxfItemParam);
    ASSERT_EQ(items.itemtitle.size(), 2);
    const QVector3D first = handler.closedContours[0].points.first();
    // The title names start and end point. On a closed contour they coincide, so the same pair of
    // numbers fills both places.
    EXPECT_EQ(items.itemtitle[0], QString("contour(%1,%2)->(%1,%2)")
                                      .arg(QString::number(first.x(), 'f', 3), QString::number(first.y(), 'f', 3)));
    EXPECT_EQ(items.itemversion, (QVector<qint32>{0, 1}));
    EXPECT_EQ(items.itemmin, (QVector<double>{1.0, 1.0}));
    EXPECT_EQ(items.itemdesc, (QVector<QString>{"T1", "T1"}));
    EXPECT_EQ(items.channel, -1);
    EXPECT_EQ(record(kProgramLineParam).version, -1);
    // Four edges for each of the two rectangles; the island adds no track line.
    EXPECT_EQ(sink.lines.size(), 4 + 4);
    EXPECT_EQ(sink.clears, 0);
}

TEST_F(ClosedContourBuiltinsTest, CloseContourWritesTheMachiningOrderBackAndKeysThePositions)
{
    // Contour 2 lies at the origin, contour 0 far away: selected 0 and 2 in the order 2, 0.
    setContours({closed(rectangle(100, 0, 110, 10)), closed(rectangle(50, 0, 60, 10)),
                 closed(rectangle(0, 0, 10, 10))});
    // Position 0 holds item 2 and position 2 holds item 0, which gives the keys closeContour0:T3
    // and closeContour2:T1. Item 1 is not selected but keeps position 1, hence the gap in the
    // numbers.
    setItemTable({1, 0, 1}, {2, 1, 0});
    const DxfPathMap paths = builtinDxfCloseContour(handler);
    EXPECT_EQ(paths.keys(), (QStringList{"closeContour0:T3", "closeContour2:T1"}));
    EXPECT_EQ(paths.value("closeContour0:T3").size(), 1);
    // Four corners plus the repeated first point.
    EXPECT_EQ(paths.value("closeContour0:T3").first().size(), 5);
    EXPECT_EQ(record(kDxfItemParam).itemversion, (QVector<qint32>{2, 1, 0}));
    // Computing paths clears the old track once, whereas init leaves it alone.
    EXPECT_EQ(sink.clears, 1);
}

TEST_F(ClosedContourBuiltinsTest, OffsetBuiltinsShareTheOuterPrefixAndKeepEmptiedContours)
{
    // The first selected contour is too small to shrink by 3: it keeps an empty entry after
    // the others instead of leaving the ordering without a start.
    setContours({closed(rectangle(0, 0, 4, 4)), closed(rectangle(50, 0, 70, 20)),
                 closed(rectangle(100, 0, 120, 20))});
    setItemTable({1, 1, 1}, {0, 1, 2});
    // Keeps what the failing offset may print to the error stream out of the test output.
    StreamCapture errors(std::cerr);
    // Shrinking by 3 takes 6 off each side: 20 becomes 14, but 4 leaves nothing.
    const DxfPathMap inner = builtinDxfInnerCloseContour(handler, 3.0);
    ASSERT_EQ(inner.size(), 3);
    EXPECT_EQ(inner.value("outerCloseContour0:T2").first().size(), 5);
    EXPECT_EQ(inner.value("outerCloseContour1:T3").first().size(), 5);
    ASSERT_TRUE(inner.contains("outerCloseContour2:T1"));
    EXPECT_TRUE(inner.value("outerCloseContour2:T1").first().isEmpty());
    // Entry p is the item at position p: items 1 and 2 move to the front and the emptied item 0
    // goes last, matching the keys above.
    EXPECT_EQ(record(kDxfItemParam).itemversion, (QVector<qint32>{1, 2, 0}));

    // The call above rewrote the order, so the table is set again. Growing by 1 empties none of
    // the contours, and three square outlines give paths with equal point counts.
    setItemTable({1, 1, 1}, {0, 1, 2});
    const DxfPathMap outer = builtinDxfOuterCloseContour(handler, 1.0);
    ASSERT_EQ(outer.size(), 3);
    for (const QString &key : outer.keys()) {
        EXPECT_TRUE(key.startsWith("outerCloseContour")) << key.toStdString();
        EXPECT_EQ(outer.value(key).first().size(), 37) << key.toStdString();
    }
}

TEST_F(ClosedContourBuiltinsTest, MillingLeavesTheIslandStandingAndCoversThePocket)
{
    addRectangle("0", 0, 0, 60, 40);
    addCircle("0", 30, 20, 8);
    builtinDxfCloseContourInit(handler, "T1");
    const double d = 2.0;
    StreamCapture out(std::cout);
    const DxfPathMap paths = builtinDxfMilling(handler, d);
    ASSERT_GE(paths.size(), 2);
    QVector<Points> fills;
    int q = 0;
    for (auto entry = paths.begin(); entry != paths.end(); ++entry, ++q) {
        // The paths must come out in numeric order. Sorting by text gives that up to position 9,
        // since 10 would sort before 2.
        EXPECT_EQ(entry.key(), QString("outerCloseContour%1:T1").arg(q));
        fills.append(entry.value().first());
    }
    // No cutter centre comes within the island grown by the cutter radius (the island and
    // the disc are polygons inscribed in their circles, 0.02 inside at most).
    for (const Points &fill : fills) {
        for (const QVector3D &p : fill)
            EXPECT_GE(std::hypot(p.x() - 30.0, p.y() - 20.0), 8.0 + d - 0.02) << p.x() << ", " << p.y();
    }
    // Every point of the pocket (the cutter centre's area) lies within d of some path.
    for (double x = d; x <= 60 - d; x += 0.5) {
        for (double y = d; y <= 40 - d; y += 0.5) {
            if (std::hypot(x - 30.0, y - 20.0) < 8.0 + d + 0.1)
                continue;
            // The nearest distance is taken over all fills, because the island may split the
            // pocket into several paths and a point needs to be covered by just one of them.
            double nearest = 1e300;
            for (const Points &fill : fills)
                nearest = std::min(nearest, pathDistance(QVector3D(float(x), float(y), 0), fill));
            EXPECT_LE(nearest, d + 1e-3) << x << ", " << y;
        }
    }
}

TEST_F(ClosedContourBuiltinsTest, MillingSpacingIsTwiceTheRadiusUpToTen)
{
    setContours({closed(rectangle(0, 0, 100, 100))});
    setItemTable({1}, {0});
    StreamCapture out(std::cout);
    struct Row {
        double d;
        float firstLineY;
        float secondLineY;
    };
    // The lowest cut is the outline moved in by d and the next lies one spacing higher: 2 + 4 = 6
    // and 5 + 10 = 15. For d = 8 twice the radius would be 16, but the limit of 10 gives 18.
    for (const Row &row : {Row{2.0, 2.0f, 6.0f}, Row{5.0, 5.0f, 15.0f}, Row{8.0, 8.0f, 18.0f}}) {
        const DxfPathMap paths = builtinDxfMilling(handler, row.d);
        ASSERT_EQ(paths.size(), 1);
        const Points fill = paths.first().first();
        // Heights of the horizontal cuts, the scan lines and the outline's bottom and top.
        QVector<float> heights;
        for (int i = 1; i < fill.size(); ++i) {
            // A horizontal cut keeps y and changes x. A height met before is skipped, and sorting
            // below makes the result independent of the direction in which the fill was cut.
            if (fill[i].y() == fill[i - 1].y() && fill[i].x() != fill[i - 1].x()
                && !heights.contains(fill[i].y()))
                heights.append(fill[i].y());
        }
        std::sort(heights.begin(), heights.end());
        ASSERT_GE(heights.size(), 2);
        EXPECT_EQ(heights[0], row.firstLineY) << row.d;
        EXPECT_EQ(heights[1], row.secondLineY) << row.d;
    }
}

TEST_F(ClosedContourBuiltinsTest, NothingSelectedGivesAnEmptyMap)
{
    setContours({closed(rectangle(0, 0, 10, 10))});
    // The contour exists but its flag is 0, so the builtins must return before they draw or order
    // anything.
    setItemTable({0}, {0});
    EXPECT_TRUE(builtinDxfCloseContour(handler).isEmpty());
    EXPECT_TRUE(builtinDxfMilling(handler, 1.0).isEmpty());
    EXPECT_TRUE(builtinDxfOuterCloseContour(handler, 1.0).isEmpty());
    EXPECT_TRUE(sink.lines.isEmpty());
}

TEST_F(ClosedContourBuiltinsTest, RegisteredBuiltinsHandTheirPathsToTheExtensionScript)
{
    vornvtest::TempAppFolder folder;
    qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
    // The script's last expression is its result: the output flag and the keys of the map it was
    // given. The returned text thus shows that both reached the script.
    folder.writeFile("extScripts/processComplexVerticesMap.js",
                     "outputFlag + '|' + Object.keys(dataMap).join(',')");
    registerClosedContourBuiltins();
    // The registered functions use the global handler, so leftovers of other tests are removed
    // before the square of side 20 goes in.
    dxfHandler.layers.clear();
    for (const auto &l : {DL_LineData(0, 0, 0, 20, 0, 0), DL_LineData(20, 0, 0, 20, 20, 0),
                          DL_LineData(20, 20, 0, 0, 20, 0), DL_LineData(0, 20, 0, 0, 0, 0)})
        dxfHandler.layers["0"].append({"0", l});
    QTExecute interpreter;
    HostFunctionTable &table = hostFunctionTable();
    // The text argument becomes the tool of the listed items, which is why the keys below end in
    // 7.
    EXPECT_EQ(table.call(interpreter, "dxfCloseContourInit", "", "", QVariant("7")), QVariant(0));
    ASSERT_EQ(dxfHandler.closedContours.size(), 1);
    EXPECT_EQ(record(kDxfItemParam).itemdesc, (QVector<QString>{"7"}));
    struct Row {
        const char *func;
        const char *text;
    };
    for (const Row &row : {Row{"dxfCloseContour", "GCode|closeContour0:7"},
                           Row{"dxfOuterCloseContour", "GCode|outerCloseContour0:7"},
                           Row{"dxfInnerCloseContour", "GCode|outerCloseContour0:7"},
                           Row{"dxfMilling", "GCode|outerCloseContour0:7"}}) {
        // The distance arrives as text too. An inward offset of 2 leaves a square of side 16, so
        // the inner and milling calls also have a path to return.
        const QVariant result = table.call(interpreter, row.func, "", "", QVariant("2"));
        EXPECT_EQ(result.type(), QVariant::String) << row.func;
        EXPECT_EQ(result.toString(), row.text) << row.func;
    }
    // The global handler and the environment variable outlive this test and are cleared for the
    // ones that follow.
    dxfHandler.layers.clear();
    dxfHandler.closedContours.clear();
    dxfHandler.closedContourIslands.clear();
    qunsetenv("VORNV_APP_DIR");
}
