// Binding of a loaded screen's widgets and the refresh pass over the bound ones.
//
// Only the parts that need no binding record are here: the re-bind flag, the OpenGL
// placeholder that becomes the shared 3D view, the "appContainer" tab widget, and the pass
// that drops widgets deleted elsewhere. A widget's description tags are not parsed yet, so
// every other widget stays unbound, as an untagged one does.
#include "forms/qtcustomform.h"

#include "param/paramgroups.h"
#include "machine/vorn1system.h"
#include "param/systemparam.h"
#include "forms/constants.h"
#include "forms/texts.h"
#include "forms/trackviewhook.h"

#include <QLayout>
#include <QOpenGLWidget>

using namespace forms;

namespace {

// Grows registry #number by one item naming the widget; the caller holds no lock.
void appendToRegistry(int number, const QWidget *widget)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[number];
    resizeParamGroup(number, record.itemdesc.size() + 1);
    const int last = record.item.size() - 1;
    if (last < 0)
        return;
    record.itemtype[last] = 1;
    record.item[last] = widget->objectName();
    record.itemtitle[last] = widget->accessibleDescription();
    record.itemdesc[last] = widget->styleSheet();
}

// The first placeholder while no view exists becomes the shared view, at the end of its
// parent's layout. A placeholder whose parent has no layout cannot be replaced and stays.
QWidget *replacePlaceholder(QOpenGLWidget *placeholder)
{
    if (!machineSystem.trackView.isNull())
        return placeholder;
    QWidget *parent = placeholder->parentWidget();
    QLayout *parentLayout = parent ? parent->layout() : nullptr;
    if (!parentLayout)
        return placeholder;
    QWidget *view = formhooks::makeTrackView(nullptr);
    if (!view)
        return placeholder;
    view->setAccessibleDescription(placeholder->accessibleDescription());
    delete placeholder;
    parentLayout->addWidget(view);
    return view;
}

} // namespace

void QtCustomForm::bindWidgetTree(QWidget *widget, bool rebind)
{
    if (!widget)
        return;
    if (rebind)
        rebindPending = true;
    if (auto *placeholder = qobject_cast<QOpenGLWidget *>(widget)) {
        QWidget *bound = replacePlaceholder(placeholder);
        if (mode == kMainFormMode && !rebind)
            appendToRegistry(kWidgetRegistryFirstParam, bound);
        return;
    }
    auto *tabs = qobject_cast<QTabWidget *>(widget);
    if (tabs && tabs->objectName().contains(QLatin1String(kAppContainerName))) {
        appContainer = tabs;
        connect(tabs, &QTabWidget::currentChanged, this, &QtCustomForm::AppChanged, Qt::UniqueConnection);
        connect(tabs, &QTabWidget::tabCloseRequested, this, &QtCustomForm::AppClose, Qt::UniqueConnection);
    }
}

// All descendants are collected before any is bound, since binding may replace widgets.
void QtCustomForm::bindChildren(QObject *root)
{
    if (!root)
        return;
    QList<QPointer<QWidget>> descendants;
    for (QWidget *widget : root->findChildren<QWidget *>())
        descendants.append(widget);
    for (const QPointer<QWidget> &widget : qAsConst(descendants))
        bindWidgetTree(widget, false);
}

// Widgets deleted elsewhere leave the list; a re-bind during the pass ends it. Bound widgets
// carry no binding record yet, so the pass has nothing more to bring up to date.
void QtCustomForm::refreshVisibleWidgets()
{
    for (int index = 0; index < refreshList.size();) {
        if (refreshList.at(index).isNull()) {
            if (rebindPending)
                return;
            std::lock_guard<std::mutex> lock(refreshMutex);
            refreshList.removeAt(index);
            continue;
        }
        if (rebindPending)
            return;
        ++index;
    }
}
