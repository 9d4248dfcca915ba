// Slots of the run-time form.
//
// The value, button, editor and key slots that write bound values and
// fire form events are not built yet and do nothing. The script request and the button box
// need no record.
#include "forms/qtcustomform.h"

#include "script/runners.h"

#include <QDialog>

namespace {

enum ScriptTarget { kInterpreter1 = 0, kInterpreter2 = 1, kMachineMdi = 2, kInterpreter3 = 3, kMachineProgram = 4 };

} // namespace

void QtCustomForm::ScriptParser(int type, QString key)
{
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
    if (auto *dialog = qobject_cast<QDialog *>(parent()))
        dialog->accept();
}

void QtCustomForm::buttonBox_rejected()
{
    if (auto *dialog = qobject_cast<QDialog *>(parent()))
        dialog->reject();
}

// Nothing is filtered until the form's event handling is built.
bool QtCustomForm::eventFilter(QObject *watched, QEvent *event) { return QWidget::eventFilter(watched, event); }

void QtCustomForm::lineeditRejected() {}

void QtCustomForm::splitterChanged(int, int) {}
void QtCustomForm::SliderChanged(int) {}
void QtCustomForm::ScrollBarChanged(int) {}
void QtCustomForm::DialChanged(int) {}
void QtCustomForm::TabWidgetChanged(int) {}
void QtCustomForm::SpinBoxChanged(int) {}
void QtCustomForm::DoubleSpinBoxChanged(double) {}
void QtCustomForm::lineeditFinished() {}
void QtCustomForm::lineeditCheck(QString) {}
void QtCustomForm::comboBoxChanged(int) {}
void QtCustomForm::listWidgetChanged(int) {}
void QtCustomForm::radioButtonToggled(bool) {}
void QtCustomForm::checkBoxChanged(int) {}
void QtCustomForm::pushButtonClicked() {}
void QtCustomForm::pushButtonPressed() {}
void QtCustomForm::pushButtonReleased() {}
void QtCustomForm::plainTextEditTextChanged() {}
void QtCustomForm::scintillaChanged() {}
void QtCustomForm::ExtNc(int, int, int) {}
