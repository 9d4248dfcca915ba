// Widget built-ins: binding tags rewritten on the main form, popup menus from a parameter and
// the methods of the widget classes. A missing form or widget does nothing; the result stays
// as preset.
#include "forms/widgetbuiltins.h"

#include "forms/childinstancebuiltins.h"
#include "forms/constants.h"
#include "forms/qtcustomform.h"
#include "forms/texts.h"
#include "script/hostfunctiontable.h"

#include <QCursor>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QToolTip>

using namespace forms;

namespace {

QString paramText(const HostCall &call) { return call.widgetParam.toString(); }

// Runs the method named by the call on its widget; an unknown method or a missing widget does
// nothing.
template <typename W, size_t N>
void runMethod(const WidgetMethod<W> (&methods)[N], const HostCall &call, QVariant &result)
{
    // The cast gives null for a missing widget and for one of another class alike, so a "Label"
    // call aimed at a line edit ends here with the result untouched.
    auto *widget = qobject_cast<W *>(call.widget);
    if (!widget)
        return;
    for (const WidgetMethod<W> &method : methods) {
        if (call.widgetFunc == QLatin1String(method.name)) {
            method.run(widget, call, result);
            return;
        }
    }
}

// Null both for a missing form and for a form of another class, so callers check it before use.
QtCustomForm *customForm(const HostCall &call) { return qobject_cast<QtCustomForm *>(call.form); }

void setWidgetAttribute(const HostCall &call, QVariant &)
{
    QtCustomForm *form = customForm(call);
    if (!form)
        return;
    QWidget *widget = form->findChild<QWidget *>(call.widgetName, Qt::FindChildrenRecursively);
    if (!widget)
        return;
    // The new text must be in place before the binding below, which reads the accessible
    // description to build the widget's record.
    widget->setAccessibleDescription(paramText(call));
    form->bindWidgetTree(widget, true);
}

// The menu runs a nested event loop; the form may go while it is open.
void popMenu(const HostCall &call, QVariant &)
{
    QPointer<QtCustomForm> form = customForm(call);
    if (!form)
        return;
    // The form owns the menu as its child, so a form deleted during exec() takes the menu with it
    // and both guarded pointers turn null.
    QPointer<QMenu> menu = new QMenu(form);
    form->buildPopupMenu(call.widgetParam.toInt(), menu);
    form->refreshMenuActions(menu);
    menu->exec(QCursor::pos());
    // Without this check a form closed from the menu would be used after its deletion and the menu
    // deleted twice.
    if (form && menu) {
        form->deleteMenu(menu);
        delete menu;
    }
}

// The tip goes to the widget itself when it shows, else to its nearest shown ancestor, named
// with it; nothing when no widget of the chain shows.
void showTag(QWidget *widget, const HostCall &call, QVariant &)
{
    for (QWidget *shown = widget; shown; shown = shown->parentWidget()) {
        // isVisible() stays true for a widget that is scrolled out or fully clipped by its parent;
        // the empty visible region catches that case.
        if (!shown->isVisible() || shown->visibleRegion().isEmpty())
            continue;
        // A hidden "ok" inside a shown frame "panel" gives "panel[ok]"; a widget that shows itself
        // gives its plain name.
        const QString text = shown == widget ? call.widgetName
                                             : QString::fromUtf8(kTagTipFormat).arg(shown->objectName(), call.widgetName);
        QToolTip::showText(shown->mapToGlobal(QPoint(0, 0)), text);
        return;
    }
}

// Names are matched exactly as spelled here, case included, so a changed entry turns calls under
// the old spelling into silent no-ops.
const WidgetMethod<QWidget> kWidgetMethods[] = {
    {"tag", showTag},
    {"app", [](QWidget *, const HostCall &call, QVariant &result) { widgetAppMethod(call, result); }},
    {"setFoucs",
     [](QWidget *widget, const HostCall &, QVariant &) {
         widget->setFocus(Qt::OtherFocusReason);
         // Selecting the text lets the next key typed replace the old value.
         if (auto *lineEdit = qobject_cast<QLineEdit *>(widget))
             lineEdit->selectAll();
     }},
    {"clearFoucs", [](QWidget *widget, const HostCall &, QVariant &) { widget->clearFocus(); }},
};

// The symbol at 2 pixels per module, stretched smoothly to nine tenths of the label each way.
void showQrCode(QLabel *label, const HostCall &call, QVariant &)
{
    const QString text = paramText(call);
    if (text.isEmpty())
        return;
    QPixmap symbol;
    QtCustomForm::makeQrPixmap(text, symbol, kQrLabelScale);
    // The cast drops the fraction and each side is scaled on its own: a label of 105 by 55 gets a
    // symbol of 94 by 49, no longer square.
    const int width = int(float(label->width()) * kQrLabelFill);
    const int height = int(float(label->height()) * kQrLabelFill);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    // A null symbol skips the scaling, which has nothing to work on, and leaves the label without
    // a picture.
    label->setPixmap(symbol.isNull() ? symbol
                                     : symbol.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

const WidgetMethod<QLabel> kLabelMethods[] = {
    {"setMovie",
     [](QLabel *label, const HostCall &call, QVariant &) {
         // Fetched before setMovie() replaces it, as the label does not delete its former movie.
         // Only one parented to this label is removed, and later, since it may still be delivering
         // signals. The new movie stands still until "playMovie".
         QMovie *former = label->movie();
         label->setMovie(new QMovie(paramText(call), {}, label));
         if (former && former->parent() == label)
             former->deleteLater();
     }},
    {"playMovie",
     [](QLabel *label, const HostCall &, QVariant &) {
         if (QMovie *movie = label->movie())
             movie->start();
     }},
    {"stopMovie",
     [](QLabel *label, const HostCall &, QVariant &) {
         if (QMovie *movie = label->movie())
             movie->stop();
     }},
    {"QrCode", showQrCode},
};

const WidgetMethod<QLineEdit> kLineEditMethods[] = {
    {"selectAll", [](QLineEdit *lineEdit, const HostCall &, QVariant &) { lineEdit->selectAll(); }},
    {"clear", [](QLineEdit *lineEdit, const HostCall &, QVariant &) { lineEdit->clear(); }},
    {"text", [](QLineEdit *lineEdit, const HostCall &, QVariant &result) { result = lineEdit->text(); }},
};

// A parameter that is not a number reads 0 and so selects the first page; an index out of range
// leaves the page as it is.
const WidgetMethod<QTabWidget> kTabWidgetMethods[] = {
    {"setCurrentIndex",
     [](QTabWidget *tabs, const HostCall &call, QVariant &) { tabs->setCurrentIndex(call.widgetParam.toInt()); }},
    {"getCurrentIndex", [](QTabWidget *tabs, const HostCall &, QVariant &result) { result = tabs->currentIndex(); }},
    {"getNum", [](QTabWidget *tabs, const HostCall &, QVariant &result) { result = tabs->count(); }},
    {"isExists",
     [](QTabWidget *tabs, const HostCall &call, QVariant &result) {
         const QString text = paramText(call);
         int found = 0;
         // The loop stops at the first page whose text matches exactly; the answer is the number 1
         // or 0, and 0 for a widget without pages.
         for (int page = 0; page < tabs->count() && !found; ++page)
             found = tabs->tabText(page) == text ? 1 : 0;
         result = found;
     }},
    {"addTable", [](QTabWidget *tabs, const HostCall &call, QVariant &) { tabs->addTab(new QWidget, paramText(call)); }},
    {"addSlaveCard", [](QTabWidget *, const HostCall &call, QVariant &result) { tabWidgetAddSlaveCard(call, result); }},
};

// Every "TabWidget" call answers -1 unless a method gives a value, an unknown widget included.
void tabWidgetMethods(const HostCall &call, QVariant &result)
{
    // Set before the lookup, because runMethod leaves the result alone when nothing matches.
    // "getCurrentIndex" also gives -1 when there are no pages, so -1 alone does not prove a failed
    // call.
    result = -1;
    runMethod(kTabWidgetMethods, call, result);
}

// "insertText" works at the cursor and replaces a selection, whereas "appendHtml" adds a new
// paragraph at the end.
const WidgetMethod<QPlainTextEdit> kPlainTextEditMethods[] = {
    {"insertText", [](QPlainTextEdit *edit, const HostCall &call, QVariant &) { edit->insertPlainText(paramText(call)); }},
    {"clear", [](QPlainTextEdit *edit, const HostCall &, QVariant &) { edit->clear(); }},
    {"appendHtml", [](QPlainTextEdit *edit, const HostCall &call, QVariant &) { edit->appendHtml(paramText(call)); }},
    {"plainText", [](QPlainTextEdit *edit, const HostCall &, QVariant &result) { result = edit->toPlainText(); }},
};

// "refresh" of the bars and frames: the widget and its children are bound again.
void rebindMethods(const HostCall &call, QVariant &)
{
    QtCustomForm *form = customForm(call);
    if (form && call.widget && call.widgetFunc == QLatin1String("refresh"))
        form->bindWidgetTree(call.widget, true);
}

const WidgetMethod<QScrollBar> kScrollBarMethods[] = {
    {"setMaximum",
     [](QScrollBar *bar, const HostCall &call, QVariant &) {
         // Lowering the maximum alone would only clamp the value: at 80, a new maximum of 50 would
         // leave the bar at 50. Resetting first sends it to 0, or to the minimum if that is
         // higher.
         bar->setValue(0);
         bar->setMaximum(call.widgetParam.toInt());
     }},
};

// The body keeps a reference to the table, not a copy, so the table must outlive the registered
// function. The ones used here have static storage; a local array would dangle.
template <typename W, size_t N>
HostBody methodsOf(const WidgetMethod<W> (&methods)[N])
{
    return [&methods](const HostCall &call, QVariant &result) { runMethod(methods, call, result); };
}

} // namespace

void registerWidgetBuiltins(HostFunctionTable &table)
{
    table.setBody(QStringLiteral("setWidgetAttribute"), setWidgetAttribute);
    table.setBody(QStringLiteral("PopMenu"), popMenu);
    table.setBody(QStringLiteral("Widget"), methodsOf(kWidgetMethods));
    table.setBody(QStringLiteral("Label"), methodsOf(kLabelMethods));
    table.setBody(QStringLiteral("LineEdit"), methodsOf(kLineEditMethods));
    // Goes through its own wrapper instead of methodsOf, which would not preset the -1.
    table.setBody(QStringLiteral("TabWidget"), tabWidgetMethods);
    table.setBody(QStringLiteral("PlainTextEdit"), methodsOf(kPlainTextEditMethods));
    table.setBody(QStringLiteral("QTableWidget"), tableWidgetMethods);
    table.setBody(QStringLiteral("QTreeWidget"), treeWidgetMethods);
    // One body serves all four names, as it needs only a QWidget and does not check the class.
    for (const char *name : {"QMenuBar", "QToolBar", "QStatusBar", "QFrame"})
        table.setBody(QLatin1String(name), rebindMethods);
    table.setBody(QStringLiteral("QScrollBar"), methodsOf(kScrollBarMethods));
}
