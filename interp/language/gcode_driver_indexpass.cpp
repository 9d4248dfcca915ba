// The index pass over a program file. It needs only where statements, programs, labels and
// loop points are; a plain statement (address words with literal numbers) is read from the
// file's bytes and its line end and statement action are carried out directly, every other
// statement is parsed alone by the grammar with the driver's scanner. Between statements the
// parser of a whole-input parse always stands at the same place (after "lines"), so a parse of
// one statement, primed with an empty line when statements came before, makes the same calls,
// reports the same errors at the same moments and fills its stack to the same depth.
#include "interp/language/gcode_driver.h"
#include "interp/language/gcode_indexscan.h"

using indexscan::StatementKind;

int gcodeIndexPass(gcode_driver *driver, gcode_driver::ParserEntry statementParser)
{
    G_Scanner &scanner = *driver->scanner;
    indexscan::FileWindow window;
    // The scanner has been positioned by the caller; reading ahead starts there.
    bool readAhead = scanner.hasInput() && scanner.bytePosition >= 0
                     && window.open(scanner.file.fileName());
    const quint32 seeks = scanner.seekCount;
    qint64 position = scanner.bytePosition;
    bool lineStart = scanner.atLineStart();
    bool scannerBehind = false;  // the scanner still stands before statements read here
    bool primed = false;
    for (;;) {
        if (readAhead) {
            const indexscan::Statement statement = window.statementAt(position, lineStart);
            if (statement.kind != StatementKind::NotPlain) {
                scanner.lineEndRead(driver, position + statement.length, statement.lineFeeds);
                if (statement.kind == StatementKind::Block)
                    driver->statementLineAction(gcode_driver::LineBlock, statement.label, QVariant());
                else if (statement.kind == StatementKind::LabelOnly)
                    driver->statementLineAction(gcode_driver::LineLabelOnly, statement.label, QVariant());
                primed = true;
                scannerBehind = true;
                position += statement.length;
                lineStart = statement.endsAtLineStart;
                // A stop moved the scanner: from here on it is the only reader.
                if (scanner.seekCount != seeks) {
                    readAhead = false;
                    scannerBehind = false;
                }
                continue;
            }
        }
        if (scannerBehind) {
            scanner.resumeAt(position, lineStart);
            scannerBehind = false;
        }
        scanner.statementParse = primed ? G_Scanner::StatementParsePrimed : G_Scanner::StatementParseReading;
        const int result = statementParser(driver);
        const bool inputEnded = scanner.statementParse == G_Scanner::StatementParseInputEnded;
        scanner.statementParse = G_Scanner::StatementParseOff;
        if (result != 0 || inputEnded)
            return result;
        primed = true;
        position = scanner.bytePosition;
        lineStart = scanner.atLineStart();
        if (scanner.seekCount != seeks || position < 0)
            readAhead = false;
    }
}
