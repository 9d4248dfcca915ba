/*
 * Loads program text into a document with a Highlighter attached and checks the colour of single
 * characters. Highlighted keeps the two together; its at and of methods ask lookAt, which reads
 * the formats on a block's layout and reduces them to a Look. The tests compare these looks for
 * tokens on one line and for comments that run over several blocks, where the block's user state
 * carries the open comment to the next block.
 */
#include "forms/highlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>

namespace {

// The order is tied to the names array in lookName, which is indexed by the enumerator's number; a
// new look needs its name at the same place.
enum class Look { Plain, Word, Code, Axis, Text, Comment };

const char *lookName(Look look)
{
    static const char *const names[] = {"plain", "word", "code", "axis", "text", "comment"};
    return names[int(look)];
}

// The look of the character at `position` of block `blockNumber`, from the formats the
// highlighter left on the block's layout.
Look lookAt(const QTextDocument &document, int blockNumber, int position)
{
    const QTextBlock block = document.findBlockByNumber(blockNumber);
    QTextCharFormat format;
    // A syntax highlighter puts its formats on the layout and leaves the document's own character
    // formats alone, so this is where they must be read.
    for (const QTextLayout::FormatRange &range : block.layout()->formats()) {
        // The range is half open: start 0 and length 3 cover positions 0, 1 and 2. There is no
        // break, so the last range that covers the position wins.
        if (position >= range.start && position < range.start + range.length)
            format = range.format;
    }
    // foreground() returns a default brush when none was set, so the property itself is asked for.
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return Look::Plain;
    const QColor colour = format.foreground().color();
    if (colour == QColor(Qt::darkBlue) && format.fontWeight() == QFont::Bold)
        return Look::Word;
    if (colour == QColor(Qt::red) && format.fontWeight() == QFont::Bold && format.fontItalic())
        return Look::Code;
    if (colour == QColor(Qt::blue))
        return Look::Axis;
    if (colour == QColor(85, 0, 127))
        return Look::Text;
    if (colour == QColor(Qt::darkGreen))
        return Look::Comment;
    // A foreground that fits none of the looks also counts as Plain, for example dark blue without
    // bold.
    return Look::Plain;
}

struct Highlighted {
    QTextDocument document;
    // Takes the document's address, so document must be declared before it, to be constructed
    // earlier and destroyed later.
    Highlighter highlighter{&document};

    // A document reports its changes once it has a layout, as an editor's always has.
    explicit Highlighted(const QString &text)
    {
        document.documentLayout();
        document.setPlainText(text);
    }
    Look at(int block, int position) const { return lookAt(document, block, position); }
    // The look of every character of `piece` at its first occurrence in block `block`; Plain
    // when they differ.
    Look of(int block, const QString &piece) const
    {
        const QString text = document.findBlockByNumber(block).text();
        const int start = text.indexOf(piece);
        EXPECT_GE(start, 0) << piece.toStdString();
        const Look first = at(block, start);
        for (int i = start; i < start + piece.size(); ++i) {
            // For "#5=" the looks are Axis, Axis, Plain, so the third character ends the loop and
            // the piece counts as Plain although two of its characters are coloured.
            if (at(block, i) != first)
                return Look::Plain;
        }
        return first;
    }
};

TEST(HighlighterTest, ColoursWordsOfOneLine)
{
    // Several rows fix which rule wins where two could apply: a reference inside parentheses is
    // Comment, one inside brackets is Text, and so is an axis word inside quotes. "valuex" and
    // "itemversion" show that a keyword within a longer name is not coloured, while "ENDIF" is
    // coloured in both halves.
    const struct {
        const char *line;
        const char *piece;
        Look look;
    } rows[] = {
        {"G01 X10.5 Y-3 F200", "G01", Look::Code},
        {"G01 X10.5 Y-3 F200", "F200", Look::Code},
        {"G01 X10.5 Y-3 F200", "X10.5", Look::Axis},
        {"G01 X10.5 Y-3 F200", "Y-3", Look::Axis},
        {"#5=#6+1 (set #5)", "#5=", Look::Plain},
        {"#5=#6+1 (set #5)", "#6", Look::Axis},
        {"#5=#6+1 (set #5)", "(set #5)", Look::Comment},
        {"ENDIF", "END", Look::Word},
        {"ENDIF", "IF", Look::Word},
        {"#1 = #2.value", "value", Look::Word},
        {"#1 = #2.valuex", "valuex", Look::Plain},
        {"#1 = #2.itemversion", "itemversion", Look::Plain},
        {"X1 ; move X2 Y3", "; move X2 Y3", Look::Comment},
        {"X1 ; move X2 Y3", "X1", Look::Axis},
        {"Debug \"X5 done\"", "\"X5 done\"", Look::Text},
        {"#1=[#2+3]", "[#2+3]", Look::Text},
        {"bool volatile", "bool", Look::Word},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.line) + " / " + row.piece);
        const Highlighted h(QString::fromUtf8(row.line));
        // The names are compared instead of the enumerators, so that a failure prints words and
        // not numbers.
        EXPECT_STREQ(lookName(h.of(0, QString::fromUtf8(row.piece))), lookName(row.look));
    }
    // #5 of the assignment is blue; "=" between the references is not coloured.
    const Highlighted h(QStringLiteral("#5=#6+1 (set #5)"));
    EXPECT_EQ(h.at(0, 0), Look::Axis);
    EXPECT_EQ(h.at(0, 1), Look::Axis);
    EXPECT_EQ(h.at(0, 2), Look::Plain);
}

// The pattern "[\.[0-9]+]?" takes "[" and "]" into the number.
TEST(HighlighterTest, KeepsTheNumberPatternAsWritten)
{
    const Highlighted h(QStringLiteral("G1.]5"));
    // The class takes dots, "[" and digits, then "]?" takes one closing bracket and ends the
    // match, so the 5 behind it is left over.
    EXPECT_EQ(h.of(0, QStringLiteral("G1.]")), Look::Code);
    EXPECT_EQ(h.of(0, QStringLiteral("5")), Look::Plain);
}

TEST(HighlighterTest, UnclosedCommentRunsOnUntilItsClosingParenthesis)
{
    Highlighted h(QStringLiteral("G01 (open X1\nX2 G02\nY3) X4\nX5"));
    EXPECT_EQ(h.at(0, 0), Look::Code);
    EXPECT_EQ(h.of(0, QStringLiteral("(open X1")), Look::Comment);
    EXPECT_EQ(h.of(1, QStringLiteral("X2 G02")), Look::Comment);
    EXPECT_EQ(h.of(2, QStringLiteral("Y3)")), Look::Comment);
    EXPECT_EQ(h.of(2, QStringLiteral("X4")), Look::Axis);
    EXPECT_EQ(h.of(3, QStringLiteral("X5")), Look::Axis);
    // State 1 marks a block that ends inside an open comment, state 0 one that does not.
    EXPECT_EQ(h.document.findBlockByNumber(0).userState(), 1);
    EXPECT_EQ(h.document.findBlockByNumber(2).userState(), 0);

    // Closing the comment on the first line re-colours the lines after it.
    QTextCursor cursor(h.document.findBlockByNumber(0));
    // The line becomes "G01 (open X1)". Only block 0 is edited; block 1 is coloured anew because
    // the state that block 0 ends with has changed.
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(QStringLiteral(")"));
    EXPECT_EQ(h.of(1, QStringLiteral("X2")), Look::Axis);
    EXPECT_EQ(h.of(1, QStringLiteral("G02")), Look::Code);
}

TEST(HighlighterTest, SeveralCommentsOnOneLine)
{
    // A match that ran from the first "(" to the last ")" would take X1 into the comment.
    const Highlighted h(QStringLiteral("(a) X1 (b) Y2"));
    EXPECT_EQ(h.of(0, QStringLiteral("(a)")), Look::Comment);
    EXPECT_EQ(h.of(0, QStringLiteral("X1")), Look::Axis);
    EXPECT_EQ(h.of(0, QStringLiteral("(b)")), Look::Comment);
    EXPECT_EQ(h.of(0, QStringLiteral("Y2")), Look::Axis);
}

} // namespace
