/*
 * Builds small DXF drawings in memory, reads them through MyDxfHandler and checks which entities
 * end up under which layer and with what geometry. Most tests place one block through
 * insertedBlock, then fetch the result with layer and geometryOf, so a wrong layer or a wrong kind
 * of geometry shows up before any number is compared. The last test calls the handler's callbacks
 * directly and so controls their order itself. References from the two helpers point into the
 * handler, which must outlive them.
 */
#include "cam/mydxfhandler.h"
#include "cam/dxftessellation.h"
#include "dxfdrawing.h"
#include "dxfreading.h"

#include <QTextCodec>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <gtest/gtest.h>

using namespace camtest;

namespace {

// For values held as doubles throughout; the looser 1e-5 further down is used for tessellated
// points.
constexpr double kEps = 1e-9;

// The entities of one layer; the test fails when there is no such layer.
const QVector<DxfEntityStruct> &layer(const MyDxfHandler &handler, const QString &name)
{
    // Static, because a reference to it is returned. A missing layer thus gives an empty list, and
    // the caller's own size check can stop the test without a crash.
    static const QVector<DxfEntityStruct> none;
    const auto it = handler.layers.constFind(name);
    EXPECT_NE(it, handler.layers.constEnd()) << name.toStdString();
    return it == handler.layers.constEnd() ? none : it.value();
}

// The entity's geometry of the expected alternative; a wrong one ends the test.
template <typename T>
const T &geometryOf(const DxfEntityStruct &entity)
{
    const T *value = std::get_if<T>(&entity.geometry);
    // There is no object to refer to here, so an exception ends the test; googletest reports it as
    // a failure, with the index of the alternative that was found.
    if (!value)
        throw std::runtime_error("alternative " + std::to_string(entity.geometry.index()));
    return *value;
}

// A block drawn at the origin and placed once, the rest of the file empty.
QByteArray insertedBlock(const std::function<void(DxfDrawing &)> &content, double bx, double by,
                         double x, double y, double sx, double sy, double angle)
{
    // The block's base (bx, by) lands on (x, y) after scaling and turning by an angle in degrees.
    // The content callback runs between beginBlock and endBlock, so what it draws belongs to the
    // block and reaches layer 0 only through the insert.
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("BLOCKS").beginBlock("B1", bx, by);
    content(d);
    d.endBlock().endSection().beginSection("ENTITIES").insert("B1", x, y, sx, sy, angle)
        .endSection();
    return d.finish();
}

} // namespace

TEST(MyDxfHandlerTest, LayerTableFilesEveryEntityUnderItsLastLayer)
{
    DxfDrawing d;
    d.layerTable({"0", "A", "B"}).beginSection("ENTITIES").line(0, 0, 1, 0).circle(5, 5, 2)
        .endSection();
    const auto handler = readDrawing(d.finish());
    EXPECT_EQ(handler->layerNames, QStringList({"0", "A", "B"}));
    EXPECT_EQ(handler->layers.keys(), QStringList({"0", "A", "B"}));
    EXPECT_TRUE(layer(*handler, "0").isEmpty());
    EXPECT_TRUE(layer(*handler, "A").isEmpty());
    // Both entities land under B, the last name in the table, while the other two layers exist but
    // stay empty.
    ASSERT_EQ(layer(*handler, "B").size(), 2);
    EXPECT_EQ(layer(*handler, "B")[0].geometry.index(), size_t(kDxfLine));
    EXPECT_EQ(layer(*handler, "B")[1].geometry.index(), size_t(kDxfCircle));
    EXPECT_EQ(layer(*handler, "B")[1].layer, "B");

    // A second drawing without a layer table goes on filing under the last name.
    handler->clear();
    DxfDrawing second;
    second.beginSection("ENTITIES").line(0, 0, 2, 0).endSection();
    readInto(*handler, second.finish());
    // clear() dropped the layers but not the current name, so B comes back by itself, without 0
    // and A.
    EXPECT_EQ(handler->layers.keys(), QStringList({"B"}));
    EXPECT_EQ(layer(*handler, "B").size(), 1);
}

TEST(MyDxfHandlerTest, LayerNamesAreDecodedAsGbk)
{
    QTextCodec *gbk = QTextCodec::codecForName("GBK");
    ASSERT_NE(gbk, nullptr);
    const QString name = QString::fromUtf8("图层一");
    DxfDrawing d;
    // The name goes in as raw GBK bytes, since the rest of the chain would not write it in that
    // encoding.
    d.beginSection("TABLES").pair(0, "TABLE").pair(2, "LAYER").pair(0, "LAYER")
        .raw("2\n" + gbk->fromUnicode(name) + "\n").pair(70, 0).pair(0, "ENDTAB").endSection()
        .beginSection("ENTITIES").line(0, 0, 1, 0).endSection();
    const auto handler = readDrawing(d.finish());
    EXPECT_EQ(handler->layers.keys(), QStringList({name}));
    // Decoding the name must not leave the process-wide locale codec changed.
    EXPECT_EQ(QTextCodec::codecForLocale()->name(), "UTF-8");
}

TEST(MyDxfHandlerTest, InsertMovesALineFromTheBaseToTheInsertionPoint)
{
    // The shift is insertion point minus base, (100, 100) - (10, 0) = (90, 100), so x runs from
    // 100 to 110 and y becomes 100.
    const auto handler = readDrawing(insertedBlock(
        [](DxfDrawing &d) { d.line(10, 0, 20, 0); }, 10, 0, 100, 100, 1, 1, 0));
    ASSERT_EQ(layer(*handler, "0").size(), 1);
    const DL_LineData &line = geometryOf<DL_LineData>(layer(*handler, "0")[0]);
    EXPECT_NEAR(line.x1, 100, kEps);
    EXPECT_NEAR(line.y1, 100, kEps);
    EXPECT_NEAR(line.x2, 110, kEps);
    EXPECT_NEAR(line.y2, 100, kEps);
}

TEST(MyDxfHandlerTest, UniformScaleScalesRadiiAndTurnsArcAngles)
{
    // The centre (1, 0) doubles to (2, 0) and a quarter turn takes it to (0, 2). The radius grows
    // from 5 to 10, and 90 is added to both arc angles without scaling them.
    const auto handler = readDrawing(insertedBlock(
        [](DxfDrawing &d) { d.circle(1, 0, 5).arc(0, 0, 5, 0, 90); }, 0, 0, 0, 0, 2, 2, 90));
    ASSERT_EQ(layer(*handler, "0").size(), 2);
    const DL_CircleData &circle = geometryOf<DL_CircleData>(layer(*handler, "0")[0]);
    EXPECT_NEAR(circle.cx, 0, kEps);
    EXPECT_NEAR(circle.cy, 2, kEps);
    EXPECT_DOUBLE_EQ(circle.radius, 10);
    const DL_ArcData &arc = geometryOf<DL_ArcData>(layer(*handler, "0")[1]);
    EXPECT_DOUBLE_EQ(arc.radius, 10);
    EXPECT_DOUBLE_EQ(arc.angle1, 90);
    EXPECT_DOUBLE_EQ(arc.angle2, 180);
}

TEST(MyDxfHandlerTest, NegativeUniformScaleIsAHalfTurn)
{
    const auto handler = readDrawing(insertedBlock(
        [](DxfDrawing &d) { d.arc(0, 0, 5, 0, 90); }, 0, 0, 0, 0, -1, -1, 0));
    ASSERT_EQ(layer(*handler, "0").size(), 1);
    // Scaling both axes by -1 is a rotation, so the arc stays an arc with a positive radius. Its
    // end points are checked instead of its angles, because the same half turn can be written with
    // different angle values.
    const DL_ArcData &arc = geometryOf<DL_ArcData>(layer(*handler, "0")[0]);
    EXPECT_DOUBLE_EQ(arc.radius, 5);
    const QVector<QVector3D> points = tessellateArc(arc, 1.0);
    EXPECT_NEAR(points.first().x(), -5, 1e-5);  // (5, 0) turned by half a turn
    EXPECT_NEAR(points.last().y(), -5, 1e-5);   // (0, 5) likewise
}

TEST(MyDxfHandlerTest, UnequalScaleFilesCirclesAndArcsAsPlacedPointLists)
{
    // Scales 2 and 1 turn the circle into an ellipse with half axes 10 and 5 around (100, 0),
    // which circle or arc data cannot hold.
    const auto handler = readDrawing(insertedBlock(
        [](DxfDrawing &d) { d.circle(0, 0, 5).arc(0, 0, 5, 0, 90); }, 0, 0, 100, 0, 2, 1, 0));
    ASSERT_EQ(layer(*handler, "0").size(), 2);
    const DxfPolylineStruct &ring = geometryOf<DxfPolylineStruct>(layer(*handler, "0")[0]);
    // 360 steps of one degree plus a last point equal to the first; the quarter arc below has 90
    // steps and so 91 points.
    ASSERT_EQ(ring.vertices.size(), 361);
    EXPECT_EQ(ring.vertices.first().x, ring.vertices.last().x);
    EXPECT_EQ(ring.vertices.first().y, ring.vertices.last().y);
    for (const DL_VertexData &v : ring.vertices) {
        // Undoes the placement: a point on the ellipse comes back to the unit circle, where u² +
        // w² = 1.
        const double u = (v.x - 100) / 10, w = v.y / 5;
        EXPECT_NEAR(u * u + w * w, 1.0, 1e-5);
        EXPECT_EQ(v.bulge, 0.0);
    }
    const DxfPolylineStruct &arc = geometryOf<DxfPolylineStruct>(layer(*handler, "0")[1]);
    ASSERT_EQ(arc.vertices.size(), 91);
    EXPECT_NEAR(arc.vertices.first().x, 110, 1e-5);
    EXPECT_NEAR(arc.vertices.last().y, 5, 1e-5);

    // A mirror is an unequal scale too: the arc keeps its place, mirrored.
    const auto mirrored = readDrawing(insertedBlock(
        [](DxfDrawing &d) { d.arc(0, 0, 5, 0, 90); }, 0, 0, 0, 0, -1, 1, 0));
    // The start (5, 0) moves to (-5, 0) and the end (0, 5) stays, so the points keep their
    // original order although the arc now runs the other way.
    const DxfPolylineStruct &flipped = geometryOf<DxfPolylineStruct>(layer(*mirrored, "0")[0]);
    ASSERT_EQ(flipped.vertices.size(), 91);
    EXPECT_NEAR(flipped.vertices.first().x, -5, 1e-5);
    EXPECT_NEAR(flipped.vertices.last().y, 5, 1e-5);
}

TEST(MyDxfHandlerTest, InsertPlacesEllipsesSplinesTracesAndPolylines)
{
    const auto handler = readDrawing(insertedBlock(
        [](DxfDrawing &d) {
            d.ellipse(1, 0, 3, 0, 0.5, 0, 6.283185307179586)
                .spline(1, {0, 0, 1, 1}, {{0, 0}, {1, 0}})
                .trace("SOLID", {{0, 0}, {1, 0}, {0, 1}, {1, 1}})
                .lwpolyline({{1, 0, 0.5}, {2, 0}}, 0);
        },
        0, 0, 10, 0, 2, 2, 90));
    // With base (0, 0), scale 2, a quarter turn and insertion at (10, 0), a point (x, y) goes to
    // (10 - 2y, 2x). The ellipse centre (1, 0) becomes (10, 2), the trace corner (0, 1) becomes
    // (8, 0) and the polyline vertex (2, 0) becomes (10, 4).
    const QVector<DxfEntityStruct> &entities = layer(*handler, "0");
    ASSERT_EQ(entities.size(), 4);
    const DL_EllipseData &ellipse = geometryOf<DL_EllipseData>(entities[0]);
    EXPECT_NEAR(ellipse.cx, 10, kEps);
    EXPECT_NEAR(ellipse.cy, 2, kEps);
    // The major axis is a direction from the centre, so it is scaled and turned but not moved by
    // the insertion point.
    EXPECT_NEAR(ellipse.mx, 0, kEps);  // major axis (3, 0) turned and doubled
    EXPECT_NEAR(ellipse.my, 6, kEps);
    EXPECT_DOUBLE_EQ(ellipse.ratio, 0.5);
    const DxfSplineStruct &spline = geometryOf<DxfSplineStruct>(entities[1]);
    ASSERT_EQ(spline.controlPoints.size(), 2);
    EXPECT_NEAR(spline.controlPoints[1].x, 10, kEps);
    EXPECT_NEAR(spline.controlPoints[1].y, 2, kEps);
    const DL_TraceData &trace = geometryOf<DL_TraceData>(entities[2]);
    EXPECT_NEAR(trace.x[2], 8, kEps);
    EXPECT_NEAR(trace.y[2], 0, kEps);
    const DxfPolylineStruct &polyline = geometryOf<DxfPolylineStruct>(entities[3]);
    ASSERT_EQ(polyline.vertices.size(), 2);
    EXPECT_NEAR(polyline.vertices[1].x, 10, kEps);
    EXPECT_NEAR(polyline.vertices[1].y, 4, kEps);
    // A bulge stands for the arc's angle, which equal scaling leaves alone.
    EXPECT_DOUBLE_EQ(polyline.vertices[0].bulge, 0.5);
}

TEST(MyDxfHandlerTest, LaterBlockDefinitionWinsAndNestedInsertsStayUnexpanded)
{
    DxfDrawing d;
    d.layerTable({"0"}).beginSection("BLOCKS")
        .beginBlock("B1", 0, 0).line(0, 0, 1, 0).endBlock()
        .beginBlock("B1", 0, 0).circle(0, 0, 1).insert("INNER", 0, 0, 1, 1, 0).endBlock()
        .endSection().beginSection("ENTITIES").insert("B1", 0, 0, 1, 1, 0)
        .insert("MISSING", 0, 0, 1, 1, 0).endSection();
    const auto handler = readDrawing(d.finish());
    const QVector<DxfEntityStruct> &entities = layer(*handler, "0");
    // The line of the first B1 is gone, and inserting an undefined block does not bring the total
    // above two.
    ASSERT_EQ(entities.size(), 2);
    EXPECT_EQ(entities[0].geometry.index(), size_t(kDxfCircle));
    EXPECT_EQ(entities[1].geometry.index(), size_t(kDxfInsert));
}

TEST(MyDxfHandlerTest, ClosedPolylinesRepeatTheirFirstVertex)
{
    // The first vertex alone has a bulge, which shows whether the closing copy takes over the
    // whole vertex or just its position.
    const QVector<Vertex> square{{0, 0, 0.5}, {10, 0}, {10, 10}, {0, 10}};
    // vertexCount is 5 when a closing copy is expected and 4 when not. Flag value 1 closes the
    // polyline; 128 by itself must not.
    struct Row {
        const char *name;
        bool lightweight;
        int flags;
        int vertexCount;
    } rows[] = {
        {"LWPOLYLINE closed", true, 1, 5},   {"LWPOLYLINE open", true, 0, 4},
        {"LWPOLYLINE plinegen", true, 128, 4}, {"POLYLINE closed", false, 1, 5},
        {"POLYLINE open", false, 0, 4},
    };
    for (const Row &row : rows) {
        DxfDrawing d;
        d.layerTable({"0"}).beginSection("ENTITIES");
        if (row.lightweight)
            d.lwpolyline(square, row.flags);
        else
            d.polyline(square, row.flags);
        d.endSection();
        const auto handler = readDrawing(d.finish());
        ASSERT_EQ(layer(*handler, "0").size(), 1) << row.name;
        const DxfPolylineStruct &p = geometryOf<DxfPolylineStruct>(layer(*handler, "0")[0]);
        ASSERT_EQ(p.vertices.size(), row.vertexCount) << row.name;
        EXPECT_DOUBLE_EQ(p.vertices[0].bulge, 0.5) << row.name;
        // The closing copy carries the first vertex's 0.5; an open polyline ends on (0, 10), whose
        // bulge is 0.
        EXPECT_DOUBLE_EQ(p.vertices.last().bulge, row.vertexCount == 5 ? 0.5 : 0.0) << row.name;
    }
}

TEST(MyDxfHandlerTest, PendingEntitiesAndStrayParts)
{
    MyDxfHandler handler;
    handler.addLayer(DL_LayerData("L", 0));
    handler.addVertex(DL_VertexData(1, 1));  // no polyline pending: lost
    handler.addPolyline(DL_PolylineData(0, 0, 0, 1));
    handler.endEntity();                      // closed without vertices: stays empty
    handler.addPolyline(DL_PolylineData(0, 0, 0, 0));
    handler.addPolyline(DL_PolylineData(0, 0, 0, 0));  // drops the first
    handler.addVertex(DL_VertexData(2, 2));
    // A spline begun while a polyline is pending must neither end it nor take its vertex. Entities
    // are filed when they finish, so the spline comes before the polyline that started earlier.
    handler.addSpline(DL_SplineData(1, 0, 0, 0, 0));
    handler.addFitPoint(DL_FitPointData(1, 2, 0));
    handler.finishSpline();
    handler.finishPolyline();
    const QVector<DxfEntityStruct> &entities = layer(handler, "L");
    // The empty closed polyline, the spline and the second open polyline; the one that was
    // replaced while pending is not filed.
    ASSERT_EQ(entities.size(), 3);
    const DxfPolylineStruct &empty = geometryOf<DxfPolylineStruct>(entities[0]);
    EXPECT_TRUE(empty.vertices.isEmpty());
    // A polyline without vertices has no first or last one to read, so tessellation has to cope
    // with an empty list.
    EXPECT_TRUE(tessellateBulgePolyline(empty, 1.0).isEmpty());
    EXPECT_EQ(geometryOf<DxfSplineStruct>(entities[1]).fitPoints.size(), 1);
    ASSERT_EQ(geometryOf<DxfPolylineStruct>(entities[2]).vertices.size(), 1);
    EXPECT_EQ(geometryOf<DxfPolylineStruct>(entities[2]).vertices[0].x, 2);

    handler.clear();
    EXPECT_TRUE(handler.layers.isEmpty());
    // The current layer name outlives clear(), which is what lets a following drawing without a
    // layer table go on filing.
    EXPECT_EQ(handler.currentLayer, "L");
}
