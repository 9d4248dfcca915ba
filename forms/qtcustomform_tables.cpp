// Click slots of bound tables and trees.
#include "forms/qtcustomform.h"

#include <QTreeWidgetItem>

void QtCustomForm::cellClicked(int, int) {}
void QtCustomForm::cellDoubleClicked(int, int) {}
void QtCustomForm::treeClicked(QTreeWidgetItem *, int) {}
void QtCustomForm::treeDoubleClicked(QTreeWidgetItem *, int) {}
