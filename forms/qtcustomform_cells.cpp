// Cell widgets of tables and trees: one widget per generated cell, chosen by the edit kind of
// the cell's binding, hooked up like any bound widget of that class.
#include "forms/qtcustomform.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>

namespace {

enum class CellClass { Label, LineEdit, ComboBox, PushButton, CheckBox, ProgressBar, PlainTextEdit };
enum class CellText { None, Value, List };

// What a cell becomes. `hooked`: the binding's hookup runs on it; `noFocus`: a table button
// that must not take the keyboard focus from the table.
struct CellChoice {
    CellClass widgetClass = CellClass::Label;
    CellText text = CellText::None;
    bool hooked = true;
    bool noFocus = false;
};

bool isTextKind(int kind)
{
    switch (kind) {
    case ParamTypeReal:
    case ParamTypeInt:
    case ParamTypeFreeText:
    case ParamTypeFilePath:
    case ParamTypeFolderPath:
    case ParamTypeTextNoRange:
        return true;
    default:
        return false;
    }
}

// A single expression: the value is a ParamEditStrcut and `kind` its list number or edit type.
CellChoice singleExpressionChoice(int kind, bool tree)
{
    if (isTextKind(kind))
        return {CellClass::LineEdit, CellText::None, true, false};
    switch (kind) {
    case ParamTypeOption:
    case ParamTypeBool:
        return {CellClass::ComboBox, CellText::None, true, false};
    case ParamTypeButton:
        return {CellClass::PushButton, CellText::None, true, !tree};
    case ParamTypeCheck:
        return {CellClass::CheckBox, CellText::None, true, false};
    case ParamTypeProgress:
        return {CellClass::ProgressBar, CellText::None, true, false};
    case ParamTypeMultiLineText:
        return {CellClass::PlainTextEdit, tree ? CellText::None : CellText::Value, true, false};
    case ParamTypeDuration:
        if (!tree)
            return {CellClass::LineEdit, CellText::None, true, false};
        return {CellClass::Label, CellText::Value, false, false};
    default:
        return {CellClass::Label, CellText::Value, !tree, false};
    }
}

// Two or more expressions: only editors that take a list keep their class; the rest show the
// list text.
CellChoice listChoice(int kind, bool tree)
{
    const CellChoice listLabel{CellClass::Label, CellText::List, !tree, false};
    if (isTextKind(kind) || kind == ParamTypeDuration)
        return tree ? listLabel : CellChoice{CellClass::LineEdit, CellText::None, true, false};
    switch (kind) {
    case ParamTypeOption:
        return {CellClass::ComboBox, CellText::None, true, false};
    case ParamTypeButton:
        return {CellClass::PushButton, CellText::None, true, false};
    case ParamTypeCheck:
        return {CellClass::CheckBox, CellText::None, true, false};
    default:
        return listLabel;
    }
}

QWidget *makeCellWidget(CellClass widgetClass)
{
    switch (widgetClass) {
    case CellClass::LineEdit:
        return new QLineEdit;
    case CellClass::ComboBox:
        return new QComboBox;
    case CellClass::PushButton:
        return new QPushButton;
    case CellClass::CheckBox:
        return new QCheckBox;
    case CellClass::ProgressBar:
        return new QProgressBar;
    case CellClass::PlainTextEdit:
        return new QPlainTextEdit;
    case CellClass::Label:
        break;
    }
    return new QLabel;
}

} // namespace

// The widget for one cell record, not yet placed; null when the record has no parameter list.
// A single expression is evaluated once, so assignments inside it take effect and an indexed
// reference is resolved; a list number 0 then takes the value's edit type, in the record too.
QWidget *QtCustomForm::createCellWidget(WidgetAttributeStruct &cell, bool tree)
{
    ParamListStruct list;
    int listIndex = 0;
    if (!selectParamList(cell, list, &listIndex))
        return nullptr;
    CellChoice choice;
    QString valueText;
    if (list.items.size() == 1) {
        QVariant value = list.items.at(0);
        evaluateBinding(value, cell.itemBase, cell.numberBase);
        const QVariant edit = formatBinding(value, cell.itemBase, cell.numberBase, ParamFormatEdit);
        if (edit.userType() != paramEditStrcutTypeId()) {
            choice = {CellClass::Label, CellText::None, !tree, false};
        } else {
            const ParamEditStrcut editRecord = edit.value<ParamEditStrcut>();
            if (list.number == 0) {
                list.number = editRecord.type;
                cell.paramLists[listIndex].number = editRecord.type;
            }
            choice = singleExpressionChoice(list.number, tree);
            valueText = editRecord.value.toString();
        }
    } else {
        choice = listChoice(list.number, tree);
    }
    QWidget *widget = makeCellWidget(choice.widgetClass);
    if (choice.noFocus)
        widget->setFocusPolicy(Qt::NoFocus);
    if (choice.hooked)
        connectWidgetSignals(widget, cell);
    QString text;
    if (choice.text == CellText::Value)
        text = valueText;
    else if (choice.text == CellText::List)
        text = formatBindingList(list.items, cell.itemBase, cell.numberBase);
    if (choice.text != CellText::None) {
        if (auto *label = qobject_cast<QLabel *>(widget))
            label->setText(text);
        else if (auto *plainText = qobject_cast<QPlainTextEdit *>(widget))
            plainText->setPlainText(text);
    }
    return widget;
}

QWidget *QtCustomForm::createTableCellEditor(QTableWidget *table, WidgetAttributeStruct &cell, int row, int column)
{
    QWidget *widget = createCellWidget(cell, false);
    if (widget)
        table->setCellWidget(row, column, widget);
    return widget;
}

QWidget *QtCustomForm::createTreeCellEditor(QTreeWidget *tree, QTreeWidgetItem *item, WidgetAttributeStruct &cell,
                                            int column)
{
    QWidget *widget = createCellWidget(cell, true);
    if (widget)
        tree->setItemWidget(item, column, widget);
    return widget;
}
