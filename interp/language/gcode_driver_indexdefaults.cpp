// Program index, call and jump operations of a driver that has no program index: nothing is
// recorded, and a call or jump reports its target as missing rather than pretending to move.
#include "interp/language/gcode_driver.h"

using namespace gcode;

ProgramBlockStruct *gcode_driver::addProgramBlock(int, qint64, int, const QString &) { return nullptr; }
void gcode_driver::addLabelCode(int, int, qint64, qint32, int, const QString &) {}
int gcode_driver::findCallerFrame(int) { return -1; }
int gcode_driver::pushCallFrame(int, int, int, int, qint64, const qint32 *, const QVariant *, int,
                                const QString &)
{
    return 0;
}

void gcode_driver::callSubprogram(int, int, int)
{
    reportError(ErrorProgramNotFound, mainLineStart, statementPosition, currentFilePath());
}

void gcode_driver::returnFromSubprogram()
{
    reportError(ErrorNoCaller, mainLineStart, statementPosition, currentFilePath());
}

void gcode_driver::passMacroArguments(int) {}

void gcode_driver::jumpToLabel(int)
{
    reportError(ErrorLabelNotFound, mainLine, position, currentFilePath());
}

void gcode_driver::jumpToLoopEnd(int)
{
    reportError(ErrorLoopEndNotFound, mainLine, position, currentFilePath());
}

void gcode_driver::jumpToLoopStart(int)
{
    reportError(ErrorLoopStartNotFound, mainLine, position, currentFilePath());
}
