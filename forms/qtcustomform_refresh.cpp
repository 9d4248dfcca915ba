// The 40 ms refresh of bound widgets: conditions restyle, show, hide, disable or lock them,
// dynamic widgets get their content recomputed, and file views reload their file when it
// changed.
#include "forms/qtcustomform.h"

#include "param/constants.h"
#include "param/paramread.h"
#include "param/systemparam.h"
#include "forms/constants.h"
#include "forms/editorsupport.h"
#include "forms/texts.h"
#include "forms/trackviewhook.h"

#include <Qsci/qsciscintilla.h>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDial>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QStatusBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextStream>
#include <QToolBar>
#include <QToolBox>
#include <QToolButton>

using namespace forms;

namespace {

// isVisible() stays true for a widget scrolled out of its parent's area; its visible region is
// empty then, which spares the work on it.
bool shownOnScreen(const QWidget *widget) { return widget->isVisible() && !widget->visibleRegion().isEmpty(); }

bool conditionIndexed(const WidgetAttributeStruct &record, int index)
{
    return index >= 0 && index < record.conditions.size();
}

bool conditionValue(const QtCustomForm &form, const WidgetAttributeStruct &record, int index)
{
    // The index must be within the conditions; the callers check it or loop over them.
    return form.formatBinding(record.conditions.at(index).expression, record.itemBase, record.numberBase,
                              ParamFormatRaw)
        .toBool();
}

// A focused editor keeps what the operator types; a read-only line edit is refreshed unless
// text is selected in it.
bool leftToTheOperator(const QWidget *widget)
{
    if (!widget->hasFocus())
        return false;
    // Setting the text would drop the selection, so a selection holds off the refresh even in a
    // read-only line edit.
    if (auto *lineEdit = qobject_cast<const QLineEdit *>(widget))
        return !lineEdit->isReadOnly() || lineEdit->hasSelectedText();
    // Other classes count as in use while they have the focus, a list or a slider too. Only their
    // content waits; refreshEntry still applies the conditions.
    return true;
}

// The first true condition with an id styles the widget; later ones are not evaluated.
void applyStyleCondition(const QtCustomForm &form, QWidget *widget, const WidgetAttributeStruct &record)
{
    for (int index = 0; index < record.conditions.size(); ++index) {
        const int id = record.conditions.at(index).id;
        // A condition without an id is evaluated but never styles. When no condition with an id is
        // true, the widget keeps the style it had last.
        if (!conditionValue(form, record, index) || id < 0)
            continue;
        const QVariant style = widget->property(kStyleProperty);
        // An unset property would read as 0 and pass for id 0, so validity is tested first.
        if (!style.isValid() || style.toInt() != id) {
            widget->setProperty(kStyleProperty, id);
            // A style sheet matches property values when the widget is polished, so without these
            // two calls the new id would not show. They run only on a change, as restyling on
            // every pass would be costly.
            widget->style()->unpolish(widget);
            widget->style()->polish(widget);
        }
        return;
    }
}

void applyReadOnlyCondition(QWidget *widget, bool readOnly)
{
    // A combo box has no read-only state and is disabled instead. That is the flag the disable
    // condition sets as well, and since refreshEntry applies this condition last, it decides for a
    // combo box.
    if (auto *lineEdit = qobject_cast<QLineEdit *>(widget))
        lineEdit->setReadOnly(readOnly);
    else if (auto *plainText = qobject_cast<QPlainTextEdit *>(widget))
        plainText->setReadOnly(readOnly);
    else if (auto *editor = qobject_cast<QsciScintilla *>(widget))
        editor->setReadOnly(readOnly);
    else if (auto *spinBox = qobject_cast<QAbstractSpinBox *>(widget))
        spinBox->setReadOnly(readOnly);
    else if (auto *comboBox = qobject_cast<QComboBox *>(widget))
        comboBox->setEnabled(!readOnly);
    else
        return;
    const bool textEditor = qobject_cast<QLineEdit *>(widget) || qobject_cast<QPlainTextEdit *>(widget)
                            || qobject_cast<QsciScintilla *>(widget);
    // An editor open for typing takes the focus by a click but not by the Tab key. Locking it
    // leaves the focus policy as it is.
    if (textEditor && !readOnly)
        widget->setFocusPolicy(Qt::ClickFocus);
}

bool takesReadOnlyCondition(const QWidget *widget)
{
    // Asked before the condition is evaluated, so other classes cost no evaluation. The list is
    // narrower than the casts in applyReadOnlyCondition: of the spin boxes only the integer and
    // the double one pass.
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QSpinBox *>(widget)
           || qobject_cast<const QDoubleSpinBox *>(widget) || qobject_cast<const QComboBox *>(widget)
           || qobject_cast<const QPlainTextEdit *>(widget) || qobject_cast<const QsciScintilla *>(widget);
}

// One entry of the pass; false when a re-bind during it ends the pass.
bool refreshEntry(QtCustomForm &form, QWidget *widget)
{
    const QVariant stored = widget->property(kRecordProperty);
    if (!stored.canConvert<WidgetAttributeStruct>())
        return true;
    // A copy, so the record stays the same for the whole entry even if the widget's property is
    // replaced meanwhile.
    const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    // A hidden widget is worked on only when its visibility condition may show it again,
    // whatever its class.
    if (!shownOnScreen(widget) && record.visibleCondition < 0)
        return true;
    if (record.dynamic) {
        // The current track view is only asked to repaint, with or without the focus; no content
        // is computed for it here.
        if (widget == formhooks::currentTrackView())
            widget->update();
        else if (!leftToTheOperator(widget))
            form.refreshWidget(widget, record);
        // Tested right after the refresh, before the conditions of the old record are applied to
        // the widget.
        if (form.rebindPending)
            return false;
    }
    applyStyleCondition(form, widget, record);
    if (conditionIndexed(record, record.visibleCondition))
        widget->setVisible(conditionValue(form, record, record.visibleCondition));
    if (conditionIndexed(record, record.disableCondition))
        widget->setEnabled(!conditionValue(form, record, record.disableCondition));
    if (takesReadOnlyCondition(widget) && conditionIndexed(record, record.readOnlyCondition))
        applyReadOnlyCondition(widget, conditionValue(form, record, record.readOnlyCondition));
    return true;
}

struct Evaluator {
    // A reference, so an evaluator may not outlive the call that made it. It ties one record's
    // bases to the form, so that the helpers need not pass them along.
    const QtCustomForm &form;
    int itemBase;
    int numberBase;

    // The typed value, for numbers, flags and type checks; display() below gives the text
    // formatted for the operator.
    QVariant raw(const QVariant &expression) const
    {
        return form.formatBinding(expression, itemBase, numberBase, ParamFormatRaw);
    }
    QString display(const QVariant &expression) const
    {
        return form.formatBinding(expression, itemBase, numberBase, ParamFormatDisplay).toString();
    }
    QString list(const QList<QVariant> &expressions) const
    {
        return form.formatBindingList(expressions, itemBase, numberBase);
    }
};

QString lineEditText(const Evaluator &eval, const ParamListStruct &list)
{
    const QVariant first = list.items.value(0);
    // The list's number is compared with edit types here and picks the format. The named types
    // show the first expression alone; the default joins all of them.
    switch (list.number) {
    case ParamTypeFilePath:
    case ParamTypeFolderPath:
    case ParamTypeTextNoRange:
        return eval.display(first);
    case ParamTypeDuration:
        return durationText(eval.raw(first).toLongLong());
    case ParamTypeInt:
        return QString::number(eval.raw(first).toInt());
    case ParamTypeReal: {
        // The unit selection is read on each call, so a switch of units changes the decimals at
        // the next refresh.
        const bool fourDecimals = ParamHandle(kMotionParam, kUnitSelectionItem).toBool();
        return QString::number(eval.raw(first).toDouble(), 'f', fourDecimals ? kRealDecimalsInch : kRealDecimalsMetric);
    }
    default:
        return eval.list(list.items);
    }
}

// The value first, then the range, as the bar was always set; the value again once the range
// holds it, so a value beyond the old range shows on this tick.
void refreshProgressBar(QProgressBar *bar, const Evaluator &eval, const QList<QVariant> &items)
{
    const int value = eval.raw(items.value(0)).toInt();
    // QProgressBar ignores a value outside its range. With an old range of 0 to 100, a value of
    // 150 and a maximum of 120, this call does nothing; the range becomes 0 to 150, the second
    // call shows 150, and the default format still names 120.
    bar->setValue(value);
    // Exactly three expressions mean value and format, with the range left alone. Two give value
    // and maximum with the default format; from four on, the fourth is the format.
    if (items.size() == 3) {
        bar->setFormat(eval.display(items.at(1)));
        return;
    }
    if (items.size() < 2)
        return;
    const int max = eval.raw(items.at(1)).toInt();
    bar->setRange(0, qMax(value, max));
    bar->setValue(value);
    bar->setFormat(items.size() == 2 ? QString::fromUtf8(kProgressFormat).arg(max) : eval.display(items.at(3)));
}

template <typename PageWidget>
void refreshPageTexts(PageWidget *pages, const Evaluator &eval, const QList<QVariant> &items,
                      void (PageWidget::*setText)(int, const QString &))
{
    // Pages beyond the expressions keep their text, and expressions beyond the pages are not
    // evaluated.
    const int count = qMin(pages->count(), items.size());
    for (int i = 0; i < count; ++i)
        (pages->*setText)(i, eval.display(items.at(i)));
}

// A file's identity as the views remember it.
struct FileStamp {
    QString path;
    QDateTime modified;
    qint64 size = 0;

    static FileStamp of(const QString &path)
    {
        // For a file that does not exist the time is invalid and the size 0, so its appearing
        // later changes the stamp.
        const QFileInfo info(path);
        return {path, info.lastModified(), info.size()};
    }
    static FileStamp stored(const QWidget *view)
    {
        // A view that has not loaded a file has none of these properties and yields an empty path,
        // an invalid time and size 0.
        return {view->property(kFileNameProperty).toString(), view->property(kFileTimeProperty).toDateTime(),
                view->property(kFileSizeProperty).toLongLong()};
    }
    bool operator==(const FileStamp &o) const { return path == o.path && modified == o.modified && size == o.size; }
    void store(QWidget *view) const
    {
        view->setProperty(kFileNameProperty, path);
        view->setProperty(kFileTimeProperty, modified);
        view->setProperty(kFileSizeProperty, size);
    }
};

// The shown file's edit type and path, when the view shows a file.
bool boundFilePath(const Evaluator &eval, const ParamListStruct &list, bool &isFile, QString &path)
{
    ParamItemStruct reference;
    int type = 0;
    // On false neither output is set, and the callers leave the view's text alone. The path is
    // filled only for a file.
    if (!findBoundReference(list.items, eval.itemBase, eval.numberBase, reference)
        || !getParamEditType(reference, eval.itemBase, eval.numberBase, type))
        return false;
    isFile = type == ParamTypeFilePath;
    if (isFile)
        path = eval.display(QVariant::fromValue(reference));
    return true;
}

// The line of the second expression, when there is one and it differs from the last shown.
bool lineToShow(QWidget *view, const Evaluator &eval, const QList<QVariant> &items, int &line)
{
    if (items.size() < 2)
        return false;
    line = eval.display(items.at(1)).toInt();
    const QVariant shown = view->property(kCurrentLineProperty);
    if (shown.isValid() && shown.toInt() == line)
        return false;
    view->setProperty(kCurrentLineProperty, line);
    return true;
}

// Position 1 first, then the block's start: the line comes into view from the top.
void scrollPlainTextTo(QPlainTextEdit *view, int line)
{
    // Block numbers start at 0. A line past the end is no valid block, and the view stays where it
    // is.
    const QTextBlock block = view->document()->findBlockByNumber(line);
    if (!block.isValid())
        return;
    QTextCursor cursor = view->textCursor();
    // An empty document counts one character, so the limit gives position 0 there.
    cursor.setPosition(qMin(1, view->document()->characterCount() - 1));
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
    cursor.setPosition(block.position());
    view->setTextCursor(cursor);
    view->ensureCursorVisible();
}

// Bytes up to the first zero byte, as UTF-8.
QString textUpToZero(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    return QString::fromUtf8(end < 0 ? bytes : bytes.left(end));
}

void loadPlainTextFile(QPlainTextEdit *view, const FileStamp &file)
{
    // Read before the new stamp overwrites it; the path is needed below to tell a changed file
    // from a different one.
    const FileStamp shown = FileStamp::stored(view);
    if (file == shown)
        return;
    // Stored before the size check and the opening, so a file that is too large or cannot be
    // opened is not tried again until its stamp changes.
    file.store(view);
    // The lock is released when the lambda returns, before sizeLimitBytes runs.
    const qint32 limit = sizeLimitBytes([] {
        std::lock_guard<std::mutex> lock(paramMutex);
        return systemParam[kProgramLinkParam].max;
    }());
    if (file.size >= limit) {
        view->setPlainText(QString());
        view->setProperty(kLoadedProperty, false);
        return;
    }
    QFile input(file.path);
    if (!input.open(QIODevice::ReadOnly | QIODevice::Text)) {
        // The old text stays, but it is not this file's content.
        view->setProperty(kLoadedProperty, false);
        return;
    }
    // Taken before the new text resets the cursor to the start.
    const int formerLine = view->textCursor().blockNumber();
    const QString text = textUpToZero(input.readAll());
    {
        // Keeps textChanged from reaching the slots, so loading does not count as an edit.
        const QSignalBlocker blocker(view);
        view->setPlainText(text);
    }
    input.close();
    view->setProperty(kPlainTextChangedProperty, false);
    view->setProperty(kLoadedProperty, true);
    // The same file changed on disk, so the view returns to its former line. A different file
    // starts at the top.
    if (file.path == shown.path)
        scrollPlainTextTo(view, formerLine);
    view->setProperty(kCurrentLineProperty, -1);
}

// Over the limit the stamp is not kept, so the check repeats on every pass.
void loadProgramFile(QsciScintilla *editor, const FileStamp &file)
{
    if (file == FileStamp::stored(editor))
        return;
    bool loaded = false;
    const qint64 limit = kBytesPerLimitUnit * ParamHandle(kDisplaySettingsParam, kFileSizeLimitItem).toInt();
    if (file.size < limit) {
        // Stored before opening, so a file that fails to open is next tried when its stamp
        // changes.
        file.store(editor);
        QFile input(file.path);
        if (input.open(QIODevice::ReadOnly | QIODevice::Text)) {
            // Override cursors stack, so each needs its restore; an early return added between the
            // two would leave the wait cursor on.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            QTextStream stream(&input);
            // Has to come before the read, as a text stream otherwise decodes with the locale's
            // codec.
            stream.setCodec("UTF-8");
            editor->setText(stream.readAll());
            QApplication::restoreOverrideCursor();
            input.close();
            editor->update();
            loaded = true;
        }
    }
    // Unlike the plain-text view, which keeps the old text when opening fails, the editor is
    // emptied in that case too.
    if (!loaded)
        editor->setText(QString());
    editor->setProperty(kLoadedProperty, loaded);
    // Signals are not blocked while the text is set, so the change marks are cleared only after
    // it.
    editor->setProperty(kScintillaChangedProperty, false);
    editor->setModified(false);
    editor->setProperty(kCurrentLineProperty, -1);
}

void markProgramLine(QsciScintilla *editor, int line)
{
    editor->SendScintilla(QsciScintillaBase::SCI_GOTOLINE, 0);
    const long linesOnScreen = editor->SendScintilla(QsciScintillaBase::SCI_LINESONSCREEN);
    editor->SendScintilla(QsciScintillaBase::SCI_SETFIRSTVISIBLELINE, int(line - linesOnScreen / 2));
    editor->setCaretLineVisible(true);
    editor->setCaretLineBackgroundColor(Qt::yellow);
    // The old marker goes first, so that only one line carries it.
    editor->markerDeleteAll(kLineMarker);
    editor->markerAdd(line, kLineMarker);
    // Lines count from 0 in the editor and are published from 1.
    publishProgramLine(line + 1);
}

} // namespace

// Widgets deleted elsewhere leave the list; a re-bind during the pass ends it.
void QtCustomForm::refreshVisibleWidgets()
{
    // The index advances only after an entry was refreshed: a removal moves the next entry into
    // the same place, and stepping on would skip it.
    for (int index = 0; index < refreshList.size();) {
        QWidget *widget = refreshList.at(index);
        if (!widget) {
            if (rebindPending)
                return;
            // The lock covers only the removal and is not held while a widget is refreshed.
            std::lock_guard<std::mutex> lock(refreshMutex);
            refreshList.removeAt(index);
            continue;
        }
        if (rebindPending)
            return;
        if (!refreshEntry(*this, widget))
            return;
        ++index;
    }
}

void QtCustomForm::refreshWidget(QWidget *widget, const WidgetAttributeStruct &record)
{
    if (!widget)
        return;
    // Tables come before the list selection because they are refreshed without one; for the other
    // classes a record that selects no list changes nothing.
    if (auto *table = qobject_cast<QTableWidget *>(widget)) {
        refreshTableWidget(table, true);
        return;
    }
    ParamListStruct list;
    if (!selectParamList(record, list))
        return;
    const Evaluator eval{*this, record.itemBase, record.numberBase};
    const QList<QVariant> &items = list.items;
    if (auto *lineEdit = qobject_cast<QLineEdit *>(widget)) {
        lineEdit->setText(lineEditText(eval, list));
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setText(eval.list(items));
    } else if (auto *groupBox = qobject_cast<QGroupBox *>(widget)) {
        groupBox->setTitle(eval.list(items));
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        // The closing false here and in the setup calls below asks for an update of what is there,
        // not for a rebuild.
        setupButtonText(button, items, record.itemBase, record.numberBase, false);
    } else if (auto *checkBox = qobject_cast<QCheckBox *>(widget)) {
        setupCheckBox(checkBox, items, record.itemBase, record.numberBase, false);
    } else if (auto *comboBox = qobject_cast<QComboBox *>(widget)) {
        setupComboBox(comboBox, list, record.itemBase, record.numberBase, false);
    } else if (auto *listWidget = qobject_cast<QListWidget *>(widget)) {
        setupListWidget(listWidget, items, record.itemBase, record.numberBase, false);
    } else if (auto *doubleSpinBox = qobject_cast<QDoubleSpinBox *>(widget)) {
        const QVariant value = eval.raw(items.value(0));
        // Only a value of the box's own type is taken. An integer bound to a double spin box, or
        // an expression that yields no number, leaves the shown value; the integer box below is as
        // strict.
        if (value.userType() == QMetaType::Double)
            doubleSpinBox->setValue(value.toDouble());
    } else if (auto *spinBox = qobject_cast<QSpinBox *>(widget)) {
        const QVariant value = eval.raw(items.value(0));
        if (value.userType() == QMetaType::Int)
            spinBox->setValue(value.toInt());
    } else if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
        radio->setChecked(eval.raw(items.value(0)).toBool());
    } else if (auto *bar = qobject_cast<QProgressBar *>(widget)) {
        refreshProgressBar(bar, eval, items);
    } else if (auto *slider = qobject_cast<QAbstractSlider *>(widget)) {
        // QSlider, QScrollBar and QDial alike.
        slider->setValue(eval.raw(items.value(0)).toInt());
    } else if (auto *plainText = qobject_cast<QPlainTextEdit *>(widget)) {
        refreshPlainTextView(plainText, list, record.itemBase, record.numberBase);
    } else if (auto *toolButton = qobject_cast<QToolButton *>(widget)) {
        setupToolButtonMenu(toolButton, items, record.itemBase, record.numberBase, false);
    } else if (auto *menuBar = qobject_cast<QMenuBar *>(widget)) {
        setupMenuBar(menuBar, items, record.itemBase, record.numberBase, false);
    } else if (auto *toolBar = qobject_cast<QToolBar *>(widget)) {
        setupToolBar(toolBar, items, record.itemBase, record.numberBase, false);
    } else if (auto *statusBar = qobject_cast<QStatusBar *>(widget)) {
        setupStatusBar(statusBar, items, record.itemBase, record.numberBase, false);
    } else if (auto *toolBox = qobject_cast<QToolBox *>(widget)) {
        refreshPageTexts(toolBox, eval, items, &QToolBox::setItemText);
    } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        refreshPageTexts(tabs, eval, items, &QTabWidget::setTabText);
    } else if (auto *editor = qobject_cast<QsciScintilla *>(widget)) {
        refreshProgramEditor(editor, list, record.itemBase, record.numberBase);
    }
}

void QtCustomForm::refreshPlainTextView(QPlainTextEdit *view, const ParamListStruct &list, int itemBase,
                                        int numberBase)
{
    const Evaluator eval{*this, itemBase, numberBase};
    bool isFile = false;
    QString path;
    if (boundFilePath(eval, list, isFile, path)) {
        if (isFile) {
            loadPlainTextFile(view, FileStamp::of(path));
        } else {
            // The bound value's text is no edit of the operator's: nothing to save on focus loss.
            view->setPlainText(eval.list(list.items));
            view->setProperty(kPlainTextChangedProperty, false);
            view->setProperty(kLoadedProperty, false);
        }
    }
    // The line comes after the content: loading resets the remembered line, and the scroll needs
    // the new text's blocks. It is applied even when no reference was found.
    int line = 0;
    if (lineToShow(view, eval, list.items, line))
        scrollPlainTextTo(view, line);
}

void QtCustomForm::refreshProgramEditor(QsciScintilla *editor, const ParamListStruct &list, int itemBase,
                                        int numberBase)
{
    const Evaluator eval{*this, itemBase, numberBase};
    bool isFile = false;
    QString path;
    if (boundFilePath(eval, list, isFile, path)) {
        if (isFile) {
            loadProgramFile(editor, FileStamp::of(path));
        } else {
            // As for the plain-text view: the value's text leaves nothing to save.
            editor->setText(eval.list(list.items));
            editor->setProperty(kScintillaChangedProperty, false);
            editor->setModified(false);
            editor->setProperty(kLoadedProperty, false);
        }
    }
    int line = 0;
    // The mark is renewed only when the line changed or the file was loaded again, so the line is
    // not published on every pass.
    if (lineToShow(editor, eval, list.items, line))
        markProgramLine(editor, line);
}

// This and the next three hand the widget to bindWidgetTree, whereas the periodic pass updates a
// bar through its setup method with rebuild false.
void QtCustomForm::refreshToolBar(QToolBar *toolBar) { bindWidgetTree(toolBar, true); }

void QtCustomForm::refreshMenuBar(QMenuBar *menuBar) { bindWidgetTree(menuBar, true); }

void QtCustomForm::refreshStatusBar(QStatusBar *statusBar) { bindWidgetTree(statusBar, true); }

void QtCustomForm::refreshFrame(QFrame *frame) { bindWidgetTree(frame, true); }
