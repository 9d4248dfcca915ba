#pragma once
// One entry of a machining file set (#334): a record of a record-list parameter.
#include <QDataStream>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

struct SEQUENCETEMPLATE {
    bool selected = false;
    QString programPath;
    qint32 startLine = 0;
    qint32 endLine = -1;                    // -1: to the end of the program
    double initialPosition[6] = {};         // X..C, mm or degrees
    double rotationAngle = 0.0;             // degrees
    double rotationCentreX = 0.0;           // mm
    double rotationCentreY = 0.0;           // mm
    qint32 toolPathType = 0;                // option index into "未知<<三轴浮雕<<四轴刀路"
    double minCoordinate[3] = {};           // X, Y, Z, mm
    double maxCoordinate[3] = {};           // X, Y, Z, mm

    // A record whose every field is zero, false or empty; what an unconvertible value reads as.
    static SEQUENCETEMPLATE zeroed();

    bool operator==(const SEQUENCETEMPLATE &o) const;
    bool operator!=(const SEQUENCETEMPLATE &o) const { return !(*this == o); }
};
Q_DECLARE_METATYPE(SEQUENCETEMPLATE)

QDataStream &operator<<(QDataStream &out, const SEQUENCETEMPLATE &record);
QDataStream &operator>>(QDataStream &in, SEQUENCETEMPLATE &record);

// Field index mod 20 of record index / 20 of a SEQUENCETEMPLATE list, in the field's own
// type (bool, text, int or double); invalid when the index is outside the list.
QVariant sequenceTemplateField(const QVector<QVariant> &items, int index);
// The record held by a QVariant, or the all-zero record when it holds none.
SEQUENCETEMPLATE sequenceTemplateOf(const QVariant &value);
