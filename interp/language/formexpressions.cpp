// Compilation of form expressions: operand syntax, unary minus, postfix conversion and the
// conversion of postfix tokens into a compiled list.
#include "interp/language/formexpressions.h"

#include "interp/language/languageconstants.h"

#include <QRegularExpression>
#include <QStringList>
#include <QVector>

namespace {

// Compiles expression text into a form that can be evaluated repeatedly. compileExpression first
// brackets unary minuses, then lets toPostfix reorder the text with an operator stack, and splits
// the result at the separator character. A single part becomes a plain operand through
// parseOperand; several parts become an ArithmeticExpression, each turned into an operator or an
// operand by tokenElement. The precedence table decides both which character runs count as
// operators and how tightly they bind. parseExpressionList repeats this for each part of a "<<"
// list.
const QChar kSeparator(kTokenSeparator);
const QLatin1String kListSeparator("<<");

// Codes of the attribute words that take no item selector, in pattern order.
struct AttributeWord {
    const char *word;
    int code;
};
constexpr AttributeWord kPlainWords[] = {
    {"value", ParamAttrValue}, {"title", ParamAttrTitle}, {"unit", ParamAttrUnit},
    {"description", ParamAttrDescription}, {"classify", ParamAttrClassify}, {"type", ParamAttrType},
    {"min", ParamAttrMin}, {"max", ParamAttrMax}, {"permission", ParamAttrPermission},
    {"version", ParamAttrVersion}, {"channel", ParamAttrChannel},
};
// The item family, which also holds "groupnum" and "itemnum"; "itemnum" before "item".
constexpr AttributeWord kItemWords[] = {
    {"itemnum", ParamAttrItemNum}, {"itemtitle", ParamAttrItemTitle}, {"itemdesc", ParamAttrItemDesc},
    {"itemunit", ParamAttrItemUnit}, {"itemmin", ParamAttrItemMin}, {"itemmax", ParamAttrItemMax},
    {"itemtype", ParamAttrItemType}, {"itemversion", ParamAttrItemVersion}, {"item", ParamAttrItem},
    {"groupnum", ParamAttrGroupNum},
};

// Compares whole words, so the order of a table does not affect the lookup. The pattern's two word
// groups admit just the words in these tables; the final return covers any other word.
template <size_t N>
int wordCode(const AttributeWord (&words)[N], const QStringRef &word)
{
    for (const AttributeWord &entry : words)
        if (word == QLatin1String(entry.word))
            return entry.code;
    return ParamAttrValue;
}

// The operand alternation: attribute words (only the item family takes a selector), a quoted
// text, a sigil reference, a decimal number, an integer, "%%". Named groups tell the
// alternatives apart; at one position the first alternative that matches wins.
const QRegularExpression &operandPattern()
{
    // Order matters where one alternative begins another: "itemnum" precedes "item", and the
    // decimal form precedes the integer, or "2.5" would match as 2 first. In the selector, "%%" is
    // tried before a single "%".
    static const QRegularExpression pattern(QStringLiteral(
        "(?<word>value|title|unit|description|classify|type|min|max|permission|version|channel)"
        "|(?<iword>itemnum|itemtitle|itemdesc|itemunit|itemmin|itemmax|itemtype|itemversion|item|groupnum)"
        "(?<sel>(?<cur>%%)|(?<hash>[#])?(?<pct>%)?(?<idx>\\d*))"
        "|\"(?<quoted>.+)\""
        "|(?<sigil>[#|\\^])(?<rel>%)?(?<num>\\d*)"
        "|(?<real>[0-9]+\\.[0-9]*|\\.[0-9]+)"
        "|(?<int>[0-9]+)"
        "|(?<base>%%)"));
    return pattern;
}

// A group that took no part in the match has start -1, while one that matched an empty text has a
// valid start. This tells "absent" from "empty".
bool captured(const QRegularExpressionMatch &m, const QString &name) { return m.capturedStart(name) >= 0; }

// One match applied to the working reference; returns the match's result.
QVariant applyOperandMatch(const QRegularExpressionMatch &m, ParamItemStruct &ref)
{
    if (captured(m, QStringLiteral("word"))) {
        ref.attribute = wordCode(kPlainWords, m.capturedRef(QStringLiteral("word")));
        return QVariant::fromValue(ref);
    }
    if (captured(m, QStringLiteral("iword"))) {
        ref.attribute = wordCode(kItemWords, m.capturedRef(QStringLiteral("iword")));
        // The selector group always takes part once an item word matches, so its length, not its
        // presence, shows whether one was written. A bare "item" gives index -1.
        if (m.capturedLength(QStringLiteral("sel")) == 0) {
            ref.itemMode = ParamItemDirect;
            ref.itemIndex = -1;
        } else if (captured(m, QStringLiteral("cur"))) {
            ref.itemMode = ParamItemCurrent;
        } else {
            const bool hash = captured(m, QStringLiteral("hash"));
            const bool relative = captured(m, QStringLiteral("pct"));
            // Missing digits convert to 0. For "item#%3" the index is 3 and the mode is the
            // indirect one plus 2 for the "%".
            ref.itemIndex = m.capturedRef(QStringLiteral("idx")).toInt();
            ref.itemMode = (hash ? ParamItemIndirect : ParamItemDirect) + (relative ? 2 : 0);
        }
        return QVariant::fromValue(ref);
    }
    if (captured(m, QStringLiteral("quoted")))
        return m.captured(QStringLiteral("quoted"));
    if (captured(m, QStringLiteral("sigil"))) {
        // The class also admits "|", which counts as "^".
        const bool direct = m.capturedRef(QStringLiteral("sigil")) == QLatin1String("#");
        // As with items, adding 2 marks the relative form, so the reference kinds must keep that
        // spacing. "#%5" gives the direct kind plus 2 and number 5; a sigil without digits gives
        // number 0.
        ref.kind = (direct ? ParamRefDirect : ParamRefIndirect) + (captured(m, QStringLiteral("rel")) ? 2 : 0);
        ref.number = m.capturedRef(QStringLiteral("num")).toInt();
        ref.attribute = ParamAttrValue;
        return QVariant::fromValue(ref);
    }
    if (captured(m, QStringLiteral("real")))
        return m.capturedRef(QStringLiteral("real")).toDouble();
    if (captured(m, QStringLiteral("int")))
        return m.capturedRef(QStringLiteral("int")).toInt();
    // Only "%%" is left here: a reference of kind none that keeps the number and attribute set by
    // earlier matches.
    ref.kind = ParamRefNone;
    return QVariant::fromValue(ref);
}

// "!" is absent because it needs no lookahead: it is held as a pending character until "="
// follows.
bool isComparisonStart(QChar c) { return c == QLatin1Char('<') || c == QLatin1Char('=') || c == QLatin1Char('>'); }
bool isPendingCharacter(QChar c) { return QStringLiteral("!&<=>|").contains(c); }
bool isAsciiDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// Postfix token texts of the operators, by code.
struct OperatorToken {
    const char *text;
    int code;
};
constexpr OperatorToken kOperatorTokens[] = {
    {"=", OpAssign}, {"IND", OpIndex}, {".", OpAttribute}, {"+", OpAdd}, {"-", OpSubtract},
    {"*", OpMultiply}, {"/", OpDivide}, {"==", OpEqual}, {"!=", OpNotEqual}, {">", OpGreater},
    {">=", OpGreaterEqual}, {"<", OpLess}, {"<=", OpLessEqual}, {"&&", OpAnd}, {"||", OpOr},
};

// The whole token must equal an operator text, so "-" is an operator while "-3" would go to
// parseOperand. An empty token becomes an invalid element.
QVariant tokenElement(const QString &token)
{
    for (const OperatorToken &entry : kOperatorTokens)
        if (token == QLatin1String(entry.text))
            return QVariant::fromValue(ArithmeticOperator{entry.code});
    return FormExpressions::parseOperand(token);
}

} // namespace

int arithmeticOperatorTypeId()
{
    static const int id = qRegisterMetaType<ArithmeticOperator>("ArithmeticOperator");
    return id;
}

int arithmeticExpressionTypeId()
{
    static const int id = qRegisterMetaType<ArithmeticExpression>("ArithmeticExpression");
    return id;
}

namespace {

// Registering a type takes the type registry's write lock; a registration racing with another
// thread's first value of that type is hidden inside Qt. Every type the expressions store is
// registered once, under this function's own guard, before the first compile.
void registerExpressionTypes()
{
    // Initialising a local static runs once, and other threads arriving meanwhile wait for it to
    // finish.
    static const bool registered = [] {
        arithmeticOperatorTypeId();
        arithmeticExpressionTypeId();
        qRegisterMetaType<ParamItemStruct>("ParamItemStruct");
        return true;
    }();
    (void)registered;
}

} // namespace

FormExpressions::FormExpressions(const QMap<QString, int> &operatorPrecedence) : precedence(operatorPrecedence)
{
    registerExpressionTypes();
}

const QMap<QString, int> &FormExpressions::fixedOperatorPrecedence()
{
    static const QMap<QString, int> table = [] {
        QMap<QString, int> filled;
        for (const gcode::OperatorPrecedence &entry : gcode::kOperatorPrecedences)
            filled.insert(QString::fromLatin1(entry.text), entry.precedence);
        return filled;
    }();
    return table;
}

QVariant FormExpressions::parseOperand(const QString &text)
{
    // This method is static and can run before any FormExpressions object exists, so it cannot
    // rely on the constructor's registration.
    registerExpressionTypes();
    if (text.isEmpty())
        return QVariant();
    if (text.at(0) == QLatin1Char('"')) {
        // Cuts at the last quote, so quotes inside the text are kept. Without a closing quote,
        // everything after the opening one is the text.
        const int last = text.lastIndexOf(QLatin1Char('"'));
        return last > 0 ? text.mid(1, last - 1) : text.mid(1);
    }
    // One reference is carried through all matches, so later ones refine it: in "#5.title", "#5"
    // sets number 5 and the value attribute, then "title" replaces the attribute. Characters that
    // match nothing are skipped, as the search is not anchored.
    ParamItemStruct ref;
    ref.attribute = ParamAttrValue;
    QVariant result;
    int offset = 0;
    while (offset < text.size()) {
        const QRegularExpressionMatch m = operandPattern().match(text, offset);
        if (!m.hasMatch())
            break;
        result = applyOperandMatch(m, ref);
        // Advancing by at least one character guarantees that the loop ends.
        offset = qMax(m.capturedEnd(), offset + 1);
    }
    return result;
}

QString FormExpressions::bracketUnaryMinus(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    // With -2, last + 1 is -1 and equals no index; a minus at the start is covered by the test for
    // i == 0.
    int last = -2;  // position of the latest + - * /; none yet
    bool open = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('+')) {
            if (open) {
                out += QLatin1Char(')');
                open = false;
            }
            last = i;
        } else if (c == QLatin1Char('-') || c == QLatin1Char('*') || c == QLatin1Char('/')) {
            if (open) {
                out += QLatin1Char(')');
                open = false;
            } else if (c == QLatin1Char('-') && (i == 0 || i == last + 1)) {
                out += QLatin1Char('(');
                open = true;
            }
            last = i;
        }
        out += c;
    }
    if (open)
        out += QLatin1Char(')');
    return out;
}

void FormExpressions::appendTokenSeparator(QString &postfix)
{
    // Skipping a repeated separator prevents empty tokens between operators, since every empty
    // part would become an invalid list element.
    if (!postfix.endsWith(kSeparator))
        postfix += kSeparator;
}

// One operator of the postfix pass: a closing bracket pops down to its opening bracket (and
// writes "IND" for "]"), any other operator pops what binds at least as tightly and is pushed.
// Returns whether an operand is expected next.
bool FormExpressions::postfixOperator(const QString &op, QVector<QString> &stack, QString &out) const
{
    bool expectOperand = true;
    if (op == QLatin1String(")") || op == QLatin1String("]")) {
        const bool index = op == QLatin1String("]");
        const QString opening = index ? QStringLiteral("[") : QStringLiteral("(");
        while (!stack.isEmpty() && stack.last() != opening) {
            appendTokenSeparator(out);
            out += stack.takeLast();
        }
        if (!stack.isEmpty()) {
            if (index) {
                appendTokenSeparator(out);
                out += QLatin1String("IND");
            }
            stack.removeLast();
        }
        // A closed bracket counts as an operand, so the minus in "(1)-2" stays binary and gets no
        // zero.
        expectOperand = false;
    } else {
        if (op != QLatin1String("(") && op != QLatin1String("[")) {
            const int own = precedence.value(op);
            // Popping equal precedence makes operators group from the left: "8-3-2" becomes 8 3 -
            // 2 -, which is 3. Opening brackets must rank below the other operators in the table,
            // or they would be popped here.
            while (!stack.isEmpty() && precedence.value(stack.last()) >= own) {
                appendTokenSeparator(out);
                out += stack.takeLast();
            }
        }
        stack.append(op);
    }
    appendTokenSeparator(out);
    return expectOperand;
}

// Shunting-yard with pending multi-character operators. A closing bracket without its opening
// bracket stops popping at the empty stack and writes nothing for itself.
QString FormExpressions::toPostfix(const QString &text) const
{
    QString out;
    QVector<QString> stack;
    QString cur;
    bool inText = false;
    bool expectOperand = true;
    const int size = text.size();
    for (int i = 0; i < size; ++i) {
        const QChar c = text.at(i);
        // Dropped even inside quotes, so a separator character in the source cannot split a token.
        if (c == kSeparator)
            continue;
        if (c == QLatin1Char('"')) {
            out += c;
            if (inText) {
                // A quote after a backslash does not end the text. The backslash itself is
                // dropped, so "a\"b" reaches parseOperand with its inner quote, and the cut at the
                // last quote restores a"b.
                if (i == 0 || text.at(i - 1) != QLatin1Char('\\'))
                    inText = false;
            } else {
                cur.clear();
                expectOperand = false;
                inText = true;
            }
            continue;
        }
        if (inText) {
            if (c != QLatin1Char('\\'))
                out += c;
            continue;
        }
        // Turns a sign into a subtraction: "(-3)" yields the tokens 0, 3 and -.
        if (c == QLatin1Char('-') && expectOperand)
            out += QLatin1Char('0');
        cur += c;
        bool decimalPoint = false;
        if (cur.size() == 1 && i + 1 < size) {
            const QChar next = text.at(i + 1);
            // Holds the first character so that "<=" is looked up whole; otherwise "<" would be
            // taken as an operator at once.
            if (isComparisonStart(c) && next == QLatin1Char('='))
                continue;
            // A point before a digit belongs to a number, so "2.5" stays one token, while the
            // point in "#1.title" is the attribute operator.
            decimalPoint = c == QLatin1Char('.') && isAsciiDigit(next);
        }
        if (!decimalPoint && precedence.contains(cur)) {
            expectOperand = postfixOperator(cur, stack, out);
            cur.clear();
        } else if (isPendingCharacter(c)) {
            // Stays in cur until the next character completes it, as "&" does for "&&".
            continue;
        } else {
            out += c;
            cur.clear();
            expectOperand = false;
        }
    }
    // An opening bracket never closed is written out as well; it matches no operand and becomes an
    // invalid element.
    while (!stack.isEmpty()) {
        appendTokenSeparator(out);
        out += stack.takeLast();
    }
    return out;
}

bool FormExpressions::compileExpression(QString text, QVariant &out) const
{
    const QStringList parts = toPostfix(bracketUnaryMinus(text)).split(kSeparator, Qt::KeepEmptyParts);
    // The parts are counted with empty ones included, so a bracketed operand such as "(5)" still
    // becomes a list: its brackets add separators. "1+2" gives the three parts 1, 2 and +.
    if (parts.size() == 1) {
        QVariant operand = parseOperand(parts.first());
        if (operand.isNull())
            return false;
        out = operand;
        return true;
    }
    ArithmeticExpression list;
    list.reserve(parts.size());
    for (const QString &part : parts)
        list.append(tokenElement(part));
    arithmeticExpressionTypeId();
    out = QVariant::fromValue(list);
    return true;
}

void FormExpressions::parseExpressionList(const QString &text, QList<QVariant> &list) const
{
    const QStringList parts = text.split(kListSeparator, Qt::KeepEmptyParts);
    for (const QString &part : parts) {
        QVariant compiled;
        // The result is deliberately not tested: a failed part leaves compiled invalid and is
        // still appended, so list positions match the parts. "#1<<<<#2" gives three entries with
        // the middle one invalid.
        compileExpression(part, compiled);
        list.append(compiled);
    }
}
