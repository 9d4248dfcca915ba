#pragma once
// Steps shared by the form's event slots, its event filter and its key handlers.
#include "forms/bindingrecords.h"

#include <QString>
#include <QVariant>

class QEvent;
class QLineEdit;
class QObject;
class QWidget;
class QtCustomForm;

namespace forms {

// Runs `key` on the target of a binding's mode: 0 interpreter1, 1 interpreter2, 2 an MDI run
// of the machine interpreter, 3 interpreter3. False for any other mode; true once the key was
// handed over, also when the target was busy and did not run it.
bool runOnEventTarget(int mode, const QString &key);

// The binding mode of an interpreter number as key tables give it: 1, 2 and 0 become 0, 1
// and 2; any other number stays as it is.
int modeOfInterpreterNumber(int number);

bool holdsRecord(const QVariant &record);
QVariant recordProperty(const QObject *object);
bool hasEventNamed(const QVariant &record, const char *name);
// True without a validator, or when the validator accepts the whole text.
bool acceptedByValidator(const QLineEdit *lineEdit, QString text);

// The key click, when the display settings switch it on.
void playKeyClick(QtCustomForm &form);

// Press-and-repeat of a held button: fires "clickedLoopEvent" at once, then after the first
// delay and every period until released. A new press replaces the timer; a release stops it.
void beginPressRepeat(QtCustomForm &form, const QVariant &record);
void stopPressRepeat(QtCustomForm &form);

// The form's event filter, by the exact class name of the watched object; the editors'
// rules (plain-text and program editors, double spin box digits) are separate.
bool filterFormEvent(QtCustomForm &form, QObject *watched, QEvent *event);
bool filterPlainTextEditEvent(QtCustomForm &form, QWidget *editor, QEvent *event);
bool filterProgramEditorEvent(QtCustomForm &form, QWidget *editor, QEvent *event);
bool filterDoubleSpinBoxKey(QtCustomForm &form, QWidget *spinBox, QEvent *event);

} // namespace forms
