/*
 * Colours a text document one block at a time, from a rule table filled once at construction. For
 * each block Qt calls highlightBlock, which applies the rules in table order and then paints
 * parenthesised comments over the result. The one thing passed between blocks is the block state,
 * which tells the next block whether it starts inside an open comment.
 */
#include "forms/highlighter.h"

#include <QColor>
#include <QFont>
#include <QTextDocument>

namespace {

// Block state: the block ends inside a parenthesised comment.
constexpr int kOutsideComment = 0;
constexpr int kInsideComment = 1;

// Parameter attribute words as whole words; the list holds "itemver", not "itemversion".
const char *const kAttributeWordPatterns[] = {
    "\\bvalue\\b",    "\\btitle\\b",     "\\bunit\\b",    "\\bdescription\\b", "\\bclassify\\b", "\\btype\\b",
    "\\bmin\\b",      "\\bmax\\b",       "\\bversion\\b", "\\blong\\b",        "\\bnamespace\\b",
    "\\bpermission\\b", "\\bchannel\\b", "\\bitemnum\\b", "\\bitem\\b",        "\\bitemdesc\\b", "\\bitemunit\\b",
    "\\bitemmin\\b",  "\\bitemmax\\b",   "\\bitemtype\\b", "\\bitemver\\b",
};
// Statement words anywhere, also inside longer words.
const char *const kStatementPatterns[] = {"IF", "GOTO", "WHILE", "END", "Debug"};
const char *const kTypeWordPatterns[] = {"\\bvolatile\\b", "\\bbool\\b"};
// "[\.[0-9]+]?" is one or more of ".", "[" and digits, then an optional "]": kept as it is.
const char kCodePattern[] = "[MGFST][-+]?([0-9]*[\\.[0-9]+]?)";
// At least one digit, "." or "[" must follow the axis letter: "X12.5" is coloured whole, while a
// lone "X" is not.
const char kAxisPattern[] = "#[0-9]+|[XYZABC][-+]?([0-9]*[\\.[0-9]+]?)";
// Both forms are greedy: in "a" X1 "b" the match runs from the first quote to the last, X1
// included.
const char kTextPattern[] = "\".*\"|\\[.*\\]";
const char kLineCommentPattern[] = ";[^\\n]*";

const QColor kTextColour(85, 0, 127);

} // namespace

Highlighter::Highlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    // Formats are set before the rules are added because each rule stores its own copy; a later
    // change to a member would not reach the table.
    wordFormat.setForeground(Qt::darkBlue);
    wordFormat.setFontWeight(QFont::Bold);
    codeFormat.setForeground(Qt::red);
    codeFormat.setFontWeight(QFont::Bold);
    codeFormat.setFontItalic(true);
    lineCommentFormat.setForeground(Qt::darkGreen);
    blockCommentFormat.setForeground(Qt::darkGreen);
    textFormat.setForeground(kTextColour);
    axisFormat.setForeground(Qt::blue);
    axisFormat.setFontWeight(QFont::Normal);

    for (const char *pattern : kAttributeWordPatterns)
        appendRule(QLatin1String(pattern), wordFormat);
    for (const char *pattern : kStatementPatterns)
        appendRule(QLatin1String(pattern), wordFormat);
    for (const char *pattern : kTypeWordPatterns)
        appendRule(QLatin1String(pattern), wordFormat);
    // Order is priority from here on: M3 inside quotes takes the text format, and anything after
    // ";" the line comment format.
    appendRule(QLatin1String(kCodePattern), codeFormat);
    appendRule(QLatin1String(kAxisPattern), axisFormat);
    appendRule(QLatin1String(kTextPattern), textFormat);
    appendRule(QLatin1String(kLineCommentPattern), lineCommentFormat);
    commentStart.setPattern(QStringLiteral("\\("));
    commentEnd.setPattern(QStringLiteral("\\)"));
}

void Highlighter::appendRule(const QString &pattern, const QTextCharFormat &format)
{
    rules.append({QRegularExpression(pattern), format});
}

// Later rules overwrite earlier ones on the same characters; a parenthesised comment
// overwrites them all.
void Highlighter::highlightBlock(const QString &text)
{
    for (const HighlightingRule &rule : qAsConst(rules)) {
        QRegularExpressionMatchIterator matches = rule.pattern.globalMatch(text);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            setFormat(match.capturedStart(), match.capturedLength(), rule.format);
        }
    }
    highlightBlockComments(text);
}

// A comment runs from "(" to the first ")" after it, across blocks when needed.
void Highlighter::highlightBlockComments(const QString &text)
{
    setCurrentBlockState(kOutsideComment);
    int start = 0;
    // The first block has previous state -1, so it counts as outside. After an open comment the
    // search is skipped and colouring starts at 0.
    if (previousBlockState() != kInsideComment) {
        const QRegularExpressionMatch first = commentStart.match(text);
        if (!first.hasMatch())
            return;
        start = first.capturedStart();
    }
    while (start >= 0) {
        const QRegularExpressionMatch end = commentEnd.match(text, start);
        int length = 0;
        if (!end.hasMatch()) {
            // Qt highlights the following block again when this state changes, so an unclosed "("
            // spreads downwards. An empty line passes the state on too.
            setCurrentBlockState(kInsideComment);
            length = text.length() - start;
        } else {
            // Comments do not nest: "(a(b)c)" gives 4 - 0 + 1 = 5 characters, leaving "c)"
            // outside.
            length = end.capturedStart() - start + end.capturedLength();
        }
        setFormat(start, length, blockCommentFormat);
        // After an unclosed comment this searches from the end of the text, finds nothing and ends
        // the loop.
        const QRegularExpressionMatch next = commentStart.match(text, start + length);
        start = next.hasMatch() ? next.capturedStart() : -1;
    }
}
