// The form's event filter on bound widgets. It decides by the exact class name of the watched
// object (a subclass is not handled) and turns mouse, key, focus and drag events into form
// events and write-backs; spin boxes, combo boxes and dials get touch-panel behaviour.
#include "forms/qtcustomform.h"

#include "forms/constants.h"
#include "forms/editorsupport.h"
#include "forms/formevents.h"
#include "forms/texts.h"
#include "param/paramread.h"
#include "param/systemparam.h"

#include <QComboBox>
#include <QDial>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QScroller>
#include <QTableWidget>
#include <QToolTip>
#include <QTreeWidget>
#include <QUrl>

using namespace forms;

namespace {

// Routes an event of a bound widget to a handler chosen by class name, which reads the widget's
// stored record and runs the matching form event. A result of true swallows the event, false lets
// the widget handle it as well. Line edits and double spin boxes also write back: the text is
// compared with what the bound value shows, written when it differs, and settle then puts the
// bound value on display again. Line edits share the form's selectAllPending flag and report the
// keyboard's use through the root binding.
bool isMouseButtonEvent(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease
           || event->type() == QEvent::MouseButtonDblClick;
}

bool isKeyPress(const QEvent *event, int key)
{
    return event->type() == QEvent::KeyPress && static_cast<const QKeyEvent *>(event)->key() == key;
}

bool fire(QtCustomForm &form, const QObject *widget, const char *name)
{
    // The result tells whether a script was run. Most callers ignore it; a click on a line edit
    // depends on it.
    return form.dispatchFormEvent(recordProperty(widget), QString::fromUtf8(name));
}

// Only the first "hoverEvent" binding counts: its script text, or else its arguments' text.
void showHoverTip(QtCustomForm &form, QWidget *widget)
{
    const QVariant stored = recordProperty(widget);
    if (!holdsRecord(stored))
        return;
    const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    for (const WidgetEventStruct &event : record.events) {
        if (event.name != QLatin1String(kHoverEvent))
            continue;
        // The arguments are evaluated just when the script text is empty, whereas
        // dispatchFormEvent evaluates them in either case.
        QString text = event.script;
        if (text.isEmpty() && !event.args.isEmpty())
            text = form.formatBindingList(event.args, record.itemBase, record.numberBase);
        if (!text.isEmpty())
            QToolTip::showText(widget->mapToGlobal(QPoint(0, kHoverTipOffsetPx)), text);
        return;
    }
}

bool filterLabel(QtCustomForm &form, QWidget *label, QEvent *event)
{
    if (!label->isEnabled() || !isMouseButtonEvent(event))
        return false;
    const Qt::MouseButton button = static_cast<QMouseEvent *>(event)->button();
    const QEvent::Type type = event->type();
    if (button == Qt::LeftButton) {
        if (type == QEvent::MouseButtonPress) {
            playKeyClick(form);
            fire(form, label, kClickedEvent);
        } else {
            // Qt reports a double click as press, release, double click, release. A label with all
            // bindings therefore runs clicked, release, double clicked and release again, in that
            // order.
            fire(form, label, type == QEvent::MouseButtonDblClick ? kDoubleClickedEvent : kMouseReleaseEvent);
        }
    } else if (button == Qt::RightButton) {
        fire(form, label,
             type == QEvent::MouseButtonPress         ? kRightClickedEvent
             : type == QEvent::MouseButtonDblClick ? kRightDoubleClickedEvent
                                                   : kRightMouseReleaseEvent);
    }
    return false;
}

bool filterProgressBar(QtCustomForm &form, QWidget *bar, QEvent *event)
{
    // Neither the enabled state nor the key click sound plays a part here, in contrast to labels.
    if (!isMouseButtonEvent(event) || static_cast<QMouseEvent *>(event)->button() != Qt::LeftButton)
        return false;
    fire(form, bar,
         event->type() == QEvent::MouseButtonPress       ? kClickedEvent
         : event->type() == QEvent::MouseButtonDblClick ? kDoubleClickedEvent
                                                        : kMouseReleaseEvent);
    return false;
}

// A touch that the system turned into mouse events does not press the button through here.
bool filterPushButton(QtCustomForm &form, QWidget *button, QEvent *event)
{
    if (!button->isEnabled())
        return false;
    // Return is consumed, so it neither presses the button nor reaches a parent.
    if (isKeyPress(event, Qt::Key_Return)) {
        fire(form, button, kReturnEvent);
        return true;
    }
    if (!isMouseButtonEvent(event))
        return false;
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (mouse->source() == Qt::MouseEventSynthesizedBySystem)
        return false;
    if (event->type() == QEvent::MouseButtonRelease) {
        if (mouse->button() == Qt::LeftButton) {
            // The repeat ends before the release script runs; otherwise a script that opens a
            // dialog would leave the press script repeating behind it.
            stopPressRepeat(form);
            fire(form, button, kMouseReleaseEvent);
        }
        return false;
    }
    // A double click counts as another press, so two quick taps run the clicked event twice.
    if (mouse->button() == Qt::LeftButton) {
        const QVariant record = recordProperty(button);
        // beginPressRepeat plays the sound and runs the script for the first time itself. The
        // press is swallowed, so the button does not go down or emit its own clicked signal.
        if (hasEventNamed(record, kClickedLoopEvent)) {
            beginPressRepeat(form, record);
            return true;
        }
        playKeyClick(form);
        form.dispatchFormEvent(record, QString::fromUtf8(kClickedEvent));
    } else if (mouse->button() == Qt::RightButton) {
        playKeyClick(form);
        fire(form, button, kRightClickedEvent);
    }
    return false;
}

// The reference of the first expression of the active list that has one.
bool firstBoundReference(const QtCustomForm &form, const WidgetAttributeStruct &record, ParamItemStruct &reference)
{
    ParamListStruct list;
    form.selectParamList(record, list);
    for (const QVariant &expression : qAsConst(list.items)) {
        QVariant value = expression;
        form.evaluateBinding(value, record.itemBase, record.numberBase);
        // An expression that computes something ends in a plain value. The search then goes back
        // to the original expression, since the copy has been overwritten by the evaluation, and
        // takes the first parameter in it.
        if (value.userType() != qMetaTypeId<ParamItemStruct>())
            value = form.firstParamItem(expression);
        if (value.userType() == qMetaTypeId<ParamItemStruct>()) {
            reference = value.value<ParamItemStruct>();
            return true;
        }
    }
    return false;
}

// Only a path parameter takes a dropped file; anything else is refused.
void acceptPathDrag(QtCustomForm &form, const QVariant &stored, QDragEnterEvent *drag)
{
    if (!holdsRecord(stored))
        return;
    const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    ParamItemStruct reference;
    int type = 0;
    // The type is compared after the lookup has succeeded, so the starting 0 is never taken for a
    // type. Without the accept the drag stays refused, because the caller consumes the event.
    if (firstBoundReference(form, record, reference)
        && getParamEditType(reference, record.itemBase, record.numberBase, type)
        && (type == ParamTypeFilePath || type == ParamTypeFolderPath))
        drag->acceptProposedAction();
}

// With smart input the operator may type an expression; its value's text is what counts.
QString typedText(const QtCustomForm &form, const QVariant &stored, const QString &text)
{
    if (!holdsRecord(stored) || !stored.value<WidgetAttributeStruct>().smartInput)
        return text;
    QList<QVariant> expressions;
    form.parseExpressionList(text, expressions);
    // Typed expressions are evaluated with both bases at 0, not with those of the record. Just the
    // first expression counts, and value(0) gives an invalid variant instead of failing when
    // nothing was parsed.
    return form.formatBinding(expressions.value(0), 0, 0, ParamFormatDisplay).toString();
}

// The text the bound value shows, empty without a record. A duration shows as days, hours,
// minutes and seconds: compared with its plain number, an untouched field would be written
// back as text and lose its value.
QString shownText(const QtCustomForm &form, const QVariant &stored)
{
    if (!holdsRecord(stored))
        return QString();
    const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    ParamListStruct list;
    form.selectParamList(record, list);
    // Must match the way setupLineEdit fills the field. The check for an empty list protects the
    // access to its first item.
    if (list.number == kDurationListNumber && !list.items.isEmpty())
        return durationText(
            form.formatBinding(list.items.first(), record.itemBase, record.numberBase, ParamFormatRaw).toLongLong());
    return form.formatBindingList(list.items, record.itemBase, record.numberBase);
}

// The shown value returns to the bound one and the keyboard leaves the widget.
void settle(QtCustomForm &form, QWidget *widget, const QVariant &stored)
{
    if (holdsRecord(stored))
        form.refreshWidget(widget, stored.value<WidgetAttributeStruct>());
    // Clearing the focus delivers a focus-out event at once, which runs the filter again inside
    // this call. The refresh has to come first: with the shown text back in place, that second run
    // finds no difference and does not write again.
    widget->clearFocus();
}

bool filterLineEditKey(QtCustomForm &form, QLineEdit *lineEdit, const QVariant &stored, int key)
{
    // The typed text is dropped without a write. The parameter is set to 0 before the escape
    // script runs, so the script already finds it there.
    if (key == Qt::Key_Escape) {
        ParamHandle(kLineEditEscapeParam).store(0);
        fire(form, lineEdit, kEscapeEvent);
        settle(form, lineEdit, stored);
        return true;
    }
    // The Enter key of the number pad has a different key code and goes on to the line edit.
    if (key != Qt::Key_Return)
        return false;
    const QString text = typedText(form, stored, lineEdit->text());
    // The validator judges the evaluated text, not the expression as typed. A refused text is not
    // written, but the return script still runs, and settle replaces the text by the bound value.
    if (acceptedByValidator(lineEdit, text))
        form.writeBoundValues(lineEdit, {text});
    fire(form, lineEdit, kReturnEvent);
    settle(form, lineEdit, stored);
    return true;
}

// The form's root binding tells the screens that the keyboard is in use.
bool filterLineEditFocusOut(QtCustomForm &form, QLineEdit *lineEdit, const QVariant &stored)
{
    if (lineEdit->isReadOnly())
        return false;
    form.writeBoundValues(form.formWidget, {0});
    const QString text = typedText(form, stored, lineEdit->text());
    // A field left unedited causes no write. The focus-out script below runs in both cases, after
    // the write, so it can read the new value.
    if (shownText(form, stored) != text) {
        if (acceptedByValidator(lineEdit, text))
            form.writeBoundValues(lineEdit, {text});
        settle(form, lineEdit, stored);
    }
    fire(form, lineEdit, kFocusOutEvent);
    return false;
}

bool filterLineEdit(QtCustomForm &form, QLineEdit *lineEdit, QEvent *event)
{
    const QVariant stored = recordProperty(lineEdit);
    switch (event->type()) {
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (drag->mimeData() && drag->mimeData()->hasUrls())
            acceptPathDrag(form, stored, drag);
        // Consuming the event keeps the line edit's own text drop out, so dragged plain text is
        // refused too.
        return true;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        if (drop->mimeData() && drop->mimeData()->hasUrls()) {
            // Of several dropped files the first is taken. setText does not emit textEdited, so
            // the value has to be written explicitly.
            const QString path = drop->mimeData()->urls().first().toLocalFile();
            lineEdit->setText(path);
            form.writeBoundValues(lineEdit, {path});
        }
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // When a click script has run, the field is enabled and focused, so a clicked binding can
        // open a field that was disabled. Without such a binding the click has its normal effect.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && fire(form, lineEdit, kClickedEvent)) {
            lineEdit->setEnabled(true);
            lineEdit->setFocus(Qt::OtherFocusReason);
        }
        return false;
    case QEvent::MouseButtonRelease:
        // The first release after gaining focus selects the whole text; on the press itself the
        // line edit would undo that by placing the cursor. A selection dragged by the operator is
        // kept, and later clicks just move the cursor.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && form.selectAllPending) {
            form.selectAllPending = 0;
            if (!lineEdit->hasSelectedText())
                lineEdit->selectAll();
        }
        return false;
    case QEvent::KeyPress:
        return filterLineEditKey(form, lineEdit, stored, static_cast<QKeyEvent *>(event)->key());
    case QEvent::FocusIn:
        form.selectAllPending = 1;
        // The counterpart of the 0 written on focus loss; both skip read-only fields, so the two
        // stay paired.
        if (!lineEdit->isReadOnly())
            form.writeBoundValues(form.formWidget, {1});
        return false;
    case QEvent::FocusOut:
        return filterLineEditFocusOut(form, lineEdit, stored);
    default:
        return false;
    }
}

// Kinetic scrolling of the view stops while its scroll bar is dragged.
bool filterScrollBar(QWidget *scrollBar, QEvent *event)
{
    QWidget *view = scrollBar;
    // The scroll bar sits some levels below its view, so the parents are searched. Scroll bars
    // outside a table or tree widget are left alone.
    while (view && !qobject_cast<QTableWidget *>(view) && !qobject_cast<QTreeWidget *>(view))
        view = view->parentWidget();
    if (!view)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
        QScroller::ungrabGesture(view);
        break;
    case QEvent::TouchEnd:
    case QEvent::MouseButtonRelease:
        // The gesture is grabbed again on release; without this the view could no longer be
        // scrolled by touch after one drag of the bar.
        QScroller::grabGesture(view, QScroller::TouchGesture);
        break;
    default:
        break;
    }
    return false;
}

// Arrow keys step through the entries of a closed combo box; Return and Escape end the
// in-place editor of an editable one.
bool filterComboBoxKey(QtCustomForm &, QComboBox *comboBox, int key)
{
    if (QLineEdit *editor = comboBox->isEditable() ? comboBox->lineEdit() : nullptr) {
        if (key == Qt::Key_Return) {
            // The key is consumed, so the editor would not announce the end of the input by
            // itself.
            emit editor->editingFinished();
            return true;
        }
        if (key == Qt::Key_Escape) {
            // This removes the line edit, so editor must not be used after it. The focus moves to
            // the box, which would otherwise lose it with the editor.
            comboBox->setEditable(false);
            comboBox->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    }
    if (key == Qt::Key_Right || key == Qt::Key_Down) {
        // At either end the index stays put and the key is still consumed: with 4 entries, Down at
        // index 3 does nothing, and Down without a selection (-1) goes to 0.
        if (comboBox->currentIndex() < comboBox->count() - 1)
            comboBox->setCurrentIndex(comboBox->currentIndex() + 1);
        return true;
    }
    if (key == Qt::Key_Left || key == Qt::Key_Up) {
        if (comboBox->currentIndex() > 0)
            comboBox->setCurrentIndex(comboBox->currentIndex() - 1);
        return true;
    }
    return false;
}

// A changed text is written when the double spin box loses the focus.
void leaveDoubleSpinBox(QtCustomForm &form, QAbstractSpinBox *spinBox)
{
    const QVariant stored = recordProperty(spinBox);
    const QString text = spinBox->text();
    // The write comes before the focus-out script, so the script can read the new value; unchanged
    // text causes no write.
    if (shownText(form, stored) != text) {
        form.writeBoundValues(spinBox, {text});
        settle(form, spinBox, stored);
    }
    fire(form, spinBox, kFocusOutEvent);
}

// Combo and spin boxes never change on the mouse wheel.
bool filterValueBox(QtCustomForm &form, QWidget *box, const QByteArray &className, QEvent *event)
{
    if (event->type() == QEvent::Wheel)
        return true;
    if (event->type() == QEvent::FocusOut && className == "QDoubleSpinBox") {
        leaveDoubleSpinBox(form, static_cast<QAbstractSpinBox *>(box));
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    if (className == "QComboBox")
        return filterComboBoxKey(form, static_cast<QComboBox *>(box), static_cast<QKeyEvent *>(event)->key());
    if (className == "QDoubleSpinBox")
        return filterDoubleSpinBoxKey(form, box, event);
    // A plain spin box gets here with its keys: it is protected from the wheel and otherwise left
    // to Qt.
    return false;
}

// Only a simulation dial turns with the mouse; the others only show a value.
bool filterDial(QWidget *dial, QEvent *event)
{
    // The marker may stand anywhere in the object name. Other dials lose presses, releases, double
    // clicks and moves.
    if (dial->objectName().contains(QLatin1String(kMouseDialName)))
        return false;
    return isMouseButtonEvent(event) || event->type() == QEvent::MouseMove;
}

} // namespace

namespace forms {

bool filterFormEvent(QtCustomForm &form, QObject *watched, QEvent *event)
{
    if (!watched || !event)
        return false;
    // Handled before the class name is looked at, so a widget of any class with a hover record
    // shows its tip, including the tool button added by setupLineEdit.
    if (event->type() == QEvent::HoverEnter) {
        if (watched->isWidgetType())
            showHoverTip(form, static_cast<QWidget *>(watched));
        return false;
    }
    if (!watched->isWidgetType())
        return false;
    auto *widget = static_cast<QWidget *>(watched);
    // The casts below rely on this exact name. A new class needs its own comparison here, even
    // when it derives from one that is listed.
    const QByteArray className = watched->metaObject()->className();
    if (className == "QLabel")
        return filterLabel(form, widget, event);
    if (className == "QProgressBar")
        return filterProgressBar(form, widget, event);
    if (className == "QPushButton")
        return filterPushButton(form, widget, event);
    if (className == "QLineEdit")
        return filterLineEdit(form, static_cast<QLineEdit *>(widget), event);
    if (className == "QPlainTextEdit")
        return filterPlainTextEditEvent(form, widget, event);
    if (className == "QsciScintilla")
        return filterProgramEditorEvent(form, widget, event);
    if (className == "QScrollBar")
        return filterScrollBar(widget, event);
    if (className == "QComboBox" || className == "QDoubleSpinBox" || className == "QSpinBox")
        return filterValueBox(form, widget, className, event);
    if (className == "QDial")
        return filterDial(widget, event);
    return false;
}

} // namespace forms
