/*
 * Copies chosen slices of the parameter table to files and back, in save and read pairs that agree
 * on one field order. Writers take each item list out of systemParam as a copy under paramMutex
 * and stream it into a byte array that writeParamFile puts on disk. Readers run the other way: the
 * content is parsed into local objects, and the table is touched only after the whole parse has
 * succeeded. The motion layout holds no parameter numbers, so position alone says which parameter
 * a list belongs to; the multi-record layout carries its own numbers.
 */
#include "param/exchangefiles.h"

#include "param/paramfileformat.h"
#include "param/settingsfiles.h"
#include "param/storedvalue.h"

#include <mutex>

namespace {

// Stream size of one qint32 number, used to bound a count read from a file.
constexpr int kNumberBytes = 4;

bool validNumber(int number) { return number >= 0 && number < kParamCount; }

// The 29 motion groups, #300 to #330 without the run flags and the real-time status.
const QVector<int> &motionGroupNumbers()
{
    // The order of this list is the file layout: saving walks it and loading pairs the k-th list
    // with the k-th number. Adding, dropping or reordering a number makes existing motion files
    // read into the wrong groups or fail. The range has 31 numbers, and the two exclusions leave
    // 29.
    static const QVector<int> numbers = [] {
        QVector<int> list;
        for (int number = 300; number <= 330; ++number) {
            if (number != kRunFlagsParam && number != 324)
                list.append(number);
        }
        return list;
    }();
    return numbers;
}

const QVector<int> &axisGroupNumbers()
{
    static const QVector<int> numbers = paramNumberRange(1010, 1015);
    return numbers;
}

// Returns a copy, so the caller streams it after the lock is released. It takes paramMutex itself
// and must not be called with that mutex held, since a std::mutex cannot be locked twice by one
// thread.
QVector<QVariant> itemValuesLocked(int number)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[number].item;
}

void storeItemValuesLocked(int number, const QVector<QVariant> &values)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    systemParam[number].item = values;
}

QByteArray recordsContent(const QVector<int> &numbers)
{
    QByteArray content;
    QDataStream out(&content, QIODevice::WriteOnly);
    setParamStreamForm(out);
    writeParamRecords(out, numbers);
    return content;
}

// Reads exactly the records of `numbers` and applies them only when all read.
bool readRecordsFile(const QString &path, const QVector<int> &numbers)
{
    QVector<SystemParamStruct> records;
    if (!readParamRecordFile(path, numbers.size(), &records))
        return false;
    applyParamRecords(numbers, records);
    return true;
}

// Holds a parsed motion file until it is known to be complete; nothing reaches the table from a
// partial one.
struct MotionFileContent {
    QVector<QVector<QVariant>> groups;  // the 29 motion groups
    QVariant motionValue;               // #1001's value
    QVector<QVector<QVariant>> axes;    // #1010 to #1015
};

// The count comes from the caller's number list, not from the file. On failure the lists filled so
// far stay in place, so the result is usable only after true.
bool readGroupLists(QDataStream &in, int count, QVector<QVector<QVariant>> *lists)
{
    lists->resize(count);
    for (QVector<QVariant> &list : *lists) {
        if (!readVariantList(in, &list))
            return false;
    }
    return true;
}

bool parseMotionFile(const QByteArray &content, MotionFileContent *motion)
{
    return parseParamFile([&] {
        QDataStream in(content);
        setParamStreamForm(in);
        if (!readGroupLists(in, motionGroupNumbers().size(), &motion->groups))
            return false;
        // The && chain fixes the reading order: #1001 lies between the motion groups and the axis
        // groups, as saveAsMotionParamTo writes it.
        return readStoredValue(in, &motion->motionValue)
               && readGroupLists(in, axisGroupNumbers().size(), &motion->axes);
    });
}

// The count and the numbers of a multi-record file are bounded by the table and by the bytes
// the file holds.
bool parseMultItemFile(const QByteArray &content, QVector<int> *numbers,
                       QVector<SystemParamStruct> *records)
{
    return parseParamFile([&] {
        QDataStream in(content);
        setParamStreamForm(in);
        qint32 count = 0;
        in >> count;
        if (in.status() != QDataStream::Ok)
            return false;
        // A count of zero or less is accepted as an empty file: both lists stay empty and the
        // reader then stores nothing.
        if (count <= 0)
            return true;
        // Tested before the loop so that a damaged count cannot drive it. A 100-byte file that
        // claims 30 numbers would need 120 bytes for them alone and is refused.
        if (count > kParamCount || qint64(count) * kNumberBytes > content.size())
            return false;
        for (int k = 0; k < count; ++k) {
            qint32 number = 0;
            in >> number;
            numbers->append(number);
        }
        // One status check after the loop is enough, because QDataStream keeps its first error
        // until it is reset. The records follow all the numbers, so the k-th record belongs to the
        // k-th number.
        return in.status() == QDataStream::Ok && readParamRecords(in, count, records);
    });
}

} // namespace

bool saveAsMotionParamTo(const QString &path)
{
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        setParamStreamForm(out);
        for (int number : motionGroupNumbers())
            out << itemValuesLocked(number);
        out << ParamHandle(kMotionValueParam).value();
        for (int number : axisGroupNumbers())
            out << itemValuesLocked(number);
    }
    return writeParamFile(path, content);
}

// Each item list takes the length it has in the file; the other per-item lists keep theirs.
bool readMotionParamFrom(const QString &path)
{
    QByteArray content;
    if (!readParamFile(path, &content))
        return false;
    MotionFileContent motion;
    if (!parseMotionFile(content, &motion)) {
        qWarning("motion file %s not loaded: it does not read completely", qUtf8Printable(path));
        return false;
    }
    // From here on nothing can refuse the file. The lock is taken anew for each group, so another
    // thread may run between two stores.
    for (int k = 0; k < motionGroupNumbers().size(); ++k)
        storeItemValuesLocked(motionGroupNumbers().at(k), motion.groups.at(k));
    ParamHandle(kMotionValueParam).store(motion.motionValue);
    for (int k = 0; k < axisGroupNumbers().size(); ++k)
        storeItemValuesLocked(axisGroupNumbers().at(k), motion.axes.at(k));
    return true;
}

bool saveAsEnvParamTo(const QString &path)
{
    return writeParamFile(path, environmentFileContent());
}

bool readEnvParamFrom(const QString &path)
{
    return readEnvironmentFile(path);
}

bool saveAsHelpParamTo(const QString &path)
{
    return writeParamFile(path, recordsContent(helpSetNumbers()));
}

bool readHelpParamFrom(const QString &path)
{
    return readRecordsFile(path, helpSetNumbers());
}

bool saveParamItemAs(const QString &path, int number)
{
    return validNumber(number) && writeParamFile(path, recordsContent({number}));
}

bool readParamItemFrom(const QString &path, int number)
{
    return validNumber(number) && readRecordsFile(path, {number});
}

bool writeMultParamItemFile(const QString &path, const QStringList &numbers)
{
    QVector<int> valid;
    for (const QString &text : numbers) {
        const int number = text.toInt(nullptr, 10);
        if (validNumber(number))
            valid.append(number);
        else
            qWarning("parameter %s left out of %s", qUtf8Printable(text), qUtf8Printable(path));
    }
    QByteArray content;
    {
        QDataStream out(&content, QIODevice::WriteOnly);
        setParamStreamForm(out);
        // Counts the accepted numbers, not the texts passed in. For "5", "12000", "7" the file
        // holds 2, then 5 and 7, then two records; counting the refused entry would shift
        // everything the reader takes after it.
        out << qint32(valid.size());
        for (int number : qAsConst(valid))
            out << qint32(number);
        writeParamRecords(out, valid);
    }
    return writeParamFile(path, content);
}

bool readMultParamItemFile(const QString &path)
{
    QByteArray content;
    if (!readParamFile(path, &content))
        return false;
    QVector<int> numbers;
    QVector<SystemParamStruct> records;
    if (!parseMultItemFile(content, &numbers, &records)) {
        qWarning("item file %s not loaded: it does not read completely", qUtf8Printable(path));
        return false;
    }
    // Numbers are checked here and not while parsing, so a record with a number outside the table
    // is still read past and those after it stay aligned. If a number occurs twice, the later
    // record is stored last and wins.
    for (int k = 0; k < records.size(); ++k) {
        if (validNumber(numbers.at(k)))
            storeParamRecordLocked(numbers.at(k), records.at(k));
    }
    return true;
}
