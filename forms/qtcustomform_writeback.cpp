// Write-back of operator changes through a widget's active parameter list, and the reshaping
// of combo boxes that edit a list item in place.
#include "forms/qtcustomform.h"

#include "forms/constants.h"
#include "forms/formevents.h"
#include "forms/texts.h"
#include "param/paramread.h"
#include "param/paramwrite.h"

#include <QComboBox>
#include <QLineEdit>

using namespace forms;

namespace {

bool isReference(const QVariant &value) { return value.userType() == qMetaTypeId<ParamItemStruct>(); }

bool opensInPlaceEditor(int editType)
{
    for (int type : kInPlaceEditTypes) {
        if (type == editType)
            return true;
    }
    return false;
}

// The editor's record: the combo's, bound to the one item only, with no conditions that
// could hide, disable or lock it and no smart input.
WidgetAttributeStruct itemEditorRecord(WidgetAttributeStruct record, const ParamItemStruct &item, int editType)
{
    ParamListStruct list;
    list.items.append(QVariant::fromValue(item));
    list.number = editType;
    record.paramLists = {list};
    record.dynamic = false;
    record.visibleCondition = -1;
    record.disableCondition = -1;
    record.readOnlyCondition = -1;
    record.smartInput = false;
    return record;
}

} // namespace

// The target of each expression is its evaluated reference, or else the first reference in
// it; the evaluation also carries out any assignment inside the expression. Expressions
// without a target take no value.
bool QtCustomForm::writeBoundValues(QWidget *widget, const QList<QVariant> &values)
{
    const QVariant stored = recordProperty(widget);
    if (!holdsRecord(stored))
        return false;
    const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    ParamListStruct list;
    if (!selectParamList(record, list))
        return false;
    int next = 0;
    ParamItemStruct lastTarget;
    for (const QVariant &expression : qAsConst(list.items)) {
        if (next >= values.size())
            break;
        QVariant target = expression;
        evaluateBinding(target, record.itemBase, record.numberBase);
        if (!isReference(target))
            target = firstParamItem(expression);
        if (!isReference(target))
            continue;
        lastTarget = target.value<ParamItemStruct>();
        QVariant value = values.at(next);
        setParamAttribute(lastTarget, value, record.itemBase, record.numberBase);
        ++next;
    }
    if (next == 0)
        return false;
    if (auto *lineEdit = qobject_cast<QLineEdit *>(widget)) {
        if (auto *comboBox = qobject_cast<QComboBox *>(lineEdit->parentWidget()))
            closeItemEditor(comboBox);
    } else if (auto *comboBox = qobject_cast<QComboBox *>(widget)) {
        openItemEditor(comboBox, record, lastTarget, values.first().toInt());
    }
    return true;
}

// The combo's line edit goes away (later, since its own signal may be running) and the
// entries are refilled from the combo's record without a second hookup.
void QtCustomForm::closeItemEditor(QComboBox *comboBox)
{
    comboBox->setEditable(false);
    const QVariant stored = recordProperty(comboBox);
    if (holdsRecord(stored)) {
        const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
        ParamListStruct list;
        selectParamList(record, list);
        setupComboBox(comboBox, list, record.itemBase, record.numberBase, false);
    }
    comboBox->setFocus(Qt::OtherFocusReason);
}

// Choosing entry `index` of a combo bound to a parameter's value opens a line edit on that
// item of the parameter, when the item's edit type is one that can be typed or picked.
void QtCustomForm::openItemEditor(QComboBox *comboBox, const WidgetAttributeStruct &record,
                                  const ParamItemStruct &written, int index)
{
    if (written.attribute != ParamAttrValue)
        return;
    ParamItemStruct item = written;
    item.attribute = ParamAttrItem;
    item.itemMode = ParamItemDirect;
    item.itemIndex = index;
    int editType = 0;
    if (!getParamEditType(item, record.itemBase, record.numberBase, editType) || !opensInPlaceEditor(editType))
        return;
    const WidgetAttributeStruct editorRecord = itemEditorRecord(record, item, editType);
    comboBox->setEditable(true);
    QLineEdit *editor = comboBox->lineEdit();
    if (!editor)
        return;
    editor->setReadOnly(false);
    editor->setProperty(kRecordProperty, QVariant::fromValue(editorRecord));
    connectWidgetSignals(editor, editorRecord);
    editor->selectAll();
    connect(editor, &QLineEdit::inputRejected, this, &QtCustomForm::lineeditRejected, Qt::UniqueConnection);
    connect(editor, &QLineEdit::textEdited, this, &QtCustomForm::lineeditCheck, Qt::UniqueConnection);
    connect(editor, &QLineEdit::editingFinished, this, &QtCustomForm::lineeditFinished, Qt::UniqueConnection);
}
