// What menu entries, tool-bar actions and the action buttons of line edits run, and the
// teardown of a sub-form's layout.
#include "forms/qtcustomform.h"

#include "forms/constants.h"
#include "forms/formevents.h"
#include "script/qtexecute.h"
#include "script/runners.h"

#include <QAction>
#include <QLayout>
#include <QLineEdit>

using namespace forms;

namespace {

// Request types of the form's queued script request.
enum RequestType { kRequestInterpreter1 = 0, kRequestInterpreter2 = 1, kRequestMachine = 2, kRequestInterpreter3 = 3 };

// An entry's mode names an interpreter here: 0 the machine interpreter, 1 to 3 interpreter1 to
// interpreter3. On the main form a busy interpreter hands the entry to another one, so a
// menu opened by a script still runs its entry.
int mainFormRequest(int entryMode)
{
    switch (entryMode) {
    case 0:
        return kRequestMachine;
    case 2:
        return interpreter2.busy ? kRequestInterpreter1 : kRequestInterpreter2;
    case 3:
        return interpreter3.busy ? kRequestInterpreter1 : kRequestInterpreter3;
    default:
        return interpreter1.busy ? kRequestInterpreter2 : kRequestInterpreter1;
    }
}

// A dialog's own interpreter is busy showing the menu: its entries go to interpreter1.
int dialogRequest(int formMode, int entryMode)
{
    if (entryMode == 0)
        return kRequestMachine;
    if (entryMode == formMode || entryMode == 1)
        return kRequestInterpreter1;
    if (entryMode == 2)
        return kRequestInterpreter2;
    return kRequestInterpreter3;
}

// The first event of an action's record; false when the data holds no record or no event.
bool firstActionEvent(const QAction *action, WidgetEventStruct &event)
{
    const QVariant record = action ? action->data() : QVariant();
    if (!holdsRecord(record))
        return false;
    const WidgetAttributeStruct attributes = record.value<WidgetAttributeStruct>();
    if (attributes.events.isEmpty())
        return false;
    event = attributes.events.first();
    return true;
}

} // namespace

// The key runs once the menu has closed: the request is queued to ScriptParser.
void QtCustomForm::popupActionTriggered(QAction *action)
{
    WidgetEventStruct event;
    if (!firstActionEvent(action, event) || event.args.isEmpty())
        return;
    formatBindingList(event.args, 0, 0);
    const QString key = formatBinding(event.args.first(), 0, 0, ParamFormatDisplay).toString();
    const int type = mode == kMainFormMode ? mainFormRequest(event.mode) : dialogRequest(mode, event.mode);
    emit parser_signal(type, key);
}

void QtCustomForm::toolBarActionTriggered(QAction *action)
{
    WidgetEventStruct event;
    if (!firstActionEvent(action, event))
        return;
    const QString key = formatBindingList(event.args, 0, 0);
    if (event.mode == 0)
        ncParser(key);
    else if (mode == kMainFormMode)
        runInterpreter2(key);
    else
        runInterpreter1(key);
}

// Expression 2 names the target as a binding mode, expression 3 the key; every expression is
// evaluated first for its effect.
void QtCustomForm::lineEditButtonClicked(const QList<QVariant> &expressions, int itemBase, int numberBase,
                                         QLineEdit *lineEdit)
{
    constexpr int kModeExpression = 2;
    constexpr int kKeyExpression = 3;
    for (const QVariant &expression : expressions)
        formatBinding(expression, itemBase, numberBase, ParamFormatDisplay);
    if (lineEdit)
        lineEdit->clearFocus();
    const int target =
        formatBinding(expressions.value(kModeExpression), itemBase, numberBase, ParamFormatDisplay).toString().toInt();
    const QString key = formatBinding(expressions.value(kKeyExpression), itemBase, numberBase, ParamFormatDisplay).toString();
    runOnEventTarget(target, key);
}

// A nested layout is its own item: the recursion deletes it, so it is not deleted twice.
void QtCustomForm::clearLayout(QLayout *layout)
{
    if (!layout)
        return;
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QLayout *nested = item->layout()) {
            clearLayout(nested);
            continue;
        }
        if (QWidget *widget = item->widget()) {
            widget->setParent(nullptr);
            delete widget;
        }
        delete item;
    }
    delete layout;
}

// No vibration motor on this platform.
void QtCustomForm::vibrate() {}
