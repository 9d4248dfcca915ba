/*
 * Reads a stored QVariant in two passes over the same bytes: checkValue walks the value by type
 * and skips or test-loads its parts, then readStoredValue seeks back and lets Qt build it. Failure
 * travels in the stream status, which refuse and skipBytes set and the callers test. Lists and
 * records recurse into further values, and one depth counter per thread bounds that recursion in
 * both passes.
 */
#include "param/storedvalue.h"

#include "param/recordmetatypes.h"

#include <QIODevice>

namespace {

// Records may hold values that hold records; real data nests two or three levels.
constexpr int kMaxNesting = 8;
// A stored type name ("SEQUENCETEMPLATE" and its aliases) is short.
constexpr quint32 kMaxTypeNameBytes = 128;
constexpr quint32 kNullLength = 0xffffffffu;
constexpr int kVariantHeaderBytes = 5;  // type id and null flag

// Kept outside the calls because a record's reader that calls readStoredValue starts a new walk,
// which must continue the depth already reached, not begin at zero.
thread_local int nesting = 0;

qint64 bytesLeft(const QDataStream &in)
{
    const QIODevice *device = in.device();
    return device ? device->bytesAvailable() : 0;
}

// Keeps a status that is already bad, so the first cause stays visible; returning false lets
// callers fail in one statement.
bool refuse(QDataStream &in)
{
    if (in.status() == QDataStream::Ok)
        in.setStatus(QDataStream::ReadCorruptData);
    return false;
}

bool skipBytes(QDataStream &in, qint64 count)
{
    // Must come first: skipRawData reports a short skip only by its result and leaves the status
    // unchanged.
    if (count > bytesLeft(in)) {
        in.setStatus(QDataStream::ReadPastEnd);
        return false;
    }
    return in.skipRawData(int(count)) == count;
}

// QDataStream writes float and double alike at the stream's precision, so the size follows the
// stream's setting and not the type.
qint64 floatingBytes(const QDataStream &in)
{
    return in.floatingPointPrecision() == QDataStream::DoublePrecision ? 8 : 4;
}

// Bytes of the fixed-size types; 0 for the others.
qint64 fixedBytes(const QDataStream &in, int typeId)
{
    switch (typeId) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return 1;
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::QChar:
        return 2;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::QTime:
        return 4;
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::QDate:
        return 8;
    case QMetaType::Double:
    case QMetaType::Float:
        return floatingBytes(in);
    default:
        return 0;
    }
}

// A length-prefixed byte run (text in UTF-16, or bytes); null is allowed.
bool checkByteRun(QDataStream &in, bool utf16)
{
    quint32 length = 0;
    in >> length;
    if (in.status() != QDataStream::Ok)
        return false;
    if (length == kNullLength)
        return true;
    // The length counts bytes, two per UTF-16 unit: "abc" is stored as 6, so an odd length cannot
    // be text.
    if (utf16 && (length & 1u))
        return refuse(in);
    return skipBytes(in, length);
}

bool checkValue(QDataStream &in);

bool checkStringList(QDataStream &in)
{
    quint32 count = 0;
    // Each text takes at least its 4-byte length, so 100 bytes left allow at most 25 entries.
    if (!readStoredCount(in, 4, &count))
        return false;
    for (quint32 k = 0; k < count; ++k) {
        if (!checkByteRun(in, true))
            return false;
    }
    return true;
}

bool checkValueList(QDataStream &in)
{
    quint32 count = 0;
    if (!readStoredCount(in, kVariantHeaderBytes, &count))
        return false;
    for (quint32 k = 0; k < count; ++k) {
        if (!checkValue(in))
            return false;
    }
    return true;
}

// A record is checked by reading it into a scratch object: its own reader reads only fixed
// fields, texts and stored values.
bool checkRecord(QDataStream &in)
{
    quint32 nameLength = 0;
    in >> nameLength;
    if (in.status() != QDataStream::Ok)
        return false;
    if (nameLength == 0 || nameLength > kMaxTypeNameBytes || nameLength > bytesLeft(in))
        return refuse(in);
    QByteArray name(int(nameLength), '\0');
    if (in.readRawData(name.data(), int(nameLength)) != int(nameLength))
        return refuse(in);
    // Qt counts the terminating zero in the stored name length; it is cut before the lookup.
    if (name.endsWith('\0'))
        name.chop(1);
    const int typeId = QMetaType::type(name.constData());
    // Tested before create and load, so only an accepted record type is ever constructed from a
    // name in the data.
    if (!isStoredRecordType(typeId))
        return refuse(in);
    void *scratch = QMetaType::create(typeId);
    const bool loaded = QMetaType::load(in, typeId, scratch);
    QMetaType::destroy(typeId, scratch);
    return loaded && in.status() == QDataStream::Ok;
}

bool checkValueBody(QDataStream &in, quint32 typeId)
{
    // Qt writes this id for every custom type and puts the name behind it, since ids given at run
    // time can differ between runs.
    if (typeId == QMetaType::User)
        return checkRecord(in);
    if (!isStoredBuiltinType(int(typeId)))
        return refuse(in);
    switch (typeId) {
    case QMetaType::UnknownType:
        return true;
    case QMetaType::QString:
        return checkByteRun(in, true);
    case QMetaType::QByteArray:
        return checkByteRun(in, false);
    case QMetaType::QStringList:
        return checkStringList(in);
    case QMetaType::QVariantList:
        return checkValueList(in);
    default:
        // A type that isStoredBuiltinType accepts needs its own case or a size in fixedBytes;
        // otherwise zero bytes are skipped and the walk loses its place.
        return skipBytes(in, fixedBytes(in, int(typeId)));
    }
}

// Walks one value without keeping it.
bool checkValue(QDataStream &in)
{
    // The outermost value enters at 0 and the eighth level at 7; a ninth finds 8 and is refused.
    if (nesting >= kMaxNesting)
        return refuse(in);
    quint32 typeId = 0;
    qint8 isNull = 0;
    in >> typeId >> isNull;
    if (in.status() != QDataStream::Ok)
        return false;
    ++nesting;
    const bool ok = checkValueBody(in, typeId);
    --nesting;
    return ok && in.status() == QDataStream::Ok;
}

} // namespace

bool readStoredCount(QDataStream &in, qint64 minElementBytes, quint32 *count)
{
    *count = 0;
    in >> *count;
    if (in.status() != QDataStream::Ok)
        return false;
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass. qMax keeps a zero element size from disabling the test.
    if (qint64(*count) * qMax<qint64>(1, minElementBytes) > bytesLeft(in)) {
        *count = 0;
        return refuse(in);
    }
    return true;
}

bool readStoredValue(QDataStream &in, QVariant *value)
{
    *value = QVariant();
    QIODevice *device = in.device();
    if (in.status() != QDataStream::Ok || !device || device->isSequential())
        return refuse(in);
    // Checked first, then read by Qt's own reader, so accepted values keep Qt's exact form
    // (null flags included).
    const qint64 start = device->pos();
    if (!checkValue(in))
        return false;
    if (!device->seek(start))
        return refuse(in);
    // Counts this value while Qt reads it, so records inside it start their own checks one level
    // down.
    ++nesting;
    in >> *value;
    --nesting;
    if (in.status() != QDataStream::Ok) {
        *value = QVariant();
        return false;
    }
    return true;
}

// The pointer only selects the overload by element type and is not read.
qint64 storedElementBytes(const QDataStream &in, const double *) { return floatingBytes(in); }
qint64 storedElementBytes(const QDataStream &, const qint32 *) { return 4; }
qint64 storedElementBytes(const QDataStream &, const QString *) { return 4; }
qint64 storedElementBytes(const QDataStream &, const QVariant *) { return kVariantHeaderBytes; }
