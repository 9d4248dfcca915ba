// Expression values: operators, text operators, comparisons, functions and variable reads.
#include "interp/language/gcode_expressions.h"
#include "interp/language/gcode_tokens.h"

#include <QDateTime>
#include <QTime>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace gcode;
namespace tok = gcode_token;

namespace {

// A driver whose variables live in a map; reads of numbers above 900 are refused.
class VariableDriver : public gcode_driver {
public:
    QMap<int, QVariant> values;
    QList<MacroReference> reads;
    // The reference is recorded before the range check, so refused reads are listed too. An
    // unknown number returns 0, which means success, but leaves value untouched; whatever the
    // caller put there beforehand becomes the result.
    int getVariable(const MacroReference &source, QVariant &value) override
    {
        reads << source;
        if (source.number > 900)
            return 1;
        if (values.contains(source.number))
            value = values.value(source.number);
        return 0;
    }
};

// The actual value is computed while the table is being built, so a row holds a finished result
// and its name is the only trace of the operation.
struct ValueCase {
    const char *name;
    QVariant actual;
    QVariant expected;
};

// The type is compared separately because QVariant equality converts between numbers: an int 3
// equals a double 3.0 and would hide a wrong result type.
void expectSameValue(const ValueCase &c)
{
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.actual.userType(), c.expected.userType());
    // NaN is not equal to itself, so it needs its own branch ahead of the tolerance check.
    if (c.expected.type() == QVariant::Double && std::isnan(c.expected.toDouble()))
        EXPECT_TRUE(std::isnan(c.actual.toDouble()));
    else if (c.expected.type() == QVariant::Double)
        EXPECT_NEAR(c.actual.toDouble(), c.expected.toDouble(), 1e-12);
    else
        EXPECT_EQ(c.actual, c.expected);
}

// Makes a text operand. Numbers and bools in the table are passed as they are and keep their C++
// type, which matters: text plus the int 2 gives T2, but text plus the double 1.5 gives three
// decimals.
const QVariant S(const char *text) { return QVariant(QString::fromUtf8(text)); }

TEST(Expressions, OperatorsAndFunctionsGiveTheirValues)
{
    VariableDriver driver;  // index mode: no reports
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // On texts, minus keeps what follows the first match, times what precedes it, and divide what
    // follows the last one: a=b=c divided by = gives c. Minus skips a single character whatever
    // the length of the search text, so x--y minus -- leaves -y. A double gets three decimals
    // after a text and four before it. Shift counts wrap at 32, so 1 SHL 33 equals 1 SHL 1. FUP
    // moves whole numbers on too, 2 to 3 and 0 to 1. MOD works on saturated integers: 1e30 becomes
    // 2147483647, and its remainder by 10 is 7.
    const ValueCase cases[] = {
        {"1 + 2 is a double", gcode_expr::add(1, 2), QVariant(3.0)},
        {"[1] is a double", gcode_expr::bracket(1), QVariant(1.0)},
        {"[text] stays text", gcode_expr::bracket(S("ab")), S("ab")},
        {"-x", gcode_expr::negate(2), QVariant(-2.0)},
        {"1 - 2", gcode_expr::subtract(1, 2), QVariant(-1.0)},
        {"2 * 3", gcode_expr::multiply(2, 3), QVariant(6.0)},
        {"7 / 2", gcode_expr::divide(driver, 7, 2), QVariant(3.5)},
        {"text + double", gcode_expr::add(S("Axis"), 1.5), S("Axis1.500")},
        {"double + text", gcode_expr::add(1.5, S("mm")), S("1.5000mm")},
        {"text + int", gcode_expr::add(S("T"), 2), S("T2")},
        {"text + bool", gcode_expr::add(S("on="), true), S("on=true")},
        {"text - text", gcode_expr::subtract(S("key=value"), S("=")), S("value")},
        {"text * text", gcode_expr::multiply(S("key=value"), S("=")), S("key")},
        {"text / text", gcode_expr::divide(driver, S("a=b=c"), S("=")), S("c")},
        {"text - two chars", gcode_expr::subtract(S("x--y"), S("--")), S("-y")},
        {"text - missing", gcode_expr::subtract(S("abc"), S("z")), S("abc")},
        {"text * missing", gcode_expr::multiply(S("abc"), S("z")), S("abc")},
        {"search is case-sensitive", gcode_expr::multiply(S("aBc"), S("b")), S("aBc")},
        {"number - text is arithmetic", gcode_expr::subtract(5, S("2")), QVariant(3.0)},
        {"EQ numbers", gcode_expr::compare(tok::EQ, 2, 2.0), QVariant(true)},
        {"EQ text", gcode_expr::compare(tok::EQ, S("a"), S("A")), QVariant(false)},
        {"NE", gcode_expr::compare(tok::NE, 1, 2), QVariant(true)},
        {"GT contains", gcode_expr::compare(tok::GT, S("abc5"), 5), QVariant(true)},
        {"GE contains", gcode_expr::compare(tok::GE, S("abc"), S("x")), QVariant(false)},
        {"LT contained", gcode_expr::compare(tok::LT, 5, S("abc5")), QVariant(true)},
        {"LE numbers", gcode_expr::compare(tok::LE, 3, 3), QVariant(true)},
        {"GT numbers", gcode_expr::compare(tok::GT, 2, 3), QVariant(false)},
        {"1 SHL 33", gcode_expr::shiftLeft(1, 33), QVariant(2)},
        {"-8 SHR 1", gcode_expr::shiftRight(-8, 1), QVariant(-4)},
        {"-1 SHL 31", gcode_expr::shiftLeft(-1, 31), QVariant(std::numeric_limits<int>::min())},
        {"INT", gcode_expr::function1(tok::INT, 2.5), QVariant(QVariant(2.5).toInt())},
        {"REAL", gcode_expr::function1(tok::REAL, 2), QVariant(2.0)},
        {"ROUND 2.5", gcode_expr::function1(tok::ROUND, 2.5), QVariant(3)},
        {"ROUND -2.5", gcode_expr::function1(tok::ROUND, -2.5), QVariant(-3)},
        {"ROUND[x, 3]", gcode_expr::roundTo(3.14159, 3), QVariant(3.14)},
        {"ROUND[x, 1]", gcode_expr::roundTo(3.14159, 1), QVariant(3.0)},
        {"ROUND[x, 0]", gcode_expr::roundTo(2.5, 0), QVariant(3.0)},
        {"MOD -7, 3", gcode_expr::mod(driver, -7, 3), QVariant(-1)},
        {"MOD min, -1", gcode_expr::mod(driver, std::numeric_limits<int>::min(), -1), QVariant(0)},
        {"MOD 7, 0", gcode_expr::mod(driver, 7, 0), QVariant(0)},
        {"SIN 90", gcode_expr::function1(tok::SIN, 90), QVariant(1.0)},
        {"COS 180", gcode_expr::function1(tok::COS, 180), QVariant(-1.0)},
        {"TAN 45", gcode_expr::function1(tok::TAN, 45), QVariant(std::tan(M_PI / 4))},
        {"SQRT 9", gcode_expr::function1(tok::SQRT, 9), QVariant(3.0)},
        {"SQRT -1", gcode_expr::function1(tok::SQRT, -1), QVariant(nan)},
        {"ATAN 1, 1", gcode_expr::atan2Degrees(1, 1), QVariant(45.0)},
        {"ASIN 2", gcode_expr::function1(tok::ASIN, 2), QVariant(nan)},
        {"ACOS 0", gcode_expr::function1(tok::ACOS, 0), QVariant(90.0)},
        {"ABS", gcode_expr::function1(tok::ABS, -2.5), QVariant(2.5)},
        {"FUP 2", gcode_expr::function1(tok::FUP, 2), QVariant(3.0)},
        {"FUP 0", gcode_expr::function1(tok::FUP, 0), QVariant(1.0)},
        {"FUP -0.5", gcode_expr::function1(tok::FUP, -0.5), QVariant(-1.0)},
        {"FUP -2.5", gcode_expr::function1(tok::FUP, -2.5), QVariant(-3.0)},
        {"FIX -2.7", gcode_expr::function1(tok::FIX, -2.7), QVariant(-2.0)},
        // Outside the 32-bit range the integer conversions saturate.
        {"FIX huge", gcode_expr::function1(tok::FIX, 1e20), QVariant(2147483647.0)},
        {"FIX NaN", gcode_expr::function1(tok::FIX, nan), QVariant(0.0)},
        {"FUP -huge", gcode_expr::function1(tok::FUP, -1e20), QVariant(-2147483648.0)},
        {"ROUND huge", gcode_expr::function1(tok::ROUND, 1e20), QVariant(2147483647)},
        {"ROUND -huge", gcode_expr::function1(tok::ROUND, -1e20), QVariant(-2147483647 - 1)},
        {"INT huge", gcode_expr::function1(tok::INT, 1e300), QVariant(2147483647)},
        {"MOD huge", gcode_expr::mod(driver, 1e30, 10), QVariant(7)},
    };
    // Uses EXPECT checks only, so one wrong value does not hide the rows after it.
    for (const ValueCase &c : cases)
        expectSameValue(c);
}

TEST(Expressions, TimesAndDateTimes)
{
    const QTime a(1, 0, 0);
    const QTime b(0, 0, 30);
    // The second time acts as a duration: 30 seconds are added to or taken from one o'clock.
    EXPECT_EQ(gcode_expr::add(a, b).toTime(), QTime(1, 0, 30));
    EXPECT_EQ(gcode_expr::add(a, QVariant(QTime())).toTime(), a);  // invalid counts 0
    EXPECT_EQ(gcode_expr::subtract(a, b).toTime(), QTime(0, 59, 30));
    const QDateTime d1(QDate(2024, 1, 1), QTime(0, 0));
    // Two date-times subtract to a count of whole seconds, here 90, held as a LongLong and not as
    // a time.
    const QVariant diff = gcode_expr::subtract(d1.addSecs(90), d1);
    EXPECT_EQ(diff.userType(), QMetaType::LongLong);
    EXPECT_EQ(diff.toLongLong(), 90);
}

// Three states are passed through in order: indexing, executing a program other than the active
// one, and executing the active one. Only the last reports. Without a report the division returns
// its left operand, 10; with one it returns 0.
TEST(Expressions, DivisionByZeroReportsOnlyWhenExecutingTheActiveProgram)
{
    VariableDriver driver;
    driver.clearLastErrorCode();
    EXPECT_EQ(gcode_expr::divide(driver, 10, 0), QVariant(10));  // index mode keeps a
    EXPECT_EQ(driver.lastErrorCode, 0);
    driver.executeMode = 1;
    driver.currentProgram = 5;
    driver.activeProgram = 6;
    EXPECT_EQ(gcode_expr::divide(driver, 10, 0), QVariant(10));  // not the active program
    EXPECT_EQ(driver.lastErrorCode, 0);
    driver.activeProgram = 5;
    // The reported error line is taken from mainLine, so it is set to a value that can be
    // recognised.
    driver.mainLine = 4;
    EXPECT_EQ(gcode_expr::divide(driver, 10, 0.0), QVariant(0));
    EXPECT_EQ(driver.lastErrorCode, ErrorDivisionByZero);
    EXPECT_EQ(driver.lastErrorLine, 4);
    // Cleared so that the code checked next can only come from mod. Its result is 0 with or
    // without a report, so the value alone would not show the difference.
    driver.clearLastErrorCode();
    EXPECT_EQ(gcode_expr::mod(driver, 7, 0), QVariant(0));
    EXPECT_EQ(driver.lastErrorCode, ErrorDivisionByZero);
}

TEST(Expressions, VariableReadsBuildTheReferenceAndKeepTheSigilWhenNothingIsWritten)
{
    VariableDriver driver;
    driver.currentProgram = 7;
    // Number 5 is not in the map, so the driver succeeds without writing and the value set
    // beforehand comes back. That value is the kind, 0 or 1, as the two calls show.
    EXPECT_EQ(gcode_expr::readVariable(driver, 0, 5, 0, -1), QVariant(0));
    EXPECT_EQ(gcode_expr::readVariable(driver, 1, 5, 0, -1), QVariant(1));
    driver.values[3] = QVariant(QStringLiteral("abc"));
    // The number arrives as the double 3.0 and must reach the driver as the int 3. The remaining
    // arguments are the attribute and the item index.
    EXPECT_EQ(gcode_expr::readVariable(driver, 1, 3.0, 13, 2), S("abc"));
    // This refers to an element inside reads, so it must not be used after a further read appends
    // to the list.
    const MacroReference &r = driver.reads.last();
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.number, 3);
    EXPECT_EQ(r.attribute, 13);
    EXPECT_EQ(r.itemMode, 0);
    EXPECT_EQ(r.itemIndex, 2);
    // The program comes from the driver's currentProgram and is not an argument of the call.
    EXPECT_EQ(r.program, 7);
    driver.clearLastErrorCode();
    gcode_expr::readVariable(driver, 0, 901, 0, -1);  // refused in every mode
    EXPECT_EQ(driver.lastErrorCode, ErrorVariableRefused);
}

TEST(Expressions, AssignmentsAreBuiltOnlyWhenExecutingTheActiveProgram)
{
    VariableDriver driver;
    // A fresh driver is in index mode, where the result is a plain int -1 and no assignment is
    // built.
    EXPECT_EQ(gcode_expr::makeAssignment(driver, 0, 5, 0, -1, 1), QVariant(-1));
    driver.executeMode = 1;
    // Both conditions are needed: execute mode, and the current program being the active one.
    driver.currentProgram = driver.activeProgram = 3;
    const QVariant v = gcode_expr::makeAssignment(driver, 1, 300.0, 17, 4, S("x"));
    // Stops the test on a wrong type, because value() would otherwise hand back a
    // default-constructed struct and the checks below would report misleading differences.
    ASSERT_EQ(v.userType(), qMetaTypeId<MacroStruct>());
    const MacroStruct m = v.value<MacroStruct>();
    EXPECT_EQ(m.kind, 1);
    EXPECT_EQ(m.number, 300);
    EXPECT_EQ(m.attribute, 17);
    EXPECT_EQ(m.itemIndex, 4);
    EXPECT_EQ(m.program, 3);
    EXPECT_EQ(m.value, S("x"));
}

} // namespace
