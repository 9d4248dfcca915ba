// Expression values of the language and its function-style statements.
#include "interp/language/gcode_expressions.h"

#include "interp/language/gcode_geometry.h"
#include "interp/language/gcode_tokens.h"
#include "interp/motion/cuttercompgeometry.h"

#include <QDateTime>
#include <QTime>
#include <cmath>
#include <limits>

using namespace gcode;
namespace tok = gcode_token;

namespace gcode_expr {

namespace {

// Computes the values of expressions from QVariant operands, where the operand type picks between
// number, time and text meaning, and runs the function-style statements. Most operators are pure
// functions; divide, mod, variable reads and the statements also take the driver, which holds the
// variables and receives errors. What changes driver state through assignments or statements is
// gated by executingActive, so code that is only being indexed or skipped still yields a harmless
// placeholder. An assignment is not performed here: it is packed into a record or staged in the
// driver, and the line action that receives the value carries it out.
constexpr double kDegreesPerRadian = 180.0 / M_PI;

bool isType(const QVariant &v, QVariant::Type type) { return v.type() == type; }

// The text of one operand of a text "+": doubles with a fixed number of decimals.
QString textOf(const QVariant &v, int decimals)
{
    // The decimals depend on the side of the "+": add asks for 4 on the left and 3 on the right,
    // so 1.5 + "A" gives "1.5000A" and "A" + 1.5 gives "A1.500".
    if (isType(v, QVariant::Double))
        return QString("%1").arg(v.toDouble(), 0, 'f', decimals);
    return v.toString();
}

} // namespace

qint32 toIntClamped(const QVariant &v)
{
    if (isType(v, QVariant::Double) || v.userType() == QMetaType::Float) {
        const double d = v.toDouble();
        // NaN fails every range comparison, so it needs its own test ahead of them.
        if (std::isnan(d))
            return 0;
        if (d >= 2147483647.0 || d <= -2147483648.0)
            return clampToInt(d);
    }
    // QVariant::toInt rounds a real to the nearest integer, while clampToInt truncates: 2.7 gives
    // 3 here and 2 there. The range test above has already taken out the values that would not
    // fit.
    return v.toInt();
}

namespace {

void reportAtCurrentLine(gcode_driver &driver, int code)
{
    // Uses the driver's current line and position, not the start of the statement as the G and M
    // word errors do.
    driver.reportError(code, driver.mainLine, driver.position, driver.currentFilePath());
}

void assignNumber(gcode_driver &driver, const QVariant &number, const QVariant &value)
{
    // Builds a plain reference: kind 0, no attribute, item index -1, in the program now being
    // read. The function statements use it to store their results in the variables whose numbers
    // were passed as arguments.
    driver.setVariable({0, number.toInt(), 0, 0, -1, driver.currentProgram}, value);
}

} // namespace

void registerTypes()
{
    qRegisterMetaType<MacroStruct>("MacroStruct");
    qRegisterMetaType<SubCallStruct>("SubCallStruct");
}

bool executingActive(const gcode_driver &driver)
{
    // Both parts matter: in execute mode the parser also passes over lines of programs other than
    // the active one, and those must have no effect.
    return driver.executeMode == 1 && driver.currentProgram == driver.activeProgram;
}

qint32 clampToInt(double value)
{
    // The tests come before the cast because converting NaN or an out-of-range double to an
    // integer is undefined in C++.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return std::numeric_limits<qint32>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<qint32>::min();
    return qint32(value);
}

QVariant bracket(const QVariant &x)
{
    // Text keeps its type. Everything else becomes a double, so a time in brackets no longer takes
    // the time branches of add and subtract.
    return isType(x, QVariant::String) ? x : QVariant(paramVariantToDouble(x));
}

QVariant negate(const QVariant &x) { return QVariant(-paramVariantToDouble(x)); }

QVariant add(const QVariant &a, const QVariant &b)
{
    // QTime wraps at midnight: 23:00 + 02:00 gives 01:00. An invalid right operand adds nothing.
    if (isType(a, QVariant::Time) && isType(b, QVariant::Time)) {
        const QTime bt = b.toTime();
        return QVariant(a.toTime().addMSecs(bt.isValid() ? bt.msecsSinceStartOfDay() : 0));
    }
    // One text operand is enough to turn the sum into concatenation; the other one is formatted by
    // textOf.
    if (isType(a, QVariant::String) || isType(b, QVariant::String))
        return QVariant(textOf(a, 4) + textOf(b, 3));
    return QVariant(paramVariantToDouble(a) + paramVariantToDouble(b));
}

QVariant subtract(const QVariant &a, const QVariant &b)
{
    // The difference is expressed as a time of day counted from midnight, so a negative one wraps:
    // 01:00 - 02:00 gives 23:00.
    if (isType(a, QVariant::Time) && isType(b, QVariant::Time))
        return QVariant(QTime(0, 0).addMSecs(b.toTime().msecsTo(a.toTime())));
    // Two dates give a signed count of seconds, positive when a is the later one.
    if (isType(a, QVariant::DateTime) && isType(b, QVariant::DateTime))
        return QVariant(qlonglong(b.toDateTime().secsTo(a.toDateTime())));
    // For text the operators -, * and / cut around a separator. Here the result starts one
    // character after the start of the first match: "A-B-C" - "-" gives "B-C". Without a match the
    // text comes back unchanged.
    if (isType(a, QVariant::String)) {
        const QString text = a.toString();
        const int at = text.indexOf(b.toString());
        return QVariant(at < 0 ? text : text.mid(at + 1));
    }
    return QVariant(paramVariantToDouble(a) - paramVariantToDouble(b));
}

QVariant multiply(const QVariant &a, const QVariant &b)
{
    // Keeps what stands before the first match: "A-B-C" * "-" gives "A".
    if (isType(a, QVariant::String)) {
        const QString text = a.toString();
        const int at = text.indexOf(b.toString());
        return QVariant(at < 0 ? text : text.left(at));
    }
    return QVariant(paramVariantToDouble(a) * paramVariantToDouble(b));
}

QVariant divide(gcode_driver &driver, const QVariant &a, const QVariant &b)
{
    // Searches from the end and keeps what follows the last match: "A-B-C" / "-" gives "C".
    if (isType(a, QVariant::String)) {
        const QString text = a.toString();
        const int at = text.lastIndexOf(b.toString());
        return QVariant(at < 0 ? text : text.mid(at + 1));
    }
    // While the program is not executing, variables may not hold their run-time values yet, so a
    // zero divisor passes a through without an error. During execution it is reported and the
    // result is the int 0.
    if (paramVariantToDouble(b) == 0.0) {
        if (!executingActive(driver))
            return a;
        reportAtCurrentLine(driver, ErrorDivisionByZero);
        return QVariant(0);
    }
    return QVariant(paramVariantToDouble(a) / paramVariantToDouble(b));
}

QVariant compare(int op, const QVariant &a, const QVariant &b)
{
    // Only one side decides whether text rules apply: the left one for EQ, NE, GT and GE, the
    // right one for LT and LE. The other operand is then converted to text.
    const bool textA = isType(a, QVariant::String);
    const bool textB = isType(b, QVariant::String);
    const double x = paramVariantToDouble(a);
    const double y = paramVariantToDouble(b);
    switch (op) {
    case tok::EQ: return QVariant(textA ? a.toString() == b.toString() : x == y);
    case tok::NE: return QVariant(textA ? a.toString() != b.toString() : x != y);
    // For text, "greater" means "contains": "abc" > "b" is true, and so is "b" < "abc". Equal
    // texts contain each other, so GT and GE agree on text, as do LT and LE.
    case tok::GT: return QVariant(textA ? a.toString().contains(b.toString()) : x > y);
    case tok::GE: return QVariant(textA ? a.toString().contains(b.toString()) : x >= y);
    case tok::LT: return QVariant(textB ? b.toString().contains(a.toString()) : x < y);
    case tok::LE: return QVariant(textB ? b.toString().contains(a.toString()) : x <= y);
    default: return QVariant(false);
    }
}

QVariant shiftLeft(const QVariant &a, const QVariant &b)
{
    // Shifting as unsigned keeps bits that reach the sign position well defined. The mask limits
    // the count to 0..31, since a larger one would be undefined: 33 shifts by 1.
    const quint32 bits = quint32(paramVariantToInt(a)) << (quint32(paramVariantToInt(b)) & 31u);
    return QVariant(qint32(bits));
}

QVariant shiftRight(const QVariant &a, const QVariant &b)
{
    // Same count mask as shiftLeft, but the left operand is not made unsigned, so a negative value
    // keeps its sign: -8 shifted by 1 gives -4.
    return QVariant(qint32(paramVariantToInt(a) >> (quint32(paramVariantToInt(b)) & 31u)));
}

QVariant function1(int token, const QVariant &x)
{
    const double d = paramVariantToDouble(x);
    switch (token) {
    // Takes the original variant, not d, so the conversion follows toIntClamped and rounds a real.
    case tok::INT: return QVariant(toIntClamped(x));
    case tok::REAL: return QVariant(d);
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3. The result is an int, saturated
    // at the range ends.
    case tok::ROUND: return QVariant(clampToInt(std::round(d)));
    // Angles are in degrees in the language, so they are converted on the way in here and on the
    // way out for ASIN and ACOS.
    case tok::SIN: return QVariant(std::sin(d / kDegreesPerRadian));
    case tok::COS: return QVariant(std::cos(d / kDegreesPerRadian));
    case tok::TAN: return QVariant(std::tan(d / kDegreesPerRadian));
    case tok::SQRT: return QVariant(std::sqrt(d));
    case tok::ASIN: return QVariant(std::asin(d) * kDegreesPerRadian);
    case tok::ACOS: return QVariant(std::acos(d) * kDegreesPerRadian);
    case tok::ABS: return QVariant(std::fabs(d));
    // Truncates toward zero but returns a double: -2.7 gives -2.0.
    case tok::FIX: return QVariant(double(clampToInt(d)));
    case tok::FUP: {
        const double up = double(clampToInt(std::fabs(d))) + 1.0;
        return QVariant(d < 0.0 ? -up : up);
    }
    default: return x;
    }
}

// Scaled by ten n - 1 times, so n is one more than the decimals kept.
QVariant roundTo(const QVariant &x, const QVariant &n)
{
    // With n = 3 there are two steps: 1.2345 becomes 123.45, rounds to 123 and returns as 1.23.
    // With n of 1 or less neither loop runs and the value is rounded to a whole number.
    double value = paramVariantToDouble(x);
    const int steps = paramVariantToInt(n) - 1;
    for (int i = 0; i < steps; ++i)
        value *= 10.0;
    value = std::round(value);
    for (int i = 0; i < steps; ++i)
        value /= 10.0;
    return QVariant(value);
}

QVariant mod(gcode_driver &driver, const QVariant &x, const QVariant &y)
{
    // Operands are rounded to integers first, so 7.6 mod 3 is computed as 8 % 3 and gives 2.
    const qint32 a = toIntClamped(x);
    const qint32 b = toIntClamped(y);
    // Unlike divide, the result is 0 in both modes; only the error report depends on execution.
    if (b == 0) {
        if (executingActive(driver))
            reportAtCurrentLine(driver, ErrorDivisionByZero);
        return QVariant(0);
    }
    // The remainder by -1 is 0 for every integer, and computing it for the smallest int32 would
    // overflow.
    if (b == -1)
        return QVariant(0);
    // The result takes the sign of the dividend: -7 mod 3 gives -1.
    return QVariant(qint32(a % b));
}

QVariant atan2Degrees(const QVariant &y, const QVariant &x)
{
    // Using both signs places the angle in the right quadrant, within -180..180: y = 1 and x = -1
    // give 135.
    return QVariant(std::atan2(paramVariantToDouble(y), paramVariantToDouble(x)) * kDegreesPerRadian);
}

QVariant readVariable(gcode_driver &driver, const QVariant &sigil, const QVariant &number,
                      int attribute, int itemIndex)
{
    const MacroReference reference{paramVariantToInt(sigil), paramVariantToInt(number), attribute, 0, itemIndex,
                                   driver.currentProgram};
    // Preset so that the result has a defined value even if the read stores nothing. Reads are not
    // gated by executingActive, and only a positive return code is reported.
    QVariant result = sigil;
    if (driver.getVariable(reference, result) > 0)
        reportAtCurrentLine(driver, ErrorVariableRefused);
    return result;
}

namespace {

MacroReference assignmentTarget(const gcode_driver &driver, const QVariant &sigil, const QVariant &number,
                                int attribute, int itemIndex)
{
    MacroReference target;
    target.kind = paramVariantToInt(sigil);
    target.number = paramVariantToInt(number);
    target.attribute = attribute;
    target.itemIndex = itemIndex;
    target.program = driver.currentProgram;
    return target;
}

} // namespace

QVariant makeAssignment(const gcode_driver &driver, const QVariant &sigil, const QVariant &number,
                        int attribute, int itemIndex, const QVariant &value)
{
    // The int -1 stands for "nothing to assign": statementLineAction looks for a record or a
    // staged mark and ignores other values.
    if (!executingActive(driver))
        return QVariant(-1);
    const MacroReference r = assignmentTarget(driver, sigil, number, attribute, itemIndex);
    return QVariant::fromValue(MacroStruct{r.kind, r.number, r.attribute, r.itemMode, r.itemIndex, r.program, value});
}

QVariant stageAssignment(gcode_driver &driver, const QVariant &sigil, const QVariant &number,
                         int attribute, int itemIndex, const QVariant &value)
{
    if (!executingActive(driver))
        return QVariant(-1);
    // The target is fixed now, with the current program in it, and waits in the driver until the
    // line action picks it up.
    return driver.stageAssignment(assignmentTarget(driver, sigil, number, attribute, itemIndex), value);
}

QVariant functionStatement(gcode_driver &driver, int token, const QVariantList &args)
{
    if (!executingActive(driver))
        return QVariant(0);
    // QVariantList::value gives an invalid variant beyond the end of the list, which reads as 0.0,
    // so a short argument list is not indexed out of bounds.
    const auto d = [&args](int i) { return args.value(i).toDouble(); };
    switch (token) {
    case tok::CIRCLEBYTHREEPT: {
        double cx = 0.0, cy = 0.0;
        // Arguments 1 to 6 are the three points as x, y pairs; 7 and 8 number the variables for
        // the centre. On -1 those variables keep their old values.
        if (CircleByThreePt({d(1), d(2)}, {d(3), d(4)}, {d(5), d(6)}, &cx, &cy) != -1) {
            assignNumber(driver, args.value(7), QVariant(cx));
            assignNumber(driver, args.value(8), QVariant(cy));
        }
        return QVariant(0);
    }
    case tok::SPHERELEASTFIT: {
        double x = 0.0, y = 0.0, z = 0.0, r = 0.0;
        // Argument 0 is the parameter holding the points; 1 to 4 number the variables for centre
        // and radius, written only after a successful fit.
        if (driver.SphereLeastFit(args.value(0).toInt(), x, y, z, r)) {
            assignNumber(driver, args.value(1), QVariant(x));
            assignNumber(driver, args.value(2), QVariant(y));
            assignNumber(driver, args.value(3), QVariant(z));
            assignNumber(driver, args.value(4), QVariant(r));
        }
        return QVariant(0);
    }
    case tok::GETGRAVITYPOINT: {
        double x = 0.0, y = 0.0;
        if (driver.getGravityPoint(args.value(0).toInt(), x, y)) {
            assignNumber(driver, args.value(1), QVariant(x));
            assignNumber(driver, args.value(2), QVariant(y));
        }
        return QVariant(0);
    }
    case tok::SHRINKQUAD: {
        // Argument layout: 0..7 the corners, 8 the distance, 9..16 the variables for the new
        // corners, 17 the side.
        double in[8], out[8];
        for (int i = 0; i < 8; ++i)
            in[i] = d(i);
        shrinkQuad(in, out, d(8), args.value(17).toInt());
        for (int i = 0; i < 8; ++i)
            assignNumber(driver, args.value(9 + i), QVariant(out[i]));
        return QVariant(0);
    }
    case tok::FORWARDKINEMATICS:
    case tok::REVERSEKINEMATICS: {
        // Arguments 0..2 fill pose, 3..5 the angles and 9 the frame. The pose array is handed to
        // the driver and then read back into the variables numbered by 6..8.
        float pose[3] = {float(d(0)), float(d(1)), float(d(2))};
        const float angles[3] = {float(d(3)), float(d(4)), float(d(5))};
        const int frame = args.value(9).toInt();
        if (token == tok::FORWARDKINEMATICS)
            driver.Forwardkinematics(pose, angles, frame, 0);
        else
            driver.Reversekinematics(pose, angles, frame, 0);
        for (int i = 0; i < 3; ++i)
            assignNumber(driver, args.value(6 + i), QVariant(pose[i]));
        return QVariant(0);
    }
    case tok::CALLREMOTEPARSER:
        // From here on the driver's own result becomes the value of the statement, instead of the
        // fixed 0 of the cases above.
        return QVariant(bool(driver.callRemoteParser(
            {args.value(0), args.value(1).toInt(), args.value(2).toString()})));
    case tok::SETREMOTEPARAM:
        return QVariant(driver.setRemoteParam({args.value(0), args.value(1).toInt(),
                                               args.value(2).toInt(), args.value(3).toInt(),
                                               args.value(4)}));
    case tok::GETREMOTEPARAM:
        return driver.getRemoteParam({args.value(0), args.value(1).toInt(), args.value(2).toInt(),
                                      args.value(3).toInt()});
    case tok::WIDGETFUNC:
        return driver.widgetFunc(args.value(0).toString(), args.value(1).toString(),
                                 args.value(2).toString(), args.value(3));
    case tok::SYSTEM:
        return driver.system({args.value(0).toString(), args.value(1), args.value(2).toInt()});
    default:
        return QVariant(0);
    }
}

} // namespace gcode_expr
