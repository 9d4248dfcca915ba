// The link slots, the poll timer and the widget work of the attached form.
#include "script/qtexecute.h"

#include "platform/applicationfolder.h"
#include "param/systemparam.h"
#include "script/constants.h"
#include "script/texts.h"

#include <QThread>
#include <QTimer>

namespace {

// One pointer shared by all interpreters; null until setWidgetRebinder() is called.
QTExecute::WidgetRebinder widgetRebinder = nullptr;

} // namespace

void QTExecute::setWidgetRebinder(WidgetRebinder rebinder)
{
    widgetRebinder = rebinder;
}

// The result of runScript() is dropped, so a slot that fires while this object is inside a script
// has no effect and leaves no trace.
void QTExecute::runKey(const char *scriptKey)
{
    runScript(applicationFolder() + QString::fromUtf8(scriptKey));
}

void QTExecute::netlink() { runKey(script::kNetlinkScript); }
void QTExecute::xgotoPosition() { runKey(script::kGotoXScript); }
void QTExecute::ygotoPosition() { runKey(script::kGotoYScript); }
void QTExecute::zgotoPosition() { runKey(script::kGotoZScript); }
void QTExecute::agotoPosition() { runKey(script::kGotoAScript); }
void QTExecute::bgotoPosition() { runKey(script::kGotoBScript); }
void QTExecute::cgotoPosition() { runKey(script::kGotoCScript); }
void QTExecute::extrst() { runKey(script::kExternalResetScript); }
void QTExecute::spindlectrl() { runKey(script::kSpindleControlScript); }

// Expects one call per object, since each call restarts the clock and creates another timer. The
// clock starts first, so the first tick already measures from here.
void QTExecute::working()
{
    elapsed.start();
    pollTimer = new QTimer(this);
    connect(pollTimer, &QTimer::timeout, this, &QTExecute::parseTimeOut);
    pollTimer->start(script::kPollPeriodMs);
}

void QTExecute::parseTimeOut()
{
    // Milliseconds since working(), or 0 when the slot is called before it.
    const qint64 ms = elapsed.isValid() ? elapsed.elapsed() : 0;
    {
        // The block releases the mutex before the script runs. system() locks the same
        // non-recursive mutex when it builds arguments from a parameter, so holding it would
        // deadlock. The time is stored even if the run is then dropped as busy.
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[script::kTickStateParam].channel = qint32(ms);
    }
    runKey(script::kTimerScript);
}

void QTExecute::connectThreadStart(QThread *thread)
{
    // Started thread -> this object's thread (GUI): queued, the timer is made on the GUI thread.
    connect(thread, &QThread::started, this, &QTExecute::working);
}

// Searches all descendants of the form, not just direct children. An empty name is turned away
// because findChild() could answer it with an unrelated widget.
QWidget *QTExecute::formChild(const QString &widgetName) const
{
    if (form.isNull() || widgetName.isEmpty())
        return nullptr;
    return form->findChild<QWidget *>(widgetName);
}

void QTExecute::setWidgetDescription(const QString &widgetName, const QString &text)
{
    if (QWidget *widget = formChild(widgetName)) {
        // Set before the rebinder is called, so that it finds the new text on the widget.
        widget->setAccessibleDescription(text);
        // Without the forms' binder a new description takes effect at the next load.
        if (widgetRebinder)
            widgetRebinder(form.data(), widget);
    }
}

// Without a form or a matching child nothing happens. No rebinding is requested, as the
// description stays the same.
void QTExecute::setWidgetStyleSheet(const QString &widgetName, const QString &styleSheet)
{
    if (QWidget *widget = formChild(widgetName))
        widget->setStyleSheet(styleSheet);
}
