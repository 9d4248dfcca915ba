// Form events: the dispatcher that runs the script key of a widget's event binding, and the
// steps the slots, the event filter and the key handlers share.
#include "forms/qtcustomform.h"

#include "forms/constants.h"
#include "forms/formevents.h"
#include "forms/texts.h"
#include "param/systemparam.h"
#include "script/runners.h"

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

using namespace forms;

namespace {

enum EventTarget { kTargetInterpreter1 = 0, kTargetInterpreter2 = 1, kTargetMachine = 2, kTargetInterpreter3 = 3 };

} // namespace

namespace forms {

bool runOnEventTarget(int mode, const QString &key)
{
    switch (mode) {
    case kTargetInterpreter1:
        runInterpreter1(key);
        return true;
    case kTargetInterpreter2:
        runInterpreter2(key);
        return true;
    case kTargetMachine:
        ncParser(key);
        return true;
    case kTargetInterpreter3:
        runInterpreter3(key);
        return true;
    default:
        return false;
    }
}

int modeOfInterpreterNumber(int number)
{
    switch (number) {
    case 1:
        return kTargetInterpreter1;
    case 2:
        return kTargetInterpreter2;
    case 0:
        return kTargetMachine;
    default:
        return number;
    }
}

bool holdsRecord(const QVariant &record) { return record.userType() == widgetAttributeStructTypeId(); }

QVariant recordProperty(const QObject *object)
{
    return object ? object->property(kRecordProperty) : QVariant();
}

bool hasEventNamed(const QVariant &record, const char *name)
{
    if (!holdsRecord(record))
        return false;
    const QString wanted = QString::fromUtf8(name);
    for (const WidgetEventStruct &event : record.value<WidgetAttributeStruct>().events) {
        if (event.name == wanted)
            return true;
    }
    return false;
}

bool acceptedByValidator(const QLineEdit *lineEdit, QString text)
{
    const QValidator *validator = lineEdit->validator();
    int position = 0;
    return !validator || validator->validate(text, position) == QValidator::Acceptable;
}

void playKeyClick(QtCustomForm &form)
{
    if (ParamHandle(kDisplaySettingsParam, kKeyClickItem).toInt() != 0)
        form.keySound.play();
}

// The step restarts the timer after the script has run, so a slow script stretches the period
// instead of queueing runs.
void beginPressRepeat(QtCustomForm &form, const QVariant &record)
{
    form.repeatBinding = record;
    playKeyClick(form);
    form.dispatchFormEvent(record, QString::fromUtf8(kClickedLoopEvent));
    if (form.repeatTimer) {
        // Later, not at once: the press may come from a script run by the old timer's step.
        form.repeatTimer->stop();
        form.repeatTimer->deleteLater();
        form.repeatTimer = nullptr;
    }
    auto *timer = new QTimer(&form);
    timer->setTimerType(Qt::PreciseTimer);
    timer->setSingleShot(false);
    form.repeatTimer = timer;
    QObject::connect(timer, &QTimer::timeout, &form, [&form, timer] {
        const QPointer<QTimer> alive(timer);
        form.dispatchFormEvent(form.repeatBinding, QString::fromUtf8(kClickedLoopEvent));
        // The script may have closed the form, released the button inside a dialog's event
        // loop, or pressed a button that replaced this timer.
        if (alive && form.repeatTimer == timer && timer->isActive())
            timer->start(kRepeatPeriodMs);
    });
    timer->start(kRepeatFirstDelayMs);
}

void stopPressRepeat(QtCustomForm &form)
{
    if (form.repeatTimer && form.repeatTimer->isActive())
        form.repeatTimer->stop();
}

} // namespace forms

// The first binding of the name that yields a key and a known mode decides; the arguments of
// the bindings before it have still been evaluated for their effect.
bool QtCustomForm::dispatchFormEvent(const QVariant &record, const QString &name)
{
    if (!holdsRecord(record))
        return false;
    const WidgetAttributeStruct attributes = record.value<WidgetAttributeStruct>();
    for (const WidgetEventStruct &event : attributes.events) {
        if (event.name != name)
            continue;
        QString key = event.script;
        if (!event.args.isEmpty()) {
            const QString text = formatBindingList(event.args, attributes.itemBase, attributes.numberBase);
            if (key.isEmpty())
                key = text;
        }
        if (!key.isEmpty() && runOnEventTarget(event.mode, key))
            return true;
    }
    return false;
}
