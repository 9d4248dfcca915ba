/*
 * Checks how the tag language of form descriptions is turned into records, and how those records
 * later choose a parameter list. Widget texts go through parseWidgetAttributes, while texts in
 * braces go through expandPlaceholders, which also fills headers and tables. Compiled expressions
 * are hard to compare directly, so the tokens() helpers print them as text and the tests compare
 * that. The selection tests evaluate conditions against the parameter table, so they reset it
 * before and after each test. The last test passes a record through a QObject property.
 */
#include "param/systemparam.h"
#include "forms/formdescriptions.h"
#include "support/paramtable.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

// Indexed by the operator's op value, so the order here must follow the operator numbering: op 6
// prints as ">".
const char *const kOperatorTexts[] = {"+", "-", "*", "/", "==", "!=", ">", "<", ">=", "<=", "||", "&&", "IND", ".", "="};

// A compiled expression as space-separated tokens (references as #n or #n:attribute/mode/index,
// invalid elements as "_").
QString tokens(const QVariant &v)
{
    // An expression is printed in its stored order, operands before their operator, so "#5>0"
    // comes out as "#5 0 >". Elements go back through this function, which also handles a nested
    // expression.
    if (v.userType() == arithmeticExpressionTypeId()) {
        QStringList parts;
        for (const QVariant &element : v.value<ArithmeticExpression>())
            parts << tokens(element);
        return parts.join(QLatin1Char(' '));
    }
    if (v.userType() == arithmeticOperatorTypeId())
        return QLatin1String(kOperatorTexts[v.value<ArithmeticOperator>().op]);
    if (v.userType() == qMetaTypeId<ParamItemStruct>()) {
        const ParamItemStruct r = v.value<ParamItemStruct>();
        // A relative reference gets "#%" before its number. The suffix appears only when an
        // attribute or an item index is set, so a plain reference stays "#5".
        QString text = QLatin1String(r.kind == ParamRefRelative ? "#%" : "#") + QString::number(r.number);
        if (r.attribute != 0 || r.itemIndex != -1)
            text += QStringLiteral(":%1/%2/%3").arg(r.attribute).arg(r.itemMode).arg(r.itemIndex);
        return text;
    }
    return v.isValid() ? v.toString() : QStringLiteral("_");
}

// Joins separate list items with " << ", while the tokens within one item are joined by single
// spaces. "#10 << #11" is therefore two items, and an empty list gives an empty text.
QString tokens(const QList<QVariant> &list)
{
    QStringList parts;
    for (const QVariant &element : list)
        parts << tokens(element);
    return parts.join(QStringLiteral(" << "));
}

// The parser is built from the expression compiler, and members are initialised in declaration
// order, so expressions has to stay above parser.
class FormDescriptionsTest : public ::testing::Test {
protected:
    FormExpressions expressions{FormExpressions::fixedOperatorPrecedence()};
    FormDescriptions parser{expressions};

    // Starts from a new record on each call, so nothing carries over between texts. Pass result
    // when the test also needs to know whether a tag was found.
    WidgetAttributeStruct parsed(const QString &text, bool *result = nullptr) const
    {
        WidgetAttributeStruct record;
        const bool found = parser.parseWidgetAttributes(text, &record);
        if (result)
            *result = found;
        return record;
    }
};

TEST_F(FormDescriptionsTest, WorkedExampleOfTheTags)
{
    bool found = false;
    const WidgetAttributeStruct r =
        parsed(QStringLiteral("-v-C1,0(#5>0)-T(#10<<#11)-T1(#12)-A(clickedEvent:key[0])"), &found);
    EXPECT_TRUE(found);
    // Sizes are checked with ASSERT wherever elements are read next: a wrong count ends the test
    // before at() is called with an index out of range.
    ASSERT_EQ(r.paramLists.size(), 2);
    EXPECT_EQ(r.paramLists.at(0).number, 0);
    EXPECT_EQ(tokens(r.paramLists.at(0).items), QStringLiteral("#10 << #11"));
    EXPECT_EQ(r.paramLists.at(1).number, 1);
    EXPECT_EQ(tokens(r.paramLists.at(1).items), QStringLiteral("#12"));
    ASSERT_EQ(r.conditions.size(), 1);
    // In "-C1,0" the number before the comma is the condition's id and the one after it is the
    // target, a position in paramLists.
    EXPECT_EQ(r.conditions.at(0).id, 1);
    EXPECT_EQ(r.conditions.at(0).target, 0);
    EXPECT_EQ(tokens(r.conditions.at(0).expression), QStringLiteral("#5 0 >"));
    // This is a position in conditions, not an id: the condition has id 1 but stands at position
    // 0.
    EXPECT_EQ(r.visibleCondition, 0);
    ASSERT_EQ(r.events.size(), 1);
    EXPECT_EQ(r.events.at(0).name, QStringLiteral("clickedEvent"));
    EXPECT_EQ(r.events.at(0).script, QStringLiteral("key"));
    EXPECT_EQ(r.events.at(0).mode, 0);
    EXPECT_EQ(r.disableCondition, -1);
    EXPECT_FALSE(r.dynamic);
}

TEST_F(FormDescriptionsTest, EmptyTextResetsAndKeepsTheKeptFields)
{
    // Each field is first moved away from its cleared value, otherwise a reset that did nothing
    // would pass unnoticed.
    WidgetAttributeStruct record;
    record.paramLists.append(ParamListStruct());
    record.conditions.append(ConditionStruct());
    record.events.append(WidgetEventStruct());
    record.dynamic = record.smartInput = true;
    record.visibleCondition = record.disableCondition = record.readOnlyCondition = 3;
    record.itemBase = record.numberBase = 4;
    record.text = QStringLiteral("x");
    record.headers.append(HeaderStruct());
    record.columnCount = 1;
    record.tables.append(TableAttributeStruct());
    EXPECT_FALSE(parser.parseWidgetAttributes(QString(), &record));
    EXPECT_TRUE(record.paramLists.isEmpty());
    EXPECT_TRUE(record.conditions.isEmpty());
    EXPECT_FALSE(record.dynamic || record.smartInput);
    EXPECT_EQ(record.visibleCondition, -1);
    EXPECT_EQ(record.disableCondition, -1);
    EXPECT_EQ(record.readOnlyCondition, -1);
    EXPECT_EQ(record.itemBase, 0);
    EXPECT_EQ(record.numberBase, 0);
    EXPECT_TRUE(record.text.isEmpty());
    // Events, headers, column count and tables survive the reset, so a caller that reuses a record
    // still has them after parsing an empty text.
    EXPECT_EQ(record.events.size(), 1);
    EXPECT_EQ(record.headers.size(), 1);
    EXPECT_EQ(record.columnCount, 1);
    EXPECT_EQ(record.tables.size(), 1);

    // A null record gives false even though the text holds a valid tag.
    EXPECT_FALSE(parser.parseWidgetAttributes(QStringLiteral("-T(#1)"), nullptr));
}

TEST_F(FormDescriptionsTest, TagEdgeCases)
{
    // Expected results for one text. A condition position of -1 means that none is set, and an
    // empty conditions or lists text means that no entry was added.
    struct Case {
        const char *name;
        const char *text;
        bool found;
        int visible, disable, readOnly;
        const char *conditions;  // condition texts joined by " | "
        const char *lists;       // "number: items" joined by " | "
        bool dynamic, smartInput;
    };
    // A bare "-v" is expected to point at the last condition, even one that follows it: three
    // conditions give 2 and none gives -1, while "-v7" keeps 7 though only one condition exists.
    // In "-C(#1-t)" the bracket is still open at the dash, so "-t" is read as a subtraction with
    // an invalid operand, giving "#1 _ -", and no list is added.
    const Case cases[] = {
        {"-v without conditions", "-v", true, -1, -1, -1, "", "", false, false},
        {"-v before three conditions", "-v-C(#1)-C(#2)-C(#3)", true, 2, -1, -1, "#1 | #2 | #3", "", false, false},
        {"-v with digits", "-v7-C(#1)", true, 7, -1, -1, "#1", "", false, false},
        {"unclosed bracket hides a tag", "-C(#1-t)", true, -1, -1, -1, "#1 _ -", "", false, false},
        {"closed bracket before the tag", "-C((#1)-t)", true, -1, -1, -1, "_ #1 _", "", false, false},
        {"list with colon", "-T5:(#1<<#2)", true, -1, -1, -1, "", "5: #1 << #2", false, false},
        {"Chinese word and full-width colon", "-参数5：(#1<<#2)", true, -1, -1, -1, "", "5: #1 << #2", false, false},
        {"-e without digits is no tag", "-ex", false, -1, -1, -1, "", "", false, false},
        {"-e3 and -r4", "-e3-r4", true, -1, 3, 4, "", "", false, false},
        {"Chinese disable and read-only", "-禁用条件2-只读条件5", true, -1, 2, 5, "", "", false, false},
        {"dynamic and smart input", "-D-k", true, -1, -1, -1, "", "", true, true},
        {"Chinese dynamic, smart input, condition", "-动态-智能输入-条件(#4)", true, -1, -1, -1, "#4", "", true, true},
        {"text before the first tag is ignored", "abc(#9)-T(#1)", true, -1, -1, -1, "", "0: #1", false, false},
        {"unclosed bracket at the end adds nothing", "-C(#1>0", true, -1, -1, -1, "", "", false, false},
        {"empty brackets add nothing", "-T()-T1(#2)", true, -1, -1, -1, "", "1: #2", false, false},
        {"text without brackets", "-T#7", true, -1, -1, -1, "", "0: #7", false, false},
        {"text before a lone closing bracket", "-T#7)x", true, -1, -1, -1, "", "0: #7", false, false},
        {"upper-case letters", "-V-C2,1(#1)-K", true, 0, -1, -1, "#1", "", false, true},
    };
    for (const Case &c : cases) {
        bool found = false;
        // The table mixes ASCII with Chinese tag words, so the texts are decoded as UTF-8 before
        // parsing.
        const WidgetAttributeStruct r = parsed(QString::fromUtf8(c.text), &found);
        QStringList conditions;
        for (const ConditionStruct &condition : r.conditions)
            conditions << tokens(condition.expression);
        QStringList lists;
        for (const ParamListStruct &list : r.paramLists)
            lists << QStringLiteral("%1: %2").arg(list.number).arg(tokens(list.items));
        // EXPECT with the row's name lets the remaining rows run after a failure and shows which
        // row it was.
        EXPECT_EQ(found, c.found) << c.name;
        EXPECT_EQ(r.visibleCondition, c.visible) << c.name;
        EXPECT_EQ(r.disableCondition, c.disable) << c.name;
        EXPECT_EQ(r.readOnlyCondition, c.readOnly) << c.name;
        EXPECT_EQ(conditions.join(QStringLiteral(" | ")), QString::fromUtf8(c.conditions)) << c.name;
        EXPECT_EQ(lists.join(QStringLiteral(" | ")), QString::fromUtf8(c.lists)) << c.name;
        EXPECT_EQ(r.dynamic, c.dynamic) << c.name;
        EXPECT_EQ(r.smartInput, c.smartInput) << c.name;
    }
}

TEST_F(FormDescriptionsTest, ConditionIdAndTarget)
{
    // The id and the target can each be left out, and the missing one becomes -1: "-C3" has no
    // target, "-C,2" has no id.
    const WidgetAttributeStruct r = parsed(QStringLiteral("-C3(#1)-C,2(#2)-C4,5(#3)"));
    ASSERT_EQ(r.conditions.size(), 3);
    EXPECT_EQ(r.conditions.at(0).id, 3);
    EXPECT_EQ(r.conditions.at(0).target, -1);
    EXPECT_EQ(r.conditions.at(1).id, -1);
    EXPECT_EQ(r.conditions.at(1).target, 2);
    EXPECT_EQ(r.conditions.at(2).id, 4);
    EXPECT_EQ(r.conditions.at(2).target, 5);
}

TEST_F(FormDescriptionsTest, ConditionThatDoesNotCompileKeepsThePreviousExpression)
{
    // "zzz" is no valid expression. The second condition is still added, so later positions do not
    // shift, but it carries the "#1" of the one before.
    const WidgetAttributeStruct r = parsed(QStringLiteral("-C(#1)-C(zzz)"));
    ASSERT_EQ(r.conditions.size(), 2);
    EXPECT_EQ(tokens(r.conditions.at(1).expression), QStringLiteral("#1"));
}

TEST_F(FormDescriptionsTest, EventsAndTheirCarryOver)
{
    // The first event uses every part: name, parameters after the dot, script after the colon,
    // mode in square brackets, arguments in round brackets. The second lacks the mode, the third
    // has only name and mode.
    const WidgetAttributeStruct r =
        parsed(QStringLiteral("-A(clicked.#1<<#2:/env/run[2](#3<<7))-A(pressed)-事件(released[3])"));
    ASSERT_EQ(r.events.size(), 3);
    const WidgetEventStruct &first = r.events.at(0);
    EXPECT_EQ(first.name, QStringLiteral("clicked"));
    EXPECT_EQ(tokens(first.params), QStringLiteral("#1 << #2"));
    EXPECT_EQ(first.script, QStringLiteral("/env/run"));
    EXPECT_EQ(first.mode, 2);
    EXPECT_EQ(tokens(first.args), QStringLiteral("#3 << 7"));
    // No bracketed mode: the previous event's name, script and mode, nothing else.
    const WidgetEventStruct &second = r.events.at(1);
    EXPECT_EQ(second.name, QStringLiteral("clicked"));
    EXPECT_EQ(second.script, QStringLiteral("/env/run"));
    EXPECT_EQ(second.mode, 2);
    EXPECT_TRUE(second.params.isEmpty());
    EXPECT_TRUE(second.args.isEmpty());
    // A text with a mode is read afresh, so the missing script becomes empty instead of staying
    // "/env/run".
    const WidgetEventStruct &third = r.events.at(2);
    EXPECT_EQ(third.name, QStringLiteral("released"));
    EXPECT_EQ(third.script, QString());
    EXPECT_EQ(third.mode, 3);

    // With no earlier event to copy from, the entry is still added, with an empty name and mode 0.
    const WidgetAttributeStruct lone = parsed(QStringLiteral("-A(pressed)"));
    ASSERT_EQ(lone.events.size(), 1);
    EXPECT_TRUE(lone.events.at(0).name.isEmpty());
    EXPECT_EQ(lone.events.at(0).mode, 0);
}

TEST_F(FormDescriptionsTest, EventTextWithoutMatchLeavesTheRecord)
{
    WidgetEventStruct event;
    event.name = QStringLiteral("kept");
    // The bracketed mode is the part that cannot be left out: without it the call returns false
    // and the name set above stays.
    EXPECT_FALSE(parser.parseEventSpec(QStringLiteral("name:script"), event));
    EXPECT_EQ(event.name, QStringLiteral("kept"));
    // Arguments need at least one character between their brackets.
    EXPECT_TRUE(parser.parseEventSpec(QStringLiteral("name[1]()"), event));
    EXPECT_TRUE(event.args.isEmpty());
    EXPECT_EQ(event.mode, 1);
}

TEST_F(FormDescriptionsTest, WorkedExampleOfATable)
{
    // The first pair of braces describes the widget and its headers, the second one table. Both
    // headers are counted before the columns are read, and that count limits how many columns are
    // accepted.
    WidgetAttributeStruct record;
    EXPECT_TRUE(parser.expandPlaceholders(
        QStringLiteral("{-attr-T(#300)-header(#%.title),120-header(#%),0,1}{-rows:6-serial:10-column-T(#%)-column-T(#%.item1)}"),
        record));
    ASSERT_EQ(record.headers.size(), 2);
    EXPECT_EQ(record.headers.at(0).title, QStringLiteral("#%.title"));
    EXPECT_EQ(record.headers.at(0).width, 120);
    // No resize mode was given, so it follows from the width: 120 is positive, which gives 2.
    EXPECT_EQ(record.headers.at(0).resizeMode, 2);
    EXPECT_EQ(record.headers.at(0).visible, QStringLiteral("1"));
    EXPECT_EQ(record.headers.at(1).title, QStringLiteral("#%"));
    EXPECT_EQ(record.headers.at(1).width, 0);
    // The mode written after the width takes precedence; a width of 0 alone would have given 3.
    EXPECT_EQ(record.headers.at(1).resizeMode, 1);
    EXPECT_EQ(record.columnCount, 2);
    ASSERT_EQ(record.paramLists.size(), 1);
    EXPECT_EQ(tokens(record.paramLists.at(0).items), QStringLiteral("#300"));
    ASSERT_EQ(record.tables.size(), 1);
    const TableAttributeStruct &table = record.tables.at(0);
    // A plain number is held as that number, not as an expression with one element.
    EXPECT_EQ(table.rows, QVariant(6));
    EXPECT_EQ(table.serial, 10);
    // The text names neither an interval nor any node tag, so these are the defaults: an interval
    // of 1, node count 0 and an invalid filter.
    EXPECT_EQ(table.interval, 1);
    EXPECT_EQ(table.nodeNum, QVariant(0));
    EXPECT_FALSE(table.filter.isValid());
    ASSERT_EQ(table.columns.size(), 2);
    ASSERT_EQ(table.columns.at(0).paramLists.size(), 1);
    EXPECT_EQ(tokens(table.columns.at(0).paramLists.at(0).items), QStringLiteral("#%0"));
    ASSERT_EQ(table.columns.at(1).paramLists.size(), 1);
    // ".item1" becomes a second reference with attribute 13, mode 0 and item index 1, joined to
    // "#%0" by the "." operator, which comes last as in any other expression.
    EXPECT_EQ(tokens(table.columns.at(1).paramLists.at(0).items), QStringLiteral("#%0 #0:13/0/1 ."));
}

TEST_F(FormDescriptionsTest, HeaderArguments)
{
    // Without a width the header gets 200 and mode 1. A width alone gives mode 3 when it is 0 and
    // mode 2 when it is 80. The given mode 7 ends as 0, while 3 is kept. The visibility stays
    // uncompiled text, "1" by default.
    struct {
        const char *text;
        int width, mode;
        const char *visible;
    } const cases[] = {
        {"(Name)", 200, 1, "1"},   {"(Name),0", 0, 3, "1"},          {"(Name),80", 80, 2, "1"},
        {"(Name),80,7", 80, 0, "1"}, {"(Name),80,3,#5>0", 80, 3, "#5>0"},
    };
    for (const auto &c : cases) {
        HeaderStruct header;
        parser.parseCallArguments(QLatin1String(c.text), header);
        EXPECT_EQ(header.title, QStringLiteral("Name")) << c.text;
        EXPECT_EQ(header.width, c.width) << c.text;
        EXPECT_EQ(header.resizeMode, c.mode) << c.text;
        EXPECT_EQ(header.visible, QLatin1String(c.visible)) << c.text;
    }
    // The arguments must start with the bracketed title; otherwise the header keeps what it had,
    // here the width 9.
    HeaderStruct untouched;
    untouched.width = 9;
    parser.parseCallArguments(QStringLiteral("Name,80"), untouched);
    EXPECT_EQ(untouched.width, 9);
    EXPECT_TRUE(untouched.title.isEmpty());
}

TEST_F(FormDescriptionsTest, TableTags)
{
    TableAttributeStruct spec;
    EXPECT_TRUE(parser.parseTableSpec(
        QStringLiteral("-nodenum:#5-nodeserial:4-nodeinterval:3-nodetitle:#6<<#7-nodefilter:#8>0-filter:#9-interval:0"),
        &spec));
    EXPECT_EQ(tokens(spec.nodeNum), QStringLiteral("#5"));
    EXPECT_EQ(spec.nodeSerial, 4);
    EXPECT_EQ(spec.nodeInterval, 3);
    ASSERT_EQ(spec.nodeTitle.size(), 1);
    EXPECT_EQ(tokens(spec.nodeTitle.at(0).items), QStringLiteral("#6 << #7"));
    EXPECT_EQ(spec.nodeTitle.at(0).number, 0);
    EXPECT_EQ(tokens(spec.nodeFilter), QStringLiteral("#8 0 >"));
    EXPECT_EQ(tokens(spec.filter), QStringLiteral("#9"));
    // An interval of 0 is raised to 1.
    EXPECT_EQ(spec.interval, 1);

    // The Chinese tag words work with either colon. An interval without a number, or with 0,
    // becomes 1, whereas a serial without a number becomes 0.
    TableAttributeStruct chinese;
    EXPECT_TRUE(parser.parseTableSpec(QStringLiteral("-行：#2-序号:7-间隔-结点间隔:0-结点序号"), &chinese));
    EXPECT_EQ(tokens(chinese.rows), QStringLiteral("#2"));
    EXPECT_EQ(chinese.serial, 7);
    EXPECT_EQ(chinese.interval, 1);
    EXPECT_EQ(chinese.nodeInterval, 1);
    EXPECT_EQ(chinese.nodeSerial, 0);

    // "zzz" does not compile, so rows keeps its default of 0. The call still returns true because
    // tags were found; text without a leading dash has none and gives false.
    TableAttributeStruct kept;
    EXPECT_TRUE(parser.parseTableSpec(QStringLiteral("-rows:zzz-serial"), &kept));
    EXPECT_EQ(kept.rows, QVariant(0));
    EXPECT_EQ(kept.serial, 0);
    EXPECT_FALSE(parser.parseTableSpec(QStringLiteral("rows:6"), &kept));
    EXPECT_FALSE(parser.parseTableSpec(QStringLiteral("-rows:6"), nullptr));
}

TEST_F(FormDescriptionsTest, ColumnTagsBeyondTheHeadersAreIgnored)
{
    WidgetAttributeStruct record;
    // Of the four pairs of braces only the last two add a table: the first is empty and the second
    // holds only headers. Two headers allow two columns, so the third column tag is dropped.
    ASSERT_TRUE(parser.expandPlaceholders(
        QStringLiteral("{}{-header(A)-header(B)}{-column-T(#1)-column-T(#2)-column-T(#3)}{-rows:2}"), record));
    EXPECT_EQ(record.columnCount, 2);
    ASSERT_EQ(record.tables.size(), 2);
    const TableAttributeStruct &first = record.tables.at(0);
    ASSERT_EQ(first.columns.size(), 2);
    EXPECT_EQ(tokens(first.columns.at(0).paramLists.at(0).items), QStringLiteral("#1"));
    EXPECT_EQ(tokens(first.columns.at(1).paramLists.at(0).items), QStringLiteral("#2"));
    // The next table description starts from the columns of the one before, with fresh counts.
    const TableAttributeStruct &second = record.tables.at(1);
    EXPECT_EQ(second.rows, QVariant(2));
    ASSERT_EQ(second.columns.size(), 2);
    EXPECT_EQ(tokens(second.columns.at(1).paramLists.at(0).items), QStringLiteral("#2"));

    // No headers means room for no columns: the column tag is ignored, yet its table is still
    // appended.
    WidgetAttributeStruct attrOnly;
    ASSERT_TRUE(parser.expandPlaceholders(QStringLiteral("{-attr-D}{-column-T(#1)}"), attrOnly));
    EXPECT_TRUE(attrOnly.headers.isEmpty());
    EXPECT_EQ(attrOnly.columnCount, 0);
    EXPECT_TRUE(attrOnly.dynamic);
    ASSERT_EQ(attrOnly.tables.size(), 1);
    EXPECT_TRUE(attrOnly.tables.at(0).columns.isEmpty());

    // Empty braces count as a description and give true without adding a table, while text without
    // braces gives false.
    WidgetAttributeStruct none;
    EXPECT_TRUE(parser.expandPlaceholders(QStringLiteral("{}"), none));
    EXPECT_TRUE(none.tables.isEmpty());
    EXPECT_FALSE(parser.expandPlaceholders(QStringLiteral("-T(#1)"), none));
}

// Conditions read the real parameter table.
class ParamListSelectionTest : public FormDescriptionsTest {
protected:
    // Conditions can read and write parameters, so the table is reset on both sides of a test to
    // keep stored values from reaching the next one.
    void SetUp() override { vornvtest::resetParamTable(); }
    void TearDown() override { vornvtest::resetParamTable(); }
};

TEST_F(ParamListSelectionTest, ActiveListAndItsFallBacks)
{
    // The target 1 is a position, so it picks the second list, whose own number is 7.
    WidgetAttributeStruct record = parsed(QStringLiteral("-C,1(#20>0)-T(#1)-T7(#2)"));
    ParamListStruct list;
    // 99 and -5 match no expected result, so the checks below show that the call really wrote both
    // outputs.
    list.number = 99;
    int index = -5;
    // No true condition: the first list.
    EXPECT_TRUE(FormDescriptions::selectParamList(record, list, &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(list.number, 0);
    EXPECT_EQ(tokens(list.items), QStringLiteral("#1"));

    // Makes "#20>0" true without parsing again: the same record now yields the other list, because
    // conditions are evaluated at each selection.
    ParamHandle(20).store(1);
    EXPECT_TRUE(FormDescriptions::selectParamList(record, list, &index));
    EXPECT_EQ(index, 1);
    EXPECT_EQ(list.number, 7);
    EXPECT_EQ(tokens(list.items), QStringLiteral("#2"));

    // A target beyond the lists: the first again.
    record = parsed(QStringLiteral("-C,5(1)-T(#1)-T(#2)"));
    EXPECT_TRUE(FormDescriptions::selectParamList(record, list, &index));
    EXPECT_EQ(index, 0);
    EXPECT_EQ(tokens(list.items), QStringLiteral("#1"));

    // With no lists there is nothing to fall back to: the call returns false and leaves both
    // outputs as they were.
    WidgetAttributeStruct empty;
    list.number = 42;
    index = -5;
    EXPECT_FALSE(FormDescriptions::selectParamList(empty, list, &index));
    EXPECT_EQ(list.number, 42);
    EXPECT_EQ(index, -5);
}

TEST_F(ParamListSelectionTest, FirstTrueConditionWithATargetWins)
{
    // The first condition is true but has no target, so it is passed over. The second assigns 5,
    // which counts as true, and gives target 2. The third is true as well, but would have given 3.
    const WidgetAttributeStruct record = parsed(QStringLiteral("-C(1)-C,2(#21=5)-C,3(1)"));
    EXPECT_EQ(FormDescriptions::selectConditionTarget(record.conditions, 0, 0), 2);
    // The assignment inside the condition ran.
    EXPECT_EQ(ParamHandle(21).value().toInt(), 5);
    EXPECT_EQ(FormDescriptions::selectConditionTarget({}, 0, 0), -1);
    // One condition has a target but is false, the other is true but has no target, so neither
    // qualifies and the result is -1.
    const WidgetAttributeStruct falseOnly = parsed(QStringLiteral("-C,1(0)-C(1)"));
    EXPECT_EQ(FormDescriptions::selectConditionTarget(falseOnly.conditions, 0, 0), -1);
}

TEST(BindingRecords, WidgetAttributeStructTravelsAsADynamicProperty)
{
    const int id = widgetAttributeStructTypeId();
    // The type must be registered under exactly this name; Qt returns UnknownType for a name it
    // does not know.
    EXPECT_EQ(QMetaType::type("WidgetAttributeStruct"), id);
    WidgetAttributeStruct record;
    record.columnCount = 3;
    record.tables.append(TableAttributeStruct());
    QObject holder;
    // QObject declares no property of this name, so Qt stores the value as a dynamic property.
    holder.setProperty("WidgetAttributeStruct", QVariant::fromValue(record));
    const QVariant back = holder.property("WidgetAttributeStruct");
    // Checked before value() is used, since a QVariant of an unrelated type would yield a default
    // record and hide the real cause.
    ASSERT_EQ(back.userType(), id);
    EXPECT_EQ(back.value<WidgetAttributeStruct>().columnCount, 3);
    EXPECT_EQ(back.value<WidgetAttributeStruct>().tables.size(), 1);
}

} // namespace
