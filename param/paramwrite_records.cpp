/*
 * Stores one value into one field of a record, chosen by a flat field number. The three public
 * setters map ranges of numbers to members or array elements and convert the QVariant to the
 * member's type. They change the record passed in and nothing else, so the caller puts it back
 * into the table. A value that does not convert becomes zero, false or empty text, as QVariant's
 * conversions do.
 */
#include "param/paramwrite_records.h"

#include "param/constants.h"
#include "param/parseblock.h"

namespace {

// Layout of the part record: transforms from field 3 to 29 in groups of 3, four colour fields from
// 30 to 33, then axis links from 34 in groups of 4. The last field of the record is the
// transparent flag.
constexpr int kFirstTransformField = 3;
constexpr int kFieldsPerTransform = 3;
constexpr int kFirstColourField = 30;
constexpr int kFirstAxisLinkField = 34;
constexpr int kFieldsPerAxisLink = 4;

// Part is the position inside one group of three, so the default case is part 2.
void setTransformField(MachineModelTransform &t, int part, const QVariant &value)
{
    switch (part) {
    case 0: t.mode = value.toInt(); break;
    case 1: t.value = value.toDouble(); break;
    default: t.expression = value.toString(); break;
    }
}

void setAxisLinkField(MachineModelAxisLink &l, int part, const QVariant &value)
{
    switch (part) {
    case 0: l.enabled = value.toBool(); break;
    case 1: l.mode = value.toInt(); break;
    case 2: l.option = value.toInt(); break;
    default: l.expression = value.toString(); break;
    }
}

// Integer fields of the parsed block between 46 and 123, by index; nullptr where the
// field is not an integer.
qint32 *blockIntField(PARSEBLOCK &b, int i)
{
    // The gaps in this list, such as 54 to 59 and 64, are real fields that blockRealField covers.
    // A number must appear in one of the two maps only, because the integer map is asked first.
    switch (i) {
    case 46: return &b.blockProgram;
    case 47: return &b.readProgram;
    case 48: return &b.repeatLimit;
    case 49: return &b.repeatCount;
    case 50: return &b.line;
    case 51: return &b.position;
    case 52: return &b.fileLine;
    case 53: return &b.workOffsetIndex;
    case 60: return &b.plane;
    case 61: return &b.lengthCompNumber;
    case 62: return &b.lengthCompCode;
    case 63: return &b.radiusCompNumber;
    case 65: return &b.radiusCompType;
    case 80: return &b.displayLine;
    case 81: return &b.displayPosition;
    case 82: return &b.outputMask;
    case 83: return &b.outputBits;
    case 121: return &b.mainPosition;
    case 122: return &b.mainLine;
    default: return nullptr;
    }
}

// Returns a pointer into the block itself, valid as long as the block, or nullptr when the field
// is not a real one.
double *blockRealField(PARSEBLOCK &b, int i)
{
    if (i >= 54 && i < 60) return &b.blockPosition[i - 54];
    if (i == 64) return &b.toolDiameter;
    if (i == 66 || i == 67) return &b.compPlaneOffset[i - 66];
    if (i >= 68 && i < 74) return &b.rotationVector[i - 68];
    if (i >= 74 && i < 80) return &b.localShift[i - 74];
    if (i == 84) return &b.spindleSpeed;
    if (i == 123) return &b.feedRate;
    if (i >= 124 && i < 130) return &b.axisOffset[i - 124];
    return nullptr;
}

} // namespace

// Single fields return from the switch; the rest are runs of array elements. Field 15 is
// minCoordinate[1], as 15 - 14 is 1. A number outside 0..19 changes nothing.
void setSequenceTemplateField(SEQUENCETEMPLATE &r, int field, const QVariant &value)
{
    switch (field) {
    case 0: r.selected = value.toBool(); return;
    case 1: r.programPath = value.toString(); return;
    case 2: r.startLine = value.toInt(); return;
    case 3: r.endLine = value.toInt(); return;
    case 10: r.rotationAngle = value.toDouble(); return;
    case 11: r.rotationCentreX = value.toDouble(); return;
    case 12: r.rotationCentreY = value.toDouble(); return;
    case 13: r.toolPathType = value.toInt(); return;
    }
    if (field >= 4 && field <= 9)
        r.initialPosition[field - 4] = value.toDouble();
    else if (field >= 14 && field <= 16)
        r.minCoordinate[field - 14] = value.toDouble();
    else if (field >= 17 && field <= 19)
        r.maxCoordinate[field - 17] = value.toDouble();
}

void setMachineModelPartField(MACHINEMODELPART &r, int field, const QVariant &value)
{
    if (field == 0)
        r.name = value.toString();
    else if (field == 1)
        r.visible = value.toBool();
    else if (field == 2)
        r.modelFile = value.toString();
    else if (field < kFirstColourField) {
        // Field 17 has offset 14, so it is transform 4, part 2: the expression.
        const int offset = field - kFirstTransformField;
        setTransformField(r.transform[offset / kFieldsPerTransform], offset % kFieldsPerTransform, value);
    } else if (field == kFirstColourField)
        r.colourRed = value.toInt();
    else if (field == kFirstColourField + 1)
        r.colourGreen = value.toInt();
    else if (field == kFirstColourField + 2)
        r.colourBlue = value.toInt();
    else if (field == kFirstColourField + 3)
        r.brightness = value.toInt();
    else if (field < kMachineModelPartFieldCount - 1) {
        // Field 39 has offset 5, so it is axis link 1, part 1: the mode.
        const int offset = field - kFirstAxisLinkField;
        setAxisLinkField(r.axisLinks[offset / kFieldsPerAxisLink], offset % kFieldsPerAxisLink, value);
    } else if (field == kMachineModelPartFieldCount - 1)
        r.transparent = value.toBool();
}

// The two word arrays differ: fields 24 to 45 take the value as given, while fields 99 to 120 are
// forced to a double, so text that is not a number is stored there as 0.
void setParseBlockField(PARSEBLOCK &b, int i, const QVariant &value)
{
    if (i < 0 || i >= kParseListLinkField0)
        return;
    // The ranges follow each other without gaps: 13 G codes, 11 M codes, 22 words. Field 20 is
    // mCodes[7].
    if (i < 13)
        b.gCodesBefore[i] = value.toInt();
    else if (i < 24)
        b.mCodes[i - 13] = value.toInt();
    else if (i < 46)
        b.wordsBefore[i - 24] = value;
    else if (i == 85)
        b.subFile = value.toBool();
    else if (i >= 86 && i < 99)
        b.gCodes[i - 86] = value.toInt();
    else if (i >= 99 && i < 121)
        b.words[i - 99] = QVariant(value.toDouble());
    else if (qint32 *n = blockIntField(b, i))
        *n = value.toInt();
    else if (double *x = blockRealField(b, i))
        *x = value.toDouble();
}
