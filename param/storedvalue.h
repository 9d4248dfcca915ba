#pragma once
// Reading values of stored parameter data from files that may be damaged or crafted.
//
// Qt's generic value reader accepts any registered type a file names and reserves whatever
// element count it finds, so a few bytes can crash the process or make it allocate for ever.
// These readers accept only the stored value types (param/recordmetatypes.h), check every
// count against the bytes left before anything is allocated, and bound the nesting depth.
// The stream must sit on a seekable device (every reader streams a file read into memory).
#include <QDataStream>
#include <QVariant>

// One value in the stream form of QVariant. On a refused or short value the stream status
// becomes ReadCorruptData or ReadPastEnd, `value` is left invalid, and false is returned.
bool readStoredValue(QDataStream &in, QVariant *value);

// A 32-bit list count that `minElementBytes`-byte elements can fill from the bytes left; on
// failure the stream status becomes ReadCorruptData (or ReadPastEnd when the count is cut).
bool readStoredCount(QDataStream &in, qint64 minElementBytes, quint32 *count);

// The smallest stream form of one element, for the count checks.
qint64 storedElementBytes(const QDataStream &in, const double *);
qint64 storedElementBytes(const QDataStream &in, const qint32 *);
qint64 storedElementBytes(const QDataStream &in, const QString *);
qint64 storedElementBytes(const QDataStream &in, const QVariant *);
