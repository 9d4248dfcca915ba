#include "cam/dxfbuiltins.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "dxfdrawing.h"
#include "support/paramtable.h"
#include "support/testsupport.h"
#include "tracksink.h"

#include <QTextCodec>
#include <gtest/gtest.h>

using namespace camtest;

namespace {

SystemParamStruct record(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number];
}

// The operator's selection: flags per item, the order list and one label per item.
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

void setDrillOptions(int mode, bool serpentine)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[kDxfOptionsParam].item = {mode, serpentine};
    systemParam[kDxfOptionsParam].itemdesc.resize(2);
}

class DxfBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override { vornvtest::resetParamTable(); }
    void TearDown() override { vornvtest::resetParamTable(); }

    // Writes the drawing and reads it through the built-in.
    int read(const QByteArray &drawing, const QString &name = "part.dxf")
    {
        return builtinReadDxf(handler, folder.writeFile(name, drawing));
    }

    vornvtest::TempAppFolder folder;
    MyDxfHandler handler;
    RecordingTrackSink sink;
};

QByteArray fiveHoles()
{
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("ENTITIES").circle(0, 0, 1).circle(30, 0, 1)
        .circle(10, 0, 1).circle(40, 0, 1).circle(20, 0, 1).endSection();
    return d.finish();
}

} // namespace

TEST_F(DxfBuiltinsTest, MissingFileReturnsOneWithTheListEmptiedAndTheCodecUntouched)
{
    setItemTable({1, 1, 1}, {0, 1, 2});
    ASSERT_EQ(read(fiveHoles()), 0);
    EXPECT_EQ(builtinReadDxf(handler, folder.filePath("missing.dxf")), 1);
    EXPECT_TRUE(record(kDxfItemParam).itemdesc.isEmpty());
    EXPECT_TRUE(handler.layers.isEmpty());
    EXPECT_EQ(sink.clears, 2);
    EXPECT_EQ(QTextCodec::codecForLocale()->name(), "UTF-8");
}

TEST_F(DxfBuiltinsTest, DeclaredCountNoMemoryHoldsMakesTheFileUnreadable)
{
    // The reader sizes its vertex array from the count before any vertex arrives; this one
    // overflows the size, and the exception becomes "not readable" instead of ending the
    // program. The address sanitizer's allocator ends the program on such a size instead of
    // throwing, so there is nothing to test under it.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator does not throw";
#endif
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("ENTITIES").circle(0, 0, 1).pair(0, "LWPOLYLINE")
        .pair(8, "0").pair(90, "2147483647").pair(10, 0.0).pair(20, 0.0).endSection();
    EXPECT_EQ(read(d.finish()), 1);
    EXPECT_TRUE(handler.layers.isEmpty());
    EXPECT_FALSE(handler.pendingPolyline);
}

TEST_F(DxfBuiltinsTest, ChineseUtf8FileNameOpensAndPendingPolylineIsKept)
{
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("ENTITIES").circle(0, 0, 1)
        .lwpolyline({{0, 0}, {5, 0}, {5, 5}}, 0);
    // The file ends inside the polyline: no further entity, no section end.
    const QByteArray truncated = d.finish();
    EXPECT_EQ(read(truncated, QString::fromUtf8("零件图纸.dxf")), 0);
    ASSERT_EQ(handler.layers.value("0").size(), 2);
    EXPECT_EQ(handler.layers.value("0")[1].geometry.index(), size_t(kDxfPolyline));
}

TEST_F(DxfBuiltinsTest, DrillInitListsEveryCircle)
{
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("ENTITIES").circle(12.5, -3, 2.25).circle(0, 0, 20)
        .endSection();
    ASSERT_EQ(read(d.finish()), 0);
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kDxfItemParam].channel = 5;
        systemParam[kProgramLineParam].version = 7;
    }
    EXPECT_EQ(builtinDxfDrillInit(handler, "T1"), 0);
    ASSERT_EQ(handler.drillHoles.size(), 2);
    const SystemParamStruct items = record(kDxfItemParam);
    ASSERT_EQ(items.itemtitle.size(), 2);
    EXPECT_EQ(items.itemtitle[0], "center(12.500,-3.000),arc radius:2.250");
    EXPECT_EQ(items.itemtitle[1], "center(0.000,0.000),arc radius:20.000");
    EXPECT_EQ(items.item, QVector<QVariant>({0, 1}));
    EXPECT_EQ(items.itemversion, QVector<qint32>({0, 1}));
    EXPECT_EQ(items.itemmin, QVector<double>({1.0, 1.0}));
    EXPECT_EQ(items.itemdesc, QVector<QString>({"T1", "T1"}));
    EXPECT_EQ(items.channel, -1);
    EXPECT_EQ(record(kProgramLineParam).version, -1);
    ASSERT_EQ(sink.lines.size(), 2 * 72);
    EXPECT_EQ(sink.lines[0].line, 0);
    EXPECT_EQ(sink.lines[72].line, 1);
    EXPECT_EQ(sink.lines[0].start.colour, QVector3D(0, 0, 1));
}

TEST_F(DxfBuiltinsTest, ContourInitListsChains)
{
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("ENTITIES").line(10, 0, 10, 5).line(0, 0, 10, 0)
        .line(-1, -1, -2, -2).endSection();
    ASSERT_EQ(read(d.finish()), 0);
    EXPECT_EQ(builtinDxfContourInit(handler, "edge"), 0);
    ASSERT_EQ(handler.openContours.size(), 2);
    const SystemParamStruct items = record(kDxfItemParam);
    EXPECT_EQ(items.itemtitle, QVector<QString>({"contour(0.000,0.000)->(10.000,5.000)",
                                                 "contour(-1.000,-1.000)->(-2.000,-2.000)"}));
    EXPECT_EQ(items.itemversion, QVector<qint32>({0, 1}));
    EXPECT_EQ(items.itemdesc, QVector<QString>({"edge", "edge"}));
    EXPECT_EQ(record(kProgramLineParam).version, -1);
    ASSERT_EQ(sink.lines.size(), 3);
    EXPECT_EQ(sink.lines[2].line, 1);
}

TEST_F(DxfBuiltinsTest, DrillMachinesTheSelectionAndRewritesTheOrderList)
{
    ASSERT_EQ(read(fiveHoles()), 0);
    builtinDxfDrillInit(handler, "T");
    // Items 1 and 3 unselected, item 4 flagged 2 (sorted with the selected, not machined);
    // the order list also names an item that does not exist.
    setItemTable({1, 0, 1, 0, 2, 1}, {3, 1, 99, 2, 4, 0});
    setDrillOptions(2, false);
    const DxfPathMap paths = builtinDxfDrill(handler);

    // Flagged first: 2, 4, 0, then 3, 1 and 99 (no such item, so no flag). The selection is 2 (x 10), 0 (x 0); from 2 the
    // nearest-neighbour route goes to 0.
    EXPECT_EQ(paths.keys(), QStringList({"drill0:T3", "drill1:T1"}));
    EXPECT_EQ(paths.value("drill0:T3"), QList<QVector<QVector3D>>({{QVector3D(10, 0, 0)}}));
    EXPECT_EQ(paths.value("drill1:T1"), QList<QVector<QVector3D>>({{QVector3D(0, 0, 0)}}));
    EXPECT_EQ(record(kDxfItemParam).itemversion, QVector<qint32>({2, 0, 0, 3, 1, 99}));
    EXPECT_EQ(record(kDxfItemParam).channel, -1);
    EXPECT_EQ(record(kProgramLineParam).version, -1);
    // Outlines of the list places 0 .. 4 (the order list is longer), then one travel line.
    ASSERT_EQ(sink.lines.size(), 5 * 72 + 1);
    EXPECT_EQ(sink.lines.last().line, 5);
    EXPECT_EQ(sink.lines.last().start.pos, QVector3D(10, 0, 0));
}

TEST_F(DxfBuiltinsTest, DrillRowsAndNothingSelected)
{
    ASSERT_EQ(read(fiveHoles()), 0);
    builtinDxfDrillInit(handler, "T");
    setItemTable({1, 1, 1, 1, 1}, {0, 1, 2, 3, 4});
    setDrillOptions(0, false);
    EXPECT_EQ(builtinDxfDrill(handler).keys(),
              QStringList({"drill0:T1", "drill1:T3", "drill2:T5", "drill3:T2", "drill4:T4"}));
    EXPECT_EQ(record(kDxfItemParam).itemversion, QVector<qint32>({0, 2, 4, 1, 3}));

    setItemTable({0, 0, 0, 0, 0}, {0, 1, 2, 3, 4});
    EXPECT_TRUE(builtinDxfDrill(handler).isEmpty());
    EXPECT_EQ(record(kDxfItemParam).itemversion, QVector<qint32>({0, 1, 2, 3, 4}));
}

TEST_F(DxfBuiltinsTest, ContourKeysCarryTablePositionsAndPiecesCarryHeadings)
{
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("ENTITIES")
        .lwpolyline({{0, 0}, {10, 0}, {10, 10}}, 0)   // contour 0
        .line(50, 50, 60, 50)                          // contour 1
        .line(20, 10, 20, 0)                           // contour 2
        .endSection();
    ASSERT_EQ(read(d.finish()), 0);
    builtinDxfContourInit(handler, "x");
    ASSERT_EQ(handler.openContours.size(), 3);
    setItemTable({1, 0, 1}, {2, 1, 0});
    const DxfPathMap paths = builtinDxfContour(handler);

    EXPECT_EQ(paths.keys(), QStringList({"contour0:T3", "contour2:T1"}));
    EXPECT_EQ(record(kDxfItemParam).itemversion, QVector<qint32>({2, 1, 0}));
    EXPECT_EQ(paths.value("contour0:T3"),
              QList<QVector<QVector3D>>({{QVector3D(20, 10, 270), QVector3D(20, 0, 270)}}));
    // Contour 0 is entered from its end (10, 10), nearer to (20, 0), and split at its corner.
    EXPECT_EQ(paths.value("contour2:T1"),
              QList<QVector<QVector3D>>({{QVector3D(10, 10, 270), QVector3D(10, 0, 270)},
                                         {QVector3D(10, 0, 180), QVector3D(0, 0, 180)}}));
    // Outlines of the selected items 0 and 2, then one cyan travel line.
    ASSERT_EQ(sink.lines.size(), 2 + 1 + 1);
    EXPECT_EQ(sink.lines.last().line, 3);
    EXPECT_EQ(sink.lines.last().start.colour, QVector3D(0, 1, 1));
    EXPECT_EQ(sink.lines.last().start.pos, QVector3D(20, 0, 0));
    EXPECT_EQ(sink.lines.last().end.pos, QVector3D(10, 10, 0));
}
