#pragma once
// The scanner of the G-code/macro language: a flex scanner class that reads a program file
// by byte position, keeps the driver's line counters and carries out parameter-definition
// blocks itself.
#if !defined(yyFlexLexerOnce)
#include <FlexLexer.h>
#endif

#include <QFile>
#include <QString>
#include <QVariant>
#include <istream>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <vector>

class gcode_driver;
class QFileInputStreamBuffer;

class G_Scanner : public yyFlexLexer {
public:
    // Without an input the scanner reads an empty text, never the process's standard input.
    explicit G_Scanner(std::istream *input = nullptr, std::ostream *output = nullptr);
    ~G_Scanner() override;
    G_Scanner(const G_Scanner &) = delete;
    G_Scanner &operator=(const G_Scanner &) = delete;

    using FlexLexer::yylex;
    // The next token number (0 at the end of input); its value, where it has one, in *value.
    virtual int yylex(QVariant *value, gcode_driver *driver);
    // The same token as yylex gives, for the parser: statements read again after a jump back
    // (loop bodies, repeated subprograms) are given from the statement cache.
    int nextToken(QVariant *value, gcode_driver *driver);

    // Both position counters 0 and the initial start condition.
    void resetPosition();

    void openInput(const QString &path);
    void closeInput();
    // A negative position moves the input to its end: the parse ends at the next read.
    void seekTo(qint64 position);
    // Continues the scan at position, with flex's beginning-of-line flag as given: where the
    // index pass hands a statement over to the grammar after reading others itself. Unlike
    // seekTo it is no jump: the error program is not switched in and seekCount stays.
    void resumeAt(qint64 position, bool atLineStart);
    // Whether the next character is at the beginning of a line for the ^ rules.
    bool atLineStart() const;
    // The line-end run [bytePosition, endPosition) with lineFeeds line feeds, read by the index
    // pass without the scanner: the counters move as the run's token moves them.
    void lineEndRead(gcode_driver *driver, qint64 endPosition, int lineFeeds);
    void setErrorFlag(bool on) { errorFlag = on; }
    // For the execute pass, which reads plain statements without the scanner: where the next
    // statement starts, a jump made since the last token taken as the next token would take
    // it; false where that is not known (after a jump to the end or the end of input).
    bool nextStatementStart(qint64 &position, bool &lineStart)
    {
        if (seekCount != cacheSeenSeeks)
            takeSeek();
        if (!stream || !atStatementStart || replaying != nullptr || logicalPosition < 0)
            return false;
        position = logicalPosition;
        lineStart = logicalLineStart;
        return true;
    }
    // A statement read without the scanner, its last token ending at tokensEnd and its line-end
    // run [.., endPosition) with lineFeeds line feeds: positions and counters move as they move
    // when the scanner reads it, and the scanner reads on from its end when it is asked next.
    void statementReadAhead(gcode_driver *driver, qint64 tokensEnd, qint64 endPosition, int lineFeeds,
                            bool endsAtLineStart);

    qint64 tell();
    bool seek(qint64 position);
    // One line up to and including its newline, zero-terminated; the number of bytes read.
    qint64 readLine(char *destination, int size);

    // The start condition in force (for tests and diagnostics).
    int startCondition() const;
    bool hasInput() const { return stream != nullptr; }

    QFile file;
    qint64 bytePosition = 0;
    qint64 linePosition = 0;
    bool errorFlag = false;
    bool restartFlag = false;
    int interpreterNumber = 0;
    // Off: every statement is read by the scanner (for comparisons).
    bool statementCacheEnabled = true;
    quint64 replayedStatements = 0;  // statements given from the cache since construction
    // Counts the calls of seekTo: the index pass reads ahead itself only while nobody jumps.
    quint32 seekCount = 0;
    // Counts the calls of openInput: a reader of the same file follows a switch of input.
    quint32 openCount = 0;

    // One-statement parses of the index pass (Primed to InputEnded): the token reader gives an
    // empty line first when primed (so that the parser stands where it stood after the earlier
    // statements), then the tokens up to the statement's line end, then the end of input.
    // The execute pass (ExecuteStart, ExecuteReading): its token reader is asked at a statement
    // start that follows a line end read in ExecuteReading; the scanner gives the tokens inside
    // statements, and the next statement after one given from the statement cache (in a loop,
    // that one is most likely cached too).
    enum StatementParse : int { StatementParseOff, StatementParsePrimed, StatementParseReading,
                                StatementParseDone, StatementParseInputEnded, StatementParseExecuteStart,
                                StatementParseExecuteReading };
    StatementParse statementParse = StatementParseOff;

private:
    // Options of a parameter-definition block that carry a number.
    enum ParamOption : int {
        ParamOptionNumber, ParamOptionType, ParamOptionVersion, ParamOptionClassify,
        ParamOptionMin, ParamOptionMax, ParamOptionIntValue, ParamOptionRealValue,
        ParamOptionIntItem, ParamOptionRealItem
    };

    void restartOn(std::istream &input);
    void setAtLineStart(bool lineStart);
    void singleLineEnd(gcode_driver *driver);
    void lineEndRun(gcode_driver *driver, const char *text, int length);
    void countLineEnds(gcode_driver *driver, int lineFeeds);
    void clearText(gcode_driver *driver);
    void appendText(gcode_driver *driver, const char *text, int length);
    QString takeText(gcode_driver *driver);
    void storeParamText(gcode_driver *driver);
    void storeParamOption(gcode_driver *driver, int option, const char *text, int length);

    // The statement cache: the tokens of a statement the scanner has read, keyed by its byte
    // position and beginning-of-line flag, replayed when the parse comes back to it. Only
    // statements whose reading does nothing but give tokens and end the line are kept (no
    // comment or text over lines, no string, no parameter definition, not the end of input).
    // It starts after the first jump back and is dropped whenever the input is opened or
    // closed, so it never outlives one reading of one file.
    struct CachedToken {
        int token;
        QVariant value;
        qint64 end;  // bytePosition after the token
    };
    struct CachedStatement {
        std::vector<CachedToken> tokens;
        int lineFeeds = 0;
        bool endsAtLineStart = false;
    };
    static constexpr int kCachedStatementLimit = 1024;
    void resetStatementCache();
    void noteSideEffect() { sideEffect = true; }
    void endExecuteStatement()
    {
        if (statementParse == StatementParseExecuteReading)
            statementParse = StatementParseExecuteStart;
    }
    void takeSeek();

    std::unordered_map<qint64, CachedStatement> statementCache;
    bool cacheStarted = false;
    quint32 cacheSeenSeeks = 0;
    qint64 lastSeekTarget = -1;
    qint64 logicalPosition = -1;     // where the next statement starts, -1 unknown
    bool logicalLineStart = true;
    bool atStatementStart = false;
    bool scannerBehind = false;      // flex stands before logicalPosition
    const CachedStatement *replaying = nullptr;
    size_t replayIndex = 0;
    bool recording = false;
    bool sideEffect = false;
    bool inputEnded = false;
    qint64 recordKey = 0;
    CachedStatement recorded;
    int lastRunLineFeeds = 0;

    std::unique_ptr<QFileInputStreamBuffer> streamBuffer;
    std::unique_ptr<std::istream> stream;
    std::istringstream emptyInput;
    bool textTruncated = false;
};
