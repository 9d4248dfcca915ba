// Slots of the run-time form: value changes write the new value through the widget's binding
// and then fire the widget's form event, so the event's script sees the new value; buttons
// fire their click events; the script request and the button box need no record.
#include "forms/qtcustomform.h"

#include "forms/constants.h"
#include "forms/formevents.h"
#include "forms/texts.h"
#include "param/constants.h"
#include "param/systemparam.h"
#include "script/runners.h"

#include <Qsci/qsciscintilla.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>

using namespace forms;

namespace {

// The values are the codes ScriptParser receives in its type argument, so renumbering them changes
// what a caller's number starts. They don't follow the interpreters' own numbering: 2 is machine
// MDI, while the third interpreter is 3.
enum ScriptTarget { kInterpreter1 = 0, kInterpreter2 = 1, kMachineMdi = 2, kInterpreter3 = 3, kMachineProgram = 4 };

// Writes `values` through the sender's binding, then fires `event`. A sender of another class
// does nothing.
template <typename Sender>
void writeThenFire(QtCustomForm &form, QObject *sender, const QList<QVariant> &values, const char *event)
{
    // sender() is null when a slot is called directly instead of by a signal; the cast then gives
    // null as well, and nothing is written or fired.
    auto *widget = qobject_cast<Sender *>(sender);
    if (!widget)
        return;
    form.writeBoundValues(widget, values);
    // A null event means write only; radioButtonToggled passes it when a button is unchecked.
    if (event)
        form.dispatchFormEvent(recordProperty(widget), QString::fromUtf8(event));
}

} // namespace

void QtCustomForm::ScriptParser(int type, QString key)
{
    // The key goes to exactly one runner. An unknown code drops it without a message.
    switch (type) {
    case kInterpreter1:
        runInterpreter1(key);
        break;
    case kInterpreter2:
        runInterpreter2(key);
        break;
    case kMachineMdi:
        ncParser(key);
        break;
    case kInterpreter3:
        runInterpreter3(key);
        break;
    case kMachineProgram:
        startMachineProgram(key);
        break;
    default:
        break;
    }
}

void QtCustomForm::buttonBox_accepted()
{
    // Works only when the dialog is the form's direct parent; a form nested deeper, or without a
    // parent, ignores the button box.
    if (auto *dialog = qobject_cast<QDialog *>(parent()))
        dialog->accept();
}

void QtCustomForm::buttonBox_rejected()
{
    if (auto *dialog = qobject_cast<QDialog *>(parent()))
        dialog->reject();
}

// The result goes back to Qt, where true keeps the event from reaching the watched object.
bool QtCustomForm::eventFilter(QObject *watched, QEvent *event) { return filterFormEvent(*this, watched, event); }

void QtCustomForm::splitterChanged(int, int)
{
    auto *splitter = qobject_cast<QSplitter *>(sender());
    // The saved state covers all the splitter's sections, so the signal's position and index are
    // not needed. No form event follows the write.
    if (splitter)
        writeBoundValues(splitter, {splitter->saveState()});
}

void QtCustomForm::SliderChanged(int value) { writeThenFire<QSlider>(*this, sender(), {value}, kSliderChangedEvent); }

void QtCustomForm::ScrollBarChanged(int value)
{
    writeThenFire<QScrollBar>(*this, sender(), {value}, kScrollBarChangedEvent);
}

void QtCustomForm::DialChanged(int value) { writeThenFire<QDial>(*this, sender(), {value}, kDialChangedEvent); }

// The page index is not written to the binding; a tab change only fires the event.
void QtCustomForm::TabWidgetChanged(int)
{
    if (auto *tabs = qobject_cast<QTabWidget *>(sender()))
        dispatchFormEvent(recordProperty(tabs), QString::fromUtf8(kTabChangedEvent));
}

void QtCustomForm::SpinBoxChanged(int value)
{
    writeThenFire<QSpinBox>(*this, sender(), {value}, kSpinBoxChangedEvent);
}

void QtCustomForm::DoubleSpinBoxChanged(double value)
{
    writeThenFire<QDoubleSpinBox>(*this, sender(), {value}, kDoubleSpinBoxChangedEvent);
}

// A rejected text keeps the parameter as it was; the event fires either way.
void QtCustomForm::lineeditFinished()
{
    auto *lineEdit = qobject_cast<QLineEdit *>(sender());
    if (!lineEdit)
        return;
    const QString text = lineEdit->text();
    if (acceptedByValidator(lineEdit, text))
        writeBoundValues(lineEdit, {text});
    // After a refusal the script runs with the old parameter value, while this slot leaves the
    // refused text in the field.
    dispatchFormEvent(recordProperty(lineEdit), QString::fromUtf8(kLineEditFinishedEvent));
}

void QtCustomForm::comboBoxChanged(int index)
{
    // An index of -1, Qt's value for no current entry, is written like any other; the same holds
    // for the row in listWidgetChanged.
    writeThenFire<QComboBox>(*this, sender(), {index}, kComboBoxChangedEvent);
}

void QtCustomForm::listWidgetChanged(int row)
{
    writeThenFire<QListWidget>(*this, sender(), {row}, kListWidgetChangedEvent);
}

// Unchecking writes false and fires nothing: only the newly checked button of a group runs
// its script.
void QtCustomForm::radioButtonToggled(bool checked)
{
    writeThenFire<QRadioButton>(*this, sender(), {checked}, checked ? kRadioToggledEvent : nullptr);
}

void QtCustomForm::checkBoxChanged(int state)
{
    // Checked (2) and partially checked (1) are both written as 1, unchecked as 0, so a tristate
    // box loses its middle state in the parameter.
    writeThenFire<QCheckBox>(*this, sender(), {state != Qt::Unchecked ? 1 : 0}, kCheckBoxChangedEvent);
}

void QtCustomForm::pushButtonClicked()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    playKeyClick(*this);
    dispatchFormEvent(recordProperty(button), QString::fromUtf8(kClickedEvent));
}

// Press counterpart of pushButtonClicked. Both can fire the clicked event, so a button connected
// to both slots would run its script twice per click.
void QtCustomForm::pushButtonPressed()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    const QVariant record = recordProperty(button);
    // A button with the loop event hands its record to the repeat and returns, so this slot itself
    // neither plays the key click nor fires the plain clicked event.
    if (hasEventNamed(record, kClickedLoopEvent)) {
        beginPressRepeat(*this, record);
        return;
    }
    playKeyClick(*this);
    dispatchFormEvent(record, QString::fromUtf8(kClickedEvent));
}

void QtCustomForm::pushButtonReleased()
{
    auto *button = qobject_cast<QPushButton *>(sender());
    if (!button)
        return;
    // Stops the repeat before the release event fires, so the release script doesn't start with it
    // still running. The call is also made for buttons whose press began no repeat.
    stopPressRepeat(*this);
    dispatchFormEvent(recordProperty(button), QString::fromUtf8(kMouseReleaseEvent));
}

// The range of the line edit's validator as a tip below it; other validators show nothing.
void QtCustomForm::lineeditCheck(QString)
{
    auto *lineEdit = qobject_cast<QLineEdit *>(sender());
    if (!lineEdit)
        return;
    QString tip;
    if (auto *real = qobject_cast<const QDoubleValidator *>(lineEdit->validator())) {
        // The unit is read on each call, so the tip's decimals follow a change of unit. Both
        // limits use fixed notation: with 3 decimals, -0.5 would show as -0.500.
        const bool inch = ParamHandle(kMotionParam, kUnitSelectionItem).toBool();
        const int decimals = inch ? kRealDecimalsInch : kRealDecimalsMetric;
        tip = QString::fromUtf8(kRangeTip)
                  .arg(QString::number(real->bottom(), 'f', decimals), QString::number(real->top(), 'f', decimals));
    } else if (auto *integer = qobject_cast<const QIntValidator *>(lineEdit->validator())) {
        tip = QString::fromUtf8(kRangeTip).arg(integer->bottom()).arg(integer->top());
    } else {
        return;
    }
    // The point is relative to the line edit, x 0 being its left edge, and must be mapped because
    // QToolTip expects global coordinates.
    QToolTip::showText(lineEdit->mapToGlobal(QPoint(0, kRangeTipOffsetPx)), tip);
}

void QtCustomForm::lineeditRejected() {}

void QtCustomForm::plainTextEditTextChanged()
{
    // Only marks the editor as changed; the text is not written to a binding here. The mark is
    // never cleared in this slot, so undoing the edit leaves it true.
    if (auto *editor = qobject_cast<QPlainTextEdit *>(sender()))
        editor->setProperty(kPlainTextChangedProperty, true);
}

void QtCustomForm::scintillaChanged()
{
    // Copies the editor's own modified state, so unlike the plain text mark it can return to
    // false.
    if (auto *editor = qobject_cast<QsciScintilla *>(sender()))
        editor->setProperty(kScintillaChangedProperty, editor->isModified());
}
