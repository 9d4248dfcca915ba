#pragma once
// The 3D view state that the environment file, the backups and *.env carry: pan, camera
// distance, origin and rotation, ten single-precision values written as 64-bit doubles.
#include <QDataStream>
#include <QQuaternion>
#include <QVector2D>
#include <QVector3D>

struct ViewStateBlock {
    QVector2D viewPan;
    float viewDistance = 0.0f;  // negative: the camera looks down its z axis
    QVector3D viewOrigin;
    QQuaternion viewRotation;
};

constexpr int kViewStateBytes = 80;

// Order: pan x, y, distance, origin x, y, z, rotation scalar, x, y, z.
void writeViewState(QDataStream &out, const ViewStateBlock &view);
// False when the stream did not hold the whole block; `view` is then unchanged.
bool readViewState(QDataStream &in, ViewStateBlock *view);

// The view state of the machine interpreter `machineSystem`, which the 3D view reads.
ViewStateBlock machineViewState();
void setMachineViewState(const ViewStateBlock &view);
