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
// error program) the scanner reads alone.
#include "interp/language/gcode_driver.h"
#include "interp/language/gcode_indexscan.h"
#include "interp/language/gcode_tokens.h"

#include <array>

using indexscan::StatementKind;

namespace {

// Statements with more words are read by the grammar.
constexpr int kPlainWordLimit = 32;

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
    explicit ExecutePassReader(gcode_driver &driver) : driver(driver), scanner(*driver.scanner) {}

    int nextToken(QVariant *value)
    {
        if (atStatementStart && runPlainStatements() && !parserStarted) {
            parserStarted = true;
            return gcode_token::LineEnd;
        }
        parserStarted = true;
        const int token = scanner.nextToken(value, &driver);
        atStatementStart = token == gcode_token::LineEnd;
        return token;
    }

private:
    // True when at least one statement was carried out.
    bool runPlainStatements()
    {
        bool ran = false;
        qint64 position = 0;
        bool lineStart = true;
        while (scanner.nextStatementStart(position, lineStart) && windowOnScannerFile()) {
            const indexscan::Statement statement = window.statementAt(position, lineStart, words, kPlainWordLimit);
            if (statement.kind == StatementKind::NotPlain)
                break;
            runStatement(statement, position);
            ran = true;
        }
        return ran;
    }

    // Calls into other files switch the scanner's input; the window follows it.
    bool windowOnScannerFile()
    {
        if (windowChecked && scanner.seekCount == checkedSeeks)
            return windowOpen;
        windowChecked = true;
        checkedSeeks = scanner.seekCount;
        const QString path = scanner.file.fileName();
        if (!windowOpen || path != windowPath) {
            windowPath = path;
            windowOpen = window.open(path);
        }
        return windowOpen;
    }

    void runStatement(const indexscan::Statement &statement, qint64 position)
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
    void wordAction(const indexscan::Word &word)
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

    gcode_driver &driver;
    G_Scanner &scanner;
    indexscan::FileWindow window;
    QString windowPath;
    bool windowOpen = false;
    bool windowChecked = false;
    quint32 checkedSeeks = 0;
    bool atStatementStart = true;
    bool parserStarted = false;
    indexscan::Word words[kPlainWordLimit];
};

int gcodeExecutePassToken(gcode_driver *driver, QVariant *value)
{
    return driver->executePassReader->nextToken(value);
}

int gcodeExecutePass(gcode_driver *driver, gcode_driver::ParserEntry grammar)
{
    ExecutePassReader reader(*driver);
    ExecutePassReader *const outer = driver->executePassReader;
    driver->executePassReader = &reader;
    const int result = grammar(driver);
    driver->executePassReader = outer;
    return result;
}
