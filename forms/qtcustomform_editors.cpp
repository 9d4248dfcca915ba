// Bound editors: widgets that show more than one value of a parameter. The binding calls the
// set-up functions with their build flag set, the refresh with it clear.
#include "forms/qtcustomform.h"

#include "param/paramread.h"
#include "forms/constants.h"
#include "forms/editorsupport.h"
#include "forms/texts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QSplitter>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>

using namespace forms;

namespace {

// Fills bound widgets from parameter expressions and connects them to the form's slots. A set-up
// function evaluates an expression of the active list to find the parameter reference behind it,
// then asks for other attributes of the same parameter, such as its item count or titles, through
// derived and Values. Combo boxes and list widgets get their entries appended on the build pass
// and renamed in place on a refresh, and their current index is set last, once the entries exist.
// Connections, event filters and buttons belong to the build pass, because a second pass would
// double the connections.
bool isReference(const QVariant &value) { return value.userType() == qMetaTypeId<ParamItemStruct>(); }

// A copy of the expression evaluated in place; true when it is a reference.
bool evaluatedReference(const QtCustomForm &form, const QVariant &expression, int itemBase, int numberBase,
                        ParamItemStruct &reference)
{
    QVariant value = expression;
    form.evaluateBinding(value, itemBase, numberBase);
    if (!isReference(value))
        return false;
    reference = value.value<ParamItemStruct>();
    return true;
}

// R with another attribute and item index.
QVariant derived(ParamItemStruct reference, int attribute, int itemIndex = -1)
{
    // The reference arrives by value, so the caller's own attribute and index stay as they were. A
    // call without an item index resets it to -1 instead of keeping the one of the reference.
    reference.attribute = attribute;
    reference.itemIndex = itemIndex;
    return QVariant::fromValue(reference);
}

// Bundles the form with the two bases for the length of one set-up call. It holds the form by
// reference, so it must not outlive that form. Numbers, states and indexes go through raw, texts
// for the operator through display.
struct Values {
    const QtCustomForm &form;
    int itemBase;
    int numberBase;

    QVariant raw(const QVariant &expression) const
    {
        return form.formatBinding(expression, itemBase, numberBase, ParamFormatRaw);
    }
    QString display(const QVariant &expression) const
    {
        return form.formatBinding(expression, itemBase, numberBase, ParamFormatDisplay).toString();
    }
};

QString entryLabel(int index) { return QString::fromUtf8(kListEntryLabel).arg(index); }

void removeEntriesBeyond(QComboBox *box, int count)
{
    // The lower bound of 0 ends the loop for a negative count: an empty box has count 0, and 0 >
    // -1 would stay true for ever. Removing from the end keeps the indexes of the remaining
    // entries.
    while (box->count() > qMax(count, 0))
        box->removeItem(box->count() - 1);
}

// Appended while building; otherwise entry i is renamed, or appended when missing.
void putComboEntry(QComboBox *box, int index, const QString &text, bool build)
{
    // With 3 entries and a refresh to 5, indexes 0 to 2 are renamed and 3 and 4 appended.
    if (!build && index < box->count())
        box->setItemText(index, text);
    else
        box->addItem(text);
}

void appendBooleanOptions(QComboBox *box)
{
    box->addItem(QString::fromUtf8(kFalseOption));
    box->addItem(QString::fromUtf8(kTrueOption));
}

// The options of an option item: its unit text split at "<<"; a boolean list takes two.
void appendUnitOptions(QComboBox *box, const Values &values, const ParamItemStruct &reference, int listNumber)
{
    // The item index is passed on explicitly because derived would reset it to -1. A text without
    // a separator comes back from split as one option, which a boolean list then replaces by the
    // two default texts; of three options a boolean list keeps the first two.
    QStringList options =
        values.raw(derived(reference, ParamAttrItemUnit, reference.itemIndex)).toString().split(QString::fromUtf8(kOptionSeparator));
    if (listNumber == kBooleanListNumber)
        options = options.size() >= 2 ? options.mid(0, 2)
                                      : QStringList{QString::fromUtf8(kFalseOption), QString::fromUtf8(kTrueOption)};
    box->addItems(options);
}

// Entries from the items of a value reference; `label` names entry i. A boolean list shows
// at most two entries, or "false" and "true" when the parameter has fewer than two items.
void fillFromItems(QComboBox *box, int count, int listNumber, bool build, const std::function<QString(int)> &label)
{
    if (listNumber == kBooleanListNumber) {
        // The two default texts do not depend on the parameter, so a refresh has nothing to rename
        // here. A count of 5 is cut to 2 below.
        if (count <= 1) {
            if (build)
                appendBooleanOptions(box);
            return;
        }
        count = 2;
    }
    // Dropping the selected entry moves the current index; the callers set it again from the bound
    // value after the entries are done.
    if (!build)
        removeEntriesBeyond(box, count);
    for (int i = 0; i < count; ++i)
        putComboEntry(box, i, label(i), build);
}

// The single expression serves twice: the attribute of its reference decides where the entries
// come from, and its own raw value is the current index, so a value of 2 selects the third entry.
// When it yields no reference, entries and index stay untouched.
void setupComboFromOne(QComboBox *box, const Values &values, const ParamListStruct &list, bool build)
{
    ParamItemStruct reference;
    if (!evaluatedReference(values.form, list.items.at(0), values.itemBase, values.numberBase, reference))
        return;
    const int k = list.number;
    if (reference.attribute == ParamAttrValue) {
        if (reference.kind == ParamRefNone)
            return;
        const int count = values.raw(derived(reference, ParamAttrItemNum)).toInt();
        fillFromItems(box, count, k, build, [&](int i) {
            return entryLabel(i) + values.display(derived(reference, ParamAttrItemTitle, i))
                   + values.display(derived(reference, ParamAttrItem, i));
        });
    } else if (reference.attribute == ParamAttrItem) {
        // Unit options are read once, on build; a refresh of such a box just moves the index.
        if (build)
            appendUnitOptions(box, values, reference, k);
    } else {
        // Any other attribute can be shown as a boolean list and in no other way, so the function
        // leaves before the index is touched. For a boolean list, false selects entry 0 and true
        // entry 1.
        if (k != kBooleanListNumber)
            return;
        if (build)
            appendBooleanOptions(box);
    }
    box->setCurrentIndex(values.raw(QVariant::fromValue(reference)).toInt());
}

// The second expression names the entries, the first the current index.
void setupComboFromTwo(QComboBox *box, const Values &values, const ParamListStruct &list, bool build)
{
    ParamItemStruct reference;
    if (!evaluatedReference(values.form, list.items.at(1), values.itemBase, values.numberBase, reference))
        return;
    const int k = list.number;
    // A value reference without a kind matches none of the three branches: no entries are added,
    // yet the index below is still set from the first expression.
    if (reference.attribute == ParamAttrValue && reference.kind != ParamRefNone) {
        // A grouped parameter is counted in groups, and entry i takes the content of the item at i
        // times the stride as its label. Other parameters are counted in items and labelled by
        // title, without the numbered prefix that the one-expression form adds.
        const bool grouped = reference.number == kGroupedComboParam;
        const int count = values.raw(derived(reference, grouped ? ParamAttrGroupNum : ParamAttrItemNum)).toInt();
        fillFromItems(box, count, k, build, [&](int i) {
            return grouped ? values.display(derived(reference, ParamAttrItem, kGroupedComboStride * i))
                           : values.display(derived(reference, ParamAttrItemTitle, i));
        });
    } else if (reference.attribute == ParamAttrItem) {
        if (build)
            appendUnitOptions(box, values, reference, k);
    } else if (reference.attribute != ParamAttrValue && k == kBooleanListNumber && build) {
        appendBooleanOptions(box);
    }
    box->setCurrentIndex(values.raw(list.items.at(0)).toInt());
}

// Expression 0 is the current index and the others are the entry texts, so expression i belongs to
// entry i - 1: four expressions give three entries, the last from expression 3. A refresh renames
// in place and adds no entry.
void setupComboFromTexts(QComboBox *box, const Values &values, const ParamListStruct &list, bool build)
{
    for (int i = 1; i < list.items.size(); ++i) {
        const QString text = values.display(list.items.at(i));
        if (build)
            box->addItem(QIcon(), text, QVariant());
        else
            box->setItemText(i - 1, text);
    }
    box->setCurrentIndex(values.raw(list.items.at(0)).toInt());
}

// A button inside a line edit, at its right end.
QToolButton *addInsideButton(QLineEdit *lineEdit, const QIcon &icon)
{
    auto *button = new QToolButton;
    button->setIcon(icon);
    // Without its own cursor the button would inherit the text cursor of the line edit.
    button->setCursor(Qt::ArrowCursor);
    button->setIconSize(QSize(kEditorButtonIconPx, kEditorButtonIconPx));
    auto *layout = new QHBoxLayout;
    layout->addStretch();
    layout->addWidget(button);
    layout->setSpacing(0);
    layout->setContentsMargins(kEditorButtonMargins[0], kEditorButtonMargins[1], kEditorButtonMargins[2],
                               kEditorButtonMargins[3]);
    // Installing the layout makes the line edit the parent of the button, which was created
    // without one, so both are deleted together. A widget accepts one layout, so this function can
    // serve a line edit once.
    lineEdit->setLayout(layout);
    return button;
}

bool takesActionButton(int editType)
{
    // Path types are missing because they get a picker instead, and free text gets no button at
    // all.
    return editType == ParamTypeReal || editType == ParamTypeInt || editType == ParamTypeTextNoRange
           || editType == ParamTypeDuration;
}

} // namespace

void QtCustomForm::setupButtonText(QAbstractButton *button, const QList<QVariant> &expressions, int itemBase,
                                   int numberBase, bool installFilter)
{
    // With no expressions the text set in the designer stays.
    if (!expressions.isEmpty())
        button->setText(formatBindingList(expressions, itemBase, numberBase));
    if (installFilter)
        button->installEventFilter(this);
}

void QtCustomForm::setupSplitter(QSplitter *splitter, const QList<QVariant> &expressions, int itemBase,
                                 int numberBase, bool build)
{
    // The stored position is applied once, on build, so a refresh does not pull back a handle the
    // operator has moved.
    if (!build)
        return;
    ParamItemStruct reference;
    if (!expressions.isEmpty() && evaluatedReference(*this, expressions.at(0), itemBase, numberBase, reference)) {
        const Values values{*this, itemBase, numberBase};
        splitter->restoreState(values.raw(QVariant::fromValue(reference)).toByteArray());
        // The saved state carries a handle width of its own, so the fixed width has to be set
        // after restoring.
        splitter->setHandleWidth(kSplitterHandleWidthPx);
    }
    connect(splitter, &QSplitter::splitterMoved, this, &QtCustomForm::splitterChanged);
}

void QtCustomForm::setupCheckBox(QCheckBox *checkBox, const QList<QVariant> &expressions, int itemBase,
                                 int numberBase, bool build)
{
    if (!expressions.isEmpty()) {
        ParamItemStruct reference;
        if (evaluatedReference(*this, expressions.at(0), itemBase, numberBase, reference)) {
            const Values values{*this, itemBase, numberBase};
            // The first expression gives the state and the remaining ones the text. On build this
            // runs before the connection below, so the initial state does not reach
            // checkBoxChanged.
            checkBox->setChecked(values.raw(QVariant::fromValue(reference)).toBool());
        }
        checkBox->setText(formatBindingList(expressions.mid(1), itemBase, numberBase));
    }
    if (build)
        connect(checkBox, &QCheckBox::stateChanged, this, &QtCustomForm::checkBoxChanged);
}

void QtCustomForm::setupListWidget(QListWidget *listWidget, const QList<QVariant> &expressions, int itemBase,
                                   int numberBase, bool build)
{
    ParamItemStruct reference;
    // The list needs exactly one expression that leads to a parameter value; with any other
    // binding the entries stay as they are and no slot is connected.
    if (expressions.size() != 1 || !evaluatedReference(*this, expressions.at(0), itemBase, numberBase, reference)
        || reference.attribute != ParamAttrValue || reference.kind == ParamRefNone)
        return;
    const Values values{*this, itemBase, numberBase};
    const int count = values.raw(derived(reference, ParamAttrItemNum)).toInt();
    if (!build) {
        // takeItem hands the item over to the caller, so it has to be deleted here. The lower
        // bound of 0 again ends the loop for a negative count.
        while (listWidget->count() > qMax(count, 0))
            delete listWidget->takeItem(listWidget->count() - 1);
    } else {
        connect(listWidget, &QListWidget::currentRowChanged, this, &QtCustomForm::listWidgetChanged);
    }
    for (int i = 0; i < count; ++i) {
        const QString label = entryLabel(i) + values.display(derived(reference, ParamAttrItem, i));
        if (!build && i < listWidget->count())
            listWidget->item(i)->setText(label);
        else
            listWidget->addItem(label);
    }
    listWidget->setCurrentRow(values.raw(QVariant::fromValue(reference)).toInt());
}

// An editable combo box is the operator's; an empty list leaves the entries as designed.
void QtCustomForm::setupComboBox(QComboBox *comboBox, const ParamListStruct &list, int itemBase, int numberBase,
                                 bool build)
{
    if (comboBox->isEditable())
        return;
    const Values values{*this, itemBase, numberBase};
    // The number of expressions picks the layout: one gives entries and index together, two give
    // index and entry source, three or more give index and single texts. With none, the designed
    // entries stay and the box is still connected on build.
    if (list.items.size() == 1)
        setupComboFromOne(comboBox, values, list, build);
    else if (list.items.size() == 2)
        setupComboFromTwo(comboBox, values, list, build);
    else if (list.items.size() >= 3)
        setupComboFromTexts(comboBox, values, list, build);
    if (!build)
        return;
    comboBox->setItemDelegate(new QStyledItemDelegate(comboBox));
    comboBox->setInsertPolicy(QComboBox::NoInsert);
    comboBox->installEventFilter(this);
    // Connected after the index has been set, so building the box does not report a change.
    connect(comboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &QtCustomForm::comboBoxChanged);
}

// Pickers and action buttons run the pickers and the button handler of the form.
// No validator is created: one set in the designer is removed where the value has no range.
void QtCustomForm::setupLineEdit(QLineEdit *lineEdit, const ParamListStruct &list, int itemBase, int numberBase)
{
    ParamItemStruct reference;
    if (!findBoundReference(list.items, itemBase, numberBase, reference))
        return;
    const Values values{*this, itemBase, numberBase};
    const QVariant bound = QVariant::fromValue(reference);
    // shownText in the event filter makes the same choice for durations. Both must agree, or a
    // field nobody edited would look changed when it loses the focus.
    lineEdit->setText(list.number == kDurationListNumber ? durationText(values.raw(list.items.at(0)).toLongLong())
                                                         : values.display(bound));
    // The list number stands in as the edit type unless the parameter supplies one.
    int editType = list.number;
    getParamEditType(reference, itemBase, numberBase, editType);
    if (editType == ParamTypeFilePath || editType == ParamTypeFolderPath) {
        // Typing is off for paths, and the filter skips the write on focus loss for a read-only
        // field.
        lineEdit->setReadOnly(true);
        QToolButton *picker = addInsideButton(lineEdit, lineEdit->style()->standardIcon(QStyle::SP_FileDialogStart));
        // The lambda runs long after this call, so it works on copies. The guarded pointer turns
        // null if the line edit is destroyed before or while a picker is open.
        const QPointer<QLineEdit> edited(lineEdit);
        const QList<QVariant> expressions = list.items;
        connect(picker, &QToolButton::clicked, this, [=] {
            if (editType == ParamTypeFilePath)
                pickFile(reference, itemBase, numberBase, edited, expressions);
            else
                pickFolder(reference, itemBase, numberBase, edited);
        });
    } else {
        // The second expression names the icon file inside the images folder; the whole list goes
        // to the button handler on a click.
        if (takesActionButton(editType) && list.items.size() >= kMinExpressionsForActionButton) {
            const QIcon icon(QString::fromUtf8(kImagesFolder) + values.display(list.items.at(1)));
            QToolButton *button = addInsideButton(lineEdit, icon);
            const QPointer<QLineEdit> edited(lineEdit);
            const QList<QVariant> expressions = list.items;
            connect(button, &QToolButton::clicked, this,
                    [=] { lineEditButtonClicked(expressions, itemBase, numberBase, edited); });
            // The fifth expression is the hint text. It is stored on the button as a record with
            // one hover event, the same form showHoverTip reads from any bound widget. The minimum
            // must stay at 5 or more for index 4 to exist.
            if (list.items.size() >= kMinExpressionsForHoverHint) {
                WidgetAttributeStruct hint;
                WidgetEventStruct hover;
                hover.name = QString::fromUtf8(kHoverEvent);
                hover.script = values.display(list.items.at(4));
                hint.events.append(hover);
                button->setProperty(kRecordProperty, QVariant::fromValue(hint));
                button->installEventFilter(this);
            }
        }
        QVariant min;
        QVariant max;
        if (editType == ParamTypeFreeText) {
            lineEdit->setValidator(nullptr);
        } else if (editType == ParamTypeTextNoRange) {
            // A validator from the designer stays in place here. The digits hint steers an
            // on-screen keyboard and does not block other characters by itself.
            lineEdit->setInputMethodHints(Qt::ImhDigitsOnly);
        } else {
            if (!getParamRange(reference, itemBase, numberBase, min, max))
                lineEdit->setValidator(nullptr);
            lineEdit->setInputMethodHints(Qt::ImhDigitsOnly);
        }
    }
    lineEdit->installEventFilter(this);
    connect(lineEdit, &QLineEdit::inputRejected, this, &QtCustomForm::lineeditRejected);
    // textEdited reports typing but not setText, so a refresh of the text does not start the
    // check.
    connect(lineEdit, &QLineEdit::textEdited, this, &QtCustomForm::lineeditCheck);
}
