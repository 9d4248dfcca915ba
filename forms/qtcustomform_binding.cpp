// Binding of a loaded screen's widgets: the description tags parsed into a record kept on the
// widget, the class's set-up and signal hookup, the first values, the refresh list and, for
// the main form, the widget registry.
#include "forms/qtcustomform.h"

#include "param/paramgroups.h"
#include "param/paramread.h"
#include "machine/vorn1system.h"
#include "param/systemparam.h"
#include "forms/constants.h"
#include "forms/highlighter.h"
#include "forms/texts.h"
#include "forms/trackviewhook.h"

#include <Qsci/qsciscintilla.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDial>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QOpenGLWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QScroller>
#include <QSettings>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

using namespace forms;

namespace {

// Grows registry #number by one item naming the widget; the caller holds no lock.
void appendToRegistry(int number, const QWidget *widget)
{
    // The lock covers the resize and the four writes, so another holder of paramMutex cannot see
    // an entry half filled. std::mutex is not recursive, so a caller that already held it would
    // block itself here.
    std::lock_guard<std::mutex> lock(paramMutex);
    SystemParamStruct &record = systemParam[number];
    // The new length is counted from itemdesc, while the index written is taken from item after
    // the resize. With four entries the call asks for five, and the widget then goes to index 4.
    resizeParamGroup(number, record.itemdesc.size() + 1);
    const int last = record.item.size() - 1;
    // If item is still empty after the resize there is no index to write, and the widget goes
    // without an entry.
    if (last < 0)
        return;
    record.itemtype[last] = kRegistryItemType;
    record.item[last] = widget->objectName();
    record.itemtitle[last] = widget->accessibleDescription();
    record.itemdesc[last] = widget->styleSheet();
}

// Table order matters, because inherits() also accepts subclasses: an entry for a base class
// placed ahead of one for its subclass would take the subclass's widgets as well. A widget that
// matches no entry goes to the same parameter that bindWidgetTree uses for the track view
// placeholder.
int registryParamFor(const QWidget *widget)
{
    for (const RegistryClass &entry : kRegistryByClass) {
        if (widget->inherits(entry.className))
            return entry.param;
    }
    return kWidgetRegistryFirstParam;
}

// The first placeholder while no view exists becomes the shared view, at the end of its
// parent's layout. A placeholder whose parent has no layout cannot be replaced and stays.
QWidget *replacePlaceholder(QOpenGLWidget *placeholder)
{
    if (!machineSystem.trackView.isNull())
        return placeholder;
    QWidget *parent = placeholder->parentWidget();
    QLayout *parentLayout = parent ? parent->layout() : nullptr;
    if (!parentLayout)
        return placeholder;
    // The view is made before the placeholder is touched, so a null result leaves the screen as it
    // was. It starts without a parent and gets one from addWidget below.
    QWidget *view = formhooks::makeTrackView(nullptr);
    if (!view)
        return placeholder;
    // The tag text has to be copied before the delete. Afterwards the caller's pointer to the
    // placeholder is dangling, so callers must go on with the returned widget.
    view->setAccessibleDescription(placeholder->accessibleDescription());
    delete placeholder;
    parentLayout->addWidget(view);
    return view;
}

// An index outside the list counts as having no condition. With two conditions, 0 and 1 pass,
// while -1 and 2 do not.
bool conditionIndexed(const WidgetAttributeStruct &record, int index)
{
    return index >= 0 && index < record.conditions.size();
}

// The index must have passed conditionIndexed first, since at() does not accept one out of range.
// The truth of the result follows QVariant::toBool: a number is true unless zero, and a text is
// false when it is empty, "0" or "false".
bool conditionValue(const QtCustomForm &form, const WidgetAttributeStruct &record, int index)
{
    return form.formatBinding(record.conditions.at(index).expression, record.itemBase, record.numberBase,
                              ParamFormatRaw)
        .toBool();
}

QColor rgb(const int (&colour)[3]) { return QColor(colour[0], colour[1], colour[2]); }

} // namespace

// Binds the one widget it is given; going through the descendants is the work of bindChildren.
// Classes with their own way of binding are dealt with first and return early, and the rest need a
// description that parses. A rebind repeats set-up and refresh but adds nothing to the registry.
void QtCustomForm::bindWidgetTree(QWidget *widget, bool rebind)
{
    // bindChildren passes guarded pointers, which are null by now if an earlier step deleted the
    // widget, as replacePlaceholder does.
    if (!widget)
        return;
    if (rebind)
        rebindPending = true;
    if (auto *placeholder = qobject_cast<QOpenGLWidget *>(widget)) {
        // The widget argument may have been deleted by this call, so the code below works with the
        // returned pointer.
        QWidget *bound = replacePlaceholder(placeholder);
        if (mode == kMainFormMode && !rebind)
            appendToRegistry(kWidgetRegistryFirstParam, bound);
        return;
    }
    // QTextBrowser derives from QTextEdit, so this test must stay ahead of the next one; otherwise
    // no browser would get its program editor.
    if (qobject_cast<QTextBrowser *>(widget)) {
        bindTextBrowser(widget, rebind);
        return;
    }
    // Other text edits get no record, signals or refresh entry, even when tagged. A rebind lets
    // them be scrolled by dragging with the left button.
    if (qobject_cast<QTextEdit *>(widget)) {
        if (rebind)
            QScroller::grabGesture(widget, QScroller::LeftMouseButtonGesture);
        return;
    }
    if (qobject_cast<QTableWidget *>(widget) || qobject_cast<QTreeWidget *>(widget)) {
        bindItemView(widget, rebind);
        return;
    }
    auto *tabs = qobject_cast<QTabWidget *>(widget);
    // There is no return in this branch, so a tagged container is also bound like other widgets.
    // Unique connections keep a rebind from running AppChanged or AppClose twice for one signal.
    if (tabs && tabs->objectName().contains(QLatin1String(kAppContainerName))) {
        appContainer = tabs;
        connect(tabs, &QTabWidget::currentChanged, this, &QtCustomForm::AppChanged, Qt::UniqueConnection);
        connect(tabs, &QTabWidget::tabCloseRequested, this, &QtCustomForm::AppClose, Qt::UniqueConnection);
    }
    WidgetAttributeStruct record;
    // A widget whose description does not parse stops here, without a record, a refresh entry or a
    // place in the registry.
    if (!parseWidgetAttributes(widget->accessibleDescription(), &record))
        return;
    widget->setProperty(kRecordProperty, QVariant::fromValue(record));
    if (!rebind && conditionIndexed(record, record.visibleCondition))
        widget->setVisible(conditionValue(*this, record, record.visibleCondition));
    // Set-up has to precede the first refresh. A new QDoubleSpinBox ranges from 0 to 99.99, so a
    // value of 250 set before connectWidgetSignals had widened the range would be cut to 99.99.
    connectWidgetSignals(widget, record);
    refreshWidget(widget, record);
    appendToRefreshList(widget, record, rebind);
    if (rebind)
        return;
    if (auto *list = qobject_cast<QListWidget *>(widget))
        enableKineticScrolling(list);
    if (mode == kMainFormMode)
        appendToRegistry(registryParamFor(widget), widget);
}

// A browser becomes a program editor in its parent's layout; the browser stays, hidden, and
// later bindings reuse its editor. Without a parent layout the browser is left as it is.
QWidget *QtCustomForm::bindTextBrowser(QWidget *browser, bool rebind)
{
    QWidget *parent = browser->parentWidget();
    QLayout *parentLayout = parent ? parent->layout() : nullptr;
    if (!parentLayout)
        return nullptr;
    // The property holds a QPointer, so an editor destroyed in the meantime reads as null and a
    // new one is made instead of a dead one being reused.
    auto *editor = qobject_cast<QsciScintilla *>(browser->property(kProgramEditorProperty).value<QPointer<QWidget>>());
    if (!editor) {
        browser->hide();
        editor = new QsciScintilla;
        parentLayout->addWidget(editor);
        browser->setProperty(kProgramEditorProperty, QVariant::fromValue(QPointer<QWidget>(editor)));
    }
    // The tag is copied again on every binding, so a description changed on the browser reaches
    // the editor at the next rebind. The record is kept on the editor, not on the browser.
    editor->setAccessibleDescription(browser->accessibleDescription());
    WidgetAttributeStruct record;
    // The editor is already in the layout at this point. Without a valid tag it stays there as a
    // bare editor, with no signals, font set-up or refresh.
    if (!parseWidgetAttributes(editor->accessibleDescription(), &record))
        return editor;
    editor->setProperty(kRecordProperty, QVariant::fromValue(record));
    connectWidgetSignals(editor, record);
    refreshWidget(editor, record);
    appendToRefreshList(editor, record, rebind);
    return editor;
}

// Tables and trees are bound whether tagged or not: their record comes from the braced parts.
void QtCustomForm::bindItemView(QWidget *widget, bool rebind)
{
    auto *table = qobject_cast<QTableWidget *>(widget);
    auto *tree = qobject_cast<QTreeWidget *>(widget);
    // The widget must be a QTableWidget or a QTreeWidget, as bindWidgetTree has checked. The code
    // below takes whatever is not a table to be a tree and uses that pointer without a test.
    auto *view = static_cast<QAbstractItemView *>(widget);
    if (!rebind) {
        enableKineticScrolling(view);
    } else if (table) {
        table->clear();
        // clear() empties the cells and headers but keeps the table's dimensions, so the old rows
        // have to be removed separately before set-up builds new ones.
        table->setRowCount(0);
    } else {
        tree->clear();
    }
    WidgetAttributeStruct record;
    if (table)
        setupTableWidget(table, record);
    else
        setupTreeWidget(tree, record);
    // The property stores a copy, so it is set after the set-up call, which receives the record by
    // reference to fill it.
    widget->setProperty(kRecordProperty, QVariant::fromValue(record));
    connectWidgetSignals(widget, record);
    refreshWidget(widget, record);
    appendToRefreshList(widget, record, rebind);
    for (const WidgetEventStruct &event : qAsConst(record.events)) {
        if (table && event.name == QLatin1String(kTableDoubleClickedEvent))
            connect(table, &QTableWidget::cellDoubleClicked, this, &QtCustomForm::cellDoubleClicked);
        else if (table && event.name == QLatin1String(kTableClickedEvent))
            connect(table, &QTableWidget::cellClicked, this, &QtCustomForm::cellClicked);
        else if (tree && event.name == QLatin1String(kTreeDoubleClickedEvent))
            connect(tree, &QTreeWidget::itemDoubleClicked, this, &QtCustomForm::treeDoubleClicked);
        else if (tree && event.name == QLatin1String(kTreeClickedEvent))
            connect(tree, &QTreeWidget::itemClicked, this, &QtCustomForm::treeClicked);
    }
    // Installing the same filter again does not double it, because Qt moves an existing entry to
    // the front. A rebind therefore still delivers each scroll bar event once.
    view->verticalScrollBar()->installEventFilter(this);
    QScroller::grabGesture(view, QScroller::TouchGesture);
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    if (tree)
        tree->setIndentation(kTreeIndentationPx);
    if (mode == kMainFormMode && !rebind)
        appendToRegistry(table ? kTableRegistryParam : kTreeRegistryParam, widget);
    // The expansion state went with the items cleared above, and rebuilt items start collapsed.
    if (tree && rebind)
        tree->expandAll();
}

// A widget is refreshed by the tick only when a condition or -D can change it.
void QtCustomForm::appendToRefreshList(QWidget *widget, const WidgetAttributeStruct &record, bool rebind)
{
    if (record.conditions.isEmpty() && !record.dynamic)
        return;
    // Duplicates are looked for on a rebind only, so a first binding must happen once per widget.
    // A widget already listed stays listed even if its new record has neither conditions nor the
    // dynamic flag.
    if (rebind && refreshList.contains(widget))
        return;
    refreshList.append(widget);
}

// All descendants are collected before any is bound, since binding may replace widgets.
void QtCustomForm::bindChildren(QObject *root)
{
    if (!root)
        return;
    // Guarded pointers turn null when binding one widget deletes another in the list. Widgets
    // created along the way, such as cell widgets and program editors, are not in this list and so
    // are not bound a second time here.
    QList<QPointer<QWidget>> descendants;
    for (QWidget *widget : root->findChildren<QWidget *>())
        descendants.append(widget);
    for (const QPointer<QWidget> &widget : qAsConst(descendants))
        bindWidgetTree(widget, false);
}

// The class decides, in this order; the first match wins.
void QtCustomForm::connectWidgetSignals(QWidget *widget, const WidgetAttributeStruct &record)
{
    if (!widget)
        return;
    // The result is not tested, so the branches below must cope with an empty item list. The
    // double spin box does so through value(0), which yields an invalid QVariant instead of
    // reading past the end.
    ParamListStruct list;
    selectParamList(record, list);
    const QList<QVariant> &items = list.items;
    const int itemBase = record.itemBase;
    const int numberBase = record.numberBase;
    const bool hasEvents = !record.events.isEmpty();
    if (auto *splitter = qobject_cast<QSplitter *>(widget)) {
        setupSplitter(splitter, items, itemBase, numberBase, true);
    } else if (auto *lineEdit = qobject_cast<QLineEdit *>(widget)) {
        setupLineEdit(lineEdit, list, itemBase, numberBase);
    } else if (auto *label = qobject_cast<QLabel *>(widget)) {
        label->setOpenExternalLinks(true);
        if (hasEvents)
            label->installEventFilter(this);
    } else if (qobject_cast<QGroupBox *>(widget)) {
    } else if (auto *button = qobject_cast<QPushButton *>(widget)) {
        setupButtonText(button, items, itemBase, numberBase, true);
    } else if (auto *checkBox = qobject_cast<QCheckBox *>(widget)) {
        setupCheckBox(checkBox, items, itemBase, numberBase, true);
    } else if (auto *comboBox = qobject_cast<QComboBox *>(widget)) {
        setupComboBox(comboBox, list, itemBase, numberBase, true);
    } else if (auto *listWidget = qobject_cast<QListWidget *>(widget)) {
        setupListWidget(listWidget, items, itemBase, numberBase, true);
    } else if (auto *doubleSpinBox = qobject_cast<QDoubleSpinBox *>(widget)) {
        QVariant min(-kSpinBoxLimit);
        QVariant max(kSpinBoxLimit);
        const QVariant first = items.value(0);
        if (first.userType() == qMetaTypeId<ParamItemStruct>()
            && !getParamRange(first.value<ParamItemStruct>(), 0, 0, min, max)) {
            // Both limits are put back after a failed lookup, so that nothing the call may have
            // left in them reaches setRange. A first item that is not a ParamItemStruct keeps the
            // same default limits.
            min = -kSpinBoxLimit;
            max = kSpinBoxLimit;
        }
        // Decimals first: the range is rounded to the decimals in force.
        doubleSpinBox->setDecimals(kSpinBoxDecimals);
        doubleSpinBox->setRange(min.toDouble(), max.toDouble());
        doubleSpinBox->setSingleStep(kSpinBoxStep);
        doubleSpinBox->installEventFilter(this);
    } else if (auto *spinBox = qobject_cast<QSpinBox *>(widget)) {
        connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this, &QtCustomForm::SpinBoxChanged);
    } else if (auto *radio = qobject_cast<QRadioButton *>(widget)) {
        connect(radio, &QRadioButton::toggled, this, &QtCustomForm::radioButtonToggled);
    } else if (auto *slider = qobject_cast<QSlider *>(widget)) {
        connect(slider, &QSlider::valueChanged, this, &QtCustomForm::SliderChanged);
    } else if (auto *scrollBar = qobject_cast<QScrollBar *>(widget)) {
        connect(scrollBar, &QScrollBar::valueChanged, this, &QtCustomForm::ScrollBarChanged, Qt::UniqueConnection);
    } else if (auto *dial = qobject_cast<QDial *>(widget)) {
        connect(dial, &QDial::valueChanged, this, &QtCustomForm::DialChanged);
        dial->installEventFilter(this);
    } else if (auto *tabs = qobject_cast<QTabWidget *>(widget)) {
        if (hasEvents)
            connect(tabs, &QTabWidget::currentChanged, this, &QtCustomForm::TabWidgetChanged);
    } else if (auto *plainText = qobject_cast<QPlainTextEdit *>(widget)) {
        if (!plainText->objectName().contains(QLatin1String(kNoLexName)))
            new Highlighter(plainText->document());
        if (items.size() >= 2) {
            connect(plainText, &QPlainTextEdit::cursorPositionChanged, this, &QtCustomForm::plainTextEditHighlight);
            connect(plainText, &QPlainTextEdit::textChanged, this, &QtCustomForm::plainTextEditTextChanged);
        }
        plainText->installEventFilter(this);
    } else if (auto *progress = qobject_cast<QProgressBar *>(widget)) {
        if (hasEvents)
            progress->installEventFilter(this);
    } else if (auto *toolButton = qobject_cast<QToolButton *>(widget)) {
        setupToolButtonMenu(toolButton, items, itemBase, numberBase, true);
    } else if (auto *menuBar = qobject_cast<QMenuBar *>(widget)) {
        setupMenuBar(menuBar, items, itemBase, numberBase, true);
    } else if (auto *toolBar = qobject_cast<QToolBar *>(widget)) {
        setupToolBar(toolBar, items, itemBase, numberBase, true);
    } else if (auto *statusBar = qobject_cast<QStatusBar *>(widget)) {
        setupStatusBar(statusBar, items, itemBase, numberBase, true);
    } else if (auto *editor = qobject_cast<QsciScintilla *>(widget)) {
        setupProgramEditor(editor, list);
    } else if (qstrcmp(widget->metaObject()->className(), "QFrame") == 0) {
        // The class name is compared exactly because labels, splitters and item views also derive
        // from QFrame. A table coming from bindItemView matches no branch and passes through
        // unchanged, where an inheritance test would send it to setupSubForms.
        setupSubForms(static_cast<QFrame *>(widget), items, itemBase, numberBase, true);
    }
}

// The editor marks its own current line; a line of a program run gets marker 0. A re-bound
// browser reuses its editor, so its connections are made once.
void QtCustomForm::setupProgramEditor(QsciScintilla *editor, const ParamListStruct &list)
{
    QFont font(QLatin1String(kEditorFontFamily), kEditorFontPoints, kEditorFontWeight, false);
    editor->setFont(font);
    editor->setMarginType(0, QsciScintilla::NumberMargin);
    editor->setMarginLineNumbers(0, true);
    editor->setMarginWidth(0, QLatin1String(kLineNumberMarginText));
    editor->markerDefine(QsciScintilla::Background, kLineMarker);
    // The cast selects the SendScintilla overload that takes a QColor and converts it to
    // Scintilla's own colour format.
    editor->SendScintilla(QsciScintillaBase::SCI_MARKERSETBACK, static_cast<unsigned long>(kLineMarker), rgb(kLineMarkerRgb));
    editor->setCaretWidth(kEditorCaretWidthPx);
    editor->setCaretForegroundColor(QColor(QLatin1String(kCaretColourName)));
    editor->setCaretLineVisible(true);
    editor->setCaretLineBackgroundColor(rgb(kCurrentLineRgb));
    editor->setCallTipsHighlightColor(rgb(kCurrentLineRgb));
    if (list.items.size() >= 2) {
        connect(editor, &QsciScintilla::cursorPositionChanged, this, &QtCustomForm::scintillaHighlight,
                Qt::UniqueConnection);
        connect(editor, &QsciScintilla::textChanged, this, &QtCustomForm::scintillaChanged, Qt::UniqueConnection);
    }
    editor->installEventFilter(this);
    // Zoom is stored per object name, and editors without a name share one key. bindTextBrowser
    // gives its new editors no name, so they share that zoom unless they are named elsewhere.
    const QString name = editor->objectName().isEmpty() ? QLatin1String(kUnnamedEditorKey) : editor->objectName();
    const int zoom = QSettings().value(QString::fromLatin1(kZoomKey).arg(name), 0).toInt();
    // Scintilla adds the zoom to the font size in points, so 2 shows a 10-point font at 12. A
    // missing or non-numeric setting reads as 0 and leaves the size alone.
    editor->SendScintilla(QsciScintillaBase::SCI_SETZOOM, zoom);
}

void QtCustomForm::enableKineticScrolling(QAbstractItemView *view)
{
    if (!view)
        return;
    // Scrolling by whole items would make a kinetic movement jump from row to row, so both
    // directions are switched to pixels.
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QScrollerProperties properties;
    const QVariant off = QVariant::fromValue(QScrollerProperties::OvershootAlwaysOff);
    properties.setScrollMetric(QScrollerProperties::VerticalOvershootPolicy, off);
    properties.setScrollMetric(QScrollerProperties::HorizontalOvershootPolicy, off);
    // Qt keeps one scroller per target, so these properties apply to the gesture grabbed below.
    // Metrics not set above take the default values of QScrollerProperties.
    QScroller::scroller(view)->setScrollerProperties(properties);
    // Touch alone starts the scrolling, which leaves mouse drags free for selecting items.
    QScroller::grabGesture(view, QScroller::TouchGesture);
}
