#pragma once
// A stored value in its three forms: display text, edit record and raw value.
// None of these takes a lock; formatParamReal reads #330 item 8, so the caller holds
// paramMutex.
#include "param/paramtype.h"

#include <QString>
#include <QVariant>
#include <QVector>

QVariant convertParamValue(const QVariant &value, ParamType type, ParamFormatMode mode);
QVariant formatParamBool(bool b, ParamFormatMode mode);
QVariant formatParamText(QString text, ParamFormatMode mode, ParamType kind);
QVariant formatParamInt(int n, ParamFormatMode mode, ParamType kind);
QVariant formatParamReal(double x, ParamFormatMode mode, ParamType kind);

// "dd:hh:mm:ss" of a duration in seconds, each part at least two digits.
QString formatParamDuration(int seconds);

// Index of `value` in an ascending vector: the first of a run of equal values when `first`
// is set, otherwise the last; -1 when absent.
int findSortedInt(int value, QVector<int> &sorted, bool first);
