#include "script/qtexecute.h"

#include "app/applicationfolder.h"

QTExecute::QTExecute(QObject *parent) : GExecute(parent) {}

QTExecute::~QTExecute() = default;

int QTExecute::showDialog(const QString &path)
{
    formPath = applicationFolder() + path;
    formRequest = true;
    return 0;
}

QWidget *QTExecute::formChild(const QString &widgetName) const
{
    if (form.isNull() || widgetName.isEmpty())
        return nullptr;
    return form->findChild<QWidget *>(widgetName);
}

void QTExecute::setWidgetDescription(const QString &widgetName, const QString &text)
{
    if (QWidget *widget = formChild(widgetName))
        widget->setAccessibleDescription(text);
}

void QTExecute::setWidgetStyleSheet(const QString &widgetName, const QString &styleSheet)
{
    if (QWidget *widget = formChild(widgetName))
        widget->setStyleSheet(styleSheet);
}
