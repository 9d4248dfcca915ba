#pragma once
// The parsed block: one statement as block execution sees it, copied to the head of every
// planned segment so that the senders, the breakpoint files and the line display all read the
// block that produced a motion. Also the parsed statement handed to the block executor, the
// address-word order and the G-code number form shared by the parser and the executor.
#include "param/wordvalue.h"

#include <QDataStream>
#include <QVariant>
#include <QtGlobal>
#include <cstddef>
#include <cstring>
#include <type_traits>

constexpr int kGCodeGroupCount = 13;
constexpr int kMCodeGroupCount = 11;
constexpr int kAddressWordCount = 22;
constexpr int kBlockAxisCount = 6;

// The address words of a block, by index; axes 0 to 5 are X Y Z A B C.
enum AddressWord : int {
    WordX, WordY, WordZ, WordA, WordB, WordC,
    WordI, WordJ, WordK, WordR, WordL, WordH, WordP, WordQ, WordD, WordF, WordS, WordT,
    WordU, WordV, WordW, WordE
};
constexpr char kAddressWordLetters[kAddressWordCount + 1] = "XYZABCIJKRLHPQDFSTUVWE";

// Index of an address letter (either case), -1 for a letter that is no address word.
int addressWordIndex(char letter);

// G groups, by index of the group arrays.
enum GCodeGroup : int {
    GroupNonModal, GroupMotion, GroupPlane, GroupDistance, GroupPolar, GroupFeedMode,
    GroupUnits, GroupCutterRadius, GroupToolLength, GroupRotation, GroupReturnLevel,
    GroupMirror, GroupWorkOffset
};

// M groups, by index of the M arrays: program stop, custom M code, spindle, M8/M9, M10/M11,
// then homing of X to C.
enum MCodeGroup : int {
    MGroupStop, MGroupCustom, MGroupSpindle, MGroupCoolant, MGroupLubrication,
    MGroupHomeX, MGroupHomeY, MGroupHomeZ, MGroupHomeA, MGroupHomeB, MGroupHomeC
};

// G-code number form: a code with a tenths digit d is carried as code + (d << 16), so that
// G68.2 is 131140, G53.1 is 65589 and G43.4 is 262187. Only 2, 43, 44, 53 and 68 keep the
// digit; group lookups use the low 16 bits.
constexpr int kGCodeTenthsShift = 16;
constexpr int kGCodeNumberMask = 0xFFFF;

constexpr int makeGCodeNumber(int code, int tenths) { return code + (tenths << kGCodeTenthsShift); }
constexpr int gCodeBase(int encoded) { return encoded & kGCodeNumberMask; }
constexpr int gCodeTenths(int encoded) { return encoded >> kGCodeTenthsShift; }
constexpr bool gCodeKeepsTenths(int code)
{
    return code == 2 || code == 43 || code == 44 || code == 53 || code == 68;
}

constexpr int kGCode53_1 = makeGCodeNumber(53, 1);  // 65589
constexpr int kGCode68_2 = makeGCodeNumber(68, 2);  // 131140
constexpr int kGCode43_4 = makeGCodeNumber(43, 4);  // 262187

// A G word's value in the number form: the integer part, plus the rounded tenths digit for
// the codes that keep one (G1.5 is 1, G54.1 is 54). A value that is not finite or does not
// fit a G code gives -1, "no code", rather than an undefined conversion.
int encodeGCodeNumber(double g);

// One parsed block. Fields are in stream order; the leading part up to `position` is also the
// 472-byte head of the breakpoint file, written field by field (word values there as 16-byte
// cells).
// Other names met for some fields: gCodesBefore = groupCodes, mCodes = mCodeGroups,
// wordsBefore = modalWords, blockProgram/readProgram/repeatLimit/repeatCount =
// blockNumber/ownerBlockNumber/loopTotal/loopCount, line = lineNumber, position =
// filePosition, fileLine = parseLineNumber, blockPosition = programmedPosition, plane =
// compPlane, compPlaneOffset = planeCompValues, rotationVector = rotationAngles (0..2) and
// rotationCentre (3..5), localShift = localOffset, displayPosition = displayFilePosition,
// spindleSpeed = pwmValue, subFile = libraryFlag, gCodes = pauseGroupCodes, words =
// pauseWords, mainPosition/mainLine = mainFilePosition/mainLineNumber, axisOffset =
// coordinateOffsets.
// A default block has invalid word values and 0 in every other field; copies are whole.
// The record is copied into every move and segment: copies and moves take it as one block of
// bytes and then complete the few word values that are not plain numbers.
struct PARSEBLOCK {
    PARSEBLOCK() noexcept
    {
        WordValue::constructEmpty(wordsBefore, kAddressWordCount);
        WordValue::constructEmpty(words, kAddressWordCount);
    }
    PARSEBLOCK(const PARSEBLOCK &other) { copyBytes(other); }
    PARSEBLOCK(PARSEBLOCK &&other) noexcept { moveBytes(other); }
    PARSEBLOCK &operator=(const PARSEBLOCK &other)
    {
        if (this != &other) {
            clearWords();
            copyBytes(other);
        }
        return *this;
    }
    PARSEBLOCK &operator=(PARSEBLOCK &&other) noexcept
    {
        if (this != &other) {
            clearWords();
            moveBytes(other);
        }
        return *this;
    }
    ~PARSEBLOCK() { clearWords(); }

    qint32 gCodesBefore[kGCodeGroupCount] = {};  // G codes in force before this statement
    qint32 mCodes[kMCodeGroupCount] = {};        // this statement's M code, else the committed one
    union {  // constructed and released by the block itself, so that a copy sets them once
        WordValue wordsBefore[kAddressWordCount];  // modal word values before this statement
    };
    qint32 blockProgram = 0;                     // active program number
    qint32 readProgram = 0;                      // program being read
    qint32 repeatLimit = 0;                      // L count of the running call
    qint32 repeatCount = 0;                      // passes of the running call
    qint32 line = 0;                             // 1-based line in the main program file
    qint32 position = 0;                         // statement's file position (low 32 bits)
    qint32 fileLine = 0;                         // parser's running line number
    qint32 workOffsetIndex = 0;                  // 0 G92 frame, 1 to 6 G54 to G59
    double blockPosition[kBlockAxisCount] = {};  // program position X..C, mm or degrees
    qint32 plane = 0;                            // 0 G17, 1 G18, 2 G19
    qint32 lengthCompNumber = 0;                 // H number in force
    qint32 lengthCompCode = 0;                   // 43, 44 or 49 in the number form, 0 none
    qint32 radiusCompNumber = 0;
    double toolDiameter = 0.0;                   // holds the compensation radius, mm
    qint32 radiusCompType = 0;                   // -1 off, 0 left, 1 right
    double compPlaneOffset[2] = {};              // compensation along the plane's two axes, mm
    double rotationVector[6] = {};               // angles (degrees) 0..2, centre 3..5
    double localShift[kBlockAxisCount] = {};     // G52 shift X..C
    qint32 displayLine = 0;
    qint32 displayPosition = 0;
    qint32 outputMask = 0;                       // outputs of a synchronous output segment
    qint32 outputBits = 0;
    double spindleSpeed = 0.0;                   // shown as the PWM value
    bool subFile = false;                        // read from a file other than the main program
    qint32 gCodes[kGCodeGroupCount] = {};        // G codes including this statement
    union {
        WordValue words[kAddressWordCount];        // given value, else the modal one
    };
    qint32 mainPosition = 0;                     // subFile: return position in the main file
    qint32 mainLine = 0;                         // subFile: 1-based return line, 0 without caller
    double feedRate = 0.0;                       // mm/min, 0 in output segments
    double axisOffset[kBlockAxisCount] = {};     // per-axis coordinate offsets X..C

    double rotationAngle(int index) const { return rotationVector[index]; }
    double rotationCentre(int index) const { return rotationVector[3 + index]; }

private:
    // The word cells hold nothing of their own when these run (or are not yet constructed).
    void copyBytes(const PARSEBLOCK &other)
    {
        std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(PARSEBLOCK));
        if (other.wordsPlain())
            return;
        WordValue::emptyBorrowed(wordsBefore, other.wordsBefore, kAddressWordCount);
        WordValue::emptyBorrowed(words, other.words, kAddressWordCount);
        try {
            WordValue::copyNotPlain(wordsBefore, other.wordsBefore, kAddressWordCount);
            WordValue::copyNotPlain(words, other.words, kAddressWordCount);
        } catch (...) {
            clearWords();  // a constructor that throws runs no destructor of the block
            throw;
        }
    }
    void moveBytes(PARSEBLOCK &other) noexcept
    {
        std::memcpy(static_cast<void *>(this), static_cast<const void *>(&other), sizeof(PARSEBLOCK));
        if (other.wordsPlain())
            return;
        WordValue::completeByteMove(other.wordsBefore, kAddressWordCount);
        WordValue::completeByteMove(other.words, kAddressWordCount);
    }
    // Both rows hold nothing or plain numbers only: one scan, one test.
    bool wordsPlain() const
    {
        return WordValue::plainFlags(WordValue::rowFlags(wordsBefore, kAddressWordCount)
                                     | WordValue::rowFlags(words, kAddressWordCount));
    }
    void clearWords()
    {
        if (!wordsPlain())
            releaseWords();
    }
    // Out of line: rare, and keeps the plain path small enough to be inlined at every copy.
    void releaseWords() noexcept;
};

bool operator==(const PARSEBLOCK &a, const PARSEBLOCK &b);
inline bool operator!=(const PARSEBLOCK &a, const PARSEBLOCK &b) { return !(a == b); }

// Field by field in declaration order: int32 as qint32, doubles at the stream's precision,
// the flag as one byte, word values in the QVariant stream form.
QDataStream &operator<<(QDataStream &out, const PARSEBLOCK &block);
QDataStream &operator>>(QDataStream &in, PARSEBLOCK &block);

// Size of the breakpoint file's copy of the block head (gCodesBefore through position).
constexpr int kParseBlockFileHeadBytes = 472;

// Copies take the block as bytes.
static_assert(std::is_standard_layout<PARSEBLOCK>::value, "PARSEBLOCK layout");

// The parsed statement of one block, as the statement dispatcher hands it to block execution.
// Word arrays are in address-word order; a word never written reads 0.
struct BlockStatementStruct {
    qint32 groupCodes[kGCodeGroupCount] = {};          // G code per group in the number form
    qint32 previousGroupCodes[kGCodeGroupCount] = {};  // of the previous statement; group 0 -1
    qint32 mCodeGroups[kMCodeGroupCount] = {};         // -1 where the statement has none
    qint32 wordGiven[kAddressWordCount] = {};          // 1 for a word written in this statement
    WordValue words[kAddressWordCount];                // last written value of each word
    WordValue modalWords[kAddressWordCount];           // values in force

    double word(int index) const { return words[index].toDouble(); }
    double modalWord(int index) const { return modalWords[index].toDouble(); }
    bool given(int index) const { return wordGiven[index] == 1; }
};
