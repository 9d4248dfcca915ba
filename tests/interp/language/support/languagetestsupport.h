#pragma once
// Helpers of the language tests: a driver whose scanner reads a file from its start, and a
// readable dump of the tokens with the driver's positions and line counters.
#include "interp/language/gcode_driver.h"

#include <QString>
#include <QStringList>

namespace langtest {

// Puts the driver's counters at the start of a main program file and opens path.
void startScan(gcode_driver &driver, const QString &path);

// One line per token: name, value, position, statementPosition, fileLine/fileLineStart,
// mainLine/mainLineStart. Stops after the end of input or maxTokens tokens.
QStringList dumpTokens(gcode_driver &driver, int maxTokens = 2000);

QString describeValue(const QVariant &value);

// Restores the fields of one parameter record when it goes out of scope.
class ParamRecordGuard {
public:
    explicit ParamRecordGuard(int number);
    ~ParamRecordGuard();

private:
    int number;
    SystemParamStruct saved;
};

} // namespace langtest
