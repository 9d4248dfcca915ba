/*
 * Holds the operations of the parsed block: word lookup by letter, packing of a G code into an
 * integer, comparison, and reading and writing through a QDataStream. The stream operators go
 * through the members in one fixed order with the help of small array templates. No names or
 * lengths are written, so the reader depends on meeting exactly the same order, types and array
 * sizes.
 */
#include "param/parseblock.h"

#include "param/storedvalue.h"

#include <algorithm>
#include <cmath>

// Case is ignored, so 'x' and 'X' give the same index; a character outside the letter table gives
// -1.
int addressWordIndex(char letter)
{
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    for (int i = 0; i < kAddressWordCount; ++i) {
        if (kAddressWordLetters[i] == letter)
            return i;
    }
    return -1;
}

int encodeGCodeNumber(double g)
{
    // Larger values cannot be G codes and would collide with the tenths bits.
    constexpr double kLargestCode = kGCodeNumberMask;
    // Infinity and NaN are refused before the cast below, since converting them to int is
    // undefined behaviour.
    if (!std::isfinite(g) || std::fabs(g) > kLargestCode)
        return -1;
    const int code = static_cast<int>(g);  // integer part, towards zero
    if (!gCodeKeepsTenths(code))
        return code;
    // Rounding is needed because the fraction is inexact: 43.4 - 43 comes out just under 0.4, and
    // cutting it off would give 3 tenths instead of 4.
    const long tenths = std::lround(10.0 * (g - code));  // halves away from zero
    return makeGCodeNumber(code, static_cast<int>(tenths));
}

namespace {

// N is deduced from both arguments, so comparing arrays of different lengths does not compile.
template <typename T, int N>
bool sameArray(const T (&a)[N], const T (&b)[N])
{
    return std::equal(a, a + N, b);
}

template <int N>
void writeInts(QDataStream &out, const qint32 (&values)[N])
{
    for (qint32 v : values)
        out << v;
}

template <int N>
void writeDoubles(QDataStream &out, const double (&values)[N])
{
    for (double v : values)
        out << v;
}

// The words are written as QVariants, since a word may hold values of different types.
template <int N>
void writeVariants(QDataStream &out, const WordValue (&values)[N])
{
    for (const WordValue &v : values)
        out << v.variant();
}

template <int N>
void readInts(QDataStream &in, qint32 (&values)[N])
{
    for (qint32 &v : values)
        in >> v;
}

template <int N>
void readDoubles(QDataStream &in, double (&values)[N])
{
    for (double &v : values)
        in >> v;
}

// Each word is read into a temporary QVariant and then assigned, because readStoredValue fills a
// QVariant and not a WordValue.
template <int N>
void readVariants(QDataStream &in, WordValue (&values)[N])
{
    for (WordValue &v : values) {
        QVariant value;
        readStoredValue(in, &value);
        v = value;
    }
}

} // namespace

// Empties both word arrays and leaves the numeric fields as they are.
void PARSEBLOCK::releaseWords() noexcept
{
    WordValue::clearCells(wordsBefore, kAddressWordCount);
    WordValue::clearCells(words, kAddressWordCount);
}

// Doubles are compared exactly, without tolerance, so a block with NaN in one of its plain double
// fields differs even from itself. A field added to the block has to be added here and in both
// stream operators.
bool operator==(const PARSEBLOCK &a, const PARSEBLOCK &b)
{
    return sameArray(a.gCodesBefore, b.gCodesBefore) && sameArray(a.mCodes, b.mCodes)
        && sameArray(a.wordsBefore, b.wordsBefore) && a.blockProgram == b.blockProgram
        && a.readProgram == b.readProgram && a.repeatLimit == b.repeatLimit
        && a.repeatCount == b.repeatCount && a.line == b.line && a.position == b.position
        && a.fileLine == b.fileLine && a.workOffsetIndex == b.workOffsetIndex
        && sameArray(a.blockPosition, b.blockPosition) && a.plane == b.plane
        && a.lengthCompNumber == b.lengthCompNumber && a.lengthCompCode == b.lengthCompCode
        && a.radiusCompNumber == b.radiusCompNumber && a.toolDiameter == b.toolDiameter
        && a.radiusCompType == b.radiusCompType
        && sameArray(a.compPlaneOffset, b.compPlaneOffset)
        && sameArray(a.rotationVector, b.rotationVector) && sameArray(a.localShift, b.localShift)
        && a.displayLine == b.displayLine && a.displayPosition == b.displayPosition
        && a.outputMask == b.outputMask && a.outputBits == b.outputBits
        && a.spindleSpeed == b.spindleSpeed && a.subFile == b.subFile
        && sameArray(a.gCodes, b.gCodes) && sameArray(a.words, b.words)
        && a.mainPosition == b.mainPosition && a.mainLine == b.mainLine
        && a.feedRate == b.feedRate && sameArray(a.axisOffset, b.axisOffset);
}

// The order matches the flat field numbers of setParseBlockField, from gCodesBefore at 0 to
// axisOffset at 124 to 129. Moving a member or changing its type makes data already written
// unreadable.
QDataStream &operator<<(QDataStream &out, const PARSEBLOCK &block)
{
    writeInts(out, block.gCodesBefore);
    writeInts(out, block.mCodes);
    writeVariants(out, block.wordsBefore);
    out << block.blockProgram << block.readProgram << block.repeatLimit << block.repeatCount
        << block.line << block.position << block.fileLine << block.workOffsetIndex;
    writeDoubles(out, block.blockPosition);
    out << block.plane << block.lengthCompNumber << block.lengthCompCode << block.radiusCompNumber;
    out << block.toolDiameter << block.radiusCompType;
    writeDoubles(out, block.compPlaneOffset);
    writeDoubles(out, block.rotationVector);
    writeDoubles(out, block.localShift);
    out << block.displayLine << block.displayPosition << block.outputMask << block.outputBits;
    out << block.spindleSpeed << block.subFile;
    writeInts(out, block.gCodes);
    writeVariants(out, block.words);
    out << block.mainPosition << block.mainLine << block.feedRate;
    writeDoubles(out, block.axisOffset);
    return out;
}

// Mirrors the write operator step by step. One skipped or swapped member would shift everything
// read after it. The fields are overwritten in place as they arrive, so a read that breaks off can
// leave the block partly changed; the caller learns of a short stream from its status.
QDataStream &operator>>(QDataStream &in, PARSEBLOCK &block)
{
    readInts(in, block.gCodesBefore);
    readInts(in, block.mCodes);
    // A QVariant takes a varying number of bytes, so the position of what follows is known only
    // once all the words have been read.
    readVariants(in, block.wordsBefore);
    in >> block.blockProgram >> block.readProgram >> block.repeatLimit >> block.repeatCount
        >> block.line >> block.position >> block.fileLine >> block.workOffsetIndex;
    readDoubles(in, block.blockPosition);
    in >> block.plane >> block.lengthCompNumber >> block.lengthCompCode >> block.radiusCompNumber;
    in >> block.toolDiameter >> block.radiusCompType;
    readDoubles(in, block.compPlaneOffset);
    readDoubles(in, block.rotationVector);
    readDoubles(in, block.localShift);
    in >> block.displayLine >> block.displayPosition >> block.outputMask >> block.outputBits;
    in >> block.spindleSpeed >> block.subFile;
    readInts(in, block.gCodes);
    readVariants(in, block.words);
    in >> block.mainPosition >> block.mainLine >> block.feedRate;
    readDoubles(in, block.axisOffset);
    return in;
}
