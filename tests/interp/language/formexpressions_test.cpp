/*
 * Checks form expressions from text to displayed value in two stages. The compile tests turn a
 * text into postfix elements and print these as short tokens, so that each expected result fits on
 * one table line. The evaluation tests feed compiled bindings to the static evaluate and format
 * functions, which read and write the process-wide parameter table. Parameters must therefore be
 * defined before a binding is evaluated, and the table is reset around every such test.
 */
#include "param/constants.h"
#include "param/paramgroups.h"
#include "param/paramnumbers.h"
#include "param/paramtype.h"
#include "param/systemparam.h"
#include "interp/language/formexpressions.h"
#include "support/paramtable.h"

#include <QStringList>
#include <climits>
#include <gtest/gtest.h>

namespace {

// Indexed by the op field of an operator element, so the order here must follow the operator
// numbering.
const char *const kOperatorTexts[] = {"+", "-", "*", "/", "==", "!=", ">", "<", ">=", "<=", "||", "&&", "IND", ".", "="};

// One element as a token: operators by their text, references as #n (kind sigils ^ #% ^% %%)
// with ":attribute/itemMode/itemIndex" unless they are plain values, ints plainly, doubles
// with a "d", texts in single quotes, invalid elements as "_".
QString token(const QVariant &v)
{
    if (v.userType() == arithmeticOperatorTypeId())
        return QLatin1String(kOperatorTexts[v.value<ArithmeticOperator>().op]);
    if (v.userType() == qMetaTypeId<ParamItemStruct>()) {
        const ParamItemStruct r = v.value<ParamItemStruct>();
        static const char *const sigils[] = {"#", "^", "#%", "^%", "%%"};
        // The kind indexes the sigil table directly. The item base %% is the one kind that carries
        // no number, so nothing is appended to it.
        QString text = QLatin1String(sigils[r.kind]);
        if (r.kind != ParamRefNone)
            text += QString::number(r.number);
        // Attribute 0, item mode 0 and index -1 mean the plain value. Anything else is spelled
        // out, so item on its own prints as #0:13/0/-1.
        if (r.attribute != 0 || r.itemMode != 0 || r.itemIndex != -1)
            text += QStringLiteral(":%1/%2/%3").arg(r.attribute).arg(r.itemMode).arg(r.itemIndex);
        return text;
    }
    switch (v.userType()) {
    case QMetaType::Int: return QString::number(v.toInt());
    case QMetaType::Double: return QLatin1Char('d') + QString::number(v.toDouble());
    case QMetaType::QString: return QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
    default: return QStringLiteral("_");
    }
}

// A compiled expression as space-separated tokens; "FALSE" when it did not compile.
QString compiled(const QString &text)
{
    const FormExpressions expressions(FormExpressions::fixedOperatorPrecedence());
    QVariant out;
    if (!expressions.compileExpression(text, out))
        return QStringLiteral("FALSE");
    // A text with a single operand compiles to that operand itself and not to a list of one, so it
    // is printed directly.
    if (out.userType() != arithmeticExpressionTypeId())
        return token(out);
    QStringList tokens;
    for (const QVariant &element : out.value<ArithmeticExpression>())
        tokens << token(element);
    return tokens.join(QLatin1Char(' '));
}

struct CompileCase {
    const char *name;
    const char *text;
    const char *tokens;
};

// Operands come before their operator: 1+2*3 gives 1 2 3 * +. A unary minus becomes a subtraction
// from 0, so 2*-3 gives 2 0 3 - *. An opening bracket at the start leaves an empty element, shown
// as _. Assignment ranks above comparison, so #1=#2>1 assigns first and then compares. && and ||
// share one level and run from left to right. Within one operand the last match wins: #5.3 ends as
// the decimal 0.3. The dropped & in 1&2 leaves 12, a single number.
const CompileCase kCompileCases[] = {
    {"sum", "#5+1", "#5 1 +"},
    {"item selected by a parameter", "#100.item[#5]", "#100 #0:13/0/-1 #5 IND ."},
    {"assignment of a product", "#3=#4*2", "#3 #4 2 * ="},
    {"brackets leave an empty first part", "(#1+#2)*2", "_ #1 #2 + 2 *"},
    {"unary minus after an operator", "2*-3", "2 0 3 - *"},
    {"unary minus closed at the end", "#1+-2", "#1 0 2 - +"},
    {"minus after a comparison", "#1>-1", "#1 0 1 - >"},
    {"leading minus", "-5", "_ 0 5 - _"},
    {"assignment binds tighter than comparison", "#1=#2>1", "#1 #2 = 1 >"},
    {"and and or share a level", "#1==1&&#2>2||#3", "#1 1 == #2 2 > && #3 ||"},
    {"multiplication before addition", "1+2*3", "1 2 3 * +"},
    {"two-character operators", "#1>=2!=#2<=3", "#1 2 >= #2 != 3 <="},
    {"a lone & is dropped", "1&2", "12"},
    {"quoted comparison stays one operand", "\"a<b\"", "'a<b'"},
    {"quoted operand in an expression", "\"a<b\"+#1", "'a<b' #1 +"},
    {"escaped quote kept, backslash dropped", "\"a\\\"b\"", "'a\"b'"},
    {"relative reference", "#%3", "#%3"},
    {"indirect reference", "^5", "^5"},
    {"bare sigil", "#", "#0"},
    {"relative indirect reference", "^%7", "^%7"},
    {"item base", "%%", "%%"},
    {"item without selector", "item", "#0:13/0/-1"},
    {"item of the item base", "item%%", "#0:13/4/-1"},
    {"item through a relative parameter", "item#%2", "#0:13/3/2"},
    {"item title with index", "itemtitle3", "#0:14/0/3"},
    {"group count", "groupnum", "#0:11/0/-1"},
    {"attribute before sigil is overwritten", "title#5", "#5"},
    {"combined reference and item", "#5item3", "#5:13/0/3"},
    {"decimal", "1.5", "d1.5"},
    {"decimal without integer part", ".5", "d0.5"},
    {"integer", "15", "15"},
    {"the last match wins", "#5.3", "d0.3"},
    {"empty text", "", "FALSE"},
    {"text that matches nothing", "xyz", "FALSE"},
    {"unmatched closing bracket stops at the empty stack", "1)+2", "1 2 +"},
    {"unmatched closing bracket at the end", "#1)", "#1 _"},
    {"unmatched closing square bracket", "1]", "1 _"},
    {"unclosed bracket is popped at the end", "(1+2", "_ 1 2 + _"},
    {"single operand in brackets", "(#1)", "_ #1 _"},
};

TEST(FormExpressionsCompile, PostfixTokensOfEveryCase)
{
    for (const CompileCase &c : kCompileCases)
        EXPECT_EQ(compiled(QString::fromUtf8(c.text)), QLatin1String(c.tokens)) << c.name << ": " << c.text;
}

TEST(FormExpressionsCompile, PostfixTextAndUnaryBrackets)
{
    const FormExpressions expressions(FormExpressions::fixedOperatorPrecedence());
    const QChar s(kTokenSeparator);
    // The opening bracket puts a separator in front of the first operand. Splitting there gives
    // the empty first part that the table above shows as _.
    EXPECT_EQ(expressions.toPostfix(QStringLiteral("(#1+#2)*2")),
              QString(s) + "#1" + s + "#2" + s + "+" + s + "2" + s + "*");
    EXPECT_EQ(expressions.toPostfix(QString()), QString());
    // A minus after a comparison stays unbracketed in this step, although the compiled form of
    // #1>-1 still subtracts 1 from 0.
    struct {
        const char *text;
        const char *bracketed;
    } const cases[] = {
        {"2*-3", "2*(-3)"}, {"-7/2", "(-7)/2"}, {"#1+-2", "#1+(-2)"}, {"#1>-1", "#1>-1"}, {"1--2", "1-(-2)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FormExpressions::bracketUnaryMinus(QLatin1String(c.text)), QLatin1String(c.bracketed)) << c.text;
    // The second call must add nothing, since a doubled separator would produce an extra empty
    // element.
    QString postfix = QStringLiteral("a");
    FormExpressions::appendTokenSeparator(postfix);
    FormExpressions::appendTokenSeparator(postfix);
    EXPECT_EQ(postfix, QString(QStringLiteral("a")) + s);
}

TEST(FormExpressionsCompile, ListsSplitEvenInsideQuotes)
{
    const FormExpressions expressions(FormExpressions::fixedOperatorPrecedence());
    QList<QVariant> list;
    // The split at << ignores quotes, so the parts are an opening quote with a and b with a
    // closing quote. The first still gives the text a, the second no value.
    expressions.parseExpressionList(QStringLiteral("\"a<<b\""), list);
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list.at(0), QVariant(QStringLiteral("a")));
    EXPECT_FALSE(list.at(1).isValid());

    list.clear();
    expressions.parseExpressionList(QString(), list);
    // Empty text gives one invalid element, not an empty list.
    ASSERT_EQ(list.size(), 1);
    EXPECT_FALSE(list.at(0).isValid());

    list.clear();
    expressions.parseExpressionList(QStringLiteral("#1<<<<2"), list);
    // The four < signs are two separators with nothing between them, hence the invalid element in
    // the middle.
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(token(list.at(0)), QLatin1String("#1"));
    EXPECT_FALSE(list.at(1).isValid());
    EXPECT_EQ(list.at(2), QVariant(2));
}

TEST(FormExpressionsCompile, OwnersTableDecidesWhatIsAnOperator)
{
    QMap<QString, int> withoutAssignment = FormExpressions::fixedOperatorPrecedence();
    // Without = in the table the whole text is one operand, and the last reference in it wins, so
    // #3 disappears and #4 remains.
    withoutAssignment.remove(QStringLiteral("="));
    QVariant out;
    ASSERT_TRUE(FormExpressions(withoutAssignment).compileExpression(QStringLiteral("#3=#4"), out));
    EXPECT_EQ(token(out), QLatin1String("#4"));
}

TEST(FormExpressionsCompile, ArbitraryTextNeverCrashes)
{
    const FormExpressions expressions(FormExpressions::fixedOperatorPrecedence());
    const char *const texts[] = {"((((", "))))", "]]][[[", "\"", "\\", "=====", "#.#.#[", "-", "--", "*/",
                                 "1/0/0", "\"\"", "IND", "[]", "#1[#2[#3]]", "条件#1", "\xc3\xbf"};
    // The compile result is ignored on purpose: out is formatted even when the text did not
    // compile, because that path must survive as well.
    for (const char *text : texts) {
        QVariant out;
        expressions.compileExpression(QString::fromUtf8(text), out);
        FormExpressions::formatBinding(out, 0, 0, ParamFormatDisplay);
    }
}

// Evaluation against the process's parameter table, reset for every test.
class FormExpressionsEval : public ::testing::Test {
protected:
    void SetUp() override { vornvtest::resetParamTable(); }
    // Also reset afterwards, so that tests outside this fixture do not find leftover parameters.
    void TearDown() override { vornvtest::resetParamTable(); }

    // Writes type and value straight into the table. The lock ends with the function; paramMutex
    // is a plain std::mutex, so a test must not hold it while calling code that takes it again.
    static void define(int number, ParamType type, const QVariant &value)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        systemParam[number].type = type;
        systemParam[number].value = value;
    }
    static void defineItems(int number, int count)
    {
        std::lock_guard<std::mutex> lock(paramMutex);
        resizeParamGroup(number, count);
    }
    // A text that does not compile comes back as the untouched, invalid QVariant, and the tests
    // for missing values rely on that.
    static QVariant compile(const QString &text)
    {
        QVariant out;
        FormExpressions(FormExpressions::fixedOperatorPrecedence()).compileExpression(text, out);
        return out;
    }
    static QVariant raw(const QString &text) { return FormExpressions::formatBinding(compile(text), 0, 0, ParamFormatRaw); }
    static QVariant display(const QString &text)
    {
        return FormExpressions::formatBinding(compile(text), 0, 0, ParamFormatDisplay);
    }
    // Evaluation replaces the expression in place. The result may still be a reference, so it is
    // inspected with token() and not compared as a value.
    static QVariant evaluated(const QString &text)
    {
        QVariant expression = compile(text);
        FormExpressions::evaluateBinding(expression, 0, 0);
        return expression;
    }
    static void setPrecision(bool fourDecimals)
    {
        // Items count from 0, so the group needs one more item than the index before the store
        // below can reach it.
        defineItems(kMotionParam, kUnitSelectionItem + 1);
        ParamHandle(kMotionParam, kUnitSelectionItem).store(fourDecimals);
    }
};

TEST_F(FormExpressionsEval, AssignmentWritesAndShowsItsRightSide)
{
    define(3, ParamTypeInt, 0);
    define(4, ParamTypeInt, 21);
    // 21*2 is written to #3 as the int 42, while the display form returns the same number as text.
    EXPECT_EQ(display(QStringLiteral("#3=#4*2")), QVariant(QStringLiteral("42")));
    EXPECT_EQ(ParamHandle(3).value(), QVariant(42));

    define(4, ParamTypeInt, 17);
    // The result stays the reference #4 and is not resolved to 17, yet the assignment has already
    // stored 17 in #3.
    EXPECT_EQ(token(evaluated(QStringLiteral("#3=#4"))), QLatin1String("#4"));
    EXPECT_EQ(ParamHandle(3).value(), QVariant(17));

    // Nothing to write through: only the right side.
    EXPECT_EQ(raw(QStringLiteral("5=7")), QVariant(7));
}

TEST_F(FormExpressionsEval, ArithmeticOfTable)
{
    define(1, ParamTypeInt, 10);
    define(7, ParamTypeInt, INT_MIN);
    // Two ints divide with truncation, 7/2 to 3 and -7/2 to -3; one double makes it 3.5. Integer
    // overflow wraps, also for INT_MIN/-1, which would be undefined in plain C++. A part without a
    // value is skipped, so #1+7/0 stays 10. On texts, / keeps what follows the separator, * what
    // precedes it, and - removes it. A text added to a number counts as 0, as does abc when
    // compared with 0, and > asks whether the left text contains the right.
    struct {
        const char *text;
        QVariant value;
    } const cases[] = {
        {"7/2", 3},
        {"-7/2", -3},
        {"7.0/2", 3.5},
        {"#1+7/0", 10},
        {"2*-3", -6},
        {"#1+-2", 8},
        {"2147483647+1", INT_MIN},
        {"#7/-1", INT_MIN},
        {"#7*-1", INT_MIN},
        {"#7-1", INT_MAX},
        {"\"abc/def\"/\"/\"", QStringLiteral("def")},
        {"\"abc/def\"-\"/\"", QStringLiteral("abcdef")},
        {"\"key=1\"*\"=\"", QStringLiteral("key")},
        {"\"abc\"+1", QStringLiteral("abc1")},
        {"1+\"abc\"", 1},
        {"\"abcd\">\"bc\"", true},
        {"\"bc\"<\"abcd\"", true},
        {"\"abc\"==0", true},
        {"\"ab\"!=\"ab\"", false},
        {"1.5>1", true},
        {"0||\"x\"", true},
        {"1&&0", false},
    };
    for (const auto &c : cases) {
        const QVariant value = raw(QString::fromUtf8(c.text));
        EXPECT_EQ(value, c.value) << c.text;
        // Needed next to the value check, because 3 and 3.0 compare equal as QVariants.
        EXPECT_EQ(value.userType(), c.value.userType()) << c.text;
    }
}

TEST_F(FormExpressionsEval, NoValueFormatsToInvalid)
{
    EXPECT_FALSE(display(QStringLiteral("7/0")).isValid());
    EXPECT_FALSE(display(QStringLiteral("7.5/0.0")).isValid());
    // #1 is defined, so a missing parameter cannot be the cause: the brackets around a single
    // operand leave empty elements, and the result has no value.
    define(1, ParamTypeInt, 5);
    EXPECT_FALSE(display(QStringLiteral("(#1)")).isValid());
    EXPECT_FALSE(display(QStringLiteral("xyz")).isValid());
}

TEST_F(FormExpressionsEval, IndexingAndAttributeSelection)
{
    define(5, ParamTypeInt, 2);
    EXPECT_EQ(token(evaluated(QStringLiteral("#100.item[#5]"))), QLatin1String("#100:13/0/2"));
    // A written item number and the index add up: 3 and 1 select item 4.
    EXPECT_EQ(token(evaluated(QStringLiteral("#100.item3[1]"))), QLatin1String("#100:13/0/4"));
    // Without an attribute the index moves the parameter number itself, from 100 to 102.
    EXPECT_EQ(token(evaluated(QStringLiteral("#100[2]"))), QLatin1String("#102"));
    // The index has no effect on a title, so the item index stays -1.
    EXPECT_EQ(token(evaluated(QStringLiteral("#100.title[2]"))), QLatin1String("#100:1/0/-1"));

    // Five items make index 2 valid. The same selection is then used for reading and as the target
    // of an assignment.
    defineItems(100, 5);
    ParamHandle(100, 2).store(QStringLiteral("two"));
    EXPECT_EQ(raw(QStringLiteral("#100.item[#5]")), QVariant(QStringLiteral("two")));
    EXPECT_EQ(raw(QStringLiteral("#100.item[#5]=\"deux\"")), QVariant(QStringLiteral("deux")));
    EXPECT_EQ(ParamHandle(100, 2).value(), QVariant(QStringLiteral("deux")));
}

TEST_F(FormExpressionsEval, DisplayPrecisionFollowsTheUnitSelection)
{
    setPrecision(false);
    // Only doubles follow the unit selection, with three or four decimals. Ints print without
    // decimals under both settings, and a true comparison prints as 1.
    EXPECT_EQ(display(QStringLiteral("5.0/2")), QVariant(QStringLiteral("2.500")));
    EXPECT_EQ(display(QStringLiteral("1+1")), QVariant(QStringLiteral("2")));
    setPrecision(true);
    EXPECT_EQ(display(QStringLiteral("5.0/2")), QVariant(QStringLiteral("2.5000")));
    EXPECT_EQ(display(QStringLiteral("1+1")), QVariant(QStringLiteral("2")));
    EXPECT_EQ(display(QStringLiteral("1>0")), QVariant(QStringLiteral("1")));
}

TEST_F(FormExpressionsEval, EditorFormWrapsTheValue)
{
    const QVariant edit = FormExpressions::formatBinding(compile(QStringLiteral("1+1")), 0, 0, ParamFormatEdit);
    ASSERT_EQ(edit.userType(), paramEditStrcutTypeId());
    // The edit form keeps the number as an int next to its type, where the display form would give
    // text.
    EXPECT_EQ(edit.value<ParamEditStrcut>().type, 1);
    EXPECT_EQ(edit.value<ParamEditStrcut>().value, QVariant(2));
    // Any other mode counts as display.
    EXPECT_EQ(FormExpressions::formatBinding(QVariant(2), 0, 0, ParamFormatMode(7)), QVariant(QStringLiteral("2")));
}

TEST_F(FormExpressionsEval, BasesReachTheStore)
{
    define(12, ParamTypeInt, 34);
    // The last base is added to relative references, so #%2 with base 10 reads #12. The other base
    // is the value of %%, so %%+1 with 6 gives 7.
    EXPECT_EQ(FormExpressions::formatBinding(compile(QStringLiteral("#%2")), 0, 10, ParamFormatRaw), QVariant(34));
    EXPECT_EQ(FormExpressions::formatBinding(compile(QStringLiteral("%%+1")), 6, 0, ParamFormatRaw), QVariant(7));
}

TEST_F(FormExpressionsEval, ListTextAndFirstReference)
{
    define(1, ParamTypeInt, 9);
    QList<QVariant> list;
    FormExpressions(FormExpressions::fixedOperatorPrecedence()).parseExpressionList(QStringLiteral("#1<<\" mm\"<<7/0"), list);
    // The parts are joined without a gap, and 7/0 contributes nothing because it has no value.
    EXPECT_EQ(FormExpressions::formatBindingList(list, 0, 0), QStringLiteral("9 mm"));
    EXPECT_EQ(FormExpressions::formatBindingList({}, 0, 0), QString());

    // The first reference in postfix order is returned, here #8 from 1 #8 #9 * +. A binding
    // without any reference gives an invalid QVariant.
    EXPECT_EQ(token(FormExpressions::firstParamItem(compile(QStringLiteral("1+#8*#9")))), QLatin1String("#8"));
    EXPECT_EQ(token(FormExpressions::firstParamItem(compile(QStringLiteral("#8")))), QLatin1String("#8"));
    EXPECT_FALSE(FormExpressions::firstParamItem(compile(QStringLiteral("1+2"))).isValid());
    EXPECT_FALSE(FormExpressions::firstParamItem(QVariant(3)).isValid());
}

} // namespace
