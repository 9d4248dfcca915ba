/*
 * Feeds small in-memory drawings through dxflib's reader into a DXF_CreationClass and checks what
 * it leaves in the global parameter table. An entity adds a log entry to kDxfOptionsParam, and a
 * contour also gets a group numbered from 6500, listed in its block's parameter from 6001 on.
 * Blocks further append a record to the machining file set, and the preview lines land in a
 * recording sink. The table is shared by the whole process, so the fixture resets it around each
 * test and the helpers read it as copies taken under paramMutex.
 */
#include "cam/dxfcreationclass.h"
#include "param/paramnumbers.h"
#include "param/sequencetemplate.h"
#include "param/systemparam.h"
#include "dxfdrawing.h"
#include "support/paramtable.h"
#include "tracksink.h"

#include <dxflib/dl_dxf.h>

#include <QBuffer>
#include <QDataStream>
#include <QLocale>
#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

using namespace camtest;

namespace {

// The result is copied before the lock is released, so assertions can work on it without holding
// paramMutex. Don't call this while holding that mutex: it is a plain std::mutex and can't be
// locked twice by one thread.
SystemParamStruct record(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number];
}

QVector<SEQUENCETEMPLATE> fileSet()
{
    // Looping over a member of the returned temporary is sound, because the range reference keeps
    // the whole record alive until the loop ends.
    QVector<SEQUENCETEMPLATE> records;
    for (const QVariant &entry : record(kMachiningSetParam).item)
        records.append(sequenceTemplateOf(entry));
    return records;
}

// At namespace scope because a Qt message handler is a plain function pointer and can't carry a
// test object. Messages of other types are swallowed while the handler is installed.
QStringList warnings;
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtWarningMsg)
        warnings.append(message);
}

class DxfCreationClassTest : public ::testing::Test {
protected:
    // Must run before describe: the bulge arcs take their tolerance from kMotionParam and the
    // writer expects a first record in the file set.
    void SetUp() override
    {
        vornvtest::resetParamTable();
        std::lock_guard<std::mutex> lock(paramMutex);
        // The machining file set as the machine defines it: one record that takes part.
        SEQUENCETEMPLATE first;
        first.selected = true;
        systemParam[kMachiningSetParam].type = kRecordListParamType;
        systemParam[kMachiningSetParam].item = {QVariant::fromValue(first)};
        // The item list is lengthened first, as the next line indexes it. The 0.01 written there
        // is the chord height that the bulge test measures against.
        systemParam[kMotionParam].item.resize(kChordErrorItem + 1);
        systemParam[kMotionParam].item[kChordErrorItem] = 0.01;
        warnings.clear();
        previousHandler = qInstallMessageHandler(collectWarnings);
    }
    void TearDown() override
    {
        // Put back first, so that messages from the reset below no longer reach the collected
        // warnings.
        qInstallMessageHandler(previousHandler);
        vornvtest::resetParamTable();
    }

    // Builds a new writer per call, and with it a cleared log and file set. A second call within a
    // test therefore starts its groups at 6500 again.
    void describe(const QByteArray &drawing)
    {
        DXF_CreationClass writer;
        std::istringstream stream(drawing.toStdString());
        DL_Dxf reader;
        reader.in(stream, &writer);
    }

    // The points of a contour group: x in the value, y in the minimum, z in the maximum.
    static QVector<QVector3D> points(int group)
    {
        const SystemParamStruct r = record(group);
        QVector<QVector3D> list;
        // item, itemmin and itemmax are parallel lists; the length of item governs, so the other
        // two must be at least as long.
        for (int i = 0; i < r.item.size(); ++i)
            list.append(QVector3D(r.item[i].toFloat(), float(r.itemmin[i]), float(r.itemmax[i])));
        return list;
    }

    // Built before SetUp and destroyed after TearDown, so it records the lines of the whole test,
    // over several describe calls too.
    RecordingTrackSink sink;
    QtMessageHandler previousHandler = nullptr;
};

// Wraps the entities in a drawing without blocks, so their preview lines carry sequence -1 and
// their groups count from 6500.
QByteArray entities(const std::function<void(DxfDrawing &)> &body)
{
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("ENTITIES");
    body(d);
    return d.endSection().finish();
}

} // namespace

TEST_F(DxfCreationClassTest, BlockLineIsStoredRelativeToTheBaseAndTheInsertPlacesItsRecord)
{
    QLocale::setDefault(QLocale(QLocale::German));  // a comma locale must not reach the texts
    DxfDrawing d;
    // With the base at (5, 0), the line from x 5 to 15 is stored as 0 to 10. The log text keeps
    // the drawing's own 5 and 15. Flag 128 leaves bit 1 unset, so the polyline counts as open.
    d.layerTable({"0"}).beginSection("BLOCKS").beginBlock("B1", 5, 0).line(5, 0, 15, 0)
        .endBlock().endSection().beginSection("ENTITIES").insert("B1", 100, 50, 1, 1, 30)
        .lwpolyline({{0, 0}, {1, 0}, {1, 1}}, 128).endSection();
    describe(d.finish());
    // Reset ahead of the first ASSERT, which could leave the test early and let the German default
    // leak into later tests.
    QLocale::setDefault(QLocale::c());

    const SystemParamStruct block = record(6001);
    ASSERT_EQ(block.item.size(), 2);  // the polyline after the block goes on in its group
    // The block's items hold the numbers of its contour groups, handed out upwards from 6500.
    EXPECT_EQ(block.item[0].toInt(), 6500);
    EXPECT_EQ(block.itemtitle[0], "直线 起点:(5.00000, 0.00000, 0.00000) 终点:(15.00000, 0.00000, "
                                  "0.00000)");
    EXPECT_EQ(block.item[1].toInt(), 6501);
    EXPECT_EQ(block.itemtitle[1], "开放轮廓 顶点数:3");

    const SystemParamStruct line = record(6500);
    // The group's value tells the kind of entity: in these tests 0 is a line, 2 a circle, 3 a
    // polyline and 4 a spline.
    EXPECT_EQ(line.value.toInt(), 0);
    EXPECT_EQ(points(6500), QVector<QVector3D>({{0, 0, 0}, {10, 0, 0}}));
    EXPECT_EQ(line.itemtitle, QVector<QString>({"起点：", "终点："}));
    EXPECT_EQ(line.itemdesc[1], "X10.00000Y0.00000Z0.00000");
    EXPECT_EQ(line.itemtype, QVector<qint32>({2, 2}));
    EXPECT_EQ(record(6501).value.toInt(), 3);

    const QVector<SEQUENCETEMPLATE> records = fileSet();
    // Record 0 is the one from SetUp, so block number n is found at index n.
    ASSERT_EQ(records.size(), 2);
    const SEQUENCETEMPLATE &b1 = records[1];
    EXPECT_EQ(b1.programPath, "B1");
    EXPECT_TRUE(b1.selected);
    EXPECT_EQ(b1.startLine, 0);
    EXPECT_EQ(b1.endLine, -1);
    // Links the record to the parameter that lists the block's contours.
    EXPECT_EQ(b1.toolPathType, 6001);
    // The insertion point is taken as it stands: x is 100, not 100 less the base's 5.
    EXPECT_EQ(b1.initialPosition[0], 100);
    EXPECT_EQ(b1.initialPosition[1], 50);
    EXPECT_EQ(b1.initialPosition[2], 0);
    EXPECT_EQ(b1.rotationAngle, 30);

    const SystemParamStruct log = record(kDxfOptionsParam);
    // contains compares whole entries, so each of these texts must be an entry of its own and not
    // a part of a longer one.
    EXPECT_TRUE(log.itemtitle.contains("BLOCK: B1 0 (5.00000, 0.00000, 0.00000)"));
    EXPECT_TRUE(log.itemtitle.contains("BLOCK END: B1"));
    EXPECT_TRUE(log.itemtitle.contains("LAYER: 0 flags: 0"));
    // Title and description of a log entry share an index, so the title leads to the attributes.
    // The check below keeps a missing title, index -1, from being used as an index.
    const int lineEntry = log.itemtitle.indexOf(block.itemtitle[0]);
    ASSERT_GE(lineEntry, 0);
    EXPECT_EQ(log.itemdesc[lineEntry],
              "Attributes: Layer: 0\nColor: BYLAYER\nWidth: BYLAYER\nType: BYLAYER\n");
}

TEST_F(DxfCreationClassTest, ConstructionEmptiesTheLogTheFileSetAndTheToolPath)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kDxfOptionsParam].itemdesc = {"old"};
        systemParam[kDxfOptionsParam].item = {1};
        SEQUENCETEMPLATE old;
        old.programPath = "old.nc";
        // The set now holds two records. Construction must drop this one and keep the first, which
        // is why the size afterwards is 1 and the remaining path is empty.
        systemParam[kMachiningSetParam].item.append(QVariant::fromValue(old));
    }
    DXF_CreationClass writer;
    EXPECT_EQ(sink.clears, 1);
    EXPECT_TRUE(record(kDxfOptionsParam).itemdesc.isEmpty());
    ASSERT_EQ(fileSet().size(), 1);
    EXPECT_TRUE(fileSet()[0].programPath.isEmpty());
}

// Past the bounds an entity is only logged: nothing outside the log, the groups and the file
// set changes, however many blocks and contours the drawing holds.
TEST_F(DxfCreationClassTest, GroupNumbersStayWithinTheirBounds)
{
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int n = 0; n < kParamCount; ++n) {
            // These two keep their SetUp content, since the writer reads the first file record and
            // the chord tolerance from them.
            if (n == kMachiningSetParam || n == kMotionParam)
                continue;
            // Distinct, non-empty content everywhere, so that a stray write or a stray clearing
            // changes the parameter's bytes.
            systemParam[n].value = n;
            systemParam[n].item = {n};
            systemParam[n].itemdesc = {"mark"};
        }
    }
    // Serialises each parameter, which compares whole records without naming their fields. The
    // lock spans the loop, so one snapshot shows one state of the table.
    auto snapshot = [] {
        QVector<QByteArray> bytes;
        std::lock_guard<std::mutex> lock(paramMutex);
        for (int n = 0; n < kParamCount; ++n) {
            QByteArray b;
            QDataStream out(&b, QIODevice::WriteOnly);
            out << systemParam[n];
            bytes.append(b);
        }
        return bytes;
    };
    const QVector<QByteArray> before = snapshot();

    DxfDrawing d;
    d.layerTable({"0"}).beginSection("BLOCKS").beginBlock("B1", 0, 0);
    // Groups 6500 to 7049 make 550 places, so contours 0 to 549 get one and the remaining 150
    // don't.
    for (int i = 0; i < 700; ++i)
        d.lwpolyline({{double(i), 0}, {double(i), 1}}, 0);
    d.endBlock();
    // Block n uses parameter 6000 + n, and 6500 is already a contour group. Blocks 1 to 499
    // therefore fit, while 500 to 600 get no parameter.
    for (int b = 2; b <= 600; ++b)
        d.beginBlock(QString("B%1").arg(b), 0, 0).line(0, 0, 1, 1).endBlock();
    describe(d.endSection().finish());

    const QVector<QByteArray> after = snapshot();
    for (int n = 0; n < kParamCount; ++n) {
        const bool writable = (n >= 6000 && n <= 7049) || n == kMachiningSetParam
                              || n == kMachiningFileNamesParam;  // the file set's names
        if (!writable)
            EXPECT_EQ(before[n], after[n]) << "#" << n;
    }
    const SystemParamStruct first = record(6001);
    ASSERT_EQ(first.item.size(), 700);
    // Contour 549 takes the last group, 6500 + 549 = 7049. Later ones stay listed in the block
    // with -1 in place of a number.
    EXPECT_EQ(first.item[549].toInt(), 7049);
    for (int i = 550; i < 700; ++i)
        EXPECT_EQ(first.item[i].toInt(), -1) << i;
    EXPECT_EQ(points(7049), QVector<QVector3D>({{549, 0, 0}, {549, 1, 0}}));
    EXPECT_EQ(record(6499).item.size(), 1);  // block 499 still has its group
    EXPECT_EQ(record(6499).item[0].toInt(), -1);  // but no contour group is left
    // A single warning covers the 150 contours without a group, the later blocks and their lines.
    EXPECT_EQ(warnings.size(), 1);

    const QVector<SEQUENCETEMPLATE> records = fileSet();
    // Blocks past the bound still get a file record: the one from SetUp plus 600 blocks.
    ASSERT_EQ(records.size(), 601);
    EXPECT_EQ(records[499].toolPathType, 6499);
    EXPECT_EQ(records[500].toolPathType, 0);  // names no parameter past the bound
    EXPECT_EQ(records[600].programPath, "B600");

    warnings.clear();
    // finish leaves the builder unchanged, so this is the same drawing again. The new writer must
    // warn afresh, not stay silent because an earlier one did.
    describe(d.finish());
    EXPECT_EQ(warnings.size(), 1) << "one warning per drawing";
}

TEST_F(DxfCreationClassTest, ClosedPolylineGetsItsClosingItemAndARedToBlueClosingLine)
{
    describe(entities([](DxfDrawing &d) { d.lwpolyline({{0, 0}, {10, 0}, {10, 10}}, 1); }));
    // Closing repeats the first vertex as a fourth item, while the logged vertex count stays at
    // the drawing's three.
    EXPECT_EQ(points(6500), QVector<QVector3D>({{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 0, 0}}));
    EXPECT_TRUE(record(kDxfOptionsParam).itemtitle.contains("闭合轮廓 顶点数:3"));

    ASSERT_EQ(sink.lines.size(), 5);  // cross, two steps, the closing line
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(sink.lines[i].start.colour, QVector3D(1, 1, 0));
        EXPECT_EQ(sink.lines[i].start.pos.distanceToPoint(sink.lines[i].end.pos), 2.0f);
    }
    EXPECT_EQ(sink.lines[2].start.colour, QVector3D(0, 0, 1));
    const DxfTrackLine &closing = sink.lines[4];
    EXPECT_EQ(closing.start.pos, QVector3D(10, 10, 0));
    EXPECT_EQ(closing.end.pos, QVector3D(0, 0, 0));
    EXPECT_EQ(closing.start.colour, QVector3D(1, 0, 0));
    EXPECT_EQ(closing.end.colour, QVector3D(0, 0, 1));
    EXPECT_EQ(closing.sequence, -1);  // before any block
    EXPECT_EQ(closing.line, 0);
}

TEST_F(DxfCreationClassTest, BulgeArcKeepsItsChordHeightWithinTheTolerance)
{
    // Bulge is the tangent of a quarter of the swept angle, so 1 gives a half circle. Over a chord
    // of 10 that means radius 5 about (5, 0).
    describe(entities([](DxfDrawing &d) { d.lwpolyline({{0, 0, 1.0}, {10, 0}}, 0); }));
    const QVector<QVector3D> arc = points(6500);
    ASSERT_GT(arc.size(), 10);
    EXPECT_EQ(arc.first(), QVector3D(0, 0, 0));
    EXPECT_NEAR(arc.last().x(), 10, 1e-4);
    EXPECT_NEAR(arc.last().y(), 0, 1e-4);
    for (int i = 0; i < arc.size(); ++i) {
        EXPECT_NEAR(arc[i].distanceToPoint({5, 0, 0}), 5, 1e-4) << i;
        if (i > 0) {
            const float chord = arc[i].distanceToPoint(arc[i - 1]);
            // A chord c on radius r leaves the arc by r - sqrt(r² - c²/4). For 0.01 on radius 5 a
            // step may turn about 7.2 degrees, so 180 degrees need at least 25 steps. The slack of
            // 1e-5 below absorbs float rounding.
            const double height = 5 - std::sqrt(25 - chord * chord / 4);
            EXPECT_LE(height, 0.01 + 1e-5) << i;
        }
    }
    // Bulge 1 runs counter-clockwise about (5, 0), from (0, 0) through (5, -5) to (10, 0).
    EXPECT_LT(arc[arc.size() / 2].y(), -4.9);

    {
        // Own scope, so the mutex is free again before describe runs the writer.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kMotionParam].item[kChordErrorItem] = 20.0;  // above the diameter
    }
    describe(entities([](DxfDrawing &d) { d.lwpolyline({{0, 0, 1.0}, {10, 0}}, 0); }));
    // No step on a circle of diameter 10 can stray by 20, so only the arc's two ends remain.
    EXPECT_EQ(points(6500).size(), 2);
}

TEST_F(DxfCreationClassTest, ArcsCirclesAndSplinesBecomePointItems)
{
    describe(entities([](DxfDrawing &d) {
        d.arc(0, 0, 10, 350, 10).circle(0, 0, 5)
            .spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}})
            .spline(3, {0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {3, 2}, {4, 0}})
            .arc(0, 0, 1, 0, 1e300)
            .trace("3DFACE", {{0, 0}, {1, 0}, {1, 1}, {0, 1}});
    }));
    const QVector<QVector3D> arc = points(6500);
    // The end angle lies below the start, so a turn is added: 350 to 370 in steps of one degree is
    // 20 steps and 21 points. Point 10 sits at 360 degrees, hence x = 10.
    ASSERT_EQ(arc.size(), 21);  // 350 .. 369 by degrees, then 370
    EXPECT_NEAR(arc[10].x(), 10, 1e-4);
    EXPECT_NEAR(arc.last().y(), 10 * std::sin(10 * M_PI / 180), 1e-4);

    const QVector<QVector3D> circle = points(6501);
    // 360 steps of one degree plus the closing point, which must equal the first exactly, not just
    // within rounding.
    ASSERT_EQ(circle.size(), 361);
    EXPECT_EQ(circle.last(), circle.first());
    EXPECT_EQ(record(6501).value.toInt(), 2);

    const SystemParamStruct spline = record(6502);
    EXPECT_EQ(spline.value.toInt(), 4);
    // 200 steps and the starting point. The 8 knots fit 4 control points of degree 3 (4 + 3 + 1);
    // the second spline has 7 and is refused.
    ASSERT_EQ(spline.item.size(), 201);
    EXPECT_EQ(spline.itemtitle.count("顶点："), 201);
    EXPECT_EQ(points(6502).last(), QVector3D(4, 0, 0));

    EXPECT_TRUE(record(6503).item.isEmpty()) << "a knot count that does not fit gives nothing";
    EXPECT_TRUE(record(6504).item.isEmpty()) << "a sweep no drawing has gives nothing";

    const SystemParamStruct log = record(kDxfOptionsParam);
    EXPECT_TRUE(log.itemtitle.contains(
        "3DFACE\ncorner 1:0.00000, 0.00000, 0.00000\ncorner 2:1.00000, 0.00000, 0.00000\n"
        "corner 3:1.00000, 1.00000, 0.00000\ncorner 3:0.00000, 1.00000, 0.00000"));
    EXPECT_TRUE(log.itemtitle.contains("样条节点\n 1.00000"));
    // Position followed by the weight, which is 1 although the drawing gives none.
    EXPECT_TRUE(log.itemtitle.contains("样条控制点\n 1.00000 2.00000 0.00000 1.00000"));
}

TEST_F(DxfCreationClassTest, PointIsLoggedWithoutContourAndDrawnAsABlueCross)
{
    describe(entities([](DxfDrawing &d) {
        // The builder has no call for points, so the pairs are written out. The point comes first
        // to show that it uses up no contour group.
        d.pair(0, "POINT").pair(8, "0").pair(10, 3.0).pair(20, 4.0).pair(30, 0.0).line(0, 0, 1, 0);
    }));
    const SystemParamStruct log = record(kDxfOptionsParam);
    const int entry = log.itemtitle.lastIndexOf("点 (3.00000, 4.00000, 0.00000)");
    ASSERT_GE(entry, 0);
    // -1 marks a log entry without a contour group.
    EXPECT_EQ(log.item[entry].toInt(), -1);
    // The line after it takes the first contour group.
    EXPECT_EQ(points(6500), QVector<QVector3D>({{0, 0, 0}, {1, 0, 0}}));
    ASSERT_GE(sink.lines.size(), 2);
    // The cross's first arm starts half a unit left of the point: 3 - 0.5 = 2.5.
    EXPECT_EQ(sink.lines[0].start.pos, QVector3D(2.5f, 4, 0));
    EXPECT_EQ(sink.lines[0].end.colour, QVector3D(0, 0, 1));
    EXPECT_EQ(sink.lines[2].line, 1);  // the line is the second entity
}
