// Entry points of a parse: open the program file, position the scanner and run the parser.
#include "interp/language/gcode_driver.h"

#include <QFile>
#include <QtDebug>

using namespace gcode;

namespace {

bool programFileReadable(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    return true;
}

} // namespace

int gcode_driver::parseFile(const QString &path, qint64 startPosition)
{
    if (!programFileReadable(path)) {
        reportError(ErrorProgramFile, 0, -1, path);
        return kParseFileMissing;
    }
    if (parserEntry == nullptr) {
        qWarning("gcode_driver::parseFile: no parser for %s", qUtf8Printable(path));
        return kParserUnavailable;
    }
    scanner->interpreterNumber = interpreterNumber();
    scanner->errorFlag = false;
    scanner->openInput(path);
    scanner->resetPosition();
    scanner->seekTo(startPosition);
    const int result = parserEntry(this);
    scanner->closeInput();
    return result;
}

int gcode_driver::scanFile(const QString &path)
{
    if (!programFileReadable(path)) {
        reportError(ErrorProgramFile, 0, -1, path);
        return kParseFileMissing;
    }
    scanner->interpreterNumber = interpreterNumber();
    scanner->errorFlag = false;
    scanner->openInput(path);
    scanner->resetPosition();
    scanner->seekTo(0);
    QVariant value;
    scanner->yylex(&value, this);
    scanner->closeInput();
    return 0;
}

// A jump inside the file being read costs one seek; another file is opened first.
void gcode_driver::switchInputFile(const QString &path, qint64 targetPosition)
{
    if (path != currentFileRecord.toString()) {
        currentFileRecord.store(QVariant(path));
        scanner->openInput(path);
    } else if (!scanner->hasInput() || scanner->file.fileName() != path) {
        // The record may name the file while the scanner was closed or reads another one.
        scanner->openInput(path);
    }
    scanner->resetPosition();
    scanner->seekTo(targetPosition);
}

void gcode_driver::resetReadPosition(const QString &path)
{
    currentFileRecord.store(QVariant(path));
    fileLineStart = 0;
    fileLine = 0;
    mainLineStart = 0;
    mainLine = 0;
    position = 0;
    statementPosition = 0;
    inMainFile = true;
}
