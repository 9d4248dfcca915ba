// The file and folder pickers of path line edits, and the parameter a widget is bound to.
#include "forms/qtcustomform.h"

#include "forms/formevents.h"
#include "forms/texts.h"
#include "param/paramwrite.h"
#include "param/systemparam.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>

using namespace forms;

namespace {

// The folder of the current path: the text before its last "/", the whole text when it has
// none, "." when that leaves nothing.
QString startFolder(const QString &current)
{
    // "/prog/a.nc" gives "/prog", "/prog/" gives "/prog", "/a.nc" and an empty path give ".".
    const int slash = current.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash >= 0 ? current.left(slash) : current;
    return folder.isEmpty() ? QStringLiteral(".") : folder;
}

} // namespace

void QtCustomForm::pickFile(const ParamItemStruct &reference, int itemBase, int numberBase, QLineEdit *lineEdit,
                            const QList<QVariant> &expressions)
{
    // The dialog runs its own event loop, in which the line edit may be deleted. The guarded
    // pointer is then null and the pick is dropped, as it is when the dialog is cancelled and
    // returns an empty path.
    const QPointer<QLineEdit> target(lineEdit);
    const QString current =
        formatBinding(QVariant::fromValue(reference), itemBase, numberBase, ParamFormatDisplay).toString();
    // The filter is the second expression; with fewer than two the default filter applies.
    const QString filter = expressions.size() < 2
                               ? QString::fromUtf8(kDefaultPickFilter)
                               : formatBinding(expressions.at(1), itemBase, numberBase, ParamFormatDisplay).toString();
    const QString path = QFileDialog::getOpenFileName(nullptr, QString::fromUtf8(kPickFileCaption),
                                                      startFolder(current), filter);
    if (path.isEmpty() || !target)
        return;
    writePickedPath(target, reference, itemBase, numberBase, path);
}

void QtCustomForm::pickFolder(const ParamItemStruct &reference, int itemBase, int numberBase, QLineEdit *lineEdit)
{
    const QPointer<QLineEdit> target(lineEdit);
    const QString current =
        formatBinding(QVariant::fromValue(reference), itemBase, numberBase, ParamFormatDisplay).toString();
    const QString path = QFileDialog::getExistingDirectory(nullptr, QString::fromUtf8(kPickFolderCaption),
                                                           startFolder(current), QFileDialog::ShowDirsOnly);
    if (path.isEmpty() || !target)
        return;
    // The closing slash marks the whole path as a folder: "/prog/nc" is stored as "/prog/nc/",
    // from which startFolder opens "/prog/nc" the next time, not its parent.
    writePickedPath(target, reference, itemBase, numberBase, path + QLatin1Char('/'));
}

// In a combo's item editor the combo closes its editor and shows the entries again; a plain
// line edit finishes its edit, so its own slot writes the text once more and fires its event.
void QtCustomForm::writePickedPath(QLineEdit *lineEdit, const ParamItemStruct &reference, int itemBase,
                                   int numberBase, const QString &path)
{
    QVariant value = path;
    if (auto *comboBox = qobject_cast<QComboBox *>(lineEdit->parentWidget())) {
        // The combo gives up its line edit here, so nothing below in this branch may use
        // `lineEdit`.
        comboBox->setEditable(false);
        setParamAttribute(reference, value, itemBase, numberBase);
        closeItemEditor(comboBox);
        return;
    }
    // The text has to be in place before editingFinished, because the slot writes what the line
    // edit holds; with the old text there it would overwrite the picked path.
    lineEdit->setText(path);
    setParamAttribute(reference, value, itemBase, numberBase);
    emit lineEdit->editingFinished();
}

int QtCustomForm::boundParamNumber(QWidget *widget) const
{
    const QVariant stored = recordProperty(widget);
    if (!holdsRecord(stored))
        return -1;
    const WidgetAttributeStruct record = stored.value<WidgetAttributeStruct>();
    ParamListStruct list;
    if (!selectParamList(record, list))
        return -1;
    // The first expression that evaluates to a reference decides, even when its kind gives -1.
    // Plain values before it are passed over.
    for (const QVariant &expression : qAsConst(list.items)) {
        QVariant value = expression;
        // Evaluation works in place, so it gets a copy and the list keeps its expression.
        evaluateBinding(value, record.itemBase, record.numberBase);
        if (value.userType() != qMetaTypeId<ParamItemStruct>())
            continue;
        const ParamItemStruct reference = value.value<ParamItemStruct>();
        const bool indirect = reference.kind == ParamRefIndirect || reference.kind == ParamRefRelativeIndirect;
        // The indirect kinds read a parameter to find the number, so theirs must be a valid index
        // before ParamHandle is used.
        if (indirect && (reference.number < 0 || reference.number >= kParamCount))
            return -1;
        // With a reference number of 5, a number base of 100 and parameter 5 holding 30, the
        // results are 5 for direct, 30 for indirect, 105 for relative and 130 for relative
        // indirect.
        switch (reference.kind) {
        case ParamRefDirect:
            return reference.number;
        case ParamRefIndirect:
            return ParamHandle(reference.number).toInt();
        case ParamRefRelative:
            return record.numberBase + reference.number;
        case ParamRefRelativeIndirect:
            return ParamHandle(reference.number).toInt() + record.numberBase;
        default:
            return -1;
        }
    }
    return -1;
}
