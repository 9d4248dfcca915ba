// The execute pass over a program file. The grammar parses the whole input as before, but at
// each statement start its token reader first carries out the plain statements it finds there
// (address words with literal numbers, see gcode_indexscan.h) from the file's bytes. Between
// statements the parser always stands after "lines", and a plain statement's rule takes it back
// there, so leaving the parser out of it changes nothing but the work; before the parser has
// read anything, an empty line (a rule without an action) takes it there instead.
//
// The calls are the grammar's, in its order, with its values: a word's rule is reduced once the
// token after it is read, so every word acts before the line end moves the counters except the
// last, which acts after. A statement's action may move the scanner (GOTO, loops, calls,
// returns into other files, stops, errors); reading ahead goes on where the scanner says the
// next statement starts, and where that is not known (the end of input, a jump to the end, the
// error program) the scanner reads alone. In loops the scanner's statement cache gives the
// statements read before: after one of those the scanner reads on, and statement starts found
// other than plain are remembered, so that a loop of macro statements costs no more than before.
#include "interp/language/gcode_driver.h"
#include "interp/language/gcode_indexscan.h"
#include "interp/language/gcode_tokens.h"

#include <algorithm>
#include <array>
#include <iterator>

using indexscan::StatementKind;

namespace {

// The grammar's rule for each letter: a G or M word, or an address word with its index.
constexpr int kGWord = -2;
constexpr int kMWord = -3;

std::array<int, 256> wordRules()
{
    std::array<int, 256> rules{};
    for (int c = 0; c < 256; ++c)
        rules[size_t(c)] = addressWordIndex(char(c));
    for (const char c : {'G', 'g'})
        rules[size_t(c)] = kGWord;
    for (const char c : {'M', 'm'})
        rules[size_t(c)] = kMWord;
    rules['P'] = rules['p'] = int(WordP);
    rules['L'] = rules['l'] = int(WordL);
    return rules;
}

} // namespace

class ExecutePassReader {
public:
    explicit ExecutePassReader(gcode_driver &driver)
        : driver(driver), scanner(*driver.scanner), checkedOpens(driver.scanner->openCount - 1u)
    {
        std::fill(std::begin(knownNotPlain), std::end(knownNotPlain), -1);
    }

    // Before the parser has read anything, statements carried out here are followed by an
    // empty line. The scanner gives the tokens up to the next line end.
    int statementStartToken(QVariant *value)
    {
        qint64 position = 0;
        bool lineStart = true;
        if (mayBePlain(position, lineStart) && runPlainStatements(position, lineStart) && !parserStarted) {
            parserStarted = true;
            return gcode_token::LineEnd;
        }
        parserStarted = true;
        scanner.statementParse = G_Scanner::StatementParseExecuteReading;
        return scanner.nextToken(value, &driver);
    }

private:
    // Statements with more words are read by the grammar.
    static constexpr int kPlainWordLimit = 32;
    // Statement starts (position and line-start flag) found not plain, by their low bits: a
    // loop comes back to the same ones.
    static constexpr int kKnownSlots = 64;

    static qint64 startKey(qint64 position, bool lineStart) { return position * 2 + (lineStart ? 1 : 0); }

    // Where the next statement starts, when that is known, the window holds its file and it
    // is not known to be other than plain.
    bool mayBePlain(qint64 &position, bool &lineStart)
    {
        if (!scanner.nextStatementStart(position, lineStart))
            return false;
        if (scanner.openCount != checkedOpens)
            followScannerFile();
        const qint64 key = startKey(position, lineStart);
        return windowOpen && knownNotPlain[key % kKnownSlots] != key;
    }

    bool runPlainStatements(qint64 position, bool lineStart);
    void followScannerFile();
    void runStatement(const indexscan::Statement &statement, qint64 position);
    void wordAction(const indexscan::Word &word);

    gcode_driver &driver;
    G_Scanner &scanner;
    indexscan::FileWindow window;
    QString windowPath;
    bool windowOpen = false;
    quint32 checkedOpens;
    bool parserStarted = false;
    qint64 knownNotPlain[kKnownSlots];
    indexscan::Word words[kPlainWordLimit];
};

// From a statement start that may be plain on; true when at least one statement was carried
// out.
bool ExecutePassReader::runPlainStatements(qint64 position, bool lineStart)
{
    bool ran = false;
    do {
        const indexscan::Statement statement = window.statementAt(position, lineStart, words, kPlainWordLimit);
        if (statement.kind == StatementKind::NotPlain) {
            const qint64 key = startKey(position, lineStart);
            knownNotPlain[key % kKnownSlots] = key;
            break;
        }
        runStatement(statement, position);
        ran = true;
    } while (mayBePlain(position, lineStart));
    return ran;
}

// Calls into other files switch the scanner's input; the window follows it.
void ExecutePassReader::followScannerFile()
{
    checkedOpens = scanner.openCount;
    const QString path = scanner.file.fileName();
    if (windowOpen && path == windowPath)
        return;
    windowPath = path;
    windowOpen = window.open(path);
    std::fill(std::begin(knownNotPlain), std::end(knownNotPlain), -1);
}

void ExecutePassReader::runStatement(const indexscan::Statement &statement, qint64 position)
{
    const int last = statement.wordCount - 1;
    for (int k = 0; k < last; ++k)
        wordAction(words[k]);
    scanner.statementReadAhead(&driver, position + statement.tokensEnd, position + statement.length,
                               statement.lineFeeds, statement.endsAtLineStart);
    if (last >= 0)
        wordAction(words[last]);
    if (statement.kind == StatementKind::Block)
        driver.statementLineAction(gcode_driver::LineBlock, statement.label, QVariant());
    else if (statement.kind == StatementKind::LabelOnly)
        driver.statementLineAction(gcode_driver::LineLabelOnly, statement.label, QVariant());
}

// A negated literal is the grammar's '-' expr: a real of the opposite sign, whatever the
// literal's type.
void ExecutePassReader::wordAction(const indexscan::Word &word)
{
    static const std::array<int, 256> rules = wordRules();
    QVariant value;
    if (word.minusSigns > 0) {
        const double magnitude = word.real ? word.realValue : double(word.intValue);
        value = QVariant(word.minusSigns % 2 != 0 ? -magnitude : magnitude);
    } else if (word.real) {
        value = QVariant(word.realValue);
    } else {
        value = QVariant(word.intValue);
    }
    const int rule = rules[quint8(word.letter)];
    if (rule == kGWord)
        driver.gWordAction(value);
    else if (rule == kMWord)
        driver.mWordAction(value);
    else
        driver.addressWordAction(rule, value);
}

int gcodeExecutePassStatementStart(gcode_driver *driver, QVariant *value)
{
    return driver->executePassReader->statementStartToken(value);
}

int gcodeExecutePass(gcode_driver *driver, gcode_driver::ParserEntry grammar)
{
    ExecutePassReader reader(*driver);
    ExecutePassReader *const outerReader = driver->executePassReader;
    const G_Scanner::StatementParse outerMode = driver->scanner->statementParse;
    driver->executePassReader = &reader;
    driver->scanner->statementParse = G_Scanner::StatementParseExecuteStart;
    const int result = grammar(driver);
    driver->scanner->statementParse = outerMode;
    driver->executePassReader = outerReader;
    return result;
}
