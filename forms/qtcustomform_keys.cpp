// Keys of the main form: key bindings of the screen's root widget, the key table #9995, the
// capture of a key text into a parameter, and external keys (controller inputs and keys,
// script-set keys, Modbus inputs) turned into key events bound like keyboard keys.
#include "forms/qtcustomform.h"

#include "forms/constants.h"
#include "forms/formevents.h"
#include "forms/texts.h"
#include "param/paramread.h"
#include "param/paramwrite.h"
#include "param/systemparam.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

using namespace forms;

namespace {

// Qt's portable text of the modifiers followed by that of the key: Ctrl+S, F5, Shift+F13, Esc.
QString keyText(const QKeyEvent *event)
{
    return QKeySequence(int(event->modifiers())).toString(QKeySequence::PortableText)
           + QKeySequence(event->key()).toString(QKeySequence::PortableText);
}

bool isLoneModifier(int key) { return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt; }

bool isReference(const QVariant &value) { return value.userType() == qMetaTypeId<ParamItemStruct>(); }

// The item of the key table that a reference names, -1 when it names none with an
// interpreter number.
int keyTableEntry(const ParamItemStruct &reference, int itemBase, int numberBase)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    if (resolveParamNumber(reference, numberBase) != kKeyTableParam)
        return -1;
    const int index = resolveItemIndex(reference, kKeyTableParam, false, itemBase, numberBase);
    return index >= 0 && index < systemParam[kKeyTableParam].itemunit.size() ? index : -1;
}

QString keyTableUnit(int index)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    return systemParam[kKeyTableParam].itemunit.value(index);
}

// A copy of the key table's entries, read under one lock.
struct KeyTableEntry {
    QString keyText;
    QString action;
    bool tagged = false;  // `action` holds description tags rather than a script key
    int interpreterNumber = 0;
};

QList<KeyTableEntry> keyTable()
{
    std::lock_guard<std::mutex> lock(paramMutex);
    const SystemParamStruct &table = systemParam[kKeyTableParam];
    QList<KeyTableEntry> entries;
    for (int j = 0; j < table.item.size(); ++j) {
        KeyTableEntry entry;
        entry.keyText = table.item.at(j).toString();
        entry.action = table.itemdesc.value(j);
        entry.tagged = table.itemmin.value(j) != 0;
        entry.interpreterNumber = table.itemunit.value(j).toInt();
        entries.append(entry);
    }
    return entries;
}

// Capture: the released key's text goes into item `index` of parameter `target` and leaves
// every other key-table and capture item that held it; Escape clears the item instead. Direct
// stores, without the change dispatch.
void storeCapturedKey(int target, int index, const QString &text)
{
    std::lock_guard<std::mutex> lock(paramMutex);
    if (target < 0 || target >= kParamCount || index < 0 || index >= systemParam[target].item.size())
        return;
    if (text == QLatin1String(kEscapeKeyText)) {
        systemParam[target].item[index] = QVariant();
        return;
    }
    for (int number : {kKeyCaptureParam, kKeyTableParam}) {
        for (QVariant &item : systemParam[number].item) {
            if (item.toString() == text)
                item = QVariant();
        }
    }
    systemParam[target].item[index] = text;
}

// One key binding; true when it wrote a key state or handed its key to a target. A binding
// without script whose first argument is an integer attribute is a key-state binding. On a
// release, a first argument in the key table takes the entry's interpreter.
bool runKeyBinding(QtCustomForm &form, const WidgetEventStruct &event, int itemBase, int numberBase,
                          bool release, bool autoRepeat)
{
    QString key = event.script;
    int mode = event.mode;
    if (!event.script.isEmpty()) {
        if (!event.args.isEmpty())
            form.formatBindingList(event.args, itemBase, numberBase);
    } else if (!event.args.isEmpty()) {
        key = form.formatBindingList(event.args, itemBase, numberBase);
        QVariant value = event.args.first();
        form.evaluateBinding(value, itemBase, numberBase);
        if (isReference(value)) {
            const ParamItemStruct reference = value.value<ParamItemStruct>();
            if (release) {
                const int entry = keyTableEntry(reference, itemBase, numberBase);
                if (entry >= 0)
                    mode = modeOfInterpreterNumber(keyTableUnit(entry).toInt());
            }
            int type = 0;
            if (getParamEditType(reference, itemBase, numberBase, type) && type == ParamTypeInt) {
                if (!release || !autoRepeat) {
                    QVariant state = release ? kKeyStateUp : autoRepeat ? kKeyStateRepeat : kKeyStateDown;
                    setParamAttribute(reference, state, itemBase, numberBase);
                }
                return true;
            }
        }
    }
    return !key.isEmpty() && runOnEventTarget(mode, key);
}

// The root widget's bindings of `name` whose params read as the key text, in list order.
bool runRootKeyBindings(QtCustomForm &form, const char *name, const QString &text, bool release,
                               bool autoRepeat)
{
    const QVariant stored = recordProperty(form.formWidget);
    if (!holdsRecord(stored))
        return false;
    const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    for (const WidgetEventStruct &event : record.events) {
        if (event.name != QLatin1String(name) || form.formatBindingList(event.params, 0, 0) != text)
            continue;
        if (runKeyBinding(form, event, record.itemBase, record.numberBase, release, autoRepeat))
            return true;
    }
    return false;
}

// Entries of the key table for the key text: a script key run on the entry's interpreter, or
// description tags whose "keyReleaseEvent" bindings run as the root's do.
bool runKeyTable(QtCustomForm &form, const QString &text, bool autoRepeat)
{
    const QList<KeyTableEntry> entries = keyTable();
    for (int j = 0; j < entries.size(); ++j) {
        const KeyTableEntry &entry = entries.at(j);
        if (entry.action.isEmpty() || entry.keyText != text)
            continue;
        if (entry.tagged) {
            WidgetAttributeStruct record;
            if (!form.parseWidgetAttributes(entry.action, &record))
                continue;
            for (const WidgetEventStruct &event : qAsConst(record.events)) {
                if (event.name == QLatin1String(kKeyReleaseEvent)
                    && runKeyBinding(form, event, record.itemBase, record.numberBase, true, autoRepeat))
                    return true;
            }
            continue;
        }
        WidgetEventStruct event;
        event.name = QString::fromUtf8(kKeyReleaseEvent);
        event.mode = modeOfInterpreterNumber(entry.interpreterNumber);
        form.parseExpressionList(QString::fromUtf8(kKeyTableActionExpression).arg(kKeyTableParam).arg(j), event.args);
        if (runKeyBinding(form, event, 0, 0, true, autoRepeat))
            return true;
    }
    return false;
}

} // namespace

// Key presses are swallowed while a key capture runs.
bool QtCustomForm::onKeyPress(QKeyEvent *event)
{
    if (!event)
        return false;
    if (ParamHandle(kKeyCaptureParam).toInt() != -1)
        return true;
    return runRootKeyBindings(*this, kKeyPressEvent, keyText(event), false, event->isAutoRepeat());
}

bool QtCustomForm::onKeyRelease(QKeyEvent *event)
{
    if (!event)
        return false;
    const QString text = keyText(event);
    const int captureIndex = ParamHandle(kKeyCaptureParam).toInt();
    if (captureIndex != -1) {
        if (isLoneModifier(event->key()))
            return true;
        storeCapturedKey(ParamHandle(kKeyTableParam).toInt(), captureIndex, text);
        ParamHandle(kKeyCaptureParam).store(-1);
        return true;
    }
    if (runRootKeyBindings(*this, kKeyReleaseEvent, text, true, event->isAutoRepeat()))
        return true;
    return runKeyTable(*this, text, event->isAutoRepeat());
}

// An external key becomes a key event sent to this form, which the application's key filter
// hands to the main form's key handlers. The group's item version is the key's active level;
// a pulse key presses and releases on every report.
void QtCustomForm::ExtNc(int group, int item, int value)
{
    Qt::KeyboardModifiers modifiers = Qt::ControlModifier;
    if (group == kInputStatesParam)
        modifiers = Qt::NoModifier;
    else if (group == kKeyStateParam)
        modifiers = Qt::ShiftModifier;
    const int key = item == kExtReturnItem   ? Qt::Key_Return
                    : item == kExtEscapeItem ? Qt::Key_Escape
                                             : Qt::Key_F13 + item;
    int level = 0;
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        if (group < 0 || group >= kParamCount || item < 0 || item >= systemParam[group].itemversion.size())
            return;
        level = systemParam[group].itemversion.at(item);
    }
    auto send = [this, key, modifiers](QEvent::Type type) {
        QKeyEvent event(type, key, modifiers, QString(), false, 1);
        QCoreApplication::sendEvent(this, &event);
    };
    if (level == kPulseKeyLevel) {
        send(QEvent::KeyPress);
        if (item != kExtReturnItem && item != kExtEscapeItem)
            send(QEvent::KeyRelease);
        return;
    }
    send(value == level ? QEvent::KeyPress : QEvent::KeyRelease);
}
