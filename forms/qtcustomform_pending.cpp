// Operations that the binding and the refresh call but that are built with their own parts:
// the rows and cells of tables and trees, menus and tool bars, status bars and sub-forms.
// Until then each logs once and leaves its widget as designed.
#include "forms/qtcustomform.h"

#include <QFrame>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QSet>
#include <QtDebug>

namespace {

void logUnbuiltOnce(const char *operation)
{
    static QSet<QByteArray> logged;
    if (logged.contains(operation))
        return;
    logged.insert(operation);
    qWarning().noquote() << "form operation not built yet:" << operation;
}

} // namespace

// The description's braced parts are parsed into the record; the rows are not built yet.
void QtCustomForm::setupTableWidget(QTableWidget *table, WidgetAttributeStruct &record)
{
    if (!expandPlaceholders(table->accessibleDescription(), record))
        return;
    logUnbuiltOnce("setupTableWidget");
}

void QtCustomForm::setupTreeWidget(QTreeWidget *tree, WidgetAttributeStruct &record)
{
    if (!expandPlaceholders(tree->accessibleDescription(), record))
        return;
    logUnbuiltOnce("setupTreeWidget");
}

void QtCustomForm::refreshTableWidget(QTableWidget *, bool) { logUnbuiltOnce("refreshTableWidget"); }

void QtCustomForm::setupToolButtonMenu(QToolButton *, const QList<QVariant> &, int, int, bool)
{
    logUnbuiltOnce("setupToolButtonMenu");
}

void QtCustomForm::setupMenuBar(QMenuBar *, const QList<QVariant> &, int, int, bool) { logUnbuiltOnce("setupMenuBar"); }

void QtCustomForm::setupToolBar(QToolBar *, const QList<QVariant> &, int, int, bool) { logUnbuiltOnce("setupToolBar"); }

void QtCustomForm::setupStatusBar(QStatusBar *, const QList<QVariant> &, int, int, bool)
{
    logUnbuiltOnce("setupStatusBar");
}

void QtCustomForm::setupSubForms(QFrame *, const QList<QVariant> &, int, int, bool) { logUnbuiltOnce("setupSubForms"); }
