/*
 * Builds, compares and streams model part records and reads single fields of them through a flat
 * index. One field order runs through the code: the output operator, the input operator and the
 * index layout all follow it, so a new field has to be placed in all three as well as in the
 * comparison. Values arrive as QVariants, and machineModelPartOf turns each into a record before a
 * field is picked.
 */
#include "param/machinemodelpart.h"

#include "param/constants.h"
#include "param/recordmetatypes.h"

// Field layout of the flat index.
constexpr int kFirstTransformField = 3;
constexpr int kFieldsPerTransform = 3;
// The offsets build on each other: 3 leading fields, then 9 transforms of 3 reach 30; 4 colour
// fields reach 34; 6 axis links of 4 reach 58, the last of the 59 fields.
constexpr int kFirstColourField = 30;
constexpr int kFirstAxisLinkField = 34;
constexpr int kFieldsPerAxisLink = 4;
constexpr int kTransparentField = 58;

MACHINEMODELPART::MACHINEMODELPART()
{
    for (int c = 0; c < 3; ++c)
        transform[c].value = 1.0;  // unit scale
}

// Starts from a default record and clears just the members whose defaults are not zero. A new
// member with a non-zero default must be cleared here too.
MACHINEMODELPART MACHINEMODELPART::zeroed()
{
    MACHINEMODELPART record;
    record.visible = false;
    for (MachineModelTransform &t : record.transform)
        t.value = 0.0;
    record.colourRed = record.colourGreen = record.colourBlue = 0;
    record.brightness = 0;
    return record;
}

// Doubles are compared exactly, so the smallest difference in a transform value makes two records
// unequal.
bool MACHINEMODELPART::operator==(const MACHINEMODELPART &o) const
{
    if (name != o.name || visible != o.visible || modelFile != o.modelFile
        || colourRed != o.colourRed || colourGreen != o.colourGreen
        || colourBlue != o.colourBlue || brightness != o.brightness
        || transparent != o.transparent)
        return false;
    for (int c = 0; c < kMachineModelTransformCount; ++c) {
        const MachineModelTransform &a = transform[c], &b = o.transform[c];
        if (a.mode != b.mode || a.value != b.value || a.expression != b.expression)
            return false;
    }
    for (int k = 0; k < kMachineModelAxisLinkCount; ++k) {
        const MachineModelAxisLink &a = axisLinks[k], &b = o.axisLinks[k];
        if (a.enabled != b.enabled || a.mode != b.mode || a.option != b.option
            || a.expression != b.expression)
            return false;
    }
    return true;
}

// Neither a version nor array lengths are written, so changing a member's type or an array size
// changes the format. The width of the doubles follows the settings of the caller's stream.
QDataStream &operator<<(QDataStream &out, const MACHINEMODELPART &r)
{
    out << r.name << r.visible << r.modelFile;
    for (const MachineModelTransform &t : r.transform)
        out << t.mode << t.value << t.expression;
    out << r.colourRed << r.colourGreen << r.colourBlue << r.brightness;
    for (const MachineModelAxisLink &l : r.axisLinks)
        out << l.enabled << l.mode << l.option << l.expression;
    out << r.transparent;
    return out;
}

// A read error is left in the stream's status for the caller to examine; the record may then be
// only partly filled.
QDataStream &operator>>(QDataStream &in, MACHINEMODELPART &r)
{
    in >> r.name >> r.visible >> r.modelFile;
    for (MachineModelTransform &t : r.transform)
        in >> t.mode >> t.value >> t.expression;
    in >> r.colourRed >> r.colourGreen >> r.colourBlue >> r.brightness;
    for (MachineModelAxisLink &l : r.axisLinks)
        in >> l.enabled >> l.mode >> l.option >> l.expression;
    in >> r.transparent;
    return in;
}

MACHINEMODELPART machineModelPartOf(const QVariant &value)
{
    const int id = machineModelPartTypeId();
    if (value.userType() == id)
        return *static_cast<const MACHINEMODELPART *>(value.constData());
    // convert() changes the variant it is called on, so it works on a copy and the caller's value
    // stays as it was.
    QVariant copy = value;
    if (copy.convert(id))
        return copy.value<MACHINEMODELPART>();
    return MACHINEMODELPART::zeroed();
}

static QVariant transformField(const MACHINEMODELPART &r, int offset)
{
    const MachineModelTransform &t = r.transform[offset / kFieldsPerTransform];
    switch (offset % kFieldsPerTransform) {
    case 0: return t.mode;
    case 1: return t.value;
    default: return t.expression;
    }
}

static QVariant axisLinkField(const MACHINEMODELPART &r, int offset)
{
    const MachineModelAxisLink &l = r.axisLinks[offset / kFieldsPerAxisLink];
    switch (offset % kFieldsPerAxisLink) {
    case 0: return l.enabled;
    case 1: return l.mode;
    case 2: return l.option;
    default: return l.expression;
    }
}

QVariant machineModelPartField(const QVector<QVariant> &items, int index)
{
    const int fields = kMachineModelPartFieldCount;
    // The sign is tested first because integer division truncates towards zero: -5 / 59 is 0 and
    // would pass as record 0.
    if (index < 0 || index / fields >= items.size())
        return QVariant();
    const MACHINEMODELPART r = machineModelPartOf(items.at(index / fields));
    // Index 130 is record 2, field 12. That is transform offset 9, so transform 3, component 0:
    // the mode of translation X.
    const int field = index % fields;
    if (field == 0)
        return r.name;
    if (field == 1)
        return r.visible;
    if (field == 2)
        return r.modelFile;
    // The tests run upwards through the layout, so each needs only its upper bound; reordering
    // them would send fields to the wrong helper.
    if (field < kFirstColourField)
        return transformField(r, field - kFirstTransformField);
    if (field == kFirstColourField)
        return r.colourRed;
    if (field == kFirstColourField + 1)
        return r.colourGreen;
    if (field == kFirstColourField + 2)
        return r.colourBlue;
    if (field == kFirstColourField + 3)
        return r.brightness;
    if (field < kTransparentField)
        return axisLinkField(r, field - kFirstAxisLinkField);
    return r.transparent;
}
