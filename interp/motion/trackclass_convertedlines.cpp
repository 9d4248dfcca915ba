// Converted lines of a conversion run: every released straight move and arc becomes program
// text in program coordinates.
//
// Compact form: appended in path order, only the words that change, like a hand-written
// program. Full form: inserted at the front with every word and the block's location, so
// the list read from the top runs the path backwards:
//
//   G1X..(end of arc) F;loc        <- newest
//   G3X..(start of arc) I.. J.. F;loc   (opposite sense, centre from the arc's end)
//   G1X..(end of the straight move before it) ...
//
// A three-point arc is written as a circular code with a tenths digit, the end point and its
// intermediate point in I, J, K (absolute program X, Y, Z), which reads the same both ways.
#include "interp/motion/trackclass.h"

#include <algorithm>

namespace {

constexpr int kConvertedAxes = 4;           // X, Y, Z and A carry positions
constexpr char kAxisLetters[] = "XYZA";
constexpr char kThreePointFallbackCode[] = "G2.1";

// Fixed point with three decimals; a value that rounds to zero is written without a sign.
QString fixed(double value)
{
    const QString text = QString::number(value, 'f', 3);
    return text == QLatin1String("-0.000") ? QStringLiteral("0.000") : text;
}

QString word(char letter, double value) { return QLatin1Char(letter) + fixed(value); }

// The centre-word letters of a plane: I J for XY, I K for XZ, J K for YZ.
void centreLetters(int planeIndex, char &first, char &second)
{
    first = planeIndex == 2 ? 'J' : 'I';
    second = planeIndex == 0 ? 'J' : 'K';
}

// The sense as programmed: G18 looks at the XZ plane from the other side, so the move's own
// sense is flipped there, and the line must carry the code that builds this arc again.
int programmedSense(const OutputMoveStruct &move)
{
    return move.planeIndex == 1 ? 1 - move.motionCode : move.motionCode;
}

bool isThreePointArc(const OutputMoveStruct &move)
{
    return move.moveKind == MoveArc && move.motionCode == ArcThreePoint;
}

// The block's own three-point code (G2 with its tenths digit), else a fixed one.
QString threePointCode(const PARSEBLOCK &block)
{
    const int code = block.gCodes[GroupMotion];
    if (gCodeBase(code) != 2 || gCodeTenths(code) <= 0)
        return QLatin1String(kThreePointFallbackCode);
    return QStringLiteral("G2.%1").arg(gCodeTenths(code));
}

// X, Y, Z, A of `to` where it differs from `from` (exact comparison).
QString changedWords(const double to[6], const double from[6])
{
    QString words;
    for (int i = 0; i < kConvertedAxes; ++i) {
        if (to[i] != from[i])
            words += word(kAxisLetters[i], to[i]);
    }
    return words;
}

bool differs(const double a[6], const double b[6])
{
    for (int i = 0; i < kConvertedAxes; ++i) {
        if (a[i] != b[i])
            return true;
    }
    return false;
}

QString allWords(const double position[6])
{
    QString words;
    for (int i = 0; i < kConvertedAxes; ++i)
        words += word(kAxisLetters[i], position[i]);
    return words;
}

// A word the block writes with a new value: its value in force differs from the modal one;
// an invalid modal value counts as different.
bool wordChanged(const PARSEBLOCK &block, int index)
{
    const QVariant &modal = block.wordsBefore[index];
    return !modal.isValid() || block.words[index].toDouble() != modal.toDouble();
}

QString location(const PARSEBLOCK &block)
{
    return QStringLiteral(";%1,%2,%3").arg(block.line).arg(block.fileLine).arg(block.position);
}

}  // namespace

// Start and end (and a three-point arc's intermediate point) in program X..C, each converted
// under its own copy of the move's block.
TrackClass::ConvertedEnds TrackClass::convertedEnds(const OutputMoveStruct &move)
{
    double start[6];
    double end[6];
    if (isThreePointArc(move)) {
        std::copy(move.startPosition, move.startPosition + 6, start);
        std::copy(move.endPosition, move.endPosition + 6, end);
    } else {
        mapPlaneAxes(start, move.startPosition, move.planeIndex);
        mapPlaneAxes(end, move.endPosition, move.planeIndex);
    }
    ConvertedEnds ends{};
    PARSEBLOCK startBlock = move.block;
    machineToProgram(start, ends.start, startBlock);
    PARSEBLOCK endBlock = move.block;
    machineToProgram(end, ends.end, endBlock);
    if (isThreePointArc(move)) {
        double midpoint[6] = {move.arcCentre[0], move.arcCentre[1], move.arcCentre[2], start[3], start[4], start[5]};
        PARSEBLOCK midBlock = move.block;
        machineToProgram(midpoint, midpoint, midBlock);
        std::copy(midpoint, midpoint + 3, ends.midpoint);
    }
    return ends;
}

void TrackClass::appendConvertedLines(const OutputMoveStruct &move)
{
    if (!move.isPathMove())
        return;
    const ConvertedEnds ends = convertedEnds(move);
    if (runFlagOn(RunFlagReverseForm)) {
        prependFullFormLines(move, ends);
        return;
    }
    // A new list (a new run) holds no F yet, whatever the last run wrote.
    if (convertedLines.isEmpty())
        convertedFeedWritten = false;
    if (move.moveKind == MoveStraight)
        appendCompactStraight(move, ends);
    else
        appendCompactArc(move, ends);
}

// F only when it changes what the list has in force; a rapid line writes none.
QString TrackClass::compactFeedWord(double feed)
{
    if (convertedFeedWritten && feed == lastConvertedFeed)
        return QString();
    convertedFeedWritten = true;
    lastConvertedFeed = feed;
    return word('F', feed);
}

void TrackClass::appendCompactStraight(const OutputMoveStruct &move, const ConvertedEnds &ends)
{
    const QString code = QStringLiteral("G%1").arg(move.motionCode);
    const double feed = move.block.words[WordF].toDouble();
    if (convertedLines.isEmpty()) {
        QString line = code;
        for (int i = WordX; i <= WordZ; ++i) {
            if (wordChanged(move.block, i))
                line += word(kAxisLetters[i], ends.end[i]);
        }
        if (move.motionCode == 1)
            line += compactFeedWord(feed);
        convertedLines.append(line);
    } else {
        if (differs(ends.start, lastConvertedPosition))
            convertedLines.append(code + changedWords(ends.start, lastConvertedPosition));
        if (differs(ends.end, ends.start)) {
            QString line = code + changedWords(ends.end, ends.start);
            if (move.motionCode == 1)
                line += compactFeedWord(feed);
            convertedLines.append(line);
        }
    }
    std::copy(ends.end, ends.end + 6, lastConvertedPosition);
}

// A connecting G1 to the arc's start when the list is elsewhere, then the arc with its centre
// measured from its start.
void TrackClass::appendCompactArc(const OutputMoveStruct &move, const ConvertedEnds &ends)
{
    if (differs(ends.start, lastConvertedPosition))
        convertedLines.append(QStringLiteral("G1") + changedWords(ends.start, lastConvertedPosition));
    QString line;
    if (isThreePointArc(move)) {
        line = threePointCode(move.block) + changedWords(ends.end, ends.start) + word('I', ends.midpoint[0])
               + word('J', ends.midpoint[1]) + word('K', ends.midpoint[2]);
    } else {
        char first = 'I', second = 'J';
        centreLetters(move.planeIndex, first, second);
        line = QStringLiteral("G%1").arg(2 + programmedSense(move)) + changedWords(ends.end, ends.start)
               + word(first, move.arcCentre[0] - move.startPosition[0])
               + word(second, move.arcCentre[1] - move.startPosition[1]);
    }
    line += compactFeedWord(move.block.words[WordF].toDouble());
    convertedLines.append(line);
    std::copy(ends.end, ends.end + 6, lastConvertedPosition);
}

// Newest first: an arc becomes its end point and, behind it, the arc run backwards.
void TrackClass::prependFullFormLines(const OutputMoveStruct &move, const ConvertedEnds &ends)
{
    const QString feed = word('F', move.feed);
    const QString where = location(move.block);
    if (move.moveKind == MoveStraight) {
        const QString code = QStringLiteral("G%1").arg(move.motionCode);
        if (!convertedLines.isEmpty())
            convertedLines.prepend(code + allWords(ends.start) + feed + where);
        convertedLines.prepend(code + allWords(ends.end) + feed + where);
        return;
    }
    QString arc;
    if (isThreePointArc(move)) {
        arc = threePointCode(move.block) + allWords(ends.start) + word('I', ends.midpoint[0])
              + word('J', ends.midpoint[1]) + word('K', ends.midpoint[2]);
    } else {
        char first = 'I', second = 'J';
        centreLetters(move.planeIndex, first, second);
        arc = QStringLiteral("G%1").arg(3 - programmedSense(move)) + allWords(ends.start)
              + word(first, move.arcCentre[0] - move.endPosition[0])
              + word(second, move.arcCentre[1] - move.endPosition[1]);
    }
    convertedLines.prepend(arc + feed + where);
    convertedLines.prepend(QStringLiteral("G1") + allWords(ends.end) + feed + where);
}
