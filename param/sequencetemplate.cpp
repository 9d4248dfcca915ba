/*
 * Compares and streams machining file records, and presents a list of them as one flat run of
 * fields. A flat index is split into a record and a field number, the record is unpacked from its
 * QVariant, and the field is picked in the same order in which the stream operators write it.
 */
#include "param/sequencetemplate.h"

#include "param/constants.h"
#include "param/recordmetatypes.h"

#include <algorithm>

SEQUENCETEMPLATE SEQUENCETEMPLATE::zeroed()
{
    SEQUENCETEMPLATE record;
    // The only member whose default is not already zero, false or empty.
    record.endLine = 0;
    return record;
}

bool SEQUENCETEMPLATE::operator==(const SEQUENCETEMPLATE &o) const
{
    // Doubles are compared exactly, so a record containing NaN differs even from its own copy.
    return selected == o.selected && programPath == o.programPath && startLine == o.startLine
           && endLine == o.endLine
           && std::equal(initialPosition, initialPosition + 6, o.initialPosition)
           && rotationAngle == o.rotationAngle && rotationCentreX == o.rotationCentreX
           && rotationCentreY == o.rotationCentreY && toolPathType == o.toolPathType
           && std::equal(minCoordinate, minCoordinate + 3, o.minCoordinate)
           && std::equal(maxCoordinate, maxCoordinate + 3, o.maxCoordinate);
}

QDataStream &operator<<(QDataStream &out, const SEQUENCETEMPLATE &r)
{
    // The order and the member types are the stored format; operator>> has to mirror any change
    // here.
    out << r.selected << r.programPath << r.startLine << r.endLine;
    for (double x : r.initialPosition)
        out << x;
    out << r.rotationAngle << r.rotationCentreX << r.rotationCentreY << r.toolPathType;
    for (double x : r.minCoordinate)
        out << x;
    for (double x : r.maxCoordinate)
        out << x;
    return out;
}

QDataStream &operator>>(QDataStream &in, SEQUENCETEMPLATE &r)
{
    in >> r.selected >> r.programPath >> r.startLine >> r.endLine;
    for (double &x : r.initialPosition)
        in >> x;
    in >> r.rotationAngle >> r.rotationCentreX >> r.rotationCentreY >> r.toolPathType;
    for (double &x : r.minCoordinate)
        in >> x;
    for (double &x : r.maxCoordinate)
        in >> x;
    return in;
}

SEQUENCETEMPLATE sequenceTemplateOf(const QVariant &value)
{
    const int id = sequenceTemplateTypeId();
    if (value.userType() == id)
        return *static_cast<const SEQUENCETEMPLATE *>(value.constData());
    // convert() changes the variant in place, so it works on a copy; the exact type above avoids
    // that.
    QVariant copy = value;
    if (copy.convert(id))
        return copy.value<SEQUENCETEMPLATE>();
    return SEQUENCETEMPLATE::zeroed();
}

QVariant sequenceTemplateField(const QVector<QVariant> &items, int index)
{
    const int fields = kSequenceTemplateFieldCount;
    // The negative test is needed because division truncates toward zero: -1 / 20 is 0 and would
    // pass as the first record.
    if (index < 0 || index / fields >= items.size())
        return QVariant();
    // An item in range that cannot be converted yields zero fields, not an invalid QVariant. Index
    // 47 means record 2, field 7, which is initialPosition[3].
    const SEQUENCETEMPLATE r = sequenceTemplateOf(items.at(index / fields));
    const int field = index % fields;
    if (field == 0)
        return r.selected;
    if (field == 1)
        return r.programPath;
    if (field == 2)
        return r.startLine;
    if (field == 3)
        return r.endLine;
    if (field <= 9)
        return r.initialPosition[field - 4];
    if (field == 10)
        return r.rotationAngle;
    if (field == 11)
        return r.rotationCentreX;
    if (field == 12)
        return r.rotationCentreY;
    if (field == 13)
        return r.toolPathType;
    if (field <= 16)
        return r.minCoordinate[field - 14];
    return r.maxCoordinate[field - 17];
}
