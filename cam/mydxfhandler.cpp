/*
 * Collects drawing entities from parser callbacks and files them by layer, or into the current
 * block while one is open. Simple entities are filed at once; splines and polylines arrive in
 * parts, so they wait in a pending object until endEntity. An insert outside a block looks up a
 * finished block, and a visitor places a copy of each of its entities on the current layer. The
 * callbacks share currentLayer, inBlock and the pending objects, so their order decides where an
 * entity ends up.
 */
#include "cam/mydxfhandler.h"

#include "cam/constants.h"
#include "cam/dxftessellation.h"
#include "cam/texts.h"

#include <QDebug>
#include <QTextCodec>
#include <cmath>

using namespace cam;

QString decodeDxfName(const std::string &name)
{
    // An explicit codec: switching the process's locale codec would race with other threads.
    static QTextCodec *const codec = QTextCodec::codecForName(kDrawingCodec);
    const QByteArray bytes = QByteArray::fromStdString(name);
    return codec ? codec->toUnicode(bytes) : QString::fromUtf8(bytes);
}

// The layer named here is the one later entities are filed under. A layer reported twice keeps its
// entities but appears twice in layerNames.
void MyDxfHandler::addLayer(const DL_LayerData &data)
{
    currentLayer = decodeDxfName(data.name);
    layerNames.append(currentLayer);
    if (!layers.contains(currentLayer))
        layers.insert(currentLayer, {});
}

void MyDxfHandler::addBlock(const DL_BlockData &data)
{
    inBlock = true;
    currentBlockName = decodeDxfName(data.name);
    // currentBlock is reused from block to block, so the entities of the previous one must go
    // first.
    currentBlock.entities.clear();
    currentBlock.name = data.name;
    currentBlock.flags = data.flags;
    currentBlock.baseX = data.bpx;
    currentBlock.baseY = data.bpy;
    currentBlock.baseZ = data.bpz;
}

void MyDxfHandler::endBlock()
{
    // A second block of the same name replaces the first, and later inserts use the new one.
    blocks.insert(currentBlockName, currentBlock);
    inBlock = false;
}

void MyDxfHandler::file(DxfGeometry geometry, const QString &layer)
{
    DxfEntityStruct entity{layer, std::move(geometry)};
    if (inBlock)
        currentBlock.entities.append(std::move(entity));
    else
        addEntity(entity);
}

void MyDxfHandler::addEntity(const DxfEntityStruct &entity)
{
    // The index operator creates the layer's list when it is missing; layerNames is not extended.
    layers[entity.layer].append(entity);
}

void MyDxfHandler::addLine(const DL_LineData &data) { file(data, currentLayer); }
void MyDxfHandler::addArc(const DL_ArcData &data) { file(data, currentLayer); }
void MyDxfHandler::addCircle(const DL_CircleData &data) { file(data, currentLayer); }
void MyDxfHandler::addEllipse(const DL_EllipseData &data) { file(data, currentLayer); }
void MyDxfHandler::addTrace(const DL_TraceData &data) { file(data, currentLayer); }
void MyDxfHandler::add3dFace(const DL_3dFaceData &data) { addTrace(data); }
void MyDxfHandler::addSolid(const DL_SolidData &data) { addTrace(data); }

void MyDxfHandler::addPolyline(const DL_PolylineData &data)
{
    // A polyline still pending at this point is discarded, not filed, so endEntity has to come
    // between two polylines.
    pendingPolyline = std::make_unique<DxfPolylineStruct>();
    pendingPolyline->data = data;
    pendingPolylineLayer = currentLayer;
}

void MyDxfHandler::addVertex(const DL_VertexData &data)
{
    // A vertex that arrives with no polyline pending is ignored.
    if (pendingPolyline)
        pendingPolyline->vertices.append(data);
}

void MyDxfHandler::addSpline(const DL_SplineData &data)
{
    pendingSpline = std::make_unique<DxfSplineStruct>();
    pendingSpline->data = data;
    pendingSplineLayer = currentLayer;
}

void MyDxfHandler::addControlPoint(const DL_ControlPointData &data)
{
    if (pendingSpline)
        pendingSpline->controlPoints.append(data);
}

void MyDxfHandler::addFitPoint(const DL_FitPointData &data)
{
    if (pendingSpline)
        pendingSpline->fitPoints.append(data);
}

void MyDxfHandler::addKnot(const DL_KnotData &data)
{
    if (pendingSpline)
        pendingSpline->knots.append(data.k);
}

void MyDxfHandler::addInsert(const DL_InsertData &data)
{
    // Outside a block the insert is expanded at once, so the block it names must already have been
    // ended.
    if (inBlock)
        file(data, currentLayer);
    else
        expandInsert(data);
}

void MyDxfHandler::endEntity()
{
    finishSpline();
    finishPolyline();
}

void MyDxfHandler::finishSpline()
{
    if (!pendingSpline)
        return;
    // The layer was noted when the spline began, so a later change of currentLayer does not move
    // it. The reset makes a second call do nothing.
    file(std::move(*pendingSpline), pendingSplineLayer);
    pendingSpline.reset();
    pendingSplineLayer.clear();
}

void MyDxfHandler::finishPolyline()
{
    if (!pendingPolyline)
        return;
    // A closed polyline without vertices has nothing to repeat and stays empty.
    if ((pendingPolyline->data.flags & 1) && !pendingPolyline->vertices.isEmpty())
        pendingPolyline->vertices.append(pendingPolyline->vertices.first());
    file(std::move(*pendingPolyline), pendingPolylineLayer);
    pendingPolyline.reset();
    pendingPolylineLayer.clear();
}

void MyDxfHandler::clear()
{
    layerNames.clear();
    layers.clear();
    blocks.clear();
    inBlock = false;
    currentBlockName.clear();
    currentBlock.entities.clear();
    // Pending entities are dropped here, not filed, so nothing of the old drawing can reach the
    // new one.
    pendingSpline.reset();
    pendingSplineLayer.clear();
    pendingPolyline.reset();
    pendingPolylineLayer.clear();
}

void MyDxfHandler::expandInsert(const DL_InsertData &insert)
{
    const QString key = decodeDxfName(insert.name);
    const auto found = blocks.constFind(key);
    if (found == blocks.constEnd()) {
        qWarning().noquote() << QString::fromUtf8(kBlockNotFoundText) + key;
        return;
    }
    // The layer is entered even if the block turns out to be empty.
    if (!layers.contains(currentLayer))
        layers.insert(currentLayer, {});
    const DxfBlockStruct block = found.value();
    for (const DxfEntityStruct &entity : block.entities)
        fileInsertCopy(entity, insert, block);
}

void transformInsertPoint(const DL_InsertData &insert, const DxfBlockStruct &block, double x,
                          double y, double z, double &outX, double &outY, double &outZ)
{
    // With base (1, 0), scales 2, angle 90 and insertion point (10, 5), the point (2, 0) has u = 1
    // and v = 0 and lands at about (10, 7). The coordinates come in by value, so the outputs may
    // be the caller's same variables, as in place().
    const double a = insert.angle * kPi / 180.0;
    const double u = x - block.baseX;
    const double v = y - block.baseY;
    const double w = z - block.baseZ;
    outX = insert.sx * u * std::cos(a) - insert.sy * v * std::sin(a) + insert.ipx;
    outY = insert.sx * u * std::sin(a) + insert.sy * v * std::cos(a) + insert.ipy;
    outZ = insert.sz * w + insert.ipz;
}

namespace {

// Visitor that returns an entity as the insert places it. The overloads change copies, so the
// block's own entity stays as it was for the next insert. It holds references and must not outlive
// the insert and the block.
struct InsertPlacement {
    const DL_InsertData &insert;
    const DxfBlockStruct &block;

    void place(double &x, double &y, double &z) const
    {
        transformInsertPoint(insert, block, x, y, z, x, y, z);
    }
    // Equal x and y scales turn and scale circles into circles; any other scale (a mirror
    // too) distorts them, so they are filed as transformed point lists instead.
    bool uniform() const { return insert.sx == insert.sy; }
    // The absolute value keeps radii positive; the sign of the scale goes into turnDeg() instead.
    double scale() const { return std::fabs(insert.sx); }
    // A negative uniform scale is a half turn on top of the insert's own rotation.
    double turnDeg() const { return insert.angle + (insert.sx < 0.0 ? 180.0 : 0.0); }

    DxfPolylineStruct placedPolyline(const QVector<QVector3D> &points) const
    {
        DxfPolylineStruct polyline;
        // Flags and bulges are 0: the points are joined by straight segments, and a full circle
        // already ends on a copy of its first point.
        polyline.data = DL_PolylineData(points.size(), 0, 0, 0);
        for (const QVector3D &p : points) {
            double x = p.x(), y = p.y(), z = p.z();
            place(x, y, z);
            polyline.vertices.append(DL_VertexData(x, y, z, 0.0));
        }
        return polyline;
    }

    DxfGeometry operator()(std::monostate) const { return std::monostate{}; }
    DxfGeometry operator()(DL_LineData line) const
    {
        place(line.x1, line.y1, line.z1);
        place(line.x2, line.y2, line.z2);
        return line;
    }
    DxfGeometry operator()(DL_ArcData arc) const
    {
        if (!uniform())
            return placedPolyline(tessellateArc(arc, kArcStepDeg));
        place(arc.cx, arc.cy, arc.cz);
        arc.radius *= scale();
        // Both ends turn by the same amount, so the sweep is kept. With scales -2 and angle 30, an
        // arc from 0 to 90 of radius 1 becomes 210 to 300 with radius 2; angles may pass 360.
        arc.angle1 += turnDeg();
        arc.angle2 += turnDeg();
        return arc;
    }
    DxfGeometry operator()(DL_CircleData circle) const
    {
        if (!uniform())
            return placedPolyline(tessellateCircle(circle, kCircleStepDeg));
        place(circle.cx, circle.cy, circle.cz);
        circle.radius *= scale();
        return circle;
    }
    DxfGeometry operator()(DL_EllipseData ellipse) const
    {
        if (!uniform())
            return placedPolyline(tessellateEllipse(ellipse, kArcStepDeg));
        place(ellipse.cx, ellipse.cy, ellipse.cz);
        // The major axis is a direction: scaled and turned, not moved.
        const double a = insert.angle * kPi / 180.0;
        // A negative scale flips the axis, which is the half turn itself, so turnDeg() is not
        // used. Both products need the old mx and my, hence the temporaries. The axis ratio and
        // the parameters are relative to this axis and stay valid.
        const double mx = insert.sx * (ellipse.mx * std::cos(a) - ellipse.my * std::sin(a));
        const double my = insert.sx * (ellipse.mx * std::sin(a) + ellipse.my * std::cos(a));
        ellipse.mx = mx;
        ellipse.my = my;
        ellipse.mz *= insert.sz;
        return ellipse;
    }
    DxfGeometry operator()(DxfSplineStruct spline) const
    {
        // Moving the control points moves the whole curve, because splines follow affine maps; the
        // knots stay as they are.
        for (DL_ControlPointData &p : spline.controlPoints)
            place(p.x, p.y, p.z);
        for (DL_FitPointData &p : spline.fitPoints)
            place(p.x, p.y, p.z);
        return spline;
    }
    DxfGeometry operator()(DxfPolylineStruct polyline) const
    {
        for (DL_VertexData &v : polyline.vertices)
            place(v.x, v.y, v.z);
        return polyline;
    }
    DxfGeometry operator()(const DL_InsertData &nested) const { return nested; }
    DxfGeometry operator()(DL_TraceData trace) const
    {
        for (int i = 0; i < 4; ++i)
            place(trace.x[i], trace.y[i], trace.z[i]);
        return trace;
    }
};

} // namespace

void MyDxfHandler::fileInsertCopy(const DxfEntityStruct &entity, const DL_InsertData &insert,
                                  const DxfBlockStruct &block)
{
    // The copy goes to the current layer, not the one the entity was stored with. A new geometry
    // type needs an overload in InsertPlacement, or the visit does not compile.
    addEntity({currentLayer, std::visit(InsertPlacement{insert, block}, entity.geometry)});
}

void visitDxfEntity(const DxfEntityStruct &entity)
{
    std::visit([](const auto &) {}, entity.geometry);
}
