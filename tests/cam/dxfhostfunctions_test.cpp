/*
 * Calls the DXF built-ins the way a form does, from script lines run by QTExecute. readDxf loads a
 * drawing file into the shared dxfHandler, an init call fills the item table kDxfItemParam, and
 * dxfDrill or dxfContour then passes the selected items to a JavaScript file whose text comes back
 * in #500. The steps need that order, and a test sets its selection between the init call and the
 * machining call, because the selection is written to the rows init has made.
 */
#include "cam/dxfhostfunctions.h"
#include "cam/mydxfhandler.h"
#include "param/paramnumbers.h"
#include "param/systemparam.h"
#include "script/qtexecute.h"
#include "dxfdrawing.h"
#include "support/paramtable.h"
#include "support/testsupport.h"
#include "tracksink.h"

#include <gtest/gtest.h>

using namespace camtest;

namespace {

// Lists what the built-in hands over, one entry per line, in the order the map arrives.
constexpr char kFixtureScript[] = R"(
var keys = Object.keys(dataMap);
var lines = [outputFlag];
for (var i = 0; i < keys.length; ++i) {
    var paths = dataMap[keys[i]];
    var parts = [];
    for (var j = 0; j < paths.length; ++j) {
        var points = [];
        for (var k = 0; k < paths[j].length; ++k) {
            var p = paths[j][k];
            points.push(p.x + "," + p.y + "," + p.z);
        }
        parts.push(points.join(" "));
    }
    lines.push(keys[i] + "=" + parts.join("|"));
}
lines.join("\n");
)";

class DxfHostFunctionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vornvtest::resetParamTable();
        // Points the application folder at the temporary one, so the built-ins pick up the fixture
        // script written next.
        qputenv("VORNV_APP_DIR", QFile::encodeName(folder.path()));
        folder.writeFile("extScripts/processComplexVerticesMap.js", kFixtureScript);
    }
    void TearDown() override
    {
        qunsetenv("VORNV_APP_DIR");
        vornvtest::resetParamTable();
    }

    // Runs script lines on a script interpreter, as a form's event would.
    void run(const QString &lines)
    {
        const QString path = folder.writeFile("env/dxf", lines.toUtf8());
        QTExecute interpreter;
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_EQ(interpreter.runScript(path), 1) << lines.toStdString();
    }
    QString readAndInit(const QByteArray &drawing, const QString &init)
    {
        const QString path = folder.writeFile("part.dxf", drawing);
        // The two-argument form of arg fills both places in one pass, so a percent sign in the
        // path isn't taken for a placeholder. Read and init run in one script, and #501 keeps the
        // result of the read.
        run(QString("#501=widgetFunc[\"readDxf\",\"%1\",\"\",\"\"]\n%2\n").arg(path, init));
        return ParamHandle(501).toString();
    }
    // A non-zero flag selects the item at that index, and order lists item indexes in machining
    // order. Labels become T1, T2 and so on by index, so the script's text shows which item was
    // used.
    static void select(const QVector<double> &flags, const QVector<qint32> &order)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        SystemParamStruct &items = systemParam[kDxfItemParam];
        items.itemmin = flags;
        items.itemversion = order;
        for (int i = 0; i < items.itemdesc.size(); ++i)
            items.itemdesc[i] = QString("T%1").arg(i + 1);
    }
    static SystemParamStruct itemTable()
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        return systemParam[kDxfItemParam];
    }

    vornvtest::TempAppFolder folder;
    RecordingTrackSink sink;
};

} // namespace

TEST_F(DxfHostFunctionsTest, DrillCallGivesTheScriptsTextForTheHolesInMachiningOrder)
{
    DxfDrawing d;
    // Items 0 to 4 lie at x = 0, 30, 10, 40 and 20, out of order so that sorting shows.
    d.layerTable({"0"}).beginSection("ENTITIES").circle(0, 0, 1).circle(30, 0, 1)
        .circle(10, 0, 1).circle(40, 0, 1).circle(20, 0, 1).endSection();
    EXPECT_EQ(readAndInit(d.finish(), "widgetFunc[\"dxfDrillInit\",\"\",\"\",\"T\"]"), "0");
    EXPECT_EQ(dxfHandler.drillHoles.size(), 5);
    EXPECT_EQ(itemTable().itemdesc.value(4), "T");

    // Three of five selected, nearest neighbour from the first selected hole.
    select({0, 1, 1, 0, 1}, {0, 1, 2, 3, 4});
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[kDxfOptionsParam].item = {2, false};
        // Gives the descriptions the same length as the items set above.
        systemParam[kDxfOptionsParam].itemdesc.resize(2);
    }
    run("#500=widgetFunc[\"dxfDrill\",\"\",\"\",\"\"]\n");
    // Items 1, 2 and 4 are selected, at x = 30, 10 and 20. From 30 the nearest is 20, then 10, so
    // the labels come as T2, T5, T3. The first line is the output flag.
    EXPECT_EQ(ParamHandle(500).toString(),
              "GCode\ndrill0:T2=30,0,0\ndrill1:T5=20,0,0\ndrill2:T3=10,0,0");
    // The machined items first, then the unselected ones in their former order.
    EXPECT_EQ(itemTable().itemversion, QVector<qint32>({1, 4, 2, 0, 3}));
}

TEST_F(DxfHostFunctionsTest, ContourCallKeysCarryTheTablePositions)
{
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("ENTITIES").lwpolyline({{0, 0}, {10, 0}, {10, 10}}, 0)
        .line(50, 50, 60, 50).line(20, 10, 20, 0).endSection();
    // The init call gets the text #510 as its label, so the table must show this value and not the
    // reference.
    ParamHandle(510).store(QStringLiteral("L"));
    readAndInit(d.finish(), "widgetFunc[\"dxfContourInit\",\"\",\"\",\"#510\"]");
    ASSERT_EQ(dxfHandler.openContours.size(), 3);
    EXPECT_EQ(itemTable().itemdesc, QVector<QString>({"L", "L", "L"}));  // the evaluated label

    // Items 0 and 2 are selected but the order starts with 2, so the short line is machined before
    // the polyline.
    select({1, 0, 1}, {2, 1, 0});
    run("#500=widgetFunc[\"dxfContour\",\"\",\"\",\"\"]\n");
    // The number after contour is the place in the order list: 0 and 2, as the unselected item
    // holds place 1. The third coordinate is the direction in degrees: 270 for going down from
    // (20, 10) to (20, 0), 180 for going left. The polyline is walked backwards, from (10, 10),
    // with one path per segment.
    EXPECT_EQ(ParamHandle(500).toString(),
              "GCode\ncontour0:T3=20,10,270 20,0,270\n"
              "contour2:T1=10,10,270 10,0,270|10,0,180 0,0,180");
    // Unlike in the drill test the order stays as it was, with the unselected item still in the
    // middle.
    EXPECT_EQ(itemTable().itemversion, QVector<qint32>({2, 1, 0}));
}

TEST_F(DxfHostFunctionsTest, MissingScriptGivesAnEmptyText)
{
    // The script line itself must still succeed, as run asserts; only the returned text is empty.
    QFile::remove(folder.filePath("extScripts/processComplexVerticesMap.js"));
    run("#500=widgetFunc[\"dxfDrill\",\"\",\"\",\"\"]\n");
    EXPECT_EQ(ParamHandle(500).toString(), "");
}

TEST_F(DxfHostFunctionsTest, DrawlineEvaluatesItsElevenExpressions)
{
    ParamHandle(510).store(10);
    // The fields are sequence, line, start, end and the start colour. #510 supplies the end's x of
    // 10, which shows that the fields are evaluated. The second call lacks the last one.
    run("widgetFunc[\"drawline\",\"\",\"\",\"1<<7<<0<<0<<0<<#510<<0<<0<<1<<0<<0\"]\n"
        "widgetFunc[\"drawline\",\"\",\"\",\"1<<7<<0<<0<<0<<#510<<0<<0<<1<<0\"]\n");
    ASSERT_EQ(sink.lines.size(), 1);  // ten expressions draw nothing
    const DxfTrackLine &line = sink.lines[0];
    EXPECT_EQ(line.sequence, 1);
    EXPECT_EQ(line.line, 7);
    EXPECT_EQ(line.end.pos, QVector3D(10, 0, 0));
    EXPECT_EQ(line.start.colour, QVector3D(1, 0, 0));
    // The end colour isn't among the arguments; the built-in supplies blue.
    EXPECT_EQ(line.end.colour, QVector3D(0, 0, 1));
}
