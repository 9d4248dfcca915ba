#pragma once
// Values of the language's expressions: operators, numeric functions, variable reads and the
// function-style statements. The grammar's actions call these, one call per rule.
#include "interp/language/gcode_driver.h"

#include <QMetaType>
#include <QVariant>
#include <QVariantList>

// An assignment target with the value to assign.
struct MacroStruct {
    qint32 kind = 0;
    qint32 number = 0;
    qint32 attribute = 0;
    qint32 itemMode = 0;
    qint32 itemIndex = -1;
    qint32 program = 0;
    QVariant value;

    MacroReference reference() const { return {kind, number, attribute, itemMode, itemIndex, program}; }
};

// A subprogram call: the program and how many times it runs.
struct SubCallStruct {
    qint32 program = 0;
    qint32 repeatLimit = 1;
};

Q_DECLARE_METATYPE(MacroStruct)
Q_DECLARE_METATYPE(SubCallStruct)

namespace gcode_expr {

// Registers the two records under their own names (idempotent).
void registerTypes();

// True in execute mode while the program being read is the active one.
bool executingActive(const gcode_driver &driver);

QVariant bracket(const QVariant &x);
QVariant negate(const QVariant &x);
QVariant add(const QVariant &a, const QVariant &b);
QVariant subtract(const QVariant &a, const QVariant &b);
QVariant multiply(const QVariant &a, const QVariant &b);
QVariant divide(gcode_driver &driver, const QVariant &a, const QVariant &b);
// op is one of the comparison tokens EQ .. LE.
QVariant compare(int op, const QVariant &a, const QVariant &b);
QVariant shiftLeft(const QVariant &a, const QVariant &b);
QVariant shiftRight(const QVariant &a, const QVariant &b);

// One-argument functions by token: INT, REAL, ROUND, SIN, COS, TAN, SQRT, ASIN, ACOS, ABS,
// FUP, FIX.
QVariant function1(int token, const QVariant &x);
QVariant roundTo(const QVariant &x, const QVariant &n);
QVariant mod(gcode_driver &driver, const QVariant &x, const QVariant &y);
QVariant atan2Degrees(const QVariant &y, const QVariant &x);

// A double made an int32 with truncation, saturating outside the range (NaN gives 0).
qint32 clampToInt(double value);
// QVariant::toInt, with doubles outside the int range saturated instead of overflowing.
qint32 toIntClamped(const QVariant &value);

// A variable read; sigil is the SIGIL value, attribute 0 and itemIndex -1 where not written.
QVariant readVariable(gcode_driver &driver, const QVariant &sigil, const QVariant &number,
                      int attribute, int itemIndex);
// An assignment target built from its parts.
QVariant makeAssignment(const gcode_driver &driver, const QVariant &sigil, const QVariant &number,
                        int attribute, int itemIndex, const QVariant &value);

// The same assignment staged in the driver (`gcode_driver::stageAssignment`): the value the
// grammar passes on is a mark instead of a MacroStruct record; -1 where makeAssignment gives -1.
QVariant stageAssignment(gcode_driver &driver, const QVariant &sigil, const QVariant &number,
                         int attribute, int itemIndex, const QVariant &value);

// Function-style statements by token (CIRCLEBYTHREEPT .. SYSTEM); args in written order.
// Outside execute mode for the active program they call nothing and give the int 0.
QVariant functionStatement(gcode_driver &driver, int token, const QVariantList &args);

} // namespace gcode_expr
