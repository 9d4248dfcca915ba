// Evaluation of compiled form expressions: the stack machine, its operators and the
// formatting of a result for display, for an editor or as a raw value.
#include "interp/language/formexpressions.h"

#include "param/constants.h"
#include "param/paramnumbers.h"
#include "param/paramread.h"
#include "param/paramwrite.h"
#include "param/recordmetatypes.h"
#include "param/systemparam.h"

#include <QVarLengthArray>
#include <climits>

namespace {

using Stack = QVarLengthArray<QVariant, 16>;

int referenceTypeId() { return paramItemStructTypeId(); }

bool isReference(const QVariant &v) { return v.userType() == referenceTypeId(); }
const ParamItemStruct &asReference(const QVariant &v) { return *static_cast<const ParamItemStruct *>(v.constData()); }
bool isText(const QVariant &v) { return v.userType() == QMetaType::QString; }
bool isReal(const QVariant &v) { return v.userType() == QMetaType::Double || v.userType() == QMetaType::Float; }

// Popping an empty stack gives an invalid QVariant, so an expression with too few operands still
// runs to its end. The operators then read the lacking operand as 0, false or an empty text.
QVariant pop(Stack &stack)
{
    if (stack.isEmpty())
        return QVariant();
    QVariant top = std::move(stack.last());
    stack.removeLast();
    return top;
}

// An operand as the operators see it: formatBinding in raw mode, without the detour.
QVariant rawValue(const QVariant &v, int itemBase, int numberBase)
{
    const int type = v.userType();
    if (type == referenceTypeId())
        return getParamAttribute(asReference(v), itemBase, numberBase, ParamFormatRaw);
    switch (type) {
    case QMetaType::QString:
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::Bool:
        return v;
    default:
        break;
    }
    // A nested expression is evaluated by going back through formatBinding, so assignments inside
    // it take effect while the operand is being read.
    if (type == arithmeticExpressionTypeId())
        return FormExpressions::formatBinding(v, itemBase, numberBase, ParamFormatRaw);
    // An operand of another type becomes invalid and counts as 0, false or an empty text in the
    // operators.
    return QVariant();
}

// 32-bit ints wrap on overflow; the one quotient that does not fit (INT_MIN / -1) wraps to
// INT_MIN instead of trapping.
bool intArithmetic(int code, int a, int b, QVariant &value)
{
    // The sums are done unsigned because signed overflow is undefined in C++: 2147483647 + 1
    // becomes 2147483648u and converts back to -2147483648.
    const auto ua = quint32(a);
    const auto ub = quint32(b);
    switch (code) {
    case OpAdd:
        value = int(ua + ub);
        return true;
    case OpSubtract:
        value = int(ua - ub);
        return true;
    case OpMultiply:
        value = int(ua * ub);
        return true;
    default:
        // A zero divisor leaves value untouched and returns false, which evaluateBinding takes as
        // "no result". Other quotients are cut towards zero: 7 / 2 gives 3 and -7 / 2 gives -3.
        if (b == 0)
            return false;
        value = (a == INT_MIN && b == -1) ? INT_MIN : a / b;
        return true;
    }
}

bool numericArithmetic(int code, const QVariant &left, const QVariant &right, QVariant &value)
{
    // One real operand is enough to make the calculation real: 7 / 2 gives 3, but 7 / 2.0 gives
    // 3.5. A text on the side that does not decide the form is converted to a number here, so 5 -
    // "2" gives 3.
    if (!isReal(left) && !isReal(right))
        return intArithmetic(code, left.toInt(), right.toInt(), value);
    const double a = left.toDouble();
    const double b = right.toDouble();
    switch (code) {
    case OpAdd:
        value = a + b;
        return true;
    case OpSubtract:
        value = a - b;
        return true;
    case OpMultiply:
        value = a * b;
        return true;
    default:
        if (b == 0.0)
            return false;
        value = a / b;
        return true;
    }
}

// The text forms of "+", "-" and "*" depend on the left side being a text, that of "/" on
// the right side.
bool textArithmetic(int code, const QVariant &left, const QVariant &right, QVariant &value)
{
    const QString l = left.toString();
    const QString r = right.toString();
    switch (code) {
    case OpAdd:
        value = l + r;
        return true;
    case OpSubtract:
        // Each occurrence of the right text is removed: "ABAC" - "A" gives "BC".
        value = QString(l).remove(r, Qt::CaseSensitive);
        return true;
    case OpMultiply: {
        // Keeps what stands before the first occurrence: "a/b/c" * "/" gives "a". Without an
        // occurrence the left text stays whole; an empty right text is found at 0 and gives an
        // empty result.
        const int at = l.indexOf(r);
        value = at < 0 ? l : l.left(at);
        return true;
    }
    default: {
        // The counterpart of "*", keeping what follows the last occurrence: "a/b/c" / "/" gives
        // "c".
        const int at = l.lastIndexOf(r);
        value = at < 0 ? l : l.mid(at + 1);
        return true;
    }
    }
}

bool compare(int code, const QVariant &left, const QVariant &right)
{
    // Between two texts the order operators test for containment: "ABC" > "B" and "B" < "ABC" are
    // both true. The strict and the "or equal" forms do the same, so equal texts satisfy all four.
    if (isText(left) && isText(right)) {
        const QString l = left.toString();
        const QString r = right.toString();
        switch (code) {
        case OpEqual: return l == r;
        case OpNotEqual: return l != r;
        case OpGreater:
        case OpGreaterEqual: return l.contains(r);
        default: return r.contains(l);
        }
    }
    // As soon as one side is not a text, both are compared as doubles. A text that is no number
    // counts as 0, so "abc" == 0 is true.
    const double a = left.toDouble();
    const double b = right.toDouble();
    switch (code) {
    case OpEqual: return a == b;
    case OpNotEqual: return a != b;
    case OpGreater: return a > b;
    case OpLess: return a < b;
    case OpGreaterEqual: return a >= b;
    default: return a <= b;
    }
}

bool twoOperandOperator(int code, Stack &stack, int itemBase, int numberBase, QVariant &value)
{
    // The right operand was pushed last and so comes off first; with the two pops exchanged, 5 - 3
    // would be calculated as 3 - 5. Both are evaluated before the operator is looked at, so "or"
    // and "and" do not skip their right side.
    const QVariant right = rawValue(pop(stack), itemBase, numberBase);
    const QVariant left = rawValue(pop(stack), itemBase, numberBase);
    switch (code) {
    case OpAdd:
    case OpSubtract:
    case OpMultiply:
        if (isText(left))
            return textArithmetic(code, left, right, value);
        return numericArithmetic(code, left, right, value);
    case OpDivide:
        if (isText(right))
            return textArithmetic(code, left, right, value);
        return numericArithmetic(code, left, right, value);
    case OpOr:
        value = left.toBool() || right.toBool();
        return true;
    case OpAnd:
        value = left.toBool() && right.toBool();
        return true;
    default:
        value = compare(code, left, right);
        return true;
    }
}

// "=" writes the evaluated right side through a reference on the left; its value is the
// right side as popped, so a reference stays a reference.
QVariant assign(Stack &stack, int itemBase, int numberBase)
{
    QVariant right = pop(stack);
    const QVariant left = pop(stack);
    // Without a reference on the left nothing is written, yet the right side is still the result.
    // Returning it lets assignments chain: the postfix list a b 5 = = writes 5 to b, then to a.
    if (isReference(left)) {
        QVariant stored = rawValue(right, itemBase, numberBase);
        setParamAttribute(asReference(left), stored, itemBase, numberBase);
    }
    return right;
}

// "[x]": an item attribute selects item x (or moves its selector by x), "value" moves the
// parameter number by x.
QVariant index(Stack &stack, int itemBase, int numberBase)
{
    const int offset = rawValue(pop(stack), itemBase, numberBase).toInt();
    QVariant base = pop(stack);
    if (!isReference(base))
        return base;
    // The reference is changed in a copy; the parameter it names is neither read nor written here.
    ParamItemStruct ref = asReference(base);
    // An itemIndex of -1 means that no item is selected yet: [3] then selects item 3, and a
    // further [2] moves on to item 5. The test relies on the item attributes lying together in the
    // enumeration. Attributes outside this range and other than "value" ignore the index.
    if (ref.attribute >= ParamAttrItem && ref.attribute <= ParamAttrItemVersion)
        ref.itemIndex = ref.itemIndex == -1 ? offset : int(quint32(ref.itemIndex) + quint32(offset));
    else if (ref.attribute == ParamAttrValue)
        ref.number = int(quint32(ref.number) + quint32(offset));
    return QVariant::fromValue(ref);
}

// "a.b": a's parameter with b's attribute and item selector.
QVariant selectAttribute(Stack &stack)
{
    const QVariant right = pop(stack);
    QVariant left = pop(stack);
    // If either side is no reference, the left operand passes through unchanged and the right one
    // is dropped.
    if (!isReference(left) || !isReference(right))
        return left;
    ParamItemStruct ref = asReference(left);
    const ParamItemStruct &selector = asReference(right);
    // The parameter number of the right reference plays no part; just these three fields are taken
    // over.
    ref.attribute = selector.attribute;
    ref.itemMode = selector.itemMode;
    ref.itemIndex = selector.itemIndex;
    return QVariant::fromValue(ref);
}

bool applyOperator(int code, Stack &stack, int itemBase, int numberBase, QVariant &value)
{
    switch (code) {
    case OpAssign:
        value = assign(stack, itemBase, numberBase);
        return true;
    case OpIndex:
        value = index(stack, itemBase, numberBase);
        return true;
    case OpAttribute:
        value = selectAttribute(stack);
        return true;
    default:
        // An unknown code returns false with its operands still on the stack, whereas a division
        // by zero has already popped both of its own.
        if (code < OpAdd || code > OpAnd)
            return false;
        return twoOperandOperator(code, stack, itemBase, numberBase, value);
    }
}

QString displayReal(double x)
{
    // The unit setting is read at each call, so a change shows the next time a value is formatted.
    // The 'f' format keeps trailing zeros, giving a fixed number of decimals.
    const bool fourDecimals = ParamHandle(kMotionParam, kUnitSelectionItem).toBool();
    return QStringLiteral("%1").arg(x, 0, 'f', fourDecimals ? kRealDecimalsInch : kRealDecimalsMetric);
}

} // namespace

// Postfix stack machine. The result slot starts as the expression itself; an operator that
// produces nothing (a zero divisor) pushes the slot again, turned invalid first when no
// operator has produced a value yet, so the expression never lands on its own stack.
void FormExpressions::evaluateBinding(QVariant &expression, int itemBase, int numberBase)
{
    // Values that are not expressions stay as they are, so formatBinding can call this for
    // whatever it is given.
    if (expression.userType() != arithmeticExpressionTypeId())
        return;
    const ArithmeticExpression list = *static_cast<const ArithmeticExpression *>(expression.constData());
    const int operatorType = arithmeticOperatorTypeId();
    Stack stack;
    QVariant slot;
    bool operatorRan = false;
    for (const QVariant &element : list) {
        if (element.userType() != operatorType) {
            stack.append(element);
            continue;
        }
        const int code = static_cast<const ArithmeticOperator *>(element.constData())->op;
        QVariant value;
        // On failure the slot keeps the last value produced. In the postfix list 2 3 + 1 0 / + the
        // division pushes the earlier 5 again and the last "+" gives 10; 1 0 / alone gives an
        // invalid result.
        if (applyOperator(code, stack, itemBase, numberBase, value))
            slot = std::move(value);
        operatorRan = true;
        stack.append(slot);
    }
    // The result is that of the last operator; operands listed after it are ignored. A list
    // without operators stays an expression, for which formatBinding returns an invalid value.
    if (operatorRan)
        expression = slot;
}

QVariant FormExpressions::formatBinding(QVariant expression, int itemBase, int numberBase, ParamFormatMode mode)
{
    if (mode != ParamFormatEdit && mode != ParamFormatRaw)
        mode = ParamFormatDisplay;
    // The expression was passed by value, so the result replaces this copy and the caller's
    // binding can be evaluated again.
    evaluateBinding(expression, itemBase, numberBase);
    const int type = expression.userType();
    // The result can itself be a reference, from "=", "[x]" or "a.b". It is read here, in the mode
    // asked for, after all operators have run.
    if (type == referenceTypeId())
        return getParamAttribute(asReference(expression), itemBase, numberBase, mode);
    if (type != QMetaType::QString && type != QMetaType::Double && type != QMetaType::Int
        && type != QMetaType::Bool)
        return QVariant();
    if (mode == ParamFormatEdit)
        return makeParamEdit(ParamTypeText, expression);
    if (mode == ParamFormatRaw)
        return expression;
    switch (type) {
    case QMetaType::Double:
        return displayReal(expression.toDouble());
    case QMetaType::Int:
        return QString::number(expression.toInt());
    case QMetaType::Bool:
        // Shown as 1 or 0, where QVariant's own conversion would give "true" or "false".
        return QString::number(expression.toBool() ? 1 : 0);
    default:
        return expression;
    }
}

QString FormExpressions::formatBindingList(const QList<QVariant> &list, int itemBase, int numberBase)
{
    QString text;
    // Elements are evaluated from left to right, so an assignment in one is seen by those after
    // it. An element without a valid result adds nothing to the text.
    for (const QVariant &element : list)
        text += formatBinding(element, itemBase, numberBase, ParamFormatDisplay).toString();
    return text;
}

QVariant FormExpressions::firstParamItem(const QVariant &expression)
{
    if (isReference(expression))
        return expression;
    if (expression.userType() != arithmeticExpressionTypeId())
        return QVariant();
    // The search evaluates nothing and does not enter nested expressions. In postfix order the
    // first reference found is the leftmost operand that is one.
    for (const QVariant &element : *static_cast<const ArithmeticExpression *>(expression.constData()))
        if (isReference(element))
            return element;
    return QVariant();
}
