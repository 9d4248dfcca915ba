// Write-back of operator changes through a widget's active parameter list.
#include "forms/qtcustomform.h"
#include "forms/unbuiltlog.h"

bool QtCustomForm::writeBoundValues(QWidget *, const QList<QVariant> &)
{
    logUnbuiltFormOperation("writeBoundValues");
    return false;
}
