#pragma once
// A dxflib handler that describes a drawing straight into the parameter table: every entity
// as a line of the entity log #6000, one group per block #(6000 + k) with one item per entity,
// one group per contour #(6500 + j) with one item per point, one machining-file-set record per
// block, and preview lines. Group numbers are bounded (blocks 1-499, contours 0-549) so the
// groups never reach each other or the parameters after #7049; past a bound an entity is only
// logged. GUI thread only.
#include <dxflib/dl_creationadapter.h>

#include <QString>
#include <QVector3D>
#include <QVector>

class DXF_CreationClass : public DL_CreationAdapter {
public:
    // Empties #6000, the machining file set and the view's tool path.
    DXF_CreationClass();

    void addLayer(const DL_LayerData &data) override;
    void addBlock(const DL_BlockData &data) override;
    void endBlock() override;
    void addPoint(const DL_PointData &data) override;
    void addLine(const DL_LineData &data) override;
    void addArc(const DL_ArcData &data) override;
    void addCircle(const DL_CircleData &data) override;
    void addPolyline(const DL_PolylineData &data) override;
    void addVertex(const DL_VertexData &data) override;
    void addSpline(const DL_SplineData &data) override;
    void addControlPoint(const DL_ControlPointData &data) override;
    void addFitPoint(const DL_FitPointData &data) override;
    void addKnot(const DL_KnotData &data) override;
    void addInsert(const DL_InsertData &data) override;
    void add3dFace(const DL_3dFaceData &data) override;
    void endEntity() override;
    void endSequence() override {}

    // Layer, colour, width and line type of the entity being read.
    QString describeAttributes();
    // The pending spline sampled at u = i / 200, i = 0 .. 200; none when it is malformed.
    QVector<QVector3D> evaluateSpline() const;

    static double vectorAngle(double dx, double dy);
    static DL_ArcData bulgeToArc(double x1, double y1, double x2, double y2, double z,
                                 double bulge);

    enum PendingKind { kPendingNothing = 0, kPendingPolyline = 1, kPendingSpline = 2 };

    int blockCount = 0;
    int blockEntityCount = 0;
    int contourCount = 0;
    double blockBase[3] = {0.0, 0.0, 0.0};
    QString blockName;
    int pendingKind = kPendingNothing;
    int polylineFlags = 0;
    QVector<DL_VertexData> polylineVertices;
    unsigned splineDegree = 0;
    unsigned splineKnotCount = 0;
    unsigned splineControlCount = 0;
    QVector<QVector3D> splineControlPoints;
    QVector<double> splineKnots;
    QVector<QVector3D> splinePoints;

private:
    void logEntry(const QString &title);
    int blockGroup();
    int describeEntity(const QString &title, int kind);
    void describePoints(int group, const QVector<QVector3D> &points, bool lineEnds);
    void drawContour(const QVector<QVector3D> &points);
    void previewLine(const QVector3D &from, const QVector3D &to, const QVector3D &fromColour,
                     const QVector3D &toColour);
    QVector3D relative(double x, double y, double z) const;
    void finishPolyline();
    void finishSpline();
    void warnGroupLimit();

    int pendingBlockItem = -1;   // the pending entity's item in its block group
    int pendingBlockGroup = -1;
    int pendingContourGroup = -1;
    bool groupLimitWarned = false;
};
