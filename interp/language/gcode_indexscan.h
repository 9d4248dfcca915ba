#pragma once
// The index pass's own reading of plain statements. The index records only where statements,
// programs, labels and loop points are, so a statement made of address words with literal
// numbers (an optional N label first, a comment or line end last) needs neither the scanner's
// tokens nor the grammar: it is recognised here from its bytes, and its line end and statement
// action are carried out as the parser would carry them out. Anything else (O lines, calls,
// macro statements, expressions, keywords, text, comments over several lines, characters the
// scanner skips) is handed to the grammar, one statement at a time.
#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace indexscan {

enum class StatementKind {
    NotPlain,   // the grammar reads it
    NeedMore,   // the bytes end before the statement does
    EmptyLine,  // a line end alone (a comment line): no statement action
    Block,      // address words, with or without a label
    LabelOnly,  // a label and nothing else
};

// One address word of a plain statement, its literal typed and converted as the scanner does:
// digits alone are an int literal (a lone point after them is skipped), digits with a point a
// real one.
struct Word {
    char letter = 0;
    bool real = false;
    int minusSigns = 0;  // each '-' before the literal negates it
    int intValue = 0;
    double realValue = 0.0;
};

struct Statement {
    StatementKind kind = StatementKind::NotPlain;
    int label = -1;              // the N number, -1 without one
    int wordCount = 0;
    qint64 length = 0;           // bytes up to and including the line-end run
    qint64 tokensEnd = 0;        // where the last token before the line end ends (0 for none)
    qint64 runStart = 0;         // where the line-end token begins
    int lineFeeds = 0;           // line feeds of the line-end run
    bool endsAtLineStart = false;  // the run's last byte is a line feed
};

// The statement at the start of text (size bytes are there; atEnd when the file ends with
// them). lineStart: the scanner's beginning-of-line flag at the statement's first byte. With
// words, its words are stored there, and a statement of more than capacity words is NotPlain.
Statement readStatement(const char *text, qint64 size, bool atEnd, bool lineStart, Word *words = nullptr,
                        int capacity = 0);

// A window of a program file for readStatement, read in large pieces.
class FileWindow {
public:
    static constexpr qint64 kWindowBytes = 64 * 1024;

    bool open(const QString &path);
    // The statement at position, read again from position when the window ends inside it;
    // NotPlain for one longer than the window. Words as for readStatement.
    Statement statementAt(qint64 position, bool lineStart, Word *words = nullptr, int capacity = 0);

private:
    bool load(qint64 position);

    QFile file;
    QByteArray buffer;
    qint64 windowStart = 0;
    qint64 windowBytes = 0;
    bool windowAtEnd = false;
};

} // namespace indexscan
