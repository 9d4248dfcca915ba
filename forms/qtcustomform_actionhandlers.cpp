// The handlers of chosen menu entries and triggered tool-bar actions belong to the form events;
// until they are built each logs once and runs nothing.
#include "forms/qtcustomform.h"

#include "forms/unbuiltlog.h"

void QtCustomForm::runPopupAction(QAction *) { logUnbuiltFormOperation("runPopupAction"); }

void QtCustomForm::runToolBarAction(QAction *) { logUnbuiltFormOperation("runToolBarAction"); }
