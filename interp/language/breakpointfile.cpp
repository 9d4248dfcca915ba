// The break file: its byte layout, and the interpreter operations that write it when a
// machining run pauses and turn it back into interpreter state.
#include "interp/language/breakpointfile.h"

#include "interp/language/gexecute.h"
#include "interp/language/languageconstants.h"
#include "interp/language/languagetexts.h"
#include "param/paramnumbers.h"
#include "param/parselist.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <mutex>

namespace breakfile {

namespace {

// Stores the state of a paused run as one fixed-layout record and restores it later.
// saveBreakpoint gathers the current segment's block, the program path and size, the macro flag
// and the sequence items into a BreakRecord, which encodeBreakFile turns into bytes. Both
// restoring methods go through readBreakFile, which decodes, checks the program's size, writes the
// shared items back and hands the segment to its caller to store under breakpointMutex.
// readBreakpointInfo turns the pause flag on; resumeFromBreakpoint turns it off and requests a
// run. Encoder and decoder must walk the fields in the same order, since nothing in the bytes
// marks them.
void putInt32(char *at, qint32 value) { qToLittleEndian<qint32>(value, at); }
qint32 getInt32(const char *at) { return qFromLittleEndian<qint32>(at); }
void putDouble(char *at, double value)
{
    // The bit pattern travels as an integer, so the byte-order conversion applies to it and the
    // double comes back bit for bit.
    quint64 bits;
    std::memcpy(&bits, &value, sizeof bits);
    qToLittleEndian<quint64>(bits, at);
}
double getDouble(const char *at)
{
    const quint64 bits = qFromLittleEndian<quint64>(at);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

void writeValueCell(char *cell, const QVariant &value)
{
    // Clearing all 16 bytes first keeps the unused ones defined: a Bool fills one byte, an Int
    // four, and the type word only bytes 8 to 11.
    std::memset(cell, 0, kValueCellBytes);
    quint32 type = kCellTypeNone | kCellNullBit;
    if (value.isValid() && !value.isNull()) {
        switch (value.userType()) {
        case QMetaType::Bool:
            cell[0] = value.toBool() ? 1 : 0;
            type = kCellTypeBool;
            break;
        case QMetaType::Int:
            putInt32(cell, value.toInt());
            type = kCellTypeInt;
            break;
        // These kinds share the real form, so the original type is not kept: a UInt of 7 is read
        // back as the double 7.0.
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::UInt:
            putDouble(cell, value.toDouble());
            type = kCellTypeReal;
            break;
        default:
            break;  // texts and other kinds have no cell form
        }
    }
    qToLittleEndian<quint32>(type, cell + 8);
}

QVariant readValueCell(const char *cell)
{
    // The null bit is tested before the type, so a cell carrying both a known type and the null
    // bit still reads as no value.
    const quint32 word = qFromLittleEndian<quint32>(cell + 8);
    if (word & kCellNullBit)
        return QVariant();
    switch (word & kCellTypeMask) {
    case kCellTypeBool: return QVariant(cell[0] != 0);
    case kCellTypeInt: return QVariant(getInt32(cell));
    case kCellTypeReal: return QVariant(getDouble(cell));
    default: return QVariant();
    }
}

bool encodeBreakFile(const BreakRecord &record, QByteArray &out)
{
    // The longest path accepted is 319 bytes, which leaves one for the closing NUL. An embedded
    // NUL is refused because the decoder would stop there and return a shorter path.
    if (record.path.size() >= kPathBytes || record.path.contains('\0'))
        return false;
    QByteArray bytes(kFileBytes, '\0');
    char *data = bytes.data();
    std::memcpy(data, record.path.constData(), size_t(record.path.size()));
    putInt32(data + kSizeOffset, record.programSize);

    const PARSEBLOCK &block = record.block;
    char *at = data + kBlockOffset;
    for (qint32 code : block.gCodesBefore) {
        putInt32(at, code);
        at += 4;
    }
    for (qint32 code : block.mCodes) {
        putInt32(at, code);
        at += 4;
    }
    for (const WordValue &word : block.wordsBefore) {
        writeValueCell(at, word);
        at += kValueCellBytes;
    }
    // The six counters close the block head; the decoder lists them in this same order. A change
    // to the order or to an array length in PARSEBLOCK shifts every later field, which the
    // assertion below checks in debug builds.
    for (qint32 field : {block.blockProgram, block.readProgram, block.repeatLimit, block.repeatCount, block.line,
                         block.position}) {
        putInt32(at, field);
        at += 4;
    }
    Q_ASSERT(at == data + kMacroParseOffset);
    putInt32(data + kMacroParseOffset, record.macroParse ? 1 : 0);
    putInt32(data + kMachiningTypeOffset, record.machiningType);
    putInt32(data + kSequenceOffset, record.sequence);
    for (int i = 0; i < kSequenceStartCount; ++i)
        putDouble(data + kSequenceStartOffset + 8 * i, record.sequenceStart[i]);
    out = bytes;
    return true;
}

bool decodeBreakFile(const QByteArray &bytes, BreakRecord &record)
{
    if (bytes.size() < kFileBytes)
        return false;
    const char *data = bytes.constData();
    // The length search is bounded by the field, so a path without a closing NUL ends at 320 bytes
    // instead of running into the size.
    record.path = QByteArray(data, int(qstrnlen(data, kPathBytes)));
    record.programSize = getInt32(data + kSizeOffset);

    PARSEBLOCK &block = record.block;
    const char *at = data + kBlockOffset;
    for (qint32 &code : block.gCodesBefore) {
        code = getInt32(at);
        at += 4;
    }
    for (qint32 &code : block.mCodes) {
        code = getInt32(at);
        at += 4;
    }
    for (WordValue &word : block.wordsBefore) {
        word = readValueCell(at);
        at += kValueCellBytes;
    }
    for (qint32 *field : {&block.blockProgram, &block.readProgram, &block.repeatLimit, &block.repeatCount,
                          &block.line, &block.position}) {
        *field = getInt32(at);
        at += 4;
    }
    record.macroParse = data[kMacroParseOffset] != 0;
    record.machiningType = getInt32(data + kMachiningTypeOffset);
    record.sequence = getInt32(data + kSequenceOffset);
    for (int i = 0; i < kSequenceStartCount; ++i)
        record.sequenceStart[i] = getDouble(data + kSequenceStartOffset + 8 * i);
    return true;
}

} // namespace breakfile

using namespace breakfile;

namespace {

PARSELIST currentBreakRecord() { return ParamHandle(kCurrentSegmentParam, 0).value().value<PARSELIST>(); }

// Keeps the low 32 bits as a signed number, so 3000000000 bytes give -1294967296. Saving and
// reading both use this function and compare like with like. On false, *size is untouched.
bool programSize(const QString &path, qint32 *size)
{
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return false;
    *size = qint32(quint32(quint64(info.size()) & 0xFFFFFFFFu));
    return true;
}

} // namespace

void GExecute::breakFileName(char *buffer, int interpreter, int index)
{
    // The longest name takes 6 characters for ".break", 11 for each number with its sign, 1 for
    // the dash and the NUL: 30 of the 32 bytes. The name has no directory, so it resolves against
    // the process's working directory.
    std::snprintf(buffer, kFileNameBytes, ".break%d-%d", interpreter, index);
}

QString GExecute::breakFilePath(int index) const
{
    char name[kFileNameBytes];
    breakFileName(name, interpreterNumber(), index);
    return QString::fromLatin1(name);
}

void GExecute::saveBreakpoint(int index)
{
    BreakRecord record;
    {
        // The lock covers only the copy of the block; encoding and disk access run without it.
        std::lock_guard<std::mutex> lock(breakpointMutex);
        record.block = currentBreakRecord().block;
    }
    const QString path = machiningFileRecord.toString();
    record.path = path.toLocal8Bit();
    if (!programSize(path, &record.programSize))
        return;
    record.macroParse = runFlagOn(kMacroParseItem);
    record.machiningType = ParamHandle(kSequenceStateParam, kMachiningTypeItem).toInt();
    record.sequence = ParamHandle(kSequenceStateParam, kSequenceEntryItem).toInt();
    for (int i = 0; i < kSequenceStartCount; ++i)
        record.sequenceStart[i] = ParamHandle(kSequenceStateParam, kSequenceStartItem + i).toDouble();
    QByteArray bytes;
    if (!encodeBreakFile(record, bytes)) {
        qWarning("GExecute::saveBreakpoint: the program path does not fit the break file; no break point saved");
        return;
    }
    // Written whole or not at all: a break file cut short by a failure would be refused.
    QSaveFile file(breakFilePath(index));
    // Returning before commit discards the temporary file, so an earlier break file under this
    // name survives a failed write.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return;
    file.commit();
}

// The common part of both readers; false leaves the interpreter state as it was.
bool GExecute::readBreakFile(int index, PARSELIST &segment)
{
    QFile file(breakFilePath(index));
    if (!file.open(QIODevice::ReadOnly))
        return false;
    BreakRecord record;
    // Starting from the current block matters because decoding replaces only the head; the
    // remaining fields then come from the running interpreter.
    record.block = currentBreakRecord().block;
    if (!decodeBreakFile(file.read(kFileBytes), record))
        return false;
    const QString path = QString::fromLocal8Bit(record.path);
    qint32 size = 0;
    // This is the last check. All stores come after it, so a failed read cannot leave half of the
    // state replaced.
    if (!programSize(path, &size) || size != record.programSize)
        return false;  // the program changed since the break
    segment = currentBreakRecord();
    segment.block = record.block;
    // Only gCodesBefore is in the file, so gCodes is rebuilt from it; otherwise it would keep the
    // codes of the segment current at reading time.
    std::copy(std::begin(segment.block.gCodesBefore), std::end(segment.block.gCodesBefore),
              std::begin(segment.block.gCodes));
    machiningFileRecord.store(QVariant(path));
    setRunFlag(kMacroParseItem, record.macroParse);
    ParamHandle(kSequenceStateParam, kMachiningTypeItem).store(QVariant(record.machiningType));
    ParamHandle(kSequenceStateParam, kSequenceEntryItem).store(QVariant(record.sequence));
    for (int i = 0; i < kSequenceStartCount; ++i)
        ParamHandle(kSequenceStateParam, kSequenceStartItem + i).store(QVariant(record.sequenceStart[i]));
    // The type from the file stands only while the entry and start items are stored; the item ends
    // at 0 for both callers.
    ParamHandle(kSequenceStateParam, kMachiningTypeItem).store(QVariant(0));
    return true;
}

int GExecute::readBreakpointInfo(int index)
{
    PARSELIST segment;
    if (!readBreakFile(index, segment))
        return 0;
    scanLineRecord = segment.block.line;
    scanPositionRecord = segment.block.position;
    setRunFlag(kPauseItem, true);
    // Taken only after readBreakFile has returned, and held for the store of the whole segment.
    std::lock_guard<std::mutex> lock(breakpointMutex);
    ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(segment));
    return 1;
}

int GExecute::resumeFromBreakpoint(int index)
{
    PARSELIST segment;
    if (!readBreakFile(index, segment))
        return 0;
    {
        std::lock_guard<std::mutex> lock(breakpointMutex);
        ParamHandle(kCurrentSegmentParam, 0).store(QVariant::fromValue(segment));
    }
    setRunFlag(kPauseItem, false);
    mdiFileRecord.store(QVariant(QString::fromLatin1(kReturnToBreakProgram)));
    setRunFlag(kMdiItem, true);
    setRunFlag(kResumeItem, true);
    // The run request comes last, when the segment, the return program and the MDI and resume
    // flags are already in place.
    setRunFlag(kRunRequestItem, true);
    return 1;
}
