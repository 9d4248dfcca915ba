/*
 * Turns a flat index into one field of a segment held in a QVariant. The entry point rejects bad
 * indexes and the two links, takes the record in place or by conversion, and sends indexes below
 * the links to the block mapping and the others to the segment mapping. Both mappings test
 * ascending ranges, so the order of the tests matters, and a field inserted in the middle
 * renumbers those after it.
 */
#include "param/parselistfield.h"

#include "param/constants.h"
#include "param/recordmetatypes.h"
#include "param/parselist.h"

// The block's fields, indexes 0..129.
static QVariant blockField(const PARSEBLOCK &b, int i)
{
    if (i < 13) return b.gCodesBefore[i];
    if (i < 24) return b.mCodes[i - 13];
    if (i < 46) return b.wordsBefore[i - 24];
    switch (i) {
    case 46: return b.blockProgram;
    case 47: return b.readProgram;
    case 48: return b.repeatLimit;
    case 49: return b.repeatCount;
    case 50: return b.line;
    case 51: return b.position;
    case 52: return b.fileLine;
    case 53: return b.workOffsetIndex;
    }
    if (i < 60) return b.blockPosition[i - 54];
    switch (i) {
    case 60: return b.plane;
    case 61: return b.lengthCompNumber;
    case 62: return b.lengthCompCode;
    case 63: return b.radiusCompNumber;
    case 64: return b.toolDiameter;
    case 65: return b.radiusCompType;
    case 66: case 67: return b.compPlaneOffset[i - 66];
    }
    if (i < 74) return b.rotationVector[i - 68];
    if (i < 80) return b.localShift[i - 74];
    switch (i) {
    case 80: return b.displayLine;
    case 81: return b.displayPosition;
    case 82: return b.outputMask;
    case 83: return b.outputBits;
    case 84: return b.spindleSpeed;
    case 85: return b.subFile;
    }
    if (i < 99) return b.gCodes[i - 86];
    if (i < 121) return b.words[i - 99];
    if (i == 121) return b.mainPosition;
    if (i == 122) return b.mainLine;
    if (i == 123) return b.feedRate;
    // Only 124 to 129 may arrive here; the caller's range check keeps larger indexes from running
    // past the array.
    return b.axisOffset[i - 124];
}

// The segment's own fields, indexes 132..184.
static QVariant segmentField(const PARSELIST &s, int i)
{
    if (i == 132) return s.segmentType;
    if (i == 133) return s.subtype;
    if (i < 140) return s.axisDelta[i - 134];
    if (i < 146) return s.startPosition[i - 140];
    const double planning[] = {s.givenVelocity, s.feed, s.acceleration, s.jerk,
                               s.junctionAcceleration, s.entryVelocity, s.exitVelocity,
                               s.length, s.decelDistance, s.cornerAngle};
    if (i < 156) return planning[i - 146];
    if (i == 156) return s.profileKind;
    if (i < 163) return s.startDirection[i - 157];
    if (i < 169) return s.endDirection[i - 163];
    if (i < 175) return bool(s.axisDirection[i - 169]);
    // The three pairs are laid end to end: index 178 is periods[3], which is n2[1], the
    // deceleration side.
    const qint32 periods[] = {s.n1[0], s.n1[1], s.n2[0], s.n2[1], s.k[0], s.k[1]};
    if (i < 181) return periods[i - 175];
    if (i == 181) return s.ready.get();
    if (i == 182) return s.sent.get();
    if (i == 183) return s.displayed.get();
    return s.id;
}

QVariant parseListField(const QVariant &segment, int index)
{
    if (index < 0 || index >= kParseListFieldCount || index == kParseListLinkField0
        || index == kParseListLinkField1)
        return QVariant();
    const int id = parseListTypeId();
    // The usual case reads the record where it lies, which saves copying a whole segment for a
    // single field.
    if (segment.userType() == id) {
        const PARSELIST &s = *static_cast<const PARSELIST *>(segment.constData());
        return index < kParseListLinkField0 ? blockField(s.block, index) : segmentField(s, index);
    }
    // convert changes the variant it is called on, hence the copy. If it fails, a default record
    // is read, whose numbers are 0 and whose word values are invalid.
    QVariant copy = segment;
    const PARSELIST s = copy.convert(id) ? copy.value<PARSELIST>() : PARSELIST();
    return index < kParseListLinkField0 ? blockField(s.block, index) : segmentField(s, index);
}
