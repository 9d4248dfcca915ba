#include "forms/childinstancebuiltins.h"

#include "forms/qtcustomform.h"
#include "param/runmode.h"
#include "script/hostfunctiontable.h"

#include <QTabWidget>

// P is an expression list; all its display texts are the child's arguments.
void widgetAppMethod(const HostCall &call, QVariant &)
{
    auto *form = qobject_cast<QtCustomForm *>(call.form);
    if (!form || !call.widget)
        return;
    form->embedChildWindow(call.widget, hostExpressionTexts(call.widgetParam.toString()));
}

// P is an expression list: the page index, then the child's arguments. A child instance
// embeds nothing; the result stays as the caller preset it.
void tabWidgetAddSlaveCard(const HostCall &call, QVariant &)
{
    if (runMode == kChildMode)
        return;
    auto *form = qobject_cast<QtCustomForm *>(call.form);
    auto *tabs = qobject_cast<QTabWidget *>(call.widget);
    if (!form || !tabs)
        return;
    const QStringList texts = hostExpressionTexts(call.widgetParam.toString());
    if (texts.isEmpty())
        return;
    const int page = texts.first().toInt();
    QWidget *pageWidget = tabs->widget(page);
    if (!pageWidget)
        return;
    form->embedChildWindow(pageWidget, texts.mid(1));
    tabs->setCurrentIndex(page);
}
