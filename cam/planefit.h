#pragma once
// A plane fitted to measured 3D points, a circle fitted to their projection into it, and the
// plane's normal as two named angles for a nominal axis direction.
#include <QString>
#include <QVector3D>
#include <QVector>

struct PlaneFitSample {
    double angle = 0.0;  // NaN when the sample carries no angle
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

struct PlaneFitSummary {
    QVector3D normal;        // unit normal, sign chosen per nominal axis
    QVector3D centre;        // centre of the fitted circle, in space
    double radius = 0.0;
    QVector3D axisPoint;     // centre moved along the normal to the points' mean height
    double angle1 = 0.0;     // radians
    double angle2 = 0.0;     // radians
    double planeResidual = 0.0;
    double circleResidual = 0.0;
    double angleSpread = 0.0;  // largest minus smallest finite angle; NaN with fewer than two
    bool flag = false;         // angleSpread < 60 or planeResidual < 0.002
};

struct PlaneFitResult : PlaneFitSummary {
    QString angle1Name;
    QString angle2Name;
    qint32 axis = 0;  // 0 X, 1 Y, 2 Z
};

// Fewer than three samples give the cleared record with the axis code alone.
PlaneFitResult fitPlane(const QVector<PlaneFitSample> &samples, int axis);
PlaneFitResult fitPlanePoints(const QVector<QVector3D> &points, int axis);
PlaneFitSummary fitAxisX(const QVector<PlaneFitSample> &samples);
PlaneFitSummary fitAxisY(const QVector<PlaneFitSample> &samples);
PlaneFitSummary fitAxisZ(const QVector<PlaneFitSample> &samples);
PlaneFitSummary fitAxisX(const QVector<QVector3D> &points);
PlaneFitSummary fitAxisY(const QVector<QVector3D> &points);
PlaneFitSummary fitAxisZ(const QVector<QVector3D> &points);
