// Form events: the dispatcher that runs the script key of a widget's event binding.
#include "forms/qtcustomform.h"
#include "forms/unbuiltlog.h"

bool QtCustomForm::dispatchFormEvent(const QVariant &, const QString &)
{
    logUnbuiltFormOperation("dispatchFormEvent");
    return false;
}
