/*
 * Turns table records into bytes and back. Reading goes from readParamFile through a stream
 * prepared by setParamStreamForm into a staged vector, and applyParamRecords is the separate step
 * that changes the table. The lock is held for one record at a time, so callers must not already
 * hold paramMutex, and another thread's write can fall between two records. The stream form must
 * be set before the first value passes, since it decides the byte layout.
 */
#include "param/paramfileformat.h"

#include "platform/durablefile.h"

#include <QFile>
#include <mutex>

QVector<int> paramNumberRange(int first, int last)
{
    QVector<int> numbers;
    // An empty range such as 5..4 reserves 0; a reversed one such as 5..2 would otherwise ask for
    // -2.
    numbers.reserve(qMax(0, last - first + 1));
    for (int number = first; number <= last; ++number)
        numbers.append(number);
    return numbers;
}

void setParamStreamForm(QDataStream &stream)
{
    stream.setVersion(kParamStreamVersion);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

SystemParamStruct copyParamRecordLocked(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number];
}

void storeParamRecordLocked(int number, const SystemParamStruct &record)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number] = record;
}

void writeParamRecords(QDataStream &out, const QVector<int> &numbers)
{
    for (int number : numbers)
        out << copyParamRecordLocked(number);
}

void writeProjectHeader(QDataStream &out)
{
    out << paramfiles::kProjectMagic << paramfiles::kProjectFormatVersion;
}

void writeProjectContent(QDataStream &out)
{
    writeProjectHeader(out);
    for (int number = 0; number < kParamCount; ++number)
        out << copyParamRecordLocked(number);
}

bool readParamRecords(QDataStream &in, int count, QVector<SystemParamStruct> *records)
{
    records->clear();
    records->reserve(count);
    for (int k = 0; k < count; ++k) {
        SystemParamStruct record;
        in >> record;
        // On failure the records read so far stay in the vector, so callers must go by the return
        // value.
        if (in.status() != QDataStream::Ok)
            return false;
        records->append(record);
    }
    return true;
}

bool readVariantList(QDataStream &in, QVector<QVariant> *list)
{
    list->clear();
    quint32 count = 0;
    in >> count;
    // A count larger than the data ends the loop at the first failed read instead of running all
    // its rounds.
    for (quint32 k = 0; k < count && in.status() == QDataStream::Ok; ++k) {
        QVariant value;
        in >> value;
        if (in.status() == QDataStream::Ok)
            list->append(value);
    }
    // Unlike readParamRecords, a failed read leaves the list empty, not partly filled.
    if (in.status() != QDataStream::Ok)
        list->clear();
    return in.status() == QDataStream::Ok;
}

bool readProjectHeader(QDataStream &in, qint32 *magic, qint32 *version)
{
    in >> *magic >> *version;
    return in.status() == QDataStream::Ok;
}

bool readCurrentProjectHeader(QDataStream &in)
{
    qint32 magic = 0;
    qint32 version = 0;
    return readProjectHeader(in, &magic, &version) && magic == paramfiles::kProjectMagic
           && version == paramfiles::kProjectFormatVersion;
}

void applyParamRecords(const QVector<int> &numbers, const QVector<SystemParamStruct> &records)
{
    // A surplus on either side is ignored: 3 numbers with 5 records store records 0 to 2.
    const int count = qMin(numbers.size(), records.size());
    for (int k = 0; k < count; ++k)
        storeParamRecordLocked(numbers.at(k), records.at(k));
}

bool readParamFile(const QString &path, QByteArray *content)
{
    QFile file(path);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    *content = file.readAll();
    // readAll returns whatever it got, so a read that broke off midway shows only in the file's
    // error state.
    return file.error() == QFileDevice::NoError;
}

bool readParamRecordFile(const QString &path, int count, QVector<SystemParamStruct> *records)
{
    QByteArray content;
    if (!readParamFile(path, &content))
        return false;
    // The wrapper also covers the reserve for count records, not just the decoding.
    const bool complete = parseParamFile([&] {
        QDataStream in(content);
        setParamStreamForm(in);
        return readParamRecords(in, count, records);
    });
    if (!complete)
        qWarning("parameter file %s not loaded: it does not read completely", qUtf8Printable(path));
    return complete;
}

bool writeParamFile(const QString &path, const QByteArray &content)
{
    QString error;
    if (platform::writeFileDurably(path, content, &error))
        return true;
    qWarning("parameter file %s not written: %s", qUtf8Printable(path), qUtf8Printable(error));
    return false;
}
