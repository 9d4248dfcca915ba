/*
 * Recognises simple statements straight from their bytes and reports where each one ends.
 * FileWindow holds one stretch of a file and hands the bytes from the wanted position to
 * readStatement, which runs a fresh StatementReader over them. The reader moves a single cursor
 * forward over label, words and line end, and the offsets it returns count from the statement's
 * first byte, not from the start of the file. On NeedMore the window is loaded again from that
 * byte, so statementAt itself never returns NeedMore.
 */
#include "interp/language/gcode_indexscan.h"

#include "interp/language/lexnumbers.h"

namespace indexscan {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isSpace(char c) { return c == ' ' || c == '\t'; }
// Line ends count here but not in isSpace, so skipSpaces stops at the end of a line while lineEnd
// runs on across empty lines.
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Reads one statement; every test of a byte past the end gives "more" (NeedMore, or NotPlain
// at the end of the file, where the grammar sees the end of input).
class StatementReader {
public:
    // Keeps the pointers without copying, so text and words must outlive the reader. The cursor is
    // never reset, so one reader serves one statement.
    StatementReader(const char *text, qint64 size, bool atEnd, Word *words, int capacity)
        : text(text), size(size), atEnd(atEnd), words(words), capacity(capacity)
    {
    }

    Statement read(bool lineStart)
    {
        Statement statement;
        // A label is a token only at the beginning of a line; elsewhere the scanner skips N.
        if (lineStart && has(0) && (text[0] == 'N' || text[0] == 'n')) {
            i = 1;
            skipSpaces();
            if (!has(i))
                return more();
            if (!isDigit(text[i]))
                return notPlain();
            const qint64 first = i;
            while (has(i) && isDigit(text[i]))
                ++i;
            if (!has(i))
                return more();
            if (text[i] == '.')
                return notPlain();
            statement.label = lexnumbers::toInt32(text + first, int(i - first));
            tokensEnd = i;
        }
        int wordCount = 0;
        for (;;) {
            skipSpaces();
            if (!has(i))
                return more();
            const char c = text[i];
            if (c == '\n' || c == '\r')
                return lineEnd(statement, wordCount, i);
            // A closed comment ends the statement even in mid-line: "G0 X1 (a) Y2" gives a Block
            // of two words with runStart 8 and length 10, and Y2 begins the next statement with
            // endsAtLineStart false.
            if (c == '(') {
                qint64 j = i + 1;
                while (has(j) && text[j] != ')' && text[j] != '\n')
                    ++j;
                if (!has(j))
                    return more();
                if (text[j] == '\n')
                    return notPlain();
                return lineEnd(statement, wordCount, j);
            }
            if (c == ';') {
                qint64 j = i + 1;
                while (has(j) && text[j] != '\r' && text[j] != '\n')
                    ++j;
                if (!has(j))
                    return more();
                // A carriage return not followed by a blank stays inside the comment.
                if (text[j] == '\r') {
                    if (!has(j + 1))
                        return more();
                    if (!isBlank(text[j + 1]))
                        return notPlain();
                }
                return lineEnd(statement, wordCount, j);
            }
            if (!isLetter(c) || c == 'N' || c == 'n' || c == 'O' || c == 'o')
                return notPlain();
            if (!has(i + 1))
                return more();
            const char next = text[i + 1];
            // Keywords and attribute names are longer matches than the letter.
            if (isLetter(next))
                return notPlain();
            // Two bytes cannot tell M9 from M99, so a third must be present before the word is
            // accepted; G64 passes as an ordinary word.
            if ((c == 'M' && next == '9') || (c == 'G' && next == '6')) {
                if (!has(i + 2))
                    return more();
                const char third = text[i + 2];
                if ((c == 'M' && (third == '9' || third == '8')) || (c == 'G' && third == '5'))
                    return notPlain();  // M99, M98 and G65 are tokens of their own
            }
            ++i;
            skipSpaces();
            int minusSigns = 0;
            while (has(i) && text[i] == '-') {
                ++i;
                ++minusSigns;
                skipSpaces();
            }
            if (words != nullptr) {
                // Tested before the store, so nothing is written past the caller's array; without
                // words there is no limit.
                if (wordCount == capacity)
                    return notPlain();
                words[wordCount].letter = c;
                words[wordCount].minusSigns = minusSigns;
            }
            // Any kind but EmptyLine is a failure and is passed on as it is. Words already stored
            // stay in the caller's array, so they count only when the final kind is Block.
            const Statement number = readNumber(words != nullptr ? &words[wordCount] : nullptr);
            if (number.kind != StatementKind::EmptyLine)
                return number;
            ++wordCount;
        }
    }

private:
    bool has(qint64 at) const { return at < size; }
    Statement more() const
    {
        Statement statement;
        statement.kind = atEnd ? StatementKind::NotPlain : StatementKind::NeedMore;
        return statement;
    }
    static Statement notPlain() { return Statement(); }
    void skipSpaces()
    {
        while (has(i) && isSpace(text[i]))
            ++i;
    }

    // A literal (digits, digits.digits or .digits) and a lone point after it, which the scanner
    // skips; EmptyLine stands for "read". With word, its value is stored there.
    Statement readNumber(Word *word)
    {
        if (!has(i))
            return more();
        const qint64 first = i;
        bool real = false;
        if (isDigit(text[i])) {
            while (has(i) && isDigit(text[i]))
                ++i;
            // The byte at i may be a point, and only the one after it tells a fraction from a lone
            // point. Hence "X1" with a single line feed as the file's last byte is NotPlain.
            if (!has(i + 1))
                return more();
            if (text[i] == '.' && isDigit(text[i + 1])) {
                real = true;
                ++i;
                while (has(i) && isDigit(text[i]))
                    ++i;
            }
        } else if (text[i] == '.') {
            if (!has(i + 1))
                return more();
            if (!isDigit(text[i + 1]))
                return notPlain();
            real = true;
            ++i;
            while (has(i) && isDigit(text[i]))
                ++i;
        } else {
            return notPlain();
        }
        if (!has(i + 1))
            return more();
        // Taken before a lone point is skipped: "X12." stores the int 12 with tokensEnd 3, while
        // the cursor moves on to 4.
        tokensEnd = i;
        if (word != nullptr) {
            word->real = real;
            if (real)
                word->realValue = lexnumbers::toDouble(text + first, int(i - first));
            else
                word->intValue = lexnumbers::toInt32(text + first, int(i - first));
        }
        if (text[i] == '.') {
            if (isDigit(text[i + 1]) || text[i + 1] == '.')
                return notPlain();
            ++i;
        }
        Statement read;
        read.kind = StatementKind::EmptyLine;
        return read;
    }

    // The line-end token starts at runStart (a line end, or the comment's closing parenthesis)
    // and takes every blank after it.
    Statement lineEnd(Statement statement, int wordCount, qint64 runStart)
    {
        qint64 j = runStart + 1;
        while (has(j) && isBlank(text[j]))
            ++j;
        // Blanks that reach the edge of the bytes may go on beyond it, so the length is final only
        // at a non-blank byte or the end of the file.
        if (!has(j) && !atEnd)
            return more();
        int lineFeeds = 0;
        // Counting starts at runStart because the run may itself begin with a line feed. "G1
        // X5\r\n\nG0" has runStart 5, length 8 and two line feeds.
        for (qint64 k = runStart; k < j; ++k)
            lineFeeds += text[k] == '\n' ? 1 : 0;
        statement.kind = wordCount > 0 ? StatementKind::Block
                         : statement.label >= 0 ? StatementKind::LabelOnly
                                                : StatementKind::EmptyLine;
        statement.wordCount = wordCount;
        statement.length = j;
        statement.tokensEnd = tokensEnd;
        statement.runStart = runStart;
        statement.lineFeeds = lineFeeds;
        statement.endsAtLineStart = text[j - 1] == '\n';
        return statement;
    }

    const char *text;
    qint64 size;
    bool atEnd;
    Word *words;
    int capacity;
    qint64 i = 0;
    qint64 tokensEnd = 0;
};

} // namespace

Statement readStatement(const char *text, qint64 size, bool atEnd, bool lineStart, Word *words, int capacity)
{
    return StatementReader(text, size, atEnd, words, capacity).read(lineStart);
}

bool FileWindow::open(const QString &path)
{
    // QFile must be closed before it gets another name. If opening then fails, no file is open and
    // statementAt answers NotPlain.
    file.close();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    buffer.resize(int(kWindowBytes));
    windowStart = 0;
    // An empty window forces a load at the first statementAt.
    windowBytes = 0;
    windowAtEnd = false;
    return true;
}

bool FileWindow::load(qint64 position)
{
    windowStart = position;
    // Emptied before the seek, so after a failed seek the next call loads again instead of using
    // old bytes.
    windowBytes = 0;
    windowAtEnd = true;
    if (!file.seek(position))
        return false;
    while (windowBytes < kWindowBytes) {
        // A read may deliver fewer bytes than asked for, hence the loop. End of file and a read
        // error both leave windowAtEnd true.
        const qint64 read = file.read(buffer.data() + windowBytes, kWindowBytes - windowBytes);
        if (read <= 0)
            return true;
        windowBytes += read;
    }
    windowAtEnd = file.atEnd();
    return true;
}

Statement FileWindow::statementAt(qint64 position, bool lineStart, Word *words, int capacity)
{
    if (!file.isOpen() || position < 0)
        return Statement();
    // A position exactly at the window's end passes this test; with no bytes there, the reader
    // asks for more and the reload below follows.
    if (position < windowStart || position > windowStart + windowBytes || windowBytes == 0) {
        if (!load(position))
            return Statement();
    }
    Statement statement = readStatement(buffer.constData() + (position - windowStart),
                                        windowStart + windowBytes - position, windowAtEnd, lineStart, words, capacity);
    // With the window at 0 to 65536, a 700-byte statement at 65000 is cut off; loading from 65000
    // brings it in whole. A window that already starts at position would only give the same bytes
    // again.
    if (statement.kind == StatementKind::NeedMore && position != windowStart) {
        if (!load(position))
            return Statement();
        statement = readStatement(buffer.constData(), windowBytes, windowAtEnd, lineStart, words, capacity);
    }
    if (statement.kind == StatementKind::NeedMore)
        return Statement();
    return statement;
}

} // namespace indexscan
