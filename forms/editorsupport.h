#pragma once
// Helpers shared by the binding, the refresh and the editor slots of the run-time form.
#include "param/paramitemstruct.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace forms {

// The reference a bound editor edits: the first expression that evaluates to a reference, or
// else contains one. False when there is none or it is "%%".
bool findBoundReference(const QList<QVariant> &expressions, int itemBase, int numberBase, ParamItemStruct &reference);

// Seconds as "days:hours:minutes:seconds", each at least two digits.
QString durationText(qint64 seconds);

// The program line (counted from 1) for the 3D view, while the view exists: #9048's version
// and #9047's channel, and #9047's permission := #9048's value. Direct field stores.
void publishProgramLine(int lineFromOne);

// A byte count from a limit in thousands of bytes, saturated to the 32-bit range.
qint32 sizeLimitBytes(double thousands);

} // namespace forms
