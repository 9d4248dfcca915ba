#pragma once
// Programs for the passes that read plain statements themselves, compared with the grammar
// over the whole input.
#include <QByteArray>
#include <QDir>
#include <QStringList>
#include <iterator>
#include <random>

namespace langtest {

// Every program file of the language test data.
inline QStringList languageTestPrograms()
{
    QStringList files;
    for (const char *folder : {"", "/programs"}) {
        const QDir dir(QStringLiteral(VORNV_TEST_DATA) + QLatin1String(folder));
        for (const QString &name : dir.entryList({QStringLiteral("*.nc")}, QDir::Files))
            files << dir.filePath(name);
    }
    return files;
}

// Every statement kind, several thousand lines, with line ends of all three kinds.
inline QByteArray generatedProgram()
{
    QByteArray text = "%\n(generated: arcs, compensation, loops, subprograms, labels, text)\n"
                      "G90 G17 G21 G0 X0 Y0 Z5\n#1 = 0\n";
    const char *const ends[] = {"\n", "\r\n", "\n\n", "\r", " \t\n  "};
    for (int k = 0; k < 700; ++k) {
        const char *end = ends[k % 5];
        text += "N" + QByteArray::number(k * 10) + " G1 X" + QByteArray::number(k * 0.25, 'f', 4) + " Y-"
                + QByteArray::number(k % 7) + ". F1200" + end;
        text += "G2 X10.5 Y.5 I-5 J0 (arc)" + QByteArray(end);
        text += "g3x1y2r3;lower case and a comment" + QByteArray(end);
        text += "G41 D1 X5 Y5\nG1 X - - 2 Y1.5\nG40 G0 Z5\n";
        text += "WHILE [#1 LT 2] DO 1\n#1 = #1 + 1\nG1 X[#1 * 2] Y[SIN[#1]]\nEND 1\n";
        text += "(a comment\nover two lines) G1 X1\n";
        text += "M98 P100 L2\nG65 P200 A1 B2\nIF [#1 EQ 2] GOTO " + QByteArray::number(k * 10) + "\n";
        text += "N" + QByteArray::number(k * 10 + 5) + "\n";
        text += "MarcoDialog \"a text\nover lines\"\n";
        text += "  G1 X1\nM30\n";
    }
    text += "M30\nO100\nG91 G1 X1\nM99\nO200\nG1 X#1\nM99\n";
    return text;
}

// Malformed and borderline lines, and plain ones that look like them.
constexpr const char *kMalformedLines[] = {
    "G1 X", "G1 X1.5.3", "G1 X1..", "N10.5 G1 X1", "N 12 G1", "N-1 G1", "X+1", "G1 X[1", "G1 X1]",
    "WHILE [1] DO 1000", "END -1", "M99", "G1 X1 (open comment", "G1 X\"text", "G1 X1 ; c\rG1",
    "GX1", "G65", "M98", "M99 X1", "G1 X1 $", "G1 X1 \xc3\xa4", "G1 X1 N5", "G1 X1 O5", "G1 E1.5e3",
    "G1 X.", "G1 X-.5-", "G1 X1 (c) G1 X2", "G1 X1 (c)(d)", "N5", "n5 g1 x1", "%", "O", "&& #100 =5 &&",
    "G 1 X 1", "X1.", "X1.Y2.", "G1\tX1", "M9 9", "G6 5", "\x01G1", "G1 X1\f", "M30 GT",
};

// Fragments of random programs: every kind of statement, most of them malformed somewhere.
constexpr const char *kRandomPieces[] = {
    "G1", " X1.5", " Y-2", "N10 ", "N", " (c)", ";c", "\n", "\n", "\n", "\r\n", "\r", " ", "\t", "M99", "M98 P100",
    "O100", "WHILE [#1 LT 3] DO 1", "END 1", "GOTO 10", "#1=2", " X-.5", " Y1.", "..", "-", "%", "&&",
    "\"s\"", "[", "]", "+", "e", "GT", "M9", "G65", "0", "9", ".", "Z3", "(\n)", "IF [1] THEN #2=1", "n5",
};

// count fragments, mostly plain lines, so that a pass goes on past several statements.
inline QByteArray randomProgram(std::mt19937 &random, int count)
{
    std::uniform_int_distribution<int> piece(0, int(std::size(kRandomPieces)) - 1);
    QByteArray text;
    for (int k = 0; k < count; ++k) {
        if (random() % 3 == 0)
            text += kRandomPieces[piece(random)];
        else
            text += "G1 X1 Y2\n";
    }
    return text;
}

} // namespace langtest
