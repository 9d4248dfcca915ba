#pragma once
// One part of the machine model, a record of a record-list parameter drawn by the 3D view.
#include <QDataStream>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

// One placement component; the view evaluates `expression`, `mode` and `value` are kept.
struct MachineModelTransform {
    qint32 mode = 0;
    double value = 0.0;
    QString expression;
};

// A link of the part to one machine axis.
struct MachineModelAxisLink {
    bool enabled = false;
    qint32 mode = 0;
    qint32 option = 0;
    QString expression;
};

constexpr int kMachineModelTransformCount = 9;  // scale X Y Z, translation X Y Z, rotation Z X Z
constexpr int kMachineModelAxisLinkCount = 6;   // X Y Z A B C

struct MACHINEMODELPART {
    QString name;
    bool visible = true;
    QString modelFile;  // STL or FBX; empty: not loaded
    MachineModelTransform transform[kMachineModelTransformCount];
    qint32 colourRed = 255;    // 0..255
    qint32 colourGreen = 255;
    qint32 colourBlue = 255;
    qint32 brightness = 100;   // colour scale x / 50
    MachineModelAxisLink axisLinks[kMachineModelAxisLinkCount];
    bool transparent = false;

    MACHINEMODELPART();
    // A record whose every field is zero, false or empty; what an unconvertible value reads as.
    static MACHINEMODELPART zeroed();

    bool operator==(const MACHINEMODELPART &o) const;
    bool operator!=(const MACHINEMODELPART &o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(MACHINEMODELPART)

QDataStream &operator<<(QDataStream &out, const MACHINEMODELPART &record);
QDataStream &operator>>(QDataStream &in, MACHINEMODELPART &record);

// Field index mod 59 of record index / 59 of a MACHINEMODELPART list, in the field's own
// type; invalid when the index is outside the list.
QVariant machineModelPartField(const QVector<QVariant> &items, int index);
// The record held by a QVariant, or the all-zero record when it holds none.
MACHINEMODELPART machineModelPartOf(const QVariant &value);
