#pragma once
// Syntax colouring of part programs and scripts in a plain-text editor: attribute and statement
// words, M/G/F/S/T words, axis words and variable references, quoted and bracketed texts,
// ";" comments to the end of the line, and parenthesised comments that may span lines.
#include <QRegularExpression>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <QVector>

class QTextDocument;

class Highlighter : public QSyntaxHighlighter {
public:
    // Attaches to `document` and lives as long as it.
    explicit Highlighter(QTextDocument *document);

protected:
    void highlightBlock(const QString &text) override;

private:
    struct HighlightingRule {
        QRegularExpression pattern;
        QTextCharFormat format;
    };
    void appendRule(const QString &pattern, const QTextCharFormat &format);
    void highlightBlockComments(const QString &text);

    QVector<HighlightingRule> rules;
    QRegularExpression commentStart;
    QRegularExpression commentEnd;
    QTextCharFormat wordFormat;
    QTextCharFormat codeFormat;
    QTextCharFormat lineCommentFormat;
    QTextCharFormat blockCommentFormat;
    QTextCharFormat textFormat;
    QTextCharFormat axisFormat;
};
