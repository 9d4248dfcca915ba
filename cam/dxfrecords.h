#pragma once
// The records of the DXF entity store and of the results computed from it.
#include <dxflib/dl_entities.h>

#include <QString>
#include <QVector3D>
#include <QVector>
#include <string>
#include <variant>

struct DxfSplineStruct {
    DL_SplineData data{0, 0, 0, 0, 0};
    QVector<DL_ControlPointData> controlPoints;
    QVector<double> knots;
    QVector<DL_FitPointData> fitPoints;
};

// Bit 1 of data.flags marks a closed polyline; each vertex's bulge shapes the step to the next.
struct DxfPolylineStruct {
    DL_PolylineData data{0, 0, 0, 0};
    QVector<DL_VertexData> vertices;
};

// Alternative indexes of DxfEntityStruct::geometry, in the variant's order.
enum DxfGeometryKind {
    kDxfEmpty = 0,
    kDxfLine,
    kDxfArc,
    kDxfCircle,
    kDxfEllipse,
    kDxfSpline,
    kDxfPolyline,
    kDxfInsert,
    kDxfTrace,  // also solids and 3D faces, which share its layout
};

using DxfGeometry = std::variant<std::monostate, DL_LineData, DL_ArcData, DL_CircleData,
                                 DL_EllipseData, DxfSplineStruct, DxfPolylineStruct,
                                 DL_InsertData, DL_TraceData>;

struct DxfEntityStruct {
    QString layer;
    DxfGeometry geometry;
};

struct DxfBlockStruct {
    std::string name = "default";  // the 8-bit name as read
    int flags = 0;
    double baseX = 0.0;
    double baseY = 0.0;
    double baseZ = 0.0;
    QVector<DxfEntityStruct> entities;
};

struct DrillHoleStruct {
    QVector3D center;
    double radius = 0.0;
    QVector<QVector3D> outline;  // every 5 degrees, first point repeated at the end
    int index = 0;
};

struct ContourStruct {
    QVector<QVector3D> endPoints;  // first and last point once ordered
    QVector<QVector3D> points;
    int index = 0;
};
