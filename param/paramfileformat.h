#pragma once
// Common ground of the parameter files: the stream form, the project header and the staged
// reading that keeps a damaged file from touching the table.
//
// Every reader parses the whole file into staged records first and applies them to the table
// only when everything it expects was read with the stream status Ok. Every writer builds the
// whole content in memory, copying one record at a time under paramMutex, and hands it to
// writeParamFile, which replaces the file in one durable step.
#include "param/paramnumbers.h"
#include "param/systemparam.h"

#include <QByteArray>
#include <QDataStream>
#include <QString>
#include <QVector>
#include <new>

namespace paramfiles {

// Project header: magic then format version, both 32-bit big-endian.
constexpr qint32 kProjectMagic = 0x5A5A;  // 23130
constexpr qint32 kProjectFormatVersion = 0x20251231;

} // namespace paramfiles

// Ascending numbers first..last.
QVector<int> paramNumberRange(int first, int last);

// A stream of the parameter files' form: version 19, big-endian, doubles as 64 bits.
void setParamStreamForm(QDataStream &stream);

// A copy of one record, taken under paramMutex. Implicit sharing makes it cheap.
SystemParamStruct copyParamRecordLocked(int number);
// Stores a record into the table under paramMutex.
void storeParamRecordLocked(int number, const SystemParamStruct &record);

// Streams the records of `numbers` in that order, each copied under the lock.
void writeParamRecords(QDataStream &out, const QVector<int> &numbers);
void writeProjectHeader(QDataStream &out);
// The machining-project layout: the header, then the 10,000 records #0 to #9999.
void writeProjectContent(QDataStream &out);

// Reads `count` records; false as soon as the stream status is not Ok.
bool readParamRecords(QDataStream &in, int count, QVector<SystemParamStruct> *records);
// Reads a list of values (32-bit count, then the values) by Qt's rule for lists, without
// reserving the stored count up front; false when the stream status is not Ok.
bool readVariantList(QDataStream &in, QVector<QVariant> *list);
// Reads the header; false when the stream ended before it.
bool readProjectHeader(QDataStream &in, qint32 *magic, qint32 *version);
// Reads the header; true only when it is there with the project magic and the current format
// version (the backups and the break-point file accept nothing else).
bool readCurrentProjectHeader(QDataStream &in);

// Stores staged records into the table, record k into numbers[k].
void applyParamRecords(const QVector<int> &numbers, const QVector<SystemParamStruct> &records);

// The whole file, or false when it does not exist or does not open.
bool readParamFile(const QString &path, QByteArray *content);
// Stages `count` bare records (no header) from a file; false, with a warning, unless the file
// opened and every record read completely.
bool readParamRecordFile(const QString &path, int count, QVector<SystemParamStruct> *records);
// Replaces the file durably; false (with a warning in the log) when any step failed, and the
// old file is then left as it was.
bool writeParamFile(const QString &path, const QByteArray &content);

// Runs a parse of untrusted bytes; a failed allocation counts as a damaged file.
template <typename Parse>
bool parseParamFile(Parse &&parse)
{
    try {
        return parse();
    } catch (const std::bad_alloc &) {
        return false;
    }
}
