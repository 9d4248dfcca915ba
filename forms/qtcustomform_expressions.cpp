// The form's description parsers and expression operations: the widget-free units run with
// the form's own operator table.
#include "forms/formdescriptions.h"
#include "forms/qtcustomform.h"

// Gives the rest of the form one place to reach the parsers and the expression engine. Most
// parsing methods build a short-lived FormExpressions from the form's operatorPrecedence, and
// those for descriptions hand it to a FormDescriptions; the table is the only form state used
// here. Evaluation, formatting and selection go to static functions and need no table. Text is
// therefore compiled with the table first, and the resulting expressions can later be evaluated
// without it.
bool QtCustomForm::parseWidgetAttributes(const QString &text, WidgetAttributeStruct *record) const
{
    const FormExpressions expressions(operatorPrecedence);
    return FormDescriptions(expressions).parseWidgetAttributes(text, record);
}

bool QtCustomForm::parseEventSpec(const QString &text, WidgetEventStruct &event) const
{
    const FormExpressions expressions(operatorPrecedence);
    return FormDescriptions(expressions).parseEventSpec(text, event);
}

// The text is taken by value because it is moved on into the compiler; the caller's string stays
// intact.
bool QtCustomForm::compileExpression(QString text, QVariant &out) const
{
    return FormExpressions(operatorPrecedence).compileExpression(std::move(text), out);
}

void QtCustomForm::parseExpressionList(const QString &text, QList<QVariant> &list) const
{
    FormExpressions(operatorPrecedence).parseExpressionList(text, list);
}

QVariant QtCustomForm::parseOperand(const QString &text) const { return FormExpressions::parseOperand(text); }

QString QtCustomForm::toPostfix(const QString &text) const
{
    return FormExpressions(operatorPrecedence).toPostfix(text);
}

QString QtCustomForm::bracketUnaryMinus(const QString &text) const { return FormExpressions::bracketUnaryMinus(text); }

void QtCustomForm::appendTokenSeparator(QString &postfix) const { FormExpressions::appendTokenSeparator(postfix); }

// The result replaces the expression itself. A caller that needs the expression again must pass a
// copy, as evaluatedReference and firstBoundReference do.
void QtCustomForm::evaluateBinding(QVariant &expression, int itemBase, int numberBase) const
{
    FormExpressions::evaluateBinding(expression, itemBase, numberBase);
}

// In contrast to evaluateBinding, this takes the expression by value, so a stored binding can be
// formatted again and again.
QVariant QtCustomForm::formatBinding(QVariant expression, int itemBase, int numberBase, ParamFormatMode mode) const
{
    return FormExpressions::formatBinding(std::move(expression), itemBase, numberBase, mode);
}

QString QtCustomForm::formatBindingList(const QList<QVariant> &list, int itemBase, int numberBase) const
{
    return FormExpressions::formatBindingList(list, itemBase, numberBase);
}

int QtCustomForm::selectConditionTarget(const QList<ConditionStruct> &conditions, int itemBase, int numberBase) const
{
    return FormDescriptions::selectConditionTarget(conditions, itemBase, numberBase);
}

bool QtCustomForm::selectParamList(const WidgetAttributeStruct &record, ParamListStruct &list, int *index) const
{
    return FormDescriptions::selectParamList(record, list, index);
}

// firstBoundReference falls back on this when evaluating an expression gives a plain value instead
// of a reference.
QVariant QtCustomForm::firstParamItem(const QVariant &expression) const
{
    return FormExpressions::firstParamItem(expression);
}

bool QtCustomForm::expandPlaceholders(const QString &text, WidgetAttributeStruct &record) const
{
    const FormExpressions expressions(operatorPrecedence);
    return FormDescriptions(expressions).expandPlaceholders(text, record);
}

void QtCustomForm::parseHeaderAttributes(const QString &text, WidgetAttributeStruct &record) const
{
    const FormExpressions expressions(operatorPrecedence);
    FormDescriptions(expressions).parseHeaderAttributes(text, record);
}

void QtCustomForm::parseCallArguments(const QString &text, HeaderStruct &header) const
{
    const FormExpressions expressions(operatorPrecedence);
    FormDescriptions(expressions).parseCallArguments(text, header);
}

bool QtCustomForm::parseTableSpec(const QString &text, TableAttributeStruct *spec) const
{
    const FormExpressions expressions(operatorPrecedence);
    return FormDescriptions(expressions).parseTableSpec(text, spec);
}
