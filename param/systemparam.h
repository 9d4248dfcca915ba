#pragma once
// The parameter table: 10,000 numbered records shared by every thread of the process.
//
// Thread safety. The GUI thread, the program thread and the link thread all read and write
// the table, and the groups are resized while they run. A QVariant or a QVector is not safe
// to read while another thread assigns it, so every access goes under `paramMutex`:
//   - The locked store operations (getParamAttribute, setParamAttribute, the group
//     operations) hold it for their whole run.
//   - Run flags, positions and status items are reached through a ParamHandle, which keeps
//     only (number, item) and resolves them under a short lock at each use; it copies the
//     value out (implicit sharing makes the copy safe to use after the unlock). Nobody keeps
//     a pointer or reference into an item vector, because a resize reallocates it.
//   - Code that already holds the lock (the dispatcher, conversions, group resizing) uses
//     the record fields directly and never calls a handle or a locked operation: the mutex
//     is plain and not recursive.
// Lock order: an interpreter's program and breakpoint mutexes, then paramMutex, then the
// lock of "ShareMem".
#include "param/constants.h"
#include "param/variantnumbers.h"

#include <QDataStream>
#include <QString>
#include <QVariant>
#include <QVector>
#include <mutex>

struct SystemParamStruct {
    QVariant value;
    QString title;
    QString unit;
    QString description;
    qint32 classify = 0;      // above 1000: no editing range
    qint32 channel = 0;
    qint32 permission = 0;
    qint32 type = 0;          // ParamType of value; 9 marks a record list
    double min = 0.0;
    double max = 0.0;
    qint32 version = 0;
    QVector<QVariant> item;   // the group; one record per element in a record list
    QVector<QString> itemtitle;
    QVector<QString> itemdesc;  // its length is the item count of a plain parameter
    QVector<QString> itemunit;  // option texts joined by "<<" for an option item
    QVector<double> itemmin;
    QVector<double> itemmax;
    QVector<qint32> itemtype;
    QVector<qint32> itemversion;
};

// Record stream form: the 19 fields in order, nothing around them. Both register the record
// metatypes first, so record values inside QVariants stream with their own operators.
QDataStream &operator<<(QDataStream &out, const SystemParamStruct &record);
QDataStream &operator>>(QDataStream &in, SystemParamStruct &record);

extern SystemParamStruct systemParam[kParamCount];
extern std::mutex paramMutex;

// The item count of a plain parameter: the length of its itemdesc list. Caller holds the lock.
inline int paramItemCount(const SystemParamStruct &record) { return record.itemdesc.size(); }

// A parameter value or item named by number, resolved under paramMutex at every use.
// Reads of something missing give an invalid QVariant, and so 0, false or an empty text.
struct ParamHandle {
    int number = -1;
    int item = -1;  // -1: the record's value

    ParamHandle() = default;
    explicit ParamHandle(int parameterNumber, int itemIndex = -1)
        : number(parameterNumber), item(itemIndex) {}

    bool isValid() const;
    QVariant value() const;
    // One lock each; the number types convert in place, anything else as QVariant converts.
    double toDouble() const;
    int toInt() const;
    bool toBool() const;
    QString toString() const { return value().toString(); }
    // Plain store under paramMutex: no conversion, no change dispatch, no growth; a handle
    // that does not resolve stores nothing.
    void store(const QVariant &v) const;
};

// Items first .. first + count - 1 of record number as doubles into out; an item that does
// not exist reads 0. Caller holds the lock.
void paramItemDoublesLocked(int number, int first, int count, double *out);

// The same under a lock the caller already holds.
QVariant paramHandleValueLocked(const ParamHandle &handle);
double paramHandleDoubleLocked(const ParamHandle &handle);
int paramHandleIntLocked(const ParamHandle &handle);
bool paramHandleBoolLocked(const ParamHandle &handle);
bool paramHandleStoreLocked(const ParamHandle &handle, const QVariant &v);
