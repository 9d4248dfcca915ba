#include "app/myeventfilter.h"

#include "app/widget.h"
#include "forms/constants.h"
#include "forms/qtcustomform.h"

#include <Qsci/qsciscintilla.h>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

bool isFunctionKey(int key) { return key >= forms::kFirstFunctionKey && key <= forms::kLastFunctionKey; }

// Typing in an editor of the main form stays the editor's; function keys still reach the form.
bool typedIntoEditor(const QtCustomForm *form)
{
    const QWidget *focused = form->focusWidget();
    return focused
           && (qobject_cast<const QLineEdit *>(focused) || qobject_cast<const QPlainTextEdit *>(focused)
               || qobject_cast<const QsciScintilla *>(focused));
}

} // namespace

MyEventFilter::MyEventFilter(Widget *window) : mainWindow(window) {}

MyEventFilter::~MyEventFilter() = default;

// The form is read at every key: the main window replaces it when a script asks for another.
bool MyEventFilter::eventFilter(QObject *, QEvent *event)
{
    if (!event || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return false;
    auto *form = mainWindow ? qobject_cast<QtCustomForm *>(mainWindow->mainFormWidget()) : nullptr;
    if (!form)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!isFunctionKey(key->key()) && typedIntoEditor(form))
        return false;
    return event->type() == QEvent::KeyPress ? form->onKeyPress(key) : form->onKeyRelease(key);
}
