#pragma once
// The break file of a paused machining run: 856 bytes, little-endian, fields without framing.
// It ties the parsed block of the segment that was executing to the program file (by path and
// size) and to the sequence-machining position, so a break survives a restart.
//
//   0    320  program path, local 8-bit, NUL-ended and NUL-padded
//   320  4    program size in bytes when saved (low 32 bits)
//   324  472  block head: gCodesBefore, mCodes, wordsBefore (16-byte value cells), then
//             blockProgram, readProgram, repeatLimit, repeatCount, line, position
//   796  4    macro-parse flag (readers use the low byte)
//   800  4    machining type, #333 item 10
//   804  4    current sequence number, #333 item 2
//   808  48   #333 items 4 to 9 as doubles
#include "param/parseblock.h"

#include <QByteArray>
#include <QVariant>

namespace breakfile {

constexpr int kFileBytes = 856;
constexpr int kPathBytes = 320;
constexpr int kSizeOffset = 320;
constexpr int kBlockOffset = 324;
constexpr int kMacroParseOffset = 796;
constexpr int kMachiningTypeOffset = 800;
constexpr int kSequenceOffset = 804;
constexpr int kSequenceStartOffset = 808;
constexpr int kSequenceStartCount = 6;
constexpr int kValueCellBytes = 16;
// Room for ".break" and two 32-bit numbers.
constexpr int kFileNameBytes = 32;

// Value-cell type word: bits 0 to 29 the type, bit 31 "no value".
constexpr quint32 kCellTypeNone = 0;
constexpr quint32 kCellTypeBool = 1;
constexpr quint32 kCellTypeInt = 2;
constexpr quint32 kCellTypeReal = 6;
constexpr quint32 kCellTypeMask = 0x3FFFFFFFu;
constexpr quint32 kCellNullBit = 0x80000000u;

struct BreakRecord {
    QByteArray path;            // local 8-bit form of the machining file's path
    qint32 programSize = 0;     // low 32 bits of the program's size
    PARSEBLOCK block;           // only the head is written; reading replaces only the head
    bool macroParse = false;
    qint32 machiningType = 0;
    qint32 sequence = 0;
    double sequenceStart[kSequenceStartCount] = {};
};

// One word value as a cell. Booleans, integers and reals keep their value; anything else
// (a text, a value of another type) is written as "no value", never as its memory.
void writeValueCell(char *cell, const QVariant &value);
// A cell of an unknown type or marked empty reads as an invalid QVariant.
QVariant readValueCell(const char *cell);

// False, and nothing in out, when the path does not fit its field with the closing NUL.
bool encodeBreakFile(const BreakRecord &record, QByteArray &out);
// False for fewer than kFileBytes bytes. On success the block head of record.block, the path
// and the other fields are replaced; the block's fields beyond the head stay as they were.
bool decodeBreakFile(const QByteArray &bytes, BreakRecord &record);

} // namespace breakfile
