#pragma once
// The DXF entity store: dxflib reports a drawing's entities to the handler, which files the
// drawable ones per layer, keeps block definitions and expands inserts into plain entities.
// It also holds the result lists of the DXF built-ins. GUI thread only, no lock.
#include "cam/dxfrecords.h"

#include <dxflib/dl_creationadapter.h>

#include <QMap>
#include <QStringList>
#include <memory>

class MyDxfHandler : public DL_CreationAdapter {
public:
    MyDxfHandler() = default;

    void addLayer(const DL_LayerData &data) override;
    void addBlock(const DL_BlockData &data) override;
    void endBlock() override;
    void addLine(const DL_LineData &data) override;
    void addArc(const DL_ArcData &data) override;
    void addCircle(const DL_CircleData &data) override;
    void addEllipse(const DL_EllipseData &data) override;
    void addPolyline(const DL_PolylineData &data) override;
    void addVertex(const DL_VertexData &data) override;
    void addSpline(const DL_SplineData &data) override;
    void addControlPoint(const DL_ControlPointData &data) override;
    void addFitPoint(const DL_FitPointData &data) override;
    void addKnot(const DL_KnotData &data) override;
    void addInsert(const DL_InsertData &data) override;
    void addTrace(const DL_TraceData &data) override;
    void add3dFace(const DL_3dFaceData &data) override;
    void addSolid(const DL_SolidData &data) override;
    void endEntity() override;

    void addEntity(const DxfEntityStruct &entity);
    // Store the pending spline or polyline, if any, under the layer it began on.
    void finishSpline();
    void finishPolyline();
    void expandInsert(const DL_InsertData &insert);
    // Empties the store for a new drawing; keeps currentLayer and the result lists.
    void clear();

    QString currentLayer;
    QStringList layerNames;
    QMap<QString, QVector<DxfEntityStruct>> layers;
    QMap<QString, DxfBlockStruct> blocks;
    QVector<DrillHoleStruct> drillHoles;
    QVector<ContourStruct> openContours;
    QVector<ContourStruct> closedContours;
    QVector<QVector<QVector<QVector3D>>> closedContourIslands;  // per closed contour, by index
    bool inBlock = false;
    QString currentBlockName;
    DxfBlockStruct currentBlock;
    std::unique_ptr<DxfSplineStruct> pendingSpline;
    QString pendingSplineLayer;
    std::unique_ptr<DxfPolylineStruct> pendingPolyline;
    QString pendingPolylineLayer;

private:
    void file(DxfGeometry geometry, const QString &layer);
    void fileInsertCopy(const DxfEntityStruct &entity, const DL_InsertData &insert,
                        const DxfBlockStruct &block);
};

// One block point placed by an insert: moved to the base point, scaled, turned, moved to the
// insertion point.
void transformInsertPoint(const DL_InsertData &insert, const DxfBlockStruct &block, double x,
                          double y, double z, double &outX, double &outY, double &outZ);

// A visit of one entity that changes nothing.
void visitDxfEntity(const DxfEntityStruct &entity);

// Names of layers, blocks and inserts are GBK bytes in the drawings this program reads.
QString decodeDxfName(const std::string &name);

// The process-wide handler; the shell defines it among the process objects.
extern MyDxfHandler dxfHandler;
