// The event filter's rules for editors: file-backed plain-text and program editors save on
// focus loss, the program editor's zoom is remembered, and a double spin box is edited digit
// by digit from the keyboard.
#include "forms/qtcustomform.h"

#include "forms/constants.h"
#include "forms/editorsupport.h"
#include "forms/formevents.h"
#include "forms/texts.h"
#include "machine/vorn1system.h"
#include "interp/language/languageconstants.h"
#include "param/paramread.h"
#include "script/runners.h"

#include <Qsci/qsciscintilla.h>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTextStream>
#include <QTimer>
#include <cmath>

using namespace forms;

namespace {

// What a focus loss of a file-backed editor may do with the file at `path`.
struct EditorFile {
    QString path;
    bool exists = false;
    bool shown = false;    // the editor loaded this file's content
    bool changed = false;  // the operator changed the text since

    bool fileBacked = false;  // the bound value is the path of the file shown

    static EditorFile of(const QtCustomForm &form, const QWidget *editor, const WidgetAttributeStruct &record,
                         bool changed)
    {
        EditorFile file;
        ParamListStruct list;
        ParamItemStruct reference;
        int type = 0;
        form.selectParamList(record, list);
        file.fileBacked = findBoundReference(list.items, record.itemBase, record.numberBase, reference)
                          && getParamEditType(reference, record.itemBase, record.numberBase, type)
                          && type == ParamTypeFilePath;
        file.path = editor->property(kFileNameProperty).toString();
        file.exists = !file.path.isEmpty() && QFileInfo::exists(file.path);
        file.shown = editor->property(kLoadedProperty).toBool();
        file.changed = changed;
        return file;
    }
    // An existing file is replaced only by text the editor loaded from it: an editor over
    // the size limit, or one whose load failed, never truncates its file.
    bool mayReplace() const { return !exists || shown; }
};

int activeListSize(const QtCustomForm &form, const WidgetAttributeStruct &record)
{
    ParamListStruct list;
    form.selectParamList(record, list);
    return list.items.size();
}

// Plain UTF-8, as a program is stored; false when the file cannot be written whole.
bool writeUtf8(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const QByteArray bytes = text.toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written;
}

// Through a text stream in the locale's codec (UTF-8 since start-up).
bool writeThroughStream(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QTextStream stream(&file);
    stream << text;
    stream.flush();
    const bool written = stream.status() == QTextStream::Ok && file.flush();
    file.close();
    return written;
}

void reportWriteFailure() { machineSystem.reportError(gcode::ErrorFormEvent, -1, -1, QString()); }

bool askToSave(QtCustomForm &form)
{
    const QString text = QtCustomForm::tr(kUnsavedText) + QLatin1Char('\n') + QtCustomForm::tr(kUnsavedQuestion);
    return QMessageBox::warning(&form, QtCustomForm::tr(kUnsavedTitle), text,
                                QMessageBox::Save | QMessageBox::Discard, QMessageBox::Save)
           == QMessageBox::Save;
}

// An editor without change tracking (0 or 1 expressions) that shows a file saves the text
// the operator changed, into the file it loaded or into a new file; a file it did not show
// stays as it is, and the text never goes into the bound parameter, which holds the path.
// Any other editor writes its text into the bound parameter. True when the file is saved.
bool saveUntrackedEditor(QtCustomForm &form, QWidget *editor, const EditorFile &file, const QString &text)
{
    if (!file.fileBacked) {
        form.writeBoundValues(editor, {text});
        return false;
    }
    if (file.path.isEmpty() || !file.changed || !file.mayReplace())
        return false;
    return writeUtf8(file.path, text);
}

// Saving an editor with change tracking: into the existing file it shows, or into the bound
// parameter when there is no file. False when the file could not be written.
bool saveTrackedEditor(QtCustomForm &form, QWidget *editor, const EditorFile &file, const QString &text)
{
    if (!file.exists) {
        form.writeBoundValues(editor, {text});
        return true;
    }
    if (!file.mayReplace() || !writeThroughStream(file.path, text)) {
        reportWriteFailure();
        return false;
    }
    return true;
}

bool plainTextFocusOut(QtCustomForm &form, QPlainTextEdit *editor, const WidgetAttributeStruct &record)
{
    const QString text = editor->toPlainText();
    if (activeListSize(form, record) <= 1) {
        const EditorFile file = EditorFile::of(form, editor, record, editor->document()->isModified());
        if (saveUntrackedEditor(form, editor, file, text)) {
            editor->document()->setModified(false);
            editor->setProperty(kPlainTextChangedProperty, false);
        }
        return false;
    }
    if (!editor->property(kPlainTextChangedProperty).toBool() || editor->isReadOnly() || !askToSave(form))
        return false;
    const EditorFile file = EditorFile::of(form, editor, record, true);
    if (saveTrackedEditor(form, editor, file, text))
        editor->setProperty(kPlainTextChangedProperty, false);
    return false;
}

void markProgramUnsaved(QsciScintilla *editor, bool unsaved)
{
    editor->setProperty(kScintillaChangedProperty, unsaved);
    editor->setModified(unsaved);
}

// An unnamed program is saved under a name the operator picks; the bound parameter takes the
// new path and "/env/saveas" runs once the file is written.
void saveProgramAs(QtCustomForm &form, QsciScintilla *editor)
{
    const QString path = QFileDialog::getSaveFileName(nullptr, QString::fromUtf8(kSaveAsCaption),
                                                      QStringLiteral("."), QString::fromUtf8(kSaveAsFilter));
    if (path.isEmpty()) {
        markProgramUnsaved(editor, true);
        return;
    }
    form.writeBoundValues(editor, {path});
    if (!writeThroughStream(path, editor->text())) {
        reportWriteFailure();
        markProgramUnsaved(editor, true);
        return;
    }
    markProgramUnsaved(editor, false);
    runInterpreter1(QString::fromUtf8(kSaveAsScript));
}

void programEditorFocusOut(QtCustomForm &form, QsciScintilla *editor, const WidgetAttributeStruct &record)
{
    const QString text = editor->text();
    if (activeListSize(form, record) <= 1) {
        const EditorFile file = EditorFile::of(form, editor, record, editor->isModified());
        if (saveUntrackedEditor(form, editor, file, text))
            editor->setProperty(kScintillaChangedProperty, false);
        return;
    }
    if (!editor->property(kScintillaChangedProperty).toBool() || editor->isReadOnly())
        return;
    const EditorFile file = EditorFile::of(form, editor, record, true);
    if (file.path.isEmpty()) {
        saveProgramAs(form, editor);
        return;
    }
    if (!askToSave(form)) {
        markProgramUnsaved(editor, true);
        return;
    }
    if (!file.exists) {
        form.writeBoundValues(editor, {text});
        return;
    }
    markProgramUnsaved(editor, !saveTrackedEditor(form, editor, file, text));
}

// Runs after the editor has applied the zoom of the wheel or key.
void storeZoomLater(QsciScintilla *editor)
{
    QTimer::singleShot(0, editor, [editor] {
        const QString name = editor->objectName().isEmpty() ? QString::fromUtf8(kUnnamedEditorKey) : editor->objectName();
        const long zoom = editor->SendScintilla(QsciScintillaBase::SCI_GETZOOM);
        QSettings().setValue(QString::fromUtf8(kZoomKey).arg(name), int(zoom));
    });
}

bool isZoomKey(int key)
{
    for (int code : kZoomKeyCodes) {
        if (code == key)
            return true;
    }
    return false;
}

// The single step that makes the selected digit change by one: 10^(d − s) right of the point
// d, 10^(d − s − 1) left of it. A text without a point counts its point at the end.
void updateStepFromSelection(QDoubleSpinBox *spinBox, const QLineEdit *edit)
{
    const QString text = edit->text();
    int point = text.indexOf(QLatin1Char('.'));
    if (point < 0)
        point = text.size();
    const int selected = edit->cursorPosition() - 1;
    if (selected > point)
        spinBox->setSingleStep(std::pow(10.0, point - selected));
    else if (selected < point)
        spinBox->setSingleStep(std::pow(10.0, point - selected - 1));
}

void selectDigitRight(QDoubleSpinBox *spinBox, QLineEdit *edit, int cursor)
{
    const QString text = edit->text();
    if (cursor < text.size()) {
        if (text.at(cursor) == QLatin1Char('.'))
            edit->setSelection(cursor, 1);
        edit->setSelection(edit->cursorPosition(), 1);
    }
    updateStepFromSelection(spinBox, edit);
}

void selectDigitLeft(QDoubleSpinBox *spinBox, QLineEdit *edit, int cursor)
{
    const QString text = edit->text();
    int position = qMax(0, cursor - 2);
    if (position < text.size() && text.at(position) == QLatin1Char('.'))
        position = qMax(0, position - 1);
    edit->setSelection(position, 1);
    updateStepFromSelection(spinBox, edit);
}

} // namespace

namespace forms {

bool filterPlainTextEditEvent(QtCustomForm &form, QWidget *editor, QEvent *event)
{
    const QVariant stored = recordProperty(editor);
    if (event->type() != QEvent::FocusOut || !holdsRecord(stored))
        return false;
    return plainTextFocusOut(form, static_cast<QPlainTextEdit *>(editor), stored.value<WidgetAttributeStruct>());
}

bool filterProgramEditorEvent(QtCustomForm &form, QWidget *widget, QEvent *event)
{
    auto *editor = static_cast<QsciScintilla *>(widget);
    if (event->type() == QEvent::FocusOut) {
        const QVariant stored = recordProperty(editor);
        if (holdsRecord(stored))
            programEditorFocusOut(form, editor, stored.value<WidgetAttributeStruct>());
        return false;
    }
    const bool control = event->type() == QEvent::Wheel
                             ? static_cast<QWheelEvent *>(event)->modifiers().testFlag(Qt::ControlModifier)
                             : event->type() == QEvent::KeyPress
                                   && static_cast<QKeyEvent *>(event)->modifiers().testFlag(Qt::ControlModifier);
    if (control && (event->type() == QEvent::Wheel || isZoomKey(static_cast<QKeyEvent *>(event)->key())))
        storeZoomLater(editor);
    return false;
}

// Arrow keys move a one-digit selection and step that digit; Return writes the shown value,
// Escape restores the bound one.
bool filterDoubleSpinBoxKey(QtCustomForm &form, QWidget *widget, QEvent *event)
{
    auto *spinBox = static_cast<QDoubleSpinBox *>(widget);
    QLineEdit *edit = spinBox->findChild<QLineEdit *>();
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (!edit)
        return false;
    const int cursor = edit->cursorPosition();
    const QVariant stored = recordProperty(spinBox);
    switch (key) {
    case Qt::Key_Right:
        selectDigitRight(spinBox, edit, cursor);
        return true;
    case Qt::Key_Left:
        selectDigitLeft(spinBox, edit, cursor);
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        spinBox->setValue(spinBox->value() + (key == Qt::Key_Up ? 1 : -1) * spinBox->singleStep());
        edit->setSelection(qMax(0, cursor - 1), 1);
        return true;
    case Qt::Key_Escape:
        form.dispatchFormEvent(stored, QString::fromUtf8(kEscapeEvent));
        break;
    case Qt::Key_Return:
        form.writeBoundValues(spinBox, {spinBox->text()});
        form.dispatchFormEvent(stored, QString::fromUtf8(kReturnEvent));
        break;
    default:
        return false;
    }
    if (holdsRecord(stored))
        form.refreshWidget(spinBox, stored.value<WidgetAttributeStruct>());
    spinBox->clearFocus();
    return true;
}

} // namespace forms
