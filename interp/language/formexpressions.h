#pragma once
// The form expression language: small expressions over the parameter table (references with
// an attribute and an item selector, numbers, texts, arithmetic, comparisons, logic, indexing,
// attribute selection and assignment), compiled once into a postfix token list and evaluated
// on every refresh.
//
// Widget-free and below the machine on purpose: the run-time forms, the script host's
// built-ins, the machine interpreter's built-ins and the 3D view all compile and evaluate
// with it. Each owner keeps its own operator table (all of the same content) and hands it in;
// evaluation needs no table.
//
// Nothing here reports an error: text that does not fit compiles to invalid elements and a
// failed evaluation formats to an invalid QVariant.
#include "param/paramitemstruct.h"
#include "param/paramtype.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <QVector>

// Operator codes of the compiled lists; the numbers are the stored ones.
enum ArithmeticOperatorCode : int {
    OpAdd = 0,
    OpSubtract = 1,
    OpMultiply = 2,
    OpDivide = 3,
    OpEqual = 4,
    OpNotEqual = 5,
    OpGreater = 6,
    OpLess = 7,
    OpGreaterEqual = 8,
    OpLessEqual = 9,
    OpOr = 10,
    OpAnd = 11,
    OpIndex = 12,
    OpAttribute = 13,
    OpAssign = 14,
};

struct ArithmeticOperator {
    qint32 op = OpAdd;

    bool operator==(const ArithmeticOperator &o) const { return op == o.op; }
};
Q_DECLARE_METATYPE(ArithmeticOperator)

// A compiled expression in postfix order: ArithmeticOperator, ParamItemStruct, int, double,
// QString or invalid elements. A type of its own so a QVariant tells it from a plain list.
struct ArithmeticExpression : public QList<QVariant> {
    using QList<QVariant>::QList;
};
Q_DECLARE_METATYPE(ArithmeticExpression)

// Metatype ids, registered under their own names on first use.
int arithmeticOperatorTypeId();
int arithmeticExpressionTypeId();

// U+00FF separates the tokens of a postfix text.
constexpr char16_t kTokenSeparator = 0x00FF;

class FormExpressions {
public:
    // `operatorPrecedence` is the owner's table; it must outlive this object.
    explicit FormExpressions(const QMap<QString, int> &operatorPrecedence);

    // The table of the language for owners without one of their own (a script without a form).
    static const QMap<QString, int> &fixedOperatorPrecedence();

    // ---- Compilation.
    // True when `out` was set: a single operand, or an ArithmeticExpression. An empty text, or
    // a single operand that matches nothing, leaves `out` untouched and gives false.
    bool compileExpression(QString text, QVariant &out) const;
    // Appends one compiled expression (invalid when it did not compile) per "<<"-separated
    // part, empty parts kept; "<<" splits even inside double quotes.
    void parseExpressionList(const QString &text, QList<QVariant> &list) const;
    // One postfix token: ParamItemStruct, int, double, QString or invalid. The last match wins.
    static QVariant parseOperand(const QString &text);
    // Shunting-yard pass; tokens separated by U+00FF.
    QString toPostfix(const QString &text) const;
    // Puts every unary minus of the four arithmetic operators and its operand in brackets.
    static QString bracketUnaryMinus(const QString &text);
    static void appendTokenSeparator(QString &postfix);

    // ---- Evaluation. The parameter table is read and written through its locked operations,
    // one lock per access; an expression as a whole is not atomic.
    // Replaces `expression` by the value of its last operator that produced one; a single
    // operand, or a list without operators, is left as it is.
    static void evaluateBinding(QVariant &expression, int itemBase, int numberBase);
    static QVariant formatBinding(QVariant expression, int itemBase, int numberBase, ParamFormatMode mode);
    // Display texts of all elements, joined without separator.
    static QString formatBindingList(const QList<QVariant> &list, int itemBase, int numberBase);
    // The leftmost reference of an expression, or invalid.
    static QVariant firstParamItem(const QVariant &expression);

private:
    bool postfixOperator(const QString &op, QVector<QString> &stack, QString &out) const;

    const QMap<QString, int> &precedence;
};
